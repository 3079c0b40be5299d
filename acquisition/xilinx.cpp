/*
 * Starts the acquisition card and exchanges values with it at run time. XILINX reads the PCI
 * resources from lspci and tests the non-volatile CPLD window. It loads the FPGA bitstreams
 * through that window, loads the kernel module and maps the register and memory windows. Any
 * failure before the CPLD test passes switches to emulation buffers, and later mapping failures
 * replace single windows with allocated buffers. CardHardware turns true only as the last step, so
 * card_on_hardware reports a card whose windows are all set. The run-time calls send input values,
 * copy the registers, save and restore an area of acquisition memory, and read a bitstream's date.
 */
#include "acquisition/xilinx.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/lec_ent.h"
#include "config/eeprom.h"
#include "config/fileio.h"
#include "config/varconf.h"
#include "platform/machine.h"
#include "platform/card.h"
#include "platform/card_models.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/runner.h"

std::atomic<uint8_t> AppelVersionTotal{0};
std::atomic<uint8_t> ErreurXilinx{0};
std::atomic<uint8_t> OscilloAcqRapide{0};
std::atomic<uint8_t> CarteModelisee{0};
std::atomic<uint8_t> CarteModeleDefautEeprom{0};
// Filled by RECUP_BAR even from a scan that bars_usable rejects; MODULE_KERNEL passes the non-zero
// ones on.
uint64_t XIL_BAR[3];

namespace {
constexpr uint64_t kCpldPhys = 0xD0000;
// The most bytes read from one bitstream, and the stride between the four slots of TR_XILINX's
// load buffer.
constexpr size_t kBitSlot = 250000;
constexpr int kPollsInput = 10000;
constexpr int kPollsHead = 1000;
constexpr size_t kDateRead = 100;
// Index 0 is only checked for presence by XILINX; a board kind k of 1..3 is loaded from entry k.
const char* const kBitFiles[4] = {"xc5710.bit", "mesure.bit", "mesuremux.bit", "mesurejauge.bit"};
// Area of the acquisition memory saved around a temporary use of it.
std::vector<uint32_t> MemXilSauvee;
// True from SAUVER_MEM_XIL until RECUP_MEM_XIL writes the copy back.
bool MemXilValide = false;
std::atomic<bool> CardHardware{false};

bool file_here(const char* name) {
  struct stat st;
  return stat(name, &st) == 0;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal number at the start of s, ended by a space, '(' or the end;
// false when there is none, it has more than 16 digits or ends otherwise.
bool parse_hex(std::string_view s, uint64_t* v) {
  size_t n = 0;
  uint64_t r = 0;
  while (n < s.size() && hexval(s[n]) >= 0) {
    // Seeing a 17th digit returns false, so r never takes more than 64 bits.
    if (n == 16) return false;
    r = r << 4 | uint64_t(hexval(s[n]));
    ++n;
  }
  if (n == 0) return false;
  // The digit run must end at the end of s or at a space, tab or carriage return. For example
  // "fe000000 (32-bit" gives 0xfe000000.
  if (n < s.size() && s[n] != ' ' && s[n] != '\t' && s[n] != '\r') return false;
  *v = r;
  return true;
}

void emulation_windows() {
  CardHardware.store(false, std::memory_order_relaxed);
  card_open_emulation();
  // Synthetic calibration store: boards of kinds 1, 3, 3 (18 inputs).
  set_board_kinds(1, 3, 3);
  LEC_EEPROM();
  Simul_Voie.store(1, std::memory_order_relaxed);
  // The emulated instrument carries number 5 unless a record says otherwise.
  if (ConfApp.NumeroAppareil == 65535) ConfApp.NumeroAppareil = 5;
  ErreurXilinx.store(0, std::memory_order_relaxed);
  // Same size as the default capacity XILINX falls back to.
  Total_Acquisition_IHM.store(33554432, std::memory_order_relaxed);
  ComAcq.fill(0);
}

// Back to emulation from part way through the hardware start-up.
void fall_back_to_emulation() {
  // Undoes whatever XILINX had mapped so far, then installs the same emulated setup as the direct
  // emulation path.
  CardMapper& m = card_mapper();
  for (CardWindow* w : {&MemCPLD, &LecPCI, &ComPCI, &TabMemoireRAM}) m.unmap(*w);
  ComAcq.release();
  XilVoieCalculee.release();
  m.close();
  Emulation.store(1, std::memory_order_release);
  emulation_windows();
}

// The modelled card of the command-line switch: boards of kinds 1, 2, 3.
void install_card_models() {
  static CardModels models;
  models.fit_boards(1, 2, 3);
  const uint8_t bad = CarteModeleDefautEeprom.load();
  if (bad >= 1 && bad <= 3) {
    // Spoil the stored checksum (the last word of the working bank).
    const int slot = bad - 1;
    // Slot 1 has a working bank of 696 words, the others 348. For slot 0 the byte flipped is 2 *
    // (4 + 348) = 704.
    const size_t words = slot == 1 ? 696 : 348;
    const size_t at = 2 * (4 + words);
    models.eeprom.dev[slot].mem[at] ^= 0x5A;
  }
  models.install();
  // The start page then shows its full form: the FPGA files' dates.
  AppelVersionTotal.store(1);
}

uint8_t cpld_status() { return MemCPLD.rd8(kCpldFpgaStatus); }

void control(uint8_t v, int times) {
  for (int i = 0; i < times; ++i) MemCPLD.wr8(kCpldFpgaControl, v);
}

void stream(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    MemCPLD.wr8(kCpldFpgaData, data[i]);
    // Each byte written is followed by a read of byte 0, kept in XilDin.
    XilDin = MemCPLD.rd8(0);
  }
}
}  // namespace

