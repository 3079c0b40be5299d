// Entry points of subsystems that the background loop and the key
// dispatcher call. Each has an empty weak definition in defauts_modules.cpp
// so that the program links and runs before its module exists; the module's
// own (strong) definition replaces it. A module must be linked in for its
// definition to count: keep each such function in a file that also holds
// something else the program uses.
#pragma once
#include <atomic>
#include <cstdint>

// Remote-control state (set by the remote subsystem).
extern std::atomic<uint8_t> Remote;          // 1 under remote control
extern std::atomic<uint8_t> BlocClavRS232;   // 1 when the remote side blocked the keys
extern std::atomic<uint8_t> TraiterMessageInterf;  // a received message waits
void TRAIT_MESSAGE_INTERF();
void RECEP_LOC();
// Descriptor that becomes readable when TRAIT_MESSAGE_INTERF has work (-1: none).
int remote_wake_fd();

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
void DEMANDE_TEMPS_BOUCLE();
void FERME_EDITEUR();
void EFFACE_IMAGE_MESSAGE();

// Duties of the background loop and of AUXIL.
void CAL_MINMAX_VOIE();
void AFF_CYCLIQUE();
void SAVE_FILE_AUXIL();
void FFT_EPA();
void ATTENTE_SCOPE_TRES_RAPIDE();
void AFF_TIMER();
void TST_NEDIT();
void LANCE_TRIGGER_AUXIL();
void LEC_SOUDURE();
void GERE_PT100_3FILS();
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
void APPEL_PROC_REMOTE();
void FIN_BORNES();
void RECUP_VAL_XIL();
void CHANGER_VITESSE_EN_COURS();
// The scrolling chart's set-up at the end of INIT_ECRAN.
void INIT_DEM_SCROLL();
extern std::atomic<uint8_t> Arret_Tracer_Chg_Tache;

// Start-up diagnostics of other subsystems.
extern std::atomic<uint8_t> ErrorTCPIP;    // the listening socket failed
extern std::atomic<uint8_t> ErreurEeprom;  // bit b: board b+1's calibration memory failed
int VERIF_VARCONF();                       // 0 when the settings layout checks out
int AFF_ERREUR_ENTREE(int y);              // draws input faults from y; returns lines drawn
// Date text of an FPGA file ("X1", "X2", ...), empty when unknown.
void RECUP_DATE_FICHIER(const char* which, char* out, int size);
