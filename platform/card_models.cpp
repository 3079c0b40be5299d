/*
 * Models enough of the card for XILINX to start against plain memory buffers. CardModels is the
 * mapper: each map() call gets a zeroed buffer, and the model that answers depends on the physical
 * address. The non-volatile window goes through a chain of four models: a broken-NVRAM switch, the
 * FPGA configuration port, the two-wire EEPROMs and the emulated bank register. The EEPROM model
 * follows the bus bit by bit from clock edges in bus writes. It keeps its state between calls, so
 * transactions must arrive in bus order.
 */
#include "platform/card_models.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/runner.h"

namespace {
// Byte offsets in the non-volatile window. Status, control and data match kCpldFpgaStatus,
// kCpldFpgaControl and kCpldFpgaData. The bus byte is the same byte as kCpldLight.
constexpr size_t kStatus = 8197, kControl = 8202, kData = 8206, kBus = 8200, kBusIn = 8198;
}

// --- ChainModel -------------------------------------------------------------

bool ChainModel::read8(size_t off, uint8_t* v) {
  // The first model that handles a read answers it; later models are not asked.
  for (auto* m : models_)
    if (m->read8(off, v)) return true;
  return false;
}
bool ChainModel::write8(size_t off, uint8_t v) {
  // The EEPROM model returns false for bus writes, so those bytes go on down the chain to the bank
  // model.
  bool handled = false;
  // Every model sees a write (the bank model keeps the register byte too).
  for (auto* m : models_)
    if (!handled) handled = m->write8(off, v);
  return handled;
}
bool ChainModel::read32(size_t off, uint32_t* v) {
  for (auto* m : models_)
    if (m->read32(off, v)) return true;
  return false;
}
bool ChainModel::write32(size_t off, uint32_t v) {
  for (auto* m : models_)
    if (m->write32(off, v)) return true;
  return false;
}

// --- FpgaConfigPort ----------------------------------------------------------

bool FpgaConfigPort::read8(size_t off, uint8_t* v) {
  if (off != kStatus) return false;
  // Every status read counts, even before any start, so tests can see how long the program polled.
  ++status_polls;
  uint8_t s = 0;
  if (started_) {
    ++polls_since_start_;
    // The ready bit appears after ready_after polls from the latest start. With 3, polls one to
    // three read 0 and the fourth reads 4; a negative value never sets it.
    if (ready_after >= 0 && polls_since_start_ > ready_after) s |= 4;
  }
  if (head_configured_ || head_already_configured) s |= 2;
  *v = s;
  return true;
}

bool FpgaConfigPort::write8(size_t off, uint8_t v) {
  if (off == kControl) {
    controls.push_back(v);
    if (v == 24 || v == 20) {
      // A start written again before any data reuses the same empty stream. This gives one stream
      // per configuration attempt that carried data.
      if (!started_ || streams.empty() || streams.back().start != v || !streams.back().bytes.empty()) {
        streams.push_back({v, {}});
      }
      started_ = true;
      polls_since_start_ = 0;
      // Starting a head stream clears the configured bit until enough head bytes arrive again.
      if (v == 20) head_configured_ = false;
    }
    return true;
  }
  if (off == kData) {
    // Data that arrives before any start is collected under start 0.
    if (streams.empty()) streams.push_back({0, {}});
    auto& st = streams.back();
    st.bytes.push_back(v);
    if (st.start == 20 && !head_fails && st.bytes.size() >= head_min_bytes) head_configured_ = true;
    return true;
  }
  return false;
}

// --- TwoWireEeprom -----------------------------------------------------------

bool TwoWireEeprom::read8(size_t off, uint8_t* v) {
  if (off != kBusIn) return false;
  *v = (sda_master_ && sda_dev_) ? 1 : 0;
  return true;
}

bool TwoWireEeprom::write8(size_t off, uint8_t v) {
  if (off != kBus) return false;
  const bool scl = v & 1, sda = (v >> 1) & 1;
  // Data changing while the clock is high is a bus condition, not a data bit: falling is a start
  // and rising is a stop.
  if (scl_ && scl && sda != sda_master_) {
    sda_master_ = sda;
    if (!sda) on_start();
    else on_stop();
    return false;  // the byte is also kept (light bit)
  }
  sda_master_ = sda;
  if (!scl_ && scl) {
    scl_ = true;
    rising();
  } else if (scl_ && !scl) {
    scl_ = false;
    falling();
  }
  return false;
}

