#!/usr/bin/python3
"""Captures one memory block from a running instrument and saves it.

    python3 capture.py [RESOURCE] [OUT.rec] [OUT.nc]

RESOURCE defaults to TCPIP::127.0.0.1::5025::SOCKET (scripts/run.sh). The
block is written as a record file (the bytes the instrument sent) and, when
xarray is installed, as netCDF.
"""
import sys

import xx57


def main(resource="TCPIP::127.0.0.1::5025::SOCKET", out="block.rec", nc=None):
    with xx57.Recorder(resource) as r:
        print(r.idn)
        r.mode = "memory"
        r.all_channels_on()
        r.channel(1).range = (10.0, 0.0, 0)   # span 10, zero 0, zero line at 0 %
        r.sampling_period = 200e-6             # 200 us
        r.blocks = 128                         # a 128th of the memory: 0.5 MB
        r.pretrigger = 20
        r.start = "auto"
        print("readings now:", {k: v.text for k, v in r.values().items()})
        r.capture(timeout=120)                 # waits for the end-of-acquisition event
        block = r.fetch_block()
    print(block)
    with open(out, "wb") as f:
        f.write(block.raw)
    print("written:", out)
    if nc:
        block.to_xarray().to_netcdf(nc)
        print("written:", nc)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except xx57.InstrumentError as e:
        sys.exit("refused: %s" % e)
