// Default mapper of the card's windows: physical memory through /dev/mem.
// It opens /dev/mem only when host commands are allowed, which is the case
// on the instrument alone; on any other machine open() fails and the program
// runs in emulation. Callers map only addresses they validated.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "platform/card.h"
#include "platform/runner.h"

namespace {
class DevMemMapper : public CardMapper {
 public:
  bool open() override {
    if (!on_instrument()) return false;
    if (fd_ < 0) fd_ = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
    return fd_ >= 0;
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool map(CardWindow& w, uint64_t phys, size_t size) override {
    if (fd_ < 0 || size == 0 || (phys & 0xFFF) != 0) return false;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, off_t(phys));
    if (p == MAP_FAILED) return false;
    w.attach(static_cast<uint8_t*>(p), size);
    sizes_[&w] = size;
    return true;
  }
  void unmap(CardWindow& w) override {
    auto it = sizes_.find(&w);
    if (it != sizes_.end() && w.attached_base()) munmap(w.attached_base(), it->second);
    if (it != sizes_.end()) sizes_.erase(it);
    w.release();
  }

 private:
  static bool on_instrument() {
    // The command runner runs host commands only on the instrument.
    return host_commands_allowed();
  }
  int fd_ = -1;
  std::map<CardWindow*, size_t> sizes_;
};

DevMemMapper default_mapper;
CardMapper* current = &default_mapper;
}  // namespace

CardMapper& card_mapper() { return *current; }
void set_card_mapper(CardMapper* mapper) { current = mapper ? mapper : &default_mapper; }
