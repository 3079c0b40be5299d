#include "platform/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
std::string from_environment() {
  const char* env = std::getenv("XX57_ROOT");
  std::string r = env ? env : "";
  while (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

std::string& root_storage() {
  static std::string root = from_environment();
  return root;
}

// The root restore_root_dir goes back to.
std::string& home_storage() {
  static std::string home = from_environment();
  return home;
}

// The private root this process made, removed at its exit (not at the exit
// of a forked child, which shares the directory with its parent).
std::string& made_storage() {
  static std::string made;
  return made;
}
pid_t made_by = 0;

void remove_private_root() {
  if (made_storage().empty() || getpid() != made_by) return;
  std::error_code ec;
  std::filesystem::remove_all(made_storage(), ec);
}
}  // namespace

const std::string& root_dir() { return root_storage(); }

void set_root_dir(std::string dir) {
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  root_storage() = std::move(dir);
}

void restore_root_dir() { root_storage() = home_storage(); }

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

std::string use_private_root(const char* tag) {
  if (!made_storage().empty()) {
    home_storage() = made_storage();
    return made_storage();
  }
  std::string given = from_environment();
  if (!given.empty()) {
    home_storage() = given;
    set_root_dir(given);
    return given;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string tmpl = base + "/" + tag + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "cannot make a private root %s: %s\n", tmpl.c_str(), std::strerror(errno));
    std::_Exit(2);
  }
  made_storage() = tmpl;
  made_by = getpid();
  home_storage() = tmpl;
  set_root_dir(tmpl);
  setenv("XX57_ROOT", tmpl.c_str(), 1);
  std::atexit(remove_private_root);
  return tmpl;
}
