#include "remote/itf_papier.h"

#include "remote/itf_pars.h"

// Not written yet: the handlers below parse through the table and refuse
// (error 3), so that nothing changes before the work behind them exists
// (title block, text blocks, printing, record output). The paper chart's
// settings are handled in remote/itf_papier_chart.cpp.

void RECEP_CAPTION() { REFUS_ITF(); }
void RECEP_WRITE() { REFUS_ITF(); }
void RECEP_OUTBLOC() { REFUS_ITF(); }
void EMIS_OUTBLOC() { REFUS_ITF(); }
void RECEP_OUTREC() { REFUS_ITF(); }
void EMIS_OUTREC() { REFUS_ITF(); }
void RECEP_ANNOTE_BMP() { REFUS_ITF(); }
void EMIS_ANNOTE_BMP() { REFUS_ITF(); }
