#include "remote/itf_channel.h"

#include "remote/itf_pars.h"

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void RECEP_VALID() { REFUS_ITF(); }
void EMIS_VALID() { REFUS_ITF(); }
void EMIS_VALID_TEXTE() { REFUS_ITF(); }
void RECEP_DATE() { REFUS_ITF(); }
void EMIS_DATE() { REFUS_ITF(); }
void RECEP_HOURS() { REFUS_ITF(); }
void EMIS_HOURS() { REFUS_ITF(); }
void RECEP_RECALL() { REFUS_ITF(); }
void RECEP_STORE() { REFUS_ITF(); }
void RECEP_CHANNEL() { REFUS_ITF(); }
void EMIS_CHANNEL() { REFUS_ITF(); }
void EMIS_CHANNEL_TEXTE() { REFUS_ITF(); }
void EMIS_RDC() { REFUS_ITF(); }
void EMIS_RDC_TEXTE() { REFUS_ITF(); }
void RECEP_NAME() { REFUS_ITF(); }
void EMIS_NAME() { REFUS_ITF(); }
void RECEP_RANGE() { REFUS_ITF(); }
void EMIS_RANGE() { REFUS_ITF(); }
void EMIS_RANGE_TEXTE() { REFUS_ITF(); }
void RECEP_OFFAUTO() { REFUS_ITF(); }
void EMIS_OFFAUTO() { REFUS_ITF(); }
void RECEP_FILTER() { REFUS_ITF(); }
void EMIS_FILTER() { REFUS_ITF(); }
void EMIS_TYPE() { REFUS_ITF(); }
void RECEP_TYPE_VOLTAGE() { REFUS_ITF(); }
void RECEP_TYPE_SHUNT() { REFUS_ITF(); }
void RECEP_TYPE_FREQ() { REFUS_ITF(); }
void RECEP_TYPE_PT100() { REFUS_ITF(); }
void RECEP_TYPE_THERMO() { REFUS_ITF(); }
void RECEP_TYPE_GAUGE() { REFUS_ITF(); }
void RECEP_TYPE_COUNTER() { REFUS_ITF(); }
void RECEP_UNIT() { REFUS_ITF(); }
void EMIS_UNIT() { REFUS_ITF(); }
void RECEP_TYPE_PT1000() { REFUS_ITF(); }
void RECEP_THRESHOLD() { REFUS_ITF(); }
void EMIS_THRESHOLD() { REFUS_ITF(); }
void EMIS_THRESHOLD_TEXTE() { REFUS_ITF(); }
void RECEP_FUNCMATH() { REFUS_ITF(); }
void EMIS_FUNCMATH() { REFUS_ITF(); }
void RECEP_COEFF() { REFUS_ITF(); }
void EMIS_COEFF() { REFUS_ITF(); }
void EMIS_COEFF_AB() { REFUS_ITF(); }
void EMIS_COEFF_TEXTE() { REFUS_ITF(); }
void RECEP_UNITFUNCTION() { REFUS_ITF(); }
void EMIS_UNITFUNCTION() { REFUS_ITF(); }
void RECEP_FUNCXY() { REFUS_ITF(); }
void EMIS_FUNCXY() { REFUS_ITF(); }
void RECEP_INITCOUNT() { REFUS_ITF(); }
void RECEP_ONOFF() { REFUS_ITF(); }
void EMIS_ONOFF() { REFUS_ITF(); }
void RECEP_CALDEC() { REFUS_ITF(); }
void EMIS_CALDEC() { REFUS_ITF(); }
void EMIS_CALDEC_TEXTE() { REFUS_ITF(); }
