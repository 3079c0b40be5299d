#include "remote/itf_ieee.h"
#include "acquisition/acquisition_events.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/acquis.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "platform/runner.h"
#include "records/gesfile.h"
#include "remote/itf_mess.h"
#include "remote/itf_pars.h"
#include "remote/itf_reticule.h"
#include "remote/tcpip.h"
#include "trigger/declench.h"

std::atomic<uint8_t> RegEtatSTB{0};
std::atomic<uint8_t> RegValidSRQ{0};
std::atomic<uint8_t> RegEtatStd{0};
std::atomic<uint8_t> RegValidStd{0};
std::atomic<uint32_t> RegEtatAlarm{0};
std::atomic<uint32_t> RegValidAlarm{0};
std::atomic<uint16_t> RegValidPpoll{0};
std::atomic<uint8_t> Etat_ist{0};

std::atomic<uint8_t> EtatUpgrade{0};

namespace {

// Pending network error text: written by whoever reports it, read by the
// parser. A sequence number per slot keeps the text whole.
char g_erreur_reseau[128];
std::atomic<uint8_t> g_erreur_reseau_pret{0};

// Updates the status byte by compare-and-swap: f(old) gives the new value.
template <class F>
void update_stb(F f) {
  uint8_t old = RegEtatSTB.load(std::memory_order_relaxed);
  while (!RegEtatSTB.compare_exchange_weak(old, f(old), std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

// Bit 6 is set exactly when the status byte holds an enabled bit.
uint8_t with_srq(uint8_t stb) {
  uint8_t en = RegValidSRQ.load(std::memory_order_relaxed) & static_cast<uint8_t>(~STB_SRQ);
  return (stb & en & static_cast<uint8_t>(~STB_SRQ)) ? (stb | STB_SRQ) : (stb & static_cast<uint8_t>(~STB_SRQ));
}

}  // namespace

void SET_SRQ_STB(uint8_t bits) {
  update_stb([bits](uint8_t stb) -> uint8_t {
    if ((stb & bits) == bits) return stb;
    uint8_t n = stb | bits;
    if (bits & RegValidSRQ.load(std::memory_order_relaxed)) n |= STB_SRQ;
    return n;
  });
}

void CLR_SRQ_STB(uint8_t bits) {
  update_stb([bits](uint8_t stb) -> uint8_t { return with_srq(stb & static_cast<uint8_t>(~bits)); });
}

void SET_SRQ_STD(uint8_t bits) {
  RegEtatStd.fetch_or(bits, std::memory_order_acq_rel);
  if (RegValidStd.load(std::memory_order_relaxed) == 0 || bits == 0) return;
  update_stb([](uint8_t stb) -> uint8_t {
    if (stb & STB_STANDARD) return stb;
    uint8_t n = stb | STB_STANDARD;
    if (RegValidSRQ.load(std::memory_order_relaxed) & STB_STANDARD) n |= STB_SRQ;
    return n;
  });
}

void SET_SRQ_ALARM(uint32_t bits) {
  RegEtatAlarm.fetch_or(bits, std::memory_order_acq_rel);
  if (RegValidAlarm.load(std::memory_order_relaxed) == 0 || bits == 0) return;
  update_stb([](uint8_t stb) -> uint8_t {
    if (stb & STB_ALARME) return stb;
    uint8_t n = stb | STB_ALARME;
    if (RegValidSRQ.load(std::memory_order_relaxed) & STB_ALARME) n |= STB_SRQ;
    return n;
  });
}

void CLR_SRQ_ALARM() {
  RegEtatAlarm.store(0, std::memory_order_release);
  CLR_SRQ_STB(STB_ALARME);
}

void INIT_REGISTRES_ITF(bool power_on) {
  RegEtatSTB.store(0);
  RegValidSRQ.store(0);
  RegEtatStd.store(0);
  RegValidStd.store(0);
  RegEtatAlarm.store(0);
  RegValidAlarm.store(0);
  RegValidPpoll.store(0);
  Etat_ist.store(0);
  if (power_on) SET_SRQ_STD(STD_POWER_ON);
}

void SET_ERREUR_RESEAU(const char* text) {
  // Single writer at a time by contract (the network services).
  if (g_erreur_reseau_pret.load(std::memory_order_acquire)) return;
  std::snprintf(g_erreur_reseau, sizeof g_erreur_reseau, "%s", text);
  g_erreur_reseau_pret.store(1, std::memory_order_release);
}

// --- Common commands ---------------------------------------------------------

void EMIS_IDN() {
  char version[5 + 4 + 512 + 8];
  CALCUL_VERSION(version);
  std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%s%s (N:%05d)", M_TitreCartouch, version,
                static_cast<int>(ConfApp.NumeroAppareil));
  Argument_Itf[0] = 0;
}
void ENVOIE_IDN() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::IDN;
}

void EMIS_OPT() {
  size_t n = 0;
  MessRenvoyer[0] = 0;
  auto add = [&n](const char* t) {
    n += static_cast<size_t>(std::snprintf(MessRenvoyer + n, sizeof MessRenvoyer - n, "%s", t));
    if (n >= sizeof MessRenvoyer) n = sizeof MessRenvoyer - 1;
  };
  if (ImprimanteExterne == 0) add("InternalPrint:OFF;");
  for (int slot = 0; slot < 3; ++slot) {
    const uint8_t kind = PresenceCarte[slot].load(std::memory_order_relaxed);
    if (kind == 0) break;
    char t[48];
    std::snprintf(t, sizeof t, "Board %1d=%sChan %s%s;", slot + 1,
                  NbVoieParCarte[slot].load(std::memory_order_relaxed) == 12 ? "12" : "6", kind == 3 ? "Gauge" : "",
                  kind == 3 && Validite_PT1000 ? "_PT1000" : "");
    add(t);
  }
  Argument_Itf[0] = 0;
}
void ENVOIE_OPT() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::OPT;
}

