/*
 * Loads, checks and stores the per-input calibration words kept in each board slot's serial
 * memory, plus the device record file. LEC_EEPROM either builds synthetic records in emulation or
 * drives a two-wire bus by hand through two CPLD bytes: it reads each slot's record into CoefEnt,
 * then COHERENCE_EEPROM range-checks every input and fills EtatErreurEntree. ECRIT_EEPROM_BANQUE
 * writes the working bank (0) or the factory bank (1) of each present slot, then reads it back and
 * compares checksums. The bus routines share BufI2C, AdrEeprom, Cpt_Eeprom, PremierMot and
 * EcritEepromByte, so a read must follow adresse_lecture, which leaves the bus open until
 * LECTURE_EEPROM sends the stop.
 */
#include "config/eeprom.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <ctime>

#include "config/fileio.h"
#include "platform/machine.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"

uint8_t NombreDeCarte = 1;
uint8_t Validite_PT1000 = 0;
uint16_t CoefEnt[36][kMotsCoefEnt];
uint16_t EtatErreurEntree[36];
uint8_t ErreurEeprom[kNbSlotsCarte];
uint16_t ChecksumLectureCarte[kNbSlotsCarte];
uint16_t ChecksumEcritureCarte[kNbSlotsCarte];
uint32_t DateEeprom[kNbSlotsCarte];
uint16_t NumSerieCarte[kNbSlotsCarte];
uint8_t SauvegardeUsine = 0;
tConfApp ConfApp;

namespace {

// Emulated banks of the boards: the synthetic working bank, and a factory
// copy once it was written.
uint16_t FactoryCoef[36][kMotsCoefEnt];
bool FactoryWritten = false;

// Every input gets the same in-range gain words and zero offsets, so a fresh emulated pass passes
// COHERENCE_EEPROM without repairs.
void build_synthetic_records() {
  for (int in = 0; in < 36; ++in) {
    uint16_t* w = CoefEnt[in];
    w[0] = 0;
    w[1] = 5500;
    for (int k = 2; k <= 20; ++k) w[k] = 52428;
    for (int k = 21; k <= 39; ++k) w[k] = 0;
    // Three runs of seven, seven and four words: c - 13108, c, c with
    // c = 27 * input + k - 180 for the k-th word of the run.
    for (int k = 0; k < 7; ++k) {
      // Example: input 0, k = 0 gives c = -180, so w[40] = -13288 (stored as 52248, inside the
      // 44563..57670 gain range) and w[47] = -180.
      int c = 27 * in + k - 180;
      w[40 + k] = static_cast<uint16_t>(static_cast<int16_t>(c - 13108));
      w[47 + k] = static_cast<uint16_t>(static_cast<int16_t>(c));
    }
    for (int k = 0; k < 4; ++k) w[54 + k] = static_cast<uint16_t>(static_cast<int16_t>(27 * in + k - 180));
  }
}

}  // namespace

namespace {
void lec_eeprom_emulation(uint8_t bank) {
  // No two-wire bus in emulation: the boards are the emulated ones.
  build_synthetic_records();
  // Without a factory copy, bank 1 reads the same synthetic records as bank 0.
  if (bank == 1 && FactoryWritten) std::memcpy(CoefEnt, FactoryCoef, sizeof(CoefEnt));
  // Slot 0 a board of kind 1, slots 1 and 2 strain-gauge boards (kind 3).
  set_board_kinds(1, 3, 3);
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    ErreurEeprom[s] = 0;
    DateEeprom[s] = 0;
    NumSerieCarte[s] = static_cast<uint16_t>(s + 1);
  }
  Validite_PT1000 = 1;
  // Slot 0 always counts; each further present slot adds one.
  NombreDeCarte = 1;
  for (int s = 1; s < kNbSlotsCarte; ++s)
    if (PresenceCarte[s].load(std::memory_order_relaxed)) ++NombreDeCarte;
  COHERENCE_EEPROM(1);
}

// Byte offsets in MemCPLD: the output byte carries clock (bit 0), data (bit 1) and the light (bit
// 2); bit 0 of the input byte is the data line.
constexpr size_t kBus = 8200, kBusIn = 8198;
// Set true by ECRITURE_EEPROM at each attempt and cleared after the first word, so only later
// words wait out a busy memory.
bool PremierMot = true;  // first word of a write sequence

