#include "private_root.h"

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/root.h"

namespace {
std::string& root_storage() {
  static std::string root;
  return root;
}

std::string absolute(const std::string& cwd, std::string_view p) {
  if (p.empty() || p.front() == '/' || cwd.empty()) return std::string(p);
  return cwd + "/" + std::string(p);
}

// libFuzzer's flags whose value is a path ("-name=value"); -seed_inputs takes
// a comma-separated list or "@file".
bool is_path_flag(std::string_view name) {
  for (std::string_view f : {"artifact_prefix", "exact_artifact_path", "dict", "merge_control_file",
                             "features_dir", "data_flow_trace", "collect_data_flow", "mutation_graph_file", "stop_file"})
    if (name == f) return true;
  return false;
}

std::string rewrite(const std::string& cwd, const std::string& arg, bool* has_artifact_prefix) {
  if (arg.empty()) return arg;
  if (arg[0] != '-') return absolute(cwd, arg);  // a corpus folder or an input file
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return arg;
  std::string_view name = std::string_view(arg).substr(1, eq - 1);
  const std::string value = arg.substr(eq + 1);
  if (name == "artifact_prefix") *has_artifact_prefix = true;
  if (is_path_flag(name)) return arg.substr(0, eq + 1) + absolute(cwd, value);
  if (name == "seed_inputs") {
    if (!value.empty() && value[0] == '@') return arg.substr(0, eq + 2) + absolute(cwd, value.substr(1));
    std::string out = arg.substr(0, eq + 1);
    size_t start = 0;
    while (true) {
      const size_t comma = value.find(',', start);
      out += absolute(cwd, std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      out += ',';
      start = comma + 1;
    }
    return out;
  }
  return arg;
}
}  // namespace

const std::string& fuzz_root() { return root_storage(); }

void fuzz_enter_program_dir() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string dir = root_path("/root/5710");
  if (!make_parent_dirs(dir + "/x") || chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    std::abort();
  }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* env = std::getenv("XX57_ROOT");
  std::string named = env ? env : "";
  while (!named.empty() && named.back() == '/') named.pop_back();
  const bool given = !named.empty();  // "/" asks for a private root too
  root_storage() = use_private_root("xx57-fuzz");
  // Processes started by -jobs or -fork make roots of their own.
  if (!given) unsetenv("XX57_ROOT");

  char buf[4096];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : "";
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  bool has_artifact_prefix = false;
  bool rest_ignored = false;
  for (int i = 0; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    // argv[0] is kept as it is (libFuzzer checks it), and so is whatever
    // follows -ignore_remaining_args=1 (the target's own arguments).
    if (i == 0 || rest_ignored) args.push_back(arg);
    else args.push_back(rewrite(cwd, arg, &has_artifact_prefix));
    if (arg == "-ignore_remaining_args=1") rest_ignored = true;
  }
  // Crash files in the folder the target was started from, as without a
  // change of directory.
  if (!has_artifact_prefix && !cwd.empty()) args.insert(args.begin() + 1, "-artifact_prefix=" + cwd + "/");
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = ptrs.data();
  return 0;
}
