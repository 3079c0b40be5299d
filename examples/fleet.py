#!/usr/bin/python3
"""Statistics over a folder of records, on Dask.

    examples/fleet.py FOLDER [--out DIR] [--threshold 0.5 | --threshold NAME=0.5 ...]
                      [--export-cmd "xx57rec export"] [--engine cmd|python]
                      [--scheduler tcp://HOST:8786 | --workers 2 [--threads]]
                      [--json FILE] [--reuse]

1. Every record FOLDER/*.rec is exported to netCDF (OUT/NAME.nc), one task
   per record: with the default engine "cmd" each task runs the export
   command as its own process (`xx57rec export REC OUT.nc`, or whatever
   --export-cmd names: it is given the record and the output path); with
   "python" the task writes the file with the xx57 package.
2. Every netCDF file is opened with xarray (physical values decoded from
   scale_factor/add_offset) and, for each variable along the `time`
   dimension, the task computes the number of finite samples, min, max, RMS
   and the time spent above the threshold (samples above it x the sampling
   period).

Tasks run on a dask.distributed cluster: a LocalCluster of --workers
processes by default (--threads: one process, threads), or the scheduler at
--scheduler, whose workers must see FOLDER and OUT at the same paths
(docs/fleet.md). The figures are printed as CSV on the standard output and,
with --json, written as a list of rows. A record that cannot be exported or
read is reported with its error and the others are still computed; the exit
status is then 1.
"""
import argparse
import json
import math
import os
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, "..", "python")


# -- export -------------------------------------------------------------------

def export_python(record_path, out_path):
    """Writes the record as netCDF with the xx57 package: a `time` dimension,
    one variable per channel, inputs without a user function as their 16-bit
    codes with scale_factor and add_offset (decoded by xarray), the others as
    float64 physical values, the logic inputs as 0/1 bytes."""
    if PACKAGE not in sys.path:
        sys.path.insert(0, PACKAGE)
    import numpy as np
    import xx57

    with xx57.read_record(record_path) as rec:
        ds = rec.to_xarray()
        encoding = {}
        for name in list(ds.data_vars):
            number = ds[name].attrs.get("channel")
            if number is None:
                continue
            c = rec.by_number(number)
            if c.is_function or c.user_function:
                continue
            attrs = dict(ds[name].attrs)
            attrs["scale_factor"] = np.float64(c.gain)
            attrs["add_offset"] = np.float64(-float(c.offset) * float(c.gain))
            ds[name] = ("time", np.array(rec.codes(c), dtype=np.uint16), attrs)
            encoding[name] = {"_FillValue": None}
        for name in ds.variables:
            encoding.setdefault(name, {})
            encoding[name].setdefault("_FillValue", None)
        tmp = out_path + ".part"
        # h5netcdf: h5py serialises HDF5 itself, so threads of one worker may
        # write files side by side.
        ds.to_netcdf(tmp, engine="h5netcdf", encoding=encoding)
        os.replace(tmp, out_path)
    return out_path


def export_one(record_path, out_path, engine, export_cmd, reuse):
    """One record to netCDF. Returns {"record", "netcdf", "error"}."""
    result = {"record": record_path, "netcdf": out_path, "error": None}
    try:
        if reuse and os.path.exists(out_path) and os.path.getmtime(out_path) >= os.path.getmtime(record_path):
            return result
        if engine == "python":
            export_python(record_path, out_path)
        else:
            cmd = shlex.split(export_cmd) + [record_path, out_path]
            done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if done.returncode != 0:
                text = done.stderr.decode("utf-8", "replace").strip() or done.stdout.decode("utf-8", "replace").strip()
                raise RuntimeError("%s exited with status %d: %s" % (cmd[0], done.returncode, text))
            if not os.path.exists(out_path):
                raise RuntimeError("%s wrote no %s" % (cmd[0], out_path))
    except Exception as e:  # reported per record, the others go on
        result["error"] = "%s: %s" % (type(e).__name__, e)
    return result


# -- statistics -----------------------------------------------------------------

def threshold_for(name, thresholds):
    if name in thresholds:
        return thresholds[name]
    return thresholds.get("*")


def seconds(values):
    """Time coordinate values as seconds (numbers, datetimes or durations)."""
    import numpy as np
    v = np.asarray(values)
    if np.issubdtype(v.dtype, np.datetime64):
        return (v - v[0]) / np.timedelta64(1, "s")
    if np.issubdtype(v.dtype, np.timedelta64):
        return v / np.timedelta64(1, "s")
    return v.astype(np.float64)


def open_netcdf(path):
    """A netCDF-4 file through h5netcdf (safe in threads), a netCDF-3 one
    through the default engine."""
    import xarray as xr
    with open(path, "rb") as f:
        hdf5 = f.read(8) == b"\x89HDF\r\n\x1a\n"
    return xr.open_dataset(path, engine="h5netcdf" if hdf5 else None)


