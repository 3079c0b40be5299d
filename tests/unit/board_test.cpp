// The acquisition board on its device models: resources from lspci, the
// start-up of the card (bank test, FPGA loading, memory probe), the input
// hardware (relays, gains, offset DAC) and the bitstream dates.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/ent_hard.h"
#include "acquisition/xilinx.h"
#include "config/calfonc.h"
#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "harness.h"
#include "platform/card.h"
#include "platform/card_models.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "acquisition/filtre.h"

using namespace xx57test;

namespace {
// The output registered for this exact command line is what RECUP_BAR reads in the tests below, so
// the string must match the command character for character.
const char* kLspci = "/sbin/lspci -v -d 10EE:0400";

// A private program directory with the bitstream files, the clock stepped,
// and a modelled card installed.
class BoardTest : public ::testing::Test {
 protected:
  // The program directory becomes the working directory because the bitstreams are opened by
  // relative name, as RECUP_DATE_FICHIER("a.bit") shows. With the stepped clock, waits can be
  // compared to the microsecond.
  void SetUp() override {
    dir_ = make_temp_dir("xx57-board");
    // getcwd returns the buffer itself on success, so this equality means the path fitted in the
    // 512 bytes of old_cwd_ and TearDown can return to it.
    ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_clock(&clock_);
    TestEmulation.store(0);
    CarteModelisee.store(0);
    // The per-slot EEPROM errors are cleared so each test sees only the errors from its own start.
    for (auto& e : ErreurEeprom) e = 0;
    // Recording keeps every command-window write with its clock time, which the relay and DAC
    // tests read back through commands.at().
    models_.commands.recording = true;
  }
  // The modelled card and the stepped clock are released first. XILINX then runs with
  // TestEmulation at 1 to rebuild the emulated windows, and INIT_ATTENUATEUR runs after
  // TestEmulation returns to 0.
  void TearDown() override {
    models_.remove();
    set_clock(nullptr);
    // Back to the emulated instrument the other tests expect: its windows,
    // boards and synthetic coefficients, no input hardware.
    TestEmulation.store(1);
    XILINX();
    TestEmulation.store(0);
    INIT_ATTENUATEUR();
    // The working directory is left before the tree is removed, because the tree is still the
    // current directory until then.
    EXPECT_EQ(chdir(old_cwd_), 0);
    remove_tree(dir_);
  }
  // Each file gets its own date and its own size, from size to size+4, so a streamed byte sequence
  // or a read date shows which file was used. With with_gauge false, mesurejauge.bit is left out
  // for the copy test.
  void bitstreams(size_t size = 4096, bool with_gauge = true) {
    write("xc5710.bit", model_bitstream("2024/01/02", "10:00:00", size));
    write("mesure.bit", model_bitstream("2024/03/15", "11:22:33", size + 1));
    write("mesuremux.bit", model_bitstream("2023/12/31", "23:59:59", size + 2));
    if (with_gauge) write("mesurejauge.bit", model_bitstream("2022/06/07", "08:09:10", size + 3));
    write("tete.bit", model_bitstream("2021/05/06", "07:08:09", size + 4));
  }
  void write(const char* name, const std::vector<uint8_t>& bytes) {
    // Files are written under dir_, which is also the working directory, so the code under test
    // finds them by bare name.
    write_file(dir_ + "/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // Starts the card on the models with the given boards.
  void start(uint8_t k0, uint8_t k1, uint8_t k2) {
    // The boards have to be fitted before install(), and XILINX then runs the whole start-up
    // against the installed models.
    models_.fit_boards(k0, k1, k2);
    models_.install();
    XILINX();
  }
  std::string dir_;
  char old_cwd_[512];
  SteppedClock clock_;
  CardModels models_;
};
}  // namespace

// Each row gives the parsed count, three BARs and two flags, plus whether bars_usable accepts
// them. Per the rows, a fourth line is dropped, and a disabled, unassigned, non-hex or over-64-bit
// address gives count 0 with odd set. Only rows with three aligned memory addresses are usable.
TEST(LspciBars, ParsesAndValidatesResources) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    uint64_t bar0, bar1, bar2;
    bool memory_seen, odd, usable;
  };
  const std::string mem = "\tMemory at fea00000 (32-bit, non-prefetchable) [size=1M]\n";
  const Case cases[] = {
      {"one memory line", mem, 1, 0xFEA00000, 0, 0, true, false, false},
      {"an I/O line", "\tI/O ports at d000 [size=256]\n", 1, 0xD000, 0, 0, false, false, false},
      {"no memory line", "03:00.0 Device 10ee:0400\n\tFlags: bus master\n", 0, 0, 0, 0, false, false, false},
      {"the card", CardModels::lspci_text(), 3, 0xFEA00000, 0xE0000000, 0xFEB00000, true, false, true},
      {"four lines keep three",
       CardModels::lspci_text() + "\tMemory at fec00000 (32-bit, non-prefetchable) [size=4K]\n", 3, 0xFEA00000,
       0xE0000000, 0xFEB00000, true, false, true},
      {"a 64-bit address",
       "\tMemory at 38000000000 (64-bit, prefetchable) [size=1M]\n\tMemory at e0000000 (32-bit) [size=256M]\n"
       "\tMemory at feb00000 (32-bit) [size=1M]\n",
       3, 0x38000000000ull, 0xE0000000, 0xFEB00000, true, false, true},
      {"disabled", "\tMemory at fea00000 (32-bit, non-prefetchable) [disabled] [size=1M]\n", 0, 0, 0, 0, true, true,
       false},
      {"unassigned", "\tMemory at <unassigned> (32-bit, non-prefetchable) [size=1M]\n", 0, 0, 0, 0, true, true,
       false},
      {"ignored port", "\tI/O ports at <ignored> [disabled]\n", 0, 0, 0, 0, false, true, false},
      {"garbage address", "\tMemory at fea0zz00 (32-bit)\n", 0, 0, 0, 0, true, true, false},
      {"too many digits", "\tMemory at 12345678901234567 (64-bit)\n", 0, 0, 0, 0, true, true, false},
      {"an I/O port among the three", "\tI/O ports at d000 [size=256]\n" + mem + mem, 3, 0xD000, 0xFEA00000,
       0xFEA00000, true, false, false},
      {"an unaligned memory address",
       "\tMemory at fea00010 (32-bit)\n\tMemory at e0000000 (32-bit)\n\tMemory at feb00000 (32-bit)\n", 3,
       0xFEA00010, 0xE0000000, 0xFEB00000, true, false, false},
  };
  // SCOPED_TRACE tags each failure with the case name, so a failing row can be found in the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarScan s = parse_lspci_bars(c.text);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(s.bar[0], c.bar0);
    EXPECT_EQ(s.bar[1], c.bar1);
    EXPECT_EQ(s.bar[2], c.bar2);
    EXPECT_EQ(s.memory_seen, c.memory_seen);
    EXPECT_EQ(s.odd, c.odd);
    EXPECT_EQ(bars_usable(s), c.usable);
  }
}

