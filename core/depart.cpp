#include "core/depart.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition/acquis.h"
#include "acquisition/ent_hard.h"
#include "acquisition/lec_ent.h"
#include "acquisition/xilinx.h"
#include "analysis/math.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/savconf.h"
#include "config/soudure.h"
#include "config/varconf.h"
#include "core/bouclefond.h"
#include "core/it_5ms.h"
#include "core/ntp.h"
#include "core/pagegarde.h"
#include "core/tache.h"
#include "core/touche.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "platform/safe_open.h"
#include "records/fichlent.h"
#include "records/gesfile.h"
#include "remote/itf_ieee.h"
#include "remote/tcpip.h"
#include "trigger/declench.h"
#include "ui/ihmvisu.h"

std::atomic<uint8_t> TypeEcr{1};
std::atomic<uint8_t> EmulPapier{0};
std::atomic<uint8_t> ThreadValid{1};
uint32_t uidcourant = 0;
std::atomic<uint8_t> FinProgramme{0};
std::atomic<uint32_t> FinPageGarde{0};
uint8_t MiseSousTension = 0;
std::atomic<uint8_t> OnAAppuyerSurF10PuisF9{0};
uint8_t Version = 3, Release = 3, ReleaseSecondaire = 0;
char MessOption[512];
std::atomic<uint8_t> TypeIHM{0};
std::atomic<uint16_t> Info_Touche{0};
char M_PageGarde[16];
char M_NomAppareil[16] = "5710";
char M_TitreCartouch[50];
char M_Email[32];
char NomManuel[32];
char NomIconeImprimante[16] = "imprimante";
std::atomic<uint8_t> UsbEthernet{0};
uint8_t VoiesLog32 = 0;
uint8_t MaxPositionReglage = 0;
std::atomic<int> ErreurManqueFichier{0};
uint32_t VraiLongueurCyc = 0;
double DebutFenetre = 0.0, LargeurFenetre = 0.0;

namespace {
constexpr size_t kBufferOption = 512;
constexpr size_t kNameRead = 100;

// Copies at most field_size - 1 bytes of a line and terminates it.
void copy_field(char* field, size_t field_size, const char* src, size_t len) {
  size_t n = len < field_size - 1 ? len : field_size - 1;
  std::memcpy(field, src, n);
  std::memset(field + n, 0, field_size - n);
}

void append_option(const char* sep, const char* word, const char* extra = "") {
  size_t used = std::strlen(MessOption);
  std::snprintf(MessOption + used, sizeof MessOption - used, "%s%s%s", sep, word, extra);
}

size_t read_file_bounded(const char* path, char* buf, size_t max) {
  FILE* f = fopen_regular_file(path);
  if (!f) return SIZE_MAX;
  size_t n = std::fread(buf, 1, max, f);
  std::fclose(f);
  return n;
}

const char* kLanguageCodes[6] = {"fra", "eng", "deu", "esp", "ita", "swe"};

// Readable once the end was asked, so that a loop waiting on descriptors
// wakes at once (written from a signal handler: write() is safe there).
const int g_fin_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

void on_signal(int) { demande_fin_programme(); }

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool file_exists(const char* instrument_path) {
  struct stat st;
  return stat(root_path(instrument_path).c_str(), &st) == 0;
}
}  // namespace

void demande_fin_programme() {
  FinProgramme.store(1, std::memory_order_release);
  if (g_fin_fd >= 0) {
    const uint64_t one = 1;
    ssize_t r = write(g_fin_fd, &one, sizeof one);
    (void)r;
  }
}

int fin_programme_fd() { return g_fin_fd; }

void rearme_fin_programme() {
  FinProgramme.store(0, std::memory_order_release);
  uint64_t v;
  if (g_fin_fd >= 0) {
    ssize_t r = read(g_fin_fd, &v, sizeof v);
    (void)r;
  }
}

