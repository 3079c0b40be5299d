"""Remote control of the recorder over its raw socket, with pyvisa.

Every command is followed by `ERRor ?` in the same write, so a refused
command raises InstrumentError with the instrument's error code at once, and
a refused query (the instrument then sends nothing) is told apart from a slow
one without waiting for a time-out.
"""
import re
import socket
import time
from typing import Dict, List, NamedTuple, Optional, Tuple

import numpy as np

from .record import Record, record_from_bytes

DEFAULT_RESOURCE = "TCPIP::127.0.0.1::5025::SOCKET"

# Alarm register bits (SRQ_TYPE ?, SRQ_ENABLE).
ALARM_ACQUISITION_STARTED = 32
ALARM_MEMORY_ACQUISITION_ENDED = 64

_MODES = {"direct": "DIRect", "memory": "MEMory", "gonogo": "GONOgo", "file": "FILE"}
# MEMSpeed units: name, seconds = n * multiplier / divisor.
_UNITS = (("MICro", 1, 1000000), ("MILlisec", 1, 1000), ("Sec", 1, 1), ("MIn", 60, 1), ("HOurs", 3600, 1))
_ERROR = re.compile(r"^:ERROR\s+(-?\d+)$")

# Largest packet of a block transfer (bytes, preamble included).
MAX_PACKET = 100000


class InstrumentError(Exception):
    """The instrument refused a message: `code` is its error code (ERRor ?)."""

    def __init__(self, code, message, reply=None):
        self.code = code
        self.message = message
        self.reply = reply
        super().__init__("the instrument refused %r: error %d" % (message, code))


class TransferError(Exception):
    """A block transfer that could not be completed (bad checksum, short packet)."""


class Reading(NamedTuple):
    """One value of RDC?: the number, its unit, ">" or "<" for a reading
    over or under the display range (the number is then that limit), and the
    instrument's text."""
    value: float
    unit: str
    limit: str
    text: str


class Readings(dict):
    """Channel name -> Reading, with the 16 logic inputs in `logic` (0/1)."""
    logic: Tuple[int, ...] = ()


def parse_rdc(text):
    """Parses the reply of RDC? ("1:0.303 V,2:<-5.000 V,...,Log=1000...")."""
    out = Readings()
    for item in text.split(","):
        item = item.strip()
        if not item:
            continue
        if item.startswith("Log="):
            out.logic = tuple(1 if ch == "1" else 0 for ch in item[4:])
            continue
        name, sep, value = item.partition(":")
        if not sep:
            continue
        limit = value[:1] if value[:1] in "<>" and value else ""
        body = value[len(limit):].strip()
        number, _, unit = body.partition(" ")
        try:
            v = float(number)
        except ValueError:
            v = float("nan")
        out[name] = Reading(v, unit.strip(), limit, value)
    return out


def _words(reply):
    """The arguments of a reply ":HEADER a,b,c" as a list of stripped words."""
    body = reply.split(" ", 1)[1] if " " in reply else ""
    return [w.strip() for w in body.split(",")]


def _period_argument(seconds):
    """MEMSpeed arguments for a period in seconds: the largest unit that
    expresses it as a whole number (1..500)."""
    for unit, mul, div in reversed(_UNITS):
        n = seconds * div / mul
        k = round(n)
        if k >= 1 and abs(n - k) <= 1e-9 * max(1.0, n):
            if k > 500:
                break
            return "%d,%s" % (k, unit)
    raise ValueError("no sampling period of %g s (a whole number of us, ms, s, min or h, 1 to 500)" % seconds)


