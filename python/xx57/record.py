"""Record files (.rec) of the recorder, read with numpy.

The layout is the one the program writes (docs/records.md): a 52-byte fixed
header, one 72-byte record per channel of the set, the logic names, frames of
little-endian 16-bit words (the recorded inputs in channel order, then the
logic word) and the notes trailer. A record is checked as `xx57rec check`
checks it, and refused with the same status: 1 (unreadable or inconsistent),
8 (sealed record whose checksum differs), 10 (not a record).
"""
import datetime
import math
import os
import stat
import struct
from typing import List, NamedTuple, Optional, Union

import numpy as np

from .conversion import apply_user_function, function_channel

MARK_NORMAL = 1096
MARK_SEALED = 1097
FIXED_HEADER = 52
CHANNEL_RECORD = 72
LOGIC_NAME = 20
POWER_BLOCK = 884
NOTE_RECORD = 152
OLD_NOTE_RECORD = 44
MAX_NOTES = 431
RECORD_CHANNELS = 42  # 0..35 inputs, 36..41 function channels
INPUTS = 36
MAX_LOGIC = 16

STATUS_UNREADABLE = 1
STATUS_SEAL = 8
STATUS_NOT_A_RECORD = 10

_MESSAGES = {
    STATUS_UNREADABLE: "file header is wrong or file is empty (no samples)",
    STATUS_SEAL: "the checksum of this file is wrong",
    STATUS_NOT_A_RECORD: "not a record file (wrong format mark)",
}

_INPUT_TYPES = ("voltage", "current (shunt)", "PT100", "thermocouple",
                "frequency", "strain gauge", "counter", "PT1000")


class RecordError(Exception):
    """A record that cannot be read; `status` is the file status that
    `xx57rec check` exits with for the same file (1, 8 or 10)."""

    def __init__(self, status, path="", detail=""):
        self.status = status
        self.path = path
        text = _MESSAGES.get(status, "unreadable record")
        if detail:
            text += " (" + detail + ")"
        super().__init__("%s: %s (status %d)" % (path or "record", text, status))


class Channel(NamedTuple):
    """One channel record. `number` is the channel number shown by the
    instrument (1..36 for inputs; 37..42 are the function channels FA..FF)."""
    number: int
    name: str           # as in the csv header (default: the number, or "FA".."FF")
    unit: str
    is_function: bool
    offset: float       # code offset of the conversion (inputs)
    gain: float         # gain of the conversion (inputs)
    span: float
    zero: float
    position: int       # zero line position, percent
    input_type: str     # "voltage", "thermocouple", ... ("" for function channels)
    user_function: int  # 0 none, 1..9
    coefficients: tuple  # a, b, c, d
    operation: int      # function channels: 0 a.x+c.y+b, 1 a.(x-y)+b, 2 a.x.y+b, 3 a.x/y+b
    sources: tuple      # function channels: channel numbers of x and y
    column: int         # column of its codes in `samples` (-1 for function channels)

    @property
    def label(self):
        """The csv column heading: the name and its unit in brackets."""
        return self.name + (" (%s)" % self.unit if self.unit else "")


class Note(NamedTuple):
    kind: int           # 1 note, 2 title, 0 older form
    position: int       # data words before it (note) or thousandths of the width (title)
    frame: Optional[int]  # frame of a note (None for a title)
    text: str


def _f32(raw):
    return struct.unpack("<f", struct.pack("<I", raw))[0]


def _text(raw):
    """A Latin-1 field up to its NUL."""
    end = raw.find(b"\0")
    if end >= 0:
        raw = raw[:end]
    return raw.decode("latin-1")


def _field(raw):
    return _text(raw).rstrip(" ")


def _open_regular(path):
    """Opens a regular file by its own name: not through a link and never
    waiting on a pipe, as the program opens records."""
    flags = os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_CLOEXEC", 0)
    try:
        fd = os.open(path, flags)
    except OSError as e:
        raise RecordError(STATUS_UNREADABLE, str(path), "cannot open: " + e.strerror) from None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise RecordError(STATUS_UNREADABLE, str(path), "not a regular file")
    except BaseException:
        os.close(fd)
        raise
    return fd, st.st_size