// A valid listing fills XIL_BAR and leaves Emulation at 0. Unassigned resources, or no output at
// all, switch Emulation to 1.
TEST(LspciBars, RecupBarReadsTheCommandOutputAndFallsBackToEmulation) {
  set_command_output(kLspci, CardModels::lspci_text().c_str());
  Emulation.store(0);
  RECUP_BAR();
  EXPECT_EQ(Emulation.load(), 0);
  EXPECT_EQ(XIL_BAR[0], 0xFEA00000u);
  EXPECT_EQ(XIL_BAR[2], 0xFEB00000u);
  set_command_output(kLspci, "\tMemory at <unassigned> (32-bit)\n");
  RECUP_BAR();
  EXPECT_EQ(Emulation.load(), 1);
  set_command_output(kLspci, nullptr);  // no output at all: no card
  // Emulation is reset first, so the third call has to set it again and cannot pass on the value
  // left by the previous call.
  Emulation.store(0);
  RECUP_BAR();
  EXPECT_EQ(Emulation.load(), 1);
}

// Boards 1, 2, 3 give 24 inputs: kind 1 has 6, kind 2 has 12 and kind 3 has 6, as the filter
// test's slot ranges show.
TEST_F(BoardTest, StartsOnTheModelsWithoutEmulation) {
  bitstreams();
  start(1, 2, 3);
  EXPECT_EQ(Emulation.load(), 0);
  EXPECT_EQ(ErreurXilinx.load(), 0);
  EXPECT_EQ(Entree_Maximum.load(), 24);
  EXPECT_EQ(PresenceCarte[1].load(), 2);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(ErreurEeprom[s], 0) << s;
  EXPECT_EQ(NumSerieCarte[2], 103);
  // Windows: the non-volatile one, then the command and record windows, then
  // the memory probe and the memory.
  const std::vector<uint64_t> expected = {0xD0000, CardModels::kBar2, CardModels::kBar0, CardModels::kBar1,
                                          CardModels::kBar1};
  EXPECT_EQ(models_.mapped, expected);
  // 33554432 is 2^25. The memory probe gives this total when the modelled memory does not echo,
  // and 2^27 when it does.
  EXPECT_EQ(Total_Acquisition_IHM.load(), 33554432u);
  EXPECT_EQ(ComPCI.word(3072), 0u);
  EXPECT_EQ(ComAcq.size(), 144u);
  // The commands that would change the host are not run here.
  bool rmmod = false;
  // Host-changing commands appear in the log with the prefix "skipped: " instead of being run.
  for (const auto& l : command_log()) rmmod = rmmod || l == "skipped: /sbin/rmmod ravido";
  EXPECT_TRUE(rmmod);
}

