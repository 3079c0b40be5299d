// Memory block view: the choice of the block among the banks (or the opened
// record), its data span, the window over it, the 1000-column table built
// from it (one frame per column), and the operations that change the window
// (zoom keys, zoom between the time cursors, wheel scrolling, zoom of a
// channel's range between the value cursors).
#pragma once
#include <cstdint>

#include "acquisition/t_acquis.h"
#include "config/varconf.h"  // cMaxFenetre: the whole block on the window scale

// The block shown: its bank bounds and words per frame. These are the view's
// own copies: the acquisition's bank globals stay with a running acquisition.
extern int64_t AdrDebutVue, AdrFinVue;  // first word and end of the bank (or of the record's data)
extern int64_t LongueurVue;             // frames of a full block (Longueur_Acquisition of the block)
extern int64_t NbVoieVue;               // words per frame (N)
// Data span and window, word indexes.
extern int64_t DepartAcquisition, FinAcquisition;
extern int64_t DepartTracer, LongueurAcq, NombreEchAcq, LongueurTracer;
extern double Duree_Fenetre_Max;
// Time per column of the view, microseconds (0: the block has no time).
extern double BDT_CurseurMem;
// Last column of the table filled (-1 none).
extern int PointeurCycliqueMem;
// Reference trace table, same layout as TabCyclique.
extern uint16_t TabCycRef[1000 * 43];
extern uint8_t BanqueASortirIHM;
// 1 while the memory view is shown (the live chart is frozen).
extern uint8_t VueMemoireActive;
// Column counter of a table built across passes; -1 when the table is complete.
extern int ColonneGrosFichier;
// Set when the table of a long record is left to be built across passes.
extern uint8_t OnAuraiDuEcrire;

// Header of the block shown (BlocCourant, or a bank's saved header while an
// acquisition runs).
const tBlocCourant& bloc_vue();
// Double-trigger flag of the shown block: 0 linear, 1 filled circularly,
// 2 started by a second trigger.
int drapeau_circulaire();
// Sampling period of the shown block in microseconds; 0 with an external clock.
double periode_bloc_us();

void CALBANQUE();
void RECUP_CONFIG_MEM(int banque, int restaure_types);
void INIT_MEM(int drapeau);
void RETOUR_BLOC();
void COHER_FENETRE();
void DEBUT_DANS_MEMOIRE();
void CALCUL_PLEINE_PAGE();
void CALCUL_GRAPHIQUE_MEM();
int CALCUL_VRAILONGUEURCYC();
uint16_t TRANSFERT_XIL_VALEUR(int64_t mot);
// Whole table in one call (ref 1: the reference table).
void ENSEMBLE_GRAPHIQUE(int ref);
// One column (ColonneGrosFichier) per call; returns false once complete.
bool CAL_COL_ENSEMBLE(int ref);
// Background pass: builds at most `colonnes` columns of a table left pending.
void CALCUL_GRAPH_FT_MEM(int colonnes = 50);

void MOD_ZOOM(int direction);
void ZOOM_PLUS();
void ZOOM_MOINS();
void ZOOM_ENTRE_CURSEUR();
void ZOOM_ENTRE_CURSEUR_V();
void RETOUR_ZOOM(double position);
void SCROLLING(int pas);

// Width of the window in frames of the shown block.
int64_t fenetre_trames();