// Both of the first two markers give kind 1; any other word means the slot holds no record.
uint8_t kind_of_marker(uint16_t m) {
  if (m == 1941 || m == 4661) return 1;
  if (m == 22136) return 2;
  if (m == 43981) return 3;
  return 0;
}
uint16_t marker_of_kind(uint8_t k) { return k == 2 ? 22136 : k == 3 ? 43981 : 1941; }
int words_of_kind(uint8_t k) { return k == 2 ? 696 : 348; }
// Example: a kind-1 record is 3 + 348 + 2 = 353 words (706 bytes), so the factory bank at 1024
// lies past the working bank at 0.
uint16_t factory_address(uint8_t k) { return k == 2 ? 2048 : 1024; }

// Addresses slot s at `address` for reading; false when a byte was not
// acknowledged (no board).
bool adresse_lecture(int s, uint16_t address) {
  // The slot number, times two, sits in the device address above the read/write bit; ErreurAckEepr
  // latches any missing acknowledge over the whole sequence.
  AdrEeprom = uint8_t(2 * s);
  ErreurAckEepr = 0;
  START_EEPROM();
  ECR_EEPR_BYTE(uint8_t(0xA0 + AdrEeprom));
  ECR_EEPR_BYTE(uint8_t(address >> 8));
  ECR_EEPR_BYTE(uint8_t(address));
  START_EEPROM();
  ECR_EEPR_BYTE(uint8_t(0xA1 + AdrEeprom));
  if (ErreurAckEepr) {
    STOP_EEPROM();
    return false;
  }
  return true;
}

// A slot's records are flagged when any of its inputs is out of range;
// such records must never become the factory copy.
bool slot_flagged(int s) {
  // The slot's first input is the sum of the input counts of the slots before it.
  int first = 0;
  for (int k = 0; k < s; ++k) first += NbVoieParCarte[k].load(std::memory_order_relaxed);
  const int n = NbVoieParCarte[s].load(std::memory_order_relaxed);
  for (int i = first; i < first + n && i < 36; ++i)
    if (EtatErreurEntree[i]) return true;
  return false;
}

// Uses the kinds gathered in the current read pass: 12 inputs for kind 2, 6 for any other nonzero
// kind, none for 0. Example: kinds {1, 2, 0} put slot 2's first input at 18.
int first_input_of(int s, const uint8_t kinds[3]) {
  int first = 0;
  for (int k = 0; k < s; ++k) first += kinds[k] == 0 ? 0 : kinds[k] == 2 ? 12 : 6;
  return first;
}

uint8_t LecturesKinds[3];
}  // namespace

uint8_t BufI2C = 0;
uint8_t LecFictif = 0;
uint8_t AdrEeprom = 0;
uint8_t ErreurAckEepr = 0, ErreurEcritEepr = 0, EcritEepromByte = 0;
uint16_t Cpt_Eeprom = 0;

// Waits by doing n reads of the input byte; each result is stored in LecFictif.
void ATTENTE_MICROSEC(int16_t n) {
  for (int16_t i = 0; i < n; ++i) LecFictif = MemCPLD.rd8(kBusIn);
}
static void bus_out() {
  // Every line change rewrites the whole output byte and then waits one read.
  MemCPLD.wr8(kBus, uint8_t(BufI2C | 4));  // the light stays on
  ATTENTE_MICROSEC(1);
}
void SERCLOCK_EEP_0() { BufI2C = uint8_t(BufI2C & ~1u); bus_out(); }
void SERCLOCK_EEP_1() { BufI2C = uint8_t(BufI2C | 1u); bus_out(); }
void SERDAT_0() { BufI2C = uint8_t(BufI2C & ~2u); bus_out(); }
void SERDAT_1() { BufI2C = uint8_t(BufI2C | 2u); bus_out(); }
uint8_t LecI2CDataIn() { return MemCPLD.rd8(kBusIn) & 1; }

void START_EEPROM() {
  SERDAT_1();
  SERCLOCK_EEP_0();
  SERCLOCK_EEP_1();
  SERDAT_0();
  SERCLOCK_EEP_1();
  SERCLOCK_EEP_0();
}

void STOP_EEPROM() {
  SERDAT_0();
  SERCLOCK_EEP_1();
  SERDAT_1();
  SERCLOCK_EEP_1();
  SERCLOCK_EEP_0();
  SERDAT_0();
}

