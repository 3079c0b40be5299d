/*
 * Re-derives a channel's conversion after its settings change: inputs below kNbEntrees go through
 * CALCUL_FLOAT, and the other channels below kNbVoies go through CALCUL_FONC_XY with index c - 36.
 * APPLIQUE_ENTREE and APPLIQUE_RANGE first apply a change to the settings, then re-derive the
 * channel and save each changed field. INIT_ENTREE re-derives every channel at start.
 */
#include "config/modif_en.h"

#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/settings_events.h"
#include "config/voie_env.h"
#include "platform/clock.h"

uint8_t Entree_Courante;

namespace {
// Hardware settle time after an input's board was set up.
constexpr int64_t kPauseReglageUs = 20000;
}  // namespace

void MOD_MEMOIRE_ENTREE(int c) {
  // This is the memory-only variant: it posts no notice, makes no pause and does not run
  // COHER_FONC_XY.
  if (c < kNbEntrees) CALCUL_FLOAT(c);
  else if (c < kNbVoies) CALCUL_FONC_XY(c - 36);
}

void MOD_TOTAL_ENTREE(int c) {
  if (c < 0 || c >= kNbVoies) return;
  if (c < kNbEntrees) {
    CALCUL_FLOAT(c);
    post_input_changed(SettingsEvent::input_zero, c);
    // The notice is posted after CALCUL_FLOAT so its handlers see the new zero code; the pause
    // then gives the board time to settle before the next channel is set up.
    clock_sleep_us(kPauseReglageUs);
  } else {
    // The function-channel rules are applied before the channel's own derivation, so that
    // derivation sees the adjusted settings.
    COHER_FONC_XY();
    CALCUL_FONC_XY(c - 36);
  }
}

void MODIF_ENTREE() { MOD_TOTAL_ENTREE(Entree_Courante); }

void INIT_ENTREE() {
  const int n = entree_maximum();
  // entree_maximum gives the number of fitted inputs; each one costs a 20 ms pause, so start-up
  // waits n times that.
  for (int c = 0; c < n; ++c) MOD_TOTAL_ENTREE(c);
  // Inputs that are not fitted get the neutral scale.
  for (int c = n; c < kNbEntrees; ++c) CALCUL_FLOAT(c);
  for (int f = 0; f < 6; ++f) CALCUL_FONC_XY(f);
}

namespace {
void sauve_reglages_entree(int c) {
  cfg::TypeVoie.save(c);
  cfg::ModeVoie.save(c);
  cfg::ShuntVoie.save(c);
  cfg::TypePT100.save(c);
  cfg::TypeThermo.save(c);
  cfg::SoudureThermo.save(c);
  cfg::UniteTemp.save(c);
  cfg::FiltreVoie.save(c);
  cfg::FonctionVoie.save(c);
  cfg::AlimJauge.save(c);
  cfg::PontJauge.save(c);
  cfg::FacteurJauge.save(c);
  cfg::ResisFilPT100.save(c);
}
}  // namespace

void APPLIQUE_ENTREE(int c) {
  if (c < 0 || c >= kNbVoies) return;
  if (c < kNbEntrees) {
    // The board rules run first, so that both the derivation and the saved fields see the adjusted
    // settings.
    COHER_ENTREE(static_cast<uint8_t>(c));
    MOD_TOTAL_ENTREE(c);
    sauve_reglages_entree(c);
  } else {
    MOD_TOTAL_ENTREE(c);
  }
  // The coefficients, span, zero and zero position are saved for function channels too.
  cfg::CoefA.save(c);
  cfg::CoefB.save(c);
  cfg::CoefC.save(c);
  cfg::CoefD.save(c);
  cfg::CalibreFloat.save(c);
  cfg::DecalFloat.save(c);
  cfg::PosZeroVoie.save(c);
}

void APPLIQUE_RANGE(int c, float span, float zero, int8_t pos) {
  if (c < 0 || c >= kNbVoies) return;
  cfg::CalibreFloat.set(c, span);
  cfg::DecalFloat.set(c, zero);
  cfg::PosZeroVoie.set(c, pos);
  cfg::CalibreFloat.save(c);
  cfg::DecalFloat.save(c);
  cfg::PosZeroVoie.save(c);
  MOD_TOTAL_ENTREE(c);
}
