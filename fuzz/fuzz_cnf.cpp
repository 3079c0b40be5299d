// Setup files and the emulated settings store as the program reads them: any
// bytes, parsed in memory (the file reads around them are plain reads, and a
// store written to disk per input would make the fuzzer crawl). A setup that
// is accepted is then brought into range by the coherence pass, which must
// leave every rule satisfied whatever the file held.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "platform/clock.h"

namespace {
void set_up_once() {
  static const bool done = [] {
    // The settle pauses of the input set-up go through the clock seam: a
    // stepped clock takes them without waiting.
    static SteppedClock clock;
    set_clock(&clock);
    Emulation.store(1);
    LEC_EEPROM(0);
    REINITIALISER_CONFIG();
    return true;
  }();
  (void)done;
}

void check_invariants() {
  if (cfg::NumFormat.get() != 18) __builtin_trap();
  int8_t pt = static_cast<int8_t>(Config.u8(cfg::PosTrigger));
  if (pt < -100 || pt > 100) __builtin_trap();
  for (size_t i = 0; i < 84; ++i) {
    float v = cfg::SeuilVoie.get(i);
    if (!std::isfinite(v) || std::fabs(v) > 1e15f) __builtin_trap();
  }
  for (size_t c = 0; c < 36; ++c) {
    float span = cfg::CalibreFloat.get(c);
    if (!std::isfinite(span) || span == 0.0f) __builtin_trap();
  }
  tReticEcran z = cfg::ZonesPapier.get();
  if (z.NbZones < 1 || z.NbZones > 42) __builtin_trap();
  if (Config.u8(cfg::RepertoireEnreg + 255) != 0) __builtin_trap();
  if (cfg::RepertoireEnreg.text(0).find("..") != std::string::npos) __builtin_trap();
  if (Config.u8(cfg::NomFichierEnreg + 13) != 12) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up_once();  // in the private root of private_root.cpp
  // As a setup file (the parse after the file is read; nothing is written).
  if (load_cnf_bytes(data, size, "fuzz.cnf") == 0) check_invariants();
  // The same bytes as a store file.
  load_store_bytes(data, size);
  // The bytes straight into Config, as a remote setup upload would put them.
  if (size >= 1) {
    for (size_t i = 0; i < kConfigSize; ++i) Config.set_u8(i, data[i % size]);
    Config.set_u8(0, 18);
    COHERENCE();
    check_invariants();
  }
  return 0;
}
