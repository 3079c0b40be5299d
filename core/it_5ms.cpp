#include "core/it_5ms.h"

#include "acquisition/acquis.h"
#include "acquisition/xilinx.h"
#include "config/soudure.h"
#include "config/thermo.h"
#include "core/bouclefond.h"
#include "core/ntp.h"
#include "config/varconf.h"
#include "display/scroll.h"
#include "paper/envoietete.h"
#include "records/gesfile.h"
#include "records/fichlent.h"
#include "trigger/declench.h"
#include "trigger/pentrig.h"

std::atomic<uint8_t> Aff_Cyclique{0};
std::atomic<uint8_t> AppelAuxil{0};
std::atomic<uint8_t> AppelClavierX11{0};
std::atomic<uint8_t> CptAffiche{0};
std::atomic<uint8_t> AppelMath{0};
std::atomic<uint8_t> AppelAffEPA{0};
std::atomic<uint8_t> AppelTouche{0};

std::atomic<uint32_t> CompteurTemps_5ms{0};
std::atomic<uint64_t> CompteurTemps_5ms64{0};
uint8_t CptTemps = 0;

std::atomic<int32_t> AttenteLumiere{0};
std::atomic<uint16_t> AttenteTCPIP{0};
std::atomic<int32_t> AttentePtp{0};
std::atomic<uint16_t> MinuteEcouler{0};
std::atomic<int16_t> AttenteResetAppareil{0};
std::atomic<uint16_t> CompteurAttente{0};
std::atomic<uint32_t> AttenteDisqueErreur{0};

std::atomic<uint8_t> HorlogeSynchronise{0};
std::atomic<uint8_t> CalcCursOuFileTxt{0};

namespace {
inline void raise(std::atomic<uint8_t>& flag) { flag.store(1, std::memory_order_release); }
}  // namespace

void RELANCE_AUXIL() { raise(AppelAuxil); }

void IT_5MSEC() {
  // 1. Clocks and countdowns. CompteurAttente and AttenteDisqueErreur are
  //    stepped once per tick, at the end.
  CompteurTemps_5ms.fetch_add(1, std::memory_order_relaxed);
  CompteurTemps_5ms64.fetch_add(1, std::memory_order_relaxed);
  ++CptTemps;
  decrement_countdown(AttenteSoudureFroide);
  decrement_countdown(AttenteLumiere);
  decrement_countdown(AttenteTCPIP);
  decrement_countdown(AttentePtp);
  decrement_countdown(MinuteEcouler);
  decrement_countdown(AttenteResetAppareil);

  // 2. Periodic work of other subsystems.
  CALCUL_XY_TEMPS_REEL();
  SAUVER_FICHIER_LENT();
  CALCUL_THERMOCOUPLE_DIRECT();
  TRANS_FICHIER_HARM();
  TEST_NTP_OU_HEURE();

  // 3. Display values.
  if (!CalcCursOuFileTxt.load(std::memory_order_relaxed)) FILTRE_DMM();

  // 4. Triggers, values to the card, slope tracking.
  DECLENCH_5msec();
  ENVOIE_VAL_XIL();
  CAL_PENTE();

  // 5. Request flags of the background loop. The loop sleeps until the
  //    requests it waits for (display, auxiliary duties, X events) are
  //    raised: wake it then, and only then; the display request alone
  //    only when the loop has something to draw for it.
  const uint8_t t = CptTemps;
  if (t % 4 == 0) raise(Aff_Cyclique);
  if (t % 8 == 0) {
    raise(AppelAuxil);
    raise(AppelClavierX11);
  }
  if (t % 8 == 0 || (t % 4 == 0 && reveil_affichage_voulu())) REVEIL_BOUCLE();
  if (t % 16 == 0) raise(CptAffiche);
  if (t % 64 == 0) raise(AppelMath);
  if (t % 128 == 0) raise(AppelAffEPA);
  if (t % 5 == 0) raise(AppelTouche);

  // 6. Acquisition work, time synchronisation.
  IT_ACQUIS_5ms();
  CAL_TEST_NTP();

  // 7. Software calendar.
  if (!HorlogeSynchronise.load(std::memory_order_relaxed)) INC_DATE_IT(5);

  // 8. Print-head dot lines while the direct chart runs.
  if (ConfBase.u8(cfb::TracerEnCours) != 0) CALC_CHAINES_TETE();

  // 9. Last countdowns.
  decrement_countdown(CompteurAttente);
  decrement_countdown(AttenteDisqueErreur);
}