class ChannelSettings:
    """Settings of one channel (`recorder.channel(3).range = (10, 0, 0)`)."""

    def __init__(self, recorder, channel):
        self._r = recorder
        self.channel = channel

    def _select(self):
        self._r.write("CHannel %s" % self.channel)

    @property
    def range(self):
        """(span, zero, zero line position %): RANGE."""
        self._select()
        w = _words(self._r.query("RANGE ?"))
        return float(w[0]), float(w[1]), int(w[2])

    @range.setter
    def range(self, value):
        value = tuple(value)
        span, zero, position = value[0], value[1], (value[2] if len(value) > 2 else 0)
        self._select()
        self._r.write("RANGE %r,%r,%d" % (float(span), float(zero), int(position)))

    @property
    def name(self):
        self._select()
        reply = self._r.query("NAMe ?")
        text = reply.split(" ", 1)[1] if " " in reply else ""
        if len(text) >= 2 and text[0] == "'" and text[-1] == "'":
            text = text[1:-1].replace("''", "'")
        return text

    @name.setter
    def name(self, text):
        self._select()
        self._r.write("NAMe '%s'" % text.replace("'", "''"))

    @property
    def on(self):
        return _name_of(self.channel) in self._r.channels_on

    @on.setter
    def on(self, value):
        self._r.write("VALid %s,%s" % (self.channel, "ON" if value else "OFF"))


def _name_of(channel):
    s = str(channel).strip()
    return int(s) if s.isdigit() else s.upper()


