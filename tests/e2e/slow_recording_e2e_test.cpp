// Slow recording on the emulated instrument: a setup with the slow
// recording on is loaded at start, a memory acquisition is driven over TCP
// to its trigger and stopped, and the slow record written beside it is read
// back by the record tool and the reader.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>

#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/fileio.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "screen.h"
#include "platform/root.h"
#include "records/record_format.h"

using namespace xx57test;

namespace {


// The factory setup with the slow recording on: inputs 1 and 3 every 50 ms;
// with `scelle_titre` in the sealed format with the chart title in the file.
std::string setup_lent(bool scelle_titre = false) {
  const std::string scratch = make_temp_dir("xx57_slow_setup");
  set_root_dir(scratch);
  Emulation.store(1);
  LEC_EEPROM(0);
  Config.fill(0);
  ConfBase.fill(0);
  reset_settings_mirror();
  REINITIALISER_CONFIG();
  INIT_PARAM_ITF();
  cfg::ValidFichierPlus.set(1);
  cfg::PeriodeFichierPlus.set(14);
  tOnOff set{};
  AJOUT_ONOFF(set, 0);
  AJOUT_ONOFF(set, 2);
  cfg::OnOffFichierPlus.set(set);
  cfg::NomFichierPlus.set_text(0, "Slow________");
  Config.set_u8(cfg::NomFichierPlus.at(0) + 13, 12);  // its length byte
  if (scelle_titre) {
    cfg::TypeFichierTexte.set(2);
    cfg::TitreDansFichier.set(1);
    cfg::TitreChart.set_text(0, "Oven 3 slow");
  }
  COHERENCE();
  std::string s(kConfigSize, '\0');
  Config.read_bytes(0, s.data(), s.size());
  restore_root_dir();
  Emulation.store(0);
  remove_tree(scratch);
  return s;
}

class SlowRecordingE2E : public InstrumentFixture {
 protected:
  void SetUp() override {
    InstrumentOptions o;
    o.files.push_back({kEmulCnfFile, setup_lent()});
    ASSERT_NO_FATAL_FAILURE(launch(o));
    // A loaded setup does not make the factory folder: the drive has it.
    std::filesystem::create_directories(inst_->root_file("/var/ftp/HD/FolderREC"));
  }
  std::string dossier() {
    std::string out;
    run_shell("ls -laR " + inst_->root_file("/var/ftp/HD"), &out);
    return out;
  }
};

}  // namespace

TEST_F(SlowRecordingE2E, MemoryAcquisitionWritesTheSlowRecordBeside) {
  command("MODe MEMory");
  command("VALid ALL,OFF");
  command("VALid 1,ON");
  command("MEMSpeed 1,MILlisec");
  command("POSTrig 50,ON");
  command("START:MANual");
  command("RECord ON");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Slow________0001.rec");
  // Frames of two words every 50 ms: the slow record grows by 4 bytes each.
  auto taille = [&] {
    std::error_code e;
    const uintmax_t n = std::filesystem::file_size(chemin, e);
    return e ? uintmax_t(0) : n;
  };
  ASSERT_TRUE(wait_until([&] { return taille() > 0; }, 10000)) << dossier();
  const uintmax_t debut = taille();
  ASSERT_TRUE(wait_until([&] { return taille() >= debut + 8 * 4; }, 10000)) << dossier();
  command("RECord TRIG");
  ASSERT_TRUE(wait_record("WAIT END", 10000)) << inst_->output();
  const uintmax_t au_trigger = taille();
  ASSERT_TRUE(wait_until([&] { return taille() >= au_trigger + 4 * 4; }, 10000)) << dossier();
  command("RECord OFF");
  ASSERT_TRUE(wait_record("OFF", 10000));

  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, true, false, &info) == rec::kOk &&
                                      !info.annotations.empty(); },
                         15000))
      << inst_->output() << dossier();
  EXPECT_EQ(info.entete.periode_us, 50000u);
  EXPECT_EQ(info.entete.logique, 0);
  EXPECT_EQ(info.entete.voies, uint64_t(0b101));
  EXPECT_EQ(info.mots_par_trame, 2u);
  // About 2 s at 50 ms.
  EXPECT_GT(info.trames, 10u);
  ASSERT_EQ(info.annotations.size(), 1u);
  EXPECT_NE(info.annotations[0].texte.find("Slow________0001"), std::string::npos) << info.annotations[0].texte;
  std::string out;
  EXPECT_EQ(run_record_tool("check " + chemin, &out), 0) << out;
  EXPECT_EQ(run_record_tool("info " + chemin, &out), 0);
  EXPECT_NE(out.find("50000"), std::string::npos) << out;
}

// The program ended while the slow record is open (a memory acquisition
// still running): the record is closed with its trailer and passes the
// record tool's check, whichever way the end is asked.
TEST(SlowRecordingEndE2E, ASlowRecordOpenAtTheEndGetsItsTrailer) {
  struct Cas {
    const char* nom;
    int signal;
  } cas[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  // Sealed, with the title in the trailer: a record never closed has
  // neither seal nor title.
  const std::string setup = setup_lent(true);
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    InstrumentOptions o;
    o.files.push_back({kEmulCnfFile, setup});
    Instrument inst(o);
    ASSERT_TRUE(inst.start());
    ASSERT_TRUE(inst.wait_for_port(10000));
    std::filesystem::create_directories(inst.root_file("/var/ftp/HD/FolderREC"));
    TcpClient client;
    ASSERT_TRUE(client.connect(inst.port()));
    for (const char* l : {"MODe MEMory", "VALid ALL,OFF", "VALid 1,ON", "MEMSpeed 1,MILlisec", "START:MANual",
                          "RECord ON"}) {
      ASSERT_TRUE(client.send(std::string(l) + "\nERRor ?\n"));
      ASSERT_EQ(client.read_line(5000), ":ERROR  0") << l;
    }
    // Frames reach the file: the record is open and being written.
    const std::string chemin = inst.root_file("/var/ftp/HD/FolderREC/Slow________0001.rec");
    ASSERT_TRUE(wait_until([&] { return file_exists(chemin); }, 15000)) << inst.output();
    const auto entete = std::filesystem::file_size(chemin);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::file_size(chemin) > entete + 40; }, 15000))
        << inst.output();
    client.close();
    ASSERT_EQ(inst.stop(c.signal, 10000), 0) << inst.output();
    rec::InfoRecord info;
    ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
    EXPECT_EQ(info.mots_par_trame, 2u);
    EXPECT_GT(info.trames, 0u);
    EXPECT_TRUE(info.scelle);
    bool titre = false;
    for (const auto& a : info.annotations) titre = titre || a.texte.find("Oven 3 slow") != std::string::npos;
    EXPECT_TRUE(titre) << "the title note of the trailer";
    std::string out;
    EXPECT_EQ(run_record_tool("check " + chemin, &out), 0) << out;
  }
}
