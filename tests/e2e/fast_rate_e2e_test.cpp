// The fastest rates of the emulated instrument, driven over TCP: a memory
// acquisition at 200 us (the fastest rate the sampling tick takes itself)
// and one on the external clock (the card samples into its memory, here its
// emulated engine, one frame per sample tick) read back through READPAcq
// hold the whole block with the simulated inputs continuous.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "screen.h"
#include "records/record_format.h"
#include "records/side_notes.h"

using namespace xx57test;

namespace {


// Runs of equal values of the simulated ramps (inputs 15 and 16 step by 100
// every 10 sample ticks, the logic counter every 512): one frame per tick
// keeps every run whole, so a lost or repeated frame breaks one. The first
// and the last run may be cut by the start and the stop.
struct Suivi {
  size_t mot;
  int pas;       // expected step between runs
  int longueur;  // frames of a whole run
  int32_t avant = -1;
  int run = 0, runs = 0, fautes = 0;
  void voir(uint16_t v) {
    if (avant < 0 || v == avant) {
      ++run;
    } else {
      const int d = int(v) - avant;
      const bool tour = (pas > 0 && (v == 65535 || v == 0)) || (pas < 0 && (v == 65535 || avant <= -pas));
      if (d != pas && !tour) ++fautes;
      if (runs > 0 && run != longueur && !tour) ++fautes;
      ++runs;
      run = 1;
    }
    avant = v;
  }
};

// Every input and the logic word recorded: the frames are continuous.
void verifier_suite(const std::string& chemin, const rec::InfoRecord& info) {
  const uint32_t mpt = info.mots_par_trame;
  ASSERT_GE(mpt, 17u);
  rec::SourceFichier src(chemin);
  std::vector<uint16_t> m(mpt);
  Suivi suivis[] = {{14, 100, 10}, {15, -100, 10}, {mpt - 1, 1, 512}};
  for (uint64_t t = 0; t < info.trames; ++t) {
    ASSERT_TRUE(rec::lire_trame(src, info, t, m.data()));
    for (Suivi& s : suivis) s.voir(m[s.mot]);
  }
  for (const Suivi& s : suivis) {
    EXPECT_EQ(s.fautes, 0) << "word " << s.mot;
    EXPECT_GT(s.runs, 2) << "word " << s.mot;
  }
}

uintmax_t fs_size(const std::string& chemin) {
  std::error_code ec;
  const uintmax_t n = std::filesystem::file_size(chemin, ec);
  return ec ? 0 : n;
}

std::string outil_record() {
  return std::string(XX57_BINARY).substr(0, std::string(XX57_BINARY).rfind('/')) + "/xx57rec";
}

class FastRateE2E : public InstrumentFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launch()); }
  // The current block as a record, from READPAcq packets.
  std::string block_record() {
    std::string record;
    uint32_t taille = 0;
    for (int n = 0; n < 100000; ++n) {
      EXPECT_TRUE(remote_.client().send("DEFPAcq " + std::to_string(n) + ",100000\nREADPAcq?\n"));
      EXPECT_EQ(remote_.client().read_exact(1, 5000), "\n");
      const std::string head = remote_.client().read_exact(4, 5000);
      if (head.size() != 4) return {};
      const uint32_t total = rec::get_u32(reinterpret_cast<const uint8_t*>(head.data()));
      if (total < 12) return {};
      const std::string p = head + remote_.client().read_exact(total - 4, 5000);
      const size_t pre = n == 0 ? 16 : 12;
      if (p.size() < pre) return {};
      if (n == 0) taille = rec::get_u32(reinterpret_cast<const uint8_t*>(p.data()) + 12);
      if (p.size() == pre) break;
      record += p.substr(pre);
      if (record.size() >= taille) break;
    }
    return record;
  }
};

}  // namespace

struct CasRapide {
  const char* vitesse;
  uint32_t periode_us;  // in the record header; 0 on the external clock
};

