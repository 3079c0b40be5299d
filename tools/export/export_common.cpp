/*
 * Helpers shared by the exports: opening a record and turning its status codes into messages,
 * reading fixed-width text fields and channel labels, and PendingOutput. PendingOutput writes an
 * export under a hidden temporary name and publishes it with a rename that refuses to replace a
 * file. It is used as reserve, then writing through fd(), then publish. If it is destroyed before
 * a successful publish, the destructor closes the descriptor and unlinks the temporary.
 */
#include "export_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rec_export {

namespace {
const char* status_text(int st) {
  switch (st) {
    case rec::kCryptageFaux: return "the checksum of this file is wrong";
    case rec::kModeFaux: return "incompatible mode (power-analysis record)";
    case rec::kPasUnRecord: return "not a record file (wrong format mark)";
    // Any other non-ok status gets this text.
    default: return "file header is wrong or file is empty (no samples)";
  }
}
}  // namespace

int open_record(const std::string& path, rec::SourceFichier& file, rec::InfoRecord* info, std::string* error) {
  if (!file.ouvert()) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return rec::kErreurLecture;
  }
  int st = rec::lire_record(file, true, false, info);
  // A kModeFaux status is read again with the third flag set to true, so power-analysis records
  // open too.
  if (st == rec::kModeFaux) st = rec::lire_record(file, true, true, info);
  if (st != rec::kOk) *error = path + ": " + status_text(st) + " (status " + std::to_string(st) + ")";
  return st;
}

std::string text_field(const char* p, size_t n) {
  // Stops at the first NUL or after n bytes, so a field that fills its whole width without a
  // terminator is still bounded.
  size_t k = 0;
  while (k < n && p[k]) ++k;
  std::string s(p, k);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return rec::printable_utf8(s);
}

std::string channel_name(const rec::EnregVoie& v) {
  std::string n = text_field(v.nom, sizeof v.nom);
  if (!n.empty()) return n;
  char tmp[16];
  // Channel numbers from kNbAnalog on are function channels, labelled by letter (kNbAnalog gives
  // "FA", kNbAnalog + 1 gives "FB"); analog channels are numbered from 1, so voie 2 gives "3".
  if (v.voie >= rec::kNbAnalog)
    std::snprintf(tmp, sizeof tmp, "F%c", 'A' + (v.voie - rec::kNbAnalog));
  else
    std::snprintf(tmp, sizeof tmp, "%d", v.voie + 1);
  return tmp;
}

std::string channel_unit(const rec::EnregVoie& v) { return text_field(v.unite, sizeof v.unite); }

PendingOutput::~PendingOutput() {
  close_fd();
  // Removes only a temporary that was reserved and never published.
  if (!temp_.empty() && !published_) ::unlink(temp_.c_str());
}

void PendingOutput::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PendingOutput::reserve(const std::string& final_path, std::string* error) {
  final_ = final_path;
  struct stat st {};
  // lstat, so a dangling symbolic link also counts as taken.
  if (::lstat(final_path.c_str(), &st) == 0) {
    *error = final_path + ": exists already (an export never replaces a file)";
    return false;
  }
  const size_t slash = final_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (base.empty()) {
    *error = final_path + ": not a file name";
    return false;
  }
  // For example, "out/run.nc" gives "out/.run.nc.XXXXXX": it is in the same folder, so the later
  // rename stays on one filesystem.
  std::string t = dir + "." + base + ".XXXXXX";
  // mkostemp overwrites the XXXXXX in `t`, which then holds the real name.
  fd_ = ::mkostemp(t.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = final_path + ": cannot write there: " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd_, 0644);
  temp_ = t;
  return true;
}

bool PendingOutput::publish(std::string* error) {
  close_fd();
  // Never over an existing file: a name taken meanwhile is kept as it is.
  int r = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE);
  // Where RENAME_NOREPLACE is not supported (EINVAL or ENOSYS), link gives the same rule, failing
  // with EEXIST on a taken name; the temporary is unlinked only after link succeeds.
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    r = ::link(temp_.c_str(), final_.c_str());
    if (r == 0) ::unlink(temp_.c_str());
  }
  // On failure published_ stays false, so the destructor removes the temporary.
  if (r != 0) {
    *error = final_ + ": " + (errno == EEXIST ? std::string("exists already (an export never replaces a file)")
                                              : std::string(std::strerror(errno)));
    return false;
  }
  published_ = true;
  return true;
}

}  // namespace rec_export