void TwoWireEeprom::on_start() {
  ++transactions_;
  // A repeated start after written data begins the write cycle, just as a stop does.
  if (wrote_ && sel_ >= 0) begin_write_cycle();
  wrote_ = false;
  mode_ = Mode::dev_addr;
  sel_ = -1;
  bit_ = 0;
  sr_ = 0;
  ack_phase_ = false;
  sda_dev_ = true;
}

void TwoWireEeprom::on_stop() {
  if (wrote_ && sel_ >= 0) begin_write_cycle();
  wrote_ = false;
  mode_ = Mode::idle;
  sda_dev_ = true;
  ack_phase_ = false;
  bit_ = 0;
}

void TwoWireEeprom::begin_write_cycle() {
  // The device is busy until busy_polls address attempts are refused or 5 ms pass, whichever comes
  // first (see the check in byte_received).
  busy_[sel_] = busy_polls;
  busy_until_[sel_] = clock_monotonic_us() + 5000;
}

void TwoWireEeprom::rising() {
  if (mode_ == Mode::idle) return;
  if (ack_phase_) {
    // A read byte counts as acknowledged when the master holds the line low on the ninth clock.
    // The ninth clock after the address byte is skipped, because the device acknowledged that one
    // itself.
    if (mode_ == Mode::send && !first_send_) acked_ = !sda_master_;  // the master acknowledges a byte read
    return;
  }
  if (bit_ >= 8) return;
  if (mode_ == Mode::send) {
    ++bit_;  // the master samples the bit the device drives
    return;
  }
  // Bits are shifted in most significant first on rising edges. After eight bits, falling() takes
  // the byte.
  sr_ = uint8_t(sr_ << 1 | (sda_master_ ? 1 : 0));
  ++bit_;
}

void TwoWireEeprom::falling() {
  if (mode_ == Mode::idle) return;
  if (ack_phase_) {
    ack_phase_ = false;
    bit_ = 0;
    sda_dev_ = true;
    if (mode_ == Mode::send) {
      // The first byte of a read was loaded with the address; only its first bit is driven here.
      // Each later byte is fetched after the master acknowledged the previous one.
      if (first_send_) {
        first_send_ = false;
      } else {
        if (!acked_) {  // no acknowledge from the master: the read ends
          mode_ = Mode::idle;
          return;
        }
        out_ = dev[sel_].mem[ptr_];
        ptr_ = uint16_t((ptr_ + 1) % kSize);
      }
      sda_dev_ = (out_ >> 7) & 1;
    }
    return;
  }
  if (mode_ == Mode::send) {
    if (bit_ < 8) {
      // bit_ counts rising edges, so after the first bit this drives bit 6, then bit 5, and so on.
      sda_dev_ = (out_ >> (7 - bit_)) & 1;
    } else {
      sda_dev_ = true;  // released for the master's acknowledge
      acked_ = false;
      ack_phase_ = true;
    }
    return;
  }
  if (bit_ == 8) {
    const uint8_t b = sr_;
    sr_ = 0;
    if (byte_received(b)) {
      sda_dev_ = false;  // acknowledge during the ninth clock
      ack_phase_ = true;
    } else {
      mode_ = Mode::idle;  // the released line is the NACK
      sda_dev_ = true;
    }
  }
}

