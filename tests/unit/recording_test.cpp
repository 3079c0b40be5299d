// Real-time recording to disk: the rate table, automatic names, folders,
// limits, file-mode pre-trigger, a full disk, a ring overrun, notes and
// text files, driven frame by frame through the ring and the writer.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/frame_consumers.h"
#include "acquisition/t_acquis.h"
#include "core/depart.h"
#include "harness.h"
#include "platform/card.h"
#include "platform/root.h"
#include "records/gesfile.h"
#include "records/record_format.h"
#include "remote/itf_ieee.h"
#include "remote/itf_pars.h"
#include "remote_support.h"
#include "timebase_fixture.h"
#include "trigger/declench.h"
#include "ui/afftxtc.h"

namespace fs = std::filesystem;

namespace {

class Recording : public SamplePathTest {
 protected:
  void SetUp() override {
    SamplePathTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    ::umask(022);
    charger_messages();
    root_ = xx57test::make_temp_dir("rec");
    set_root_dir(root_);
    fs::create_directories(root_ + "/var/ftp/HD");
    fs::create_directories(root_ + "/cle");
    cfg::NomFichierEnreg.set_text(0, "File_Record_");
    Config.set_u8(cfg::NomFichierEnreg.at(0) + 13, 12);
    cfg::PeriodeMemoire.set(7);
    for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
    cfg::LimiteFichier.set(1);
    cfg::SansLimiteFichier.set(1);
    cfg::VitessePapier.set(12);
    cfb::LangueIHM.set(1);
    voies(2, true);
    NomParDate.store(0);
    Emulation.store(0);  // the board's own rates count as themselves
    gesfile_test::limite_octets(0);
    gesfile_test::taille_anneau(0);
    gesfile_test::espace_libre(-2);
    k_ = 0;
  }
  void TearDown() override {
    if (AcquFichierEnCours.load()) FERMETURE_FICHIER_DIRECT();
    gesfile_test::limite_octets(0);
    gesfile_test::taille_anneau(0);
    gesfile_test::espace_libre(-2);
    set_etat_acquisition(0);
    restore_root_dir();
    fs::remove_all(root_);
    remote_reset_all();
    SamplePathTest::TearDown();
  }
  // The first n inputs on the screen, and the logic word.
  static void voies(int n, bool logique) {
    tOnOff set{};
    for (int c = 0; c < n; ++c) AJOUT_ONOFF(set, unsigned(c));
    cfg::OnOffEcran.set(set);
    cfg::ValidLogique.set(logique ? 1 : 0);
    cfg::NbVoiesLogiques.set(logique ? 4 : 0);
  }
  static void mode(int memoire, int fichier) {
    cfg::ModeMemoire.set(uint8_t(memoire));
    cfg::ModeFichier.set(uint8_t(fichier));
  }
  // One frame of ramps: input c holds k * 3 + c, the logic word k.
  void trame() {
    for (int c = 0; c < 36; ++c) TabAcquisition[c] = uint16_t(k_ * 3 + uint32_t(c));
    TabAcquisition[kLogicEntry] = uint16_t(k_);
    ++k_;
    SAUVE_DATA_FIC();
  }
  // n frames, the writer running every `pas` frames.
  void trames(int n, int pas = 200) {
    for (int i = 0; i < n; ++i) {
      trame();
      if (pas > 0 && (i + 1) % pas == 0) SAUVER_FICHIER_DIRECT();
    }
  }
  static void remote_on() {
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
  }
  std::string fichier() const { return root_path(NomFichierCourantAvecDrive); }
  // Frame f's first input and logic word as read back.
  static void verifier_rampe(const std::string& chemin, uint32_t premier, uint64_t attendu_trames) {
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
    ASSERT_EQ(info.trames, attendu_trames);
    rec::SourceFichier src(chemin);
    std::vector<uint16_t> m(info.mots_par_trame);
    for (uint64_t f = 0; f < info.trames; ++f) {
      ASSERT_TRUE(rec::lire_trame(src, info, f, m.data()));
      const uint32_t k = premier + uint32_t(f);
      ASSERT_EQ(m[0], uint16_t(k * 3)) << "frame " << f;
      ASSERT_EQ(m.back(), uint16_t(k)) << "frame " << f;
    }
  }
  std::string root_;
  uint32_t k_ = 0;
};

void toucher(const std::string& chemin, const std::string& contenu = "keep") {
  std::ofstream(chemin, std::ios::binary) << contenu;
}

}  // namespace

// --- Rate table ------------------------------------------------------------------

struct CasTaux {
  int disque, format, memoire, fichier, periode, nb_voies;
  bool logique;
  int attendu;
  const char* quoi;
};

