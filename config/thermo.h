// Thermocouple and resistance-thermometer inputs: the reference tables in
// both directions, lead compensation and the 5 ms temperature conversion.
#pragma once
#include <cstdint>

inline constexpr int kNbTablesThermo = 10;  // J K T S B E N W L, then the PT100 deviation
extern const int16_t* const TabTypeTemp[kNbTablesThermo];
extern const int32_t* const TabTypeTens[kNbTablesThermo];
extern const uint16_t TabMaxThermo[kNbTablesThermo];  // last index of each table

struct tCouplePt100 {
  uint16_t resistance;  // ohms
  uint16_t spare;
  float temperature;    // deg C
};
extern const tCouplePt100 CouplePt100[41];  // ended by a zero entry

extern float TemperatureDMM[36];  // last temperature in the user's unit
extern int16_t Mesure3F[36];
extern int16_t Mesure3FMemo[36];
extern int16_t OffsetMesure3F[3];

float RECUP_TENSION_DU_THERMOCOUPLE(float temperature_c, uint8_t table);
float RECUP_TEMP(float volts, uint8_t table);
float CALCUL_TEMP_PT100(float ohms);
// Inverse of CALCUL_TEMP_PT100 on the same table (range choice).
float resistance_pt100(float temperature_c);
float CAL_THERMOCOUPLE(int input, uint16_t raw);
void CALCUL_THERMOCOUPLE_DIRECT();
void SAV_TAB_ENTREE(int input, double value);
float FILTRAGE_THERMO(int input, float value);
void GERE_PT100_3FILS();
// Degrees C into the input's unit, and back.
double celsius_vers_unite(int input, double t);
double unite_vers_celsius(int input, double t);
