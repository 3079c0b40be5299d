// Value and unit texts of the channels.
#pragma once
#include <cstddef>
#include <cstdint>

extern const char* const TabFormat[9];     // SI prefixes for exponents -4..4
extern const char* const M_FoncThermo[3];  // temperature unit letters
extern uint8_t NombreDigit6;   // one more digit in value texts
extern uint8_t AffSansUnite;   // value texts without their unit
extern float ValeurFloatReglage;  // decade of the last general value text

// Every text function writes a NUL-terminated text of at most size - 1 bytes.
void UNITE_BASE(int c, char* texte, size_t taille);
void CALC_UNITE(int c, char* texte, size_t taille);
void CALCUL_UNIT_VOIE(int c, char* texte, size_t taille);
void AJOUTER_UNITE(char* texte, size_t taille, int c);
void CALCUL_MESSAGE(char* texte, size_t taille, double valeur, int c, int style);
void CALCUL_MESS_BASE(char* texte, size_t taille, double valeur, int c, int style);
