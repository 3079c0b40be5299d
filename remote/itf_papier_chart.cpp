// Remote settings of the paper chart: chart kind, paper speeds (internal,
// external drive, base speed, listing period), title, date, boundary,
// annotations, and the memory plot's state.
#include <algorithm>
#include <cstring>
#include <string>

#include "config/coherenc.h"
#include "config/varconf.h"
#include "paper/tracemem.h"
#include "paper/tracetexte.h"
#include "acquisition/t_acquis.h"
#include "core/depart.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "remote/itf_papier.h"
#include "remote/itf_mode.h"
#include "remote/itf_pars.h"

namespace {

// Entries of the keyword table used as reply formats.
constexpr uint8_t kEntSpeed = 51, kEntSpeedExt = 52, kEntBaseSpeedSpeed = 54, kEntBaseSpeedNone = 55,
                  kEntTextSpeed = 56, kEntTextSpeedExt = 57;
// Paper speeds in the 1-2-5 series. Speed index = unit × 5 + position, so only the last four
// values (50, 100, 200 and one more) need MM_S indices past 14.
constexpr int kSeriePapier[9] = {1, 2, 5, 10, 20, 25, 50, 100, 200};

// Direct mode is neither memory mode nor file mode; the direct-chart commands are refused or
// ignored outside it.
bool mode_direct() { return Config.u8(cfg::ModeMemoire) == 0 && Config.u8(cfg::ModeFichier) == 0; }

// (value, unit MM_H/MM_M/MM_S) to a speed index; -1 when not a speed.
int RECEP_H(int valeur, int unite) {
  // Unit 0 and 1 reach only the first five values. Example: 20 mm/min has position 4 and unit 1,
  // giving index 9; 50 mm/s has position 6 and unit 2, giving index 16.
  int pos = -1;
  for (int k = 0; k < 9; ++k)
    if (kSeriePapier[k] == valeur) pos = k;
  if (pos < 0 || unite < 0 || unite > 2) return -1;
  if (pos >= 5 && unite != 2) return -1;
  const int index = unite * 5 + pos;
  return index <= kVitMax ? index : -1;
}

// Inverse of RECEP_H after clamping to 0..kVitMax. Example: index 9 gives unit 1 and value
// kSeriePapier[4] = 20; index 16 gives unit 2 and value kSeriePapier[6] = 50.
void ENVOIE_H(int index, int32_t& valeur, int32_t& unite) {
  index = std::clamp(index, 0, int(kVitMax));
  if (index < 10) {
    unite = index / 5;
    valeur = kSeriePapier[index % 5];
  } else {
    unite = 2;
    valeur = kSeriePapier[index - 10];
  }
}


void sauver(size_t offset, size_t n = 1) { SAUVE_CONFIG(offset, n); }

// Pulses per mm are clamped to 16..5000 and stored in tenths in a 16-bit field. 5000 gives 50000,
// which still fits; 123.45 is truncated to 1234. The live counter keeps the unrounded float.
void entrainement_externe(float impulsions_par_mm) {
  Config.set_u8(cfg::VitessePapierExt, 1);
  const float v = std::clamp(impulsions_par_mm, 16.0f, 5000.0f);
  Config.put<uint16_t>(cfg::ImpulsionsExt, uint16_t(std::min(50000.0f, v * 10.0f)));
  VraiCptPapierExt.store(v, std::memory_order_relaxed);
  sauver(cfg::VitessePapierExt);
  // The pulse field is a uint16_t, so two bytes are saved. The counter is reset before the running
  // chart takes the new drive.
  sauver(cfg::ImpulsionsExt, 2);
  INIT_CPT_EXT();
  CHANGER_VITESSE_EN_COURS();
}

}  // namespace

// Speed index chosen from the remote side (settings, then the running chart).
void MOD_VITESSE_LOG(uint8_t index) {
  // Choosing a speed index always leaves external drive; both fields are saved before the running
  // chart is changed.
  Config.set_u8(cfg::VitessePapierExt, 0);
  Config.set_u8(cfg::VitessePapier, index);
  sauver(cfg::VitessePapierExt);
  sauver(cfg::VitessePapier);
  CHANGER_VITESSE_EN_COURS();
}

void RECEP_DIRECTPLOT() {
  if (!mode_direct()) return REFUS_ITF();
  // Choice 2 changes nothing. Any other choice sets text plotting only for choice 1.
  if (Argument_Itf[0] == 2) return;  // XY: ignored
  Config.set_u8(cfg::TracerTexte, uint8_t(Argument_Itf[0] == 1));
  sauver(cfg::TracerTexte);
}
void EMIS_DIRECTPLOT() { Argument_Itf[0] = Config.u8(cfg::TracerTexte) ? 1 : 0; }
void RECEP_PAPMODE() { RECEP_DIRECTPLOT(); }
void EMIS_PAPMODE() { EMIS_DIRECTPLOT(); }

