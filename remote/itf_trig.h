// Remote commands of the trigger conditions and alarms.
// Each handler follows the interface of remote/itf_pars.h.
#pragma once
#include <cstddef>
#include <string>

#include "config/types.h"

// Config offset of the condition the TRIG commands edit.
extern size_t TriggerREMOTE;
// The TRIG ? text of a condition.
std::string TEXTE_TRIGGER(const tTrigger& t);

void RECEP_ALARM();
void EMIS_ALARM();
void RECEP_ALARM_DEF();
void EMIS_ALARM_DEF_TEXTE();
void RECEP_TRIG_LOG();
void RECEP_TRIG_CHANNEL();
void RECEP_TRIG_COM();
void RECEP_TRIG_COM_DELTA();
void RECEP_TRIG_COM_RESET();
void RECEP_TRIG_COM_ADD();
void EMIS_TRIG();
void EMIS_START();
void RECEP_START_MANUAL();
void RECEP_START_TRIG();
void RECEP_START_WAIT();
void RECEP_START_DATE();
void RECEP_START_AUTO();
void EMIS_STOP();
void RECEP_STOP_MANUAL();
void RECEP_STOP_TRIG();
void RECEP_STOP_WAIT();
void RECEP_STOP_DATE();
void RECEP_STOP_LENGTH();
void RECEP_STOP_AUTO();
