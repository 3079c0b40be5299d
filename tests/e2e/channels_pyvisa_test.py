#!/usr/bin/python3
"""A real instrument-control client sets up channels and reads their values.

Usage: channels_pyvisa_test.py <path of the xx57 binary>
Starts the program in a private root (PORT= a free port), drives it with
pyvisa-py over its raw socket, and stops it by pid. Value texts are Latin-1
(degree and micro signs), so the client reads with that encoding.
"""
import os
import sys
import time
import unittest

import pyvisa

from recorder_process import Recorder

BINARY = None


class ChannelsClient(unittest.TestCase):
    def setUp(self):
        self.recorder = Recorder(BINARY, 'xx57_channels_')
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.rm.open_resource(
            "TCPIP0::127.0.0.1::%d::SOCKET" % self.recorder.port,
            read_termination="\n", write_termination="\n", timeout=5000,
            encoding="latin-1")

    def tearDown(self):
        self.inst.close()
        self.rm.close()
        self.recorder.stop()

    def command(self, line):
        self.inst.write(line)
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR  0", line)

    def values(self):
        out = {}
        for item in self.inst.query("RDC?").split(","):
            name, sep, value = item.partition(":")
            if sep:
                out[name] = value
            elif item.startswith("Log="):
                out["Log"] = item[4:]
        return out

    def settle(self, name, want, tol):
        value = None
        for _ in range(100):
            text = self.values()[name]
            value = float(text.split()[0]) if text.split() else None
            if value is not None and abs(value - want) <= tol:
                break
            time.sleep(0.05)
        return value

    def test_range_and_thermocouple(self):
        self.command("CHannel 14;:RANGE 10,0,0")
        self.assertEqual(self.inst.query("RANGE ?"), ":RANGE +1.000E+01,+0.000E+00,  0")
        volts = (56596 - 32768) * 10.0 / 52428.0
        self.assertAlmostEqual(self.settle("14", volts, 0.002), volts, delta=0.002)
        self.command("CHannel 13;TYPe:THErmo J,COMP;:RANGE 100,0,0")
        self.assertEqual(self.inst.query("TYPe?"), ":TYPE:THERMO J,COMP")
        self.assertAlmostEqual(self.settle("13", 23.0, 0.05), 23.0, delta=0.05)
        self.assertTrue(self.values()["13"].endswith("\u00b0C"))

    def test_frequency_input(self):
        self.command("CHannel 1;THREshold S1,ON,120;TYPe:FREQ;:RANGE 400,200,0")
        self.assertAlmostEqual(self.settle("1", 120.0, 1.2), 120.0, delta=1.2)
        self.assertTrue(self.values()["1"].endswith("Hz"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: channels_pyvisa_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
