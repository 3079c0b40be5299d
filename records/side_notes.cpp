/*
 * Writes and reads the side file of a record. Writer holds one descriptor: open writes the 16-byte
 * head, and each add_ call appends one entry (a kind byte and a fixed payload) through append,
 * which syncs it to disk before returning. remove closes and deletes the file; keep only closes
 * it. read parses the same layout back into Contents and stops at the first unknown kind or torn
 * entry, keeping the entries before it.
 */
#include "records/side_notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace side_notes {
namespace {
constexpr char kMagic[8] = {'X', 'X', '5', '7', 'N', 'O', 'T', 'E'};
// The head is the 8-byte magic, the version at byte 8, the flags at byte 9 and zeros up to byte
// 16.
constexpr size_t kHead = 16;
constexpr uint8_t kTrigger = 1, kNote = 2, kClosing = 3;
// Payload sizes after the kind byte; a note's payload is rec::kAnnot bytes.
constexpr size_t kTriggerSize = 12, kClosingSize = 8;
// read takes a larger file as empty, so the head check then fails it.
constexpr size_t kMaxSideFile = 1u << 20;  // far above 431 notes
}  // namespace

std::string path_for(const std::string& record_path) { return record_path + ".notes"; }

Writer::~Writer() { keep(); }

// keep first closes any file still open without deleting it. O_TRUNC empties a leftover of the
// same name, and O_NOFOLLOW refuses a symbolic link. Returns the open's errno, or the result of
// writing the head.
int Writer::open(const std::string& record_path, bool sealed) {
  keep();
  path_ = path_for(record_path);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  fd_ = fd;
  uint8_t head[kHead] = {};
  std::memcpy(head, kMagic, 8);
  head[8] = 1;
  head[9] = sealed ? 1 : 0;
  return append(head, sizeof head);
}

// Short writes are resumed and EINTR retried; a write of 0 bytes is reported as ENOSPC.
int Writer::append(const uint8_t* p, size_t n) {
  if (fd_ < 0) return EBADF;
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : ENOSPC;
    p += w;
    n -= size_t(w);
  }
  // Each entry is on the disk before the operator is told it was taken.
  return ::fdatasync(fd_) == 0 ? 0 : errno;
}

// 13 bytes in all: kind at 0, the u32 at 1, the u16 milliseconds at 5, then second to year at 7
// through 12.
int Writer::add_trigger(uint32_t frames_before, const rec::EnteteFixe& d) {
  uint8_t b[1 + kTriggerSize] = {kTrigger};
  rec::put_u32(b + 1, frames_before);
  rec::put_u16(b + 5, d.millisecondes);
  b[7] = d.seconde;
  b[8] = d.minute;
  b[9] = d.heure;
  b[10] = d.jour;
  b[11] = d.mois;
  b[12] = d.annee;
  return append(b, sizeof b);
}

int Writer::add_note(const rec::Annotation& note) {
  uint8_t b[1 + rec::kAnnot] = {kNote};
  rec::coder_annotation(note, b + 1);
  return append(b, sizeof b);
}

int Writer::add_closing(uint64_t data_bytes) {
  uint8_t b[1 + kClosingSize] = {kClosing};
  rec::put_u64(b + 1, data_bytes);
  return append(b, sizeof b);
}

// Only an open file is deleted; after keep, remove does nothing and the file stays.
void Writer::remove() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

void Writer::keep() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

bool read(const std::string& side_path, Contents* out) {
  *out = Contents{};
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then refuses.
  const int fd = ::open(side_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string data;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxSideFile) {
    data.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t r = ::read(fd, data.data() + got, data.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    // A short read keeps only what arrived, and the parse below treats the cut end as a torn
    // entry.
    data.resize(got);
  }
  ::close(fd);
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const size_t n = data.size();
  if (n < kHead || std::memcmp(p, kMagic, 8) != 0 || p[8] != 1) return false;
  out->sealed = (p[9] & 1) != 0;
  size_t off = kHead;
  while (off < n) {
    const uint8_t kind = p[off];
    // Example: a note entry at offset 16 takes 1 + rec::kAnnot bytes, so the next entry starts at
    // 17 + rec::kAnnot.
    const size_t size = kind == kTrigger ? kTriggerSize : kind == kNote ? rec::kAnnot : kind == kClosing ? kClosingSize : 0;
    if (size == 0 || off + 1 + size > n) break;  // unknown kind or torn entry
    const uint8_t* e = p + off + 1;
    if (kind == kTrigger) {
      out->has_trigger = true;
      out->frames_before = rec::get_u32(e);
      out->date.millisecondes = rec::get_u16(e + 4);
      out->date.seconde = e[6];
      out->date.minute = e[7];
      out->date.heure = e[8];
      out->date.jour = e[9];
      out->date.mois = e[10];
      out->date.annee = e[11];
    } else if (kind == kNote) {
      rec::Annotation a = rec::decoder_annotation(e);
      (a.genre == 2 ? out->titles : out->notes).push_back(std::move(a));
    } else {
      out->has_closing = true;
      out->data_bytes = rec::get_u64(e);
    }
    off += 1 + size;
  }
  return true;
}

}  // namespace side_notes
