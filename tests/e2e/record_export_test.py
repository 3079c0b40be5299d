#!/usr/bin/python3
"""The record tool's export read back by h5py, xarray and netCDF4.

Usage: record_export_test.py <path of the xx57 binary>
The records are written by the record writer (tests/tools/make_test_records,
built beside the tests); each is exported with `xx57rec export` and its
decoded values are compared with what `xx57rec csv` prints for it.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import warnings

import h5py
import netCDF4
import numpy as np
import xarray as xr

BUILD = None

# Record, channel variables in the order of the csv columns, and the notes.
TABLE = {
    'plain.rec': dict(vars=['ch01', 'ch05', 'ch36'], packed=['ch01', 'ch05', 'ch36'], serial='00042',
                      events=[('note', 10, 'valve opened'), ('note', 900, 'pump off'), ('title', None, 'Test run 7')]),
    'sealed.rec': dict(vars=['ch01', 'ch05', 'ch36'], packed=['ch01', 'ch05', 'ch36'], serial='00043',
                       events=[('note', 5, 'sealed note')]),
    'logic.rec': dict(vars=['ch01', 'ch02', 'ch03'], packed=['ch01', 'ch02', 'ch03'], serial='00044', events=[],
                      logic='Pompe_a_eau Door Door_2 L4_2nd_stage'),
    'functions.rec': dict(vars=['ch01', 'ch02', 'ch03', 'ch04', 'FA', 'FB', 'FC', 'FD'], packed=['ch01', 'ch02'],
                          serial='00045', events=[('note', 100, 'half way')]),
    'latin1.rec': dict(vars=['ch01', 'ch02'], packed=['ch01', 'ch02'], serial='00046',
                       events=[('note', 3, 'd\u00e9marrage')]),
    'external.rec': dict(vars=['ch01'], packed=['ch01'], serial='00047', events=[('note', 40, 'clocked note')],
                         logic='Run Stop'),
    'power.rec': dict(vars=['ch01'], packed=['ch01'], serial='00048', events=[]),
}


def tool(*args, check=True):
    p = subprocess.run([os.path.join(BUILD, 'xx57rec')] + list(args), capture_output=True, timeout=120)
    if check and p.returncode != 0:
        raise AssertionError('xx57rec %s: %d %s' % (' '.join(args), p.returncode, p.stderr.decode()))
    return p


def csv_table(path, *extra):
    lines = tool('csv', path, *extra).stdout.decode('utf-8').splitlines()
    return split(lines[0]), [line.split(',') for line in lines[1:]]


def split(header):
    """Header fields, quoted names with commas kept whole."""
    out, cur, quoted = [], '', False
    for ch in header:
        if ch == '"':
            quoted = not quoted
        elif ch == ',' and not quoted:
            out.append(cur)
            cur = ''
        else:
            cur += ch
    out.append(cur)
    return out


def number(text):
    return float(text) if text != '' else math.nan


class RecordExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix='xx57_export_')
        subprocess.run([os.path.join(BUILD, 'tests', 'make_test_records'), cls.dir], check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        # xarray warns when it decodes the missing time of a title as NaT.
        warnings.filterwarnings('ignore', 'invalid value encountered in cast', RuntimeWarning)

    def rec(self, name):
        return os.path.join(self.dir, name)

    def export(self, name, out, *extra):
        path = os.path.join(self.dir, out)
        if os.path.exists(path):
            os.unlink(path)
        tool('export', self.rec(name), path, *extra)
        return path

    def assert_values(self, decoded, csv_column, what):
        """Decoded values against the csv's %.7g text: the same numbers (a
        float32 variable within its own rounding), NaN where csv is empty."""
        expected = np.array([number(t) for t in csv_column])
        decoded = np.asarray(decoded, dtype=np.float64)
        self.assertEqual(decoded.shape, expected.shape, what)
        self.assertTrue(np.array_equal(np.isnan(decoded), np.isnan(expected)), what)
        ok = ~np.isnan(expected)
        np.testing.assert_allclose(decoded[ok], expected[ok], rtol=1e-6, atol=1e-30, err_msg=what)

    def test_records_read_back_as_the_csv(self):
        for name, case in TABLE.items():
            with self.subTest(record=name):
                nc = self.export(name, name.replace('.rec', '.nc'))
                header, rows = csv_table(self.rec(name))
                _, raw_rows = csv_table(self.rec(name), '--raw')
                cols = list(zip(*rows))
                raw_cols = list(zip(*raw_rows))
                external = name == 'external.rec'

                # h5py: plain datasets, the time dimension as a scale.
                with h5py.File(nc, 'r') as f:
                    self.assertEqual(f.attrs['Conventions'], b'CF-1.10' if isinstance(f.attrs['Conventions'], bytes)
                                     else 'CF-1.10')
                    for v in case['vars']:
                        d = f[v]
                        self.assertEqual(d.dims[0][0].name, '/time', v)
                        self.assertEqual(d.dtype, np.uint16 if v in case['packed'] else np.float32, v)
                        self.assertEqual(d.compression, 'gzip')
                        self.assertTrue(d.shuffle)
                        self.assertEqual(d.chunks, (min(131072, len(rows)),))
                    for i, v in enumerate(case['packed']):
                        k = case['vars'].index(v)
                        np.testing.assert_array_equal(f[v][:], np.array(raw_cols[k + 1], dtype=np.int64), v)
                    self.assertEqual(f['time'].dtype, np.int64)

                # xarray: named dimensions, decoded values and units.
                with xr.open_dataset(nc) as ds:
                    self.assertEqual(ds.attrs['Conventions'], 'CF-1.10')
                    self.assertEqual(ds.attrs['instrument'], '5710_' + case['serial'])
                    self.assertEqual(ds.attrs['instrument_serial'], case['serial'])
                    self.assertEqual(ds.attrs['source_record'], name)
                    self.assertTrue(ds.attrs['program_version'])
                    self.assertEqual(ds.attrs['trigger_frame'], 0)
                    self.assertEqual(ds.sizes['time'], len(rows))
                    for k, v in enumerate(case['vars']):
                        var = ds[v]
                        self.assertEqual(var.dims, ('time',))
                        unit = var.attrs['units']
                        self.assertEqual(header[k + 1], var.attrs['long_name'] + ('' if unit == '1' else ' (%s)' % unit))
                        self.assertEqual(var.dtype, np.float64 if v in case['packed'] else np.float32, v)
                        self.assert_values(var.values, cols[k + 1], name + ' ' + v)
                        lo, hi = var.attrs['display_range']
                        self.assertAlmostEqual(hi - lo, 20.0 if v.startswith('ch') else 100.0, places=5)
                    if external:
                        self.assertEqual(ds.attrs['sampling'], 'external clock')
                        self.assertIn('frame number', ds.time.attrs['long_name'])
                        np.testing.assert_array_equal(ds.time.values, np.array(cols[0], dtype=np.int64))
                    elif name == 'power.rec':  # an impossible date: time since the start
                        self.assertEqual(ds.attrs['start_time'], 'invalid date')
                        us = ds.time.values / np.timedelta64(1, 'us')
                        np.testing.assert_allclose(us, np.array(cols[0], dtype=float) * 1e6, atol=0.5)
                    else:
                        self.assertEqual(ds.attrs['start_time'], '2024-03-05T14:30:15.250')
                        us = (ds.time.values - np.datetime64('2024-03-05T14:30:15.250')) / np.timedelta64(1, 'us')
                        np.testing.assert_allclose(us, np.array(cols[0], dtype=float) * 1e6, atol=0.5)
                    if 'logic' in case:
                        self.assertEqual(ds.logic.dtype, np.uint16)
                        self.assertEqual(ds.logic.attrs['flag_meanings'], case['logic'])
                        bits = len(case['logic'].split())
                        np.testing.assert_array_equal(ds.logic.attrs['flag_masks'], [1 << b for b in range(bits)])
                        for b in range(bits):
                            np.testing.assert_array_equal((ds.logic.values >> b) & 1,
                                                          np.array(cols[len(case['vars']) + 1 + b], dtype=int))
                    else:
                        self.assertNotIn('logic', ds)
                    events = [(str(k), None if f < 0 or math.isnan(f) else int(f), str(t))
                              for k, f, t in zip(ds.event_kind.values, ds.event_frame.values, ds.event_text.values)]
                    self.assertEqual(events, case['events'])

                # netCDF4 itself: scaled values as xarray gives them. It
                # treats 65535 as the default fill value of a uint16
                # variable unless masking is off (the file says no fill,
                # which netCDF-C does not keep): every code is a sample.
                with netCDF4.Dataset(nc) as d:
                    for k, v in enumerate(case['vars']):
                        d[v].set_auto_mask(False)
                        got = np.asarray(d[v][:], dtype=np.float64)
                        self.assert_values(got, cols[k + 1], 'netCDF4 ' + v)

    def test_texts_and_units_are_utf8(self):
        nc = self.export('latin1.rec', 'latin1_texts.nc')
        with xr.open_dataset(nc) as ds:
            self.assertEqual(ds.ch01.attrs['long_name'], 'Temp\u00e9rature \u00e9tuve')
            self.assertEqual(ds.ch01.attrs['units'], '\u00b0C')
            self.assertEqual(ds.ch02.attrs['long_name'], 'Bad\\x1b[2Jname')  # control byte escaped

    def test_csv_export_is_the_csv_command(self):
        for name in TABLE:
            with self.subTest(record=name):
                want = tool('csv', self.rec(name)).stdout
                self.assertEqual(tool('export', '--csv', self.rec(name)).stdout, want)
                out = os.path.join(self.dir, name + '.csv')
                tool('export', '--csv', self.rec(name), out)
                with open(out, 'rb') as f:
                    self.assertEqual(f.read(), want)
                self.assertEqual(tool('export', '--csv', '--raw', self.rec(name)).stdout,
                                 tool('csv', self.rec(name), '--raw').stdout)

    def test_selection(self):
        # 0.1 s at 500 us is frame 200; --to is not included.
        opts = ['--from', '0.1', '--to', '300f', '--channels', '36,1']
        header, rows = csv_table(self.rec('plain.rec'))
        nc = self.export('plain.rec', 'part.nc', *opts)
        with xr.open_dataset(nc) as ds:
            self.assertEqual([v for v in ds.data_vars if ds[v].dims == ('time',)], ['ch01', 'ch36'])
            self.assertEqual(ds.sizes['time'], 100)
            self.assertEqual(ds.attrs['first_frame'], 200)
            part = list(zip(*rows[200:300]))
            self.assert_values(ds.ch01.values, part[1], 'ch01')
            self.assert_values(ds.ch36.values, part[3], 'ch36')
            us = (ds.time.values[0] - np.datetime64('2024-03-05T14:30:15.250')) / np.timedelta64(1, 'us')
            self.assertEqual(us, 100000)
            # Notes outside the stretch are left out, the title stays.
            self.assertEqual(list(ds.event_text.values), ['Test run 7'])
        lines = tool('export', '--csv', self.rec('plain.rec'), *opts).stdout.decode().splitlines()
        self.assertEqual(lines[0], ','.join([header[0], '"%s"' % header[1], header[3]]))
        self.assertEqual(lines[1:], [','.join([r[0], r[1], r[3]]) for r in rows[200:300]])
        # A function channel without its sources is still computed from them.
        fheader, frows = csv_table(self.rec('functions.rec'))
        nc = self.export('functions.rec', 'fd.nc', '--channels', 'FD')
        with xr.open_dataset(nc) as ds:
            self.assertEqual([v for v in ds.data_vars if ds[v].dims == ('time',)], ['FD'])
            self.assert_values(ds.FD.values, [r[8] for r in frows], 'FD')

    def test_overview_keeps_a_single_frame_spike(self):
        nc = self.export('long.rec', 'long.nc')
        frames, spike, pulse = 1000003, 777777, 654321
        with h5py.File(nc, 'r') as f:
            codes = f['ch01'][:]
            logic = f['logic'][:]
            self.assertEqual(codes[spike], 65000)
            levels = sorted(f['overview'].keys())
            self.assertEqual(levels, ['level1', 'level2', 'level3'])
            for k, level in enumerate(levels, start=1):
                g = f['overview'][level]
                per = 16 ** k
                points = -(-frames // per)
                self.assertEqual(g['ch01_max'].shape, (points,))
                self.assertEqual(g.attrs['frames_per_point'], per)
                # Each bin is the min/max of the full-resolution frames it covers.
                pad = points * per - frames
                full = np.concatenate([codes, np.full(pad, codes[-1], dtype=codes.dtype)]).reshape(points, per)
                np.testing.assert_array_equal(g['ch01_max'][:], full.max(axis=1), level)
                np.testing.assert_array_equal(g['ch01_min'][:], full.min(axis=1), level)
                self.assertEqual(g['ch01_max'][spike // per], 65000, level)
                bits = np.concatenate([logic, np.full(pad, logic[-1], dtype=logic.dtype)]).reshape(points, per)
                np.testing.assert_array_equal(g['logic_max'][:], np.bitwise_or.reduce(bits, axis=1), level)
                np.testing.assert_array_equal(g['logic_min'][:], np.bitwise_and.reduce(bits, axis=1), level)
                self.assertEqual(np.flatnonzero(g['logic_max'][:] & 2).tolist(), [pulse // per], level)
                np.testing.assert_array_equal(g['time'][:], np.arange(points, dtype=np.int64) * per * 10)
            self.assertLessEqual(f['overview']['level3']['ch01_max'].shape[0], 2000)
            self.assertGreater(f['overview']['level2']['ch01_max'].shape[0], 2000)
        with xr.open_dataset(nc, group='overview/level3') as ds:
            spike_value = (65000 - 32768) * float(np.float32(0.001))
            self.assertEqual(float(ds.ch01_max.max()), spike_value)
            self.assertEqual(ds.ch01_max.attrs['cell_methods'], 'time: maximum')
        with xr.open_dataset(nc) as ds:
            self.assertAlmostEqual(ds.ch01.attrs['actual_range'][1], spike_value, places=9)

    def test_bad_input_and_output_lose_nothing(self):
        out = os.path.join(self.dir, 'taken.nc')
        with open(out, 'w') as f:
            f.write('mine')
        p = tool('export', self.rec('plain.rec'), out, check=False)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b'exists already', p.stderr)
        with open(out) as f:
            self.assertEqual(f.read(), 'mine')
        # A sealed record whose data changed: its status, and no file.
        bad = os.path.join(self.dir, 'flipped.rec')
        with open(self.rec('sealed.rec'), 'rb') as f:
            b = bytearray(f.read())
        b[len(b) - 200] ^= 1
        with open(bad, 'wb') as f:
            f.write(b)
        out = os.path.join(self.dir, 'flipped.nc')
        self.assertEqual(tool('export', bad, out, check=False).returncode, 8)
        self.assertFalse(os.path.exists(out))
        # A pipe in place of a record is refused at once, never waited on.
        fifo = os.path.join(self.dir, 'pipe.rec')
        os.mkfifo(fifo)
        self.assertEqual(tool('export', fifo, out, check=False).returncode, 1)
        self.assertEqual(tool('export', self.rec('plain.rec'), out, '--channels', '9', check=False).returncode, 2)
        self.assertEqual(tool('export', self.rec('plain.rec'), check=False).returncode, 2)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith('.')], [])

    def test_full_drive_leaves_no_file(self):
        mnt = os.path.join(self.dir, 'small')
        os.mkdir(mnt)
        if subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', mnt],
                          capture_output=True).returncode != 0:
            self.skipTest('a tmpfs cannot be mounted here (needs root)')
        try:
            out = os.path.join(mnt, 'long.nc')
            p = tool('export', self.rec('long.rec'), out, check=False)
            self.assertEqual(p.returncode, 1)
            self.assertIn(b'long.nc', p.stderr)
            self.assertEqual(os.listdir(mnt), [])
            p = tool('export', '--csv', self.rec('long.rec'), os.path.join(mnt, 'long.csv'), check=False)
            self.assertEqual(p.returncode, 1)
            self.assertIn(b'No space left', p.stderr)
            self.assertEqual(os.listdir(mnt), [])
        finally:
            subprocess.run(['umount', '-l', mnt])


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit('usage: record_export_test.py <xx57 binary>')
    BUILD = os.path.dirname(os.path.abspath(sys.argv.pop(1)))

    unittest.main(verbosity=2)
