/*
 * Card memory regions are kept as byte windows, each a buffer it owns, an alias into another
 * window, or an attached external buffer. Every 8- and 32-bit access is relaxed and
 * bounds-checked, and a bad offset adds to a fault count instead of touching memory. A window can
 * also carry a WindowModel, which sees each access first and can take it over. The emulation
 * allocates all windows and puts the banked non-volatile model on MemCPLD. The board kinds give
 * each of the three slots its channel count, and the input-to-slot mapping is derived from those
 * counts.
 */
#include "platform/card.h"

#include <cstdlib>
#include <cstring>

#include "platform/input_block.h"
#include "platform/relaxed.h"

CardWindow MemCPLD;
CardWindow LecPCI;
CardWindow ComPCI;
CardWindow ComAcq;
CardWindow XilVoieCalculee;
CardWindow TabMemoireRAM;

namespace {
inline uint8_t load8(const uint8_t* p) { return load_relaxed(*p); }
inline void store8(uint8_t* p, uint8_t v) { store_relaxed(*p, v); }
// 32-bit registers sit at aligned offsets of the windows.
inline uint32_t load32(const uint8_t* p) { return load_relaxed(*reinterpret_cast<const uint32_t*>(p)); }
inline void store32(uint8_t* p, uint32_t v) { store_relaxed(*reinterpret_cast<uint32_t*>(p), v); }

// The emulated non-volatile block: a bank register at 8204 that maps bytes
// 0..8175 of the window onto one of 16 banks.
class BankedCpld : public WindowModel {
 public:
  BankedCpld() { reset(); }
  void reset() {
    std::memset(banks_, 0, sizeof banks_);
    bank_.store(0, std::memory_order_relaxed);
  }
  bool read8(size_t off, uint8_t* v) override {
    if (off >= kCpldImageBytes) return false;
    *v = load8(&banks_[bank_.load(std::memory_order_relaxed)][off]);
    return true;
  }
  bool write8(size_t off, uint8_t v) override {
    if (off == kCpldBank) {
      // A bank number out of range selects bank 0.
      bank_.store(v < kCpldBanks ? v : 0, std::memory_order_relaxed);
      return false;  // the register byte itself is kept in the buffer too
    }
    if (off >= kCpldImageBytes) return false;
    store8(&banks_[bank_.load(std::memory_order_relaxed)][off], v);
    return true;
  }
  // Built from four read8 calls, least significant byte first: bytes 01 02 03 04 give 0x04030201.
  // The range check makes each read8 land in the bank.
  bool read32(size_t off, uint32_t* v) override {
    if (off + 4 > kCpldImageBytes) return false;
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      read8(off + i, &b);
      r |= uint32_t(b) << (8 * i);
    }
    *v = r;
    return true;
  }
  bool write32(size_t off, uint32_t v) override {
    if (off + 4 > kCpldImageBytes) return false;
    for (int i = 0; i < 4; ++i) write8(off + i, uint8_t(v >> (8 * i)));
    return true;
  }
  int bank() const { return bank_.load(std::memory_order_relaxed); }
  uint8_t* storage(int b) { return banks_[b]; }

 private:
  alignas(8) uint8_t banks_[kCpldBanks][kCpldImageBytes];
  std::atomic<int> bank_{0};
};

// A function-local static: one model, built on first use and shared by every caller.
BankedCpld& banked_cpld() {
  static BankedCpld model;
  return model;
}
}  // namespace

void CardWindow::FreeDeleter::operator()(void* p) const { std::free(p); }

// The size is rounded up to whole words, so size 5 allocates 8 bytes, and size 0 still allocates
// one word. Allocating also drops any model, so set_model must come after it.
void CardWindow::allocate(size_t size) {
  // calloc: large windows stay untouched (and unbacked) until used.
  size_t words = (size + 3) / 4;
  own_.reset(static_cast<uint8_t*>(std::calloc(words ? words : 1, 4)));
  base_ = own_.get();
  size_ = size;
  model_ = nullptr;
}

// The alias owns nothing and depends on the parent's buffer staying allocated. An out-of-range
// request leaves an empty window, where every access faults.
void CardWindow::alias(CardWindow& parent, size_t offset, size_t size) {
  own_.reset();
  if (!parent.base_ || offset + size > parent.size_) {
    base_ = nullptr;
    size_ = 0;
    return;
  }
  base_ = parent.base_ + offset;
  size_ = size;
  model_ = nullptr;
}

void CardWindow::attach(uint8_t* base, size_t size) {
  own_.reset();
  base_ = base;
  size_ = base ? size : 0;
  model_ = nullptr;
}

void CardWindow::release() {
  own_.reset();
  base_ = nullptr;
  size_ = 0;
  model_ = nullptr;
}

