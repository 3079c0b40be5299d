#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libcups2-dev libcairo2-dev
  xvfb xfonts-base xfonts-75dpi xfonts-100dpi xdotool x11-apps x11-utils
  cups cups-client cups-bsd printer-driver-cups-pdf ghostscript
  python3-pyvisa-py python3-numpy
  python3-xarray python3-dask python3-distributed python3-h5netcdf python3-netcdf4
  libnetcdf-dev libhdf5-dev libdeflate-dev python3-h5py
  imagemagick netpbm poppler-utils
  netcat-openbsd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
