// Entry points of the user interface that are not built yet: pages and
// editors the key dispatcher opens. Each is a plain empty function in
// ui/unbuilt.cpp; the module that builds one moves its definition out of
// there (a definition left behind fails to link), and its row in the status
// table of docs/architecture.md changes to built.
#pragma once
#include <cstdint>

void T_MECA();
void T_ETAL_TOUCHE();
void T_COMPLET();
void CHANGE_TYPE_POINTEUR();
void EFFACE_IMAGE_MESSAGE();
void TST_NEDIT();