// The boards are fitted by hand to kinds 2, 0, 1. Slot 0 (kind 2) streams mesuremux.bit, slot 1
// adds nothing, and slot 2 (kind 1) then streams mesure.bit. The two files are sent as one stream,
// followed by the head's tete.bit.
TEST_F(BoardTest, FpgaLoadStreamsTheFilesOfTheBoardKindsInSlotOrder) {
  bitstreams();
  models_.fit_boards(2, 0, 1);
  models_.install();
  XILINX();
  ASSERT_EQ(ErreurXilinx.load(), 0);
  // Control: 28 ten times, 24 ten times, 28; then the head: 20 ten times, 28.
  std::vector<uint8_t> ctl(10, 28);
  ctl.insert(ctl.end(), 10, 24);
  ctl.push_back(28);
  ctl.insert(ctl.end(), 10, 20);
  ctl.push_back(28);
  EXPECT_EQ(models_.fpga.controls, ctl);
  ASSERT_EQ(models_.fpga.streams.size(), 2u);
  // The sizes passed to model_bitstream (4096+2 and 4096+1) rebuild exactly the bytes that
  // bitstreams() wrote for these two files.
  const auto mux = model_bitstream("2023/12/31", "23:59:59", 4096 + 2);
  const auto mesure = model_bitstream("2024/03/15", "11:22:33", 4096 + 1);
  std::vector<uint8_t> both(mux);
  both.insert(both.end(), mesure.begin(), mesure.end());
  EXPECT_EQ(models_.fpga.streams[0].bytes, both);
  // The second stream opens with control value 20, and its size of 4096+4 identifies it as
  // tete.bit.
  EXPECT_EQ(models_.fpga.streams[1].start, 20);
  EXPECT_EQ(models_.fpga.streams[1].bytes.size(), 4096u + 4);
}

TEST_F(BoardTest, FpgaLoadResults) {
  struct Case {
    const char* name;
    const char* missing;
    int ready_after;
    int expected;
  };
  // XILINX's result codes: 0 means loaded, 1 means a needed bitstream is missing, and 2 means the
  // status never became ready (ready_after -1).
  const Case cases[] = {
      {"all files", nullptr, 5, 0},
      {"no mesuremux.bit", "mesuremux.bit", 5, 1},
      {"no mesure.bit", "mesure.bit", 5, 1},
      {"never ready", nullptr, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewriting the files at the start of each row brings back the file that the previous row
    // removed.
    bitstreams();
    if (c.missing) unlink(c.missing);
    // The FPGA port model is reset so that polls, controls and streams do not carry over from the
    // previous row.
    models_.fpga = FpgaConfigPort{};
    models_.fpga.ready_after = c.ready_after;
    start(1, 3, 0);
    EXPECT_EQ(ErreurXilinx.load(), c.expected);
    if (c.expected == 2) {
      // Exactly 10000 polls of the status byte before giving up; the
      // head's load then polls on its own.
      EXPECT_EQ(models_.fpga.status_polls, 10000u + 1 + 1000 + 1);
    }
    if (c.expected != 0) {
      // The windows are plain buffers, the acquisition registers too.
      EXPECT_EQ(ComAcq.size(), 144u);
      EXPECT_EQ(models_.mapped.back(), CardModels::kBar1);
    }
    // mapped is cleared so that mapped.back() in the next row only reflects that row's start.
    models_.mapped.clear();
  }
}

// With no gauge file, a kind 3 start makes mesurejauge.bit as a byte-for-byte copy of mesure.bit.
// The log has no "cp " line, so the copy is not done by a shell command.
TEST_F(BoardTest, GaugeFileDefaultsToTheVoltageBoardsOneCopiedWithoutAShell) {
  bitstreams(4096, false);
  start(3, 0, 0);
  EXPECT_EQ(ErreurXilinx.load(), 0);
  EXPECT_EQ(read_file(dir_ + "/mesurejauge.bit"), read_file(dir_ + "/mesure.bit"));
  for (const auto& l : command_log()) EXPECT_EQ(l.find("cp "), std::string::npos) << l;
}

// XIL_TETE returns 0 when the head loads, 4 when the head reports it is already configured or
// fails, and 1 when tete.bit is absent.
TEST_F(BoardTest, HeadLoadResults) {
  bitstreams();
  start(1, 0, 0);
  EXPECT_EQ(XIL_TETE(), 0);
  models_.fpga.head_already_configured = true;
  EXPECT_EQ(XIL_TETE(), 4);
  models_.fpga.head_already_configured = false;
  models_.fpga.head_fails = true;
  EXPECT_EQ(XIL_TETE(), 4);
  unlink("tete.bit");
  EXPECT_EQ(XIL_TETE(), 1);
}

TEST_F(BoardTest, MemoryProbeSizesTheAcquisitionMemory) {
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo);
    bitstreams();
    models_.memory.echo = echo;
    start(1, 0, 0);
    EXPECT_EQ(Total_Acquisition_IHM.load(), echo ? 134217728u : 33554432u);
    // The buffer size follows the probe at twice the total, for example 67108864 for 33554432.
    EXPECT_EQ(TabMemoireRAM.size(), size_t(2) * Total_Acquisition_IHM.load());
    EXPECT_EQ(ComPCI.word(3072), echo ? 1u : 0u);
  }
}

