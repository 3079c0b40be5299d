// Entry points and values of the paper output that are not built yet: paper
// advance, chart speed changes, memory tracing and printing, chart stops,
// the paper geometry, annotation positions and graticules. Each is a plain
// empty function (or a plain variable with its default) in
// paper/unbuilt.cpp; the module that builds one moves its definition out of
// there (a definition left behind fails to link).
#pragma once
#include <atomic>
#include <cstdint>

void INIT_IMPULSEXT();
void TRACER_MEMOIRE_AUXIL();
void INIT_POSITION_ANNOT();
extern std::atomic<uint8_t> AuxilFaireApresTracer;   // chart the block after the acquisition
// Paper geometry in millimetres.
