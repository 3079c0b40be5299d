#include "core/pagegarde.h"

// Not built yet: empty until this module is written.
void FOND_PAGE_GARDE() {}
void PAGEGARDE() {}
void ATTENTE_DEMARRAGE() {}
void TST_FIN_PAGE_GARDE() {}
void AFF_NOUVEL_AN() {}
void AFF_REPRISE() {}