TEST_F(Recording, RateTableBoundaries) {
  const CasTaux cas[] = {
      {0, 0, 1, 0, 9, 3, true, 0, "4000 w/s on the disk"},
      {1, 0, 0, 0, 9, 3, true, 2, "4000 w/s on the key, direct (2000)"},
      {1, 0, 0, 0, 9, 2, false, 0, "2000 w/s on the key, direct: the limit itself"},
      {1, 0, 0, 0, 9, 3, false, 2, "3000 w/s on the key, direct"},
      {0, 1, 0, 0, 9, 1, false, 0, "text, 1000 w/s"},
      {0, 1, 0, 0, 9, 2, false, 2, "text, 2000 w/s"},
      {0, 0, 0, 0, 7, 36, true, 0, "37 words at 200 us, direct: 185000"},
      {0, 0, 0, 0, 6, 19, true, 0, "20 words at 100 us, direct: 200000"},
      {0, 0, 0, 0, 6, 20, true, 2, "21 words at 100 us, direct: 210000"},
      {0, 0, 1, 0, 4, 24, false, 0, "24 words at 20 us, memory: 1.2 M"},
      {0, 0, 1, 0, 4, 25, false, 2, "25 words at 20 us, memory"},
      {1, 0, 1, 1, 7, 4, false, 0, "20000 w/s on the key, file mode"},
      {1, 0, 1, 1, 7, 5, false, 2, "25000 w/s on the key, file mode"},
      {0, 2, 1, 1, 4, 24, false, 0, "sealed counts as binary"},
  };
  for (const CasTaux& c : cas) {
    cfg::DisqueEnreg.set(uint8_t(c.disque));
    cfg::TypeFichierTexte.set(uint8_t(c.format));
    mode(c.memoire, c.fichier);
    cfg::PeriodeMemoire.set(uint8_t(c.periode));
    voies(c.nb_voies, c.logique);
    EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), c.attendu) << c.quoi;
  }
}

TEST_F(Recording, ChartSpeedAndExternalClock) {
  mode(0, 0);
  voies(36, true);
  cfg::PeriodeMemoire.set(4);  // far too fast
  cfg::TracerTexte.set(0);
  cfg::VitessePapier.set(18);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 1);
  cfg::TracerTexte.set(1);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 2);
  cfg::EchantExterne.set(1);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 0);  // only the chart test applies
  cfg::TracerTexte.set(0);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 1);
  cfg::ModeAnalyseReseau.set(1);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 0);
  // In emulation the fastest rate is the software tick's 200 us.
  cfg::ModeAnalyseReseau.set(0);
  cfg::EchantExterne.set(0);
  mode(1, 0);
  voies(25, false);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 2);
  Emulation.store(1);
  EXPECT_EQ(VALIDITE_ECHANT_FLOPPY(), 0);
  Emulation.store(0);
}

// --- Names -----------------------------------------------------------------------

TEST_F(Recording, NamesByBaseAndCounter) {
  const std::string hd = root_ + "/var/ftp/HD/";
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "File_Record_0001");
  toucher(hd + "File_Record_0001.rec");
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "File_Record_0002");
  toucher(hd + "file_record_0042.REC");  // compared without regard to case
  toucher(hd + "File_Record_0100.txt");  // another format
  toucher(hd + "File_Record_9000x.rec");  // not a counter name
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "File_Record_0043");
  ASSERT_TRUE(CALCUL_NOM_DU_FICHIER());
  EXPECT_STREQ(NomFichierCourantAvecDrive, "/var/ftp/HD/File_Record_0043.rec");
  cfg::TypeFichierTexte.set(1);
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "File_Record_0101");
}

TEST_F(Recording, CounterRollsOverIntoTheBaseName) {
  const std::string hd = root_ + "/var/ftp/HD/";
  toucher(hd + "File_Record_9999.rec");
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "File_Record00001");
  EXPECT_EQ(cfg::NomFichierEnreg.text(0).substr(0, 12), "File_Record0");
  toucher(hd + "File_Record09999.rec");
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "File_Record10001");
}

TEST_F(Recording, NamesByDate) {
  NomParDate.store(1);
  struct tm t {};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 10;
  t.tm_min = 30;
  t.tm_sec = 7;
  clock_.set_us(int64_t(timegm(&t)) * 1000000);
  char b[17];
  CALCUL_NOM_PAR_DATE(b, 1, 0);
  EXPECT_STREQ(b, "26_12_05.10.3007");
  CALCUL_NOM_PAR_DATE(b, 0, 1);
  EXPECT_STREQ(b, "26_12_05.10.30l0");
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "26_12_05.10.30r1");
  const std::string hd = root_ + "/var/ftp/HD/";
  toucher(hd + "26_12_05.10.30r9.rec");
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "26_12_05.10.30rA");  // no 17th character
  toucher(hd + "26_12_05.10.30ry.rec");                 // case folded: Y
  ASSERT_TRUE(RECHERCHE_NOM_AUTOMAT());
  EXPECT_STREQ(NomFichierCourant, "26_12_05.10.30rZ");
  toucher(hd + "26_12_05.10.30rZ.rec");
  EXPECT_FALSE(RECHERCHE_NOM_AUTOMAT());  // used up for this minute
}

