#!/usr/bin/env python3
"""Checks that the program's folders include each other one way only.

The folders stand in layers, lowest first (LAYERS below, the same order as
docs/architecture.md). A source file may include headers of its own folder
and of any lower layer; folders of one layer may include each other. An
include of a higher layer fails the check, unless the pair (file, header) is
in ALLOWED, the list of the inclusions that remain to be taken out. The list
only shrinks: an entry that no longer matches an include fails too, so that
it is removed with the include it excused.

Usage: check_layers.py [--source DIR] [--no-allowed]
  --source DIR   root of the tree to check (default: two folders up)
  --no-allowed   ignore ALLOWED (shows every remaining violation)
"""
import os
import re
import sys

LAYERS = [
    ("platform",),
    ("config",),
    ("acquisition",),
    ("trigger",),
    ("records", "paper", "display"),
    ("analysis",),
    ("ui",),
    ("remote",),
    ("core",),
]
RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".h")

# Inclusions of a higher layer still to be taken out: "file -> header".
# Folders that keep none are clean and stay so.
ALLOWED = """
# trigger/
trigger/alarme.cpp -> core/depart.h
trigger/alarme.cpp -> display/couleur.h
trigger/alarme.cpp -> display/ficppm.h
trigger/alarme.cpp -> display/graphbas.h
trigger/alarme.cpp -> paper/moteur.h
trigger/declench.cpp -> core/it_5ms.h
trigger/declench.cpp -> display/vecteurlcd.h
trigger/declench.cpp -> paper/t_trace.h
trigger/declench.cpp -> records/unbuilt.h
trigger/gabarit.cpp -> core/depart.h
trigger/gabarit.cpp -> display/memoire.h
trigger/gabarit.cpp -> display/scroll.h
trigger/gabarit.cpp -> display/vecteurlcd.h
# records/
records/entete.cpp -> core/depart.h
records/entete.cpp -> ui/afftxtc.h
records/fichlent.cpp -> ui/afftxtc.h
records/ficlent.cpp -> core/depart.h
records/ficlent.cpp -> core/grtouche.h
records/ficlent.cpp -> ui/afftxtc.h
records/ficlent.cpp -> ui/ihmvisu.h
records/ficlent.cpp -> ui/tch_fi.h
records/gesfile.cpp -> core/depart.h
records/gesfile.cpp -> remote/itf_ieee.h
records/gesfile.cpp -> ui/afftxtc.h
records/recup.cpp -> core/depart.h
records/recup.cpp -> core/grtouche.h
records/recup.cpp -> ui/afftxtc.h
records/recup.cpp -> ui/ihmvisu.h
records/recup.cpp -> ui/tch_fi.h
records/sauvemem.cpp -> core/it_5ms.h
records/sauvemem.cpp -> core/tache.h
records/sauvemem.cpp -> ui/afftxtc.h
records/sauvemem.cpp -> ui/messages_sauve.h
# paper/
paper/envoietete.cpp -> core/depart.h
paper/envoietete.cpp -> remote/itf_ieee.h
paper/make_ps.cpp -> core/depart.h
paper/make_ps.cpp -> core/it_5ms.h
paper/make_ps.cpp -> ui/afftxtc.h
paper/make_ps.cpp -> ui/ihmvisu.h
paper/make_ps.cpp -> ui/tch_fi.h
paper/moteur.cpp -> core/depart.h
paper/moteur.cpp -> core/touche.h
paper/moteur.cpp -> remote/itf_ieee.h
paper/moteur.cpp -> ui/afftxtc.h
paper/t_trace.cpp -> core/depart.h
paper/t_trace.cpp -> core/it_5ms.h
paper/t_trace.cpp -> remote/itf_ieee.h
paper/t_trace.cpp -> ui/afftxtc.h
paper/tracemem.cpp -> ui/afftxtc.h
paper/tracetexte.cpp -> core/depart.h
paper/tracetexte.cpp -> remote/itf_ieee.h
paper/tracetexte.cpp -> ui/afftxtc.h
# display/
display/chart_ecran.cpp -> ui/afftxtc.h
display/curseur.cpp -> core/touche.h
display/curseur.cpp -> ui/afftxtc.h
display/curseur.cpp -> ui/messages_vue.h
display/dessin.cpp -> core/grtouche.h
display/dessin.cpp -> ui/afftxtc.h
display/ficppm.cpp -> core/depart.h
display/graphbas.cpp -> core/depart.h
display/graphbas.cpp -> ui/unbuilt.h
display/scroll.cpp -> core/depart.h
display/scroll_aff.cpp -> analysis/math.h
display/scroll_aff.cpp -> core/depart.h
display/scroll_aff.cpp -> ui/ihmvisu.h
display/scroll_aff.cpp -> ui/t_declen.h
display/scroll_aff.cpp -> ui/t_entree.h
display/vecteurlcd.cpp -> core/depart.h
display/vue_memoire.cpp -> core/depart.h
display/vue_memoire.cpp -> core/grtouche.h
display/vue_memoire.cpp -> ui/afftxtc.h
display/vue_memoire.cpp -> ui/ihmvisu.h
display/vue_memoire.cpp -> ui/messages_vue.h
display/vue_memoire.cpp -> ui/t_sauve.h
display/vue_memoire.cpp -> ui/tch_fi.h
display/scroll_aff.cpp -> ui/afftxtc.h
display/scroll_aff.cpp -> ui/messages_etat.h
# analysis/
analysis/math.cpp -> core/depart.h
analysis/math.cpp -> core/it_5ms.h
# ui/
ui/afftxtc.cpp -> core/depart.h
ui/afftxtc.cpp -> core/grtouche.h
ui/editeur.cpp -> core/grtouche.h
ui/ihmvisu.cpp -> core/depart.h
ui/ihmvisu.cpp -> core/grtouche.h
ui/ihmvisu.cpp -> core/it_5ms.h
ui/ihmvisu.cpp -> remote/itf_pars.h
ui/t_declen.cpp -> core/depart.h
ui/t_declen.cpp -> core/grtouche.h
ui/t_declen.cpp -> core/touche.h
ui/t_entree.cpp -> core/depart.h
ui/t_entree.cpp -> core/grtouche.h
ui/t_entree.cpp -> core/touche.h
ui/t_math.cpp -> core/depart.h
ui/t_math.cpp -> core/grtouche.h
ui/t_math.cpp -> core/touche.h
ui/t_sauve.cpp -> core/depart.h
ui/t_sauve.cpp -> core/grtouche.h
ui/talarme.cpp -> core/depart.h
ui/talarme.cpp -> core/grtouche.h
ui/tch_fi.cpp -> core/depart.h
ui/tch_fi.cpp -> core/grtouche.h
ui/tch_fi.cpp -> core/touche.h
ui/tch_fi.cpp -> remote/itf_ieee.h
ui/tch_fi.cpp -> remote/itf_pars.h
ui/tpapier.cpp -> core/depart.h
ui/tpapier.cpp -> core/grtouche.h
ui/tpapier.cpp -> remote/itf_papier.h
# remote/
remote/itf_ieee.cpp -> core/depart.h
remote/itf_papier_chart.cpp -> core/depart.h
remote/itf_pars.cpp -> core/it_5ms.h
remote/itf_print.cpp -> core/depart.h
remote/itf_reticule.cpp -> core/depart.h
remote/itf_reticule.cpp -> core/grtouche.h
remote/tcpip.cpp -> core/depart.h
"""


