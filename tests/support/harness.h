// Helpers for tests that run the real program: a private root with its own
// program directory, the process started and stopped by pid, a private X
// server, a TCP client.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xx57test {

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_tcp_port();
// A new empty directory under /tmp.
std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& path);
// Polls pred every 10 ms until it is true or timeout_ms passed.
bool wait_until(const std::function<bool()>& pred, int timeout_ms);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_file(const std::string& path, const std::string& content);

struct InstrumentOptions {
  std::string arg = "A";  // first command-line argument ("" for none)
  std::string name_text = "Test owner\n5710\nChart title\ncontact@example.org\n";
  std::string option_text;         // option.dat content; "PORT=<port>" is appended when with_port
  bool with_port = true;
  std::string display;             // DISPLAY for the program; empty: no DISPLAY at all
  bool link_assets = true;         // the project's assets/ in the program directory (folders linked, files copied)
  std::vector<std::pair<std::string, std::string>> files;  // extra files, relative to the program directory
  std::vector<std::string> env;    // extra "NAME=value" entries
  std::string binary;              // default: the xx57 built with the tests
};

class Instrument {
 public:
  explicit Instrument(InstrumentOptions options = {});
  // Reuses the root and program directory of an earlier instance (restart).
  Instrument(InstrumentOptions options, const std::string& existing_root);
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  bool start();
  bool running();
  // Sends sig and waits for the exit; returns the exit status (0..255), 128 +
  // signal number when killed by a signal, or -1 when it did not end in time
  // (it is then killed).
  int stop(int sig = 15, int timeout_ms = 5000);
  // SIGKILL and reap.
  void kill_hard();
  // Releases the directories when the test is done with them.
  void keep_directories(bool keep) { keep_ = keep; }

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& root() const { return root_; }
  const std::string& program_dir() const { return program_dir_; }
  // "<root>/var/log/ret" for "/var/log/ret".
  std::string root_file(const std::string& instrument_path) const { return root_ + instrument_path; }
  bool wait_for_file(const std::string& path, int timeout_ms);
  // Waits until the remote port accepts a connection.
  bool wait_for_port(int timeout_ms);
  // Waits until the program serves: *IDN? over the remote port is answered,
  // so start-up is over and the background loop runs.
  bool wait_serving(int timeout_ms);
  // What the program printed (stdout and stderr).
  std::string output() const;

 private:
  void prepare();
  InstrumentOptions options_;
  std::string root_;
  std::string program_dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool keep_ = false;
  bool reused_ = false;
};

// A private X server (Xvfb) on a free display number.
class Xvfb {
 public:
  explicit Xvfb(int depth = 16, std::string size = "1280x1024");
  ~Xvfb();
  bool start();
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  int depth_;
  std::string size_;
  std::string display_;
  pid_t pid_ = -1;
};

class TcpClient {
 public:
  TcpClient() = default;
  ~TcpClient();
  bool connect(int port, int timeout_ms = 2000);
  bool send(const std::string& data);
  // Reads up to and including the next LF (returned without CR LF); "" with
  // ok = false on timeout or close.
  std::string read_line(int timeout_ms = 2000, bool* ok = nullptr);
  // Reads exactly n bytes; shorter on timeout or close.
  std::string read_exact(size_t n, int timeout_ms = 2000);
  void close();
  int fd() const { return fd_; }

 private:
  // Appends what arrives before end_ms (steady-clock ms) to pending_.
  bool receive_some(long long end_ms);
  int fd_ = -1;
  std::string pending_;
};

// Runs a command line, returns its exit status and (optionally) its output.
int run_shell(const std::string& command, std::string* output = nullptr);

// The record tool built with the program, and one run of it: its exit status,
// its standard output (and its errors too with with_errors).
std::string record_tool();
int run_record_tool(const std::string& args, std::string* out, bool with_errors = false);

}  // namespace xx57test