void RECEP_LOC() {
  Remote.store(0, std::memory_order_relaxed);
  // Output still waiting is dropped (up to what is published now).
  VidageEmisJusqua.store(pEcrBufEmis.load(std::memory_order_relaxed), std::memory_order_relaxed);
  VidageBlocsJusqua.store(TabRecupPublies.load(std::memory_order_relaxed), std::memory_order_relaxed);
  DemandeViderEmis.store(1, std::memory_order_release);
  FERME_JOURNAL_TCPIP();
  remote_wake_net();
}

void RECEP_REM() {
  Remote.store(1, std::memory_order_relaxed);
  remote_wake_net();
}

// Defaults of the setup (saved and re-derived by the reinitialisation).
void RECEP_RST() { REINITIALISER_CONFIG(); }

void EMIS_STB() { Argument_Itf[0] = RegEtatSTB.load(std::memory_order_acquire); }
void ENVOIE_STB() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::STB;
}

void RECEP_SRE() {
  RegValidSRQ.store(static_cast<uint8_t>(Argument_Itf[0]) & static_cast<uint8_t>(~STB_SRQ),
                    std::memory_order_release);
  update_stb(with_srq);
}
void EMIS_SRE() { Argument_Itf[0] = RegValidSRQ.load(std::memory_order_relaxed); }
void ENVOIE_SRE() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::SRE;
}

void EMIS_ESR() {
  Argument_Itf[0] = RegEtatStd.exchange(0, std::memory_order_acq_rel);
  CLR_SRQ_STB(STB_STANDARD);
}
void ENVOIE_ESR() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::ESR;
}

void RECEP_ESE() {
  const uint8_t n = static_cast<uint8_t>(Argument_Itf[0]);
  const uint8_t m = n & RegEtatStd.load(std::memory_order_acquire);
  const uint8_t before = RegValidStd.load(std::memory_order_relaxed);
  if (m == 0) {
    CLR_SRQ_STB(STB_STANDARD);
  } else if (!(RegEtatSTB.load(std::memory_order_acquire) & STB_STANDARD) && (m & static_cast<uint8_t>(~before))) {
    SET_SRQ_STB(STB_STANDARD);
  }
  RegValidStd.store(n, std::memory_order_release);
}
void EMIS_ESE() { Argument_Itf[0] = RegValidStd.load(std::memory_order_relaxed); }
void ENVOIE_ESE() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::ESE;
}

void RECEP_PRE() {
  RegValidPpoll.store(static_cast<uint16_t>(std::lround(ArgumentReel_Itf[0])), std::memory_order_relaxed);
}
void EMIS_PRE() {
  ArgumentReel_Itf[0] = RegValidPpoll.load(std::memory_order_relaxed);
  LongChaineArg = 0x80 | 5;
}
void ENVOIE_PRE() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::PRE;
}

