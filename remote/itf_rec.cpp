#include "remote/itf_rec.h"

#include "remote/itf_pars.h"

#include "config/varconf.h"
#include "remote/itf_mess.h"
#include "remote/itf_papier.h"

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/savconf.h"
#include "acquisition/unbuilt.h"
#include "config/unbuilt.h"
#include "core/unbuilt.h"
#include "display/unbuilt.h"
#include "paper/unbuilt.h"
#include "records/unbuilt.h"
#include "trigger/unbuilt.h"
#include "ui/unbuilt.h"
#include "paper/t_trace.h"
#include "trigger/declench.h"

namespace {
constexpr int kEntreeBlocCurren = 112;
}

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void RECEP_FILE_NAME() { REFUS_ITF(); }
void EMIS_FILE_NAME() { REFUS_ITF(); }
void RECEP_FILE_LENGTH() { REFUS_ITF(); }
void EMIS_FILE_LENGTH() { REFUS_ITF(); }
void RECEP_FILE_PRETRIG() { REFUS_ITF(); }
void EMIS_FILE_PRETRIG() { REFUS_ITF(); }
void EMIS_READCURREN() {
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeBlocCurren;
}

// The header of the block being recorded or last recorded, as a generic
// binary frame.
void EMIS_BLOC_CURREN() {
  static uint8_t image[kTailleBloc];
  BlocCourant.read_bytes(0, image, kTailleBloc);
  ENVOIE_BINAIRE_TCPIP(image, kTailleBloc);
}

void RECEP_RECORD() {
  cfg::AffPartiel.store(0);
  const int choix = Argument_Itf[0];  // OFF, ON, TRIG, MEMTRIG
  const uint8_t etat = etat_acquisition();
  if (cfg::ModeAnalyseReseau.get() == 1) {
    if (choix == 0 && etat != 0 && etat != 5) ABORT_ACQUIS();
    return;
  }
  if (cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1) {
    if (choix == 1 && etat == 0) T_ACQUISITION();
    else if (choix == 2 && (etat == 1 || etat == 2)) FORCE_DECLENCHEMENT();
    else if (choix == 0 && etat != 0 && etat != 5) ABORT_ACQUIS();
    return;
  }
  // Direct mode: the mixed memory's trigger and abort here, the chart itself
  // started, triggered and stopped by the paper's own handler.
  if (choix == 3 && MixteEnCours.load(std::memory_order_relaxed)) ON_A_EU_UN_DECLENCH_MEMOIRE();
  else if (choix == 0 && MixteEnCours.load(std::memory_order_relaxed) && etat != 0 && etat != 5) ABORT_ACQUIS();
  else RECORD_DIRECT(choix);
}

void EMIS_RECORD() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::RECORD_ETAT;
}

// "OFF", "WAIT TRIGGER" or "WAIT END" (positions 0, 1, 2).
void EMIS_RECORD_ETAT() {
  const uint8_t etat = etat_acquisition();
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
