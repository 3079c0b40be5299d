/*
 * Turns the settings into the sampling index in force and publishes it through an atomic, so any
 * thread can read it without a lock.
 */
#include "config/sampling.h"

#include "config/unbuilt.h"
#include "config/varconf.h"
#include "platform/machine.h"

std::atomic<uint8_t> VraiEchantRec{7};

uint8_t sampling_index_of_settings() {
  int e = cfg::PeriodeMemoire.get();
  // In emulation no index below PremierEchantLogiciel is allowed, so a lower one is raised to it.
  if (Emulation.load(std::memory_order_relaxed) == 1 && e < PremierEchantLogiciel) e = PremierEchantLogiciel;
  if (cfg::ModeAnalyseReseau.get() == 1 && e < 7) e = 7;
  return uint8_t(e);
}

void CALCUL_ECHANTILLON() { VraiEchantRec.store(sampling_index_of_settings(), std::memory_order_relaxed); }
