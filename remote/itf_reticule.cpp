#include "remote/itf_reticule.h"

#include "remote/itf_pars.h"

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void RECEP_PAGE() { REFUS_ITF(); }
void EMIS_PAGE() { REFUS_ITF(); }
void RECEP_SCREEN() { REFUS_ITF(); }
void EMIS_SCREEN() { REFUS_ITF(); }
void RECEP_SCREEN_FT() { REFUS_ITF(); }
void EMIS_SCREEN_FT() { REFUS_ITF(); }
void RECEP_SCREEN_XY() { REFUS_ITF(); }
void RECEP_SCREEN_TIMEBASE() { REFUS_ITF(); }
void EMIS_SCREEN_TIMEBASE() { REFUS_ITF(); }
void RECEP_SCREEN_RUN() { REFUS_ITF(); }
void EMIS_SCREEN_RUN() { REFUS_ITF(); }
void RECEP_GRID() { REFUS_ITF(); }
void EMIS_GRID() { REFUS_ITF(); }
void RECEP_GRID_LOG() { REFUS_ITF(); }
void EMIS_GRID_LOG() { REFUS_ITF(); }
void RECEP_GRID_LENGTH() { REFUS_ITF(); }
void EMIS_GRID_LENGTH() { REFUS_ITF(); }
void EMIS_GRID_LENGTH_TEXTE() { REFUS_ITF(); }
void RECEP_GRID_CHANNEL() { REFUS_ITF(); }
void EMIS_GRID_CHANNEL() { REFUS_ITF(); }
void RECEP_COLOR() { REFUS_ITF(); }
void EMIS_COLOR() { REFUS_ITF(); }
void RECEP_DEFLOG() { REFUS_ITF(); }
void EMIS_DEFLOG() { REFUS_ITF(); }
void RECEP_GRATICULE() { REFUS_ITF(); }
void EMIS_GRATICULE() { REFUS_ITF(); }
void RECEP_GRID_XY() { REFUS_ITF(); }
void EMIS_GRID_XY() { REFUS_ITF(); }
void RECEP_GRID_LINE() { REFUS_ITF(); }

bool STATUS_LIGNES(char lignes[4][65]) {
  (void)lignes;
  return false;
}
