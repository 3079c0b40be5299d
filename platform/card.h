// Card seam: the memory windows of the acquisition card and of the
// non-volatile register block. Every access goes through 8-bit or 32-bit
// accessors that check the offset against the window's size; the program and
// its device models (tests) may run on different threads, so each access is a
// relaxed atomic one. An access outside the window reads 0 / writes nothing
// and is counted.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A device model sits behind a window and sees (or answers) its accesses:
// used for the emulated bank register and by tests for calibration memories,
// print head and card status.
class WindowModel {
 public:
  virtual ~WindowModel() = default;
  // Return true when the model handled the access (value in *value).
  virtual bool read8(size_t off, uint8_t* value) { (void)off; (void)value; return false; }
  virtual bool write8(size_t off, uint8_t value) { (void)off; (void)value; return false; }
  virtual bool read32(size_t off, uint32_t* value) { (void)off; (void)value; return false; }
  virtual bool write32(size_t off, uint32_t value) { (void)off; (void)value; return false; }
};

class CardWindow {
 public:
  CardWindow() = default;
  CardWindow(const CardWindow&) = delete;
  CardWindow& operator=(const CardWindow&) = delete;

  // Gives the window a zeroed buffer of its own of `size` bytes.
  void allocate(size_t size);
  // Points the window at `size` bytes inside another window (ComAcq inside
  // ComPCI, XilVoieCalculee inside LecPCI).
  void alias(CardWindow& parent, size_t offset, size_t size);
  // Points the window at memory owned elsewhere (a mapping of the card).
  void attach(uint8_t* base, size_t size);
  void release();
  // Start of the window when it is memory owned elsewhere (mappings).
  uint8_t* attached_base() const { return own_ ? nullptr : base_; }

  size_t size() const { return size_; }
  bool valid() const { return base_ != nullptr; }

  uint8_t rd8(size_t off) const;
  void wr8(size_t off, uint8_t v);
  // Byte offset, a multiple of 4.
  uint32_t rd32(size_t off) const;
  // n consecutive words from byte offset off (a multiple of 4): one bounds
  // check for the run, each word read as rd32 reads it.
  void rd32_run(size_t off, uint32_t* out, size_t n) const;
  // n 16-bit words at word indexes first, first + step, ... (the low half
  // of a 32-bit word is the even index): one bounds check for the run, each
  // read as rd32 reads its 32-bit word.
  void rd16_stride(size_t first, size_t step, uint16_t* out, size_t n) const;
  void wr32(size_t off, uint32_t v);
  // Sets bits of a word in one atomic step, so that a writer on another
  // thread that changes other bits of the same word is not undone.
  void or32(size_t off, uint32_t bits);
  // 32-bit word number helpers.
  uint32_t word(size_t n) const { return rd32(n * 4); }
  void set_word(size_t n, uint32_t v) { wr32(n * 4, v); }

  // Fills the whole window with one byte value (start-up, tests).
  void fill(uint8_t v);

  void set_model(WindowModel* m) { model_ = m; }
  uint64_t faults() const { return faults_.load(std::memory_order_relaxed); }

 private:
  bool in_bounds(size_t off, size_t width) const { return base_ && off <= size_ && width <= size_ - off; }
  struct FreeDeleter {
    void operator()(void* p) const;
  };
  std::unique_ptr<uint8_t, FreeDeleter> own_;
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  WindowModel* model_ = nullptr;
  mutable std::atomic<uint64_t> faults_{0};
};

// The windows (names as the instrument uses them).
extern CardWindow MemCPLD;          // non-volatile register block
extern CardWindow LecPCI;           // record window
extern CardWindow ComPCI;           // command window
extern CardWindow ComAcq;           // acquisition registers (ComPCI + 8192)
extern CardWindow XilVoieCalculee;  // LecPCI + 12288, 36 words
extern CardWindow TabMemoireRAM;    // acquisition memory

// Sizes of the emulation buffers.
inline constexpr size_t kMemCPLDEmulSize = 8208;
inline constexpr size_t kMemCPLDSize = 16384;
inline constexpr size_t kPciWindowSize = 1 << 20;
inline constexpr size_t kComAcqSize = 144;
inline constexpr size_t kXilVoieCalculeeSize = 144;
inline constexpr size_t kEmulMemorySize = 64u << 20;
inline constexpr size_t kSettingsMirrorEmulSize = 112000;

// Register offsets of the non-volatile window used by several parts.
inline constexpr size_t kCpldKeyRows = 8192;    // 8192..8195, active low
inline constexpr size_t kCpldWheel = 8196;
inline constexpr size_t kCpldFpgaStatus = 8197;
inline constexpr size_t kCpldLight = 8200;
inline constexpr size_t kCpldFpgaControl = 8202;
inline constexpr size_t kCpldBank = 8204;
inline constexpr size_t kCpldFpgaData = 8206;
inline constexpr size_t kCpldImageBytes = 8176;  // bytes 0..8175 of a bank
inline constexpr int kCpldBanks = 16;             // 0 the image, 1..15 slots

// Sets up every window as the emulation backend: zeroed buffers of the
// instrument's sizes, front-panel key rows preset to "no key" (all bits
// high), and a bank register at byte 8204 that switches bytes 0..8175 of the
// non-volatile window between 16 banks.
void card_open_emulation();
// Bank currently selected in the emulated non-volatile window.
int card_current_bank();
// The model of the emulated bank register (device models chain it behind
// their own registers).
WindowModel* card_bank_model();
// Direct access to the storage of one bank (tests, persistence).
uint8_t* card_bank_storage(int bank);

// Mapping seam: how XILINX obtains the card's windows. The default maps
// physical memory only on the instrument itself (see card_map.cpp); device
// models install a mapper that gives model-backed buffers instead.
class CardMapper {
 public:
  virtual ~CardMapper() = default;
  // Opens access to physical memory; false when not possible.
  virtual bool open() = 0;
  virtual void close() = 0;
  // Maps `size` bytes at physical address `phys` into the window.
  virtual bool map(CardWindow& window, uint64_t phys, size_t size) = 0;
  virtual void unmap(CardWindow& window) = 0;
};
CardMapper& card_mapper();
// nullptr restores the default mapper.
void set_card_mapper(CardMapper* mapper);

// Boards in the card's three input slots, found when the card is started
// (set_board_kinds): kind per slot (0 none, 1, 2 with 12 inputs, 3), inputs
// per slot and in all. Read by every layer per element.
extern std::atomic<uint8_t> PresenceCarte[3];
extern std::atomic<uint8_t> NbVoieParCarte[3];
extern std::atomic<uint16_t> Entree_Maximum;  // number of inputs present
// Sets the board kinds of the three slots and derives the input counts
// (also into the shared block's copy, once it exists).
void set_board_kinds(uint8_t k0, uint8_t k1, uint8_t k2);
// Slot of input i, and its position on that board.
uint8_t CARTE_ENTREE(uint8_t input);
uint8_t POSITION_ENTREE_DANS_CARTE(uint8_t input);
