// Entry points of the screen display that are not built yet: the outputs
// page, the measuring cursors, the memory view window, the per-input screen
// extremes and the fast oscilloscope follow-up. Each is a plain empty
// function in display/unbuilt.cpp; the module that builds one moves its
// definition out of there (a definition left behind fails to link).
#pragma once
#include <cstdint>

void T_SORTIE();
void BOUGER_CURSEUR(int bouger);
int CURSEUR_ROUE(uint16_t code);
void CAL_MINMAX_VOIE();
void COHER_FENETRE();
void ATTENTE_SCOPE_TRES_RAPIDE();
// Memory view: select the block to view and reload its header; the window
// over the whole block; the column table of the block in TabCyclique.
void INIT_MEM(int drapeau);
void CALCUL_PLEINE_PAGE();
void CALCUL_GRAPHIQUE_MEM();