void EMIS_IST() {
  Argument_Itf[0] = Etat_ist.load(std::memory_order_relaxed);
  LongChaineArg = 1;
}
void ENVOIE_IST() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::IST;
}

void EMIS_TST() {
  Argument_Itf[0] = 0;
  LongChaineArg = 1;
}
void ENVOIE_TST() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::TST;
}

// Messages run one after the other, each to its end: when *OPC is parsed,
// every operation asked before it is complete.
void RECEP_OPC() { SET_SRQ_STD(STD_OPERATION_COMPLETE); }
void EMIS_OPC() {
  Argument_Itf[0] = 1;
  LongChaineArg = 1;
}
void ENVOIE_OPC() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::OPC;
}

void RECEP_CLS() {
  RegEtatAlarm.store(0, std::memory_order_release);
  RegEtatStd.store(0, std::memory_order_release);
  CLR_SRQ_STB(STB_ALARME | STB_STANDARD);
}
// The trigger of an acquisition that waits for it, as the RECord TRIG
// command gives it; with nothing waiting there is nothing to trigger.
void RECEP_TRG() {
  const uint8_t etat = etat_acquisition();
  const bool enregistrement = cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1;
  if (cfg::ModeAnalyseReseau.get() == 1 || !enregistrement || (etat != 1 && etat != 2)) {
    REFUS_ITF();
    return;
  }
  FORCE_DECLENCHEMENT();
}
void RECEP_WAI() {}

// --- Status and identity --------------------------------------------------

void RECEP_SRQ_ENABLE() {
  const uint32_t n = static_cast<uint32_t>(Argument_Itf[0]);
  const uint32_t m = n & RegEtatAlarm.load(std::memory_order_acquire);
  const uint32_t before = RegValidAlarm.load(std::memory_order_relaxed);
  if (m == 0) {
    CLR_SRQ_STB(STB_ALARME);
  } else if (!(RegEtatSTB.load(std::memory_order_acquire) & STB_ALARME) && (m & ~before)) {
    SET_SRQ_STB(STB_ALARME);
  }
  RegValidAlarm.store(n, std::memory_order_release);
}
void EMIS_SRQ_ENABLE() {
  Argument_Itf[0] = static_cast<int32_t>(RegValidAlarm.load(std::memory_order_relaxed));
  LongChaineArg = 5;
}
void EMIS_SRQ_TYPE() {
  Argument_Itf[0] = static_cast<int32_t>(RegEtatAlarm.load(std::memory_order_acquire));
  LongChaineArg = 5;
  CLR_SRQ_ALARM();
}

void EMIS_ERROR() {
  Argument_Itf[0] = Erreur_Itf_Preced;
  LongChaineArg = 2;
}

void EMIS_STATUS() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::STATUS_TEXTE;
}
void EMIS_STATUS_TEXTE() {
  char lignes[4][65] = {};
  if (!STATUS_LIGNES(lignes)) {
    REFUS_ITF();
    return;
  }
  std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%.64s\n%.64s\n%.64s\n%.64s", lignes[0], lignes[1], lignes[2],
                lignes[3]);
  Argument_Itf[0] = 0;
}

void EMIS_ERSTATUS() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::ERSTATUS_TEXTE;
}
void EMIS_ERSTATUS_TEXTE() {
  if (g_erreur_reseau_pret.load(std::memory_order_acquire)) {
    std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%s", g_erreur_reseau);
    g_erreur_reseau_pret.store(0, std::memory_order_release);
  } else if (const uint8_t s = StatusFichierASignaler.exchange(0, std::memory_order_relaxed); s > kFicOk) {
    // A recording that ended on a fault: its file status and text.
    std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "FILE %u,%s", unsigned(s), TEXTE_STATUS_FICHIER(s));
  } else {
    std::strcpy(MessRenvoyer, "0");
  }
  Argument_Itf[0] = 0;
}

// The instrument number lives in the instrument record, the boards' numbers
// in their calibration memories: both are saved.
void RECEP_SERIAL() {
  ConfApp.NumeroAppareil = static_cast<uint16_t>(Argument_Itf[0]);
  for (int i = 0; i < 3; ++i) NumSerieCarte[i] = static_cast<uint16_t>(Argument_Itf[i + 1]);
  SAUVE_CONF_APPAREIL();
  ECRIT_EEPROM_BANQUE(0);
}
void EMIS_SERIAL() {
  Argument_Itf[0] = ConfApp.NumeroAppareil;
  for (int i = 0; i < 3; ++i) Argument_Itf[i + 1] = NumSerieCarte[i];
  LongChaineArg = 4;
}

