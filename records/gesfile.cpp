#include "records/gesfile.h"

// Not built yet: empty until this module is written.
void ACQUIS_FIC() {}
void SAUVER_FICHIER_LENT() {}
void SAUVE_DATA_FIC() {}
int64_t ESPACE_LIBRE() { return 0; }
void LEC_DISQUEDUR() {}
void DEPART_POUBELLE() {}
void ALLER_VER() {}
