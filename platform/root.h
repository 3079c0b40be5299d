// Root directory seam: every absolute path of the instrument is resolved
// under one directory, named by XX57_ROOT (default "/").
#pragma once
#include <string>
#include <string_view>

// The directory that stands for "/" (no trailing slash, empty for "/").
const std::string& root_dir();
// Changes the root (tests); also used at start-up from XX57_ROOT.
void set_root_dir(std::string dir);
// Back to the root the process runs in: XX57_ROOT as it was at start, or the
// private root that use_private_root installed. Tests that change the root
// for a while return with this, never with set_root_dir("") (the machine's /).
void restore_root_dir();
// "/var/log/ret" -> "<root>/var/log/ret". A relative path is returned as is.
std::string root_path(std::string_view instrument_path);
// Creates the parent folders of a resolved path (mkdir -p of its dirname).
bool make_parent_dirs(const std::string& resolved_path);

// For the programs that must never write into the machine's own root (test
// programs, fuzz targets, benchmarks). When XX57_ROOT names a directory other
// than "/", that one is kept. Otherwise a fresh directory "<tag>-XXXXXX" is
// made under $TMPDIR (default /tmp), exported as XX57_ROOT (children started
// without a root of their own inherit it), made the root the process returns
// to, and removed when the process exits. Returns the root in use. Ends the
// process when no directory can be made: going on in "/" is what this
// prevents.
std::string use_private_root(const char* tag);
