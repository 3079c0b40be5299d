// xx57rec export: a record, or a chosen part of it, as a netCDF-4 (HDF5)
// file following the CF conventions, or as csv text.
//
//   xx57rec export FILE OUT.nc [--from T] [--to T] [--channels LIST]
//   xx57rec export --csv [--raw] FILE [OUT.csv] [--from T] [--to T] [--channels LIST]
//
// Both stream the record a block of frames at a time, so their memory does
// not grow with the record. The output appears under its name only when it
// is complete, and never replaces an existing file.
#pragma once
#include <string>
#include <vector>

#include "records/record_select.h"

namespace rec_export {

inline constexpr size_t kChunkFrames = 131072;

// The command line after "export"; returns the exit status: 0, 2 for a usage
// error, the file status of a record that does not open (as `check`), 1 when
// the output cannot be written or the input cannot be read through.
int run_command(const std::vector<std::string>& args);

// The netCDF export itself; `error` says why when the result is not 0.
int write_netcdf(const std::string& input, const std::string& output, const rec_select::Options& options,
                 std::string* error);

// The csv export (the same lines as `xx57rec csv` for the chosen part);
// output "" or "-" writes to stdout.
int write_csv(const std::string& input, const std::string& output, const rec_select::Options& options, bool raw,
              std::string* error);

// A Latin-1 logic name as a CF flag meaning: ASCII letters (accented ones
// lose their accent), digits and "_.+-@", anything else "_"; empty names
// become "L<n>", and a name already taken gets "_2", "_3", ...
std::vector<std::string> flag_meanings(const std::vector<std::string>& latin1_names);

}  // namespace rec_export
