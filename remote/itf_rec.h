// Remote commands of record files and data transfers.
// Each handler follows the interface of remote/itf_pars.h.
#pragma once

void RECEP_FILE_NAME();
void EMIS_FILE_NAME();
void RECEP_FILE_LENGTH();
void EMIS_FILE_LENGTH();
void RECEP_FILE_PRETRIG();
void EMIS_FILE_PRETRIG();
void EMIS_READCURREN();
void EMIS_BLOC_CURREN();
void EMIS_READCYCLIQUE();
void EMIS_BLOC_CYCLIQUE();
void EMIS_READPACQ();
void EMIS_BLOC_PACQ();
void RECEP_DEFPACQ();
void RECEP_OUTMEM();
void EMIS_OUTMEM();
void EMIS_READMEM();
void RECEP_RDUNIT();
void EMIS_RDUNIT();
void RECEP_RECORD();
void EMIS_RECORD();
void EMIS_RECORD_ETAT();