void ANALYSE_LIGNE_COMMANDE(int argc, char** argv) {
  if (argc < 2 || !argv[1] || !argv[1][0]) return;
  switch (argv[1][0]) {
    case 'A':
      TestEmulation.store(1);
      TypeEcr.store(2);
      break;
    case 'E':
      EmulPapier.store(1);
      // A second character chooses the screen, as the first would alone:
      // "EV", "ES", "EX", "EW", or "EA" (emulation at 1024 x 768).
      switch (argv[1][1]) {
        case 'A':
          TestEmulation.store(1);
          TypeEcr.store(2);
          break;
        case 'V': TypeEcr.store(0); break;
        case 'S': TypeEcr.store(1); break;
        case 'X': TypeEcr.store(2); break;
        case 'W': TypeEcr.store(3); break;
        default: break;
      }
      break;
    case 'M': CarteModelisee.store(1); break;
    case 'S': TypeEcr.store(1); break;
    case 'V': TypeEcr.store(0); break;
    case 'W': TypeEcr.store(3); break;
    case 'X': TypeEcr.store(2); break;
    default: break;
  }
  // A second character "T" asks for threaded operation, which is the only one.
}

namespace {

// The name text and the option text share one 512-byte buffer; the option
// part is upper-cased and cut to what fits. Returns the length of the name
// part that was kept.
size_t option_buffer(char (&buffer)[kBufferOption + 1], const char* name_text, size_t name_len,
                     const char* option_text, size_t option_len) {
  if (name_len > kNameRead) name_len = kNameRead;
  std::memcpy(buffer, name_text, name_len);
  if (option_len > kBufferOption - name_len) option_len = kBufferOption - name_len;
  for (size_t i = 0; i < option_len; ++i) {
    unsigned char c = static_cast<unsigned char>(option_text[i]);
    buffer[name_len + i] = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
  }
  const size_t total = name_len + option_len;
  // NULs inside the texts must not hide the keywords behind them.
  for (size_t i = 0; i < total; ++i)
    if (buffer[i] == 0) buffer[i] = ' ';
  buffer[total] = 0;
  return name_len;
}

void clear_options() {
  Rise1585 = Valid_Cal = AnnotReglable = File_Math = Valid_LCD = Chg_Couleur_Depassement = 0;
  Valid_NTP_PTP = Test_NTP = Test_Freq = SansResetXY = Debug_5710 = 0;
  cfb::CommutReseau.set(1, 0);
  Prologix.store(0);
  ModeTestTCPIP.store(0);
  MessOption[0] = 0;
}

// "PORT=n": the remote port.
void option_port(const char* buffer) {
  const char* p = std::strstr(buffer, "PORT=");
  if (!p) return;
  const char* d = p + 5;
  unsigned long port = 0;
  size_t digits = 0;
  while (d[digits] >= '0' && d[digits] <= '9' && digits < 6) port = port * 10 + unsigned(d[digits++] - '0');
  if (digits > 0 && port >= 1 && port <= 65535) {
    MaSocket.store(uint16_t(port));
    char num[8];
    std::snprintf(num, sizeof num, "%lu", port);
    append_option("_", "PORT=", num);
  } else {
    append_option("_", "PORT=");
  }
}

// "PROLOGIX=address": remote control through a GPIB gateway.
void option_prologix(const char* buffer) {
  const char* p = std::strstr(buffer, "PROLOGIX=");
  if (!p) return;
  Prologix.store(1);
  MaSocket.store(1234);
  const char* a = p + 9;
  size_t n = 0;
  while (n < 16 && a[n]) ++n;
  std::memset(AdressePrologix, 0, sizeof AdressePrologix);
  std::memcpy(AdressePrologix, a, n);
  for (size_t i = 0; i < 16; ++i)
    if (AdressePrologix[i] == ' ' || AdressePrologix[i] == '\n' || AdressePrologix[i] == '\r') AdressePrologix[i] = 0;
  AppelPrologixOK.store(0);
  append_option("_", "PROLOGIX=", AdressePrologix);
}

// The option keywords that switch one flag on.
void option_flags(const char* buffer) {
  struct Keyword {
    const char* word;
    uint8_t* flag;
    const char* sep;
  };
  static uint8_t test_remote_flag;
  const Keyword keywords[] = {
      {"RISE_15_85", &Rise1585, "_"},       {"TEST_REMOTE", &test_remote_flag, "_"},
      {"CAL", &Valid_Cal, "_"},             {"ANNOT", &AnnotReglable, "_"},
      {"MATH_FILE", &File_Math, "_"},       {"MULTI_VALID", &Valid_LCD, "-"},
      {"CHK_COLOR_OVER", &Chg_Couleur_Depassement, "-"},
      {"PTP", &Valid_NTP_PTP, "-"},         {"TEST_NTP", &Test_NTP, "-"},
      {"TEST_FREQ", &Test_Freq, "-"},       {"XY_MOD", &SansResetXY, "-"},
      {"DEBUG", &Debug_5710, "-"},
  };
  test_remote_flag = 0;
  for (const Keyword& k : keywords) {
    if (std::strstr(buffer, k.word)) {
      *k.flag = 1;
      append_option(k.sep, k.word);
    }
  }
  ModeTestTCPIP.store(test_remote_flag);
}

// The card's device models instead of the emulation buffers, with an
// optional calibration-memory fault on board 1..3.
void option_card_models(const char* buffer) {
  if (!std::strstr(buffer, "CARD_MODELS")) return;
  CarteModelisee.store(1);
  append_option("-", "CARD_MODELS");
  if (const char* p = std::strstr(buffer, "CARD_MODELS_EEPROM_FAULT=")) {
    const char d = p[25];
    if (d >= '1' && d <= '3') CarteModeleDefautEeprom.store(uint8_t(d - '0'));
  }
}

// The four lines of the name text go to their fields.
void name_lines(const char* name_text, size_t name_len) {
  const char* lines[4] = {"", "", "", ""};
  size_t lens[4] = {0, 0, 0, 0};
  size_t start = 0;
  int line = 0;
  for (size_t i = 0; i <= name_len && line < 4; ++i) {
    if (i == name_len || name_text[i] == '\n' || name_text[i] == 0) {
      lines[line] = name_text + start;
      lens[line] = i - start;
      if (lens[line] && lines[line][lens[line] - 1] == '\r') --lens[line];
      ++line;
      start = i + 1;
      if (i < name_len && name_text[i] == 0) break;
    }
  }
  copy_field(M_PageGarde, sizeof M_PageGarde, lines[0], lens[0]);
  if (lens[1] > 0) copy_field(M_NomAppareil, sizeof M_NomAppareil, lines[1], lens[1]);
  else copy_field(M_NomAppareil, sizeof M_NomAppareil, "5710", 4);
  copy_field(M_TitreCartouch, sizeof M_TitreCartouch, lines[2], lens[2]);
  copy_field(M_Email, sizeof M_Email, lines[3], lens[3]);
}

// What the device name and the start-page text make of the model.
void model_from_names() {
  ImprimanteExterne = (M_NomAppareil[0] == 'K' || std::strstr(M_NomAppareil, "6204") ||
                       std::strstr(M_NomAppareil, "6216"))
                          ? 1
                          : 0;
  if (ImprimanteExterne) {
    Enregistreur = 1;
    std::snprintf(NomIconeImprimante, sizeof NomIconeImprimante, "printer");
  }
  Firme = std::strstr(M_PageGarde, "CORV") ? 0 : 1;
  const uint8_t lang = cfb::LangueIHM.get() < 6 ? cfb::LangueIHM.get() : 1;
  if (Firme == 0) std::snprintf(NomManuel, sizeof NomManuel, "not5710%s.pdf", kLanguageCodes[lang]);
  else std::snprintf(NomManuel, sizeof NomManuel, "notgeneng.pdf");
}

}  // namespace

