#include "platform/safe_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/root.h"

int open_regular_file(const std::string& path, int flags) {
  const int access = (flags & O_ACCMODE) == O_RDWR ? O_RDWR : O_RDONLY;
  // O_NONBLOCK: opening a FIFO without a writer (or a device) must not wait.
  const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  if (!err) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err) {
    ::close(fd);
    errno = err;
    return -err;
  }
  return fd;
}

std::FILE* fopen_regular_file(const std::string& path) {
  const int fd = open_regular_file(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

int read_fd_bounded(int fd, std::string& out, size_t max_bytes) {
  out.clear();
  char buf[65536];
  while (out.size() < max_bytes) {
    const size_t want = std::min(sizeof buf, max_bytes - out.size());
    const ssize_t r = ::read(fd, buf, want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) break;
    out.append(buf, size_t(r));
  }
  return 0;
}

int read_regular_file(const std::string& path, std::string& out, size_t max_bytes) {
  out.clear();
  const int fd = open_regular_file(path);
  if (fd < 0) return -fd;
  const int err = read_fd_bounded(fd, out, max_bytes);
  ::close(fd);
  if (err) out.clear();
  return err;
}

bool fd_within_root(int fd) {
  if (root_dir().empty()) return true;
  char real_root[PATH_MAX];
  if (!::realpath(root_dir().c_str(), real_root)) return false;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char name[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
  if (n <= 0) return false;  // no way to tell: treat it as outside
  const std::string_view file(name, size_t(n));
  const std::string_view top(real_root);
  if (top == "/") return true;
  return file.size() > top.size() && file.substr(0, top.size()) == top && file[top.size()] == '/';
}
