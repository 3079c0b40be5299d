// Saving memory blocks to files and the remote block transfers: the name
// rule, paths kept under the drive roots, automatic names, the frame reader,
// the save steps (slices, abort, the copy to the key), the packets of
// READPAcq, and READMem and READCyclique against the values read one at a
// time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "core/tache.h"
#include "display/scroll.h"
#include "platform/card.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/record_format.h"
#include "records/sauvemem.h"
#include "remote/itf_transfer.h"
#include "remote_support.h"
#include "ui/afftxtc.h"

namespace fs = std::filesystem;

namespace {

std::string lire(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A memory block of `trames` frames over inputs 0, 2 and 5 with the logic
// word: word w of the memory holds w * 7 + 3.
class BlockSave : public ::testing::Test {
 protected:
  void SetUp() override {
    card_open_emulation();
    char tmpl[] = "/tmp/xx57_save_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    set_root_dir(dir_);
    fs::create_directories(dir_ + "/var/ftp/HD");
    fs::create_directories(dir_ + "/cle");
    sauve::reset_sauvegarde();
    reset_transfert_pacq();
    remote_reset_all();
    for (int k = 0; k < 3; ++k) cartes_[k] = PresenceCarte[k].load();
    set_board_kinds(1, 3, 3);
    Config.fill(0);
    ConfBase.fill(0);
    BlocCourant.fill(0);
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    tOnOff tout{};
    PLEIN_ONOFF(tout);
    cfg::OnOffEcran.set(tout);
    cfg::ValidLogique.set(1);
    cfb::TypeInterface.set(2);
    Remote.store(1);
    cfg::RepertoireEnreg.set_text(0, "/FolderREC/");
    cfg::NomFichierEnreg.set_text(0, "File_Record_");
    cfg::TypeFichierTexte.set(0);
    cfg::DisqueEnreg.set(0);
    cfb::DisqueCopie.set(0);
    set_etat_acquisition(0);
    Usb2Valid.store(0);
  }
  void TearDown() override {
    set_board_kinds(cartes_[0], cartes_[1], cartes_[2]);
    remote_reset_all();
    sauve::reset_sauvegarde();
    restore_root_dir();
    fs::remove_all(dir_);
  }

  void bloc(int64_t trames, bool replie = false) {
    SAUVE_ENTETE();
    BlocCourant.put<uint32_t>(bloc::Periode, 200);
    tOnOff b{};
    for (int c : {0, 2, 5}) onoff_put(b, c, true);
    for (int i = 0; i < 4; ++i) BlocCourant.put<uint16_t>(bloc::OnOff + 2 * size_t(i), b.Mot[i]);
    BlocCourant.set_u8(bloc::Logique, 1);
    Nb_Voie_Enreg.store(4);
    Adr_Debut_Acquisition.store(0);
    Adr_Fin_Acquisition.store(trames * 4);
    BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(replie ? 8 : trames * 4));
    BlocCourant.set_u8(bloc::Etat, replie ? 1 : 0);
    for (int64_t w = 0; w < trames * 4; w += 2)
      TabMemoireRAM.set_word(size_t(w / 2), uint32_t(uint16_t(w * 7 + 3)) | (uint32_t(uint16_t((w + 1) * 7 + 3)) << 16));
    Valid_Bloc.store(1);
  }

  // A block of `trames` frames of every input and the logic word, ending
  // past the end of its bank when `replie`; the words are scattered over
  // the whole range of codes, with 0 and 65535 among them.
  void bloc_complet(int64_t trames, bool replie) {
    bloc(1);
    tOnOff b{};
    for (int c = 0; c < 36; ++c) onoff_put(b, c, true);
    for (int i = 0; i < 4; ++i) BlocCourant.put<uint16_t>(bloc::OnOff + 2 * size_t(i), b.Mot[i]);
    Nb_Voie_Enreg.store(37);
    const int64_t mots = trames * 37;
    // Wrapped: the bank holds the block's words, its first frame a third of
    // the way in.
    Adr_Debut_Acquisition.store(0);
    Adr_Fin_Acquisition.store(mots);
    BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(replie ? mots / 3 / 37 * 37 : mots));
    BlocCourant.set_u8(bloc::Etat, replie ? 1 : 0);
    auto mot = [](int64_t w) -> uint16_t {
      if (w % 101 == 0) return 0;
      if (w % 103 == 0) return 65535;
      return uint16_t((uint64_t(w) * 2654435761u) >> 11);
    };
    for (int64_t w = 0; w < mots; w += 2) TabMemoireRAM.set_word(size_t(w / 2), uint32_t(mot(w)) | (uint32_t(mot(w + 1)) << 16));
  }

