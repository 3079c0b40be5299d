// lspci text as the card's start-up reads it, and the header of a bitstream
// file as the start page reads its date: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "acquisition/xilinx.h"
#include "private_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const BarScan s = parse_lspci_bars(text);
  if (s.count < 0 || s.count > 3) __builtin_trap();
  if (bars_usable(s))
    for (int n = 0; n < 3; ++n)
      if (!s.memory[n] || s.bar[n] == 0 || (s.bar[n] & 0xFFF)) __builtin_trap();
  // A scratch file inside the private root, which goes at exit.
  static std::string path = fuzz_root() + "/bit_XXXXXX";
  static int fd = mkstemp(path.data());
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  char out[16];
  RECUP_DATE_FICHIER(path.c_str(), out, sizeof out);
  if (std::strlen(out) > 8) __builtin_trap();
  return 0;
}