def parse_allowed(text):
    pairs = set()
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        source, _, header = line.partition("->")
        pairs.add((source.strip(), header.strip()))
    return pairs


def folder_of(path):
    return path.split("/", 1)[0]


def includes(root):
    """Yields (file, line number, header) for every quoted include of a layer folder."""
    for folder in sorted(RANK):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and folder_of(m.group(1)) in RANK:
                            yield rel, number, m.group(1)


def main(argv):
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    use_allowed = True
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--source" and args:
            root = args.pop(0)
        elif a == "--no-allowed":
            use_allowed = False
        else:
            print(__doc__)
            return 2
    allowed = parse_allowed(ALLOWED) if use_allowed else set()
    used = set()
    failures = []
    checked = 0
    for source, number, header in includes(root):
        checked += 1
        own, other = folder_of(source), folder_of(header)
        if RANK[other] <= RANK[own]:
            continue
        if (source, header) in allowed:
            used.add((source, header))
            continue
        failures.append(f"{source}:{number}: {own}/ includes the higher {other}/: \"{header}\"")
    for source, header in sorted(allowed - used):
        failures.append(f"allowed but gone (remove it from ALLOWED): {source} -> {header}")
    order = " -> ".join(", ".join(layer) for layer in LAYERS)
    if failures:
        print(f"layer order: {order}")
        for f in failures:
            print(f)
        print(f"{len(failures)} layering fault(s)")
        return 1
    print(f"every include points down the layers ({checked} includes, {len(used)} allowed, order: {order})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
