// Device models that stand in for the hardware behind the card's windows:
// the FPGA configuration port and the two-wire calibration memories of the
// non-volatile window, a command window that records its writes, and an
// acquisition memory that does or does not echo the size probe. Together
// (CardModels) they form a card that XILINX can start on a PC: the same code
// the instrument runs, against these models.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/card.h"

// Offers an access to several models in turn; the first that handles it wins.
class ChainModel : public WindowModel {
 public:
  void add(WindowModel* m) { models_.push_back(m); }
  bool read8(size_t off, uint8_t* v) override;
  bool write8(size_t off, uint8_t v) override;
  bool read32(size_t off, uint32_t* v) override;
  bool write32(size_t off, uint32_t v) override;

 private:
  std::vector<WindowModel*> models_;
};

// FPGA configuration port: control byte 8202, status byte 8197, data 8206.
// The status "ready" bit (2) rises after `ready_after` polls of the status
// byte once a configuration was started (never when it is negative); the
// print-head "configured" bit (1) rises after a head stream of at least
// `head_min_bytes` bytes, unless `head_fails`.
class FpgaConfigPort : public WindowModel {
 public:
  int ready_after = 3;
  bool head_already_configured = false;
  bool head_fails = false;
  size_t head_min_bytes = 1;

  bool read8(size_t off, uint8_t* v) override;
  bool write8(size_t off, uint8_t v) override;

  // Control bytes in the order written.
  std::vector<uint8_t> controls;
  // Bytes streamed to the data register since each configuration start
  // (one entry per start: 24 the input boards, 20 the head).
  struct Stream {
    uint8_t start;
    std::vector<uint8_t> bytes;
  };
  std::vector<Stream> streams;
  uint64_t status_polls = 0;

 private:
  int polls_since_start_ = 0;
  bool started_ = false;
  bool head_configured_ = false;
};

// Two-wire EEPROMs of the three board slots on the bus of byte 8200 (clock
// bit 0, data bit 1) read back at byte 8198 bit 0. Each device answers at
// 0xA0 + 2s, takes 16-bit addresses, reads sequentially, and is busy
// (does not acknowledge its address) after each write for `busy_polls`
// address attempts or 5 ms of clock time, whichever ends first.
class TwoWireEeprom : public WindowModel {
 public:
  static constexpr size_t kSize = 8192;
  struct Device {
    bool present = false;
    std::vector<uint8_t> mem = std::vector<uint8_t>(kSize, 0xFF);
    // Faults: stop acknowledging data bytes after this many were written
    // (negative: never).
    long nack_after_bytes = -1;
    uint64_t bytes_written = 0;
    uint64_t busy_nacks = 0;
  };
  Device dev[3];
  int busy_polls = 2;

  bool read8(size_t off, uint8_t* v) override;
  bool write8(size_t off, uint8_t v) override;

  // Writes one bank in the store's layout (big-endian words); the checksum
  // is computed unless `bad_checksum`.
  void put_bank(int slot, uint16_t address, uint16_t marker, uint32_t date, const std::vector<uint16_t>& coef,
                uint16_t board_number, bool bad_checksum = false);
  uint16_t word(int slot, size_t address) const;
  uint64_t transactions() const { return transactions_; }

 private:
  void begin_write_cycle();
  void on_start();
  void on_stop();
  void rising();
  void falling();
  bool byte_received(uint8_t b);  // returns the acknowledge

  bool scl_ = false, sda_master_ = true, sda_dev_ = true;
  enum class Mode { idle, dev_addr, addr_hi, addr_lo, data, send } mode_ = Mode::idle;
  int sel_ = -1;
  int bit_ = 0;
  bool ack_phase_ = false, acked_ = false, first_send_ = false;
  uint8_t sr_ = 0, out_ = 0;
  uint16_t ptr_ = 0;
  bool wrote_ = false;
  int busy_[3] = {0, 0, 0};
  int64_t busy_until_[3] = {0, 0, 0};
  uint64_t transactions_ = 0;
};

// Records every 32-bit write of a window with the clock time it was made,
// while `recording` is set (tests; never in a running program, whose fast
// thread writes the command window too).
class WriteRecorder : public WindowModel {
 public:
  bool recording = false;
  struct Write {
    size_t off;
    uint32_t value;
    int64_t us;
  };
  std::vector<Write> writes;
  bool write32(size_t off, uint32_t v) override;
  std::vector<Write> at(size_t off) const;
};

// Acquisition memory whose first word echoes the size probe, or not: the
// read that follows a write of the probe pattern reads 0 on the small
// memory; every other access is the plain buffer's.
class ProbeMemory : public WindowModel {
 public:
  bool echo = false;
  bool write32(size_t off, uint32_t v) override {
    if (off == 0) probing_.store(v == 0xAAAA5555u, std::memory_order_relaxed);
    return false;
  }
  bool read32(size_t off, uint32_t* v) override {
    if (off != 0 || echo || !probing_.exchange(false, std::memory_order_relaxed)) return false;
    *v = 0;
    return true;
  }

 private:
  std::atomic<bool> probing_{false};
};

// A non-volatile window whose bank switching does not work (every byte 0
// reads 0xFF).
class BrokenNvram : public WindowModel {
 public:
  bool broken = false;
  bool read8(size_t off, uint8_t* v) override {
    if (!broken || off != 0) return false;
    *v = 0xFF;
    return true;
  }
};

// A whole modelled card: a mapper for XILINX that gives model-backed
// buffers for the non-volatile window (0xD0000) and the three PCI
// resources, the lspci text that names those resources, and the models.
class CardModels : public CardMapper {
 public:
  static constexpr uint64_t kBar0 = 0xFEA00000, kBar1 = 0xE0000000, kBar2 = 0xFEB00000;
  CardModels();
  ~CardModels() override;

  FpgaConfigPort fpga;
  TwoWireEeprom eeprom;
  WriteRecorder commands;
  ProbeMemory memory;
  BrokenNvram nvram;
  bool open_fails = false;
  std::vector<uint64_t> mapped;  // physical addresses mapped, in order

  // Boards of the given kinds (0 none) with synthetic coefficients in both
  // banks; board numbers 101, 102, 103.
  void fit_boards(uint8_t k0, uint8_t k1, uint8_t k2);
  // Installs this card (mapper and lspci output); remove() undoes it.
  void install();
  void remove();

  bool open() override { return !open_fails; }
  void close() override {}
  bool map(CardWindow& w, uint64_t phys, size_t size) override;
  void unmap(CardWindow& w) override { w.release(); }

  static std::string lspci_text();

 private:
  ChainModel cpld_chain_;
};

// Synthetic coefficient words of one input (58 words), in range.
std::vector<uint16_t> model_coefficients(int input);
// Bitstream file with a header whose date field reads `date` (11 bytes,
// e.g. "2024/03/15") and `size` bytes in all.
std::vector<uint8_t> model_bitstream(const char* date, const char* time, size_t size);
