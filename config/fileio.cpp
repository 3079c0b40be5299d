/*
 * Wraps POSIX calls for the settings files. file_size_of and read_whole_file reject anything but a
 * regular file, and the reader loops until it has max bytes or reaches end of file. Both writers
 * share write_all: write_file_atomically writes path.tmp, syncs it, renames it over path and then
 * syncs the folder, while write_file_plain truncates path in place.
 */
#include "config/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/safe_open.h"

long long file_size_of(const std::string& path) {
  struct stat st;
  // A link is not followed: the file that would be read must be this one.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

long long read_whole_file(const std::string& path, void* buf, size_t max) {
  int fd = open_regular_file(path);
  if (fd < 0) return -1;
  size_t got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (got < max) {
    ssize_t r = ::read(fd, p + got, max - got);
    if (r < 0 && errno == EINTR) continue;
    // End of file or a real error ends the loop, but the bytes already read are still returned, so
    // a short file gives a count below max rather than -1.
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  return static_cast<long long>(got);
}

namespace {
int write_all(int fd, const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is reported as EIO.
    if (w <= 0) return w < 0 ? errno : EIO;
    done += static_cast<size_t>(w);
  }
  return 0;
}
}  // namespace

int write_file_atomically(const std::string& path, const void* data, size_t n) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = write_all(fd, data, n);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  // Any failure removes the temporary file and leaves path as it was.
  if (err) {
    ::unlink(tmp.c_str());
    return err;
  }
  // The rename itself must reach the disk too.
  const size_t slash = path.rfind('/');
  // Example: "/a/b.cfg" gives "/a", "/b.cfg" gives "/", and "b.cfg" gives ".".
  const std::string folder =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

int write_file_plain(const std::string& path, const void* data, size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = write_all(fd, data, n);
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}
