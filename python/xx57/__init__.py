"""Python access to the xx57 recorder: its record files and its remote control.

    import xx57
    rec = xx57.read_record("File_Record_0001.rec")
    volts = rec.physical("1")

    with xx57.Recorder("TCPIP::127.0.0.1::5025::SOCKET") as r:
        r.capture(timeout=30)
        block = r.fetch_block()
"""
from .conversion import OPERATIONS, USER_FUNCTIONS, apply_user_function, function_channel
from .record import Channel, Note, Record, RecordError, read_record, record_from_bytes

__version__ = "0.1.0"


def __getattr__(name):
    # The remote part imports pyvisa only when it is used.
    if name in ("Recorder", "InstrumentError", "TransferError", "Reading", "Readings", "parse_rdc"):
        from . import instrument
        return getattr(instrument, name)
    raise AttributeError("module 'xx57' has no attribute %r" % name)


__all__ = ["read_record", "record_from_bytes", "Record", "RecordError", "Channel", "Note",
           "Recorder", "InstrumentError", "TransferError", "Reading", "Readings", "parse_rdc",
           "apply_user_function", "function_channel", "USER_FUNCTIONS", "OPERATIONS"]