class _Bytes:
    """Random access to the record's bytes: a file or a buffer."""

    def __init__(self, fd=None, size=0, data=None):
        self.fd = fd
        self.size = size if data is None else len(data)
        self.data = data

    def read(self, offset, n):
        if offset < 0 or n < 0 or offset + n > self.size:
            return None
        if self.data is not None:
            return bytes(self.data[offset:offset + n])
        out = os.pread(self.fd, n, offset)
        while len(out) < n:
            more = os.pread(self.fd, n - len(out), offset + len(out))
            if not more:
                return None
            out += more
        return out

    def byte_sum(self, start):
        """Sum of the bytes from `start` to the end, modulo 2**16 (the seal)."""
        total = 0
        block = 1 << 22
        for off in range(start, self.size, block):
            chunk = self.read(off, min(block, self.size - off))
            if chunk is None:
                return None
            total += int(np.frombuffer(chunk, dtype=np.uint8).sum(dtype=np.uint64))
        return total & 0xFFFF


def _valid_channel(number, rec, channel_set):
    (offset_raw, gain_raw, span, zero, a, b, c, d, type_word, fmt, function, oper, x, y) = rec
    finite = all(math.isfinite(v) for v in (span, zero, a, b, c, d))
    if not finite or span == 0.0 or function > 9:
        return False
    if number < INPUTS:
        if fmt > 3:
            return False
        if not (math.isfinite(_f32(offset_raw)) and math.isfinite(_f32(gain_raw))):
            return False
    else:
        if oper > 3 or x >= INPUTS or y >= INPUTS:
            return False
        if not ((channel_set >> x) & 1 and (channel_set >> y) & 1):
            return False
    return True


