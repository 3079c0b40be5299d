#!/usr/bin/python3
"""Cross-check of the waveform measurements against a computation of the same
definitions written here with numpy. Usage: math_crosscheck.py MATH_DUMP.

Times must agree within one sample, levels within 128 codes, percentages
within what one sample or 128 codes can move them; the class searches and
crossing counts exactly."""
import subprocess
import sys

import numpy as np

NAMES = ["MIN", "MAX", "PK_PK", "LOW", "HIGH", "AMPL", "P_OVERSH", "N_OVERSH", "FREQ", "PERIOD",
         "R_EDGE", "F_EDGE", "P_WIDHT", "N_WIDTH", "P_DUTTY_CYCLE", "N_DUTTY_CYCLE", "MEAN", "MEAN_CYC",
         "RMS", "RMS_CYC"]
LEVELS = {"MIN", "MAX", "PK_PK", "LOW", "HIGH", "AMPL", "MEAN", "MEAN_CYC", "RMS", "RMS_CYC"}
TIMES = {"PERIOD", "R_EDGE", "F_EDGE", "P_WIDHT", "N_WIDTH"}
PERCENT = {"P_OVERSH", "N_OVERSH", "P_DUTTY_CYCLE", "N_DUTTY_CYCLE"}


def factor(count):
    if count < 10:
        return 1
    if count < 85:
        return 2
    if count < 170:
        return 4
    if count < 255:
        return 6
    return 0


def dominant(hist, lo, hi, count):
    if count <= 0:
        return True
    part = hist[lo:hi + 1].astype(np.int64)
    return bool(np.any(part * count >= factor(count) * part.sum()))


def first_after(arr, x):
    later = arr[arr > x]
    return int(later[0]) if later.size else None