// Each row reaches emulation by a different route. The emulated instrument always has boards 1, 3,
// 3, which gives 6 + 6 + 6 = 18 inputs whatever boards were fitted.
TEST_F(BoardTest, EmulationWhenForcedWithoutBitstreamOrWithoutPhysicalMemory) {
  struct Case {
    const char* name;
    bool force, bitstream, open_fails, nvram_broken;
  };
  const Case cases[] = {
      {"forced", true, true, false, false},
      {"no xc5710.bit", false, false, false, false},
      {"no access to physical memory", false, true, true, false},
      {"non-volatile window fails twice", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bitstream) bitstreams();
    else unlink("xc5710.bit");
    TestEmulation.store(c.force ? 1 : 0);
    models_.open_fails = c.open_fails;
    models_.nvram.broken = c.nvram_broken;
    models_.mapped.clear();
    start(1, 2, 0);
    EXPECT_EQ(Emulation.load(), 1);
    // The emulated instrument: boards 1, 3, 3 and the emulation buffers.
    EXPECT_EQ(Entree_Maximum.load(), 18);
    EXPECT_EQ(MemCPLD.size(), kMemCPLDEmulSize);
    if (c.nvram_broken) {
      // A broken non-volatile window is mapped twice at 0xD0000, and only after that does the
      // start fall back to emulation.
      EXPECT_EQ(models_.mapped, (std::vector<uint64_t>{0xD0000, 0xD0000}));
    }
  }
}

// Bank 0 and bank 1 each hold a known byte at offset 0. After test_memoire_cpld, both bytes are
// still there and bank 0 is selected again.
TEST_F(BoardTest, BankTestKeepsTheBytesOfBothBanks) {
  bitstreams();
  start(1, 0, 0);
  MemCPLD.wr8(kCpldBank, 0);
  MemCPLD.wr8(0, 7);
  MemCPLD.wr8(kCpldBank, 1);
  MemCPLD.wr8(0, 9);
  EXPECT_TRUE(test_memoire_cpld());
  EXPECT_EQ(MemCPLD.rd8(0), 7);  // bank 0 selected again
  MemCPLD.wr8(kCpldBank, 1);
  EXPECT_EQ(MemCPLD.rd8(0), 9);
  // Bank 0 is selected again so the window is left the way test_memoire_cpld left it.
  MemCPLD.wr8(kCpldBank, 0);
}