def _read_notes(src, length):
    """The trailer: older 44-byte records first (kind word 0), then 152-byte ones."""
    notes = []
    if length < 1 or length > src.size:
        return notes
    buf = src.read(src.size - length, length)
    if buf is None:
        return notes
    old = 0
    for i in range(0, (length // OLD_NOTE_RECORD) * OLD_NOTE_RECORD, OLD_NOTE_RECORD):
        if struct.unpack_from("<I", buf, i + 8)[0] != 0:
            break
        old += 1
    for k in range(old):
        p = k * OLD_NOTE_RECORD
        notes.append((0, struct.unpack_from("<Q", buf, p)[0], _text(buf[p + 12:p + OLD_NOTE_RECORD])))
    rest = length - old * OLD_NOTE_RECORD
    base = length - rest
    for k in range(min(rest // NOTE_RECORD, MAX_NOTES + 64 - len(notes))):
        p = base + k * NOTE_RECORD
        position, kind = struct.unpack_from("<QI", buf, p)
        notes.append((kind, position, _text(buf[p + 23:p + 147])))
    return notes


class Record:
    """A record: its header fields, its channels and its frames.

    `samples` is a read-only array of the raw codes, shape (frames, words per
    frame), dtype '<u2': column k of an input is `channel.column`, the logic
    word (when recorded) is the last column. A record read from a file maps
    the file (numpy.memmap), so multi-gigabyte records open at once; call
    close() (or use `with`) to release it.
    """

    def __init__(self, src, path="", keep=None):
        self.path = str(path)
        self._keep = keep
        self._parse(src)

    # -- reading -------------------------------------------------------------

    def _fail(self, status, detail=""):
        raise RecordError(status, self.path, detail)

    def _parse(self, src):
        if src.size < FIXED_HEADER:
            self._fail(STATUS_UNREADABLE, "shorter than its header")
        fixed = src.read(0, FIXED_HEADER)
        (mark, version, _const, ident, variant, period, trigger, set_lo, set_hi, checksum, notes_len, ms,
         _pad, logic, n_logic, sec, minute, hour, day, month, year) = struct.unpack(
            "<HBB15sBIIIIHHHHBB6B", fixed)
        if mark not in (MARK_NORMAL, MARK_SEALED):
            self._fail(STATUS_NOT_A_RECORD, "mark %d" % mark)
        if notes_len > src.size - FIXED_HEADER:
            self._fail(STATUS_UNREADABLE, "trailer longer than the file")
        data_end = src.size - notes_len
        self.sealed = mark == MARK_SEALED
        self.power_analysis = variant == ord("E")
        channel_set = set_lo | (set_hi << 32)
        if channel_set >> RECORD_CHANNELS:
            self._fail(STATUS_UNREADABLE, "channels beyond 42")
        if logic > 1 or n_logic > MAX_LOGIC:
            self._fail(STATUS_UNREADABLE, "logic inputs")
        has_logic = logic == 1
        n_channels = bin(channel_set).count("1")
        n_inputs = bin(channel_set & ((1 << INPUTS) - 1)).count("1")
        self.words_per_frame = n_inputs + (1 if has_logic else 0)
        self.header_length = (FIXED_HEADER + (POWER_BLOCK if self.power_analysis else 0) +
                              CHANNEL_RECORD * n_channels + (LOGIC_NAME * n_logic if has_logic else 0))
        if self.words_per_frame == 0:
            self._fail(STATUS_UNREADABLE, "no channel")
        if self.header_length > data_end:
            self._fail(STATUS_UNREADABLE, "header longer than the file")
        self.frames = (data_end - self.header_length) // (2 * self.words_per_frame)
        if self.frames == 0:
            self._fail(STATUS_UNREADABLE, "no samples")
        if self.sealed:
            total = src.byte_sum(FIXED_HEADER)
            if total is None:
                self._fail(STATUS_UNREADABLE, "read error")
            if total != checksum:
                self._fail(STATUS_SEAL)

        off = FIXED_HEADER + (POWER_BLOCK if self.power_analysis else 0)
        raw_channels = []
        for number in range(RECORD_CHANNELS):
            if not (channel_set >> number) & 1:
                continue
            buf = src.read(off, CHANNEL_RECORD)
            if buf is None:
                self._fail(STATUS_UNREADABLE, "channel records")
            off += CHANNEL_RECORD
            fields = struct.unpack_from("<II6f", buf, 0)
            type_word, fmt, function, pos, oper, x, y = struct.unpack_from("<HBBbBBB", buf, 64)
            rec = (fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7],
                   type_word, fmt, function, oper, x, y)
            if not _valid_channel(number, rec, channel_set):
                self._fail(STATUS_UNREADABLE, "channel %d cannot be converted" % (number + 1))
            raw_channels.append((number, rec, buf[32:58], buf[58:64], pos))
        raw_logic = []
        if has_logic:
            for _ in range(n_logic):
                buf = src.read(off, LOGIC_NAME)
                if buf is None:
                    self._fail(STATUS_UNREADABLE, "logic names")
                off += LOGIC_NAME
                raw_logic.append(_text(buf))

        column = 0
        channels = []
        for number, rec, name, unit, pos in raw_channels:
            (offset_raw, gain_raw, span, zero, a, b, c, d, type_word, fmt, function, oper, x, y) = rec
            is_function = number >= INPUTS
            label = _field(name)
            if not label:
                label = "F" + chr(ord("A") + number - INPUTS) if is_function else str(number + 1)
            channels.append(Channel(
                number=number + 1, name=label, unit=_field(unit), is_function=is_function,
                offset=0.0 if is_function else _f32(offset_raw), gain=0.0 if is_function else _f32(gain_raw),
                span=span, zero=zero, position=pos,
                input_type="" if is_function else _INPUT_TYPES[type_word & 7],
                user_function=function, coefficients=(a, b, c, d),
                operation=oper if is_function else 0,
                sources=(x + 1, y + 1) if is_function else (),
                column=-1 if is_function else column))
            if not is_function:
                column += 1
        self.channels: List[Channel] = channels
        self.logic_names: List[str] = [n or "L%d" % (k + 1) for k, n in enumerate(raw_logic)] if has_logic else []
        self.has_logic = has_logic

        self.instrument = _field(ident)
        self.period_us = period
        self.trigger_frame = trigger
        self.checksum = checksum
        self.milliseconds = None if ms == 0xFFFF else ms % 1000
        self.date = None
        try:
            if month <= 11 and hour < 24 and minute < 60 and sec < 60 and day >= 1:
                self.date = datetime.datetime(2000 + year, month + 1, day, hour, minute, sec,
                                              (self.milliseconds or 0) * 1000)
        except ValueError:
            self.date = None
        self.data_end = data_end
        self.notes: List[Note] = []
        for kind, position, text in _read_notes(src, notes_len):
            frame = None if kind == 2 else position // self.words_per_frame
            self.notes.append(Note(kind, position, frame, text))

    # -- header ----------------------------------------------------------------

    @property
    def names(self):
        """Channel names, in csv column order (inputs, then function channels)."""
        return [c.name for c in self.channels]

    @property
    def units(self):
        return [c.unit for c in self.channels]

    @property
    def inputs(self):
        return [c for c in self.channels if not c.is_function]

    @property
    def function_channels(self):
        return [c for c in self.channels if c.is_function]

    @property
    def period(self):
        """Sampling period in seconds; None on the external clock."""
        return self.period_us * 1e-6 if self.period_us else None

    @property
    def trigger_time(self):
        """Time of the trigger after the start, in seconds (None on the external clock)."""
        return self.trigger_frame * self.period_us * 1e-6 if self.period_us else None

    @property
    def duration(self):
        return self.frames * self.period_us * 1e-6 if self.period_us else None

    @property
    def title(self):
        for n in self.notes:
            if n.kind == 2:
                return n.text
        return None

    def channel(self, key) -> Channel:
        """A channel by name (as in `names`), by its csv heading with the unit,
        by position in `channels` (int), or the Channel itself."""
        if isinstance(key, Channel):
            return key
        if isinstance(key, (int, np.integer)):
            return self.channels[int(key)]
        for c in self.channels:
            if c.name == key:
                return c
        for c in self.channels:
            if c.label == key:
                return c
        raise KeyError("no channel %r in %s (channels: %s)" % (key, self.path or "the record", ", ".join(self.names)))

    def by_number(self, number) -> Channel:
        """A channel by the instrument's number: inputs 1..36, function
        channels 37..42 (FA..FF)."""
        for c in self.channels:
            if c.number == number:
                return c
        raise KeyError("channel %d is not in %s" % (number, self.path or "the record"))

    # -- values ----------------------------------------------------------------

    def time(self):
        """Time of each frame in seconds (the frame number on the external clock)."""
        t = np.arange(self.frames, dtype=np.float64)
        return t * float(self.period_us) * 1e-6 if self.period_us else t

    def codes(self, key):
        """Raw codes of an input (a read-only view of `samples`)."""
        c = self.channel(key)
        if c.is_function:
            raise ValueError("a function channel has no codes of its own: " + c.name)
        return self.samples[:, c.column]

    def physical(self, key, start=None, stop=None):
        """Physical values (float64) of a channel, as `xx57rec csv` gives them:
        (code - offset) x gain, through the user function; function channels
        from their sources. A value that is not a finite number (an empty
        csv field) is NaN or an infinity."""
        c = self.channel(key)
        sl = slice(start, stop)
        if not c.is_function:
            return self._input_values(c, sl)
        by_number = {ch.number: ch for ch in self.channels}
        x = self._input_values(by_number[c.sources[0]], sl)
        y = self._input_values(by_number[c.sources[1]], sl)
        return function_channel(c.operation, c.coefficients, x, y)

    def _input_values(self, c, sl):
        codes = self.samples[sl, c.column].astype(np.float64)
        q = (codes - float(c.offset)) * float(c.gain)
        if c.user_function == 0:
            return q
        return apply_user_function(c.user_function, c.coefficients, q)

    def logic(self, k=None):
        """Logic inputs: input k (0-based) as a 0/1 uint8 array, or all of them
        as an array of shape (frames, logic inputs)."""
        if not self.has_logic:
            raise ValueError("the record holds no logic inputs")
        word = self.samples[:, self.words_per_frame - 1]
        if k is not None:
            if not 0 <= k < len(self.logic_names):
                raise IndexError("logic input %d of %d" % (k, len(self.logic_names)))
            return ((word >> k) & 1).astype(np.uint8)
        bits = np.arange(len(self.logic_names), dtype=np.uint16)
        return ((word[:, None] >> bits) & 1).astype(np.uint8)

    def to_xarray(self, start=None, stop=None):
        """An xarray Dataset: a `time` dimension (seconds; frame numbers on the
        external clock), one float64 variable per channel (physical values)
        and one uint8 variable per logic input; names, units and the header
        fields as attributes. Variables are named after the channels and
        logic inputs, without surrounding spaces and with "/" as "_" (names a
        netCDF file accepts; `long_name` keeps the name as recorded), made
        unique with a suffix "_2", "_3"... Needs xarray."""
        try:
            import xarray as xr
        except ImportError as e:  # optional dependency
            raise ImportError("to_xarray() needs xarray (Debian: python3-xarray)") from e
        sl = slice(start, stop)
        t = self.time()[sl]
        data_vars = {}
        used = set()

        def unique(name):
            # Names a netCDF file takes: no surrounding spaces, no "/", no control bytes.
            base = "".join("_" if ch == "/" or ord(ch) < 32 or 127 <= ord(ch) < 160 else ch
                           for ch in name.strip()) or "channel"
            n, k = base, 2
            while n in used or n == "time":
                n = "%s_%d" % (base, k)
                k += 1
            used.add(n)
            return n

        for c in self.channels:
            attrs = {"long_name": c.name, "units": c.unit, "channel": c.number}
            if not c.is_function:
                attrs.update({"code_offset": c.offset, "code_gain": c.gain, "input_type": c.input_type,
                              "user_function": c.user_function})
            else:
                attrs.update({"operation": c.operation, "sources": list(c.sources)})
            data_vars[unique(c.name)] = ("time", self.physical(c, start, stop), attrs)
        for k, name in enumerate(self.logic_names):
            data_vars[unique(name)] = ("time", self.logic(k)[sl], {"long_name": name, "logic_input": k + 1})
        attrs = {
            "instrument": self.instrument,
            "sampling_period_us": self.period_us,
            "trigger_frame": self.trigger_frame,
            "sealed": int(self.sealed),
        }
        if self.trigger_time is not None:
            attrs["trigger_time_s"] = self.trigger_time
        if self.date is not None:
            attrs["start_date"] = self.date.isoformat()
        if self.path:
            attrs["source"] = os.path.basename(self.path)
        coords = {"time": ("time", t, {"units": "s" if self.period_us else "1",
                                       "long_name": "time after the start" if self.period_us else "frame"})}
        return xr.Dataset(data_vars, coords=coords, attrs=attrs)

    # -- life ------------------------------------------------------------------

    def close(self):
        """Releases the mapping of the file (the arrays taken from it must no
        longer be used)."""
        mm = getattr(self.samples, "_mmap", None)
        self.samples = None
        if mm is not None:
            try:
                mm.close()
            except (BufferError, ValueError):
                pass  # views still alive: the mapping goes with them
        if self._keep is not None:
            try:
                self._keep.close()
            except OSError:
                pass
            self._keep = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<xx57.Record %s: %d frames x %d words, %s, channels %s>" % (
            os.path.basename(self.path) or "(memory)", self.frames, self.words_per_frame,
            "%d us" % self.period_us if self.period_us else "external clock", ", ".join(self.names))


def read_record(path) -> Record:
    """Opens a record file. The samples are a read-only memory map of the
    file. Raises RecordError (with .status 1, 8 or 10) for a record that
    `xx57rec check` refuses."""
    path = os.fspath(path)
    fd, size = _open_regular(path)
    f = os.fdopen(fd, "rb")
    try:
        rec = Record(_Bytes(fd=fd, size=size), path, keep=f)
        rec.samples = np.memmap(f, dtype="<u2", mode="r", offset=rec.header_length,
                                shape=(rec.frames, rec.words_per_frame))
    except BaseException:
        f.close()
        raise
    return rec


def record_from_bytes(data, name="") -> Record:
    """A record held in memory (bytes of a record file, such as a block read
    from the instrument). The samples are a read-only array over the bytes."""
    data = bytes(data)
    rec = Record(_Bytes(data=data), name)
    words = np.frombuffer(data, dtype="<u2", count=rec.frames * rec.words_per_frame, offset=rec.header_length)
    rec.samples = words.reshape(rec.frames, rec.words_per_frame)
    rec.raw = data
    return rec