def reference(v, bdt_us, vmin, vmax, rise1585):
    """Every result of the measurements, -1 where one cannot be measured."""
    v = np.asarray(v, dtype=np.int64)
    n = v.size
    res = {k: -1.0 for k in NAMES}
    lv = {}
    if n == 0:
        return res, lv
    scale = (vmax - vmin) / 65536.0
    phys = lambda code: vmin + code * scale
    if n < 2:
        mn = mx = low = high = int(v[0])
        base = top = False
    else:
        mn, mx = int(v.min()), int(v.max())
        hist = np.bincount(v >> 7, minlength=512)
        cmin, cmax = mn >> 7, mx >> 7
        m = (mn + mx) // 256
        low, high = mn, mx
        nz = np.nonzero(hist)[0]
        below = nz[(nz >= cmin) & (nz <= m - 5)]
        base = below.size > 0 and dominant(hist, cmin, int(below[-1]), int(below[-1]) - cmin)
        if base:
            hi = max(min(m - 6, 511), cmin)
            low = (cmin + int(np.argmax(hist[cmin:hi + 1]))) * 128 + 31
        above = nz[(nz >= m + 5) & (nz <= cmax)]
        top = above.size > 0 and dominant(hist, int(above[0]), cmax, cmax - int(above[0]))
        if top:
            lo = min(max(m + 5, 0), cmax)
            seg = hist[lo:cmax + 1][::-1]
            high = (cmax - int(np.argmax(seg))) * 128
    centre = (low + high) // 2
    a = high - low
    o10 = low + (15 * a // 100 if rise1585 else a // 10)
    o90 = low + (85 * a // 100 if rise1585 else 90 * a // 100)
    lv.update(lv_min=mn, lv_max=mx, lv_low=low, lv_high=high, lv_centre=centre, lv_10=o10, lv_90=o90,
              found_base=int(base), found_top=int(top))
    res.update(MIN=phys(mn), MAX=phys(mx), PK_PK=(mx - mn) * scale, LOW=phys(low), HIGH=phys(high),
               AMPL=(high - low) * scale)
    res["P_OVERSH"] = 0.0 if not top or abs(mx - high) < 32 else (mx - high) * 100.0 / (high - low)
    res["N_OVERSH"] = 0.0 if not base or abs(low - mn) < 32 else (low - mn) * 100.0 / (high - low)
    res["MEAN"] = phys(v.mean())
    res["RMS"] = float(np.sqrt(np.mean(phys(v.astype(np.float64)) ** 2)))
    if n < 2:
        lv.update(rising=0, falling=0)
        return res, lv
    s = bdt_us / 1e6
    p, w = v[:-1], v[1:]
    up = lambda level: np.nonzero((p <= level) & (level < w))[0]
    down = lambda level: np.nonzero((p >= level) & (level > w))[0]
    rise, fall = up(centre), down(centre)
    lv.update(rising=int(rise.size), falling=int(fall.size))
    for first, other, wname, dname in ((rise, fall, "P_WIDHT", "P_DUTTY_CYCLE"), (fall, rise, "N_WIDTH", "N_DUTTY_CYCLE")):
        if first.size:
            nxt = first_after(other, first[0])
            if nxt is not None:
                pts = nxt - int(first[0])
                res[wname] = pts * s
                if first.size >= 2:
                    res[dname] = pts / max(int(first[1] - first[0]), 1) * 100.0
    cross = rise if rise.size >= fall.size else fall
    if cross.size == 1:
        res["PERIOD"] = res["FREQ"] = 0.0
    elif cross.size >= 2:
        res["PERIOD"] = (int(cross[-1]) - int(cross[0])) * s / (cross.size - 1)
        res["FREQ"] = 1.0 / res["PERIOD"] if res["PERIOD"] > 0 else 0.0
        seg = v[int(cross[0]) + 1:int(cross[-1]) + 1]
        res["MEAN_CYC"] = phys(seg.mean())
        res["RMS_CYC"] = float(np.sqrt(np.mean(phys(seg.astype(np.float64)) ** 2)))
    # Rise: latest upward 10 % crossing before the first upward 90 % one.
    for name, first_lv, second_lv, fn in (("R_EDGE", o10, o90, up), ("F_EDGE", o90, o10, down)):
        a_idx, b_idx = fn(first_lv), fn(second_lv)
        for j in b_idx:
            before = a_idx[a_idx <= j]
            if before.size:
                res[name] = (int(j) - int(before[-1])) * s
                break
    return res, lv


def run(dump, v, bdt_us, vmin, vmax, rise1585=False):
    text = "%d %r %r %r %d\n" % (len(v), bdt_us, vmin, vmax, int(rise1585)) + " ".join(str(int(x)) for x in v) + "\n"
    out = subprocess.run([dump], input=text, capture_output=True, text=True, check=True).stdout
    got = {}
    for line in out.splitlines():
        k, val = line.split()
        got[k] = float(val)
    return got


def compare(case, got, ref, lv, bdt_us, vmin, vmax, period_pts):
    errors = []
    scale = abs(vmax - vmin) / 65536.0
    for k in NAMES:
        g, r = got[k], ref[k]
        if r == -1.0 or g == -1.0:
            ok = g == r
        elif k in LEVELS:
            ok = abs(g - r) <= 128 * scale + 1e-9 * max(1.0, abs(r))
        elif k in TIMES:
            ok = abs(g - r) <= bdt_us / 1e6 * 1.0001
        elif k == "FREQ":
            ok = (g == 0 and r == 0) or (g > 0 and r > 0 and abs(1 / g - 1 / r) <= bdt_us / 1e6 * 1.0001)
        else:  # percentages
            tol = 1.0 if k.endswith("OVERSH") else 100.0 / max(period_pts, 1) + 1e-6
            ok = abs(g - r) <= tol
        if not ok:
            errors.append("%s: %s got %r expected %r" % (case, k, g, r))
    for k, r in lv.items():
        g = got[k]
        ok = g == r if k in ("found_base", "found_top", "rising", "falling") else abs(g - r) <= 128
        if not ok:
            errors.append("%s: %s got %r expected %r" % (case, k, g, r))
    return errors


def ringing_square(n, period, lo, hi, ring):
    t = np.arange(n)
    sq = np.where((t % period) < period // 2, hi, lo).astype(np.float64)
    since = t % (period // 2)
    sign = np.where((t % period) < period // 2, 1.0, -1.0)
    sq += sign * ring * (hi - lo) * np.exp(-since / 3.0) * np.cos(since * np.pi / 2)
    return np.clip(np.rint(sq), 0, 65535).astype(np.int64)


def main():
    dump = sys.argv[1]
    rng = np.random.default_rng(57)
    n = 1000
    t = np.arange(n)
    cases = [
        # name, codes, bdt_us, vmin, vmax, rise1585, period in points
        ("square ringing 5%", ringing_square(n, 100, 10000, 50000, 0.05), 200.0, -10.0, 10.0, False, 100),
        ("clean two levels", np.where((t % 80) < 20, 50000, 10000), 200.0, -10.0, 10.0, False, 80),
        ("sine", np.rint(32768 + 20000 * np.sin(2 * np.pi * t / 200.0)), 200.0, -5.0, 5.0, False, 200),
        ("sine 15/85", np.rint(32768 + 20000 * np.sin(2 * np.pi * t / 200.0)), 200.0, -5.0, 5.0, True, 200),
        ("ramp", (t % 250) * 240, 1000.0, 0.0, 100.0, False, 250),
        ("noisy square", np.clip(np.rint(np.where((t % 128) < 40, 45000, 20000) + rng.normal(0, 600, n)), 0, 65535),
         50.0, -1.0, 1.0, False, 128),
        ("noisy sine", np.clip(np.rint(30000 + 15000 * np.sin(2 * np.pi * t / 333.0) + rng.normal(0, 300, n)), 0, 65535),
         200.0, 0.0, 10.0, False, 333),
        ("small span at zero", (t % 50) * 6, 200.0, -10.0, 10.0, False, 50),
        ("small span at top", 65535 - (t % 50) * 6, 200.0, -10.0, 10.0, False, 50),
        ("single step", np.where(t < 400, 10000, 50000), 200.0, -10.0, 10.0, False, 1000),
        ("constant", np.full(n, 30000), 200.0, -10.0, 10.0, False, 1000),
        ("one point", np.array([12345]), 200.0, -10.0, 10.0, False, 1),
        ("two points", np.array([1000, 60000]), 200.0, -10.0, 10.0, False, 1),
        ("empty", np.array([], dtype=np.int64), 200.0, -10.0, 10.0, False, 1),
    ]
    errors = []
    for name, codes, bdt, vmin, vmax, r1585, per in cases:
        codes = np.asarray(codes, dtype=np.int64)
        got = run(dump, codes, bdt, vmin, vmax, r1585)
        ref, lv = reference(codes, bdt, vmin, vmax, r1585)
        errors += compare(name, got, ref, lv, bdt, vmin, vmax, per)
        print("%-20s low=%s high=%s base=%d top=%d freq=%s duty+=%s ovs+=%s" % (
            name, got["LOW"], got["HIGH"], got["found_base"], got["found_top"], got["FREQ"], got["P_DUTTY_CYCLE"],
            got["P_OVERSH"]))
    # Expectations that hold whatever the reference says.
    sq = run(dump, ringing_square(n, 100, 10000, 50000, 0.05), 200.0, 0.0, 65536.0)
    if not (abs(sq["LOW"] - 10000) <= 128 and abs(sq["HIGH"] - 50000) <= 128):
        errors.append("ringing square levels: %r %r" % (sq["LOW"], sq["HIGH"]))
    if not 3.0 <= sq["P_OVERSH"] <= 7.0:
        errors.append("ringing square overshoot: %r" % sq["P_OVERSH"])
    two = run(dump, np.where((t % 80) < 20, 50000, 10000), 200.0, 0.0, 65536.0)
    if not (two["found_base"] == 1 and two["found_top"] == 1):
        errors.append("clean two levels: dominant classes not found")
    step = run(dump, np.where(t < 400, 10000, 50000), 200.0, 0.0, 65536.0)
    if not (step["P_DUTTY_CYCLE"] == -1 and step["FREQ"] == 0 and step["PERIOD"] == 0):
        errors.append("single rising crossing: duty %r freq %r" % (step["P_DUTTY_CYCLE"], step["FREQ"]))
    flat = run(dump, np.full(n, 30000), 200.0, 0.0, 65536.0)
    if not (flat["FREQ"] == -1 and flat["P_WIDHT"] == -1 and flat["R_EDGE"] == -1):
        errors.append("no crossing: %r" % flat)
    for e in errors:
        print("FAIL", e)
    print("%d cases, %d failures" % (len(cases), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
