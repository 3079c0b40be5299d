#include "platform/root.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace {
std::string& root_storage() {
  static std::string root = [] {
    const char* env = std::getenv("XX57_ROOT");
    std::string r = env ? env : "";
    while (!r.empty() && r.back() == '/') r.pop_back();
    return r;
  }();
  return root;
}
}  // namespace

const std::string& root_dir() { return root_storage(); }

void set_root_dir(std::string dir) {
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  root_storage() = std::move(dir);
}

std::string root_path(std::string_view p) {
  if (p.empty() || p.front() != '/') return std::string(p);
  // Collapse the doubled slashes some instrument paths carry ("//var//ftp//").
  std::string out = root_dir();
  char prev = 0;
  for (char c : p) {
    if (c == '/' && prev == '/') continue;
    out.push_back(c);
    prev = c;
  }
  return out;
}

bool make_parent_dirs(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string dir = path.substr(0, slash);
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}
