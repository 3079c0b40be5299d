#!/usr/bin/env python3
"""Checks that no entry point of the program is stood in for twice.

An entry point that is not built yet is a plain empty function in its
subsystem's unbuilt module. When the real module is written the empty one
must go; this check fails when it has not:

  - a weak symbol anywhere (a weak copy can silently win over, or lose to,
    the real one; both are wrong);
  - a global symbol defined in two objects of the library;
  - an upper-case entry point of the system (a free function such as
    CALCUL_FONC_XY) referenced or defined with two parameter lists: a caller
    that declares its own signature links against a different function from
    the one the owner defines.

Usage: check_standins.py [--source DIR] ARCHIVE_OR_OBJECT...
"""
import os
import re
import subprocess
import sys

# Source spellings of a weak symbol.
WEAK_SPELLINGS = re.compile(r"__attribute__\s*\(\(\s*weak|\[\[\s*gnu::weak|#\s*pragma\s+weak")
# Sections a plain (non-inline, non-template) definition lives in; a weak
# symbol there was asked for, whereas inline functions and templates are weak
# in their own per-symbol (COMDAT) sections.
PLAIN_SECTIONS = {".text", ".data", ".bss", ".rodata", ".tdata", ".tbss"}
STRONG_TYPES = set("TDBRGS")
SYSTEM_FUNCTION = re.compile(r"^([A-Z][A-Z0-9_]*)(\(.*\))$")
SKIP_SOURCE_DIRS = {".git", "standin_fixtures"}


def run(args):
    out = subprocess.run(args, check=True, capture_output=True, text=True)
    return out.stdout


def members(nm_text):
    """Yields (member index, member name, type letter, symbol) from nm output."""
    index, name = 0, ""
    for line in nm_text.splitlines():
        if not line.strip():
            continue
        if re.fullmatch(r"\S+:", line):
            index += 1
            name = line[:-1]
            continue
        m = re.match(r"^[0-9a-fA-F]*\s+([A-Za-z?-])\s+(.*)$", line)
        if m:
            yield index, name, m.group(1), m.group(2)


def parameter_list(symbol):
    """CALCUL_FONC_XY(int) -> ("CALCUL_FONC_XY", "(int)"); None for other symbols."""
    m = SYSTEM_FUNCTION.match(symbol)
    if not m:
        return None
    params = m.group(2)
    # Only the first balanced parameter list; anything after it (a local
    # static, a lambda, a clone) is not the function itself.
    depth = 0
    for i, ch in enumerate(params):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                if params[i + 1:].strip():
                    return None
                return m.group(1), params[: i + 1]
    return None


def explicit_weak(path):
    """Weak symbols placed in plain sections (asked for in the source)."""
    found = []
    member = os.path.basename(path)
    for line in run(["objdump", "-t", "-C", path]).splitlines():
        m = re.match(r"^(\S+):\s+file format", line)
        if m:
            member = m.group(1)
            continue
        m = re.match(r"^[0-9a-fA-F]+ (.{7}) (\S+)\t[0-9a-fA-F]+ (.*)$", line)
        if m and m.group(1)[1] == "w" and m.group(2) in PLAIN_SECTIONS:
            found.append(f"{member}: {m.group(3)}")
    return found


def check_sources(root):
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in SKIP_SOURCE_DIRS and not d.startswith("build")]
        for f in filenames:
            if not f.endswith((".cpp", ".h", ".hpp", ".cc", ".c")):
                continue
            path = os.path.join(dirpath, f)
            with open(path, encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    if WEAK_SPELLINGS.search(line):
                        found.append(f"{os.path.relpath(path, root)}:{n}: {line.strip()}")
    return found


def main(argv):
    source = None
    paths = []
    i = 0
    while i < len(argv):
        if argv[i] == "--source":
            source = argv[i + 1]
            i += 2
        else:
            paths.append(argv[i])
            i += 1
    if not paths:
        print(__doc__)
        return 2

    problems = []
    if source:
        problems += [f"weak symbol in the source: {w}" for w in check_sources(source)]

    signatures = {}  # name -> {parameter list -> [where]}
    for path in paths:
        problems += [f"weak symbol: {w}" for w in explicit_weak(path)]

        defined = {}  # mangled symbol -> set of (member index, member name)
        for index, member, kind, symbol in members(run(["nm", path])):
            if kind in STRONG_TYPES:
                defined.setdefault(symbol, set()).add((index, member))
        for symbol, where in sorted(defined.items()):
            if len(where) > 1:
                name = run(["c++filt", symbol]).strip()
                objs = ", ".join(sorted(m for _, m in where))
                problems.append(f"defined twice: {name} in {objs}")

        for index, member, kind, symbol in members(run(["nm", "-C", path])):
            if kind not in STRONG_TYPES and kind not in "UWV":
                continue
            p = parameter_list(symbol)
            if p:
                where = f"{os.path.basename(path)}:{member}" if member else os.path.basename(path)
                signatures.setdefault(p[0], {}).setdefault(p[1], []).append(
                    f"{where} ({'uses' if kind == 'U' else 'defines'})")

    for name, lists in sorted(signatures.items()):
        if len(lists) > 1:
            detail = "; ".join(f"{name}{params}: {', '.join(sorted(set(w)))}" for params, w in sorted(lists.items()))
            problems.append(f"two signatures: {name}: {detail}")

    if problems:
        for p in problems:
            print(p)
        print(f"{len(problems)} stand-in fault(s)")
        return 1
    print("every entry point is defined once, with one signature, and nothing is weak")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