// A shift of 64 or more would be undefined, so those n give 0.
uint64_t Bitlonglong(uint8_t n) { return n < 64 ? uint64_t(1) << n : 0; }

BarScan parse_lspci_bars(const std::string& text) {
  BarScan scan;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Lines are read one by one; only memory and I/O lines count, and every such line is parsed
    // even after three were kept.
    const size_t mem = line.find("Memory at");
    const size_t io = line.find("I/O p");
    if (mem == std::string_view::npos && io == std::string_view::npos) continue;
    uint64_t v = 0;
    bool ok;
    bool is_mem = mem != std::string_view::npos;
    if (is_mem) {
      scan.memory_seen = true;
      // Skips the 9 characters of "Memory at"; one space must follow before the address.
      std::string_view rest = line.substr(mem + 9);
      ok = rest.size() > 1 && rest[0] == ' ' && parse_hex(rest.substr(1), &v);
    } else {
      // "I/O ports at " is 13 characters; the port has at most 7.
      std::string_view rest = io + 13 <= line.size() ? line.substr(io + 13) : std::string_view();
      // "I/O ports at e000 [size=256]" gives the 8 characters "e000 [si", which parse to 0xe000.
      ok = parse_hex(rest.substr(0, 8), &v) && v <= 0xFFFF;
    }
    // A disabled resource or one shown in angle brackets is treated as unreadable.
    if (line.find("[disabled]") != std::string_view::npos || line.find('<') != std::string_view::npos) ok = false;
    if (!ok || v == 0) {
      scan.odd = true;
      continue;
    }
    // A fourth resource and beyond is parsed for oddness but not stored.
    if (scan.count < 3) {
      scan.bar[scan.count] = v;
      scan.memory[scan.count] = is_mem;
      ++scan.count;
    }
  }
  return scan;
}

bool bars_usable(const BarScan& scan) {
  if (!scan.memory_seen || scan.odd || scan.count < 3) return false;
  for (int n = 0; n < 3; ++n)
    if (!scan.memory[n] || scan.bar[n] == 0 || (scan.bar[n] & 0xFFF) != 0) return false;
  return true;
}

void RECUP_BAR() {
  std::string text;
  run_command_output("/sbin/lspci -v -d 10EE:0400", &text);
  const BarScan scan = parse_lspci_bars(text);
  for (int n = 0; n < 3; ++n) XIL_BAR[n] = scan.bar[n];
  // Nothing is mapped from a scan that is not plainly the card's.
  if (!bars_usable(scan)) Emulation.store(1, std::memory_order_release);
}