void ANALYSE_OPTION(const char* name_text, size_t name_len, const char* option_text, size_t option_len) {
  char buffer[kBufferOption + 1] = {};
  name_len = option_buffer(buffer, name_text, name_len, option_text, option_len);
  clear_options();
  option_port(buffer);
  option_prologix(buffer);
  option_flags(buffer);
  option_card_models(buffer);
  name_lines(name_text, name_len);
  model_from_names();
}

void LECTURE_OPTION() {
  char name[kNameRead];
  size_t name_len = read_file_bounded("name.dat", name, sizeof name);
  if (name_len == SIZE_MAX) return;  // no name text: no option, model "5710"
  char options[kBufferOption];
  size_t option_len = read_file_bounded("option.dat", options, sizeof options);
  if (option_len == SIZE_MAX) option_len = 0;
  ANALYSE_OPTION(name, name_len, options, option_len);
}

void CALCUL_VERSION(char* text) {
  std::strcpy(text, " 1.0");
  text[1] = char('0' + Version % 10);
  text[3] = char('0' + Release % 10);
  size_t len = 4;
  if (ReleaseSecondaire != 0) len += size_t(std::sprintf(text + len, ".%-1d", ReleaseSecondaire));
  std::memcpy(text + len, MessOption, std::strlen(MessOption) + 1);
}

bool TEST_EMULATION_TARDIVE() {
  static unsigned passes = 0;  // remote-control thread only
  if (passes > 1000) return false;
  if (++passes > 1000 && Compteur_IT625.load(std::memory_order_relaxed) == 0)
    Emulation.store(1, std::memory_order_release);
  return passes <= 1000;
}