TEST_F(Recording, FoldersStayUnderTheDrive) {
  struct {
    const char* rep;
    int disque;
    const char* attendu;
  } cas[] = {
      {"", 0, "/var/ftp/HD"},
      {"essais", 0, "/var/ftp/HD/essais"},
      {"a/b/", 1, "/cle/a/b"},
      {"..", 0, ""},
      {"a/../../etc", 0, ""},
      {"a\\..\\b", 0, ""},
      {"/FolderREC/", 0, "/var/ftp/HD/FolderREC"},  // the stored form
      {"/etc", 0, "/var/ftp/HD/etc"},                // still under the drive
      {"//a/./b", 1, "/cle/a/b"},
      {"ok", 2, ""},
  };
  for (const auto& c : cas) {
    cfg::RepertoireEnreg.set_text(0, c.rep);
    EXPECT_EQ(REPERTOIRE_ENREG(c.disque), c.attendu) << c.rep;
  }
  cfg::RepertoireEnreg.set_text(0, std::string(240, 'a'));
  EXPECT_EQ(REPERTOIRE_ENREG(0), "");
  // A refused folder gives "Name error" and creates nothing.
  cfg::RepertoireEnreg.set_text(0, "../../tmp");
  mode(0, 0);
  OUVERTURE_FICHIER_DIRECT();
  EXPECT_EQ(StatusFloppy.load(), 5);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_STREQ(TEXTE_STATUS_FICHIER(5), "Name error");
}

TEST_F(Recording, KeyNamesLoseAccents) {
  char p[64] = "/cle/\xe9t\xe9_\xe0\\x\xff";
  VERIF_NOM_DOS(p);
  EXPECT_STREQ(p, "/cle/ete_a-x-");
  char q[64] = "/var/ftp/HD/\xe9";
  VERIF_NOM_DOS(q);
  EXPECT_STREQ(q, "/var/ftp/HD/\xe9");
  Valid_ISO_DOS.store(1);
  char r[64] = "/cle/\xe9";
  VERIF_NOM_DOS(r);
  EXPECT_STREQ(r, "/cle/\xe9");
  Valid_ISO_DOS.store(0);
}

