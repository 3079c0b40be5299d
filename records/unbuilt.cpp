// Not built yet (see records/unbuilt.h).
#include "records/unbuilt.h"

void SAUVER_FICHIER_DIRECT() {}
void WRITE_FICHIER_LENT() {}
void COM_TRANSFERDISQUE() {}
void POSITION_SANS_USB2() {}
int AJOUT_NOTE_ENREG(const char*) { return 3; }
void AJOUT_ANNOT_IMAGE() {}
void APPEL_FT_ANNOT_FICHIER() {}
uint8_t NombreDisque = 2;
