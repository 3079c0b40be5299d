/*
 * Computes a bit per alarm slot (1 inactive, 0 active), packs the slots into one byte and, when
 * the byte changes, sends it to the card and asks for the status icons to be redrawn. CALC_ALARME
 * is the entry point: it calls TEST_ALARME for each slot, holds the result off for five calls
 * after each change, may raise a chart mark, and hands the byte to TRANS_ALARME. BufferAlarme
 * holds the last byte sent; it is what CALC_ALARME compares with and what AFFICH_ALARME draws
 * from. The mode setters all go through CHANGER_MODE_ALARME, which saves the settings and requests
 * a redraw.
 */
#include "trigger/alarme.h"

#include "acquisition/acquis.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "display/ficppm.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "paper/moteur.h"
#include "platform/card.h"

tArmDecl ArmementAlarme;
uint8_t DeCompteurAlarme = 0;
std::atomic<uint8_t> DemandeAffichAlarme{0};
std::atomic<uint8_t> DemandeMarqueAlarme{0};
uint8_t NumeroAlarmeModifier = 0;

tXicone XIconealarme5VON{"alarme5VON"}, XIconealarme5VOFF{"alarme5VOFF"};

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr size_t kOctetAlarmeCPLD = 8201;
constexpr size_t kMotAlarme = 1024;
// The chart page: the icons sit in its status area.
constexpr uint8_t kPageGraphique = 11;
}  // namespace

int TEST_ALARME(int i) {
  // Indices outside 0..NbAlarmeVisu read as inactive.
  if (i < 0 || i > NbAlarmeVisu) return 1;
  switch (cfg::ModeAlarme.get(size_t(i))) {
    case kAlarmeSans:
      return 1;
    case kAlarmeCondition:
      // The bit is the condition's own result. It uses the alarms' shared arming, so edge
      // conditions fire only after being seen false.
      return TEST_TRIG_TOTAL(cfg::TrigAlarme.get(size_t(i)), &ArmementAlarme) ? 1 : 0;
    case kAlarmeTrigger:
      // Latches OnAEuLeTrigger while a chart is being drawn outside memory mode; once set, the bit
      // stays at its latched value.
      if (cfg::ModeMemoire.get() == 0 && cfb::TracerEnCours.get() == 1) OnAEuLeTrigger.store(1, rlx);
      return OnAEuLeTrigger.load(rlx) ? 1 : 0;
    case kAlarmeErreurPapier:
      // Active (0) only while a paper fault is present.
      return ErreurPapier.load(rlx) == 0 ? 1 : 0;
    default:
      return 1;
  }
}

void TRANS_ALARME(uint8_t w) {
  BufferAlarme.store(w, std::memory_order_seq_cst);
  // During a board read the fast thread owns the test output; it puts the
  // alarm word back when the read ends.
  if (LectureCarteTest.load(std::memory_order_seq_cst) == 0) ComPCI.set_word(kMotAlarme, w);
  MemCPLD.wr8(kOctetAlarmeCPLD, uint8_t(~w));
}

void CALC_ALARME() {
  if (cfg::ModeAnalyseReseau.get() == 1) return;
  if (DeCompteurAlarme != 0) {
    --DeCompteurAlarme;
    return;
  }
  unsigned w = 0;
  // Slots are shifted in from the highest down, so slot i lands on bit i and bits 4..7 stay 0.
  // Example: slots 0..3 giving 1, 0, 1, 1 make w = 0b1101 = 13.
  for (int i = NbAlarmeVisu; i >= 0; --i) w = ((w << 1) | unsigned(TEST_ALARME(i))) & 0xFFu;
  const uint8_t ancien = BufferAlarme.load(rlx);
  if (w == ancien) return;
  // After a change, the next five calls only count down, so a flickering input cannot switch the
  // outputs on every call.
  DeCompteurAlarme = 5;
  DemandeAffichAlarme.store(1, rlx);
  if (cfg::ModeAnnotation.get() == 2 && AvanceMoteur.load(rlx)) {
    // The mark goes on the chart when the chosen alarm becomes active (its
    // bit falls to 0).
    const int b = int(cfg::AnnotParam1.get()) - 1;
    // AnnotParam1 numbers the slots from 1. A value of 0 gives b = -1, and then no mark is made.
    if (b >= 0 && b <= NbAlarmeVisu && ((ancien >> b) & 1u) == 1 && ((w >> b) & 1u) == 0)
      DemandeMarqueAlarme.store(1, std::memory_order_release);
  }
  TRANS_ALARME(uint8_t(w));
}

void AFFICH_ALARME() {
  DemandeAffichAlarme.store(0, rlx);
  // The request is cleared before this check, so a redraw asked for on another page is dropped
  // rather than kept for later.
  if (!screen_available() || TypeIHM.load(rlx) != kPageGraphique) return;
  const uint8_t w = BufferAlarme.load(rlx);
  // Icons are laid out right to left, ending 4 pixels before the menu keys with a 2-pixel gap
  // between them. Only slots 0..2 are drawn; slot 0 uses the relay icons.
  int x = cDebToucheMenu - 4;
  for (int i = NbAlarmeVisu - 1; i >= 0; --i) {
    const bool actif = ((w >> i) & 1u) == 0;
    tXicone* icone = i == 0 ? (actif ? &XIconealarmeON : &XIconealarmeOFF)
                            : (actif ? &XIconealarme5VON : &XIconealarme5VOFF);
    CHARGER_ICONE(icone);
    // An icon that fails to load is skipped without using any width.
    if (!icone->loaded()) continue;
    x -= icone->width + 2;
    AFFICH_ICONE(BLACK, icone, x, 2);
  }
}

void CHANGER_MODE_ALARME(uint8_t mode) {
  if (NumeroAlarmeModifier >= NbAlarmeVisu || mode > kAlarmeErreurPapier) return;
  cfg::ModeAlarme.set(NumeroAlarmeModifier, mode);
  // The modes and conditions are saved as one area.
  SAUVE_CONFIG(cfg::ModeAlarme, size_t(cfg::TrigAlarme.offset + cfg::TrigAlarme.size - cfg::ModeAlarme.offset));
  DemandeAffichAlarme.store(1, rlx);
}
void MOD_ALARME_WOUT() { CHANGER_MODE_ALARME(kAlarmeSans); }
void MOD_ALARME_TRIG() { CHANGER_MODE_ALARME(kAlarmeCondition); }
void MOD_ALARME_TRIGACQ() { CHANGER_MODE_ALARME(kAlarmeTrigger); }
void MOD_ALARME_PAP_ER() { CHANGER_MODE_ALARME(kAlarmeErreurPapier); }

const char* texte_mode_alarme(uint8_t mode) {
  static const char* const kMots[] = {"NO", "TRigger", "RECtr", "ERRor"};
  // Unknown modes read as "NO".
  return mode < 4 ? kMots[mode] : kMots[0];
}

void alarme_reset_for_test() {
  ArmementAlarme = tArmDecl{};
  // 255 marks every slot inactive, so the first CALC_ALARME that computes a different word sends
  // it.
  BufferAlarme.store(255);
  DeCompteurAlarme = 0;
  DemandeAffichAlarme.store(0);
  DemandeMarqueAlarme.store(0);
  LectureCarteTest.store(0);
  NumeroAlarmeModifier = 0;
}