TEST_F(Recording, ExistingRecordIsNeverTouched) {
  const std::string hd = root_ + "/var/ftp/HD/";
  toucher(hd + "File_Record_0001.rec", "precious");
  mode(0, 0);
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  EXPECT_STREQ(NomFichierCourant, "File_Record_0002");
  trames(10);
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(xx57test::read_file(hd + "File_Record_0001.rec"), "precious");
  struct stat st {};
  ASSERT_EQ(::stat((hd + "File_Record_0002.rec").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  verifier_rampe(hd + "File_Record_0002.rec", 0, 10);
}

TEST_F(Recording, FileModeAtTheCardsRatesCopiesTheCardTheAcquisitionCommands) {
  // On the external clock a file-mode record takes its frames from the card
  // memory; the acquisition commands the card, never the recording.
  mode(1, 1);
  cfg::EchantExterne.set(1);
  ComAcq.set_word(32, 0);
  OUVERTURE_FICHIER_DIRECT();
  cfg::EchantExterne.set(0);
  EXPECT_EQ(AcquFichierEnCours.load(), 1);
  EXPECT_EQ(EnregFichierRapide.load(), 1);
  EXPECT_EQ(StatusFloppy.load(), kFicOk);
  EXPECT_EQ(ComAcq.word(32) & 1, 0u);
  EXPECT_EQ(AcquisRapide.load(), 0);
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(EnregFichierRapide.load(), 0);
  // The tick's own rates record in file mode as before.
  OUVERTURE_FICHIER_DIRECT();
  EXPECT_EQ(AcquFichierEnCours.load(), 1);
  EXPECT_EQ(EnregFichierRapide.load(), 0);
}

// --- Limits ------------------------------------------------------------------------

// A recording that ends on its limit with the drive nearly full says the
// drive is full: below 1000 free bytes the status is 7.
TEST_F(Recording, AnEndWithFewerThanAThousandFreeBytesIsDiskFull) {
  struct Cas {
    int64_t libre_a_la_fin;  // -2: the drive's real figure
    uint8_t status;
  } cas[] = {{999, kFicDisquePlein}, {0, kFicDisquePlein}, {1000, kFicPlein}, {-2, kFicPlein}};
  remote_on();
  EXPECT_EQ(remote_error_of("FILE:LENGth 1,KSample"), 0);
  mode(0, 0);
  voies(1, true);
  for (const auto& c : cas) {
    SCOPED_TRACE(c.libre_a_la_fin);
    gesfile_test::espace_libre(-2);
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    gesfile_test::espace_libre(c.libre_a_la_fin);
    trames(1500, 64);
    gesfile_test::espace_libre(-2);
    EXPECT_EQ(AcquFichierEnCours.load(), 0);
    EXPECT_EQ(StatusFloppy.load(), c.status);
    EXPECT_EQ(LigneStatFichier[0], TEXTE_STATUS_FICHIER(c.status));
    StatusFloppy.store(0);
  }
}

TEST_F(Recording, LengthOneKSampleStopsAtExactlyThousandFrames) {
  remote_on();
  EXPECT_EQ(remote_error_of("FILE:LENGth 1,KSample"), 0);
  EXPECT_EQ(cfg::SansLimiteFichier.get(), 0);
  EXPECT_EQ(cfg::LimiteFichier.get(), 1);
  EXPECT_EQ(cfg::UniteLimiteFichier.get(), 0);
  mode(0, 0);
  voies(1, true);  // 2 words per frame
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  const std::string chemin = fichier();
  trames(1500, 64);
  EXPECT_EQ(StatusFloppy.load(), 6);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_STREQ(TEXTE_STATUS_FICHIER(6), "Full File");
  EXPECT_EQ(LigneStatFichier[0], "Full File");
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.fin_donnees - info.longueur_entete, 4000u);
  verifier_rampe(chemin, 0, 1000);
}

TEST_F(Recording, RemoteFileSettings) {
  remote_on();
  EXPECT_EQ(remote_error_of("FILE:NAMe SECURE,'ESSAI'"), 0);
  EXPECT_EQ(cfg::TypeFichierTexte.get(), 2);
  EXPECT_EQ(cfg::NomFichierEnreg.text(0).substr(0, 12), "ESSAI_______");
  EXPECT_EQ(remote_exchange("FILE:NAMe ?\n"), ":FILE:NAME SECURE,'ESSAI_______'\n");
  EXPECT_EQ(remote_error_of("FILE:NAMe TEXte,'a b/c'"), 0);
  EXPECT_EQ(cfg::NomFichierEnreg.text(0).substr(0, 12), "a_b_c_______");
  EXPECT_EQ(remote_error_of("FILE:LENGth 0,KSample"), 0);
  EXPECT_EQ(cfg::SansLimiteFichier.get(), 1);
  EXPECT_EQ(remote_exchange("FILE:LENGth ?\n"), ":FILE:LENGTH   0,KSample\n");
  EXPECT_EQ(remote_error_of("FILE:LENGth 20,MSample"), 0);
  EXPECT_EQ(remote_exchange("FILE:LENGth ?\n"), ":FILE:LENGTH  20,MSample\n");
  EXPECT_NE(remote_error_of("FILE:LENGth 1001,KSample"), 0);  // out of range
  EXPECT_EQ(cfg::LimiteFichier.get(), 20);
  EXPECT_EQ(remote_error_of("FILE:PRETrig 40"), 0);
  EXPECT_EQ(remote_error_of("FILE:PRETrig 500"), 0);  // accepted, ignored
  EXPECT_EQ(remote_exchange("FILE:PRETrig ?\n"), ":FILE:PRETRIG  40\n");
}

// --- File mode pre-trigger -------------------------------------------------------

TEST_F(Recording, PreTriggerBeforeTheRingWrapped) {
  mode(1, 1);
  voies(2, true);
  cfg::PreTrigFichier.set(10);
  set_etat_acquisition(1);
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  const std::string chemin = fichier();
  trames(4000);  // waiting for the trigger: nothing is written
  rec::InfoRecord info;
  set_etat_acquisition(3);
  CALCUL_PointFlopLec();
  trames(500);
  FERMETURE_FICHIER_DIRECT();
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.entete.position_trigger, 4000u);
  verifier_rampe(chemin, 0, 4500);
}

TEST_F(Recording, PreTriggerAfterTheRingWrapped) {
  mode(1, 1);
  voies(2, true);  // 3 words per frame
  cfg::PreTrigFichier.set(1);
  gesfile_test::taille_anneau(4000 * 3);
  set_etat_acquisition(2);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  trames(5500);
  EXPECT_EQ(UnTourMemFichier.load(), 1);
  set_etat_acquisition(3);
  CALCUL_PointFlopLec();
  trames(300);
  FERMETURE_FICHIER_DIRECT();
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.entete.position_trigger, 1000u);
  verifier_rampe(chemin, 4500, 1300);
}

