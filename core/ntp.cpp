#include "core/ntp.h"

// Not built yet: empty until this module is written.
void TEST_NTP_OU_HEURE() {}
void CAL_TEST_NTP() {}
void INC_DATE_IT(uint16_t) {}
void INIT_DATE() {}
void INIT_NTP() {}
void LEC_ETHER() {}
void REMISE_A_L_HEURE() {}
void VERIFIE_VALIDITE_PTP() {}
bool HEURE_A_SURVEILLER() { return false; }
void TRANS_FICHIER_HARM() {}
