// Root directory seam: every absolute path of the instrument is resolved
// under one directory, named by XX57_ROOT (default "/").
#pragma once
#include <string>
#include <string_view>

// The directory that stands for "/" (no trailing slash, empty for "/").
const std::string& root_dir();
// Changes the root (tests); also used at start-up from XX57_ROOT.
void set_root_dir(std::string dir);
// "/var/log/ret" -> "<root>/var/log/ret". A relative path is returned as is.
std::string root_path(std::string_view instrument_path);
// Creates the parent folders of a resolved path (mkdir -p of its dirname).
bool make_parent_dirs(const std::string& resolved_path);
