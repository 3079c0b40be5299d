#include "remote/itf_rec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "remote/itf_pars.h"

#include "config/varconf.h"
#include "remote/itf_mess.h"
#include "remote/itf_papier.h"

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/coherenc.h"
#include "config/savconf.h"
#include "acquisition/unbuilt.h"
#include "records/sauvemem.h"
#include "paper/t_trace.h"
#include "trigger/declench.h"

namespace {
constexpr int kEntreeBlocCurren = 112;
}

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

// Record format and base name: the 12 name characters (missing ones "_"),
// then the file-name rule.
void RECEP_FILE_NAME() {
  // The save page's rule: a name with control bytes is refused, nothing changes.
  if (sauve::has_control_bytes(BufferNom)) {
    REFUS_ITF();
    return;
  }
  cfg::TypeFichierTexte.set(uint8_t(std::clamp(Argument_Itf[0], 0, 2)));
  cfg::TypeFichierTexte.save_all();
  const size_t off = cfg::NomFichierEnreg.at(0);
  const size_t n = strnlen(BufferNom, 12);
  for (size_t k = 0; k < 12; ++k) Config.set_u8(off + k, k < n ? uint8_t(BufferNom[k]) : uint8_t('_'));
  Config.set_u8(off + 12, 0);
  Config.set_u8(off + 13, 12);
  COHER_SUP_NOM(off);
  cfg::NomFichierEnreg.save_all();
}
void EMIS_FILE_NAME() {
  Argument_Itf[0] = cfg::TypeFichierTexte.get() <= 2 ? cfg::TypeFichierTexte.get() : 0;
  const std::string nom = cfg::NomFichierEnreg.text(0, false).substr(0, 12);
  std::snprintf(BufferNom, sizeof BufferNom, "%s", nom.c_str());
}
void RECEP_FILE_LENGTH() {
  if (Argument_Itf[0] == 0) {
    cfg::SansLimiteFichier.store(1);
    return;
  }
  cfg::SansLimiteFichier.store(0);
  cfg::LimiteFichier.store(uint16_t(std::clamp(Argument_Itf[0], 1, 1000)));
  cfg::UniteLimiteFichier.store(Argument_Itf[1] == 1 ? 1 : 0);
}
void EMIS_FILE_LENGTH() {
  Argument_Itf[0] = cfg::SansLimiteFichier.get() == 1 ? 0 : cfg::LimiteFichier.get();
  Argument_Itf[1] = cfg::UniteLimiteFichier.get() == 1 ? 1 : 0;
}
// Larger pre-trigger values are accepted by the parser and ignored.
void RECEP_FILE_PRETRIG() {
  if (Argument_Itf[0] >= 0 && Argument_Itf[0] <= 100) cfg::PreTrigFichier.store(uint16_t(Argument_Itf[0]));
}
void EMIS_FILE_PRETRIG() { Argument_Itf[0] = cfg::PreTrigFichier.get(); }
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
