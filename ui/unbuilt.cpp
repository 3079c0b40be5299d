// Not built yet (see ui/unbuilt.h).
#include "ui/unbuilt.h"

void T_MODE() {}
void T_ENTREE() {}
void T_PAPIER() {}
void T_ONOFF() {}
void T_MECA() {}
void T_ETAL_TOUCHE() {}
void T_COMPLET() {}
void APPEL_NAME_DAT() {}
void MENU_ABORT_ACQUISITION() {}
void APPEL_CARAC(uint16_t) {}
void DEFILE_FICHIERS(int) {}
void CHANGE_TYPE_POINTEUR() {}
void MOD_COEFF_GAUCHE() {}
void MOD_COEFF_DROITE() {}
void FERME_EDITEUR() {}
void EFFACE_IMAGE_MESSAGE() {}
void TST_NEDIT() {}
