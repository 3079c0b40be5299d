// The save page: keys drive the drive, format and source choices, the name
// and folder editors refuse what would leave the drive, a save started from
// the page shows its progress and "Abort" and gives the keys back at its end,
// Escape goes back; and the record of a file-mode acquisition is shown as a
// replayed one before the chart that follows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/coherenc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/tache.h"
#include "remote/itf_pars.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/memoire.h"
#include "display/scroll.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/gesfile.h"
#include "records/record_format.h"
#include "records/recup.h"
#include "records/sauvemem.h"
#include "support/harness.h"
#include "support/replay_records.h"
#include "ui/afftxtc.h"
#include "ui/editeur.h"
#include "ui/ihmvisu.h"
#include "ui/t_sauve.h"
#include "ui/tch_fi.h"

#define MSG(n) extern tMess n;
#include "ui/messages_sauve.h"
#undef MSG

namespace fs = std::filesystem;
using namespace xx57test;

namespace {

constexpr uint32_t kToucheSauver = 2001;  // second soft key of every line
constexpr uint32_t kToucheRetour = 2002;  // third: "Back"
constexpr uint32_t kBas = 2103, kEchap = 27, kEntree = 13;

class SavePage : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    card_open_emulation();
    // Boards with inputs: a header lists only the inputs that exist.
    for (int k = 0; k < 3; ++k) cartes_[k] = PresenceCarte[k].load();
    set_board_kinds(1, 3, 3);
    root_ = make_temp_dir("xx57-savepage");
    set_root_dir(root_);
    fs::create_directories(root_ + "/var/ftp/HD");
    fs::create_directories(root_ + "/cle");
    sauve::reset_sauvegarde();
    RESET_TAB_RECUP_REC();
    Config.fill(0);
    ConfBase.fill(0);
    BlocCourant.fill(0);
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    cfb::LangueIHM.set(1);
    tOnOff tout{};
    PLEIN_ONOFF(tout);
    cfg::OnOffEcran.set(tout);
    cfg::RepertoireEnreg.set_text(0, "/FolderREC/");
    cfg::TypeFichierTexte.set(0);
    cfb::DisqueCopie.set(0);
    set_etat_acquisition(0);
    Usb2Valid.store(0);
    Remote.store(0);
    Valid_Bloc.store(0);
    VueMemoireActive = 0;  // a view left open by another test refuses the history
  }
  void TearDown() override {
    if (editeur_ouvert()) FERME_EDITEUR();
    sauve::reset_sauvegarde();
    RESET_TAB_RECUP_REC();
    RESET_MENU_TOTAL();
    Valid_Bloc.store(0);
    restore_root_dir();
    remove_tree(root_);
    set_clock(nullptr);
    set_board_kinds(cartes_[0], cartes_[1], cartes_[2]);
  }

  // A block of `trames` frames over inputs 0, 2 and 5 with the logic word.
  void bloc(int64_t trames) {
    SAUVE_ENTETE();
    BlocCourant.put<uint32_t>(bloc::Periode, 200);
    tOnOff b{};
    for (int c : {0, 2, 5}) onoff_put(b, c, true);
    for (int i = 0; i < 4; ++i) BlocCourant.put<uint16_t>(bloc::OnOff + 2 * size_t(i), b.Mot[i]);
    BlocCourant.set_u8(bloc::Logique, 1);
    cfg::ValidLogique.set(1);
    Nb_Voie_Enreg.store(4);
    Adr_Debut_Acquisition.store(0);
    Adr_Fin_Acquisition.store(trames * 4);
    BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(trames * 4));
    BlocCourant.set_u8(bloc::Etat, 0);
    for (int64_t w = 0; w < trames * 4; w += 2)
      TabMemoireRAM.set_word(size_t(w / 2), uint32_t(uint16_t(w + 1)) | (uint32_t(uint16_t(w + 2)) << 16));
    Valid_Bloc.store(1);
  }

  void touche(uint32_t code) { ACTION_TOUCHE(code); }
  void taper(const std::string& s) {
    for (char c : s) touche(uint8_t(c));
  }
  // Selects centre line l of the page from the top.
  void ligne(int l) {
    PtrLigneIHM[0] = 0;
    for (int k = 0; k < l; ++k) touche(kBas);
    ASSERT_EQ(ligne_courante(), l);
  }
  int passes() {
    int n = 0;
    while (DemandeSauveFileAuxil.load() != 0 && n < 100000) {
      SAVE_FILE_AUXIL();
      SUIVI_SAUVEGARDE();
      ++n;
    }
    SUIVI_SAUVEGARDE();
    return n;
  }

  SteppedClock clock_;
  std::string root_;
  uint8_t cartes_[3] = {};
};

}  // namespace

