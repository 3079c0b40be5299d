/*
 * Test support that runs the program as a child process in a throwaway root, talks to it over
 * loopback TCP, and hosts a private X server. An Instrument lays out the directories and option
 * files in its constructor, forks the program in start(), and reaps it through wait_child in
 * stop() or kill_hard(). The program's stdout and stderr go to a log in the root, which output()
 * returns. Xvfb learns its display number through a pipe. TcpClient keeps unread bytes in
 * pending_, which read_line and read_exact share through receive_some.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef XX57_BINARY
#define XX57_BINARY "xx57"
#endif
#ifndef XX57_SOURCE_DIR
#define XX57_SOURCE_DIR "."
#endif

namespace xx57test {

namespace {
// Uses the steady clock, so deadlines built from it do not jump when the wall clock is changed.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Creates every prefix that ends before a slash, then the full path, ignoring errors so existing
// levels pass. For example, "/tmp/a/b" gives "/tmp", "/tmp/a" and "/tmp/a/b". Starting at 1 skips
// the empty prefix before the leading slash.
void mkdirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

// Waits for a child without blocking longer than timeout_ms; returns the
// decoded status or -1.
int wait_child(pid_t pid, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A normal exit gives its exit code and a signal gives 128 plus its number, so SIGKILL (9)
    // gives 137. A timeout or a waitpid error gives -1.
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0) return -1;
    if (now_ms() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
}  // namespace

// Binding port 0 on loopback lets the kernel choose a free port. The socket is closed before
// returning, so the program can bind that port.
int free_tcp_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

std::string make_temp_dir(const std::string& prefix) {
  // mkdtemp needs a writable, NUL-terminated template and replaces its six X characters. An empty
  // string means it failed.
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  char* d = mkdtemp(buf.data());
  return d ? std::string(d) : std::string();
}

void remove_tree(const std::string& path) {
  // "/tmp/" alone is only 5 characters, so it is refused as well as any path outside /tmp.
  if (path.size() < 6 || path.rfind("/tmp/", 0) != 0) return;  // only our own temporary trees
  run_shell("rm -rf '" + path + "'");
}

// The predicate is checked before the deadline, so it runs at least once even with a zero timeout.
// Checks repeat every 10 ms.
bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  for (;;) {
    if (pred()) return true;
    if (now_ms() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Parent directories are created first. An existing file is truncated.
void write_file(const std::string& path, const std::string& content) {
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos) mkdirs(path.substr(0, slash));
  std::ofstream f(path, std::ios::binary);
  f << content;
}

std::string record_tool() {
  const std::string b = XX57_BINARY;
  return b.substr(0, b.rfind('/')) + "/xx57rec";
}

// stderr is either merged into the captured output or discarded.
int run_record_tool(const std::string& args, std::string* out, bool with_errors) {
  return run_shell(record_tool() + " " + args + (with_errors ? " 2>&1" : " 2>/dev/null"), out);
}

// Captures stdout only. Returns the shell's exit code, or -1 when popen fails or the shell did not
// exit normally.
int run_shell(const std::string& command, std::string* output) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------- Instrument

Instrument::Instrument(InstrumentOptions options) : options_(std::move(options)) {
  root_ = make_temp_dir("xx57-root");
  prepare();
}

// reused_ stops the destructor from deleting a root that another Instrument created.
Instrument::Instrument(InstrumentOptions options, const std::string& existing_root)
    : options_(std::move(options)), root_(existing_root), reused_(true) {
  prepare();
}

// name.dat and option.dat are always written, even when empty. When a port is used, a PORT line is
// appended after a newline only if there is earlier text: "A=1" with port 40000 gives
// "A=1\nPORT=40000\n". Files from options are written afterwards, so they can replace these two.
void Instrument::prepare() {
  program_dir_ = root_ + "/root/5710";
  mkdirs(program_dir_);
  mkdirs(root_ + "/var/log");
  mkdirs(root_ + "/var/ftp/HD");
  port_ = options_.with_port ? free_tcp_port() : 0;
  std::string option_text = options_.option_text;
  if (options_.with_port) option_text += (option_text.empty() ? "" : "\n") + std::string("PORT=") + std::to_string(port_) + "\n";
  write_file(program_dir_ + "/name.dat", options_.name_text);
  write_file(program_dir_ + "/option.dat", option_text);
  for (auto& [name, content] : options_.files) write_file(program_dir_ + "/" + name, content);
  if (options_.link_assets) {
    std::string assets = std::string(XX57_SOURCE_DIR) + "/assets";
    if (DIR* d = opendir(assets.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string target = program_dir_ + "/" + e->d_name;
        // Existing targets are kept, so files given in the options, or left in a reused root, take
        // precedence over the assets.
        if (file_exists(target)) continue;
        // Folders are linked; files are copied, as the program opens the
        // files of its directory without following links.
        const std::string source = assets + "/" + e->d_name;
        struct stat st {};
        if (stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode))
          write_file(target, read_file(source));
        else
          symlink(source.c_str(), target.c_str());
      }
      closedir(d);
    }
  }
}

Instrument::~Instrument() {
  // A running child is killed first, then the root is deleted unless it is kept or was reused.
  if (pid_ > 0) kill_hard();
  if (!keep_ && !reused_) remove_tree(root_);
}

bool Instrument::start() {
  const std::string binary = options_.binary.empty() ? XX57_BINARY : options_.binary;
  const std::string log = root_ + "/xx57.log";
  pid_ = fork();
  if (pid_ < 0) return false;
  // In the child, the log is opened for appending, so a second program in a reused root adds to
  // the first one's output. A failed chdir or exec exits with 127, which stop then reports as the
  // status.
  if (pid_ == 0) {
    if (chdir(program_dir_.c_str()) != 0) _exit(127);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      ::close(fd);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    setenv("XX57_ROOT", root_.c_str(), 1);
    if (options_.display.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", options_.display.c_str(), 1);
    // putenv keeps the pointer it is given, so each entry is handed over as a heap copy.
    for (auto& kv : options_.env) putenv(strdup(kv.c_str()));
    if (options_.arg.empty()) execl(binary.c_str(), binary.c_str(), (char*)nullptr);
    else execl(binary.c_str(), binary.c_str(), options_.arg.c_str(), (char*)nullptr);
    _exit(127);
  }
  // True means only that fork succeeded. A failed exec shows up later as exit status 127.
  return true;
}

bool Instrument::running() {
  if (pid_ <= 0) return false;
  int status;
  // Reaping here resets pid_, so a later stop on an ended program returns -1.
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// If the child has not ended within the timeout, it is killed with SIGKILL and -1 is returned.
// Otherwise the result is the wait_child status.
int Instrument::stop(int sig, int timeout_ms) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, sig);
  int status = wait_child(pid_, timeout_ms);
  if (status < 0) {
    kill_hard();
    return -1;
  }
  pid_ = -1;
  return status;
}

void Instrument::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait_child(pid_, 5000);
  pid_ = -1;
}

bool Instrument::wait_for_file(const std::string& path, int timeout_ms) {
  return wait_until([&] { return file_exists(path); }, timeout_ms);
}

// An accepted connection is enough here. wait_serving also requires a full answer line to *IDN?
// within 500 ms on each try.
bool Instrument::wait_for_port(int timeout_ms) {
  return wait_until(
      [&] {
        TcpClient c;
        return c.connect(port_, 100);
      },
      timeout_ms);
}

bool Instrument::wait_serving(int timeout_ms) {
  return wait_until(
      [&] {
        TcpClient c;
        if (!c.connect(port_, 100) || !c.send("*IDN?\n")) return false;
        bool ok = false;
        return !c.read_line(500, &ok).empty() && ok;
      },
      timeout_ms);
}

std::string Instrument::output() const { return read_file(root_ + "/xx57.log"); }

// ---------------------------------------------------------------- Xvfb

Xvfb::Xvfb(int depth, std::string size) : depth_(depth), size_(std::move(size)) {}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (wait_child(pid_, 3000) < 0) {
      ::kill(pid_, SIGKILL);
      wait_child(pid_, 3000);
    }
  }
}

bool Xvfb::start() {
  // The server chooses a free display number itself and tells it through a
  // pipe (-displayfd), once it accepts connections: no race between tests
  // that start servers at the same time.
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string screen = size_ + "x" + std::to_string(depth_);
  pid_ = fork();
  if (pid_ < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid_ == 0) {
    ::close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-ac",
           (char*)nullptr);
    _exit(127);
  }
  ::close(fds[1]);
  std::string number;
  const int64_t end = now_ms() + 10000;
  while (now_ms() < end) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits only for the time that remains. Stops on timeout, end of pipe, or the newline that
    // follows the number.
    if (poll(&p, 1, int(end - now_ms())) != 1) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, size_t(n));
    if (number.find('\n') != std::string::npos) break;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  // With no number, the server is killed and reaped, and start reports failure.
  if (number.empty()) {
    ::kill(pid_, SIGKILL);
    wait_child(pid_, 2000);
    pid_ = -1;
    return false;
  }
  display_ = ":" + number;
  return true;
}

// ---------------------------------------------------------------- TcpClient

TcpClient::~TcpClient() { close(); }

bool TcpClient::connect(int port, int timeout_ms) {
  close();
  // The socket is non-blocking so that poll can bound the connect. EINPROGRESS is the expected
  // answer to ::connect.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  int r = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r != 0 && errno != EINPROGRESS) {
    close();
    return false;
  }
  pollfd p{fd_, POLLOUT, 0};
  if (poll(&p, 1, timeout_ms) != 1) {
    close();
    return false;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // A socket can become writable after a refused connect, so SO_ERROR decides whether the connect
  // succeeded.
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    close();
    return false;
  }
  int one = 1;
  // Disables Nagle's algorithm so that each short command line is sent at once.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

bool TcpClient::send(const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // MSG_NOSIGNAL turns a connection closed by the program into a false return instead of a
    // SIGPIPE in the test process.
    ssize_t n = ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += size_t(n);
      continue;
    }
    // A full send buffer is waited on for up to 2 s per stall.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 2000) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Bytes after the newline stay in pending_ for the next call, and a trailing CR is dropped. On
// timeout or a closed connection, it returns "" with *ok false, and any partial line stays
// buffered.
std::string TcpClient::read_line(int timeout_ms, bool* ok) {
  const int64_t end = now_ms() + timeout_ms;
  for (;;) {
    auto lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (ok) *ok = true;
      return line;
    }
    if (!receive_some(end)) break;
  }
  if (ok) *ok = false;
  return "";
}

// Returns fewer than count bytes if the deadline passes or the peer closes first.
std::string TcpClient::read_exact(size_t count, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (pending_.size() < count && receive_some(end)) {
  }
  std::string out = pending_.substr(0, count);
  pending_.erase(0, out.size());
  return out;
}

// The caller's deadline is shared across repeated calls. False means timeout, connection closed
// (recv gives 0) or an error.
bool TcpClient::receive_some(long long end_ms) {
  const int left = int(end_ms - now_ms());
  pollfd p{fd_, POLLIN, 0};
  if (left <= 0 || poll(&p, 1, left) != 1) return false;
  char buf[65536];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  pending_.append(buf, size_t(n));
  return true;
}

// Clearing pending_ means bytes from an earlier connection never reach reads on the next one;
// connect calls this first.
void TcpClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

}  // namespace xx57test