// Sends the most significant bit first, then releases data and samples the acknowledge on a ninth
// clock; a 1 means not acknowledged.
uint8_t ECR_EEPR_BYTE(uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    if ((b >> bit) & 1) SERDAT_1();
    else SERDAT_0();
    SERCLOCK_EEP_1();
    SERCLOCK_EEP_0();
  }
  SERDAT_1();
  SERCLOCK_EEP_1();
  const uint8_t nack = LecI2CDataIn();
  if (nack) ErreurAckEepr = 1;
  SERCLOCK_EEP_0();
  SERDAT_0();
  EcritEepromByte = 1;
  return nack;
}

uint8_t LEC_EEPR_BYTE() {
  // Skipped right after a write; otherwise data is held low for one clock to acknowledge the byte
  // before and ask for the next.
  if (!EcritEepromByte) {  // acknowledge the previous byte
    SERDAT_0();
    SERCLOCK_EEP_1();
    SERCLOCK_EEP_0();
  }
  SERDAT_1();
  uint8_t v = 0;
  for (int bit = 0; bit < 8; ++bit) {
    SERCLOCK_EEP_1();
    v = uint8_t(v << 1 | LecI2CDataIn());
    SERCLOCK_EEP_0();
  }
  EcritEepromByte = 0;
  return v;
}

uint16_t LEC_EEPR_INT() {
  const uint8_t hi = LEC_EEPR_BYTE();
  return uint16_t(hi << 8 | LEC_EEPR_BYTE());
}

// Each word is a complete write of its own: device address, the two-byte memory address in
// Cpt_Eeprom, high then low data byte, stop. Cpt_Eeprom then moves on by two bytes, and any
// missing acknowledge sets ErreurEcritEepr.
void ECR_EEPR_INT(uint16_t v) {
  START_EEPROM();
  uint8_t nack = ECR_EEPR_BYTE(uint8_t(0xA0 + AdrEeprom));
  // After the first word the memory may still be busy with its internal
  // write cycle: it does not acknowledge until done.
  for (int tries = 0; nack && !PremierMot && tries < 500; ++tries) {
    ATTENTE_MICROSEC(15);
    START_EEPROM();
    nack = ECR_EEPR_BYTE(uint8_t(0xA0 + AdrEeprom));
  }
  PremierMot = false;
  if (nack) ErreurEcritEepr = 1;
  if (ECR_EEPR_BYTE(uint8_t(Cpt_Eeprom >> 8))) ErreurEcritEepr = 1;
  if (ECR_EEPR_BYTE(uint8_t(Cpt_Eeprom))) ErreurEcritEepr = 1;
  if (ECR_EEPR_BYTE(uint8_t(v >> 8))) ErreurEcritEepr = 1;
  if (ECR_EEPR_BYTE(uint8_t(v))) ErreurEcritEepr = 1;
  STOP_EEPROM();
  Cpt_Eeprom = uint16_t(Cpt_Eeprom + 2);
}

// Record layout: marker, date high, date low, the words, serial number, checksum. The checksum is
// the 16-bit wrapping sum of marker and words only; date and serial are left out, and words for
// inputs past 36 are read but dropped.
void LECTURE_EEPROM(uint8_t s) {
  if (s >= kNbSlotsCarte) return;
  const int first = first_input_of(s, LecturesKinds);
  const uint16_t marker = LEC_EEPR_INT();
  const uint8_t kind = kind_of_marker(marker);
  LecturesKinds[s] = kind;
  // An unknown marker leaves CoefEnt, DateEeprom and NumSerieCarte of this slot as they were.
  if (kind == 0) {
    STOP_EEPROM();
    return;
  }
  const uint16_t dh = LEC_EEPR_INT();
  DateEeprom[s] = uint32_t(dh) << 16 | LEC_EEPR_INT();
  uint16_t sum = marker;
  const int n = words_of_kind(kind);
  for (int j = 0; j < n; ++j) {
    const uint16_t w = LEC_EEPR_INT();
    sum = uint16_t(sum + w);
    const int input = first + j / kMotsCoefEnt;
    if (input < 36) CoefEnt[input][j % kMotsCoefEnt] = w;
  }
  NumSerieCarte[s] = LEC_EEPR_INT();
  const uint16_t stored = LEC_EEPR_INT();
  STOP_EEPROM();
  if (stored != sum) ErreurEeprom[s] = 1;
  // Kept so ECRIT_EEPROM_BANQUE can compare a read-back with what it wrote.
  ChecksumLectureCarte[s] = sum;
}

