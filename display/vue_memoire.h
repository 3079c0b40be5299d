// The memory view page: entering it (the live chart frozen), drawing the
// block's column table as a chart with its cursors, and leaving it.
#pragma once

// Enters the memory view (refused while an acquisition or a chart runs).
void T_SORTIE();
// Draws the chart of the column table, the cursors and the notes.
void AFF_VUE_MEMOIRE();
// Draws the go/no-go template (low and high limits of each channel of the
// template set) into the chart picture, when a template is loaded and in use.
void TRACER_GABARIT_VUE();
// Leaves the view for the chart page.
void QUITTE_VUE_MEMOIRE();
// Ends the view (the live chart runs again from an empty history); the
// chart page calls it when it is drawn.
void FIN_VUE_MEMOIRE();
// Background pass while the view is shown.
void VUE_MEMOIRE_PASSE();
// True while the memory view is the page shown.
bool vue_memoire_affichee();
// Soft keys of the page.
void VUE_BLOC_SUIVANT();
void VUE_BLOC_PRECEDENT();
void VUE_CHANGE_CURSEUR();
void VUE_PAGE_VALEURS();

// Remote output choices. Block (1-128) and window in percent of the block;
// the view is reloaded when shown.
void SORTIE_BLOC_ITF(int bloc, double debut_pc, double fin_pc);
// The block (1-based) and the window in percent.
int BLOC_SORTIE_ITF(double& debut_pc, double& fin_pc);
// Display of a block: choice 0 "FT" with a decimation of the 1-2-5 series,
// 1 "XY" with a chart height of 100, 200 or 250; false when refused.
bool SORTIE_TYPE_ITF(int choix, int valeur);
// The choice, and its decimation or chart height in `valeur`.
int SORTIE_TYPE_LU_ITF(int& valeur);