void RECEP_UPGRADE() {
  // Both go through the command runner: in emulation neither the host's
  // software nor the host itself is touched.
  if (Argument_Itf[0] == 1) {
    run_command("reboot -f");
    return;
  }
  int rc = run_command("/root/5710/upgrade.sh");
  EtatUpgrade.store(rc == 0 && last_command_outcome() == CommandOutcome::ran ? 2 : 1, std::memory_order_relaxed);
}
void EMIS_UPGRADE() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::UPGRADE_TEXTE;
}
void EMIS_UPGRADE_TEXTE() {
  static const char* const kEtat[] = {"null", "error", "ok"};
  uint8_t e = EtatUpgrade.load(std::memory_order_relaxed);
  std::strcpy(MessRenvoyer, kEtat[e < 3 ? e : 1]);
  Argument_Itf[0] = 0;
}

void RECEP_KEYBLOCK() {
  const bool on = Argument_Itf[0] == 1;
  ConfBase.put<uint16_t>(cfb::VerrouClavier, on ? 1941 : 0);
  SAUVE_CONFIG(cfb::VerrouClavier);
}

// --- Setup transfer -----------------------------------------------------------

void RECEP_SENDSETUP() {
  if (cfb::TypeInterface.get() != 2 && !Prologix.load(std::memory_order_relaxed)) {
    // The binary upload exists only over TCP/IP.
    Erreur_Itf = 15;
    return;
  }
  itf_debut_upload();
}

void EMIS_READSETUP() {
  NbMessReponse = 1;
  NumMessReponse[0] = itf::BLOC_SETUP;
}
void EMIS_BLOC_SETUP() {
  static uint8_t image[kConfigSize];
  Config.read_bytes(0, image, kConfigSize);
  ENVOIE_BINAIRE_TCPIP(image, kConfigSize);
}

void APPLIQUE_SETUP_RECU(const uint8_t* image) {
  load_config_image(image, kConfigSize);
  // A new setup ends whatever acquisition or chart run was in progress.
  ConfBase.set_u8(cfb::EtatAcquisition, 0);
  ConfBase.set_u8(cfb::TracerEnCours, 0);
  SAUVE_CONFIG(cfb::EtatAcquisition, 3);
}

// --- Decimation and calibration -------------------------------------------

namespace {
constexpr int kSerieSortie[13] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
}

void RECEP_OUTSAMPLE() {
  int pos = -1;
  for (int i = 0; i < 13; ++i)
    if (kSerieSortie[i] == Argument_Itf[0]) pos = i;
  if (pos < 0) {
    REFUS_ITF();
    pos = 0;
  }
  Config.set_u8(cfg::SousEchantSortie, static_cast<uint8_t>(pos));
  SAUVE_CONFIG(cfg::SousEchantSortie, 1);
}
void EMIS_OUTSAMPLE() {
  uint8_t pos = Config.u8(cfg::SousEchantSortie);
  Argument_Itf[0] = kSerieSortie[pos < 13 ? pos : 0];
  LongChaineArg = 5;
}

// The calibration procedures themselves belong to the calibration pages;
// until they can be started from here these entries refuse, and no
// calibration event (alarm bit 8) is raised for a calibration that did not run.
void RECEP_ADJUST_GAUGE() { REFUS_ITF(); }
void RECEP_ADJUST_GAIN() { REFUS_ITF(); }
void RECEP_ADJUST_PT100() { REFUS_ITF(); }
void RECEP_ADJUST_PWM() { REFUS_ITF(); }
void RECEP_ADJUST_PT1000() { REFUS_ITF(); }

// Saves the coefficients in the working bank of every board, and in the
// factory bank too when n is not 0; the save is a calibration event.
void RECEP_ADJUST_VALID() {
  SauvegardeUsine = Argument_Itf[0] != 0 ? 1 : 0;
  ECRIT_EEPROM_AJUST_ELEC();
  SET_SRQ_ALARM(256);
}

// The status registers follow the acquisition: started (32), block kept (64).
namespace {
const acquisition_subscription on_started{AcquisitionEvent::started, [] { SET_SRQ_ALARM(32); }};
const acquisition_subscription on_block_done{AcquisitionEvent::block_done, [] { SET_SRQ_ALARM(64); }};
}  // namespace
