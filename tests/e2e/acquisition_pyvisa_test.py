#!/usr/bin/python3
"""A real instrument-control client runs a memory acquisition that starts on a
2 s delay, and reads the block header back as a binary frame.

Usage: acquisition_pyvisa_test.py <path of the xx57 binary>
"""
import os
import struct
import sys
import time
import unittest

import pyvisa

from recorder_process import Recorder

BINARY = None


class AcquisitionClient(unittest.TestCase):
    def setUp(self):
        self.recorder = Recorder(BINARY, 'xx57_acquisition_')
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.rm.open_resource(
            "TCPIP0::127.0.0.1::%d::SOCKET" % self.recorder.port,
            read_termination="\n", write_termination="\n", timeout=5000)

    def tearDown(self):
        self.inst.close()
        self.rm.close()
        self.recorder.stop()

    def command(self, line):
        self.inst.write(line)
        self.assertEqual(self.inst.query("ERRor ?"), ":ERROR  0", line)

    def wait_record(self, want, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.inst.query("RECord ?") == ":RECORD " + want:
                return True
            time.sleep(0.02)
        return False

    def header(self):
        self.inst.write("READCUrren?")
        # The reply's LF comes first, then the frame.
        self.assertEqual(self.inst.read_bytes(1), b"\n")
        frame = self.inst.read_bytes(846)
        length, = struct.unpack_from("<I", frame, 0)
        self.assertEqual(length, 846)
        checksum, = struct.unpack_from("<H", frame, 4)
        self.assertEqual(checksum, sum(frame[6:]) & 0xFFFF)
        body = frame[6:]
        position, written = struct.unpack_from("<qq", body, 808)
        channels, = struct.unpack_from("<Q", body, 798)
        period, = struct.unpack_from("<I", body, 824)
        frame_words = bin(channels & ((1 << 36) - 1)).count("1") + body[830]
        return position, written, frame_words, period

    def test_start_on_a_delay(self):
        self.command("MODe MEMory")
        self.command("VALid ALL,ON")
        self.command("MEMBloc 128")
        self.command("MEMSpeed 1,MILlisec")
        self.command("POSTrig 0,ON")
        self.command("START:WAIt 0,0,2")
        self.assertEqual(self.inst.query("START ?"), ":START:WAIT   0,  0,  2")
        self.inst.query("SRQ_TYPE ?")
        self.command("RECord ON")
        self.assertEqual(self.inst.query("RECord ?"), ":RECORD WAIT TRIGGER")
        self.assertTrue(self.wait_record("WAIT END", 10))
        time.sleep(0.1)  # a part of the post-trigger block is written before the abort
        self.command("RECord OFF")
        self.assertTrue(self.wait_record("OFF", 5))
        alarm = int(self.inst.query("SRQ_TYPE ?").split()[1])
        self.assertEqual(alarm & 32, 32)
        position, written, words, period = self.header()
        self.assertEqual(period, 1000)
        self.assertGreater(words, 0)
        self.assertAlmostEqual(position // words, 2000, delta=10)
        self.assertGreater(written % (33554432 // 128), position)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: acquisition_pyvisa_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
