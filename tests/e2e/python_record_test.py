#!/usr/bin/python3
"""The Python package against the program: a memory block captured over TCP
with xx57.Recorder, saved automatically by the program as a sealed record,
read back with xx57.read_record and with xx57.Recorder.fetch_block().

Usage: python_record_test.py <path of the xx57 binary>
The record tool (xx57rec, beside the binary) is the reference: the values of
read_record are those of `xx57rec csv`, a damaged record is refused with the
status of `xx57rec check`, and the block read in packets holds the same bytes
as the file the program saved.
"""
import csv
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

from recorder_process import Recorder as Program

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import xx57  # noqa: E402

BINARY = None


def tool(*args):
    out = subprocess.run([os.path.join(os.path.dirname(BINARY), "xx57rec")] + list(args),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return out.returncode, out.stdout.decode("utf-8")


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("not reached within %g s: %s" % (timeout, what))
        time.sleep(0.05)


class RecordsOfTheProgram(unittest.TestCase):
    """One capture of every input, the logic word and two function channels,
    with user functions outside their domain on part of the block."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(BINARY, "xx57_pyrecord_")
        cls.tmp = tempfile.mkdtemp(prefix="xx57_pyrecord_files_")
        try:
            cls.r = xx57.Recorder("TCPIP::127.0.0.1::%d::SOCKET" % cls.program.port)
            r = cls.r
            r.mode = "memory"
            r.write("FUNCtion ON")
            for ch, func, coefs, unit in (("2", "LOGX", ("A,2.5", "B,-1"), "kPa"),
                                          ("3", "SQRX", ("A,0.5", "B,1", "C,-2"), "\u00b0C/s"),
                                          ("4", "AINVX", ("A,3",), "")):
                r.write("CHannel " + ch)
                r.write("FUNCMATH " + func)
                for c in coefs:
                    r.write("COEFf " + c)
                if unit:
                    r.write("UNITFunction '%s'" % unit)
            r.channel(5).name = "D\u00e9bit, total"
            r.write("CHannel FA")
            r.write("FUNCXY 1,DIV,2")
            r.write("CHannel FB")
            r.write("FUNCXY 3,MULt,4")
            r.all_channels_on()
            r.logic_on = True
            r.blocks = 128
            r.sampling_period = 200e-6
            r.pretrigger = 0
            r.start = "trig"
            # The automatic save takes the format and base name of the recording.
            r.write("FILE:NAMe SECURE,'File_Record'")
            r.write("MEM:CONT NOPlot,File")
            r.capture(timeout=60, trigger=True)
            cls.path = os.path.join(cls.program.root, "var/ftp/HD/FolderREC/File_Record_0001.rec")
            # The save is published under its name once complete.
            wait_for(lambda: os.path.exists(cls.path), 30, cls.path)
            cls.block = r.fetch_block()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "r", None) is not None:
            cls.r.close()
        cls.program.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def copy(self, name, change=None, size=None):
        """A copy of the saved record, with bytes changed (offset -> bytes)
        and cut to `size` bytes."""
        with open(self.path, "rb") as f:
            data = bytearray(f.read())
        for off, b in (change or {}).items():
            if b is None:  # one byte more by one
                b = bytes([(data[off] + 1) & 255])
            data[off:off + len(b)] = b
        if size is not None:
            data = data[:size]
        p = os.path.join(self.tmp, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def test_block_read_in_packets_holds_the_saved_samples(self):
        with xx57.read_record(self.path) as rec:
            self.assertTrue(rec.sealed)
            self.assertFalse(self.block.sealed)
            self.assertEqual(self.block.samples.shape, rec.samples.shape)
            self.assertTrue(np.array_equal(self.block.samples, rec.samples))
            with open(self.path, "rb") as f:
                saved = f.read()
            # Samples byte for byte; the header too but for the mark and the seal.
            self.assertEqual(self.block.raw[rec.header_length:], saved[rec.header_length:rec.data_end])
            self.assertEqual(self.block.raw[2:36], saved[2:36])
            self.assertEqual(self.block.raw[38:rec.header_length], saved[38:rec.header_length])
            self.assertEqual(self.block.names, rec.names)

    def test_values_are_those_of_the_record_tool(self):
        code, text = tool("csv", self.path)
        self.assertEqual(code, 0)
        rows = list(csv.reader(io.StringIO(text)))
        with xx57.read_record(self.path) as rec:
            self.assertGreater(rec.frames, 10000)
            self.assertEqual(len(rows) - 1, rec.frames)
            inputs, functions = rec.inputs, rec.function_channels
            self.assertEqual(len(inputs), 18)
            self.assertEqual([c.name for c in functions], ["FA", "FB", "FC", "FD", "FE", "FF"])
            self.assertEqual((functions[0].operation, functions[0].sources), (3, (1, 2)))
            self.assertEqual((functions[1].operation, functions[1].sources), (2, (3, 4)))
            self.assertGreater(len(rec.logic_names), 0)
            self.assertEqual(rows[0], ["time_s"] + [c.label for c in inputs + functions] + rec.logic_names)
            self.assertIn("D\u00e9bit, total", rec.names)
            self.assertEqual(rec.by_number(2).unit, "kPa")
            self.assertEqual(rec.by_number(2).user_function, 5)
            self.assertEqual(rec.by_number(3).unit, "\u00b0C/s")
            table = np.array(rows[1:], dtype=object)
            t = np.array(table[:, 0], dtype=float)
            np.testing.assert_allclose(t, rec.time(), rtol=0, atol=1e-6)
            empty_seen = 0
            for k, c in enumerate(inputs + functions):
                field = table[:, 1 + k]
                mine = rec.physical(c)
                blank = field == ""
                empty_seen += int(blank.sum())
                np.testing.assert_array_equal(blank, ~np.isfinite(mine), err_msg=c.name)
                theirs = np.array(np.where(blank, "nan", field), dtype=float)
                np.testing.assert_allclose(mine[~blank], theirs[~blank], rtol=1e-6, atol=0, err_msg=c.name)
            # The logarithm and the quotient leave their domain somewhere.
            self.assertGreater(empty_seen, 0)
            logic = np.array(table[:, 1 + len(inputs) + len(functions):], dtype=np.uint8)
            np.testing.assert_array_equal(logic, rec.logic())

            code, text = tool("csv", self.path, "--raw")
            self.assertEqual(code, 0)
            raw = np.loadtxt(io.StringIO(text), delimiter=",", skiprows=1)
            for c in inputs:
                np.testing.assert_array_equal(raw[:, 1 + c.column], rec.codes(c), err_msg=c.name)

    def test_header_is_that_of_the_record_tool(self):
        code, text = tool("info", self.path)
        self.assertEqual(code, 0)
        with xx57.read_record(self.path) as rec:
            self.assertIn("sampling:    %d us" % rec.period_us, text)
            self.assertEqual(rec.period_us, 200)
            self.assertIn("frames:      %d\n" % rec.frames, text)
            self.assertIn("trigger:     frame %d (%.6f s after the start)" % (rec.trigger_frame, rec.trigger_time), text)
            self.assertIn("%d words per frame" % rec.words_per_frame, text)
            self.assertIn("instrument:  %s\n" % rec.instrument, text)
            for c in rec.inputs:
                self.assertIn("value = (code - %g) x %g" % (c.offset, c.gain), text)
            if rec.date is not None:
                self.assertIn(rec.date.strftime("date:        %Y-%m-%d %H:%M:%S"), text)
            self.assertEqual(rec.samples.dtype, np.dtype("<u2"))
            self.assertFalse(rec.samples.flags.writeable)
            with self.assertRaises(ValueError):
                rec.samples[0, 0] = 1

    def test_damaged_records_are_refused_with_the_status_of_the_record_tool(self):
        with xx57.read_record(self.path) as rec:
            hl, wpf, end = rec.header_length, rec.words_per_frame, rec.data_end
        unsealed = {0: struct.pack("<H", 1096)}
        link = os.path.join(self.tmp, "link.rec")
        os.symlink(self.path, link)
        fifo = os.path.join(self.tmp, "fifo.rec")
        os.mkfifo(fifo)
        folder = os.path.join(self.tmp, "folder.rec")
        os.mkdir(folder)
        cases = [
            # (file, status)
            (self.copy("whole.rec"), 0),
            (self.copy("cut_in_a_frame.rec", unsealed, size=end - 3), 0),
            (self.copy("short.rec", size=40), 1),
            (self.copy("header_only.rec", size=hl), 1),
            (self.copy("mark.rec", {0: struct.pack("<H", 4242)}), 10),
            (self.copy("sample_changed.rec", {hl + 2 * wpf * 100: None}), 8),
            (self.copy("trailer_too_long.rec", {38: struct.pack("<H", 65000)}, size=hl + 1000), 1),
            (self.copy("channels_beyond.rec", {**unsealed, 32: struct.pack("<I", 1 << 20)}), 1),
            (self.copy("zero_span.rec", {**unsealed, 52 + 8: struct.pack("<f", 0.0)}), 1),
            (self.copy("nan_gain.rec", {**unsealed, 52 + 4: struct.pack("<f", math.nan)}), 1),
            (self.copy("logic_flag.rec", {**unsealed, 44: b"\x02"}), 1),
            (link, 1),
            (fifo, 1),
            (folder, 1),
            (os.path.join(self.tmp, "missing.rec"), 1),
        ]
        for path, status in cases:
            with self.subTest(os.path.basename(path)):
                code, _ = tool("check", path)
                self.assertEqual(code, status)
                if status == 0:
                    with xx57.read_record(path) as rec:
                        self.assertEqual(rec.frames, (os.path.getsize(path) - hl) // (2 * wpf))
                    continue
                with self.assertRaises(xx57.RecordError) as cm:
                    xx57.read_record(path)
                self.assertEqual(cm.exception.status, status)

    def test_dataset_holds_the_physical_values(self):
        with xx57.read_record(self.path) as rec:
            ds = rec.to_xarray()
            self.assertEqual(ds.sizes["time"], rec.frames)
            self.assertEqual(ds.attrs["sampling_period_us"], 200)
            second = rec.by_number(2).name
            self.assertEqual(ds[second].attrs["units"], "kPa")
            np.testing.assert_array_equal(ds[second].values, rec.physical(second))
            np.testing.assert_array_equal(ds["FB"].values, rec.physical("FB"))
            np.testing.assert_array_equal(ds[rec.logic_names[3].strip()].values, rec.logic(3))
            part = rec.to_xarray(100, 200)
            np.testing.assert_array_equal(part["FA"].values, rec.physical("FA")[100:200])


class NotesOfAFileModeRecording(unittest.TestCase):
    """A file-mode recording around a forced trigger, with two notes written
    over TCP while it runs: the notes as `xx57rec info` lists them."""

    def test_notes_and_trigger(self):
        program = Program(BINARY, "xx57_pynotes_")
        try:
            with xx57.Recorder("TCPIP::127.0.0.1::%d::SOCKET" % program.port) as r:
                r.mode = "file"
                r.channels_on = [1, 3]
                r.sampling_period = 1e-3
                for c in ("FILE:NAMe SECURE,'Notes'", "FILE:LENGth 0,KSample", "FILE:PRETrig 1",
                          "START:MANual", "RECord ON", "RECord TRIG"):
                    r.write(c)
                wait_for(lambda: r.recording_state == "WAIT END", 10, "the recording after its trigger")
                r.write("WRIte 'first note'")
                r.write("WRIte 'deuxi\u00e8me, note'")
                r.write("RECord OFF")
            path = os.path.join(program.root, "var/ftp/HD/FolderREC/Notes_______0001.rec")

            def sealed():
                try:
                    with xx57.read_record(path) as rec:
                        return rec.sealed
                except xx57.RecordError:
                    return False
            # Sealed once closed with its notes.
            wait_for(sealed, 30, path)
            code, text = tool("info", path)
            self.assertEqual(code, 0)
            with xx57.read_record(path) as rec:
                self.assertEqual([n.text for n in rec.notes], ["first note", "deuxi\u00e8me, note"])
                self.assertEqual([n.kind for n in rec.notes], [1, 1])
                for n in rec.notes:
                    self.assertIn("note at frame %d: %s\n" % (n.frame, n.text), text)
                    self.assertEqual(n.frame, n.position // rec.words_per_frame)
                self.assertIsNone(rec.title)
                self.assertIn("trigger:     frame %d " % rec.trigger_frame, text)
                self.assertEqual(rec.period_us, 1000)
                self.assertEqual(len(rec.inputs), 2)
        finally:
            program.stop()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: python_record_test.py <xx57 binary>")
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