  // The header the program builds for the current block.
  bool entete_disponible() {
    std::vector<uint8_t> t(sauve::kTailleTabSavFic);
    return CALCUL_ENTETE(t.data(), 1, 0) >= rec::kEnteteFixe;
  }

  // Runs the save steps to the end; returns the passes taken.
  int passes_jusqua_fin() {
    int n = 0;
    while (DemandeSauveFileAuxil.load() != 0 && n < 100000) {
      SAVE_FILE_AUXIL();
      ++n;
    }
    return n;
  }

  void saisir(const char* nom) {
    std::memset(sauve::BufferNom, ' ', sauve::kLongueurNom);
    std::memcpy(sauve::BufferNom, nom, std::min<size_t>(std::strlen(nom), sauve::kLongueurNom));
  }

  std::string dir_;
  uint8_t cartes_[3] = {};
};

TEST(BlockSaveNames, TypedNameRule) {
  struct Cas {
    const char* saisie;
    const char* nom;
  } cas[] = {
      {"ESSAI           ", "ESSAI"},
      {"my test  run    ", "my_test__run"},
      {" lead           ", "_lead"},
      {"a/b\\c           ", "a_b_c"},
      {"/etc/passwd     ", "_etc_passwd"},
      {"                ", "_"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP"},
  };
  for (const auto& c : cas) EXPECT_EQ(sauve::nom_depuis_saisie(c.saisie), c.nom) << c.saisie;
}

TEST(BlockSaveNames, PathsStayUnderTheDriveRoot) {
  struct Cas {
    int drive;
    std::string dossier, nom, attendu;
  } cas[] = {
      {0, "/FolderREC/", "ESSAI", "/var/ftp/HD/FolderREC/ESSAI.rec"},
      {1, "/FolderREC/", "ESSAI", "/cle/FolderREC/ESSAI.rec"},
      {0, "", "ESSAI", "/var/ftp/HD/ESSAI.rec"},
      {0, "a/b", "X", "/var/ftp/HD/a/b/X.rec"},
      {0, "/var/ftp/HD/sub/", "X", "/var/ftp/HD/sub/X.rec"},
      {0, "//x//", "X", "/var/ftp/HD/x/X.rec"},
      {0, "/../etc/", "X", ""},
      {0, "/a/../../b/", "X", ""},
      {0, "/./", "X", ""},
      {0, "/FolderREC/", "..", ""},
      {0, "/FolderREC/", "a/b", ""},
      {0, std::string(201, 'd'), "X", ""},
      {0, "/" + std::string(190, 'd') + "/", std::string(60, 'n'), ""},
  };
  for (const auto& c : cas)
    EXPECT_EQ(sauve::chemin_sauvegarde(c.drive, c.dossier, c.nom, ".rec"), c.attendu) << c.dossier << " " << c.nom;
}

TEST_F(BlockSave, AutomaticNamesTakeTheNextFreeNumber) {
  const std::string d = "/var/ftp/HD/FolderREC/";
  fs::create_directories(dir_ + d);
  EXPECT_EQ(sauve::prochain_nom_auto(d, "File_Record_", ".rec"), d + "File_Record_0001.rec");
  std::ofstream(dir_ + d + "File_Record_0001.rec") << "x";
  EXPECT_EQ(sauve::prochain_nom_auto(d, "File_Record_", ".rec"), d + "File_Record_0002.rec");
  std::ofstream(dir_ + d + "File_Record_0042.REC") << "x";
  std::ofstream(dir_ + d + "File_Record_0099.txt") << "x";
  std::ofstream(dir_ + d + "Other_Record0500.rec") << "x";
  EXPECT_EQ(sauve::prochain_nom_auto(d, "File_Record_", ".rec"), d + "File_Record_0043.rec");
  std::ofstream(dir_ + d + "File_Record_9999.rec") << "x";
  EXPECT_EQ(sauve::prochain_nom_auto(d, "File_Record_", ".rec"), d + "File_Record_10000.rec");
}

TEST_F(BlockSave, FrameReaderKeepsTheFileChannelsAndWraps) {
  bloc(5);
  sauve::LecteurBloc l = sauve::lecteur_bloc((1u << 0) | (1u << 5), true);
  EXPECT_EQ(l.trames, 5);
  EXPECT_EQ(l.mots_par_trame(), 3);
  uint16_t m[37];
  ASSERT_EQ(l.trame(m), 3);
  EXPECT_EQ(m[0], 3);           // input 0, word 0
  EXPECT_EQ(m[1], 2 * 7 + 3);   // input 5, word 2 (input 2 skipped)
  EXPECT_EQ(m[2], 3 * 7 + 3);   // logic word
  // A wrapped bank starts at the write position and goes around.
  bloc(5, true);
  l = sauve::lecteur_bloc(0x25, false);
  EXPECT_EQ(l.trames, 5);
  std::vector<uint16_t> premiers;
  while (l.trame(m)) premiers.push_back(m[0]);
  EXPECT_EQ(premiers, (std::vector<uint16_t>{8 * 7 + 3, 12 * 7 + 3, 16 * 7 + 3, 0 * 7 + 3, 4 * 7 + 3}));
}

TEST_F(BlockSave, SavedOverSeveralPassesEqualsTheOneShotBytes) {
  bloc(30000);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  saisir("ONESHOT");
  SAVE_FICHIER();
  ASSERT_EQ(DemandeSauveFileAuxil.load(), 1);
  sauve::set_budget_passe_us(1000000);
  const int un = passes_jusqua_fin();
  ASSERT_EQ(sauve::StatusSauve, 1);
  const std::string a = lire(dir_ + "/var/ftp/HD/FolderREC/ONESHOT.rec");

  saisir("SLICED");
  SAVE_FICHIER();
  sauve::set_budget_passe_us(0);  // one slice per pass
  const int plusieurs = passes_jusqua_fin();
  const std::string b = lire(dir_ + "/var/ftp/HD/FolderREC/SLICED.rec");
  EXPECT_EQ(un, 3);          // begin, every frame, finish
  EXPECT_GE(plusieurs, 2 + 30000 * 4 / 10000);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  // The record opens and holds every frame.
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(dir_ + "/var/ftp/HD/FolderREC/SLICED.rec", true, false, &info), rec::kOk);
  EXPECT_EQ(info.trames, 30000u);
  // No hidden part file is left.
  for (const auto& e : fs::directory_iterator(dir_ + "/var/ftp/HD/FolderREC"))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
}

