#!/usr/bin/python3
"""A real instrument-control client drives the recorder over its raw socket.

Usage: remote_pyvisa_test.py <path of the xx57 binary>
Starts the program in a private root with its own name.dat and option.dat
(PORT= a free port), drives it with pyvisa-py, and stops it by pid.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pyvisa

BINARY = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="xx57_pyvisa_")
        self.root = os.path.join(self.base, "root")
        self.prog = os.path.join(self.base, "prog")
        os.makedirs(self.root)
        os.makedirs(self.prog)
        self.port = free_port()
        with open(os.path.join(self.prog, "name.dat"), "w") as f:
            f.write("Test owner\n5710\nChart title\ncontact@example.org\n")
        with open(os.path.join(self.prog, "option.dat"), "w") as f:
            f.write("PORT=%d\n" % self.port)
        env = dict(os.environ)
        env["XX57_ROOT"] = self.root
        env.pop("DISPLAY", None)
        self.log = open(os.path.join(self.base, "output.txt"), "w")
        self.proc = subprocess.Popen([BINARY, "A"], cwd=self.prog, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 15
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    break
            except OSError:
                time.sleep(0.05)
        else:
            raise RuntimeError("the recorder did not open its port")

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.base, ignore_errors=True)
        return self.proc.returncode


def check_frame(frame):
    length, total = struct.unpack("<IH", frame[:6])
    assert length == len(frame), (length, len(frame))
    assert total == sum(frame[6:]) & 0xFFFF
    return frame[6:]


def make_frame(payload, sum_delta=0):
    return struct.pack("<IH", len(payload) + 6, (sum(payload) + sum_delta) & 0xFFFF) + payload


class PyVisaClient(unittest.TestCase):
    def setUp(self):
        self.recorder = Recorder()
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

    def test_setup_read_and_sent_back(self):
        self.inst.write("READSETup?")
        frame = self.inst.read_bytes(6906)
        setup = bytearray(check_frame(frame))
        self.assertEqual(len(setup), 6900)
        setup[3851] = 6  # decimation of records on output: 100
        self.inst.write_raw(b"SENDSETup\n" + make_frame(bytes(setup)))
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR  0")
        self.assertEqual(self.inst.query("OUTSample ?"), ":OUTSAMPLE   100")
        self.inst.write("READSETup?")
        again = check_frame(self.inst.read_bytes(6906))
        self.assertEqual(again, bytes(setup))
        # A frame with a wrong sum is refused and changes nothing.
        setup[3851] = 1
        self.inst.write_raw(b"SENDSETup\n" + make_frame(bytes(setup), 1))
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR 15")
        self.assertEqual(self.inst.query("OUTSample ?"), ":OUTSAMPLE   100")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: remote_pyvisa_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
