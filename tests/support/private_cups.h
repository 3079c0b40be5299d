// A print spooler of the test's own: a cupsd on a private loopback port, its
// configuration, spool and back ends in a private folder, so that the
// machine's spooler and its configuration are never touched. Its queues use
// a small capture back end that keeps each job's data in a file and the
// job's title beside it ("<file>.title").
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

extern char** environ;

namespace xx57test {

class PrivateCups {
 public:
  // `dir`: an empty private folder; the spooler's files go below it.
  explicit PrivateCups(std::string dir) : dir_(std::move(dir)) {}
  ~PrivateCups() { stop(); }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // A queue of printers.conf whose jobs land in `output`.
  static std::string queue(const std::string& name, const std::string& output, bool is_default, bool stopped) {
    std::string t = is_default ? "<DefaultPrinter " : "<Printer ";
    t += name + ">\nDeviceURI capture:" + output + "\nState " + (stopped ? "Stopped" : "Idle") +
         "\nAccepting Yes\nShared No\n";
    t += is_default ? "</DefaultPrinter>\n" : "</Printer>\n";
    return t;
  }

  // Starts the spooler with the given printers.conf text; true once it
  // accepts connections.
  bool start(const std::string& printers) {
    port_ = free_tcp_port();
    for (const char* d : {"spool", "tmp", "cache", "state", "log", "ppd", "bin", "bin/backend", "out"})
      mkdir((dir_ + "/" + d).c_str(), 0755);
    chmod((dir_ + "/out").c_str(), 0777);
    for (const char* d : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
      (void)symlink((std::string("/usr/lib/cups/") + d).c_str(), (dir_ + "/bin/" + d).c_str());
    const std::string backend = dir_ + "/bin/backend/capture";
    std::ofstream(backend) << "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
                              "out=\"${DEVICE_URI#capture:}\"\n"
                              "printf '%s\\n' \"$3\" > \"$out.title\"\n"
                              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n";
    chmod(backend.c_str(), 0700);
    std::ofstream(dir_ + "/cupsd.conf") << "LogLevel info\nListen 127.0.0.1:" << port_
                                        << "\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                           "    Allow all\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_ << "/tmp\nCacheDir "
        << dir_ << "/cache\nStateDir " << dir_ << "/state\nErrorLog " << dir_ << "/log/error_log\nAccessLog "
        << dir_ << "/log/access_log\nPageLog " << dir_ << "/log/page_log\nFileDevice No\nServerBin " << dir_
        << "/bin\nDataDir /usr/share/cups\nPrintcap " << dir_ << "/printcap\n";
    std::ofstream(dir_ + "/printers.conf") << printers;
    chmod((dir_ + "/printers.conf").c_str(), 0600);
    const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
    const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawnp(&pid_, "cupsd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return false;
    }
    return wait_until([this] { return accepts(); }, 20000);
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& dir() const { return dir_; }
  std::string log() const { return read(dir_ + "/log/error_log"); }

  static std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  bool accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace xx57test