static void lec_eeprom_bus(uint8_t bank) {
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    // Reset first, so a slot that does not answer counts as absent.
    LecturesKinds[s] = 0;
    uint16_t address = 0;
    if (bank == 1) {
      // The factory bank's place depends on the board's kind: read the
      // working bank's marker first.
      if (!adresse_lecture(s, 0)) continue;
      const uint8_t kind = kind_of_marker(LEC_EEPR_INT());
      STOP_EEPROM();
      address = factory_address(kind);
    }
    if (!adresse_lecture(s, address)) continue;
    LECTURE_EEPROM(uint8_t(s));
  }
  // Older boards store gains at a quarter of today's scale.
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    if (!LecturesKinds[s]) continue;
    const int first = first_input_of(s, LecturesKinds);
    const int n = LecturesKinds[s] == 2 ? 12 : 6;
    // A first gain word at or below 30000 marks the old scale; words 2..39 of every input of the
    // slot are then multiplied by 4 in 16-bit arithmetic. Example: 13000 becomes 52000, inside the
    // gain range.
    if (first >= 36 || CoefEnt[first][2] > 30000) continue;
    for (int i = first; i < first + n && i < 36; ++i)
      for (int k = 2; k <= 39; ++k) CoefEnt[i][k] = uint16_t(CoefEnt[i][k] * 4u);
  }
  // Slot 0 is always counted as kind 1, flagged in error when it gave no record.
  if (!LecturesKinds[0]) {
    LecturesKinds[0] = 1;
    ErreurEeprom[0] = 1;
  }
  set_board_kinds(LecturesKinds[0], LecturesKinds[1], LecturesKinds[2]);
  NombreDeCarte = uint8_t(1 + (LecturesKinds[1] != 0) + (LecturesKinds[2] != 0));
  COHERENCE_EEPROM(1);
}

void LEC_EEPROM(uint8_t bank) {
  if (Emulation.load(std::memory_order_relaxed)) lec_eeprom_emulation(bank);
  else lec_eeprom_bus(bank);
}

// Uses PresenceCarte and NbVoieParCarte rather than the kinds of the last read; the whole record
// is written up to twice, stopping after the first attempt without a write error.
void ECRITURE_EEPROM(uint8_t s, uint8_t bank) {
  if (s >= kNbSlotsCarte) return;
  const uint8_t kind = PresenceCarte[s].load(std::memory_order_relaxed);
  if (!kind) return;
  int first = 0;
  for (int k = 0; k < s; ++k) first += NbVoieParCarte[k].load(std::memory_order_relaxed);
  const int n = words_of_kind(kind);
  uint16_t sum = 0;
  AdrEeprom = uint8_t(2 * s);
  for (int attempt = 0; attempt < 2; ++attempt) {
    ErreurEcritEepr = 0;
    PremierMot = true;
    Cpt_Eeprom = bank ? factory_address(kind) : 0;
    const uint16_t marker = marker_of_kind(kind);
    sum = marker;
    ECR_EEPR_INT(marker);
    ECR_EEPR_INT(uint16_t(DateEeprom[s] >> 16));
    ECR_EEPR_INT(uint16_t(DateEeprom[s]));
    for (int j = 0; j < n; ++j) {
      const int input = first + j / kMotsCoefEnt;
      const uint16_t w = input < 36 ? CoefEnt[input][j % kMotsCoefEnt] : 0;
      sum = uint16_t(sum + w);
      ECR_EEPR_INT(w);
    }
    ECR_EEPR_INT(NumSerieCarte[s]);
    ECR_EEPR_INT(sum);
    if (!ErreurEcritEepr) break;
  }
  if (ErreurEcritEepr) ErreurEeprom[s] = 1;
  ChecksumEcritureCarte[s] = sum;
}

