#include "paper/envoietete.h"

// Not built yet: empty until this module is written.
void GESTION_TETE() {}
void CALC_CHAINES_TETE() {}
void INIT_EMUL_TETE() {}
void INIT_VAR_IMPRIMANTE_DEBUT() {}