void RECEP_SPEED() {
  const int index = RECEP_H(Argument_Itf[0], Argument_Itf[1]);
  // The index must pass both the table bound inside RECEP_H and VitMax.
  if (index < 0 || index > VitMax) return REFUS_ITF();
  MOD_VITESSE_LOG(uint8_t(index));
}

void EMIS_SPEED() {
  NbMessReponse = 1;
  // With external drive the reply is the entry without value or unit. Otherwise value and unit are
  // written with the integer width of 3 held in LongChaineArg.
  if (Config.u8(cfg::VitessePapierExt)) {
    NumMessReponse[0] = kEntSpeedExt;
    return;
  }
  NumMessReponse[0] = kEntSpeed;
  ENVOIE_H(Config.u8(cfg::VitessePapier), Argument_Itf[0], Argument_Itf[1]);
  LongChaineArg = 3;
}

void RECEP_SPEED_EXT() { entrainement_externe(16.0f); }
void RECEP_SPEED_LOGEXT() { entrainement_externe(ArgumentReel_Itf[0]); }

void EMIS_BASESPEED() {
  NbMessReponse = 1;
  const uint8_t base = Config.u8(cfg::VitBase);
  // Bit 0x80 means "no base speed" while the low bits keep the last index.
  if (base & 0x80) {
    NumMessReponse[0] = kEntBaseSpeedNone;
    return;
  }
  NumMessReponse[0] = kEntBaseSpeedSpeed;
  ENVOIE_H(base, Argument_Itf[0], Argument_Itf[1]);
  LongChaineArg = 3;
}

void RECEP_BASESPEED_SPEED() {
  const int index = RECEP_H(Argument_Itf[0], Argument_Itf[1]);
  if (index < 0 || index > VitMax) return REFUS_ITF();
  Config.set_u8(cfg::VitBase, uint8_t(index));
  sauver(cfg::VitBase);
  // The base speed changes the running chart only when ImprimanteExterne is zero.
  if (!ImprimanteExterne) CHANGER_VITESSE_EN_COURS();
}

void RECEP_BASESPEED_NONE() {
  // Only the 0x80 bit is set, so the previous index survives. A later EMIS_BASESPEED still answers
  // NONE until RECEP_BASESPEED_SPEED writes an index without that bit.
  Config.set_u8(cfg::VitBase, uint8_t(Config.u8(cfg::VitBase) | 0x80));
  sauver(cfg::VitBase);
  CHANGER_VITESSE_EN_COURS();
}

void RECEP_TEXTSPEED() {
  const int index = RECUP_ECHANT(Argument_Itf[0], Argument_Itf[1]);
  // The listing period is one of the slow sampling periods (1 s and up).
  if (index < 18) return REFUS_ITF();
  // Setting a listing period also leaves external drive, like MOD_VITESSE_LOG.
  Config.set_u8(cfg::VitessePapierExt, 0);
  Config.set_u8(cfg::VitesseTexte, uint8_t(index));
  sauver(cfg::VitessePapierExt);
  sauver(cfg::VitesseTexte);
}

void EMIS_TEXTSPEED() {
  NbMessReponse = 1;
  if (Config.u8(cfg::VitessePapierExt)) {
    NumMessReponse[0] = kEntTextSpeedExt;
    return;
  }
  NumMessReponse[0] = kEntTextSpeed;
  ENVOIE_ECHANTILLON(Config.u8(cfg::VitesseTexte), &Argument_Itf[0], &Argument_Itf[1]);
  LongChaineArg = 3;
}

void RECEP_TEXTSPEED_EXT() { entrainement_externe(16.0f); }

void RECEP_CHART_TITLE() {
  // The title stays NUL-terminated inside its field.
  BufferNom[kTailleBufferNom - 1] = '\0';
  // At most 123 characters are kept. The whole 124-byte field is saved, then CalculTitre is
  // raised.
  std::string t(BufferNom, strnlen(BufferNom, 123));
  cfg::TitreChart.set_text(0, t);
  sauver(cfg::TitreChart, 124);
  CalculTitre.store(1, std::memory_order_relaxed);
}

void EMIS_CHART_TITLE() {
  // Trailing spaces of the stored field are trimmed. The copy into BufferNom is cut to its size.
  std::string t = cfg::TitreChart.text();
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::snprintf(BufferNom, kTailleBufferNom, "%s", t.c_str());
}

void RECEP_CHART_DATE() {
  Config.set_u8(cfg::DateChart, uint8_t(Argument_Itf[0] == 1));
  sauver(cfg::DateChart);
}
void EMIS_CHART_DATE() { Argument_Itf[0] = Config.u8(cfg::DateChart) ? 1 : 0; }

