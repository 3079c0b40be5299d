// Record file header: built from the setup and the block header, read back
// into the block header, and the setup restored from a record.
#pragma once
#include <cstdint>

void SAUVE_ENTETE();
// Builds the whole header into tampon; returns its length in bytes.
uint16_t CALCUL_ENTETE(uint8_t* tampon, int depuis_memoire, int lent);
// Opens the record at chemin (complet 0: fixed header and lengths only;
// 1: channel records into the block header, logic names, notes); returns the
// file status: 0 read, 1 read error, 8 checksum, 9 wrong mode, 10 empty.
int OUVRIR_FICHIER_REC(const char* chemin, int complet);
// Restores the setup stored in the record last read in full.
void RECUP_ENTETE_TOT();