TEST(SavePageNames, TheNameEntryRefusesWhatLeavesTheFolder) {
  struct Cas {
    const char* nom;
    bool accepte;
  } cas[] = {
      {"ESSAI", true},          {"run 12", true},        {"a.b", true},
      {"ABCDEFGHIJKLMNOP", true}, {"ABCDEFGHIJKLMNOPQ", false}, {"", false},
      {"   ", false},           {"a/b", false},          {"/etc", false},
      {"..", false},            {"x..y", false},         {"a\\b", false},
      {"tab\there", false},
  };
  for (const auto& c : cas) EXPECT_EQ(page_sauve::nom_accepte(c.nom), c.accepte) << c.nom;
}

TEST_F(SavePage, KeysDriveTheDriveFormatAndSourceChoices) {
  bloc(10);
  APPEL_FLOPPY();
  ASSERT_TRUE(page_sauve::affichee());
  EXPECT_EQ(LigneMax, 5);
  EXPECT_EQ(page_sauve::Source, 0);  // a block exists: it is the source
  // Drive: a two-choice item toggles on its key.
  ligne(0);
  touche(2000);
  EXPECT_EQ(cfb::DisqueCopie.get(), 1);
  touche(2000);
  EXPECT_EQ(cfb::DisqueCopie.get(), 0);
  // Format: the key selects, then each press steps through the three.
  ligne(3);
  const uint8_t attendu[] = {1, 2, 0, 1};
  touche(2000);
  for (uint8_t v : attendu) {
    touche(2000);
    EXPECT_EQ(cfg::TypeFichierTexte.get(), v);
  }
  // Source: memory block <-> screen history.
  ligne(4);
  touche(2000);
  EXPECT_EQ(page_sauve::Source, 1);
  touche(2000);
  EXPECT_EQ(page_sauve::Source, 0);
  // Without a block the source falls back to the screen history.
  Valid_Bloc.store(0);
  touche(2000);
  touche(2000);
  EXPECT_EQ(page_sauve::Source, 1);
}

TEST_F(SavePage, TheNameEditorKeepsAcceptedNamesAndRefusesSlashesAndDotDot) {
  APPEL_FLOPPY();
  EXPECT_EQ(std::string(sauve::BufferNom), std::string(16, ' '));
  struct Cas {
    const char* tape;
    const char* buffer;
  } cas[] = {
      {"ESSAI", "ESSAI           "},
      {"../x", "ESSAI           "},  // refused: the name stays
      {"a/b", "ESSAI           "},
      {"run 2", "run 2           "},
  };
  for (const auto& c : cas) {
    ligne(2);
    touche(2000);  // opens the editor
    ASSERT_TRUE(editeur_ouvert());
    for (size_t k = 0; k < 20; ++k) touche(8);  // backspace what is there
    taper(c.tape);
    touche(kEntree);
    EXPECT_FALSE(editeur_ouvert());
    EXPECT_EQ(std::string(sauve::BufferNom), c.buffer) << c.tape;
    EXPECT_TRUE(page_sauve::affichee());
  }
  EXPECT_FALSE(page_sauve::saisir_nom(".."));
  EXPECT_EQ(TabMessage, &Tab_Erreur_FileName);
}

TEST_F(SavePage, TheFolderEditorStaysUnderTheDriveRoot) {
  struct Cas {
    const char* dossier;
    bool accepte;
  } cas[] = {{"/Essais/", true}, {"/../etc/", false}, {"/a/../../b", false}, {"sub/dir", true}, {"/./", false}};
  for (const auto& c : cas) {
    cfg::RepertoireEnreg.set_text(0, "/FolderREC/");
    EXPECT_EQ(page_sauve::saisir_dossier(c.dossier), c.accepte) << c.dossier;
    EXPECT_EQ(cfg::RepertoireEnreg.text(0), c.accepte ? std::string(c.dossier) : std::string("/FolderREC/"));
  }
}