// Only bytes 0 to 99 are searched. The date keeps the last two digits of the year, so 2024/03/15
// reads as 24/03/15.
TEST_F(BoardTest, BitstreamDateIsBoundedToTheFirstHundredBytes) {
  write("a.bit", model_bitstream("2024/03/15", "11:22:33", 300));
  char out[64];
  RECUP_DATE_FICHIER("a.bit", out, sizeof out);
  EXPECT_STREQ(out, "24/03/15");
  // The field at the very end of the 100 bytes: nothing read beyond them.
  std::vector<uint8_t> late(96, 0x11);
  for (char b : std::string("\x00\x63\x00\x0B" "2024", 8)) late.push_back(uint8_t(b));
  write("late.bit", late);
  RECUP_DATE_FICHIER("late.bit", out, sizeof out);
  EXPECT_STREQ(out, "");
  // Here the text starts at byte 96, so only "2024" falls inside the window, and that yields "24".
  std::vector<uint8_t> edge(92, 0x11);
  for (char b : std::string("\x00\x63\x00\x0B" "2024/01/", 12)) edge.push_back(uint8_t(b));
  write("edge.bit", edge);
  RECUP_DATE_FICHIER("edge.bit", out, sizeof out);
  EXPECT_STREQ(out, "24");  // byte 100 on is never read
  RECUP_DATE_FICHIER("missing.bit", out, sizeof out);
  EXPECT_STREQ(out, "");
  write("nodate.bit", std::vector<uint8_t>(50, 0));
  RECUP_DATE_FICHIER("nodate.bit", out, sizeof out);
  EXPECT_STREQ(out, "");
  char small[4];
  // With a 4-byte output buffer, three characters and the terminator fit, which gives "24/".
  RECUP_DATE_FICHIER("a.bit", small, sizeof small);
  EXPECT_STREQ(small, "24/");
}

// --- Input hardware -----------------------------------------------------------

namespace {
// The card starts with boards 1, 2, 3 and INIT_ATTENUATEUR. The writes it recorded are then
// dropped, so each test sees only the writes its own calls make.
class InputHardwareTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    bitstreams();
    start(1, 2, 3);
    ASSERT_EQ(Emulation.load(), 0);
    INIT_ATTENUATEUR();
    models_.commands.writes.clear();
  }
  // Each slot owns a block of 16 words, and the relay command is word 2 of that block. For slot 1
  // this is word 18, at byte offset 72.
  std::vector<WriteRecorder::Write> command_writes(int slot) { return models_.commands.at(size_t(16 * slot + 2) * 4); }
  // One input is configured at once: its type in Config byte 24+i, its filter in byte 348+i, its
  // channel mode at 0, and its true range.
  void set_input(int i, uint8_t type, uint8_t filter, uint8_t range) {
    Config.set_u8(24 + i, type);
    Config.set_u8(348 + i, filter);
    Config.set_u8(cfg::ModeVoie + i, 0);
    VraiCalibreEntree[i] = range;
  }
};
}  // namespace

// Repeating the same relay state for every board kind gives exactly one write and no clock
// advance.
TEST_F(InputHardwareTest, SameRelayStateTwiceWritesOnceWithoutWaiting) {
  struct Case {
    const char* name;
    int input, slot;
    uint8_t type;
  };
  const Case cases[] = {{"kind 1", 0, 0, 0}, {"kind 2", 6, 1, 0}, {"kind 3", 18, 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_input(c.input, c.type, 0, 5);
    MODIF_ENT_HARD(uint8_t(c.input));
    models_.commands.writes.clear();
    const int64_t t0 = clock_monotonic_us();
    MODIF_ENT_HARD(uint8_t(c.input));
    EXPECT_EQ(command_writes(c.slot).size(), 1u);
    EXPECT_EQ(clock_monotonic_us() - t0, 0);
  }
}

TEST_F(InputHardwareTest, KindOneRelayChangeFollowsTheSequenceWithItsWaits) {
  // Range index 0: 0x1C0300 (bit 3 clear, bit 4 clear) from an unknown state.
  set_input(0, 0, 0, 1);
  const int64_t t0 = clock_monotonic_us();
  MODIF_ENT_HARD(0);
  auto w = command_writes(0);
  ASSERT_EQ(w.size(), 3u);
  const uint32_t sel = TabVoieHard[0];
  EXPECT_EQ(w[0].value, (0x1C0300u | 4 | 16) | sel);
  EXPECT_EQ(w[1].value, (0x1C0300u | 4 | 8) | sel);
  EXPECT_EQ(w[2].value, (0x1C0300u | 28) | sel);
  EXPECT_EQ(w[0].us - t0, 0);
  EXPECT_EQ(w[1].us - w[0].us, kAttenteRelaisUs);
  EXPECT_EQ(w[2].us - w[1].us, kAttenteRelaisUs);
  // (0x1C0300 >> 2) & 7 is 0, because bits 2 to 4 of that word are clear.
  EXPECT_EQ(EtatAtt[0], (0x1C0300u >> 2) & 7);
  EXPECT_EQ(ValeurHardEnvoyer[0], w[2].value);
  // Range index 9 (0x3C0248): bit 3 set, bit 4 clear; only bit 3 changes.
  models_.commands.writes.clear();
  VraiCalibreEntree[0] = 10;
  MODIF_ENT_HARD(0);
  w = command_writes(0);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].value, (0x3C0248u & ~(4u | 16u)) | sel);
  EXPECT_EQ(w[1].value, (0x3C0248u | 28) | sel);
  EXPECT_EQ(w[1].us - w[0].us, kAttenteRelaisUs);
}

