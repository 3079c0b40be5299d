#include "config/modif_en.h"

// Not built yet: empty until this module is written.
void INIT_ENTREE() {}
void COPIER_RANGE(uint8_t) {}
void SAUVER_RANGE(uint8_t) {}
