// Recordings under real faults of the drive and the machine, on the real
// program driven over TCP: a drive filled to its last byte (a small tmpfs
// mounted for the test), a recording folder that is missing or cannot be
// made, the format changed while a record is open, and a SIGKILL in the
// middle of a file-mode recording with notes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>

#include "harness.h"
#include "screen.h"
#include "records/record_format.h"
#include "records/side_notes.h"

using namespace xx57test;
namespace fs = std::filesystem;

namespace {


class RecordingFaultsE2E : public ::testing::Test {
 protected:
  void TearDown() override {
    remote_.close();
    if (inst_) inst_->stop();
    if (!monte_.empty()) ::umount2(monte_.c_str(), MNT_DETACH);
    if (inst_) remove_tree(inst_->root());
  }
  // Starts the program; with `taille` a tmpfs of that size is its internal drive.
  void demarrer(const char* taille = nullptr) {
    inst_ = std::make_unique<Instrument>();
    inst_->keep_directories(true);
    if (taille) {
      const std::string hd = inst_->root_file("/var/ftp/HD");
      const std::string opts = std::string("size=") + taille + ",mode=0755";
      if (::mount("tmpfs", hd.c_str(), "tmpfs", 0, opts.c_str()) != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
      monte_ = hd;
    }
    ASSERT_TRUE(inst_->start());
    ASSERT_TRUE(inst_->wait_serving(15000)) << inst_->output();
    ASSERT_TRUE(remote_.connect(inst_->port()));
  }
  void command(const std::string& line) { remote_.command(line); }
  std::string query(const std::string& q, int timeout_ms = 5000) { return remote_.query(q, timeout_ms); }
  int nombre(const std::string& q) {
    const std::string r = query(q);
    const size_t i = r.find_first_of("0123456789");
    return i == std::string::npos ? -1 : std::atoi(r.c_str() + i);
  }
  // The device-error event, as a test rig waits for it: *ESE 8, then the
  // event summary bit of the status byte.
  bool attendre_erreur(int timeout_ms) {
    return wait_until([&] { return (nombre("*STB?") & 32) != 0; }, timeout_ms);
  }
  std::string dossier() const { return inst_->root_file("/var/ftp/HD/FolderREC"); }
  std::string liste() const {
    std::string out;
    run_shell("ls -la " + dossier() + " " + inst_->root_file("/var/ftp/HD") + "; df " +
                  inst_->root_file("/var/ftp/HD"),
              &out);
    return out;
  }
  std::unique_ptr<Instrument> inst_;
  Remote remote_;
  std::string monte_;
};

struct CasPlein {
  const char* quoi;
  const char* mode;
  const char* format;
  bool notes;
  const char* vitesse = "MEMSpeed 200,MICro";  // the tick's own rate, or the card's
};

}  // namespace

TEST_F(RecordingFaultsE2E, AFullDriveEndsWithReadableRecordsAndTellsTheClient) {
  const CasPlein cas[] = {
      {"sealed file mode", "FILE", "SECURE", true},
      {"unsealed file mode", "FILE", "BINary", true},
      {"direct", "DIRect", "BINary", false},
      {"file mode on the card", "FILE", "BINary", true, "MEMSpeed:EXT"},
      {"memory to disk on the card", "MEMory", "SECURE", false, "MEMSpeed:EXT"},
  };
  for (const CasPlein& c : cas) {
    SCOPED_TRACE(c.quoi);
    demarrer("1m");
    if (IsSkipped()) return;
    command("*ESE 8");
    command("VALid ALL,ON");
    command(c.vitesse);
    command(std::string("MODe ") + c.mode);
    command("SAVE DISk");
    command(std::string("FILE:NAMe ") + c.format + ",'full'");
    command("FILE:LENGth 0,KSample");
    command("FILE:PRETrig 0");
    command("RECord ON");
    if (std::string(c.mode) == "FILE") {
      command("RECord TRIG");
      ASSERT_TRUE(wait_until([&] { return query("RECord ?") != ":RECORD WAIT TRIGGER"; }, 10000));
      command("WRIte 'before the drive filled'");
    }
    ASSERT_TRUE(attendre_erreur(60000)) << liste() << inst_->output();
    const std::string er = query("ERSTAtus?");
    EXPECT_NE(er.find("FILE 7"), std::string::npos) << er;
    EXPECT_EQ(nombre("*ESR?") & 8, 8);
    const std::string chemin = dossier() + "/full________0001.rec";
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk) << liste();
    EXPECT_EQ(info.scelle, std::string(c.format) == "SECURE");
    EXPECT_EQ((info.fin_donnees - info.longueur_entete) % (2 * info.mots_par_trame), 0u) << "a cut frame is left";
    EXPECT_EQ(info.annotations.size(), c.notes ? 1u : 0u);
    EXPECT_GT(info.trames, 10000u);
    std::string out;
    EXPECT_EQ(run_record_tool("check " + chemin, &out, true), 0) << out;
    EXPECT_FALSE(fs::exists(side_notes::path_for(chemin))) << "the side file goes with a closed record";

    // A second recording on the full drive fails cleanly: reported, and
    // nothing unreadable left behind.
    remote_.client().send("RECord OFF\n");  // the direct chart goes on without its record
    ASSERT_TRUE(wait_until([&] { return query("RECord ?") == ":RECORD OFF"; }, 10000));
    command("*CLS");
    command("FILE:NAMe " + std::string(c.format) + ",'again'");
    remote_.client().send("RECord ON\n");
    ASSERT_TRUE(attendre_erreur(15000)) << liste() << inst_->output();
    EXPECT_NE(query("ERSTAtus?").find("FILE"), std::string::npos);
    if (std::string(c.mode) == "FILE") {
      EXPECT_EQ(query("RECord ?"), ":RECORD OFF");
    }
    remote_.client().send("RECord OFF\n");
    for (const auto& e : fs::directory_iterator(dossier())) {
      if (e.path().extension() != ".rec") continue;
      EXPECT_EQ(run_record_tool("check " + e.path().string(), &out, true), 0) << out;
    }
    remote_.close();
    inst_->stop();
    ::umount2(monte_.c_str(), MNT_DETACH);
    monte_.clear();
    remove_tree(inst_->root());
    inst_.reset();
  }
}