namespace {
// Values outside [min, max] are flagged, and replaced unless they may be
// kept (may_keep without a repair request).
template <class T>
int coher_minmax(T min, T max, T replacement, T* values, int count, uint8_t may_keep, uint8_t repair) {
  // Returns 1 when any value is out of range, even after replacing it. The replacements lie one
  // past max, so a repaired word stays flagged on the next pass; callers here always pass may_keep
  // 1, so values are replaced only when repair is 1.
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] < min || values[i] > max) {
      bad = 1;
      if (!(may_keep && repair != 1)) values[i] = replacement;
    }
  }
  return bad;
}
}  // namespace

int COHER_MINMAX(int16_t min, int16_t max, int16_t replacement, int16_t* values, int count,
                 uint8_t may_keep, uint8_t repair) {
  return coher_minmax(min, max, replacement, values, count, may_keep, repair);
}

int COHER_MINMAX_UNSIGNED(uint16_t min, uint16_t max, uint16_t replacement, uint16_t* values,
                          int count, uint8_t may_keep, uint8_t repair) {
  return coher_minmax(min, max, replacement, values, count, may_keep, repair);
}

void COHERENCE_EEPROM(uint8_t repair) {
  int input = 0;
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    uint8_t kind = PresenceCarte[s].load(std::memory_order_relaxed);
    // Kind 2 checks 15 gain and 15 offset words, kind 3 checks 17 and 15, any other kind 19 and
    // 19. Error bits: 1 word 1, 2 gains, 4 offsets, 8 word 0, 16 and 32 the two extra runs.
    int ranges = kind == 2 ? 15 : kind == 3 ? 17 : 19;
    int offsets = kind == 3 ? ranges - 2 : ranges;
    const int inputs = NbVoieParCarte[s].load(std::memory_order_relaxed);
    for (int k = 0; k < inputs && input < 36; ++k, ++input) {
      uint16_t* w = CoefEnt[input];
      uint16_t err = 0;
      if (kind != 2 && COHER_MINMAX_UNSIGNED(4500, 5700, 5701, &w[1], 1, 1, repair)) err |= 1;
      if (COHER_MINMAX_UNSIGNED(44563, 57670, 57671, &w[2], ranges, 1, repair)) err |= 2;
      if (COHER_MINMAX(-6600, 6600, 6601, reinterpret_cast<int16_t*>(&w[21]), offsets, 1, repair)) err |= 4;
      if (COHER_MINMAX(-1000, 1000, 1001, reinterpret_cast<int16_t*>(&w[0]), 1, 1, repair)) err |= 8;
      bool pt = kind == 2;
      // The extra runs of kind 3 are checked when its word 54 holds 564 or an earlier input
      // already set Validite_PT1000, which is never cleared here.
      if (kind == 3 && (w[54] == 564 || Validite_PT1000)) {
        if (w[54] == 564) Validite_PT1000 = 1;
        pt = true;
      }
      if (pt) {
        if (COHER_MINMAX_UNSIGNED(44563, 57670, 57671, &w[40], 7, 1, repair)) err |= 16;
        if (COHER_MINMAX(-16000, 16000, 16001, reinterpret_cast<int16_t*>(&w[47]), 7, 1, repair)) err |= 32;
      }
      if (kind == 2) err &= static_cast<uint16_t>(~1u);
      EtatErreurEntree[input] = err;
    }
  }
  // Inputs past the present slots carry no error.
  for (; input < 36; ++input) EtatErreurEntree[input] = 0;
}

void ECRIT_EEPROM_BANQUE(uint8_t bank) {
  // In emulation only bank 1 is kept, as FactoryCoef for unflagged slots; bank 0 writes nothing
  // since each read rebuilds the synthetic records.
  if (Emulation.load(std::memory_order_relaxed)) {
    if (bank == 1) {
      for (int s = 0; s < kNbSlotsCarte; ++s) {
        if (slot_flagged(s)) continue;
        int first = 0;
        for (int k = 0; k < s; ++k) first += NbVoieParCarte[k].load(std::memory_order_relaxed);
        const int n = NbVoieParCarte[s].load(std::memory_order_relaxed);
        for (int i = first; i < first + n && i < 36; ++i) std::memcpy(FactoryCoef[i], CoefEnt[i], sizeof CoefEnt[i]);
      }
      FactoryWritten = true;
    }
    return;
  }
  bool written[kNbSlotsCarte] = {};
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    if (!PresenceCarte[s].load(std::memory_order_relaxed)) continue;
    if (bank == 1 && slot_flagged(s)) continue;  // keep the factory copy it has
    clock_sleep_us(1000000);
    ECRITURE_EEPROM(uint8_t(s), bank);
    written[s] = true;
  }
  // A one-second pause comes before each slot's write and before the read-back, which also reruns
  // COHERENCE_EEPROM.
  clock_sleep_us(1000000);
  LEC_EEPROM(bank);
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    // Slots left out of the write are not compared.
    if (written[s] && ChecksumEcritureCarte[s] != ChecksumLectureCarte[s]) {
      ErreurEeprom[s] = 1;
      TypeSon.store(4, std::memory_order_relaxed);
    }
  }
}

