#include "config/modif_en.h"

#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/voie_env.h"
#include "platform/clock.h"

uint8_t Entree_Courante;

namespace {
// Hardware settle time after an input's board was set up.
constexpr int64_t kPauseReglageUs = 20000;
}  // namespace

void MOD_MEMOIRE_ENTREE(int c) {
  if (c < kNbEntrees) CALCUL_FLOAT(c);
  else if (c < kNbVoies) CALCUL_FONC_XY(c - 36);
}

void MOD_TOTAL_ENTREE(int c) {
  if (c < 0 || c >= kNbVoies) return;
  if (c < kNbEntrees) {
    CALCUL_FLOAT(c);
    set_centre_ground(c, RECUP_CAN(c, 0.0));
    clock_sleep_us(kPauseReglageUs);
  } else {
    COHER_FONC_XY();
    CALCUL_FONC_XY(c - 36);
  }
}

void MODIF_ENTREE() { MOD_TOTAL_ENTREE(Entree_Courante); }

void INIT_ENTREE() {
  const int n = entree_maximum();
  for (int c = 0; c < n; ++c) MOD_TOTAL_ENTREE(c);
  // Inputs that are not fitted get the neutral scale.
  for (int c = n; c < kNbEntrees; ++c) CALCUL_FLOAT(c);
  for (int f = 0; f < 6; ++f) CALCUL_FONC_XY(f);
}
