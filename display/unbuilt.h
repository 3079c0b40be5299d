// Entry points of the screen display that are not built yet: the per-input
// screen extremes and the fast oscilloscope follow-up. Each is a plain empty
// function in display/unbuilt.cpp; the module that builds one moves its
// definition out of there (a definition left behind fails to link).
#pragma once
#include <cstdint>

// Built: the memory view and the cursors (kept here for the callers).
#include "display/curseur.h"
#include "display/memoire.h"
#include "display/vue_memoire.h"

void CAL_MINMAX_VOIE();
void ATTENTE_SCOPE_TRES_RAPIDE();
