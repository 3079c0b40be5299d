#!/usr/bin/python3
"""Prints a record's header and a summary of each channel.

    python3 read_record.py FILE.rec
"""
import sys

import numpy as np

import xx57


def main(path):
    try:
        rec = xx57.read_record(path)
    except xx57.RecordError as e:
        print(e, file=sys.stderr)
        return e.status
    with rec:
        print(rec)
        print("period: %s, frames: %d, trigger: frame %d" % (
            "%d us" % rec.period_us if rec.period_us else "external clock", rec.frames, rec.trigger_frame))
        for c in rec.channels:
            x = rec.physical(c)
            ok = np.isfinite(x)
            print("%-28s %-6s min %-12.6g max %-12.6g mean %-12.6g%s" % (
                c.name, c.unit, np.min(x[ok]), np.max(x[ok]), np.mean(x[ok]),
                "" if ok.all() else "  (%d values not finite)" % (~ok).sum()))
        for k, name in enumerate(rec.logic_names):
            print("%-28s high %.1f %% of the time" % (name.strip(), 100.0 * rec.logic(k).mean()))
        for note in rec.notes:
            print("note at frame %s: %s" % (note.frame, note.text))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