void ECRIT_EEPROM_AJUST_ELEC() {
  // Earlier flags are cleared, so the flags left describe only these writes.
  for (auto& e : ErreurEeprom) e = 0;
  ECRIT_EEPROM_BANQUE(0);
  const time_t now = time_t(clock_now().sec);
  struct tm lt;
  localtime_r(&now, &lt);
  char date[16], heure[16], line[96];
  std::strftime(date, sizeof date, "%d/%m/%Y", &lt);
  std::strftime(heure, sizeof heure, "%H:%M:%S", &lt);
  // Example line: the seconds since the epoch, then "dd/mm/YYYY HH:MM:SS", and " usine" when the
  // factory bank is written too.
  std::snprintf(line, sizeof line, "%lld %s %s ", static_cast<long long>(now), date, heure);
  if (SauvegardeUsine) {
    std::strncat(line, " usine", sizeof line - std::strlen(line) - 1);
    ECRIT_EEPROM_BANQUE(1);
    SauvegardeUsine = 0;
  }
  // Appended by the program itself: the text never goes through a shell.
  const std::string path = root_path("/root/ficcal");
  make_parent_dirs(path);
  // A failed open drops the line silently; the write result is ignored.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    std::string text = std::string(line) + "\n";
    ssize_t w = ::write(fd, text.data(), text.size());
    (void)w;
    ::fsync(fd);
    ::close(fd);
  }
}

void COHER_COEFF_MECA() {
  if (ConfApp.AjustMeca2 > 25) ConfApp.AjustMeca2 = 25;
  if (ConfApp.AjustMeca2 < -20) ConfApp.AjustMeca2 = -20;
  if (ConfApp.AjustMeca1 > 300) ConfApp.AjustMeca1 = 300;
  if (ConfApp.AjustMeca1 < -300) ConfApp.AjustMeca1 = -300;
}

void RECUP_CONF_APPAREIL() {
  ConfApp = tConfApp{};
  ConfApp.NumeroAppareil = 65535;
  uint8_t buf[12];
  // recappnew wins over recapp; with neither, emulation gets number 5 and real hardware keeps
  // 65535. The 12 bytes are copied as they are into ConfApp, so the file follows tConfApp's memory
  // layout.
  if (read_whole_file("recappnew", buf, sizeof buf) == 12) {
    std::memcpy(&ConfApp, buf, 12);
  } else if (read_whole_file("recapp", buf, 8) == 8) {
    // Older 8-byte record: number, one-byte adjustment, second adjustment,
    // then the factory marker.
    ConfApp.NumeroAppareil = static_cast<uint16_t>(buf[0] | buf[1] << 8);
    ConfApp.AjustMeca1 = static_cast<int8_t>(buf[2]);
    ConfApp.AjustMeca2 = static_cast<int8_t>(buf[3]);
    std::memcpy(&ConfApp.MarqueUsine, buf + 4, 4);
  } else if (Emulation.load(std::memory_order_relaxed)) {
    ConfApp.NumeroAppareil = 5;
  }
  COHER_COEFF_MECA();
}

// Only recappnew is written, so after one save the older file is no longer read.
void SAUVE_CONF_APPAREIL() {
  uint8_t buf[12];
  std::memcpy(buf, &ConfApp, 12);
  write_file_atomically("recappnew", buf, sizeof buf);
}

void REINIT_RECAPPP() {
  // Runs once per marker: a device already carrying kMarqueUsine is left alone.
  if (ConfApp.MarqueUsine == kMarqueUsine) return;
  ConfApp.MarqueUsine = kMarqueUsine;
  SAUVE_CONF_APPAREIL();
  SauvegardeUsine = 1;
  ECRIT_EEPROM_BANQUE(1);
  SauvegardeUsine = 0;
}