TEST_F(SavePage, SavingFromThePageWritesTheNamedRecordWithProgressAndGivesTheKeysBack) {
  bloc(30000);
  sauve::set_budget_passe_us(0);  // one slice per pass: the progress moves
  APPEL_FLOPPY();
  ASSERT_TRUE(page_sauve::saisir_nom("PAGE1"));
  touche(kToucheSauver);
  ASSERT_TRUE(page_sauve::en_cours());
  // Only "Abort" while it runs.
  EXPECT_EQ(LigneMax, 1);
  EXPECT_EQ(Tab_Touche_Men[0], 0);
  EXPECT_EQ(Tab_Touche_Men[1], kAucun);
  SAVE_FILE_AUXIL();  // header
  SAVE_FILE_AUXIL();  // first slice
  SUIVI_SAUVEGARDE();
  EXPECT_GT(page_sauve::progression(), 0);
  EXPECT_LT(page_sauve::progression(), 100);
  passes();
  EXPECT_FALSE(page_sauve::en_cours());
  EXPECT_EQ(LigneMax, 5);
  ASSERT_NE(sauve::MessageSauve, nullptr);
  EXPECT_EQ(sauve::MessageSauve->message, &EcritureFloppyOK);
  const std::string f = root_ + "/var/ftp/HD/FolderREC/PAGE1.rec";
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(f, true, false, &info), 0);
  EXPECT_EQ(info.trames, 30000u);
  // The same name again: refused, the first file is kept.
  touche(kToucheSauver);
  EXPECT_FALSE(page_sauve::en_cours());
  EXPECT_EQ(sauve::StatusSauve, 4);
}

TEST_F(SavePage, AbortAndEscapeStopTheSaveWithoutAFile) {
  bloc(30000);
  sauve::set_budget_passe_us(0);
  for (uint32_t arret : {2000u, kEchap}) {
    APPEL_FLOPPY();
    ASSERT_TRUE(page_sauve::saisir_nom("STOP"));
    touche(kToucheSauver);
    ASSERT_TRUE(page_sauve::en_cours());
    SAVE_FILE_AUXIL();
    SAVE_FILE_AUXIL();
    touche(arret);
    passes();
    EXPECT_FALSE(page_sauve::en_cours());
    ASSERT_NE(sauve::MessageSauve, nullptr);
    EXPECT_EQ(sauve::MessageSauve->message, &Abort_Lecture);
    EXPECT_FALSE(fs::exists(root_ + "/var/ftp/HD/FolderREC/STOP.rec"));
    EXPECT_TRUE(page_sauve::affichee());
  }
}

TEST_F(SavePage, EscapeGoesBackToTheGeneralMenu) {
  T_MENU();
  APPEL_FLOPPY();
  ASSERT_TRUE(page_sauve::affichee());
  touche(kEchap);
  EXPECT_EQ(TypeIHM.load(), 1);
  APPEL_FLOPPY();
  touche(kToucheRetour);
  EXPECT_EQ(TypeIHM.load(), 1);
}

TEST_F(SavePage, TheScreenHistoryIsSavedWhenChosen) {
  SAUVE_ENTETE();  // the live setup
  BlocCourant.put<uint32_t>(bloc::Periode, 200);
  tOnOff b{};
  for (int c : {1, 4}) onoff_put(b, c, true);
  for (int i = 0; i < 4; ++i) BlocCourant.put<uint16_t>(bloc::OnOff + 2 * size_t(i), b.Mot[i]);
  cfg::ValidLogique.set(0);
  PointeurCyclique.store(50);
  DepassementCyclique.store(0);
  APPEL_FLOPPY();
  EXPECT_EQ(page_sauve::Source, 1);  // no block
  ASSERT_TRUE(page_sauve::saisir_nom("HIST"));
  touche(kToucheSauver);
  passes();
  EXPECT_EQ(sauve::DemSauveFicMem, 0);  // the history, not a block
  EXPECT_TRUE(fs::exists(root_ + "/var/ftp/HD/FolderREC/HIST.rec"));
  // A record that reads back: the two inputs over the 50 rows.
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(root_ + "/var/ftp/HD/FolderREC/HIST.rec", true, false, &info), rec::kOk);
  EXPECT_EQ(info.trames, 50u);
  EXPECT_EQ(info.mots_par_trame, 2u);
}

