// Not built yet (see ui/unbuilt.h).
#include "ui/unbuilt.h"
#include "ui/ihmvisu.h"  // PAGE_NON_DISPONIBLE: a page not built yet says so

void T_MECA() { PAGE_NON_DISPONIBLE(); }
void T_ETAL_TOUCHE() { PAGE_NON_DISPONIBLE(); }
void T_COMPLET() { PAGE_NON_DISPONIBLE(); }
void CHANGE_TYPE_POINTEUR() {}
void EFFACE_IMAGE_MESSAGE() {}
void TST_NEDIT() {}
