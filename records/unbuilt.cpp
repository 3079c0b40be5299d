// Not built yet (see records/unbuilt.h).
#include "records/unbuilt.h"

void SAVE_FILE_AUXIL() {}
void SAUVER_FICHIER_DIRECT() {}
void WRITE_FICHIER_LENT() {}
void COM_TRANSFERDISQUE() {}
void POSITION_SANS_USB2() {}
int AJOUT_NOTE_ENREG(const char*) { return 3; }
uint8_t NombreDisque = 2;
