// Software calendar and time synchronisation.
#pragma once
#include <cstdint>

void TEST_NTP_OU_HEURE();
void CAL_TEST_NTP();
void INC_DATE_IT(uint16_t ms);
void INIT_DATE();
void INIT_NTP();
void LEC_ETHER();
void REMISE_A_L_HEURE();
void VERIFIE_VALIDITE_PTP();
// The slow thread's clock duties have something to watch (a time source);
// while they do not, that thread sleeps until it is given a procedure.
bool HEURE_A_SURVEILLER();
void TRANS_FICHIER_HARM();