bool test_memoire_cpld() {
  // Writes 18 in bank 0 and then 52 in bank 1. If the bank register had no effect, bank 0 would
  // read back 52 and the test would fail. The old bytes are restored, and bank 0 is left selected.
  MemCPLD.wr8(kCpldBank, 0);
  const uint8_t old0 = MemCPLD.rd8(0);
  MemCPLD.wr8(0, 18);
  MemCPLD.wr8(kCpldBank, 1);
  const uint8_t old1 = MemCPLD.rd8(0);
  MemCPLD.wr8(0, 52);
  MemCPLD.wr8(kCpldBank, 0);
  bool ok = MemCPLD.rd8(0) == 18;
  MemCPLD.wr8(0, old0);
  MemCPLD.wr8(kCpldBank, 1);
  ok = MemCPLD.rd8(0) == 52 && ok;
  MemCPLD.wr8(0, old1);
  MemCPLD.wr8(kCpldBank, 0);
  return ok;
}

int TR_XILINX() {
  // The gauge boards' file defaults to the voltage boards' one (copied by
  // the program itself, not by a shell).
  if (!file_here(kBitFiles[3])) {
    std::vector<uint8_t> tmp(kBitSlot);
    const long long n = read_whole_file(kBitFiles[1], tmp.data(), kBitSlot);
    if (n >= 0) write_file_atomically(kBitFiles[3], tmp.data(), size_t(n));
  }
  std::vector<uint8_t> load(4 * kBitSlot);
  size_t sizes[4];
  for (int f = 0; f < 4; ++f) {
    const long long n = read_whole_file(kBitFiles[f], load.data() + size_t(f) * kBitSlot, kBitSlot);
    // Returns 1 before touching the CPLD when any of the four files cannot be read. It returns 2
    // when the status never shows the bit of value 4, and 0 after streaming.
    if (n < 0) return 1;
    sizes[f] = size_t(n);
  }
  // Entry 0 stays 0; entries 1..3 hold the kinds of slots 0..2, and an empty or unknown slot is
  // skipped.
  uint8_t list[4] = {0, 0, 0, 0};
  for (int s = 0; s < 3; ++s) {
    const uint8_t k = PresenceCarte[s].load(std::memory_order_relaxed);
    if (k >= 1 && k <= 3) list[s + 1] = k;
  }
  control(28, 10);
  control(24, 10);
  control(28, 1);
  bool ready = false;
  for (int i = 0; i < kPollsInput && !ready; ++i) ready = (cpld_status() & 4) != 0;
  if (!ready) return 2;
  for (int e = 1; e < 4; ++e) {
    if (!list[e]) continue;
    // Waits 1 ms before each board's stream.
    clock_sleep_us(1000);
    stream(load.data() + size_t(list[e]) * kBitSlot, sizes[list[e]]);
  }
  return 0;
}

int XIL_TETE() {
  std::vector<uint8_t> file(kBitSlot);
  const long long n = read_whole_file("tete.bit", file.data(), kBitSlot);
  if (n < 0) return 1;
  control(20, 10);
  control(28, 1);
  // Returns 4 when the status bit of value 2 is set before streaming or still clear after it, and
  // 1 when tete.bit cannot be read.
  if (cpld_status() & 2) return 4;
  for (int i = 0; i < kPollsHead; ++i)
    if (cpld_status() & 4) break;
  stream(file.data(), size_t(n));
  return (cpld_status() & 2) ? 0 : 4;
}

