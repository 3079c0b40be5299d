#!/usr/bin/python3
"""A real instrument-control client drives the recorder over its raw socket.

Usage: remote_pyvisa_test.py <path of the xx57 binary>
Starts the program in a private root with its own name.dat and option.dat
(PORT= a free port), drives it with pyvisa-py, and stops it by pid.
"""
import os
import socket
import struct
import sys
import time
import unittest

import pyvisa

from recorder_process import Recorder

BINARY = None


def check_frame(frame):
    length, total = struct.unpack("<IH", frame[:6])
    assert length == len(frame), (length, len(frame))
    assert total == sum(frame[6:]) & 0xFFFF
    return frame[6:]


def make_frame(payload, sum_delta=0):
    return struct.pack("<IH", len(payload) + 6, (sum(payload) + sum_delta) & 0xFFFF) + payload


class Session:
    """The same pyvisa session, run once without a screen and once with one
    (the remote path must not depend on it)."""
    SCREEN = False

    def setUp(self):
        self.recorder = Recorder(BINARY, 'xx57_pyvisa_', screen=self.SCREEN)
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.rm.open_resource(
            "TCPIP0::127.0.0.1::%d::SOCKET" % self.recorder.port,
            read_termination="\n", write_termination="\n", timeout=5000)

    def tearDown(self):
        self.inst.close()
        self.rm.close()
        self.assertEqual(self.recorder.stop(), 0)

    def test_identification_and_status(self):
        idn = self.inst.query("*IDN?")
        self.assertTrue(idn.startswith(" Chart title 3.3"), idn)
        self.assertIn("(N:", idn)
        self.assertEqual(self.inst.query("*STB?"), "  16")
        # The power-on event is pending at start.
        self.assertEqual(self.inst.query("*ESR?"), " 128")
        self.assertEqual(self.inst.query("*ESR?"), "   0")
        self.inst.write("*ESE 32")
        self.inst.write("NOT_A_HEADER")
        self.assertEqual(int(self.inst.query("*STB?")) & 32, 32)
        self.assertEqual(self.inst.query("*ESR?"), "  32")
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR  0")

    def read_binary_reply(self, size):
        # The reply's LF comes first, then the frame.
        self.assertEqual(self.inst.read_bytes(1), b"\n")
        return self.inst.read_bytes(size)

    def test_setup_read_and_sent_back(self):
        self.inst.write("READSETup?")
        frame = self.read_binary_reply(6906)
        setup = bytearray(check_frame(frame))
        self.assertEqual(len(setup), 6900)
        setup[3851] = 6  # decimation of records on output: 100
        self.inst.write_raw(b"SENDSETup\n" + make_frame(bytes(setup)))
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR  0")
        self.assertEqual(self.inst.query("OUTSample ?"), ":OUTSAMPLE   100")
        self.inst.write("READSETup?")
        again = check_frame(self.read_binary_reply(6906))
        self.assertEqual(again, bytes(setup))
        # A frame with a wrong sum is refused and changes nothing.
        setup[3851] = 1
        self.inst.write_raw(b"SENDSETup\n" + make_frame(bytes(setup), 1))
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR 15")
        self.assertEqual(self.inst.query("OUTSample ?"), ":OUTSAMPLE   100")

    def test_pipelined_queries_answered_in_order(self):
        self.inst.write(";".join(["*TST?", "*STB?", "*ESE 4", "*ESE?"] * 50))
        for _ in range(50):
            self.assertEqual(self.inst.read(), " 0")
            self.assertEqual(self.inst.read(), "  16")
            self.assertEqual(self.inst.read(), "   4")


class WithoutScreen(Session, unittest.TestCase):
    SCREEN = False


class WithScreen(Session, unittest.TestCase):
    SCREEN = True


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: remote_pyvisa_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