TEST_F(RecordingFaultsE2E, AMissingFolderIsMadeAndAnImpossibleOneStopsTheAcquisition) {
  demarrer();
  fs::remove_all(dossier());  // a freshly formatted drive
  command("*ESE 8");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("MEMSpeed 1,MILlisec");
  command("MODe FILE");
  command("FILE:NAMe BINary,'fresh'");
  command("FILE:LENGth 1,KSample");
  command("FILE:PRETrig 0");
  command("RECord ON");
  command("RECord TRIG");
  const std::string chemin = dossier() + "/fresh_______0001.rec";
  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, true, false, &info) == rec::kOk && info.trames == 1000; },
                         15000))
      << liste() << inst_->output();
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") == ":RECORD OFF"; }, 10000));
  EXPECT_EQ(nombre("*ESR?") & 8, 0) << "a limit reached is no fault";

  // The folder cannot be made (a file stands in its way): the acquisition
  // does not start, and the client is told.
  fs::remove_all(dossier());
  write_file(dossier(), "in the way");
  command("RECord ON");
  EXPECT_EQ(query("RECord ?"), ":RECORD OFF");
  ASSERT_TRUE(attendre_erreur(5000));
  EXPECT_NE(query("ERSTAtus?").find("FILE 5"), std::string::npos);
}

TEST_F(RecordingFaultsE2E, ARecordKeepsTheSealItOpenedWith) {
  demarrer();
  command("VALid ALL,OFF");
  command("VALid 2,ON");
  command("MEMSpeed 1,MILlisec");
  command("MODe FILE");
  command("FILE:NAMe SECURE,'seal'");
  command("FILE:LENGth 0,KSample");
  command("FILE:PRETrig 0");
  command("RECord ON");
  command("RECord TRIG");
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") != ":RECORD WAIT TRIGGER"; }, 10000));
  command("FILE:NAMe BINary,'other'");  // while the record is open
  command("RECord OFF");
  const std::string chemin = dossier() + "/seal________0001.rec";
  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, true, false, &info) == rec::kOk && info.scelle; },
                         10000))
      << liste() << inst_->output();
}

TEST_F(RecordingFaultsE2E, NotesWrittenBeforeAKillAreRecovered) {
  demarrer();
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("VALid 2,ON");
  command("MEMSpeed 1,MILlisec");
  command("MODe FILE");
  command("FILE:NAMe SECURE,'kill'");
  command("FILE:LENGth 0,KSample");
  command("FILE:PRETrig 0");
  command("RECord ON");
  command("RECord TRIG");
  ASSERT_TRUE(wait_until([&] { return query("RECord ?") != ":RECORD WAIT TRIGGER"; }, 10000));
  // Each note is on the disk once the command is answered.
  command("WRIte 'first note'");
  command("WRIte 'second note'");
  command("WRIte 'third, last'");
  const std::string chemin = dossier() + "/kill________0001.rec";
  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, false, false, &info) == rec::kOk && info.trames > 500; },
                         10000));
  remote_.close();
  inst_->kill_hard();
  const std::string tel_quel = read_file(chemin) + read_file(side_notes::path_for(chemin));

  // The program starts again over the same drive, names the unfinished
  // record on its start page and leaves it alone.
  Instrument second(InstrumentOptions{}, inst_->root());
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(second.wait_serving(15000)) << second.output();
  ASSERT_EQ(second.stop(), 0);
  EXPECT_NE(second.output().find("unfinished record (xx57rec repair): " + chemin), std::string::npos)
      << second.output();
  EXPECT_EQ(read_file(chemin) + read_file(side_notes::path_for(chemin)), tel_quel);
  std::string out;
  EXPECT_EQ(run_record_tool("check " + chemin, &out, true), 0) << out;
  EXPECT_NE(out.find("repairable"), std::string::npos) << out;
  ASSERT_EQ(run_record_tool("repair " + chemin, &out, true), 0) << out;
  const std::string repare = dossier() + "/kill________0001_repaired.rec";
  ASSERT_EQ(rec::lire_record(repare, true, false, &info), rec::kOk) << out;
  EXPECT_TRUE(info.scelle);
  ASSERT_EQ(info.annotations.size(), 3u) << out;
  EXPECT_EQ(info.annotations[0].texte, "first note");
  EXPECT_EQ(info.annotations[2].texte, "third, last");
  EXPECT_NE(out.find(", trigger"), std::string::npos) << out;  // its place and date came back
  EXPECT_GT(info.trames, 500u);
  EXPECT_EQ(run_record_tool("check " + repare, &out, true), 0) << out;
}