// Stable test names (the default prints the case's bytes, a pointer among them).
std::string nom_cas(const ::testing::TestParamInfo<CasRapide>& i) {
  return i.param.periode_us ? "Tick" + std::to_string(i.param.periode_us) + "us" : "ExternalClock";
}

class FastRateBlocks : public FastRateE2E, public ::testing::WithParamInterface<CasRapide> {};

TEST_P(FastRateBlocks, MemoryBlockHoldsTheSimulatedInputs) {
  command("MODe MEMory");
  command("VALid ALL,ON");
  command("MEMBloc 128");
  command(GetParam().vitesse);
  command("POSTrig 0,ON");
  command("START:AUTO");
  query("SRQ_TYPE ?");  // clears the events
  command("RECord ON");
  ASSERT_TRUE(wait_record("WAIT END", 15000));
  ASSERT_TRUE(wait_record("OFF", 60000));
  // The end sequence has stored the block's header (end-of-block event).
  ASSERT_TRUE(wait_until([&] { return (std::atoi(query("SRQ_TYPE ?").c_str() + 10) & 64) != 0; }, 10000));

  const std::string r = block_record();
  ASSERT_GT(r.size(), size_t(rec::kEnteteFixe));
  const auto* p = reinterpret_cast<const uint8_t*>(r.data());
  rec::SourceMemoire src(p, r.size());
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(src, true, false, &info), 0);
  EXPECT_EQ(info.entete.periode_us, GetParam().periode_us);
  const uint32_t mpt = info.mots_par_trame;
  ASSERT_GT(mpt, 1u);
  // One of 128 banks of the emulated memory, in whole frame pairs.
  const uint64_t attendu = (33554432 / 128) / (2 * mpt) * 2;
  EXPECT_EQ(info.trames, attendu);

  // Input 1 is a 0.5 Hz sine of amplitude 21845: at most about 14 codes per
  // 200 us frame. A gap or a run of zeros breaks it at once.
  std::vector<uint16_t> trame(mpt);
  int ecarts = 0, nuls = 0;
  int32_t avant = -1;
  uint16_t mini = 65535, maxi = 0;
  for (uint64_t t = 0; t < info.trames; ++t) {
    ASSERT_TRUE(rec::lire_trame(src, info, t, trame.data()));
    const uint16_t v = trame[0];
    if (v == 0) ++nuls;
    if (avant >= 0 && std::abs(int32_t(v) - avant) > 40) ++ecarts;
    avant = v;
    mini = std::min(mini, v);
    maxi = std::max(maxi, v);
  }
  EXPECT_EQ(nuls, 0);
  EXPECT_EQ(ecarts, 0);
  // About 1.4 s of a 2 s period: most of the swing is there.
  EXPECT_GT(int(maxi) - int(mini), 20000);
}

INSTANTIATE_TEST_SUITE_P(Rates, FastRateBlocks,
                         ::testing::Values(CasRapide{"MEMSpeed 200,MICro", 200}, CasRapide{"MEMSpeed:EXT", 0}),
                         nom_cas);

// A direct-mode recording of every input and the logic word, through the
// sampling tick at 200 us and through the card on the external clock: every
// frame is in the file. The simulated ramps of inputs 15 and 16 step by 100
// every 10 sample ticks and the logic counter every 512: one frame per tick
// keeps every run of equal values whole.
class FastRateRecords : public FastRateE2E, public ::testing::WithParamInterface<CasRapide> {};