TEST_F(Recording, PreTriggerLargerThanTheRingIsClamped) {
  mode(1, 1);
  voies(2, true);
  cfg::PreTrigFichier.set(10);
  gesfile_test::taille_anneau(4000 * 3);
  set_etat_acquisition(2);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  trames(20000);
  set_etat_acquisition(3);
  CALCUL_PointFlopLec();
  trames(100);
  FERMETURE_FICHIER_DIRECT();
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.entete.position_trigger, 3000u);  // three quarters of the ring
  verifier_rampe(chemin, 17000, 3100);
}

// --- Faults -------------------------------------------------------------------------

TEST_F(Recording, DiskFullClosesASealedReadableRecord) {
  mode(1, 1);
  voies(2, true);
  cfg::TypeFichierTexte.set(2);
  set_etat_acquisition(2);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  gesfile_test::limite_octets(LongEntete + 6 * 5000 + 1);  // room for 5000 frames and a byte
  trames(10);
  set_etat_acquisition(3);
  CALCUL_PointFlopLec();
  trames(100);
  ASSERT_EQ(AJOUT_NOTE_ENREG("first"), 0);
  ASSERT_EQ(AJOUT_NOTE_ENREG("second"), 0);
  trames(20000);
  EXPECT_EQ(StatusFloppy.load(), 7);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_EQ(etat_acquisition(), 0);  // the file-mode acquisition ends
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_TRUE(info.scelle);
  ASSERT_EQ(info.annotations.size(), 2u);
  EXPECT_EQ(info.annotations[0].texte, "first");
  EXPECT_EQ(info.annotations[0].genre, 1u);
  EXPECT_EQ(info.annotations[0].trait, 1);
  EXPECT_EQ(info.annotations[0].position, 100u * 3);
  // The trailer took the room of whole frames at the end.
  EXPECT_LE(fs::file_size(chemin), LongEntete + 6 * 5000 + 1u);
  verifier_rampe(chemin, 10, info.trames);
  EXPECT_GT(info.trames, 4900u);
}

TEST_F(Recording, OverrunCutsAtTheLastConsistentFrame) {
  mode(0, 0);
  voies(2, true);
  gesfile_test::taille_anneau(1000 * 3);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  trames(300, 300);   // written
  trames(1500, 0);    // the writer stalls: the ring overflows
  EXPECT_EQ(ErreurFloppy.load(), 1);
  SAUVER_FICHIER_DIRECT();
  EXPECT_EQ(StatusFloppy.load(), 3);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_EQ(LigneStatFichier[0], "Disk Error");
  verifier_rampe(chemin, 0, 1300);  // 300 written + a whole ring, continuous
}

TEST_F(Recording, NotesAreLimitedTo431) {
  mode(1, 1);
  voies(1, false);
  set_etat_acquisition(2);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  EXPECT_EQ(AJOUT_NOTE_ENREG("too early"), 3);  // before the trigger
  set_etat_acquisition(3);
  CALCUL_PointFlopLec();
  trames(50);
  for (int i = 0; i < 431; ++i) ASSERT_EQ(AJOUT_NOTE_ENREG(("n" + std::to_string(i)).c_str()), 0) << i;
  EXPECT_EQ(AJOUT_NOTE_ENREG("one too many"), 3);
  EXPECT_EQ(cfb::TexteLibre.text(0), "n430");
  FERMETURE_FICHIER_DIRECT();
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.annotations.size(), 431u);
  EXPECT_EQ(info.entete.longueur_annot, 431u * 152);
}

TEST_F(Recording, PostTriggerCountEndsTheFileModeAcquisition) {
  mode(1, 1);
  voies(1, false);
  cfg::PostTrigFichier.set(1);
  set_etat_acquisition(2);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  EXPECT_EQ(NombrePosTrigger.load(), 1000u);
  set_etat_acquisition(3);
  CALCUL_PointFlopLec();
  trames(100);
  set_etat_acquisition(4);  // the stop condition held
  trames(1200);
  EXPECT_EQ(etat_acquisition(), 5);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.trames, 1100u);
}

// --- Text files ------------------------------------------------------------------