void DEMAR_DEPART() {
  FinDemarrage.store(0, std::memory_order_release);
  run_command("rm -f /var/ftp/Postscriptfile.ps");
  run_command("echo 1 >/var/log/demarok");
  run_command("chmod 111 /var/empty/sshd");

  PresenceDD = file_exists("/var/Onnapasmonterledisque") ? 0 : 1;
  Valid_edit = file_exists("/root/5710/nedit") ? 0 : 1;
  Possible_ntp = file_exists("/usr/sbin/ntpdate") ? 1 : 0;

  INIT_EMUL_TETE();
  RECUP_CONF_APPAREIL();

  char cwd[128];
  if (getcwd(cwd, sizeof cwd - 1) && std::strlen(cwd) + 2 <= sizeof ReperCourant)
    std::snprintf(ReperCourant, sizeof ReperCourant, "%s/", cwd);
  else
    std::snprintf(ReperCourant, sizeof ReperCourant, "./");

  XILINX();

  run_command("xset s off ");
  run_command("xset dpms 0,0,0");
  run_command("xset -dpms");
  run_command("xsetroot -cursor_name left_ptr");

  LEC_DISQUEDUR();
  if (Emulation.load() == 1) {
    ThreadValid.store(1);
    cfb::LangueIHM.set(0);
  }
  VoiesLog32 = 1;

  INIT_DATE();
  MaxPositionReglage = 3;
  ErreurManqueFichier.store(LEC_POLICE());
  DEPART_POUBELLE();
  INIT_MATH();
  cfb::SupportCourant.set(1);

  const uint16_t key = LECTURE_TOUCHE_PC();
  if (key == 2000 || key == 9) {
    SAUVE_CONFIG_ERREUR();
    REINITIALISER_CONFIG();
    ConfBase.fill(0);
  }

  INIT_ATTENUATEUR();
  INIT_SOUDURE_FROIDE();
  INITIALISE_MOTEUR();
  RECUP_CONF_TOTAL();
  RESET_ETALON();
  INIT_TOOLBAR();
  REINIT_RECAPPP();
  INIT_LUMIERE();
  RESET_LED_LCD();
  LEC_ETHER();
  INIT_NTP();

  TypeSon.store(7);
  UsbEthernet.store(1);
  // The remote port opens before the start page is drawn, so that the page
  // can say when it could not.
  Demarrage_socket();
  FinDemarrage.store(1, std::memory_order_release);
}

void THREAD_TCPIP() {
  DEMAR_DEPART();
  BOUCLE_TCPIP();
}

void DEMARRE_TCPIP() {
  start_program_thread(THREAD_TCPIP, "xx57-remote");
  start_program_thread(THREAD_USB, "xx57-usb");
}