void RECEP_CHART_BOUNDARY() {
  Config.set_u8(cfg::BordureChart, uint8_t(Argument_Itf[0] == 1));
  sauver(cfg::BordureChart);
}
void EMIS_CHART_BOUNDARY() { Argument_Itf[0] = Config.u8(cfg::BordureChart) ? 1 : 0; }

void RECEP_ANNOTE() {
  const int mode = Argument_Itf[0];
  const int n = Argument_Itf[1];
  if (mode == 2) {
    // A refused parameter returns before the mode is written, so the previous mode and parameters
    // stay. Modes other than 2 and 3 keep both parameters as they were.
    if (n < 1 || n > 4) return REFUS_ITF();  // one of the four alarms
    Config.set_u8(cfg::AnnotParam1, uint8_t(n));
  } else if (mode == 3) {
    if (n < 10 || n > 50) return REFUS_ITF();
    Config.set_u8(cfg::AnnotParam2, uint8_t(n));
  }
  Config.set_u8(cfg::ModeAnnotation, uint8_t(mode));
  sauver(cfg::ModeAnnotation, 3);
}

void EMIS_ANNOTE() {
  const int mode = Config.u8(cfg::ModeAnnotation);
  Argument_Itf[0] = mode;
  // The parameter answered depends on the mode; other modes answer 0. Both fields have a width of
  // 2.
  Argument_Itf[1] = mode == 2 ? Config.u8(cfg::AnnotParam1) : mode == 3 ? Config.u8(cfg::AnnotParam2) : 0;
  LongChaineArg = 2;
}

void RECEP_ANNOTE_TYPE() {
  Config.set_u8(cfg::AnnotParam3, uint8_t(Argument_Itf[0] == 1));
  Config.set_u8(cfg::TypeAnnotation, uint8_t(Argument_Itf[1] == 1));
  // The third value is clamped to 0..4 rather than refused.
  Config.set_u8(cfg::AnnotParam4, uint8_t(std::clamp<int32_t>(Argument_Itf[2], 0, 4)));
  sauver(cfg::AnnotParam3);
  sauver(cfg::TypeAnnotation);
  sauver(cfg::AnnotParam4);
  CalculAnnot.store(1, std::memory_order_relaxed);
}

void EMIS_ANNOTE_TYPE() {
  Argument_Itf[0] = Config.u8(cfg::AnnotParam3) ? 1 : 0;
  Argument_Itf[1] = Config.u8(cfg::TypeAnnotation) ? 1 : 0;
  Argument_Itf[2] = Config.u8(cfg::AnnotParam4);
}

// Plot of the memory on paper: the recorded block in memory mode when one is
// valid, otherwise the screen history.
void RECEP_PLOTREC() {
  // Any choice but 1 only requests a forced stop, and only while a plot is pending.
  if (Argument_Itf[0] != 1) {
    if (DemandeTracerMem.load(std::memory_order_acquire) != 0) ArretForceTracerMem.store(1, std::memory_order_relaxed);
    return;
  }
  // A new plot is refused while one is pending or while tete_libre() is false.
  if (DemandeTracerMem.load(std::memory_order_acquire) != 0 || !tete_libre()) return REFUS_ITF();
  if (Config.u8(cfg::ModeMemoire) && Valid_Bloc.load(std::memory_order_relaxed)) {
    DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc);
    return;
  }
  // The history is frozen while it prints (and thawed afterwards).
  cfg::SousEchantSortie.store(uint8_t(1));
  DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::historique);
}
void EMIS_PLOTREC() {
  NbMessReponse = 1;
  // Entry 109 of the keyword table is the reply format. While idle the progress reads 100.
  NumMessReponse[0] = 109;
  const bool en_cours = DemandeTracerMem.load(std::memory_order_acquire) != 0;
  Argument_Itf[0] = en_cours ? 1 : 0;
  Argument_Itf[1] = en_cours ? PourcentTracerMem.load(std::memory_order_relaxed) : 100;
}

bool RECORD_DIRECT(int choix) {
  // Returns true for every choice in direct mode, even when the state makes the choice do nothing.
  if (!mode_direct()) return false;
  const uint8_t etat = ConfBase.u8(cfb::TracerEnCours);
  switch (choix) {
    case 1:  // ON: start a stopped chart
      if (etat == 0) T_TRACER();
      break;
    case 2:  // TRIG: start a chart waiting for its trigger
      if (etat == 2) LANCE_TRACER();
      break;
    case 0:  // OFF: stop a running (or armed) chart
      if (etat != 0) {
        // Re-arming is disabled before the stop, so the stopped chart is not started again.
        RearmementPossible.store(0, std::memory_order_relaxed);
        ARRET_TRACER();
      }
      break;
    default: break;  // MEMTRIG: the mixed memory is not charted here
  }
  return true;
}
