/*
 * Remote handlers for the operating modes, memory, sampling periods and measurements. Each RECEP_
 * handler reads the parsed arguments in Argument_Itf and stores them into cfg settings, calling
 * REFUS_ITF to refuse bad input. Each EMIS_ handler either writes the reply values back into
 * Argument_Itf or sets NbMessReponse and NumMessReponse to pick the table entries that form the
 * reply. RECUP_ECHANT and ENVOIE_ECHANTILLON share kSerie, so a period index stored by
 * RECEP_MEMSPEED comes back unchanged through EMIS_MEMSPEED.
 */
#include "remote/itf_mode.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/math.h"
#include "config/coherenc.h"
#include "remote/itf_nomvoie.h"

#include "remote/itf_pars.h"
#include "remote/tcpip.h"

#include "acquisition/t_acquis.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "trigger/gabarit.h"

// Setup sending of the power mode is not part of this build: refused (error 3).
void RECEP_ENV_SETUP() { REFUS_ITF(); }

// --- Measurements -------------------------------------------------------------------

namespace {
constexpr int kEntreeMathTexte = 139;
}

void RECEP_MATH() {
  // Out-of-range counts are clamped rather than refused, and the results are recomputed at once.
  cfg::NbFonctionsMath.store(uint8_t(std::clamp<int32_t>(Argument_Itf[0], 0, kNbPairesMath)));
  CALCUL_MATH_TOUT();
}

// The results are computed afresh for the reply.
void EMIS_MATH() {
  CALCUL_MATH_TOUT();
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeMathTexte;
}

void EMIS_MATH_TEXTE() {
  std::string out;
  const int nb = std::min<int>(cfg::NbFonctionsMath.get(), kNbPairesMath);
  for (int k = 0; k < nb; ++k) {
    char tete[8];
    std::snprintf(tete, sizeof tete, "M%c=", char('1' + k));
    out += tete;
    out += MessMath[k];
    out += ';';
  }
  std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%s", out.c_str());
  Argument_Itf[0] = 0;
}

// Measurement n (1..5) becomes (channel, measurement); 0 does nothing. A
// measurement defined beyond those shown is shown too.
void RECEP_MATHDEF() {
  // Measurement n owns slots 2(n-1) and 2(n-1)+1 of FonctionsMath. For example, n=3 writes slots 4
  // and 5, and a count of 1 is raised to 3.
  const int n = Argument_Itf[0];
  if (n < 1 || n > kNbPairesMath) return;
  uint8_t c = INV_CAL_Mess_NumVoie(Argument_Itf[1]);
  if (c == kVoieToutes) return REFUS_ITF();
  // The logical channel is stored as 42, and the other channels go through COHER_VOIE. "All
  // channels" has no single channel, so it is refused.
  c = c == kVoieLogique ? uint8_t(42) : COHER_VOIE(c);
  const int m = std::clamp<int32_t>(Argument_Itf[2], 0, kNbMesuresMath - 1);
  cfg::FonctionsMath.store(2 * size_t(n - 1), c);
  cfg::FonctionsMath.store(2 * size_t(n - 1) + 1, uint8_t(m));
  if (cfg::NbFonctionsMath.get() < n) cfg::NbFonctionsMath.store(uint8_t(n));
  CALCUL_MATH_TOUT();
}

// --- Sampling periods in value and unit ----------------------------------------------

namespace {
// The period ladder. An index is 9 microsecond steps, 9 millisecond steps, 5 second steps (1..20),
// 6 minute steps (1..50), then 1 hour, giving 0..29.
constexpr int kSerie[9] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
int position_serie(int v) {
  for (int i = 0; i < 9; ++i)
    if (kSerie[i] == v) return i;
  return -1;
}
constexpr int kEntreeMemSpeed = 94, kEntreeMemSpeedExt = 95, kEntreeMemBloc2 = 97, kEntreeRearm = 90,
              kEntreeRearmSetup = 91;
}  // namespace

// For example, (20, 2) gives p=4 and index 22, while (50, 2) gives -1 because seconds stop at 20.
int RECUP_ECHANT(int valeur, int unite) {
  const int p = position_serie(valeur);
  if (p < 0) return -1;
  switch (unite) {
    case 0: return p;
    case 1: return p + 9;
    case 2: return p <= 4 ? p + 18 : -1;
    case 3: return p <= 5 ? p + 23 : -1;
    case 4: return p == 0 ? 29 : -1;
    default: return -1;
  }
}

// This is the inverse of RECUP_ECHANT, with out-of-range indexes clamped to 0..29. For example,
// index 22 gives base 18, unit 2 and value kSerie[4]=20.
void ENVOIE_ECHANTILLON(int index, int32_t* valeur, int32_t* unite) {
  if (index < 0) index = 0;
  if (index > 29) index = 29;
  const int base = index < 9 ? 0 : index < 18 ? 9 : index < 23 ? 18 : index < 29 ? 23 : 29;
  *unite = index < 9 ? 0 : index < 18 ? 1 : index < 23 ? 2 : index < 29 ? 3 : 4;
  *valeur = kSerie[index - base];
}

// --- Modes ------------------------------------------------------------------------

