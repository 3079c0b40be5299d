#include "remote/itf_trig.h"

#include "remote/itf_pars.h"

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void RECEP_ALARM() { REFUS_ITF(); }
void EMIS_ALARM() { REFUS_ITF(); }
void RECEP_ALARM_DEF() { REFUS_ITF(); }
void EMIS_ALARM_DEF_TEXTE() { REFUS_ITF(); }
void RECEP_TRIG_LOG() { REFUS_ITF(); }
void RECEP_TRIG_CHANNEL() { REFUS_ITF(); }
void RECEP_TRIG_COM() { REFUS_ITF(); }
void RECEP_TRIG_COM_DELTA() { REFUS_ITF(); }
void RECEP_TRIG_COM_RESET() { REFUS_ITF(); }
void RECEP_TRIG_COM_ADD() { REFUS_ITF(); }
void EMIS_TRIG() { REFUS_ITF(); }
void EMIS_START() { REFUS_ITF(); }
void RECEP_START_MANUAL() { REFUS_ITF(); }
void RECEP_START_TRIG() { REFUS_ITF(); }
void RECEP_START_WAIT() { REFUS_ITF(); }
void RECEP_START_DATE() { REFUS_ITF(); }
void RECEP_START_AUTO() { REFUS_ITF(); }
void EMIS_STOP() { REFUS_ITF(); }
void RECEP_STOP_MANUAL() { REFUS_ITF(); }
void RECEP_STOP_TRIG() { REFUS_ITF(); }
void RECEP_STOP_WAIT() { REFUS_ITF(); }
void RECEP_STOP_DATE() { REFUS_ITF(); }
void RECEP_STOP_LENGTH() { REFUS_ITF(); }
void RECEP_STOP_AUTO() { REFUS_ITF(); }
