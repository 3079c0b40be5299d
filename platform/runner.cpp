#include "platform/runner.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/root.h"

namespace {
std::mutex log_mutex;
std::deque<std::string> log_lines;
std::atomic<bool> host_allowed{false};
std::mutex outputs_mutex;
std::vector<std::pair<std::string, std::string>> outputs;
thread_local CommandOutcome last_outcome = CommandOutcome::skipped;

void log_line(const char* kind, std::string_view line) {
  std::lock_guard<std::mutex> lock(log_mutex);
  log_lines.emplace_back(std::string(kind) + ": " + std::string(line));
  if (log_lines.size() > 256) log_lines.pop_front();
  if (std::getenv("XX57_TRACE_COMMANDS")) std::fprintf(stderr, "xx57: %s: %.*s\n", kind, int(line.size()), line.data());
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A path argument the runner accepts as a file operation: absolute, no
// "..", no shell characters.
bool plain_path(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  if (p.find("..") != std::string_view::npos) return false;
  for (char c : p)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

int write_file(std::string_view path, std::string_view text) {
  std::string resolved = root_path(path);
  make_parent_dirs(resolved);
  // Written beside and renamed over, so a reader (the launcher, a test)
  // never sees the marker created but still empty.
  const std::string tmp = resolved + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return 1;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), resolved.c_str()) != 0) {
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}

// "echo TEXT >PATH" with a plain word and a plain path.
bool try_echo(std::string_view line, int& rc) {
  if (line.substr(0, 5) != "echo ") return false;
  auto gt = line.find('>');
  if (gt == std::string_view::npos) return false;
  std::string_view text = trim(line.substr(5, gt - 5));
  std::string_view path = trim(line.substr(gt + 1));
  if (!plain_path(path)) return false;
  for (char c : text)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  rc = write_file(path, text);
  return true;
}

// "rm [-f|-rf] PATH" and "rmdir PATH" and "mkdir [-p] PATH".
bool try_remove_or_make(std::string_view line, int& rc) {
  std::string_view rest;
  enum { rm, rmdir_, mkdir_ } op;
  if (line.substr(0, 6) == "rmdir ") { op = rmdir_; rest = line.substr(6); }
  else if (line.substr(0, 6) == "mkdir ") { op = mkdir_; rest = line.substr(6); }
  else if (line.substr(0, 3) == "rm ") { op = rm; rest = line.substr(3); }
  else return false;
  rest = trim(rest);
  while (rest.substr(0, 1) == "-") {
    auto sp = rest.find(' ');
    if (sp == std::string_view::npos) return false;
    rest = trim(rest.substr(sp + 1));
  }
  if (!plain_path(rest)) return false;
  std::string resolved = root_path(rest);
  if (op == rm) rc = (unlink(resolved.c_str()) == 0 || errno == ENOENT) ? 0 : 1;
  else if (op == rmdir_) rc = rmdir(resolved.c_str()) == 0 ? 0 : 1;
  else { make_parent_dirs(resolved + "/x"); rc = 0; }
  return true;
}
}  // namespace

int run_command(const char* c_line) {
  std::string_view line = trim(c_line ? c_line : "");
  int rc = 0;
  if (try_echo(line, rc) || try_remove_or_make(line, rc)) {
    last_outcome = rc == 0 ? CommandOutcome::file_op : CommandOutcome::failed;
    log_line(rc == 0 ? "file" : "failed", line);
    return rc;
  }
  if (!host_allowed.load(std::memory_order_relaxed)) {
    last_outcome = CommandOutcome::skipped;
    log_line("skipped", line);
    return 0;
  }
  std::string cmd(line);
  rc = std::system(cmd.c_str());
  last_outcome = rc == 0 ? CommandOutcome::ran : CommandOutcome::failed;
  log_line(rc == 0 ? "ran" : "failed", line);
  return rc;
}

int run_argv(const std::vector<std::string>& argv) {
  std::string texte;
  for (const auto& a : argv) texte += (texte.empty() ? "" : " ") + a;
  if (argv.empty()) return 127;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = 127;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  last_outcome = rc == 0 ? CommandOutcome::ran : CommandOutcome::failed;
  log_line(rc == 0 ? "ran" : "failed", texte);
  return rc;
}

CommandOutcome last_command_outcome() { return last_outcome; }
void set_host_commands_allowed(bool allowed) { host_allowed.store(allowed, std::memory_order_relaxed); }
bool host_commands_allowed() { return host_allowed.load(std::memory_order_relaxed); }

std::vector<std::string> command_log() {
  std::lock_guard<std::mutex> lock(log_mutex);
  return {log_lines.begin(), log_lines.end()};
}
void clear_command_log() {
  std::lock_guard<std::mutex> lock(log_mutex);
  log_lines.clear();
}

void set_command_output(const std::string& line, const char* text) {
  std::lock_guard<std::mutex> lock(outputs_mutex);
  for (auto it = outputs.begin(); it != outputs.end(); ++it)
    if (it->first == line) {
      outputs.erase(it);
      break;
    }
  if (text) outputs.emplace_back(line, text);
}

int run_command_output(const char* c_line, std::string* out) {
  std::string_view line = trim(c_line ? c_line : "");
  out->clear();
  if (!host_allowed.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(outputs_mutex);
    for (const auto& [l, text] : outputs)
      if (l == line) {
        *out = text;
        last_outcome = CommandOutcome::file_op;
        log_line("output", line);
        return 0;
      }
    last_outcome = CommandOutcome::skipped;
    log_line("skipped", line);
    return 0;
  }
  std::string cmd(line);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    last_outcome = CommandOutcome::failed;
    log_line("failed", line);
    return 1;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0 && out->size() < (1u << 20)) out->append(buf, n);
  int rc = pclose(p);
  last_outcome = rc == 0 ? CommandOutcome::ran : CommandOutcome::failed;
  log_line(rc == 0 ? "ran" : "failed", line);
  return rc;
}
