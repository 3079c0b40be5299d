// Remote commands of the paper chart, annotations and printing.
// Each handler follows the interface of remote/itf_pars.h.
#pragma once
#include <cstdint>

// Paper speed index set from the remote side (also starts using it).
void MOD_VITESSE_LOG(uint8_t index);
// RECord in direct mode (OFF, ON, TRIG, MEMTRIG): runs the chart; false
// when the instrument is in a recording mode (not handled here).
bool RECORD_DIRECT(int choix);
void RECEP_DIRECTPLOT();
void EMIS_DIRECTPLOT();
void RECEP_SPEED();
void EMIS_SPEED();
void RECEP_SPEED_EXT();
void EMIS_BASESPEED();
void RECEP_BASESPEED_SPEED();
void RECEP_BASESPEED_NONE();
void RECEP_TEXTSPEED();
void EMIS_TEXTSPEED();
void RECEP_TEXTSPEED_EXT();
void RECEP_CHART_TITLE();
void EMIS_CHART_TITLE();
void RECEP_CHART_DATE();
void EMIS_CHART_DATE();
void RECEP_CHART_BOUNDARY();
void EMIS_CHART_BOUNDARY();
void RECEP_ANNOTE();
void EMIS_ANNOTE();
void RECEP_ANNOTE_TYPE();
void EMIS_ANNOTE_TYPE();
void RECEP_CAPTION();
void RECEP_WRITE();
void RECEP_OUTBLOC();
void EMIS_OUTBLOC();
void RECEP_OUTREC();
void EMIS_OUTREC();
void RECEP_PLOTREC();
void EMIS_PLOTREC();
void RECEP_SPEED_LOGEXT();
void RECEP_PAPMODE();
void EMIS_PAPMODE();
void RECEP_PRINT_PICT();
void RECEP_PRINT_BMP();
void RECEP_ANNOTE_BMP();
void EMIS_ANNOTE_BMP();
