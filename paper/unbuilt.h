// Entry points and values of the paper output that are not built yet: paper
// advance, chart speed changes, memory tracing and printing, chart stops,
// the paper geometry, annotation positions and graticules. Each is a plain
// empty function (or a plain variable with its default) in
// paper/unbuilt.cpp; the module that builds one moves its definition out of
// there (a definition left behind fails to link).
#pragma once
#include <atomic>
#include <cstdint>

void AVANCE_MOTEUR();
void AVANCE_MOTEUR_AUXIL();
void CHANGER_VITESSE_EN_COURS();
void INIT_IMPULSEXT();
void TRACER_MEMOIRE_AUXIL();
void ARRET_TRACER_PAR_AUXIL();
void ARRET_TRACER();
void INIT_POSITION_ANNOT();
void INITIALISATION_DES_RETICULES();
extern std::atomic<uint8_t> Arret_Tracer_Chg_Tache;  // a chart stop asked by the tick
extern std::atomic<uint8_t> AuxilFaireApresTracer;   // chart the block after the acquisition
// Paper geometry in millimetres.
extern uint16_t HautReticPapierTotalmm;
extern uint16_t VraiHautReticPap;