TEST_F(BlockSave, AbortLeavesNoFileUnderTheFinalName) {
  bloc(50000);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  saisir("ABORTED");
  sauve::set_budget_passe_us(0);
  SAVE_FICHIER();
  SAVE_FILE_AUXIL();  // header
  SAVE_FILE_AUXIL();  // one slice
  ASSERT_EQ(DemandeSauveFileAuxil.load(), 2);
  ABORT_SAVE_FICHIER();
  passes_jusqua_fin();
  EXPECT_FALSE(fs::exists(dir_ + "/var/ftp/HD/FolderREC/ABORTED.rec"));
  EXPECT_TRUE(fs::is_empty(dir_ + "/var/ftp/HD/FolderREC"));
  EXPECT_NE(sauve::MessageSauve, nullptr);
}

TEST_F(BlockSave, AnExistingFileIsNeverReplaced) {
  bloc(100);
  fs::create_directories(dir_ + "/var/ftp/HD/FolderREC");
  std::ofstream(dir_ + "/var/ftp/HD/FolderREC/KEEP.rec") << "precious";
  saisir("KEEP");
  SAVE_FICHIER();
  EXPECT_EQ(DemandeSauveFileAuxil.load(), 0);
  EXPECT_EQ(sauve::StatusSauve, 4);
  EXPECT_EQ(sauve::MessageSauve, &Tab_FichierExiste);
  EXPECT_EQ(lire(dir_ + "/var/ftp/HD/FolderREC/KEEP.rec"), "precious");
}