bool TwoWireEeprom::byte_received(uint8_t b) {
  switch (mode_) {
    case Mode::dev_addr: {
      // Address 0xA5 selects slot (0xA5>>1)&7 = 2 and asks for a read. Slots 3 to 7 and absent
      // boards get no acknowledge.
      if ((b & 0xF0) != 0xA0) return false;
      const int s = (b >> 1) & 7;
      if (s > 2 || !dev[s].present) return false;
      if (busy_[s] > 0 && clock_monotonic_us() < busy_until_[s]) {
        --busy_[s];
        ++dev[s].busy_nacks;
        return false;
      }
      sel_ = s;
      if (b & 1) {
        mode_ = Mode::send;
        // A read starts at the current pointer, which is left by the last address or read. The
        // fetched byte advances the pointer, wrapping at 8192.
        out_ = dev[s].mem[ptr_];
        ptr_ = uint16_t((ptr_ + 1) % kSize);
        // The first bit is driven once the acknowledge clock ends.
        first_send_ = true;
      } else {
        mode_ = Mode::addr_hi;
      }
      return true;
    }
    case Mode::addr_hi:
      // The high byte is reduced modulo 8192: 0x25 gives 0x2500 % 8192 = 1280.
      ptr_ = uint16_t((b << 8) % kSize);
      mode_ = Mode::addr_lo;
      return true;
    case Mode::addr_lo:
      ptr_ = uint16_t((ptr_ | b) % kSize);
      mode_ = Mode::data;
      return true;
    case Mode::data: {
      Device& d = dev[sel_];
      // With nack_after_bytes 4, the fifth data byte is refused and not stored; bytes_written
      // counts over the device's lifetime.
      if (d.nack_after_bytes >= 0 && d.bytes_written >= uint64_t(d.nack_after_bytes)) return false;
      d.mem[ptr_] = b;
      ++d.bytes_written;
      ptr_ = uint16_t((ptr_ + 1) % kSize);
      wrote_ = true;
      return true;
    }
    default: return false;
  }
}

void TwoWireEeprom::put_bank(int slot, uint16_t address, uint16_t marker, uint32_t date,
                             const std::vector<uint16_t>& coef, uint16_t board_number, bool bad_checksum) {
  // The bank layout is marker, date high word, date low word, the coefficients, board number and
  // checksum. The checksum is the 16-bit wrapping sum of the marker and the coefficients only.
  std::vector<uint16_t> words;
  words.push_back(marker);
  words.push_back(uint16_t(date >> 16));
  words.push_back(uint16_t(date));
  uint16_t sum = marker;
  for (uint16_t w : coef) {
    words.push_back(w);
    sum = uint16_t(sum + w);
  }
  words.push_back(board_number);
  words.push_back(bad_checksum ? uint16_t(sum ^ 0x5A5A) : sum);
  auto& mem = dev[slot].mem;
  for (size_t k = 0; k < words.size(); ++k) {
    // Words are stored high byte first, and addresses wrap at the end of the 8192-byte memory.
    mem[(address + 2 * k) % kSize] = uint8_t(words[k] >> 8);
    mem[(address + 2 * k + 1) % kSize] = uint8_t(words[k]);
  }
}

uint16_t TwoWireEeprom::word(int slot, size_t address) const {
  const auto& mem = dev[slot].mem;
  return uint16_t(mem[address % kSize] << 8 | mem[(address + 1) % kSize]);
}

// --- WriteRecorder -----------------------------------------------------------

bool WriteRecorder::write32(size_t off, uint32_t v) {
  if (recording) writes.push_back({off, v, clock_monotonic_us()});
  return false;  // the window keeps the value too
}

std::vector<WriteRecorder::Write> WriteRecorder::at(size_t off) const {
  // Returns the recorded writes to one offset, in the order they were made.
  std::vector<Write> r;
  for (const auto& w : writes)
    if (w.off == off) r.push_back(w);
  return r;
}

// --- CardModels --------------------------------------------------------------

std::vector<uint16_t> model_coefficients(int input) {
  std::vector<uint16_t> w(58, 0);
  // Input 3 gives w[0] = uint16(-7) = 65529, w[2..20] = 52398 and w[21..39] = uint16(-11) = 65525.
  // Words 55 to 57 stay 0.
  w[0] = uint16_t(int16_t(input - 10));
  w[1] = 5000;
  for (int k = 2; k <= 20; ++k) w[k] = uint16_t(52428 - 10 * input);
  for (int k = 21; k <= 39; ++k) w[k] = uint16_t(int16_t(input * 3 - 20));
  for (int k = 40; k <= 46; ++k) w[k] = 52428;
  for (int k = 47; k <= 53; ++k) w[k] = 0;
  w[54] = 564;
  return w;
}

