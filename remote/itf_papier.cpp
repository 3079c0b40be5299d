#include "remote/itf_papier.h"

#include "display/vue_memoire.h"
#include "remote/itf_pars.h"

// Not written yet: the handlers below parse through the table and refuse
// (error 3), so that nothing changes before the work behind them exists
// (title block, text blocks, printing, record output). The paper chart's
// settings are handled in remote/itf_papier_chart.cpp.

void RECEP_CAPTION() { REFUS_ITF(); }
void RECEP_WRITE() { REFUS_ITF(); }
void RECEP_OUTBLOC() { SORTIE_BLOC_ITF(Argument_Itf[0], ArgumentReel_Itf[1], ArgumentReel_Itf[2]); }
void EMIS_OUTBLOC() {
  double debut = 0, fin = 0;
  Argument_Itf[0] = BLOC_SORTIE_ITF(debut, fin);
  ArgumentReel_Itf[1] = float(debut);
  ArgumentReel_Itf[2] = float(fin);
  LongChaineArg = 0x80 | 5;
}
void RECEP_OUTREC() {
  if (!SORTIE_TYPE_ITF(Argument_Itf[0], Argument_Itf[1])) REFUS_ITF();
}
void EMIS_OUTREC() {
  int valeur = 0;
  Argument_Itf[0] = SORTIE_TYPE_LU_ITF(valeur);
  Argument_Itf[1] = valeur;
  LongChaineArg = 5;
}
void RECEP_ANNOTE_BMP() { REFUS_ITF(); }
void EMIS_ANNOTE_BMP() { REFUS_ITF(); }
