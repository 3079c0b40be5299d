#include "paper/moteur.h"

// Not built yet: empty until this module is written.
void INC_MOTEUR() {}
void TEST_AVANCE_EXT() {}
void INITIALISE_MOTEUR() {}
