// Entry points of subsystems that the background loop and the key
// dispatcher call. Each has an empty weak definition in defauts_modules.cpp
// so that the program links and runs before its module exists; the module's
// own (strong) definition replaces it. A module must be linked in for its
// definition to count: keep each such function in a file that also holds
// something else the program uses.
#pragma once
#include <atomic>
#include <cstdint>

// Modules that exist: their own headers declare what the loop uses
// (remote state, message execution and its wake descriptor, cold junction,
// three-wire resistance thermometers, start-up diagnostics).
#include "config/eeprom.h"
#include "config/soudure.h"
#include "config/thermo.h"
#include "remote/itf_ieee.h"
#include "remote/itf_pars.h"
#include "remote/tcpip.h"
#include "core/tache.h"  // DEMANDE_TEMPS_BOUCLE, AFF_TIMER
#include "display/scroll.h"  // AFF_CYCLIQUE
#include "display/vecteurlcd.h"  // INIT_DEM_SCROLL

extern std::atomic<uint8_t> BlocClavRS232;   // 1 when the remote side blocked the keys

// Pages and actions of other subsystems.
void T_MODE();
void T_SORTIE();
void T_ENTREE();
void T_PAPIER();
void T_ONOFF();
void T_MECA();
void T_ETAL_TOUCHE();
void T_COMPLET();
void APPEL_NAME_DAT();
void AVANCE_MOTEUR();
void MENU_ABORT_ACQUISITION();
void APPEL_CARAC(uint16_t code);
void DEFILE_FICHIERS(int direction);
void BOUGER_CURSEUR(int bouger);
int CURSEUR_ROUE(uint16_t code);
void CHANGE_TYPE_POINTEUR();
void MOD_COEFF_GAUCHE();
void MOD_COEFF_DROITE();
void FERME_EDITEUR();
void EFFACE_IMAGE_MESSAGE();

// Duties of the background loop and of AUXIL.
void CAL_MINMAX_VOIE();
void SAVE_FILE_AUXIL();
void FFT_EPA();
void ATTENTE_SCOPE_TRES_RAPIDE();
void TST_NEDIT();
void LANCE_TRIGGER_AUXIL();
void AVANCE_MOTEUR_AUXIL();
void CALC_ALARME();
void STATUS_INTERFACE();
void SAUVER_FICHIER_DIRECT();
void DEMANDE_CHANGER_RANGE();
void SUITE_ACQUISITION_AUXIL();
void TRACER_MEMOIRE_AUXIL();
void PRINTER_MEMOIRE_AUXIL();
void COM_TRANSFERDISQUE();
void WRITE_FICHIER_LENT();
void ARRET_TRACER_PAR_AUXIL();
void ARRET_TRACER();
void FIN_BORNES();
void RECUP_VAL_XIL();
void CHANGER_VITESSE_EN_COURS();
extern std::atomic<uint8_t> Arret_Tracer_Chg_Tache;

// Start-up diagnostics of other subsystems.
int VERIF_VARCONF();                       // 0 when the settings layout checks out
int AFF_ERREUR_ENTREE(int y);              // draws input faults from y; returns lines drawn
// Date text of an FPGA file ("X1", "X2", ...), empty when unknown.
void RECUP_DATE_FICHIER(const char* which, char* out, int size);
