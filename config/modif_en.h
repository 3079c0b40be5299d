// Re-establishing channels after a change of their settings.
#pragma once
#include <cstdint>

#include "config/calfonc.h"  // COPIER_RANGE, SAUVER_RANGE

// Current channel of the menus and of the remote commands.
extern uint8_t Entree_Courante;

void MODIF_ENTREE();
void MOD_TOTAL_ENTREE(int c);
void MOD_MEMOIRE_ENTREE(int c);
void INIT_ENTREE();

// One change of a channel's settings, the same way for the pages and the
// remote commands: board rules (COHER_ENTREE) for an input, conversion
// re-derived (MOD_TOTAL_ENTREE), the channel's fields written through.
void APPLIQUE_ENTREE(int c);
// Span, zero and zero position of channel c (0..41), written through and
// re-derived.
void APPLIQUE_RANGE(int c, float span, float zero, int8_t pos);
