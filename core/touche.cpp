#include "core/touche.h"

// Not built yet: empty until this module is written.
uint16_t LECTURE_TOUCHE_PC() { return 0; }