class Recorder:
    """The instrument, reached through pyvisa (pyvisa-py by default).

    >>> with Recorder("TCPIP::127.0.0.1::5025::SOCKET") as r:
    ...     r.mode = "memory"; r.channels_on = [1, 2]; r.sampling_period = 1e-3
    ...     r.capture(timeout=30)
    ...     block = r.fetch_block()
    """

    def __init__(self, resource=DEFAULT_RESOURCE, timeout=10.0, resource_manager=None, backend="@py"):
        import pyvisa  # needed only for remote control

        self._own_rm = resource_manager is None
        self._rm = resource_manager or pyvisa.ResourceManager(backend)
        self.timeout = timeout
        self._inst = self._rm.open_resource(resource, read_termination="\n", write_termination="\n",
                                            encoding="latin-1", timeout=int(timeout * 1000))
        self._inst.chunk_size = 1 << 20
        self._socket = self._raw_socket()

    # -- transport -------------------------------------------------------------

    def _raw_socket(self):
        """The TCP socket of a pyvisa-py session, for block transfers (None
        with another VISA library: pyvisa's own reads are used then)."""
        try:
            session = self._inst.visalib.sessions[self._inst.session]
            sock = session.interface
            if hasattr(sock, "recv_into") and hasattr(session, "_pending_buffer"):
                return session
        except Exception:
            pass
        return None

    def close(self):
        if self._inst is not None:
            self._inst.close()
            self._inst = None
        if self._own_rm and self._rm is not None:
            self._rm.close()
            self._rm = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_line(self):
        return self._inst.read()

    def _error_line(self, line, message):
        m = _ERROR.match(line.strip())
        if not m:
            raise InstrumentError(-1, message, line)
        return int(m.group(1))

    def write(self, message):
        """Sends one message (a command) and raises InstrumentError when the
        instrument refuses it."""
        self._inst.write(message + "\nERRor ?")
        code = self._error_line(self._read_line(), message)
        if code:
            raise InstrumentError(code, message)

    def query(self, message):
        """Sends one query and returns its reply (Latin-1 text without the LF;
        a reply of several lines is joined with LF). Raises InstrumentError
        when the instrument refuses it."""
        self._inst.write(message + "\nERRor ?")
        lines = []
        while True:
            line = self._read_line()
            m = _ERROR.match(line.strip())
            if m and (lines or not message.upper().startswith("ERR")):
                break
            lines.append(line)
        code = int(m.group(1))
        if code or not lines:
            raise InstrumentError(code, message, "\n".join(lines) if lines else None)
        return "\n".join(lines)

    def error(self):
        """The error code of the previous message (ERRor ?)."""
        return self._error_line(self._inst.query("ERRor ?"), "ERRor ?")

    # -- identity and status ---------------------------------------------------

    @property
    def idn(self):
        return self.query("*IDN?").strip()

    def status_byte(self):
        return int(self.query("*STB?"))

    def alarms(self):
        """The alarm register (SRQ_TYPE ?), which the query clears."""
        return int(_words(self.query("SRQ_TYPE ?"))[0])

    @property
    def recording_state(self):
        """"OFF", "WAIT TRIGGER" or "WAIT END" (RECord ?)."""
        return self.query("RECord ?").split(" ", 1)[1].strip()

    # -- settings --------------------------------------------------------------

    @property
    def mode(self):
        """"direct", "memory", "gonogo" or "file" (MODe)."""
        word = _words(self.query("MODe ?"))[0].lower()
        for k, v in _MODES.items():
            if v.lower() == word:
                return k
        return word

    @mode.setter
    def mode(self, value):
        key = str(value).lower()
        if key not in _MODES:
            raise ValueError("mode is one of %s" % ", ".join(_MODES))
        self.write("MODe " + _MODES[key])

    @property
    def channels_on(self) -> List:
        """Channels shown and recorded (VALid ?): input numbers as int (in the
        numbering of the last channel name sent), function channels as
        "FA".."FF". Setting it switches every other channel off."""
        reply = self.query("VALid ?")
        return [_name_of(w) for w in _words(reply) if w and w.upper() != "LOG"]

    @channels_on.setter
    def channels_on(self, channels):
        self.write("VALid ALL,OFF")
        for c in channels:
            self.write("VALid %s,ON" % c)

    def all_channels_on(self):
        self.write("VALid ALL,ON")

    @property
    def logic_on(self):
        """Whether the logic inputs are recorded (VALid LOG)."""
        return "LOG" in [w.upper() for w in _words(self.query("VALid ?"))]

    @logic_on.setter
    def logic_on(self, value):
        self.write("VALid LOG,%s" % ("ON" if value else "OFF"))

    def channel(self, channel) -> ChannelSettings:
        """Settings of one channel: `.range`, `.name`, `.on`."""
        return ChannelSettings(self, channel)

    @property
    def sampling_period(self) -> Optional[float]:
        """Memory sampling period in seconds (MEMSpeed); None on the external clock."""
        reply = self.query("MEMSpeed ?")
        if reply.upper().startswith(":MEMSPEED:EXT"):
            return None
        n, unit = _words(reply)[:2]
        for name, mul, div in _UNITS:
            if name.lower() == unit.lower():
                return int(n) * mul / div
        raise InstrumentError(-1, "MEMSpeed ?", reply)

    @sampling_period.setter
    def sampling_period(self, seconds):
        if seconds is None:
            self.write("MEMSpeed:EXT")
        else:
            self.write("MEMSpeed " + _period_argument(float(seconds)))

    @property
    def blocks(self):
        """Number of banks the memory is split into (MEMBloc, a power of 2)."""
        return int(_words(self.query("MEMBloc ?"))[0])

    @blocks.setter
    def blocks(self, n):
        self.write("MEMBloc %d" % n)

    @property
    def pretrigger(self):
        """Position of the trigger in a memory block, percent (POSTrig, -100..100)."""
        return int(_words(self.query("POSTrig ?"))[0])

    @pretrigger.setter
    def pretrigger(self, percent):
        self.write("POSTrig %d,%s" % (int(percent), "ON" if self.wait_pretrigger else "OFF"))

    @property
    def wait_pretrigger(self):
        """Whether a trigger is accepted only once the pre-trigger part is full."""
        return _words(self.query("POSTrig ?"))[1].upper() == "ON"

    @wait_pretrigger.setter
    def wait_pretrigger(self, value):
        self.write("POSTrig %d,%s" % (self.pretrigger, "ON" if value else "OFF"))

    @property
    def start(self):
        """How an acquisition starts: "auto", "manual", "trig", ... (START)."""
        reply = self.query("START ?")
        return reply.split(":", 2)[-1].split(" ")[0].lower()

    @start.setter
    def start(self, kind):
        self.write("START:%s" % {"auto": "AUTO", "manual": "MANual", "trig": "TRIG"}.get(str(kind).lower(), kind))

    # -- readings --------------------------------------------------------------

    def values(self) -> Readings:
        """The latest readings of every input (RDC?), by channel name."""
        return parse_rdc(self.query("RDC?"))

    # -- memory capture ----------------------------------------------------------

    def capture(self, timeout=60.0, trigger=False, poll=0.02):
        """Starts a memory acquisition (RECord ON) and returns when it has
        ended: the alarm event 64 "memory acquisition ended", enabled with
        SRQ_ENABLE 64 and seen in bit 0 of *STB?. With trigger=True the
        trigger is forced as soon as the acquisition waits for it. On a
        time-out the acquisition is aborted and TimeoutError raised."""
        self.write("SRQ_ENABLE %d" % ALARM_MEMORY_ACQUISITION_ENDED)
        self.alarms()  # events of an earlier acquisition
        self.write("RECord ON")
        deadline = time.monotonic() + timeout
        triggered = not trigger
        while True:
            if not triggered and self.recording_state == "WAIT TRIGGER":
                self.write("RECord TRIG")
                triggered = True
            if self.status_byte() & 1 and self.alarms() & ALARM_MEMORY_ACQUISITION_ENDED:
                return
            if time.monotonic() > deadline:
                try:
                    self.write("RECord OFF")
                finally:
                    raise TimeoutError("the memory acquisition did not end within %g s" % timeout)
            time.sleep(poll)

    # -- block transfer ----------------------------------------------------------

    def fetch_block(self, packet_length=MAX_PACKET, depth=16, retries=2) -> Record:
        """The memory block as a record (DEFPAcq / READPAcq packets, each
        checksum checked), read into memory. `depth` packets are asked for
        ahead of the one being read. A transfer that fails its checks is
        started again from packet 0 up to `retries` times."""
        packet_length = max(20, min(int(packet_length), MAX_PACKET)) & ~1
        last = None
        for _ in range(retries + 1):
            try:
                return record_from_bytes(self._transfer(packet_length, max(1, depth)), "block")
            except TransferError as e:
                last = e
        raise last

    def _transfer(self, length, depth):
        stream = _SocketStream(self._socket, self.timeout) if self._socket else _VisaStream(self._inst)
        try:
            return self._transfer_on(stream, length, depth)
        finally:
            stream.release()

    def _transfer_on(self, stream, length, depth):
        parts = []
        size = None
        received = 0
        asked = 0
        n = 0
        pending = 0
        error = None
        while True:
            # Packet 0 alone first (it gives the record's size); then up to
            # `depth` packets asked ahead, topped up half a window at a time.
            window = 1 if n == 0 else depth
            if error is None and pending <= window // 2:
                batch = []
                while pending + len(batch) < window and (
                        size is None or (pending == 0 and not batch) or asked_bytes(asked, length, size)):
                    batch.append("DEFPAcq %d,%d\nREADPAcq?\nERRor ?\n" % (asked, length))
                    asked += 1
                if batch:
                    stream.send("".join(batch).encode("latin-1"))
                    pending += len(batch)
            if pending == 0:
                break
            packet, code = _read_packet(stream)
            pending -= 1
            if error is not None:
                continue  # draining what was asked before the end or a failure
            if packet is None:
                error = InstrumentError(code, "READPAcq?")
                continue
            number, payload, fault = _check_packet(packet, n)
            if fault:
                error = TransferError(fault)
                continue
            if n == 0:
                size = int.from_bytes(packet[12:16], "little")
            if payload:
                parts.append(payload)
                received += len(payload)
            n += 1
            if not payload or received >= size:
                error = StopIteration()  # done: drain the packets asked ahead
        if isinstance(error, StopIteration):
            data = b"".join(parts)
            if len(data) != size:
                raise TransferError("the packets hold %d bytes, packet 0 announced %d" % (len(data), size))
            return data
        raise error


