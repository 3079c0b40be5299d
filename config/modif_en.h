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
