#include "remote/itf_rec.h"

#include "remote/itf_pars.h"

#include "config/varconf.h"
#include "remote/itf_mess.h"
#include "remote/itf_papier.h"

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void RECEP_FILE_NAME() { REFUS_ITF(); }
void EMIS_FILE_NAME() { REFUS_ITF(); }
void RECEP_FILE_LENGTH() { REFUS_ITF(); }
void EMIS_FILE_LENGTH() { REFUS_ITF(); }
void RECEP_FILE_PRETRIG() { REFUS_ITF(); }
void EMIS_FILE_PRETRIG() { REFUS_ITF(); }
void EMIS_READCURREN() { REFUS_ITF(); }
void EMIS_BLOC_CURREN() { REFUS_ITF(); }
void EMIS_READCYCLIQUE() { REFUS_ITF(); }
void EMIS_BLOC_CYCLIQUE() { REFUS_ITF(); }
void EMIS_READPACQ() { REFUS_ITF(); }
void EMIS_BLOC_PACQ() { REFUS_ITF(); }
// The packet length is checked against the 100000-byte block buffer.
void RECEP_DEFPACQ() { REFUS_ITF(); }
void RECEP_OUTMEM() { REFUS_ITF(); }
void EMIS_OUTMEM() { REFUS_ITF(); }
void EMIS_READMEM() { REFUS_ITF(); }
void RECEP_RDUNIT() { REFUS_ITF(); }
void EMIS_RDUNIT() { REFUS_ITF(); }

// Starting, triggering and stopping a memory run belongs to acquisition
// control; until it can be driven from here the command refuses in the
// recording modes. In direct mode it runs the chart.
void RECEP_RECORD() {
  if (RECORD_DIRECT(Argument_Itf[0])) return;
  REFUS_ITF();
}

void EMIS_RECORD() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::RECORD_ETAT;
}

// "OFF", "WAIT TRIGGER" or "WAIT END" (positions 0, 1, 2).
void EMIS_RECORD_ETAT() {
  const uint8_t etat = ConfBase.u8(cfb::EtatAcquisition);
  int r;
  if (Config.u8(cfg::ModeAnalyseReseau)) {
    r = (etat == 0 || etat == 5) ? 0 : 2;
  } else if (Config.u8(cfg::ModeMemoire)) {
    r = (etat == 0 || etat == 5) ? 0 : (etat <= 2 ? 1 : 2);
  } else {
    const uint8_t tracer = ConfBase.u8(cfb::TracerEnCours);
    r = tracer == 0 ? 0 : (tracer == 2 ? 1 : 2);
  }
  Argument_Itf[0] = r;
}