class _SocketStream:
    """Reads of a block transfer straight from the socket of a pyvisa-py
    session, in large pieces; what was read ahead goes back to the session's
    own buffer at the end, so its later reads stay in step."""

    def __init__(self, session, timeout):
        self.session = session
        self.sock = session.interface
        self.buf = bytearray(session._pending_buffer)
        session._pending_buffer.clear()
        self.pos = 0
        self.chunk = bytearray(1 << 20)
        self.sock.settimeout(timeout)

    def send(self, data):
        self.sock.sendall(data)

    def _fill(self):
        try:
            k = self.sock.recv_into(self.chunk)
        except socket.timeout:
            raise TimeoutError("no reply from the instrument") from None
        if k == 0:
            raise ConnectionError("the instrument closed the connection")
        if self.pos:
            del self.buf[:self.pos]
            self.pos = 0
        self.buf += memoryview(self.chunk)[:k]

    def read_exact(self, n):
        while len(self.buf) - self.pos < n:
            self._fill()
        out = bytes(self.buf[self.pos:self.pos + n])
        self.pos += n
        return out

    def read_line(self):
        while True:
            i = self.buf.find(b"\n", self.pos)
            if i >= 0:
                out = bytes(self.buf[self.pos:i])
                self.pos = i + 1
                return out
            self._fill()

    def release(self):
        self.sock.settimeout(None)
        self.session._pending_buffer[0:0] = self.buf[self.pos:]
        self.buf = bytearray()
        self.pos = 0


