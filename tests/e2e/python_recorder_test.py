#!/usr/bin/python3
"""xx57.Recorder against the program over loopback (pyvisa-py): settings
mapped to the remote commands, refusals raised with the instrument's error
code, RDC? parsed, and block transfers that survive a byte changed on the
wire (a real TCP relay between the client and the program changes it).

Usage: python_recorder_test.py <path of the xx57 binary>
"""
import os
import select
import socket
import sys
import threading
import time
import unittest

import numpy as np

from recorder_process import Recorder as Program

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import xx57  # noqa: E402

BINARY = None


class Relay:
    """A TCP relay on loopback for one client: bytes pass unchanged, except
    that once armed it adds 1 to the byte `offset` bytes further down the
    instrument-to-client stream."""

    def __init__(self, port):
        self.upstream_port = port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.sent = 0
        self.flip_at = None
        self.flipped = 0
        self.lock = threading.Lock()
        self.stop_r, self.stop_w = os.pipe()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def arm(self, offset):
        with self.lock:
            self.flip_at = self.sent + offset

    def _run(self):
        client, _ = self.listener.accept()
        server = socket.create_connection(("127.0.0.1", self.upstream_port))
        try:
            while True:
                ready, _, _ = select.select([client, server, self.stop_r], [], [])
                if self.stop_r in ready:
                    return
                if client in ready:
                    data = client.recv(65536)
                    if not data:
                        return
                    server.sendall(data)
                if server in ready:
                    data = bytearray(server.recv(65536))
                    if not data:
                        return
                    with self.lock:
                        if self.flip_at is not None and self.sent <= self.flip_at < self.sent + len(data):
                            k = self.flip_at - self.sent
                            data[k] = (data[k] + 1) & 255
                            self.flip_at = None
                            self.flipped += 1
                        self.sent += len(data)
                    client.sendall(data)
        finally:
            client.close()
            server.close()

    def close(self):
        os.write(self.stop_w, b"x")
        self.thread.join(10)
        self.listener.close()
        os.close(self.stop_r)
        os.close(self.stop_w)


