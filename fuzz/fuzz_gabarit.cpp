// The go/no-go template file as the program reads it: any bytes, any length.
#include <cstddef>
#include <cstdint>

#include "trigger/gabarit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int n = lire_texte_gabarit(reinterpret_cast<const char*>(data), size);
  if (n < 0 || n > kNbColGabarit) __builtin_trap();
  // A limit read from a line is never 0: below 1 becomes 65535.
  for (int k = 0; k < n; ++k)
    if (TabGabarit[k][0] == 0) __builtin_trap();
  return 0;
}