TEST_F(Recording, TextFileHeadersAndDecimalComma) {
  struct {
    int langue;
    const char* trigger;
    const char* datation;
    const char* temps1;
  } cas[] = {{0, "Trigger:\t", "Datation:\t", "0,010000\t"}, {1, "Trigger:\t", "Dating:\t", "0.010000\t"}};
  for (const auto& c : cas) {
    cfb::LangueIHM.set(uint8_t(c.langue));
    k_ = 0;
    cfg::TypeFichierTexte.set(1);
    cfg::PeriodeMemoire.set(12);  // 10 ms: 200 words per second
    mode(0, 0);
    voies(1, true);
    cfg::NomVoie.set_text(0, "Volt in", ' ');
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    const std::string chemin = fichier();
    EXPECT_NE(chemin.find(".txt"), std::string::npos);
    trames(20, 5);
    FERMETURE_FICHIER_DIRECT();
    const std::string t = xx57test::read_file(chemin);
    std::vector<std::string> lignes;
    for (size_t p = 0; p < t.size();) {
      const size_t e = t.find("\r\n", p);
      ASSERT_NE(e, std::string::npos);
      lignes.push_back(t.substr(p, e - p));
      p = e + 2;
    }
    ASSERT_EQ(lignes.size(), 23u);
    EXPECT_EQ(lignes[0].rfind(c.trigger, 0), 0u) << lignes[0];
    EXPECT_NE(lignes[1].find("10 ms"), std::string::npos) << lignes[1];
    EXPECT_EQ(lignes[2].rfind(c.datation, 0), 0u) << lignes[2];
    EXPECT_NE(lignes[2].find("Voltin\t"), std::string::npos) << lignes[2];
    EXPECT_EQ(lignes[4].rfind(c.temps1, 0), 0u) << lignes[4];
    // Frame 1: logic word 1, four logic bits.
    EXPECT_EQ(lignes[4].substr(lignes[4].size() - 8), "1\t0\t0\t0\t") << lignes[4];
  }
}

// --- Gap-free ---------------------------------------------------------------------

// 36 inputs and the logic word at 200 us for 60 s, the writer running
// every 40 ms except for a 2 s stall: every frame is on disk.
TEST_F(Recording, TwoSecondStallLosesNothing) {
  mode(0, 0);
  voies(36, true);
  cfg::PeriodeMemoire.set(7);
  ASSERT_EQ(VALIDITE_ECHANT_FLOPPY(), 0);
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  const std::string chemin = fichier();
  constexpr int kTrames = 60 * 5000;
  for (int i = 0; i < kTrames; ++i) {
    trame();
    const bool cale = i >= 20 * 5000 && i < 22 * 5000;
    if (!cale && (i + 1) % 200 == 0) SAUVER_FICHIER_DIRECT();
  }
  EXPECT_EQ(ErreurFloppy.load(), 0);
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(StatusFloppy.load(), 0);
  verifier_rampe(chemin, 0, kTrames);
}

// --- Faults of the drive, made for real -------------------------------------------