namespace {

void process_setup() {
  install_signal_handlers();
  run_command("rmdir //var//ftp//UsbKey//");
  // Files and folders the program creates are writable by their owner only.
  umask(022);
  uidcourant = getuid();
  VraiLongueurCyc = 1000;
  AttenteResetAppareil.store(2000);
  TypeEcr.store(1);
  EmulPapier.store(0);
  TestEmulation.store(0);
  ThreadValid.store(1);
}

// Command line, option files, screen, start-page background.
void options_and_screen(int argc, char** argv) {
  ANALYSE_LIGNE_COMMANDE(argc, argv);
  LECTURE_OPTION();
  INIT_VAR_IMPRIMANTE_DEBUT();
  INIT_ECRAN();
  chart_draws_offscreen = false;  // without a screen the chart keeps only its remote copy
  DEFINI_COULEUR();
  FinPageGarde.store(50);
  FOND_PAGE_GARDE();
}

// The start-up work runs in the remote-control thread; progress meanwhile.
void start_up_work() {
  DEMARRE_TCPIP();
  ATTENTE_DEMARRAGE();
  while (!FinDemarrage.load(std::memory_order_acquire)) clock_sleep_us(10000);
}

// Record base name kept in the base block; the replay window reset.
void restore_record_name() {
  if (cfb::LgNomBaseEnAttente.get() == 12) {
    for (size_t i = 0; i < 12; ++i) Config.set_u8(cfg::NomFichierEnreg + i, ConfBase.u8(cfb::NomBaseEnAttente + i));
    Config.set_u8(cfg::NomFichierEnreg + 13, 12);  // its length byte
    SAUVE_CONFIG(cfg::NomFichierEnreg, 15);
  }
  cfb::LgNomBaseEnAttente.set(0);
  SAUVE_CONFIG(kConfBaseImageOffset + 311, 1);
  DebutFenetre = 0.0;
  LargeurFenetre = cMaxFenetre;
}

struct RunState {
  uint8_t etat, tracer;
};

// The run state left by the previous run, cleared for this one.
RunState take_run_state() {
  const RunState saved{ConfBase.u8(cfb::EtatAcquisition), ConfBase.u8(cfb::TracerEnCours)};
  ConfBase.set_u8(cfb::EtatAcquisition, 0);
  ConfBase.set_u8(cfb::TracerEnCours, 0);
  SAUVE_CONFIG(kConfBaseImageOffset + 2, 10);
  TypeIHM.store(0);
  // FinProgramme is still 0 unless a signal already asked for the end, which
  // must not be forgotten.
  return saved;
}

// Storage settings of the emulated instrument, and the working directories
// of the three storage selections.
void storage_settings() {
  if (Emulation.load() == 1) {
    cfb::CheminsValides.set(9876);
    const char dd[10] = {'/', 'd', 'd', '1', '/', 'd', 'd', '2', '/', 0};
    ConfBase.write_bytes(cfb::CheminsSupport, dd, sizeof dd);
    const char cle[10] = {'/', 'c', 'l', 'e', 'u', 's', 'b', '1', '/', 0};
    ConfBase.write_bytes(699, cle, sizeof cle);
    char demo[124] = {};
    std::snprintf(demo, sizeof demo, "Emulated recorder: inputs are simulated waveforms.");
    ConfBase.write_bytes(312, demo, sizeof demo);
    ConfBase.set_u8(437, 0);
  }
  for (uint8_t support : {0, 2, 1}) {
    ConfBase.set_u8(442, support);
    ALLER_VER();
  }
}

// A chart or an acquisition that a power cut interrupted starts again.
void resume_after_power_cut(const RunState& saved) {
  if (Config.u8(cfg::ModeMemoire) == 0 && saved.tracer != 0) {
    RAZ_PAGE();
    T_DECLEN();
    T_TRACER();
    FinPageGarde.store(0);
  } else if (saved.etat != 0) {
    if (ESPACE_LIBRE() > 1000) {
      RAZ_PAGE();
      T_TRACER();
      if (saved.etat == 3 && etat_acquisition() != 3) FORCE_DECLENCHEMENT();
      FinPageGarde.store(0);
    }
  }
}

void new_year_page() {
  const time_t now = time_t(clock_now().sec);
  struct tm lt;
  localtime_r(&now, &lt);
  if (lt.tm_mon == 0 && lt.tm_mday >= 1 && lt.tm_mday <= 9 && lt.tm_year + 1900 >= 2011) {
    AFF_NOUVEL_AN();
    FinPageGarde.store(200);
  }
}

// Threads joined, state persisted, settings and marker files written.
void end_program() {
  FIN_TCPIP();
  if (OnAAppuyerSurF10PuisF9.load() != 3) run_command("echo 2 >/var/log/ret");
  ATTENTE_MILLISEC(200);
  join_program_threads();
  // A slow record still open gets its last words, trailer and seal: the
  // tick that fills it has stopped.
  FERMER_FICHIER_LENT();
  APPLIQUE_DEMANDE_SAUVE_ETAT();
  if (Emulation.load() == 1) SAUV_CONF_EMUL();
  persist_emulated_store_now();
}

}  // namespace

int xx57_main(int argc, char** argv) {
  process_setup();
  options_and_screen(argc, argv);
  start_up_work();
  DEMARRAGE_IT();  // the shared sample block
  restore_record_name();
  const RunState saved = take_run_state();
  PAGEGARDE();
  storage_settings();
  // Keyboard lock banner; power-on event.
  if (ConfBase.get<uint16_t>(cfb::VerrouClavier) == 1941) AFFICHE_BLOCAGE_CLAVIER();
  if (MiseSousTension == 0) SET_SRQ_STD(128);
  resume_after_power_cut(saved);
  // Pending key, vertical font; the new-year page.
  Info_Touche.store(0);
  CALCUL_POLICE_VER();
  new_year_page();
  // The time base and the background loop, until the end is asked.
  BOUCLE_TACHE_DE_FOND();
  ++MiseSousTension;
  end_program();
  return 0;
}