def statistics_one(exported, thresholds):
    """Per-channel figures of one exported record: a list of rows, or one
    row holding the error."""
    import numpy as np

    record = os.path.basename(exported["record"])
    if exported["error"]:
        return [{"record": record, "variable": None, "error": exported["error"]}]
    rows = []
    try:
        with open_netcdf(exported["netcdf"]) as ds:
            t = seconds(ds["time"].values) if "time" in ds.variables else None
            period = float(np.median(np.diff(t))) if t is not None and len(t) > 1 else float("nan")
            for name in ds.data_vars:
                var = ds[name]
                if "time" not in var.dims:
                    continue
                x = np.asarray(var.values, dtype=np.float64)
                ok = np.isfinite(x)
                n = int(ok.sum())
                v = x[ok]
                thr = threshold_for(name, thresholds)
                row = {
                    "record": record,
                    "variable": name,
                    "units": str(var.attrs.get("units", "")),
                    "samples": int(x.size),
                    "finite": n,
                    "min": float(v.min()) if n else None,
                    "max": float(v.max()) if n else None,
                    "rms": float(math.sqrt(np.mean(v * v))) if n else None,
                    "threshold": thr,
                    "time_over_threshold_s": float(np.count_nonzero(v > thr) * period) if thr is not None else None,
                    "error": None,
                }
                rows.append(row)
    except Exception as e:
        return [{"record": record, "variable": None, "error": "%s: %s" % (type(e).__name__, e)}]
    return rows


# -- driver ---------------------------------------------------------------------

COLUMNS = ("record", "variable", "units", "samples", "finite", "min", "max", "rms", "threshold",
           "time_over_threshold_s", "error")


def parse_thresholds(items):
    out = {}
    for item in items or []:
        name, sep, value = item.rpartition("=")
        out[name if sep else "*"] = float(value)
    return out


def csv_field(v):
    if v is None:
        return ""
    if isinstance(v, float):
        return "%.9g" % v
    s = str(v)
    if any(ch in s for ch in ',"\r\n'):
        s = '"' + s.replace('"', '""') + '"'
    return s


def main(argv=None):
    ap = argparse.ArgumentParser(description="Statistics over a folder of records, on Dask.")
    ap.add_argument("folder", nargs="?", help="folder of .rec files")
    ap.add_argument("--out", help="folder of the netCDF files (default FOLDER/netcdf)")
    ap.add_argument("--engine", choices=("cmd", "python"), default="cmd",
                    help="export with the export command (default) or with the xx57 package")
    ap.add_argument("--export-cmd", default="xx57rec export",
                    help="the export command, given REC OUT.nc (default: %(default)s)")
    ap.add_argument("--threshold", action="append", metavar="[NAME=]VALUE",
                    help="threshold of the time above it: for every variable, or for one by name")
    ap.add_argument("--scheduler", help="address of a Dask scheduler (default: a LocalCluster)")
    ap.add_argument("--workers", type=int, default=2, help="LocalCluster workers (default 2)")
    ap.add_argument("--threads", action="store_true", help="LocalCluster of threads in this process")
    ap.add_argument("--json", help="write the rows to this file as JSON")
    ap.add_argument("--reuse", action="store_true", help="keep netCDF files newer than their record")
    ap.add_argument("--export-python", nargs=2, metavar=("REC", "OUT"), help=argparse.SUPPRESS)
    args = ap.parse_args(argv)

    if args.export_python:  # the package's exporter as a command of its own
        try:
            export_python(*args.export_python)
        except Exception as e:
            print("fleet.py: %s" % e, file=sys.stderr)
            return 1
        return 0
    if not args.folder:
        ap.error("FOLDER is needed")
    folder = os.path.abspath(args.folder)
    out = os.path.abspath(args.out or os.path.join(folder, "netcdf"))
    os.makedirs(out, exist_ok=True)
    records = sorted(os.path.join(folder, f) for f in os.listdir(folder)
                     if f.lower().endswith(".rec") and os.path.isfile(os.path.join(folder, f)))
    if not records:
        print("fleet.py: no .rec file in %s" % folder, file=sys.stderr)
        return 1
    thresholds = parse_thresholds(args.threshold)

    from dask.distributed import Client, LocalCluster

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=1 if args.threads else args.workers,
                               threads_per_worker=args.workers if args.threads else 1,
                               processes=not args.threads, dashboard_address=None)
        client = Client(cluster)
    try:
        outs = [os.path.join(out, os.path.splitext(os.path.basename(r))[0] + ".nc") for r in records]
        exported = client.map(export_one, records, outs, engine=args.engine, export_cmd=args.export_cmd,
                              reuse=args.reuse, pure=False)
        figures = client.map(statistics_one, exported, thresholds=thresholds, pure=False)
        rows = [row for part in client.gather(figures) for row in part]
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    print(",".join(COLUMNS))
    for row in rows:
        print(",".join(csv_field(row.get(c)) for c in COLUMNS))
    failed = [r for r in rows if r["error"]]
    for r in failed:
        print("fleet.py: %s: %s" % (r["record"], r["error"]), file=sys.stderr)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