// Per the select words used here and in the clamp test, position p of slot 1 is selected by (p+1)
// << 28, so input 7 (position 1) uses 2 << 28.
TEST_F(InputHardwareTest, KindTwoAttenuatorAndInputSelect) {
  // Input 6 is position 0 of slot 1; a resistance thermometer takes the
  // PT100 table.
  set_input(7, 2, 0, 4);
  MODIF_ENT_HARD(7);
  auto w = command_writes(1);
  ASSERT_EQ(w.size(), 2u);
  const uint32_t sel = 2u << 28;
  EXPECT_EQ(w[0].value, 0x9BC0000u | sel);
  EXPECT_EQ(w[1].value, (0x9BC0000u & ~(3u << 26)) | sel);
  EXPECT_EQ(w[1].us - w[0].us, kAttenteRelaisUs);
  // (0x9BC0000 >> 26) & 3 is 2, because bit 27 is set and bit 26 is clear.
  EXPECT_EQ(EtatAtt[7], (0x9BC0000u >> 26) & 3);
  // No offset DAC on this kind.
  EXPECT_TRUE(models_.commands.at(size_t(16 + 3) * 4).empty());
}

// The ranges array is walked with k alongside the cases: three inputs ask for range 28, and input
// 1 asks for range 0. Range 0 ends on the same word as index 0, so it does not step below the
// table.
TEST_F(InputHardwareTest, RangeIndexBeyondTheGainTablesIsClamped) {
  struct Case {
    int input, slot;
    uint8_t type;
    uint32_t last;
  };
  // VraiCalibreEntree may reach 28: gain tables have 19, 11 and 15 entries.
  const Case cases[] = {{0, 0, 0, 0x38 | 28}, {6, 1, 2, 0x8200000 & ~(3u << 26)}, {18, 2, 0, (0x80008 | 16 | 12)},
                        {1, 0, 0, 0x1C0300 | 28}};
  uint8_t ranges[] = {28, 28, 28, 0};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    set_input(c.input, c.type, 0, ranges[k++]);
    models_.commands.writes.clear();
    MODIF_ENT_HARD(uint8_t(c.input));
    auto w = command_writes(c.slot);
    ASSERT_FALSE(w.empty());
    // Slot 1 uses its own select word. Inputs 0 and 18 are position 0 of their slots, and input 1
    // is position 1.
    const uint32_t select = c.slot == 1 ? 1u << 28 : TabVoieHard[c.input == 1 ? 1 : 0];
    EXPECT_EQ(w.back().value, c.last | select);
  }
}

TEST_F(InputHardwareTest, OffsetDacClampsAndWritesOnlyChanges) {
  struct Case {
    const char* name;
    float offset;
    uint32_t expected;
  };
  // Input 1 (position 1, odd: low half of word 3 of slot 0).
  const uint32_t base = 6720 / 2 + 32768;
  const Case cases[] = {
      {"zero", 0.0f, base},
      {"far below", -1e9f, 0},
      {"far above", 1e9f, 65535},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MODIF_HARD_DEC(1, c.offset, 12);
    EXPECT_EQ(ValeurPWMEnvoyer[1], c.expected);
    EXPECT_EQ(ComPCI.word(3) & 0xFFFF, c.expected);
  }
  // Position 0 goes to the high half; the same value again writes nothing.
  models_.commands.writes.clear();
  MODIF_HARD_DEC(0, 0.0f, 3);
  EXPECT_EQ(ComPCI.word(3) >> 16, base);
  const int64_t t = clock_monotonic_us();
  // Sending an unchanged value again writes nothing and takes no time, so word 3 keeps the single
  // write from the first call.
  MODIF_HARD_DEC(0, 0.0f, 3);
  EXPECT_EQ(models_.commands.at(3 * 4).size(), 1u);
  EXPECT_EQ(clock_monotonic_us(), t);
  // CalEnPlus holds 3, the range argument of these two calls.
  EXPECT_EQ(CalEnPlus, 3);
}