TEST_F(BlockSave, ABadFolderIsRefused) {
  bloc(100);
  cfg::RepertoireEnreg.set_text(0, "/../../etc/");
  saisir("X");
  SAVE_FICHIER();
  EXPECT_EQ(DemandeSauveFileAuxil.load(), 0);
  EXPECT_EQ(sauve::StatusSauve, 5);
}

TEST_F(BlockSave, DeferredCopyToTheKeyIsCheckedAndAFailureReported) {
  bloc(2000);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  Usb2Valid.store(1);
  cfb::DisqueCopie.set(1);
  // A good copy: the key holds the file, the temporary file is gone.
  saisir("COPY");
  SAVE_FICHIER();
  ASSERT_EQ(sauve::SauveEnDiffere, 1);
  passes_jusqua_fin();
  EXPECT_EQ(sauve::StatusSauve, 1);
  ASSERT_NE(sauve::MessageSauve, nullptr);
  const std::string sur_cle = lire(dir_ + "/cle/FolderREC/COPY.rec");
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(dir_ + "/cle/FolderREC/COPY.rec", true, false, &info), rec::kOk);
  EXPECT_EQ(info.trames, 2000u);
  EXPECT_EQ(info.mots_par_trame, 4u);
  EXPECT_FALSE(fs::exists(dir_ + "/var/tt.rec"));
  const tTabMessage* ok = sauve::MessageSauve;

  // The key goes away before the copy: a disk error, never "Write OK".
  saisir("LOST");
  SAVE_FICHIER();
  SAVE_FILE_AUXIL();
  fs::remove_all(dir_ + "/cle");
  passes_jusqua_fin();
  EXPECT_EQ(sauve::StatusSauve, 3);
  EXPECT_EQ(sauve::MessageSauve, &Tab_ErreurFile);
  EXPECT_NE(sauve::MessageSauve, ok);
  EXPECT_FALSE(fs::exists(dir_ + "/var/tt.rec"));
}

TEST_F(BlockSave, SealedRecordWithAFlippedByteIsRefused) {
  bloc(500);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  cfg::TypeFichierTexte.set(2);
  saisir("SEALED");
  SAVE_FICHIER();
  passes_jusqua_fin();
  const std::string p = dir_ + "/var/ftp/HD/FolderREC/SEALED.rec";
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(p, true, false, &info), rec::kOk);
  EXPECT_TRUE(info.scelle);
  std::string b = lire(p);
  b[b.size() - 7] = char(b[b.size() - 7] ^ 0x10);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
  EXPECT_EQ(rec::lire_record(p, true, false, &info), rec::kCryptageFaux);
}

TEST_F(BlockSave, TextFileHasThreeHeaderLinesAndOneLinePerFrame) {
  bloc(40);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  cfg::TypeFichierTexte.set(1);
  saisir("TEXT");
  SAVE_FICHIER();
  passes_jusqua_fin();
  EXPECT_EQ(sauve::StatusSauve, 1);
  const std::string t = lire(dir_ + "/var/ftp/HD/FolderREC/TEXT.txt");
  size_t lignes = 0;
  for (size_t i = 0; (i = t.find("\r\n", i)) != std::string::npos; i += 2) ++lignes;
  EXPECT_EQ(lignes, 3u + 40u);
  EXPECT_NE(t.substr(0, t.find("\r\n")).find('\t'), std::string::npos);
}

// The text file's three header lines are a recording's: the trigger date,
// "Sampling" and the period, then the names of the inputs and of the logic
// channels, spaces removed.
TEST_F(BlockSave, TextFileHeaderLinesNameThePeriodTheInputsAndTheLogic) {
  cfb::LangueIHM.set(1);
  cfg::NbVoiesLogiques.set(3);
  cfg::NomVoie.set_text(0, "Volt A");
  cfg::NomVoie.set_text(2, "Amps");
  cfg::NomVoie.set_text(5, "T oil");
  cfg::NomLogique.set_text(0, "Door open");
  cfg::NomLogique.set_text(1, "Pump");
  cfg::NomLogique.set_text(2, "");
  bloc(5);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  cfg::TypeFichierTexte.set(1);
  saisir("HEAD");
  SAVE_FICHIER();
  passes_jusqua_fin();
  ASSERT_EQ(sauve::StatusSauve, 1);
  const std::string t = lire(dir_ + "/var/ftp/HD/FolderREC/HEAD.txt");
  std::vector<std::string> lignes;
  for (size_t i = 0, j; (j = t.find("\r\n", i)) != std::string::npos; i = j + 2) lignes.push_back(t.substr(i, j - i));
  ASSERT_GE(lignes.size(), 3u);
  EXPECT_EQ(lignes[0].rfind(std::string(POS_MESS(M_Trigger)) + "\t", 0), 0u) << lignes[0];
  EXPECT_EQ(lignes[1], std::string(POS_MESS(M_PeriodeMem)) + " 200 us");
  EXPECT_EQ(lignes[2], std::string(POS_MESS(M_Dadation)) + "\tVoltA\tAmps\tToil\tDooropen\tPump\tL3\t");
}

