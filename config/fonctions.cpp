/*
 * Switches the six function channels on or off as one saved flag; switching on checks, saves and
 * rescales their definitions.
 */
#include "config/fonctions.h"

#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/varconf.h"

void MOD_VALID_FONCTIONS(bool on) {
  cfg::ValidFonctions.store(on ? 1 : 0);
  if (!on) return;
  COHER_FONC_XY();
  cfg::FoncVoieX.save_all();
  cfg::FoncVoieY.save_all();
  for (int f = 0; f < 6; ++f) CALCUL_FONC_XY(f);
}
