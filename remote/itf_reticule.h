// Remote commands of the screen: pages, chart display, graticule, colours.
// Each handler follows the interface of remote/itf_pars.h.
#pragma once

void RECEP_PAGE();
void EMIS_PAGE();
void RECEP_SCREEN();
void EMIS_SCREEN();
void RECEP_SCREEN_FT();
void EMIS_SCREEN_FT();
void RECEP_SCREEN_XY();
void RECEP_SCREEN_TIMEBASE();
void EMIS_SCREEN_TIMEBASE();
void RECEP_SCREEN_RUN();
void EMIS_SCREEN_RUN();
void RECEP_GRID();
void EMIS_GRID();
void RECEP_GRID_LOG();
void EMIS_GRID_LOG();
void RECEP_GRID_LENGTH();
void EMIS_GRID_LENGTH();
void EMIS_GRID_LENGTH_TEXTE();
void RECEP_GRID_CHANNEL();
void EMIS_GRID_CHANNEL();
void RECEP_COLOR();
void EMIS_COLOR();
void RECEP_DEFLOG();
void EMIS_DEFLOG();
void RECEP_GRATICULE();
void EMIS_GRATICULE();
void RECEP_GRID_XY();
void EMIS_GRID_XY();
void RECEP_GRID_LINE();

// The four status lines of the chart (at most 64 characters each), as the
// screen shows them; false while the chart cannot provide them.
bool STATUS_LIGNES(char lignes[4][65]);
