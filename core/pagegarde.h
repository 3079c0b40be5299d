// The start page: background, progress, version block, diagnostics, countdown.
#pragma once
#include <cstddef>
#include <cstdint>

void FOND_PAGE_GARDE();
void PAGEGARDE();
void ATTENTE_DEMARRAGE();
void TST_FIN_PAGE_GARDE();
void AFF_NOUVEL_AN();
void AFF_REPRISE();
