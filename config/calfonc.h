// Channel conversion: raw codes, input quantities, physical values and
// display codes, the hardware range of each input and the function channels.
#pragma once
#include <cstdint>

inline constexpr int kNbVoies = 42;    // inputs 0..35, function channels 36..41
inline constexpr int kNbEntrees = 36;

// Run-time tables (derived from the settings; written by the main thread,
// read per sample by the fast thread with relaxed atomic access).
extern float VraiRangeVoie[kNbVoies], VraiZeroVoie[kNbVoies];
extern float MinVoie[kNbVoies], MaxVoie[kNbVoies];
extern float MinVoieMem[kNbVoies], MaxVoieMem[kNbVoies];
extern float CoefGainDirect[kNbVoies], DecalCANDirect[kNbVoies];
extern float CoefGainMem[kNbEntrees], DecalCANMem[kNbEntrees];
extern float CoefGainReel[kNbEntrees], DecalCANReel[kNbEntrees];
extern uint8_t VraiCalibreEntree[kNbEntrees];
extern float VraiDecalagePWM[kNbEntrees];
extern uint32_t CoefDecalageRMS[kNbEntrees];
extern float CoefGainVraiDerive[kNbEntrees];
extern uint8_t DemandeCalculFreq[kNbEntrees];
extern uint16_t SeuilFreq[kNbEntrees];
extern uint16_t SeuilComptageCode[kNbEntrees];  // comparator code sent to a counter board
extern uint8_t VraiFormatISO[kNbVoies];
extern int8_t ExpoFormatage[kNbVoies];
extern uint8_t PositionPointFormatage[kNbVoies];
extern float Coeff_RAZ[kNbEntrees];  // zero-reset value of a gauge input, microstrain
// How the input path treats each input's samples, as its conversion asks:
// 0 unfiltered, 1 filtered, 2 the reading is published by its conversion
// (frequency, counter, temperature). The input path follows it on the
// input_set_up notice.
extern uint8_t TraitementEntree[kNbEntrees];

extern const float TabCalNorm[55];
extern const float TabShunt[6];

bool FLOAT_EGAL(double a, double b);

void COPIER_RANGE(int c);
void SAUVER_RANGE(int c);
void COHER_RANGE(int c);
uint8_t CAL_DC_RMS(int c);
int TEST_TYPENTREE(int c);
bool voie_a_fonction(int c);  // the channel's conversion goes through a user function

void CALCUL_FLOAT(int c);
void CALCUL_COEF(int c);
void CALCUL_FONC_XY(int f);
void COPY_COEFF_DIRECT_MEM();

double CAL_FONCTION(int c, double x);
// User function `code` (1..9) with coefficients a..d applied to x, for
// conversions that do not come from the current settings (record files).
double fonction_utilisateur(uint8_t code, double a, double b, double c, double d, double x);
double CALCUL_EN_VOLT(int c, double y);
uint16_t CALC_CONS_DIRECT(uint8_t channel, uint16_t raw);
uint16_t CALC_CONS_DMODE(uint8_t channel, uint16_t raw, bool memoire);
uint16_t RECUP_CAN(int c, double y);
double RECUP_FLOAT(uint16_t code, int c);
double RECUP_ENTREE_FLOAT(uint16_t code, int c);
void CAL_VALFONC_ALL(uint16_t* codes);

// Display code of physical value y on channel c, clamped (NaN gives 0).
uint16_t code_affichage(int c, double y);