// With calibration word 14 at 0, the offset is applied without that division: 0.5 × 5000 = 2500 is
// added to 36128, which gives 38896. With word 1 at 0, the offset adds nothing.
TEST_F(InputHardwareTest, ZeroCalibrationWordDoesNotDivide) {
  CoefEnt[2][14] = 0;  // a blank memory
  CoefEnt[2][1] = 5000;
  MODIF_HARD_DEC(2, 0.5f, 30);  // also a range beyond the gain words
  EXPECT_EQ(ValeurPWMEnvoyer[2], uint32_t(6720 / 2 + 32768 + 2500));
  CoefEnt[2][14] = 52428;
  CoefEnt[2][1] = 0;
  MODIF_HARD_DEC(2, 0.5f, 12);
  EXPECT_EQ(ValeurPWMEnvoyer[2], uint32_t(6720 / 2 + 32768));
}

// or32 sets bit 0 and keeps 0x80, which gives 0x81. RECUP_VAL_XIL then copies the register into
// DebugComAcq.
TEST(AcquisitionRegisters, ArmingBitIsSetWithoutUndoingOtherBits) {
  card_open_emulation();
  ComAcq.set_word(11, 0x80);
  ComAcq.or32(11 * 4, 1);
  EXPECT_EQ(ComAcq.word(11), 0x81u);
  RECUP_VAL_XIL();
  EXPECT_EQ(DebugComAcq[11].load(), 0x81u);
}

TEST(AcquisitionMemory, SaveAndRestoreTheStartOfTheMemory) {
  card_open_emulation();
  for (size_t i = 0; i < 8; ++i) TabMemoireRAM.set_word(i, uint32_t(100 + i));
  ComAcq.set_word(32, 5);
  // Only the first 4 words are saved, so word 4 stays 0 after the restore. The restore also clears
  // ComAcq word 32, which was set to 5.
  SAUVER_MEM_XIL(4);
  for (size_t i = 0; i < 8; ++i) TabMemoireRAM.set_word(i, 0);
  RECUP_MEM_XIL();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(TabMemoireRAM.word(i), 100 + i);
  EXPECT_EQ(TabMemoireRAM.word(4), 0u);
  EXPECT_EQ(ComAcq.word(32), 0u);
  RECUP_MEM_XIL();  // nothing saved any more: no change
  EXPECT_EQ(TabMemoireRAM.word(0), 100u);
}

// With no module file, MODULE_KERNEL logs rmmod, one setpci line for each BAR and COMMAND=6. A
// zero BAR2 prints right-aligned in eight columns.
TEST_F(BoardTest, KernelModuleLinesGoThroughTheCommandRunner) {
  const std::string root = dir_ + "/root";
  const std::string old_root = root_dir();
  set_root_dir(root);
  XIL_BAR[0] = 0xFEA00000;
  XIL_BAR[1] = 0xE0000000;
  XIL_BAR[2] = 0;
  clear_command_log();
  MODULE_KERNEL();
  auto log = command_log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "skipped: /sbin/rmmod ravido");
  EXPECT_EQ(log[1], "skipped: setpci -d  10EE:0400 BASE_ADDRESS_0=FEA00000");
  EXPECT_EQ(log[3], "skipped: setpci -d  10EE:0400 BASE_ADDRESS_2=       0");
  EXPECT_EQ(log[4], "skipped: setpci -d  10EE:0400  COMMAND=6");
  // With the module file for the running kernel: insmod with the resources.
  struct utsname u {};
  uname(&u);
  // The file is looked up under root_dir, but the logged insmod path has no root prefix. The BARs
  // go out in decimal: 0xFEA00000 is 4271898624 and 0xE0000000 is 3758096384.
  write_file(root + "/root/5710/ravido" + u.release + ".ko", "module");
  clear_command_log();
  MODULE_KERNEL();
  log = command_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], std::string("skipped: /sbin/insmod /root/5710/ravido") + u.release +
                        ".ko BAR0=4271898624  BAR1=3758096384");
  set_root_dir(old_root);
}