void MODULE_KERNEL() {
  run_command("/sbin/rmmod ravido");
  struct utsname u {};
  uname(&u);
  // The release is placed in a command line only when it is non-empty and every character is
  // alphanumeric or one of . - _ +.
  bool plain = u.release[0] != 0;
  for (const char* p = u.release; *p; ++p)
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '_' || *p == '+')) plain = false;
  const std::string module = std::string("/root/5710/ravido") + u.release + ".ko";
  struct stat st;
  if (plain && stat(root_path(module).c_str(), &st) == 0) {
    std::string line = "/sbin/insmod " + module;
    for (int n = 0; n < 3; ++n) {
      if (!XIL_BAR[n]) continue;
      char t[48];
      std::snprintf(t, sizeof t, " BAR%d=%llu ", n, static_cast<unsigned long long>(XIL_BAR[n]));
      line += t;
    }
    run_command(line.c_str());
    return;
  }
  // Without a matching module, the three base addresses and the command register are written with
  // setpci instead.
  const char* prefix = "setpci -d  10EE:0400 ";
  for (int n = 0; n < 3; ++n) {
    char line[96];
    std::snprintf(line, sizeof line, "%sBASE_ADDRESS_%d=%8llX", prefix, n, static_cast<unsigned long long>(XIL_BAR[n]));
    run_command(line);
  }
  run_command((std::string(prefix) + " COMMAND=6").c_str());
}

void XILINX() {
  CardHardware.store(false, std::memory_order_relaxed);
  Emulation.store(0, std::memory_order_release);
  if (CarteModelisee.load()) install_card_models();
  CardMapper& mapper = card_mapper();
  RECUP_BAR();
  // Emulation is forced by the test switch or by a missing xc5710.bit.
  if (TestEmulation.load(std::memory_order_relaxed) || !file_here(kBitFiles[0])) Emulation.store(1);
  if (Emulation.load() == 1 || !mapper.open()) {
    Emulation.store(1, std::memory_order_release);
    emulation_windows();
    return;
  }
  // The non-volatile window: a failing window is tested once more, and a
  // window that fails twice leaves the program in emulation.
  bool cpld_ok = false;
  // The window is mapped and tested at most twice; a failed test unmaps it before the next
  // attempt.
  for (int attempt = 0; attempt < 2 && !cpld_ok; ++attempt) {
    if (!mapper.map(MemCPLD, kCpldPhys, kMemCPLDSize)) continue;
    cpld_ok = test_memoire_cpld();
    if (!cpld_ok) mapper.unmap(MemCPLD);
  }
  if (!cpld_ok) {
    fall_back_to_emulation();
    return;
  }
  LEC_EEPROM();
  // The models do not sample: their inputs stay simulated.
  Simul_Voie.store(CarteModelisee.load() ? 1 : 0, std::memory_order_relaxed);

  const uint8_t err = uint8_t(TR_XILINX());
  ErreurXilinx.store(err, std::memory_order_relaxed);
  XIL_TETE();  // its result is not reported
  bool mapped = false;
  // The kernel module is loaded, and the register windows mapped, only when every bitstream
  // loaded.
  if (err == 0) {
    MODULE_KERNEL();
    mapped = mapper.map(ComPCI, XIL_BAR[2], kPciWindowSize) && mapper.map(LecPCI, XIL_BAR[0], kPciWindowSize);
  }
  // Unmapped register windows become allocated buffers, so later register accesses still have
  // memory behind them.
  if (!mapped) {
    mapper.unmap(ComPCI);
    mapper.unmap(LecPCI);
    ComPCI.allocate(kPciWindowSize);
    LecPCI.allocate(kPciWindowSize);
  }

  // Acquisition memory size: the large memory echoes the probe pattern.
  uint32_t capacity = 33554432;
  if (mapper.map(TabMemoireRAM, XIL_BAR[1], 4096)) {
    // Word 3072 is set to 1 before the probe and is left at 1 only when the pattern reads back,
    // which gives 134217728 instead of 33554432.
    ComPCI.set_word(3072, 1);
    TabMemoireRAM.wr32(0, 0xAAAA5555u);
    if (TabMemoireRAM.rd32(0) == 0xAAAA5555u) capacity = 134217728;
    else ComPCI.set_word(3072, 0);
    mapper.unmap(TabMemoireRAM);
  } else {
    ComPCI.set_word(3072, 0);
  }
  // Maps 2 * capacity bytes; a failure falls back to the emulation buffer and the smaller size.
  if (!mapper.map(TabMemoireRAM, XIL_BAR[1], size_t(2) * capacity)) {
    capacity = 33554432;
    TabMemoireRAM.allocate(kEmulMemorySize);
  }
  Total_Acquisition_IHM.store(capacity, std::memory_order_relaxed);
  mapper.close();

  if (mapped) {
    // ComAcq and XilVoieCalculee become views into the register windows when those are mapped, and
    // separate buffers otherwise.
    ComAcq.alias(ComPCI, 8192, kComAcqSize);
    XilVoieCalculee.alias(LecPCI, 12288, kXilVoieCalculeeSize);
  } else {
    ComAcq.allocate(kComAcqSize);
    XilVoieCalculee.allocate(kXilVoieCalculeeSize);
  }
  for (size_t w = 0; w < 36; ++w) ComAcq.set_word(w, 0);
  // Stored with release after every window is set, so a reader that sees true through
  // card_on_hardware also sees the windows.
  CardHardware.store(true, std::memory_order_release);
}

