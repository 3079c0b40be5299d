#include "records/entete.h"

// Not built yet: empty until this module is written.
void SAUVE_ENTETE() {}
uint16_t CALCUL_ENTETE(uint8_t*, int, int) { return 0; }
int OUVRIR_FICHIER_REC(const char*, int) { return 1; }
void RECUP_ENTETE_TOT() {}
