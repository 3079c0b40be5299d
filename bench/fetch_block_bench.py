#!/usr/bin/python3
"""Throughput of xx57.Recorder.fetch_block() from the real program over
loopback: a memory block of every input and the logic word at 200 us,
captured once, then read in READPAcq packets several times.

Usage: bench/fetch_block_bench.py build/xx57 [--blocks 16] [--runs 5] [--depth 8]
Prints the block size and the rate of each run, then the best and the median
in MB/s (10^6 bytes). A figure to report, not a test: nothing is asserted.
The program runs without a screen in a private root, stopped by its pid.
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import xx57  # noqa: E402
from recorder_process import Recorder as Program  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary")
    ap.add_argument("--blocks", type=int, default=16, help="banks of the memory (16: 4 MB blocks, 128: 0.5 MB)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--depth", type=int, default=16, help="packets asked ahead")
    ap.add_argument("--packet", type=int, default=100000, help="packet length in bytes")
    args = ap.parse_args()

    program = Program(os.path.abspath(args.binary), "xx57_bench_fetch_")
    try:
        with xx57.Recorder("TCPIP::127.0.0.1::%d::SOCKET" % program.port, timeout=30) as r:
            r.mode = "memory"
            r.all_channels_on()
            r.logic_on = True
            r.blocks = args.blocks
            r.sampling_period = 200e-6
            r.start = "auto"
            t0 = time.monotonic()
            r.capture(timeout=600)
            print("capture: %.1f s" % (time.monotonic() - t0))
            rates = []
            for k in range(args.runs):
                t0 = time.perf_counter()
                block = r.fetch_block(packet_length=args.packet, depth=args.depth)
                dt = time.perf_counter() - t0
                rates.append(len(block.raw) / dt / 1e6)
                print("run %d: %d bytes (%d frames x %d words) in %.3f s: %.1f MB/s"
                      % (k + 1, len(block.raw), block.frames, block.words_per_frame, dt, rates[-1]))
            print("fetch_block: best %.1f MB/s, median %.1f MB/s (packets of %d bytes, %d ahead)"
                  % (max(rates), statistics.median(rates), args.packet, args.depth))
    finally:
        program.stop()


if __name__ == "__main__":
    main()