std::vector<uint8_t> model_bitstream(const char* date, const char* time, size_t size) {
  std::vector<uint8_t> f = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01, 'a', 0x00, 0x06};
  for (const char* p = "model"; *p; ++p) f.push_back(uint8_t(*p));
  f.push_back(0);
  f.push_back('c');
  f.push_back(0x00);
  f.push_back(0x0B);
  char d[11] = {};
  // At most 10 characters of the date are copied, and the 11-byte field is always zero-terminated;
  // the 9-byte time field works the same way.
  std::strncpy(d, date, 10);
  f.insert(f.end(), d, d + 11);
  f.push_back('d');
  f.push_back(0x00);
  f.push_back(0x09);
  char t[9] = {};
  std::strncpy(t, time, 8);
  f.insert(f.end(), t, t + 9);
  f.push_back('e');
  uint32_t i = 0;
  while (f.size() < size) f.push_back(uint8_t(0x5A ^ (i++ * 131u)));
  f.resize(size);
  return f;
}

CardModels::CardModels() {
  // Order matters: the NVRAM switch comes first so its byte-0 answer wins, and the bank model
  // comes last to keep what the others pass on.
  cpld_chain_.add(&nvram);
  cpld_chain_.add(&fpga);
  cpld_chain_.add(&eeprom);
  cpld_chain_.add(card_bank_model());
}

CardModels::~CardModels() { remove(); }

std::string CardModels::lspci_text() {
  return "03:00.0 Signal processing controller: Device 10ee:0400\n"
         "\tFlags: bus master, fast devsel, latency 0, IRQ 11\n"
         "\tMemory at fea00000 (32-bit, non-prefetchable) [size=1M]\n"
         "\tMemory at e0000000 (32-bit, non-prefetchable) [size=256M]\n"
         "\tMemory at feb00000 (32-bit, non-prefetchable) [size=1M]\n";
}

void CardModels::fit_boards(uint8_t k0, uint8_t k1, uint8_t k2) {
  const uint8_t kinds[3] = {k0, k1, k2};
  int input = 0;
  for (int s = 0; s < 3; ++s) {
    auto& d = eeprom.dev[s];
    d.present = kinds[s] != 0;
    std::fill(d.mem.begin(), d.mem.end(), 0xFF);
    if (!d.present) continue;
    // Inputs are numbered across slots. Kinds 1, 2, 0 give slot 0 inputs 0..5 and slot 1 inputs
    // 6..17, and slot 2 reads all 0xFF.
    const int n = kinds[s] == 2 ? 12 : 6;
    std::vector<uint16_t> coef;
    for (int k = 0; k < n; ++k) {
      auto w = model_coefficients(input + k);
      coef.insert(coef.end(), w.begin(), w.end());
    }
    input += n;
    const uint16_t marker = kinds[s] == 1 ? 1941 : kinds[s] == 2 ? 22136 : 43981;
    const uint32_t date = 0x07E80315u;
    eeprom.put_bank(s, 0, marker, date, coef, uint16_t(101 + s));
    // The second bank clears the first. Six inputs need 6×58+5 = 353 words (706 bytes, under
    // 1024), and twelve need 701 words (1402 bytes, under 2048).
    eeprom.put_bank(s, kinds[s] == 2 ? 2048 : 1024, marker, date, coef, uint16_t(101 + s));
  }
}

void CardModels::install() {
  set_card_mapper(this);
  set_command_output("/sbin/lspci -v -d 10EE:0400", lspci_text().c_str());
}

void CardModels::remove() {
  // Only the installed card undoes the installation, so destroying a card that is not installed
  // leaves the one that is installed untouched.
  if (&card_mapper() == this) {
    set_card_mapper(nullptr);
    set_command_output("/sbin/lspci -v -d 10EE:0400", nullptr);
  }
}

bool CardModels::map(CardWindow& w, uint64_t phys, size_t size) {
  // Any address is accepted. Addresses with no model listed below, BAR0 among them, get a plain
  // zeroed buffer.
  mapped.push_back(phys);
  w.allocate(size);
  if (phys == 0xD0000) {
    w.set_model(&cpld_chain_);
    // Key rows are preset to "no key", as the emulation backend does.
    for (size_t r = 0; r < 4; ++r) w.wr8(kCpldKeyRows + r, 0xFF);  // no key pressed
  } else if (phys == kBar2) {
    w.set_model(&commands);
  } else if (phys == kBar1) {
    w.set_model(&memory);
  }
  return true;
}