TEST_F(BoardTest, BusKeepsTheLightBitOn) {
  bitstreams();
  start(1, 0, 0);
  // Every write of byte 8200 during the calibration read carried bit 2.
  class LightWatch : public WindowModel {
   public:
    WindowModel* next;
    bool all_lit = true;
    int writes = 0;
    bool write8(size_t off, uint8_t v) override {
      if (off == 8200) {
        ++writes;
        all_lit = all_lit && (v & 4);
      }
      return next->write8(off, v);
    }
    bool read8(size_t off, uint8_t* v) override { return next->read8(off, v); }
  } watch;
  ChainModel chain;
  chain.add(&models_.eeprom);
  chain.add(card_bank_model());
  watch.next = &chain;
  MemCPLD.set_model(&watch);
  LEC_EEPROM(0);
  // More than 1000 writes are needed, so the bit-2 check covers the whole EEPROM read and not just
  // a few writes.
  EXPECT_GT(watch.writes, 1000);
  EXPECT_TRUE(watch.all_lit);
  EXPECT_EQ(PresenceCarte[0].load(), 1);
  EXPECT_EQ(ErreurEeprom[0], 0);
}

TEST_F(InputHardwareTest, FiltersAndSampleProcessingByInputType) {
  struct Case {
    const char* name;
    int input;
    uint8_t type, filter;
    uint8_t soft, type_it, thermo;
  };
  // Slot 0 kind 1 (inputs 0-5), slot 1 kind 2 (6-17), slot 2 kind 3 (18-23).
  const Case cases[] = {
      {"kind 1 voltage, filter 3", 0, 0, 3, 1 | 0x80, 1, 0},
      {"kind 1 voltage, filter 6", 1, 0, 6, 4 | 0x80, 1, 0},
      {"kind 2 voltage, filter 5", 6, 0, 5, 3 | 0x80, 1, 0},
      {"frequency ignores the filter", 2, 4, 5, 0, 2, 0},
      {"thermocouple, filter 2", 3, 3, 2, 1 | 0x80, 2, 128},
      {"thermocouple, filter 6", 4, 3, 6, 4 | 0x80, 2, 131},
      {"gauge without filter", 18, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both filter values are zeroed first, so a value left from an earlier row cannot satisfy the
    // expectation.
    FiltreEntree[c.input].store(0);
    FiltreThermo[c.input] = 0;
    set_input(c.input, c.type, c.filter, 3);
    MODIF_ENT_HARD(uint8_t(c.input));
    EXPECT_EQ(FiltreEntree[c.input].load(), c.soft);
    EXPECT_EQ(TypeEntIT[c.input].load(), c.type_it);
    EXPECT_EQ(FiltreThermo[c.input], c.thermo);
  }
  // The hardware filter of a kind 1 input is capped at index 4.
  models_.commands.writes.clear();
  // Filter 7 on a kind 1 input uses TabFiltreHard[4] in the final relay word.
  set_input(1, 0, 7, 1);
  MODIF_ENT_HARD(1);
  EXPECT_EQ(command_writes(0).back().value, (0x1C0300u | TabFiltreHard[4] | 28) | TabVoieHard[1]);
}

TEST(CardModelsSwitch, CommandLineAndOptionKeywords) {
  struct Case {
    const char* arg;
    const char* option;
    uint8_t models, fault;
  };
  // "M" switches the card models on and "A" leaves them off. The option "card_models" works in
  // lower case among other options, the EEPROM fault value 2 is kept while 7 is dropped, and
  // "CARD_MODEL" alone switches nothing.
  const Case cases[] = {
      {"M", "", 1, 0},
      {"A", "", 0, 0},
      {"", "PORT=5025 card_models", 1, 0},
      {"", "CARD_MODELS_EEPROM_FAULT=2", 1, 2},
      {"", "CARD_MODELS_EEPROM_FAULT=7", 1, 0},
      {"", "CARD_MODEL", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arg) + " / " + c.option);
    CarteModelisee.store(0);
    CarteModeleDefautEeprom.store(0);
    char prog[] = "xx57";
    std::string a = c.arg;
    char* argv[] = {prog, a.data(), nullptr};
    ANALYSE_LIGNE_COMMANDE(2, argv);
    const std::string name = "Owner\n5710\n";
    ANALYSE_OPTION(name.data(), name.size(), c.option, std::strlen(c.option));
    EXPECT_EQ(CarteModelisee.load(), c.models);
    EXPECT_EQ(CarteModeleDefautEeprom.load(), c.fault);
  }
  // The switches that the parsers set are reset after the loop, so later tests start from these
  // values.
  CarteModelisee.store(0);
  CarteModeleDefautEeprom.store(0);
  TestEmulation.store(0);
  TypeEcr.store(1);
}
