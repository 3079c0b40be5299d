// Entry points and values of acquisition control and the board that are not
// built yet. Each is a plain empty function (or a plain variable with its
// default) in acquisition/unbuilt.cpp; the module that builds one moves its
// definition out of there (a definition left behind fails to link).
#pragma once
#include <atomic>
#include <cstdint>

void CALCUL_ECHANT_MIN();                   // PremierEchantLogiciel = 7
void DEMANDE_CHANGER_RANGE();
int AFF_ERREUR_ENTREE(int y);               // draws input faults from y; returns lines drawn
// Date text of an FPGA file ("X1", "X2", ...), empty when unknown.
extern uint8_t PremierEchantLogiciel;