// The test log of the remote traffic is switched at any time; the modes only
// while no acquisition and no chart runs.
void RECEP_MODE() {
  switch (Argument_Itf[0]) {
    case 5:  // TCPTEST
      OUVRE_JOURNAL_TCPIP();
      break;
    case 6:  // NOTEST
      FERME_JOURNAL_TCPIP();
      break;
    case 4:  // the power-analysis mode is not part of this instrument's build
      REFUS_ITF();
      break;
    default:
      // Only modes 0..3 reach this point, and they are refused while TEST_ACQUIS reports a run.
      if (TEST_ACQUIS()) return REFUS_ITF();
      T_MODE_DM(Argument_Itf[0]);
      // The mode is set all the same; a template file that is there but
      // cannot be used (a link, a pipe, a folder) is reported.
      if (Argument_Itf[0] == 2 && Gabarit_On && template_file_error() != 0) REFUS_ITF();
      break;
  }
}

void EMIS_MODE() {
  // Later flags win. With both memory and template set, the reply is 2.
  int m = cfg::ModeMemoire.get() == 0 ? 0 : 1;
  if (cfg::ModeGabarit.get() == 1) m = 2;
  if (cfg::ModeFichier.get() == 1) m = 3;
  if (cfg::ModeAnalyseReseau.get() == 1) m = 4;
  Argument_Itf[0] = m;
}

// --- Rearm, saving, memory ----------------------------------------------------------

void RECEP_REARM() { cfg::ModeRearm.store(uint8_t(Argument_Itf[0])); }
void EMIS_REARM() {
  Argument_Itf[0] = cfg::ModeRearm.get();
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeRearm;
  // Rearm mode 2 adds the setup entry to the reply.
  if (Argument_Itf[0] == 2) NumMessReponse[NbMessReponse++] = kEntreeRearmSetup;
}
void EMIS_REARM_SETUP() {
  Argument_Itf[0] = cfg::SetupRearm.get();
  LongChaineArg = 2;
}
void RECEP_REARM_SETUP() { cfg::SetupRearm.store(uint8_t(Argument_Itf[0])); }

void RECEP_SAVE() {
  const int v = Argument_Itf[0];
  // 0 sets neither flag, 1 sets direct only, and 2 sets both. EMIS_SAVE sums the flags back to the
  // same value.
  cfg::EnregDirect.store(v >= 1 ? 1 : 0);
  cfg::EnregDisque.store(v == 2 ? 1 : 0);
}
void EMIS_SAVE() { Argument_Itf[0] = cfg::EnregDirect.get() + cfg::EnregDisque.get(); }

void RECEP_SAVE_MEM() {
  cfg::SauveMixte.store(uint8_t(Argument_Itf[0]));
  cfg::SauveMixteMem.store(uint8_t(Argument_Itf[1]));
}
void EMIS_SAVE_MEM() {
  Argument_Itf[0] = cfg::SauveMixte.get();
  Argument_Itf[1] = cfg::SauveMixteMem.get();
}

void RECEP_MEMSPEED() {
  const int index = RECUP_ECHANT(Argument_Itf[0], Argument_Itf[1]);
  if (index < 0) return REFUS_ITF();
  cfg::PeriodeMemoire.store(uint8_t(index));
  // A valid internal period turns external sampling off.
  cfg::EchantExterne.store(0);
}
void EMIS_MEMSPEED() {
  NbMessReponse = 1;
  // External sampling replies through its own entry without a period value.
  if (cfg::EchantExterne.get() == 1) {
    NumMessReponse[0] = kEntreeMemSpeedExt;
    return;
  }
  NumMessReponse[0] = kEntreeMemSpeed;
  ENVOIE_ECHANTILLON(cfg::PeriodeMemoire.get(), &Argument_Itf[0], &Argument_Itf[1]);
}
void RECEP_MEMSPEED_EXT() { cfg::EchantExterne.store(1); }

void RECEP_MEMBLOC() {
  const int n = Argument_Itf[0];
  // Only powers of two are accepted, and their log2 is stored. For example, 8 stores 3, which
  // EMIS_MEMBLOC returns as 1<<3=8. Values 0 and 6 are refused.
  if (n <= 0 || (n & (n - 1)) != 0) return REFUS_ITF();
  cfg::NbBlocsLog.store(uint8_t(__builtin_ctz(unsigned(n))));
}
void EMIS_MEMBLOC() {
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeMemBloc2;
  Argument_Itf[0] = 1 << cfg::NbBlocsLog.get();
  // The second value is BanqueSort+1 while Valid_Bloc is set, and 0 otherwise.
  Argument_Itf[1] = Valid_Bloc.load(std::memory_order_relaxed) ? BanqueSort.load(std::memory_order_relaxed) + 1 : 0;
}

void RECEP_POSTRIG() {
  cfg::PosTrigger.store(int8_t(Argument_Itf[0]));
  cfg::InhibTrigger.store(uint8_t(Argument_Itf[1]));
}
void EMIS_POSTRIG() {
  Argument_Itf[0] = cfg::PosTrigger.get();
  Argument_Itf[1] = cfg::InhibTrigger.get();
  LongChaineArg = 4;
}

void RECEP_MEM_CONT() {
  cfg::TracerFinMemoire.store(uint8_t(Argument_Itf[0]));
  cfg::SauveMemoireFin.store(uint8_t(Argument_Itf[1]));
}
void EMIS_MEM_CONT() {
  // Any nonzero setting is reported as 1.
  Argument_Itf[0] = cfg::TracerFinMemoire.get() ? 1 : 0;
  Argument_Itf[1] = cfg::SauveMemoireFin.get() ? 1 : 0;
}
