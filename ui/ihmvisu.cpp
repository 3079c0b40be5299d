#include "ui/ihmvisu.h"

// Not built yet: empty until this module is written.
void RAZ_PAGE() {}
void AFFICHE_BLOCAGE_CLAVIER() {}
void INIT_TOOLBAR() {}
void INIT_LUMIERE() {}
void RESET_LED_LCD() {}
