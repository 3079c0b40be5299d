#include "trigger/declench.h"

#include "ui/ihmvisu.h"

std::atomic<uint8_t> Valid_Decl_200_micro{0};

// Not built yet: empty until this module is written.
void DECLENCH_5msec() {}
void TEST_DECL_200_micro() {}
void CHERCHE_DEUX_TRIGGER() {}
void INIT_VAR_DECLENCHEMENT() {}
void INIT_ATTENTE_TRIGGER() {}
void FORCE_DECLENCHEMENT() {}
void T_DECLEN() { PAGE_NON_DISPONIBLE(); }
