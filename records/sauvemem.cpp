#include "records/sauvemem.h"

// Not built yet: empty until this module is written.
void SAVE_FICHIER_SUITE() {}
void FIN_ENREG_FICHIER() {}
