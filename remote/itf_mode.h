// Remote commands of the operating modes, memory and measurements.
// Each handler follows the interface of remote/itf_pars.h.
#pragma once

void EMIS_MODE();
void RECEP_REARM();
void EMIS_REARM();
void RECEP_REARM_SETUP();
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