// The model answers first. If it declines, the access goes to the buffer, and an out-of-range
// offset counts a fault and reads 0.
uint8_t CardWindow::rd8(size_t off) const {
  uint8_t v = 0;
  if (model_ && model_->read8(off, &v)) return v;
  if (!in_bounds(off, 1)) {
    faults_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  return load8(base_ + off);
}

void CardWindow::wr8(size_t off, uint8_t v) {
  if (model_ && model_->write8(off, v)) return;
  if (!in_bounds(off, 1)) {
    faults_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  store8(base_ + off, v);
}

// The offset must be a multiple of 4: offset 6 faults even when it is inside the window.
uint32_t CardWindow::rd32(size_t off) const {
  uint32_t v = 0;
  if (model_ && model_->read32(off, &v)) return v;
  if ((off & 3) || !in_bounds(off, 4)) {
    faults_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  return load32(base_ + off);
}

void CardWindow::rd32_run(size_t off, uint32_t* out, size_t n) const {
  // The direct loop runs only with no model, an aligned offset and a range inside the window.
  // Checking n against size_/4 first keeps 4*n from overflowing. In any other case each word goes
  // through rd32, which counts a fault per bad word.
  if (model_ || (off & 3) || n > size_ / 4 || !in_bounds(off, 4 * n)) {
    for (size_t i = 0; i < n; ++i) out[i] = rd32(off + 4 * i);
    return;
  }
  const uint8_t* p = base_ + off;
  for (size_t i = 0; i < n; ++i) out[i] = load32(p + 4 * i);
}

void CardWindow::rd16_stride(size_t first, size_t step, uint16_t* out, size_t n) const {
  if (n == 0) return;
  // Index k counts 16-bit halves: half k sits in the word at byte k/2*4, in the high half when k
  // is odd. For example, k=5 reads the word at byte 8, bits 16..31. The variable court rejects
  // steps whose (n-1)*step could overflow.
  const bool court = step > size_ || n - 1 > size_ / (step == 0 ? 1 : step);
  if (model_ || court || !in_bounds((first + (n - 1) * step) / 2 * 4, 4)) {
    for (size_t i = 0; i < n; ++i) {
      const size_t k = first + i * step;
      const uint32_t w = rd32(k / 2 * 4);
      out[i] = (k & 1) ? uint16_t(w >> 16) : uint16_t(w);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t k = first + i * step;
    const uint32_t w = load32(base_ + k / 2 * 4);
    out[i] = (k & 1) ? uint16_t(w >> 16) : uint16_t(w);
  }
}

void CardWindow::wr32(size_t off, uint32_t v) {
  if (model_ && model_->write32(off, v)) return;
  if ((off & 3) || !in_bounds(off, 4)) {
    faults_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  store32(base_ + off, v);
}

void CardWindow::or32(size_t off, uint32_t bits) {
  if (model_) {  // device models (tests) see a read and a write
    wr32(off, rd32(off) | bits);
    return;
  }
  if ((off & 3) || !in_bounds(off, 4)) {
    faults_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // An atomic fetch_or, so bits set by concurrent callers on the same word are all kept.
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base_ + off)).fetch_or(bits, std::memory_order_relaxed);
}

// The model is not consulted: the whole buffer is overwritten.
void CardWindow::fill(uint8_t v) {
  for (size_t i = 0; i < size_; ++i) store8(base_ + i, v);
}

void card_open_emulation() {
  MemCPLD.allocate(kMemCPLDEmulSize);
  banked_cpld().reset();
  MemCPLD.set_model(&banked_cpld());
  // These writes go through the model first and reach the buffer only if it declines them.
  for (size_t r = 0; r < 4; ++r) MemCPLD.wr8(kCpldKeyRows + r, 0xFF);  // no key pressed
  LecPCI.allocate(kPciWindowSize);
  ComPCI.allocate(kPciWindowSize);
  TabMemoireRAM.allocate(kEmulMemorySize);
  ComAcq.allocate(kComAcqSize);
  XilVoieCalculee.allocate(kXilVoieCalculeeSize);
}

int card_current_bank() { return banked_cpld().bank(); }
WindowModel* card_bank_model() { return &banked_cpld(); }
uint8_t* card_bank_storage(int bank) {
  return (bank >= 0 && bank < kCpldBanks) ? banked_cpld().storage(bank) : nullptr;
}

std::atomic<uint8_t> PresenceCarte[3];
std::atomic<uint8_t> NbVoieParCarte[3];
std::atomic<uint16_t> Entree_Maximum{0};

void set_board_kinds(uint8_t k0, uint8_t k1, uint8_t k2) {
  const uint8_t kinds[3] = {k0, k1, k2};
  uint16_t total = 0;
  for (int s = 0; s < 3; ++s) {
    PresenceCarte[s].store(kinds[s], std::memory_order_relaxed);
    // Kind 0 means no card, kind 2 means 12 channels, and any other kind means 6. Kinds 1,2,0 give
    // 6,12,0, so the total is 18.
    const uint8_t n = kinds[s] == 0 ? 0 : kinds[s] == 2 ? 12 : 6;
    NbVoieParCarte[s].store(n, std::memory_order_relaxed);
    total = uint16_t(total + n);
  }
  Entree_Maximum.store(total, std::memory_order_relaxed);
  if (Mal_IT200)
    for (int s = 0; s < 3; ++s) Mal_IT200->board_kind[s] = kinds[s];
}

// With counts 6,12,0, input 10 passes cumul 6, stops at 18 and returns slot 1. Inputs beyond the
// total also return slot 2.
uint8_t CARTE_ENTREE(uint8_t input) {
  unsigned cumul = 0;
  for (uint8_t s = 0; s < 3; ++s) {
    cumul += NbVoieParCarte[s].load(std::memory_order_relaxed);
    if (input < cumul) return s;
  }
  return 2;
}

// Input 10 is in slot 1, after 6 channels, so its position is 4.
uint8_t POSITION_ENTREE_DANS_CARTE(uint8_t input) {
  unsigned before = 0;
  const uint8_t slot = CARTE_ENTREE(input);
  for (uint8_t s = 0; s < slot; ++s) before += NbVoieParCarte[s].load(std::memory_order_relaxed);
  return uint8_t(input - before);
}
