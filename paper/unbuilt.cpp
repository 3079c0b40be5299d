// Not built yet (see paper/unbuilt.h).
#include "paper/unbuilt.h"

void AVANCE_MOTEUR() {}
void AVANCE_MOTEUR_AUXIL() {}
void CHANGER_VITESSE_EN_COURS() {}
void INIT_IMPULSEXT() {}
void TRACER_MEMOIRE_AUXIL() {}
void ARRET_TRACER_PAR_AUXIL() {}
void ARRET_TRACER() {}
void INIT_POSITION_ANNOT() {}
void INITIALISATION_DES_RETICULES() {}
std::atomic<uint8_t> Arret_Tracer_Chg_Tache{0};
std::atomic<uint8_t> AuxilFaireApresTracer{0};
uint16_t HautReticPapierTotalmm = 250;
uint16_t VraiHautReticPap = 250;