TEST_P(FastRateRecords, DirectRecordingKeepsEveryFrame) {
  command("MODe DIRect");
  command("VALid ALL,ON");
  command("VALid LOG,ON");
  command(GetParam().vitesse);
  command("SAVE DISk");
  command("FILE:NAMe BINary,'Fast'");
  command("FILE:LENGth 0,KSample");
  command("RECord ON");
  wait_until([] { return false; }, 2500);
  command("RECord OFF");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Fast________0001.rec");
  rec::InfoRecord info;
  ASSERT_TRUE(wait_until([&] { return rec::lire_record(chemin, true, false, &info) == rec::kOk && info.trames > 0; },
                         15000))
      << inst_->output();
  EXPECT_EQ(info.entete.periode_us, GetParam().periode_us);
  ASSERT_EQ(info.entete.logique, 1);
  const uint32_t mpt = info.mots_par_trame;
  ASSERT_GE(mpt, 17u);
  ASSERT_GT(info.trames, 2000u);
  ASSERT_NO_FATAL_FAILURE(verifier_suite(chemin, info));
  std::string out;
  EXPECT_EQ(run_shell("'" + outil_record() + "' check '" + chemin + "'", &out), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Rates, FastRateRecords,
                         ::testing::Values(CasRapide{"MEMSpeed 200,MICro", 200}, CasRapide{"MEMSpeed:EXT", 0}),
                         nom_cas);

// File mode and a memory acquisition recorded to disk, through the sampling
// tick at 200 us and through the card on the external clock (the card
// samples into the area the acquisition commands, the tick copies it).
class FastRateAcquisitionRecords : public FastRateE2E, public ::testing::WithParamInterface<CasRapide> {
 protected:
  void reglages(const char* mode, const char* nom) {
    command(std::string("MODe ") + mode);
    command("VALid ALL,ON");
    command("VALid LOG,ON");
    command(GetParam().vitesse);
    command("SAVE DISk");
    command(std::string("FILE:NAMe BINary,'") + nom + "'");
    command("FILE:LENGth 0,KSample");
  }
  // The record once closed (its side file goes with a clean close).
  bool lire(const std::string& chemin, rec::InfoRecord* info) {
    return wait_until(
        [&] {
          return !std::filesystem::exists(side_notes::path_for(chemin)) &&
                 rec::lire_record(chemin, true, false, info) == rec::kOk && info->trames > 0;
        },
        15000);
  }
};

// The record holds the acquisition's frames around its trigger, pre-trigger
// stretch included, every frame in its place.
TEST_P(FastRateAcquisitionRecords, FileModeRecordsAroundTheTrigger) {
  reglages("FILE", "Card");
  command("FILE:PRETrig 2");
  command("START:MANual");
  command("RECord ON");
  ASSERT_TRUE(wait_record("WAIT TRIGGER", 10000));
  // Nothing of the pre-trigger stretch is visible before the trigger in
  // file mode: this one wait is timed, at twice the stretch (2000 frames).
  wait_until([] { return false; }, 800);
  command("RECord TRIG");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Card________0001.rec");
  ASSERT_TRUE(wait_until([&] { return fs_size(chemin) > 8000u * 2 * 19; }, 15000)) << drive_listing();
  command("RECord OFF");
  ASSERT_TRUE(wait_record("OFF", 15000));
  rec::InfoRecord info;
  ASSERT_TRUE(lire(chemin, &info)) << drive_listing();
  EXPECT_EQ(info.entete.periode_us, GetParam().periode_us);
  ASSERT_EQ(info.entete.logique, 1);
  EXPECT_EQ(info.entete.position_trigger, 2000u);
  EXPECT_GT(info.trames, 8000u);
  ASSERT_NO_FATAL_FAILURE(verifier_suite(chemin, info));
  std::string out;
  EXPECT_EQ(run_shell("'" + outil_record() + "' check '" + chemin + "'", &out), 0) << out;
  EXPECT_EQ(query("ERSTAtus?").find("FILE"), std::string::npos);
}

// A memory acquisition recorded to disk: the record holds every frame of
// the acquisition, the block it leaves in memory last.
TEST_P(FastRateAcquisitionRecords, MemoryToDiskRecordsTheWholeAcquisition) {
  reglages("MEMory", "Mem");
  command("MEMBloc 128");
  command("POSTrig 0,ON");
  command("START:AUTO");
  command("RECord ON");
  ASSERT_TRUE(wait_record("OFF", 60000));
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Mem_________0001.rec");
  rec::InfoRecord info;
  ASSERT_TRUE(lire(chemin, &info)) << drive_listing();
  EXPECT_EQ(info.entete.periode_us, GetParam().periode_us);
  const uint32_t mpt = info.mots_par_trame;
  const uint64_t bloc = (33554432 / 128) / (2 * mpt) * 2;
  EXPECT_GE(info.trames, bloc);
  ASSERT_NO_FATAL_FAILURE(verifier_suite(chemin, info));

  // The block left in memory is the record's last frames, in their order
  // (the memory view may start it anywhere in the bank: it is compared as
  // a rotation, from where its first frame sits).
  const std::string r = block_record();
  rec::SourceMemoire bsrc(reinterpret_cast<const uint8_t*>(r.data()), r.size());
  rec::InfoRecord binfo;
  ASSERT_EQ(rec::lire_record(bsrc, true, false, &binfo), 0);
  ASSERT_EQ(binfo.mots_par_trame, mpt);
  ASSERT_LE(binfo.trames, info.trames);
  rec::SourceFichier src(chemin);
  const uint64_t n = binfo.trames, base = info.trames - n;
  std::vector<uint16_t> a(mpt), b(mpt);
  ASSERT_TRUE(rec::lire_trame(bsrc, binfo, 0, b.data()));
  uint64_t debut = n;
  for (uint64_t t = 0; t < n && debut == n; ++t) {
    ASSERT_TRUE(rec::lire_trame(src, info, base + t, a.data()));
    if (a == b) debut = t;
  }
  ASSERT_LT(debut, n) << "the block's first frame is not in the record";
  uint64_t differentes = 0;
  for (uint64_t t = 0; t < n; ++t) {
    ASSERT_TRUE(rec::lire_trame(bsrc, binfo, t, b.data()));
    ASSERT_TRUE(rec::lire_trame(src, info, base + (debut + t) % n, a.data()));
    if (a != b) ++differentes;
  }
  EXPECT_EQ(differentes, 0u) << "from record frame " << base + debut;
  std::string out;
  EXPECT_EQ(run_shell("'" + outil_record() + "' check '" + chemin + "'", &out), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Rates, FastRateAcquisitionRecords,
                         ::testing::Values(CasRapide{"MEMSpeed 200,MICro", 200}, CasRapide{"MEMSpeed:EXT", 0}),
                         nom_cas);

// A card memory overrun on the real program: a memory acquisition on the
// external clock recorded to disk, waiting for its trigger (the card fills
// its bank round and round), while the X server stalls. The background loop
// that writes the record stalls with it; the ring fills, then the card comes
// round to samples not copied. The record ends there with "Disk Error",
// readable, its frames continuous: nothing wrapped silently.
class CardOverrunE2E : public InstrumentFixture {
 protected:
  // Stalls the X server, and with it the background loop that writes the
  // record, for `stall_ms` (the record stays as it was meanwhile); then the
  // record must end on "Disk Error" (file status 3), readable, holding more
  // than the ring did when the writer stalled, its frames continuous.
  void stall_until_disk_error(const std::string& chemin, int stall_ms) {
    const uintmax_t avant = fs_size(chemin);
    ASSERT_EQ(::kill(xvfb_.pid(), SIGSTOP), 0);
    wait_until([] { return false; }, stall_ms);
    const uintmax_t pendant = fs_size(chemin);
    ASSERT_EQ(::kill(xvfb_.pid(), SIGCONT), 0);
    EXPECT_LT(pendant - avant, 400000u) << "the writer did not stall";
    ASSERT_TRUE(wait_until([&] { return (std::atoi(query("*STB?").c_str()) & 32) != 0; }, 30000)) << inst_->output();
    const std::string er = query("ERSTAtus?");
    EXPECT_NE(er.find("FILE 3"), std::string::npos) << er;
    command("RECord OFF");
    ASSERT_TRUE(wait_record("OFF", 15000));
    rec::InfoRecord info;
    ASSERT_TRUE(wait_until(
        [&] {
          return !std::filesystem::exists(side_notes::path_for(chemin)) &&
                 rec::lire_record(chemin, true, false, &info) == rec::kOk && info.trames > 0;
        },
        15000))
        << drive_listing();
    EXPECT_GT(info.trames * info.mots_par_trame, 1200000u);  // the ring holds 1.2 M words
    ASSERT_NO_FATAL_FAILURE(verifier_suite(chemin, info));
    std::string out;
    EXPECT_EQ(run_shell("'" + outil_record() + "' check '" + chemin + "'", &out), 0) << out;
  }
};

TEST_F(CardOverrunE2E, AStalledWriterEndsTheRecordOnADiskError) {
  ASSERT_NO_FATAL_FAILURE(launch_with_screen());
  command("*ESE 8");
  command("MODe MEMory");
  command("VALid ALL,ON");
  command("VALid LOG,ON");
  command("MEMSpeed:EXT");
  command("MEMBloc 128");
  command("START:WAIt 1,0,0");  // an hour: the card fills its bank round and round
  command("SAVE DISk");
  command("FILE:NAMe BINary,'Over'");
  command("FILE:LENGth 0,KSample");
  command("RECord ON");
  ASSERT_TRUE(wait_record("WAIT TRIGGER", 10000));
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/Over________0001.rec");
  ASSERT_TRUE(wait_until([&] { return fs_size(chemin) > 100000u; }, 15000)) << drive_listing();
  // The stall: longer than the ring (1.2 M words, about 13 s here) and the
  // card's bank (about 3 s) together; the record stays as it was meanwhile.
  ASSERT_NO_FATAL_FAILURE(stall_until_disk_error(chemin, 25000));
}

// The same overrun in file mode, where the card samples its whole memory:
// after the trigger the copy stops at a full ring while the writer stalls,
// and the card comes round to the samples not copied only after its whole
// memory (32 M words, about six minutes of the emulated inputs on the
// external clock). The card's command counts the frames after the trigger
// (the memory less the trigger position's share): with the trigger at 0 %
// it writes the whole memory after it, so it can come round. (With the
// default 20 % it stops first and nothing is lost: the record then ends
// with the acquisition.) So this one runs only as its own long test
// (XX57_LONG_TESTS=1, see tests/CMakeLists.txt), not under the thread
// sanitizer.
TEST_F(CardOverrunE2E, FileModeAStalledWriterEndsTheRecordOnADiskError) {
  if (!std::getenv("XX57_LONG_TESTS")) GTEST_SKIP() << "a long test: XX57_LONG_TESTS=1 runs it";
  ASSERT_NO_FATAL_FAILURE(launch_with_screen());
  command("*ESE 8");
  command("MODe FILE");
  command("VALid ALL,ON");
  command("VALid LOG,ON");
  command("MEMSpeed:EXT");
  command("FILE:PRETrig 0");
  command("POSTrig 0,OFF");
  command("START:MANual");
  command("SAVE DISk");
  command("FILE:NAMe BINary,'FOver'");
  command("FILE:LENGth 0,KSample");
  command("RECord ON");
  ASSERT_TRUE(wait_record("WAIT TRIGGER", 10000));
  command("RECord TRIG");
  const std::string chemin = inst_->root_file("/var/ftp/HD/FolderREC/FOver_______0001.rec");
  ASSERT_TRUE(wait_until([&] { return fs_size(chemin) > 100000u; }, 15000)) << drive_listing();
  // The stall: longer than the ring (1.2 M words, about 13 s) and the
  // card's memory (32 M words at 19 words a frame, 5000 frames a second:
  // about 353 s) together. The card comes within a sixteenth of its memory
  // of the copy some 345 s after the trigger, before its count runs out.
  ASSERT_NO_FATAL_FAILURE(stall_until_disk_error(chemin, 385000));
  rec::InfoRecord info;
  ASSERT_EQ(rec::lire_record(chemin, true, false, &info), rec::kOk);
  EXPECT_EQ(info.entete.periode_us, 0u);  // the external clock
}
