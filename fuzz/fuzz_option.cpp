// "name.dat" and "option.dat" as the program reads them: any bytes, any
// lengths. The first byte splits the input between the two files.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/depart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = data[0] < size ? data[0] : size - 1;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const size_t rest_len = size - 1;
  const size_t name_len = split < rest_len ? split : rest_len;
  ANALYSE_OPTION(rest, name_len, rest + name_len, rest_len - name_len);
  char version[5 + 4 + 512];
  CALCUL_VERSION(version);
  if (std::strlen(version) >= sizeof version) __builtin_trap();
  return 0;
}
