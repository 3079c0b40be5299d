#!/usr/bin/python3
"""examples/fleet.py on a Dask LocalCluster over records the program wrote:
two memory blocks saved automatically, a copy of one cut inside a frame (a
recording cut short) and a file that is no record. The figures of every
channel are checked against the same figures computed from xx57.read_record;
the file that is no record is reported with its status and the others are
still computed.

Usage: fleet_test.py <path of the xx57 binary>
The export goes through the pluggable export command (here the package's own
exporter run as a command, one process per record) and, in a second run,
through the package inside the workers.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

from recorder_process import Recorder as Program

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python"))
import xx57  # noqa: E402

FLEET = os.path.join(ROOT, "examples", "fleet.py")
BINARY = None


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("not reached within %g s: %s" % (timeout, what))
        time.sleep(0.05)


class FleetStatistics(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="xx57_fleet_")
        cls.folder = os.path.join(cls.tmp, "records")
        os.makedirs(cls.folder)
        program = Program(BINARY, "xx57_fleet_program_")
        try:
            with xx57.Recorder("TCPIP::127.0.0.1::%d::SOCKET" % program.port) as r:
                r.mode = "memory"
                r.write("FUNCtion ON")
                r.write("CHannel 2")
                r.write("FUNCMATH LOGX")  # not finite where input 2 is not positive
                r.write("CHannel FA")
                r.write("FUNCXY 1,MINus,3")
                r.blocks = 128
                r.sampling_period = 200e-6
                r.pretrigger = 0
                r.start = "trig"
                r.write("MEM:CONT NOPlot,File")
                saved = os.path.join(program.root, "var/ftp/HD/FolderREC")
                for k, logic in ((1, False), (2, True)):
                    r.all_channels_on()
                    r.logic_on = logic
                    r.capture(timeout=60, trigger=True)
                    name = os.path.join(saved, "File_Record_%04d.rec" % k)
                    wait_for(lambda: os.path.exists(name), 30, name)
                    shutil.copy(name, cls.folder)
        finally:
            program.stop()
        with open(os.path.join(cls.folder, "File_Record_0001.rec"), "rb") as f:
            data = f.read()
        with open(os.path.join(cls.folder, "Cut.rec"), "wb") as f:
            f.write(data[:len(data) * 2 // 3 + 1])
        with open(os.path.join(cls.folder, "Not_a_record.rec"), "wb") as f:
            f.write(b"\x00" * 4096)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_fleet(self, name, *options):
        out = os.path.join(self.tmp, name + ".json")
        done = subprocess.run([sys.executable, FLEET, self.folder, "--out", os.path.join(self.tmp, name),
                               "--threshold", "0.5", "--threshold", "FA=-1", "--json", out] + list(options),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240,
                              env=dict(os.environ, DASK_TEMPORARY_DIRECTORY=os.path.join(self.tmp, "dask")))
        stderr = done.stderr.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 1, stderr)  # the file that is no record
        self.assertIn("Not_a_record.rec", stderr)
        self.assertIn("status 10", stderr)
        with open(out) as f:
            rows = json.load(f)
        # The CSV on the standard output holds the same rows.
        self.assertEqual(len(done.stdout.decode().strip().splitlines()), len(rows) + 1)
        return rows

    def expected(self):
        rows = {}
        for name in sorted(os.listdir(self.folder)):
            try:
                rec = xx57.read_record(os.path.join(self.folder, name))
            except xx57.RecordError as e:
                self.assertEqual((name, e.status), ("Not_a_record.rec", 10))
                continue
            with rec:
                ds_names = list(rec.to_xarray(0, 1).data_vars)  # variable names as exported
                values = [rec.physical(c) for c in rec.channels] + [rec.logic(k) for k in range(len(rec.logic_names))]
                for var, x in zip(ds_names, values):
                    x = np.asarray(x, dtype=np.float64)
                    v = x[np.isfinite(x)]
                    thr = -1.0 if var == "FA" else 0.5
                    rows[(name, var)] = {
                        "samples": x.size, "finite": v.size, "min": v.min(), "max": v.max(),
                        "rms": np.sqrt(np.mean(v * v)),
                        "time_over_threshold_s": np.count_nonzero(v > thr) * rec.period,
                    }
        return rows

    def check(self, rows):
        want = self.expected()
        got = {(r["record"], r["variable"]): r for r in rows if not r["error"]}
        self.assertEqual(sorted(got), sorted(want))
        self.assertGreater(len(want), 40)
        names = {r for r, _ in want}
        self.assertEqual(names, {"Cut.rec", "File_Record_0001.rec", "File_Record_0002.rec"})
        finite_short = 0
        for key, w in want.items():
            g = got[key]
            with self.subTest(key=key):
                self.assertEqual(g["samples"], w["samples"])
                self.assertEqual(g["finite"], w["finite"])
                finite_short += w["samples"] - w["finite"]
                for k in ("min", "max", "rms"):
                    self.assertAlmostEqual(g[k], w[k], delta=1e-9 * max(1.0, abs(w[k])), msg=k)
                self.assertAlmostEqual(g["time_over_threshold_s"], w["time_over_threshold_s"], delta=1e-9)
        self.assertGreater(finite_short, 0)  # the logarithm left its domain somewhere
        cut, whole = got[("Cut.rec", "FA")], got[("File_Record_0001.rec", "FA")]
        self.assertLess(cut["samples"], whole["samples"])

    def test_statistics_of_every_record_against_the_package(self):
        # The pluggable export command, one process per record; the package's
        # exporter stands in for the record tool's.
        rows = self.run_fleet("cmd", "--export-cmd", "%s %s --export-python" % (sys.executable, FLEET), "--threads")
        self.check(rows)
        errors = [r for r in rows if r["error"]]
        self.assertEqual([e["record"] for e in errors], ["Not_a_record.rec"])

    def test_statistics_through_the_record_tools_export(self):
        # The record tool's own netCDF export, one process per record: its
        # inputs (chNN, decoded by xarray from the codes' scale and offset)
        # and function channels give the package's figures.
        tool = os.path.join(os.path.dirname(BINARY), "xx57rec")
        rows = self.run_fleet("tool", "--export-cmd", tool + " export", "--threads")
        got = {(r["record"], r["variable"]): r for r in rows if not r["error"]}
        checked = 0
        for name in ("File_Record_0001.rec", "File_Record_0002.rec", "Cut.rec"):
            with xx57.read_record(os.path.join(self.folder, name)) as rec:
                for i, c in enumerate(rec.channels):
                    var = "F" + "ABCDEF"[c.number - 37] if c.is_function else "ch%02d" % c.number
                    x = np.asarray(rec.physical(i), dtype=np.float64)
                    v = x[np.isfinite(x)]
                    g = got[(name, var)]
                    thr = -1.0 if var == "FA" else 0.5
                    with self.subTest(record=name, variable=var):
                        self.assertEqual(g["finite"], v.size)
                        for k, w in (("min", v.min()), ("max", v.max()), ("rms", np.sqrt(np.mean(v * v)))):
                            # float32 storage of the computed channels
                            self.assertAlmostEqual(g[k], w, delta=1e-5 * max(1.0, abs(w)), msg=k)
                        self.assertAlmostEqual(g["time_over_threshold_s"],
                                               np.count_nonzero(v > thr) * rec.period, delta=2 * rec.period)
                    checked += 1
        self.assertGreater(checked, 40)

    def test_package_engine_writes_the_same_figures(self):
        # --engine python exports inside the worker: the same file contents
        # and figures as through the command.
        sys.path.insert(0, os.path.dirname(FLEET))
        import fleet
        rec = os.path.join(self.folder, "File_Record_0002.rec")
        out = os.path.join(self.tmp, "direct.nc")
        done = fleet.export_one(rec, out, "python", "unused", False)
        self.assertIsNone(done["error"])
        rows = fleet.statistics_one(done, {"*": 0.5, "FA": -1.0})
        want = self.expected()
        self.assertEqual(len(rows), len([k for k in want if k[0] == "File_Record_0002.rec"]))
        for r in rows:
            w = want[("File_Record_0002.rec", r["variable"])]
            self.assertAlmostEqual(r["rms"], w["rms"], delta=1e-9 * max(1.0, w["rms"]))
            self.assertAlmostEqual(r["time_over_threshold_s"], w["time_over_threshold_s"], delta=1e-9)
        bad = fleet.export_one(os.path.join(self.folder, "Not_a_record.rec"), out + "2", "python", "", False)
        self.assertIn("status 10", bad["error"])
        self.assertFalse(os.path.exists(out + "2"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: fleet_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
