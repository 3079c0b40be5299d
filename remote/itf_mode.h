// Remote commands of the operating modes, memory and measurements.
// Each handler follows the interface of remote/itf_pars.h.
#pragma once
#include <cstdint>

// Sampling-period index of a value and unit (MICro, MILlisec, Sec, MIn,
// HOurs), or -1 when the pair is not a period of the table.
int RECUP_ECHANT(int valeur, int unite);
// Value and unit of a sampling-period index.
void ENVOIE_ECHANTILLON(int index, int32_t* valeur, int32_t* unite);

void EMIS_MODE();
void RECEP_REARM();
void EMIS_REARM();
void RECEP_REARM_SETUP();
void EMIS_REARM_SETUP();
void RECEP_SAVE();
void EMIS_SAVE();
void RECEP_SAVE_MEM();
void EMIS_SAVE_MEM();
void RECEP_MEMSPEED();
void EMIS_MEMSPEED();
void RECEP_MEMSPEED_EXT();
void RECEP_MEMBLOC();
void EMIS_MEMBLOC();
void RECEP_POSTRIG();
void EMIS_POSTRIG();
void RECEP_MEM_CONT();
void EMIS_MEM_CONT();
void RECEP_MATH();
void EMIS_MATH();
void RECEP_MATHDEF();
void EMIS_MATH_TEXTE();
void RECEP_ENV_SETUP();
void RECEP_MODE();
