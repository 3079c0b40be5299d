// The side file of a recording: what closing adds to a record (notes, the
// title, the trigger place and date, the seal) is also kept, as it happens,
// in a small file beside it ("NAME0001.rec.notes"), synced with each entry.
// A clean close removes it; after a power cut it lets the record tool give
// the record back whole (`xx57rec repair`).
//
// Layout (little-endian): a 16-byte head "XX57NOTE", version 1, flags (bit 0:
// to be sealed), 6 bytes 0; then entries of a kind byte and a fixed payload:
//   1 trigger: u32 frames before the trigger, u16 ms, s, min, h, day, month, year (12 bytes)
//   2 note:    one trailer record (152 bytes, kind 1 note or 2 title)
//   3 closing: u64 data bytes of the record when its trailer began (8 bytes)
// A torn last entry (a cut during its write) is ignored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace side_notes {

std::string path_for(const std::string& record_path);

// Writer: owned by the thread that writes the record (the background loop).
class Writer {
 public:
  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Creates the side file of a record (replacing a leftover of the same
  // name). Returns 0 or errno; recording goes on without it on failure.
  int open(const std::string& record_path, bool sealed);
  bool is_open() const { return fd_ >= 0; }
  int add_trigger(uint32_t frames_before, const rec::EnteteFixe& date);
  int add_note(const rec::Annotation& note);
  int add_closing(uint64_t data_bytes);
  // After the record itself is closed and synced: the side file goes.
  void remove();
  // Closes without removing (the record could not be finished).
  void keep();

 private:
  int append(const uint8_t* p, size_t n);
  int fd_ = -1;
  std::string path_;
};

struct Contents {
  bool sealed = false;
  bool has_trigger = false;
  uint32_t frames_before = 0;
  rec::EnteteFixe date;  // date fields only
  std::vector<rec::Annotation> notes;   // notes (kind 1) in order
  std::vector<rec::Annotation> titles;  // title records (kind 2)
  bool has_closing = false;
  uint64_t data_bytes = 0;
};

// Reads a side file; false when it is missing or not a side file.
bool read(const std::string& side_path, Contents* out);

}  // namespace side_notes
