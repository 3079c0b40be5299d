// What the netCDF and csv exports share: opening the record as the record
// tool does, its texts as UTF-8, and an output that appears whole or not at all.
#pragma once
#include <cstdint>
#include <string>

#include "records/record_format.h"

namespace rec_export {

// Opens and reads a record in full, power-analysis records included (the
// tool has no mode). Returns its file status, with `error` set when not 0.
int open_record(const std::string& path, rec::SourceFichier& file, rec::InfoRecord* info, std::string* error);

// A fixed text field of the record (NUL-terminated, trailing spaces cut) as
// printable UTF-8.
std::string text_field(const char* p, size_t n);
// The name of a channel as the tool shows it: its own, else "3" or "FA".
std::string channel_name(const rec::EnregVoie& v);
std::string channel_unit(const rec::EnregVoie& v);

// An output file written under a hidden temporary name beside its final
// name, published by a rename that never replaces an existing file, and
// removed when not published.
class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Reserves the temporary name; false with `error` when the final name is
  // taken or its folder cannot be written.
  bool reserve(const std::string& final_path, std::string* error);
  // The reserved file, opened for writing (the caller owns the descriptor).
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_; }
  void close_fd();
  // Renames it to the final name; false with `error` (the temporary is removed).
  bool publish(std::string* error);

 private:
  std::string final_, temp_;
  int fd_ = -1;
  bool published_ = false;
};

}  // namespace rec_export