class RecorderSettings(unittest.TestCase):
    """One program for these tests: each sets what it reads back."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(BINARY, "xx57_pyrecorder_")
        cls.r = xx57.Recorder("TCPIP::127.0.0.1::%d::SOCKET" % cls.program.port)

    @classmethod
    def tearDownClass(cls):
        cls.r.close()
        assert cls.program.stop() == 0, "the program did not end cleanly"

    def setUp(self):
        self.r.write("*CLS")

    def test_settings_read_back_as_set(self):
        r = self.r
        self.assertTrue(r.idn.startswith("Chart title"), r.idn)
        cases = [
            ("mode", "memory"), ("mode", "file"), ("mode", "direct"),
            ("sampling_period", 200e-6), ("sampling_period", 0.002), ("sampling_period", 1.0),
            ("sampling_period", 120.0), ("sampling_period", None),
            ("blocks", 16), ("blocks", 1),
            ("pretrigger", -50), ("pretrigger", 30), ("wait_pretrigger", False), ("wait_pretrigger", True),
            ("channels_on", [1, 3, 5]), ("channels_on", [2]),
            ("logic_on", True), ("logic_on", False),
            ("start", "trig"), ("start", "manual"), ("start", "auto"),
        ]
        for name, value in cases:
            with self.subTest(name=name, value=value):
                setattr(r, name, value)
                self.assertEqual(getattr(r, name), value)
        self.assertEqual(r.pretrigger, 30)  # the flag was set apart from the position
        r.channel(3).range = (20.0, 5.0, -10)
        self.assertEqual(r.channel(3).range, (20.0, 5.0, -10))
        r.channel(4).name = "l'entr\u00e9e \u00b0"
        self.assertEqual(r.channel(4).name, "l'entr\u00e9e \u00b0")
        r.channel(4).on = True
        self.assertTrue(r.channel(4).on)
        self.assertEqual(r.channels_on, [2, 4])

    def test_refusals_raise_the_instruments_error_code(self):
        r = self.r
        r.blocks = 8
        for name, value, code in (("blocks", 3, 3), ("sampling_period", 0.003, 3)):
            with self.subTest(name=name, value=value):
                before = getattr(r, name)
                with self.assertRaises(xx57.InstrumentError) as cm:
                    setattr(r, name, value)
                self.assertEqual(cm.exception.code, code)
                self.assertEqual(getattr(r, name), before)
        with self.assertRaises(xx57.InstrumentError) as cm:
            r.write("NOT_A_HEADER")
        self.assertNotEqual(cm.exception.code, 0)
        # A refused query sends nothing: told by the ERRor ? after it, not
        # by a time-out (the session would be out of step after one).
        r.write("CHannel 1")
        with self.assertRaises(xx57.InstrumentError) as cm:
            r.query("FUNCXY ?")
        self.assertEqual(cm.exception.code, 3)
        self.assertEqual(r.query("*TST?").strip(), "0")
        with self.assertRaises(ValueError):
            r.mode = "sideways"

    def test_readings_of_every_input(self):
        r = self.r
        r.write("CHannel 13")
        r.write("TYPe:THErmo J,COMP")
        r.write("RANGE 100,0,0")
        # Names follow the style of the last one sent (numbers here); the
        # thermocouple settles on the cold junction's 23 degrees.
        deadline = time.monotonic() + 10
        while True:
            values = r.values()
            if abs(values["13"].value - 23.0) <= 0.5 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(sorted(values, key=int), [str(k) for k in range(1, 19)])
        self.assertEqual(len(values.logic), 16)
        self.assertEqual(values["13"].unit, "\u00b0C")
        self.assertAlmostEqual(values["13"].value, 23.0, delta=0.5)
        for reading in values.values():
            self.assertTrue(reading.limit in ("", "<", ">"), reading)
            self.assertTrue(reading.text.endswith(reading.unit), reading)

    def test_no_block_while_an_acquisition_runs(self):
        r = self.r
        r.mode = "memory"
        r.channels_on = [1]
        r.start = "trig"
        with self.assertRaises(TimeoutError):
            r.capture(timeout=0.5)  # no trigger comes: aborted at the time-out
        self.assertEqual(r.recording_state, "OFF")
        r.write("RECord ON")
        self.assertEqual(r.recording_state, "WAIT TRIGGER")
        with self.assertRaises(xx57.InstrumentError) as cm:
            r.fetch_block()
        self.assertEqual(cm.exception.code, 3)
        r.write("RECord OFF")
        self.assertEqual(r.recording_state, "OFF")


class BlockOverARelay(unittest.TestCase):
    def setUp(self):
        self.program = Program(BINARY, "xx57_pyrelay_")
        self.relay = Relay(self.program.port)
        self.r = xx57.Recorder("TCPIP::127.0.0.1::%d::SOCKET" % self.relay.port)

    def tearDown(self):
        self.r.close()
        self.relay.close()
        self.assertEqual(self.program.stop(), 0)

    def test_a_changed_byte_is_caught_and_the_block_read_again(self):
        r = self.r
        r.mode = "memory"
        r.all_channels_on()
        r.blocks = 128
        r.sampling_period = 200e-6
        r.start = "auto"
        r.capture(timeout=60)
        good = r.fetch_block()
        self.assertGreater(len(good.raw), 300000)
        # Packet 1's samples: packet 0 is LF + 100000 bytes + ":ERROR  0" LF.
        self.relay.arm(150000)
        again = r.fetch_block()
        self.assertEqual(self.relay.flipped, 1)
        self.assertEqual(again.raw, good.raw)
        # Without a retry the fault is reported, and the session stays usable.
        self.relay.arm(250000)
        with self.assertRaises(xx57.TransferError):
            r.fetch_block(retries=0)
        self.assertEqual(self.relay.flipped, 2)
        self.assertEqual(r.query("*TST?").strip(), "0")
        third = r.fetch_block(packet_length=4000, depth=3)
        self.assertTrue(np.array_equal(third.samples, good.samples))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: python_recorder_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
