// Repair of a record left unfinished (a power cut, a killed program): every
// whole frame that reached the disk, the notes, title, trigger and seal kept
// in its side file, written into a new, readable record. The damaged file is
// never changed, except with the in-place form, which first keeps a copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rec_repair {

struct Report {
  int status = 0;                 // 0: repairable / repaired; else the record status (1, 10)
  std::vector<std::string> found; // what was wrong, one line each
  uint64_t frames = 0;            // whole frames kept
  uint64_t bytes_dropped = 0;     // bytes after the last whole frame left out
  size_t notes = 0;               // trailer records written (notes and title)
  bool sealed = false;
  bool side_file = false;
  bool trigger = false;           // trigger place and date taken from the side file
  bool needed = false;            // anything to mend at all
  std::string output;             // the repaired record
  std::string error;              // why it failed, when status != 0
};

// Looks at a record and says whether and how it would be repaired.
Report examine(const std::string& record);
// Writes the repaired record to `output` (created, never replaced).
Report repair(const std::string& record, const std::string& output);
// Repairs in place: the original is first kept as "<record>.orig".
Report repair_in_place(const std::string& record);
// "<dir>/NAME.rec" -> "<dir>/NAME_repaired.rec".
std::string default_output(const std::string& record);

}  // namespace rec_repair