class _VisaStream:
    """The same reads through pyvisa alone (another VISA library)."""

    def __init__(self, inst):
        self.inst = inst

    def send(self, data):
        self.inst.write_raw(data)

    def read_exact(self, n):
        return bytes(self.inst.read_bytes(n))

    def read_line(self):
        return self.inst.read_raw().rstrip(b"\n")

    def release(self):
        pass


def _read_packet(stream):
    """One READPAcq reply followed by the line of its ERRor ?: (packet, 0),
    or (None, error code) when the query was refused (nothing but the line)."""
    first = stream.read_exact(1)
    if first != b"\n":
        line = (first + stream.read_line()).decode("latin-1")
        m = _ERROR.match(line.strip())
        if not m:
            raise TransferError("unexpected reply %r" % line[:80])
        return None, int(m.group(1))
    head = stream.read_exact(4)
    total = int.from_bytes(head, "little")
    if total < 12 or total > MAX_PACKET:
        raise TransferError("packet length %d" % total)
    packet = head + stream.read_exact(total - 4)
    line = stream.read_line().decode("latin-1")
    m = _ERROR.match(line.strip())
    if not m:
        raise TransferError("unexpected reply %r after a packet" % line[:80])
    code = int(m.group(1))
    return (None, code) if code else (packet, 0)


def asked_bytes(asked, length, size):
    """Whether packet number `asked` can still hold bytes of a record of
    `size` bytes (packet 0 has 16 bytes of preamble, the others 12)."""
    first = length - 16
    if asked == 0:
        return True
    return first + (asked - 1) * (length - 12) < size


def _check_packet(packet, expected):
    """(number, payload, fault): the payload after the preamble and a text
    when the packet is not the one expected or its checksum differs."""
    number = int.from_bytes(packet[4:8], "little")
    pre = 16 if expected == 0 else 12
    if len(packet) < pre:
        return number, b"", "packet %d shorter than its preamble" % expected
    if number != expected:
        return number, b"", "packet %d came for %d" % (number, expected)
    payload = packet[pre:]
    if len(payload) % 2:
        return number, b"", "packet %d holds an odd number of bytes" % expected
    words = np.frombuffer(payload, dtype="<i2")
    total = int(words.sum(dtype=np.int64)) & 0xFFFFFFFF
    if total != int.from_bytes(packet[8:12], "little"):
        return number, b"", "checksum of packet %d differs" % expected
    return number, payload, None
