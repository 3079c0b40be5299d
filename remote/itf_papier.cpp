#include "remote/itf_papier.h"

#include "remote/itf_pars.h"

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void RECEP_DIRECTPLOT() { REFUS_ITF(); }
void EMIS_DIRECTPLOT() { REFUS_ITF(); }
void RECEP_SPEED() { REFUS_ITF(); }
void EMIS_SPEED() { REFUS_ITF(); }
void RECEP_SPEED_EXT() { REFUS_ITF(); }
void EMIS_BASESPEED() { REFUS_ITF(); }
void RECEP_BASESPEED_SPEED() { REFUS_ITF(); }
void RECEP_BASESPEED_NONE() { REFUS_ITF(); }
void RECEP_TEXTSPEED() { REFUS_ITF(); }
void EMIS_TEXTSPEED() { REFUS_ITF(); }
void RECEP_TEXTSPEED_EXT() { REFUS_ITF(); }
void RECEP_CHART_TITLE() { REFUS_ITF(); }
void EMIS_CHART_TITLE() { REFUS_ITF(); }
void RECEP_CHART_DATE() { REFUS_ITF(); }
void EMIS_CHART_DATE() { REFUS_ITF(); }
void RECEP_CHART_BOUNDARY() { REFUS_ITF(); }
void EMIS_CHART_BOUNDARY() { REFUS_ITF(); }
void RECEP_ANNOTE() { REFUS_ITF(); }
void EMIS_ANNOTE() { REFUS_ITF(); }
void RECEP_ANNOTE_TYPE() { REFUS_ITF(); }
void EMIS_ANNOTE_TYPE() { REFUS_ITF(); }
void RECEP_CAPTION() { REFUS_ITF(); }
void RECEP_WRITE() { REFUS_ITF(); }
void RECEP_OUTBLOC() { REFUS_ITF(); }
void EMIS_OUTBLOC() { REFUS_ITF(); }
void RECEP_OUTREC() { REFUS_ITF(); }
void EMIS_OUTREC() { REFUS_ITF(); }
void RECEP_PLOTREC() { REFUS_ITF(); }
void EMIS_PLOTREC() { REFUS_ITF(); }
void RECEP_SPEED_LOGEXT() { REFUS_ITF(); }
void RECEP_PAPMODE() { REFUS_ITF(); }
void EMIS_PAPMODE() { REFUS_ITF(); }
void RECEP_ANNOTE_BMP() { REFUS_ITF(); }
void EMIS_ANNOTE_BMP() { REFUS_ITF(); }