namespace {
// A real short write: the kernel stops the file at a size limit with EFBIG,
// after a partial write, as a full drive does with ENOSPC.
class LimiteTaille {
 public:
  explicit LimiteTaille(uint64_t octets) {
    ::getrlimit(RLIMIT_FSIZE, &avant_);
    ancien_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = avant_;
    r.rlim_cur = rlim_t(octets);
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~LimiteTaille() {
    ::setrlimit(RLIMIT_FSIZE, &avant_);
    std::signal(SIGXFSZ, ancien_);
  }

 private:
  rlimit avant_{};
  void (*ancien_)(int) = nullptr;
};

struct CasDisque {
  int memoire, fichier, format;  // format: 0 binary, 2 sealed
  bool notes;
  const char* quoi;
};
}  // namespace

TEST_F(Recording, ShortWriteKeepsWholeFramesAndASealCoveringThem) {
  const CasDisque cas[] = {
      {1, 1, 2, true, "sealed file mode with notes"},
      {1, 1, 0, true, "unsealed file mode with notes"},
      {0, 0, 2, false, "sealed direct"},
      {0, 0, 0, false, "unsealed direct"},
  };
  for (const CasDisque& c : cas) {
    SCOPED_TRACE(c.quoi);
    mode(c.memoire, c.fichier);
    voies(12, true);  // 13 words a frame: 26 bytes, so no block size is a whole number of frames
    cfg::TypeFichierTexte.set(uint8_t(c.format));
    k_ = 0;
    set_etat_acquisition(c.fichier ? 2 : 0);
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    const std::string chemin = fichier();
    uint32_t premier = 0;
    if (c.fichier) {
      set_etat_acquisition(3);
      CALCUL_PointFlopLec();
    }
    {
      // Room for the header and 31529 bytes of frames: the write that meets
      // the limit is partly done.
      LimiteTaille limite(LongEntete + 31529);
      trames(100, 0);
      if (c.notes) {
        ASSERT_EQ(AJOUT_NOTE_ENREG("before the end"), 0);
        ASSERT_EQ(AJOUT_NOTE_ENREG("second"), 0);
      }
      trames(20000, 500);
      EXPECT_EQ(StatusFloppy.load(), kFicDisquePlein);
      EXPECT_EQ(AcquFichierEnCours.load(), 0);
    }
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
    EXPECT_EQ(info.scelle, c.format == 2);
    const uint64_t trame = 26;
    EXPECT_EQ((info.fin_donnees - info.longueur_entete) % trame, 0u) << "a cut frame is left";
    EXPECT_EQ(info.fin_donnees, info.longueur_fichier - info.entete.longueur_annot);
    EXPECT_EQ(info.annotations.size(), c.notes ? 2u : 0u);
    // Every whole frame that fitted is kept (less the room of the trailer).
    EXPECT_GE(info.trames, (31529 - (c.notes ? 2 * 152 + 26 : 0)) / trame) << info.trames;
    verifier_rampe(chemin, premier, info.trames);
    set_etat_acquisition(0);
    StatusFloppy.store(0);
  }
}

TEST_F(Recording, AFullDriveLeavesNoEmptyRecord) {
  mode(0, 0);
  voies(2, true);
  OUVERTURE_FICHIER_DIRECT();
  const std::string chemin = fichier();
  {
    LimiteTaille limite(LongEntete + 3);  // not one frame fits
    trames(20000, 200);
  }
  EXPECT_EQ(StatusFloppy.load(), kFicDisquePlein);
  EXPECT_FALSE(fs::exists(chemin));
  EXPECT_FALSE(fs::exists(chemin + ".notes"));
  // The header itself does not fit: no file either, and the start is refused.
  {
    LimiteTaille limite(20);
    OUVERTURE_FICHIER_DIRECT();
  }
  EXPECT_TRUE(recording_open_failed());
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_EQ(StatusFloppy.load(), kFicDisquePlein);
  EXPECT_FALSE(fs::exists(fichier()));
}

TEST_F(Recording, TheFormatIsTheOneTheRecordOpenedWith) {
  struct {
    int a_l_ouverture, pendant;
    bool scelle;
  } cas[] = {{2, 0, true}, {0, 2, false}};
  for (const auto& c : cas) {
    mode(0, 0);
    cfg::TypeFichierTexte.set(uint8_t(c.a_l_ouverture));
    OUVERTURE_FICHIER_DIRECT();
    const std::string chemin = fichier();
    trames(300);
    cfg::TypeFichierTexte.set(uint8_t(c.pendant));  // FILE:NAMe or a setup while it runs
    trames(300);
    FERMETURE_FICHIER_DIRECT();
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
    EXPECT_EQ(info.scelle, c.scelle) << c.a_l_ouverture << " then " << c.pendant;
  }
}

TEST_F(Recording, AMissingFolderIsMadeAndAFailedOpenIsReported) {
  mode(1, 1);
  cfg::RepertoireEnreg.set_text(0, "/FolderREC/");
  ASSERT_FALSE(fs::exists(root_ + "/var/ftp/HD/FolderREC"));
  OUVERTURE_FICHIER_DIRECT();
  ASSERT_EQ(AcquFichierEnCours.load(), 1) << int(StatusFloppy.load());
  EXPECT_TRUE(fs::is_directory(root_ + "/var/ftp/HD/FolderREC"));
  FERMETURE_FICHIER_DIRECT();
  // An absent key is not made on the internal drive.
  fs::remove_all(root_ + "/cle");
  cfg::DisqueEnreg.set(1);
  remote_on();
  OUVERTURE_FICHIER_DIRECT();
  cfg::DisqueEnreg.set(0);
  EXPECT_TRUE(recording_open_failed());
  EXPECT_EQ(StatusFloppy.load(), kFicNomFaux);
  EXPECT_FALSE(fs::exists(root_ + "/cle"));
  // The remote side hears of it: a device error event and the status.
  const std::string esr = remote_exchange("*ESR?\n");
  EXPECT_EQ(std::atoi(esr.c_str() + esr.find_first_of("0123456789")) & 8, 8) << esr;
  EXPECT_NE(remote_exchange("ERSTAtus?\n").find("FILE 5,"), std::string::npos);
  EXPECT_EQ(remote_exchange("ERSTAtus?\n").find("FILE"), std::string::npos);  // reported once
}

// A file-mode start asks the recording for its record; when the record
// cannot be made (the key drive is gone), nothing starts and no record is
// left open. With the drive back, the same start runs and streams to it.
TEST_F(Recording, AFileModeStartWaitsForItsRecord) {
  mode(1, 1);
  fs::remove_all(root_ + "/cle");
  cfg::DisqueEnreg.set(1);
  LANCEMENT_ACQUISITION();
  EXPECT_EQ(etat_acquisition(), 0);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_EQ(StatusFloppy.load(), kFicNomFaux);
  EXPECT_FALSE(fs::exists(root_ + "/cle"));
  cfg::DisqueEnreg.set(0);
  LANCEMENT_ACQUISITION();
  EXPECT_NE(etat_acquisition(), 0);
  EXPECT_EQ(AcquFichierEnCours.load(), 1);
  EXPECT_EQ(frame_consumer_count(), 1);
  const std::string chemin = fichier();
  EXPECT_TRUE(fs::exists(chemin)) << chemin;
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(frame_consumer_count(), 0);
}

// A file-mode acquisition faster than its drive takes has nowhere to put
// its frames: it does not start (the memory acquisition, which keeps its
// block and saves it at its end, still does).
TEST_F(Recording, AFileModeTooFastForItsDriveDoesNotStart) {
  cfg::DisqueEnreg.set(1);
  cfg::PeriodeMemoire.set(7);
  voies(5, false);  // 25000 words/s: more than the key takes
  mode(1, 1);
  ASSERT_EQ(VALIDITE_ECHANT_FLOPPY(), 2);
  LANCEMENT_ACQUISITION();
  EXPECT_EQ(etat_acquisition(), 0);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);
  EXPECT_EQ(frame_consumer_count(), 0);
  mode(1, 0);
  cfg::EnregDirect.set(1);
  cfg::EnregDisque.set(1);
  ASSERT_EQ(VALIDITE_ECHANT_FLOPPY(), 2);
  LANCEMENT_ACQUISITION();
  EXPECT_NE(etat_acquisition(), 0);
  EXPECT_EQ(AcquFichierEnCours.load(), 0);  // the block is saved at its end instead
}

