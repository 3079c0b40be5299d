// Real-time recording to disk.
#pragma once
#include <cstdint>

void ACQUIS_FIC();
void SAUVER_FICHIER_LENT();
void SAUVE_DATA_FIC();
int64_t ESPACE_LIBRE();
void LEC_DISQUEDUR();
void DEPART_POUBELLE();
void ALLER_VER();
