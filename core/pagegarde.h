// The start page: background, progress, version block, diagnostics, countdown.
#pragma once
#include <cstddef>
#include <cstdint>

void FOND_PAGE_GARDE();
void PAGEGARDE();
void AFF_RESULTAT_PAGEGARDE();
void ATTENTE_DEMARRAGE();
void TST_FIN_PAGE_GARDE();
void AFF_NOUVEL_AN();
void AFF_REPRISE();

// Lines of the start page's diagnostics and version block as last drawn
// (tests and the status interface read them).
extern char LignesPageGarde[16][128];
extern int NbLignesPageGarde;