bool card_on_hardware() { return CardHardware.load(std::memory_order_acquire); }

void ENVOIE_VAL_XIL() {
  const uint8_t etat = etat_acquisition();
  const bool fast = etat != 0 && AcquisRapide.load(std::memory_order_relaxed) == 1;
  // Writes only while a fast acquisition runs, or while idle with OscilloAcqRapide set.
  if (!fast && !(etat == 0 && OscilloAcqRapide.load(std::memory_order_relaxed))) return;
  for (int i = 0; i < kInputs; ++i)
    XilVoieCalculee.set_word(size_t(i), TabLecEntree[i].load(std::memory_order_relaxed));
}

void RECUP_VAL_XIL() {
  for (size_t w = 0; w < 36; ++w) DebugComAcq[w].store(ComAcq.word(w), std::memory_order_relaxed);
}

void SAUVER_MEM_XIL(int32_t words) {
  // Any earlier copy is written back first, so at most one saved area exists; the copy is cut to
  // the size of the memory.
  RECUP_MEM_XIL();
  if (words <= 0) return;
  const size_t n = std::min<size_t>(size_t(words), TabMemoireRAM.size() / 4);
  MemXilSauvee.resize(n);
  for (size_t i = 0; i < n; ++i) MemXilSauvee[i] = TabMemoireRAM.word(i);
  MemXilValide = true;
}

void RECUP_MEM_XIL() {
  if (!MemXilValide) return;
  // Clears word 32 of ComAcq before the saved words go back, then frees the copy.
  ComAcq.set_word(32, 0);
  for (size_t i = 0; i < MemXilSauvee.size(); ++i) TabMemoireRAM.set_word(i, MemXilSauvee[i]);
  MemXilSauvee.clear();
  MemXilSauvee.shrink_to_fit();
  MemXilValide = false;
}

void RECUP_DATE_FICHIER(const char* file, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  uint8_t head[kDateRead];
  const long long got = file ? read_whole_file(file, head, sizeof head) : -1;
  if (got <= 0) return;
  const size_t n = size_t(got);
  // The header field "c" (length 11) holds the build date "yyyy/mm/dd"; the
  // field "d" after it the time. Nothing is read beyond the bytes read.
  for (size_t i = 0; i + 4 <= n; ++i) {
    // Searches only the bytes read, at most 100, for the four-byte marker.
    if (!(head[i] == 0x00 && head[i + 1] == 0x63 && head[i + 2] == 0x00 && head[i + 3] == 0x0B)) continue;
    std::string text;
    const size_t date = i + 4;
    // Takes up to 9 characters starting two bytes into the field, stopping at a zero byte.
    // "2004/03/15" gives "04/03/15", so the time loop then adds nothing.
    for (size_t k = date + 2; k < date + 11 && k < n && head[k]; ++k) text += char(head[k]);
    // The time field follows the 11 date bytes: key, two length bytes, text.
    for (size_t k = date + 11 + 3; text.size() < 8 && k < n && head[k]; ++k) text += char(head[k]);
    if (text.size() > 8) text.resize(8);
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    std::snprintf(out, size_t(size), "%s", text.c_str());
    return;
  }
}
