// Remote messages from the network: the parser, the argument reader, the
// reply writer and the setup upload path, fed through the receive ring in
// pieces as the TCP/IP thread would.
#include <cstddef>
#include <cstdint>

#include "config/varconf.h"
#include "core/it_5ms.h"
#include "remote/itf_pars.h"
#include "private_root.h"

namespace {
uint8_t g_out[1 << 17];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Handlers that save (the instrument record) write into the program
  // directory: the one inside the private root.
  fuzz_enter_program_dir();
  remote_reset_all();
  cfb::TypeInterface.set(2);
  Remote.store(size > 0 && (data[0] & 1) ? 0 : 1);
  size_t off = size > 0 ? 1 : 0;
  // Pieces of at most 997 bytes: messages and frames cut anywhere.
  for (int guard = 0; guard < 100000; ++guard) {
    if (off < size) {
      size_t piece = size - off < 997 ? size - off : 997;
      off += remote_recep_push(data + off, piece);
    }
    TRAIT_MESSAGE_INTERF();
    remote_take_output(g_out, sizeof g_out);
    if (off >= size) {
      if (TypeRecevoir.load() != 0) AttenteTCPIP.store(0);  // the upload runs out of time
      else if (NbMessageInterf.load() <= 0) break;
    }
  }
  AttenteTCPIP.store(0);
  TRAIT_MESSAGE_INTERF();
  remote_take_output(g_out, sizeof g_out);
  return 0;
}
