// Graphics layer over X11.
#pragma once
#include <cstddef>
#include <cstdint>

void INIT_ECRAN();
void DEFINI_COULEUR();
void CALCUL_POLICE_VER();
int LEC_POLICE();
void FLUSH_ECRAN();