// A history whose frames would hold no word cannot be read back: the save
// is refused with its own message and leaves no file; with the logic word
// alone the record is written and reads back.
TEST_F(SavePage, TheScreenHistoryWithNoChannelIsRefusedNeverReportedWritten) {
  struct Cas {
    const char* nom;
    uint8_t format;  // 0 binary, 1 text, 2 sealed
    uint8_t logique;
    bool ecrit;
  } cas[] = {
      {"NONE_BIN", 0, 0, false},
      {"NONE_TXT", 1, 0, false},
      {"NONE_SEAL", 2, 0, false},
      {"LOGIC_ONLY", 0, 1, true},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    cfg::ValidLogique.set(c.logique);
    SAUVE_ENTETE();
    BlocCourant.put<uint32_t>(bloc::Periode, 200);
    for (int i = 0; i < 4; ++i) BlocCourant.put<uint16_t>(bloc::OnOff + 2 * size_t(i), 0);
    BlocCourant.set_u8(bloc::Logique, c.logique);
    cfg::TypeFichierTexte.set(c.format);
    PointeurCyclique.store(50);
    DepassementCyclique.store(0);
    APPEL_FLOPPY();
    ASSERT_EQ(page_sauve::Source, 1);
    ASSERT_TRUE(page_sauve::saisir_nom(c.nom));
    touche(kToucheSauver);
    passes();
    const std::string dossier = root_ + "/var/ftp/HD/FolderREC";
    const std::string fichier = dossier + "/" + c.nom + (c.format == 1 ? ".txt" : ".rec");
    if (c.ecrit) {
      EXPECT_EQ(sauve::StatusSauve, 1);
      EXPECT_EQ(sauve::MessageSauve->message, &EcritureFloppyOK);
      rec::InfoRecord info;
      ASSERT_EQ(rec::lire_record(fichier, true, false, &info), rec::kOk);
      EXPECT_EQ(info.trames, 50u);
      EXPECT_EQ(info.mots_par_trame, 1u);
    } else {
      EXPECT_EQ(sauve::StatusSauve, sauve::kStatutSansVoie);
      ASSERT_NE(sauve::MessageSauve, nullptr);
      EXPECT_EQ(sauve::MessageSauve->message, &M_SansVoieSauve);
      EXPECT_FALSE(fs::exists(fichier));
      if (fs::exists(dossier)) {
        for (const auto& e : fs::directory_iterator(dossier)) {
          EXPECT_EQ(e.path().filename().string().find(c.nom), std::string::npos) << e.path();
        }
      }
    }
    EXPECT_EQ(DemandeSauveFileAuxil.load(), 0);
  }
  // The refusal reads in every language, never as the success text.
  for (uint8_t langue = 0; langue < 6; ++langue) {
    cfb::LangueIHM.set(langue);
    const std::string refus = POS_MESS(M_SansVoieSauve);
    EXPECT_GT(refus.size(), 5u) << int(langue);
    EXPECT_NE(refus, std::string(POS_MESS(EcritureFloppyOK))) << int(langue);
  }
}

TEST_F(SavePage, TheRecordOfAFileModeAcquisitionIsShownBeforeItsChart) {
  cfg::ModeFichier.set(1);
  cfg::TracerFinMemoire.set(1);
  RecordTest r;
  r.trames = 500;
  ASSERT_GT(ecrire_record_test(root_ + "/var/ftp/HD/acq.rec", r), 0u);
  // The recording has not closed its file yet: the sequence waits.
  AcquFichierEnCours.store(1);
  SuiteAcquisition.store(3);
  SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(SuiteAcquisition.load(), 3);
  EXPECT_EQ(ModeRecuperationFichierREC.load(), 0);
  // Closed: the record is shown as a replayed one, then the sequence goes on.
  RECORD_ACQUISITION_FERME("/var/ftp/HD/acq.rec");
  AcquFichierEnCours.store(0);
  SUITE_ACQUISITION_AUXIL();
  EXPECT_NE(SuiteAcquisition.load(), 3);
  EXPECT_NE(ModeRecuperationFichierREC.load(), 0);
  EXPECT_EQ(CheminFichierRecup, "/var/ftp/HD/acq.rec");
  EXPECT_EQ(PtrFicRECUP.load(), 1000);
  TracerMemoireDemande.store(0);
  SuiteAcquisition.store(0);
  // Without the chart after it, nothing is loaded.
  RESET_TAB_RECUP_REC();
  cfg::TracerFinMemoire.set(0);
  RECORD_ACQUISITION_FERME("/var/ftp/HD/acq.rec");
  SuiteAcquisition.store(3);
  SUITE_ACQUISITION_AUXIL();
  EXPECT_EQ(ModeRecuperationFichierREC.load(), 0);
  SuiteAcquisition.store(0);
  cfg::ModeFichier.set(0);
}
