// Entry points and values of acquisition control and the board that are not
// built yet. Each is a plain empty function (or a plain variable with its
// default) in acquisition/unbuilt.cpp; the module that builds one moves its
// definition out of there (a definition left behind fails to link).
#pragma once
#include <atomic>
#include <cstdint>

#include "config/unbuilt.h"  // PremierEchantLogiciel

void DEMANDE_CHANGER_RANGE();
int AFF_ERREUR_ENTREE(int y);               // draws input faults from y; returns lines drawn
