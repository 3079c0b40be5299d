// In-process remote exchanges for the unit tests: bytes pushed into the
// receive ring, the parser run until every counted message is done, and the
// bytes that would have been sent returned.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/itf_pars.h"

inline std::string remote_exchange(const std::string& bytes) {
  std::string out;
  size_t off = 0;
  static uint8_t buf[200000];
  for (int guard = 0; guard < 100000; ++guard) {
    if (off < bytes.size())
      off += remote_recep_push(reinterpret_cast<const uint8_t*>(bytes.data()) + off, bytes.size() - off);
    TRAIT_MESSAGE_INTERF();
    const size_t n = remote_take_output(buf, sizeof buf);
    out.append(reinterpret_cast<char*>(buf), n);
    if (off == bytes.size() && NbMessageInterf.load() <= 0) break;
  }
  return out;
}

// The error number that "ERRor ?" reports after `message` (one line).
inline int remote_error_of(const std::string& message) {
  remote_exchange(message + "\n");
  return std::atoi(remote_exchange("ERRor ?\n").c_str() + 7);
}