// --- READPAcq ---------------------------------------------------------------------

// The packet the last READPAcq sent (the LF before it removed).
std::string paquet(const std::string& reponse) { return reponse.substr(reponse.find('\n') + 1); }

TEST_F(BlockSave, DefPAcqLengthIsClampedToTheBlockBuffer) {
  struct Cas {
    const char* arg;
    uint32_t longueur;
  } cas[] = {{"0,0", 1000}, {"0,1e6", 100000}, {"0,100001", 100000}, {"0,5000", 5000},
             {"0,1", 20},   {"0,1001", 1000}};
  for (const auto& c : cas) {
    remote_exchange(std::string("DEFPAcq ") + c.arg + "\n");
    EXPECT_EQ(longueur_paquet_pacq(), c.longueur) << c.arg;
  }
}

TEST_F(BlockSave, ReadPAcqPacketsResendAndConcatenateToTheRecord) {
  bloc(3000);
  if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
  std::string record;
  uint32_t taille = 0;
  for (int n = 0; n < 1000; ++n) {
    remote_exchange("DEFPAcq " + std::to_string(n) + ",4000\n");
    const std::string p = paquet(remote_exchange("READPAcq?\n"));
    ASSERT_GE(p.size(), 12u);
    const auto* u = reinterpret_cast<const uint8_t*>(p.data());
    EXPECT_EQ(rec::get_u32(u), p.size());
    EXPECT_EQ(rec::get_u32(u + 4), uint32_t(n));
    const size_t pre = n == 0 ? 16 : 12;
    if (n == 0) taille = rec::get_u32(u + 12);
    int32_t somme = 0;
    for (size_t i = pre; i + 1 < p.size(); i += 2) somme += int16_t(rec::get_u16(u + i));
    EXPECT_EQ(rec::get_u32(u + 8), uint32_t(somme));
    if (n == 1) {
      // The same number again: the same bytes.
      const std::string encore = paquet(remote_exchange("READPAcq?\n"));
      EXPECT_EQ(encore, p);
    }
    if (p.size() == pre) break;
    record += p.substr(pre);
  }
  EXPECT_EQ(record.size(), taille);
  rec::InfoRecord info;
  rec::SourceMemoire src(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  ASSERT_EQ(rec::lire_record(src, true, false, &info), rec::kOk);
  EXPECT_EQ(info.trames, 3000u);
}

// The fast thread ends an acquisition (state 5, the end step requested) and
// "RECord ?" says OFF at once; the background loop sets the block's length in
// its next auxiliary pass. A transfer asked in between takes that step first
// rather than sending the block as it stood when the acquisition started.
TEST_F(BlockSave, TransfersRightAfterTheEndOfAnAcquisitionGiveTheWholeBlock) {
  const int64_t trames = 3000;
  for (const char* requete : {"DEFPAcq 0,100000;READPAcq?\n", "OUTMem 1,NORMe,2990,100;READMem?\n"}) {
    bloc(trames);
    if (!entete_disponible()) GTEST_SKIP() << "record header builder not built";
    // As the acquisition left it: the length still that of its start.
    BlocCourant.put<uint64_t>(bloc::Longueur, 0);
    AcquisRapide.store(0);
    BlocCourantAcq.repli.store(0);
    Ptr_Acquisition.store(trames * 4);
    set_etat_acquisition(5);
    SuiteAcquisition.store(1);
    EXPECT_EQ(remote_exchange("RECord ?\n"), ":RECORD OFF\n");
    const std::string r = remote_exchange(requete);
    if (requete[0] == 'D') {
      const std::string p = paquet(r);
      ASSERT_GE(p.size(), 16u);
      const auto* u = reinterpret_cast<const uint8_t*>(p.data());
      std::vector<uint8_t> h(sauve::kTailleTabSavFic);
      const uint32_t entete = CALCUL_ENTETE(h.data(), 1, 0);
      EXPECT_EQ(rec::get_u32(u + 12), entete + uint32_t(trames) * 4 * 2) << "the size of the record";
    } else {
      // The last ten values of input 1.
      EXPECT_EQ(std::count(r.begin(), r.end(), ','), 10) << r;
    }
    EXPECT_EQ(etat_acquisition(), 0);
    EXPECT_NE(SuiteAcquisition.load(), 1);
    SuiteAcquisition.store(0);
    reset_transfert_pacq();
  }
}

TEST_F(BlockSave, ReadMemDeliversItsValuesAsText) {
  bloc(10);
  remote_exchange("OUTMem 3,NORMe,2,3\n");
  const std::string r = remote_exchange("READMem?\n");
  // Input 2 (channel 3) is the second word of each frame.
  EXPECT_EQ(r, "00066,00094,00122,\n");
  EXPECT_EQ(remote_exchange("OUTMem ?\n").substr(0, 8), ":OUTMEM ");
  remote_exchange("RDUnit PAP\n");
  EXPECT_EQ(UniteOutMem, 2);
  // A channel outside the block: an empty line.
  remote_exchange("OUTMem 2,NORMe,0,3\n");
  EXPECT_EQ(remote_exchange("READMem?\n"), "\n");
}

// What READMem gives, the values read one frame at a time and written one
// by one: "%g" or "%05u", each followed by a comma, at most 30000
// characters, then the LF.
std::string read_mem_un_par_un(int voie, int unite, int64_t debut, int64_t longueur) {
  const int c = voie - 1;
  sauve::LecteurBloc l = sauve::lecteur_bloc(uint64_t(1) << c, false);
  std::string s;
  if ((l.voies_bloc >> c) & 1) {
    l.sauter(debut);
    int64_t reste = longueur > 0 ? std::min(longueur, l.trames) : l.trames;
    uint16_t m[40];
    for (; reste > 0 && l.trame(m) == 1; --reste) {
      char b[64];
      if (unite == 0) std::snprintf(b, sizeof b, "%g", RECUP_ENTREE_FLOAT(m[0], c));
      else std::snprintf(b, sizeof b, "%05u", unsigned(m[0]));
      if (s.size() + std::strlen(b) + 1 > 30000) break;
      s += b;
      s += ',';
    }
  }
  return s + "\n";
}

TEST_F(BlockSave, ReadMemGivesTheValuesReadOneByOne) {
  struct Cas {
    int64_t debut, longueur;
  } cas[] = {{0, 0}, {0, 1}, {7, 100}, {1234, 2500}, {2990, 0}, {2999, 5}, {3000, 5}, {5000, 0}};
  const char* unites[] = {"ISO", "NORMe", "PAP"};
  for (bool replie : {false, true}) {
    bloc_complet(3000, replie);
    for (int voie = 1; voie <= 16; ++voie) {
      // Inputs with ranges of their own, and two that share one.
      MinVoie[voie - 1] = voie % 4 == 0 ? -10.0f : -float(voie) * 0.37f;
      MaxVoie[voie - 1] = voie % 4 == 0 ? 10.0f : float(voie) * 1.9e3f;
      for (int u = 0; u < 3; ++u)
        for (const Cas& k : cas) {
          remote_exchange("OUTMem " + std::to_string(voie) + "," + unites[u] + "," + std::to_string(k.debut) + "," +
                          std::to_string(k.longueur) + "\n");
          const std::string attendu = read_mem_un_par_un(voie, u, k.debut, k.longueur);
          EXPECT_EQ(remote_exchange("READMem?\n"), attendu)
              << "input " << voie << " unit " << u << " from " << k.debut << " wrapped " << replie;
          // Values up to the end of the block, none past it.
          EXPECT_EQ(attendu.size() > 1, k.debut < 3000) << "input " << voie << " from " << k.debut;
        }
    }
  }
  // A range changed after a reply: the values of the new range.
  bloc_complet(500, false);
  remote_exchange("OUTMem 5,ISO,0,0\n");
  const std::string avant = remote_exchange("READMem?\n");
  MinVoie[4] = -3.5f;
  MaxVoie[4] = 7.25e-4f;
  const std::string apres = remote_exchange("READMem?\n");
  EXPECT_NE(apres, avant);
  EXPECT_EQ(apres, read_mem_un_par_un(5, 0, 0, 0));
}

// What READCyclique gives, read one word at a time from the remote copy of
// the history: the frame's length and sum, the position, the time of an
// entry, then 1000 words for each channel shown and the logic word, the
// oldest first, zeros past the entries in use.
std::string read_cyclique_un_par_un() {
  const int n = longueur_cyc();
  const uint32_t p = std::min<uint32_t>(PointeurCyclique.load(), uint32_t(n));
  const bool plein = DepassementCyclique.load() != 0;
  std::string d;
  auto u16 = [&](uint16_t v) {
    d += char(v & 0xff);
    d += char(v >> 8);
  };
  u16(uint16_t(plein ? 999 : (p > 0 ? p - 1 : 0)));
  const uint32_t t = std::bit_cast<uint32_t>(BDT_Curseur);
  u16(uint16_t(t));
  u16(uint16_t(t >> 16));
  std::vector<int> mots;
  for (int c = 0; c < 42; ++c)
    if (TST_B_ONOFF(cfg::OnOffEcran.get(), unsigned(c))) mots.push_back(c);
  if (cfg::ValidLogique.get() == 1) mots.push_back(kMotLogique);
  for (int w : mots)
    for (int i = 0; i < kLongueurCycMax; ++i) {
      const int e = plein ? (int(p) + i) % n : i;
      u16(i < n ? cyc_tcpip(e, w) : 0);
    }
  uint32_t somme = 0;
  for (unsigned char b : d) somme += b;
  const uint32_t lg = uint32_t(d.size() + 6);
  std::string h;
  for (int k = 0; k < 4; ++k) h += char(lg >> (8 * k));
  h += char(somme & 0xff);
  h += char((somme >> 8) & 0xff);
  return "\n" + h + d;
}

TEST_F(BlockSave, ReadCycliqueGivesTheHistoryReadOneWordAtATime) {
  for (size_t i = 0; i < std::size(TabCycTCPIP); ++i)
    TabCycTCPIP[i] = i % 97 == 0 ? 65535 : uint16_t((uint64_t(i) * 2654435761u) >> 13);
  const uint32_t longueur = VraiLongueurCyc;
  struct Cas {
    uint32_t longueur, pointeur;
    bool plein;
    int voies;  // 0: none, 1: every one, 2: some
    bool logique;
  } cas[] = {{1000, 0, false, 1, true},   {1000, 1, false, 1, true},  {1000, 400, false, 2, false},
             {1000, 0, true, 1, true},    {1000, 1, true, 2, true},   {1000, 637, true, 1, true},
             {1000, 999, true, 0, true},  {1000, 999, true, 2, false}, {250, 100, true, 1, true},
             {250, 249, false, 2, true},  {2, 1, true, 1, true},      {1000, 250, true, 0, false}};
  for (const Cas& k : cas) {
    VraiLongueurCyc = k.longueur;
    PointeurCyclique.store(k.pointeur);
    DepassementCyclique.store(k.plein ? 1 : 0);
    tOnOff v{};
    for (int c = 0; c < 42; ++c)
      if (k.voies == 1 || (k.voies == 2 && (c % 5 == 1 || c == 41))) onoff_put(v, c, true);
    cfg::OnOffEcran.set(v);
    cfg::ValidLogique.set(k.logique ? 1 : 0);
    const std::string attendu = read_cyclique_un_par_un();
    EXPECT_EQ(remote_exchange("READCyclique?\n"), attendu)
        << "ring of " << k.longueur << " at " << k.pointeur << (k.plein ? " wrapped" : "");
  }
  VraiLongueurCyc = longueur;
  PointeurCyclique.store(0);
  DepassementCyclique.store(0);
}

}  // namespace