// A memory acquisition streamed to disk: its start registers the memory
// first, then the record's ring; the memory stays for the next memory block,
// and a file-mode start leaves it out (its frames go to the record only).
TEST_F(Recording, AMemoryStartRegistersTheMemoryBeforeItsRecord) {
  mode(1, 0);
  cfg::EnregDirect.set(1);
  cfg::EnregDisque.set(1);
  LANCEMENT_ACQUISITION();
  EXPECT_NE(etat_acquisition(), 0);
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  EXPECT_EQ(frame_consumer_count(), 2);
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(frame_consumer_count(), 1);
  set_etat_acquisition(0);
  mode(1, 1);
  LANCEMENT_ACQUISITION();
  EXPECT_NE(etat_acquisition(), 0);
  ASSERT_EQ(AcquFichierEnCours.load(), 1);
  EXPECT_EQ(frame_consumer_count(), 1);
  FERMETURE_FICHIER_DIRECT();
  EXPECT_EQ(frame_consumer_count(), 0);
}

// --- The road of a frame --------------------------------------------------------

// A memory acquisition's recording takes its frames and its trigger from the
// acquisition's consumers list: registered at the opening, gone at the close.
TEST_F(Recording, AcquisitionFramesReachTheRingThroughTheConsumersList) {
  struct Cas {
    int memoire, fichier;
    const char* quoi;
  };
  for (const Cas& c : {Cas{1, 0, "memory to disk"}, Cas{1, 1, "file mode"}}) {
    SCOPED_TRACE(c.quoi);
    mode(c.memoire, c.fichier);
    cfg::PreTrigFichier.set(1);
    set_etat_acquisition(1);
    k_ = 0;
    ASSERT_EQ(frame_consumer_count(), 0);
    OUVERTURE_FICHIER_DIRECT();
    ASSERT_EQ(AcquFichierEnCours.load(), 1);
    EXPECT_EQ(frame_consumer_count(), 1);
    const std::string chemin = fichier();
    auto livrer = [&](int n) {
      for (int i = 0; i < n; ++i) {
        for (int v = 0; v < 36; ++v) TabAcquisition[v] = uint16_t(k_ * 3 + uint32_t(v));
        TabAcquisition[kLogicEntry] = uint16_t(k_);
        ++k_;
        deliver_frame(TabAcquisition);
        if ((i + 1) % 200 == 0) SAUVER_FICHIER_DIRECT();
      }
    };
    livrer(1500);
    set_etat_acquisition(3);
    deliver_trigger();  // file mode: the pre-trigger part is placed
    livrer(700);
    FERMETURE_FICHIER_DIRECT();
    EXPECT_EQ(frame_consumer_count(), 0);
    // Nothing reaches a closed recording.
    deliver_frame(TabAcquisition);
    if (c.fichier) {
      // 1000 pre-trigger frames kept before the trigger at frame 1500.
      verifier_rampe(chemin, 500, 1700);
    } else {
      verifier_rampe(chemin, 0, 2200);
    }
    set_etat_acquisition(0);
  }
}
