/*
 * Supplies the fallback bodies: each duty or page does nothing, functions returning int report 0,
 * and the key-lock flag starts at 0, so a build without the owning module behaves as if that
 * module had nothing to do.
 */
#include "core/defauts_modules.h"

// Empty until the owning module defines them (see the header).
#define WEAK __attribute__((weak))

WEAK std::atomic<uint8_t> BlocClavRS232{0};
WEAK void T_MODE() {}
WEAK void T_SORTIE() {}
WEAK void T_ENTREE() {}
WEAK void T_ONOFF() {}
WEAK void T_MECA() {}
WEAK void T_ETAL_TOUCHE() {}
WEAK void T_COMPLET() {}
WEAK void APPEL_NAME_DAT() {}
WEAK void MENU_ABORT_ACQUISITION() {}
WEAK void APPEL_CARAC(uint16_t) {}
WEAK void DEFILE_FICHIERS(int) {}
WEAK void BOUGER_CURSEUR(int) {}
WEAK int CURSEUR_ROUE(uint16_t) { return 0; }
WEAK void CHANGE_TYPE_POINTEUR() {}
WEAK void MOD_COEFF_GAUCHE() {}
WEAK void MOD_COEFF_DROITE() {}
WEAK void FERME_EDITEUR() {}
WEAK void EFFACE_IMAGE_MESSAGE() {}
WEAK void CAL_MINMAX_VOIE() {}
WEAK void SAVE_FILE_AUXIL() {}
WEAK void FFT_EPA() {}
WEAK void ATTENTE_SCOPE_TRES_RAPIDE() {}
WEAK void TST_NEDIT() {}
WEAK void LANCE_TRIGGER_AUXIL() {}
WEAK void CALC_ALARME() {}
WEAK void STATUS_INTERFACE() {}
WEAK void SAUVER_FICHIER_DIRECT() {}
WEAK void DEMANDE_CHANGER_RANGE() {}
WEAK void SUITE_ACQUISITION_AUXIL() {}
WEAK void TRACER_MEMOIRE_AUXIL() {}
WEAK void PRINTER_MEMOIRE_AUXIL() {}
WEAK void COM_TRANSFERDISQUE() {}
WEAK void WRITE_FICHIER_LENT() {}
WEAK void FIN_BORNES() {}
WEAK void RECUP_VAL_XIL() {}
// 0 means the settings layout passes, so without the real check start-up reports no settings
// fault.
WEAK int VERIF_VARCONF() { return 0; }
WEAK int AFF_ERREUR_ENTREE(int) { return 0; }
// A null buffer or non-positive size is left untouched; otherwise the caller gets an empty string.
WEAK void RECUP_DATE_FICHIER(const char*, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
}
