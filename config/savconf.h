// Persistence of the settings: the write-through image, setup files, internal slots.
#pragma once
#include <cstddef>
#include <cstdint>

void SAUVE_CONFIG(size_t image_offset, size_t length);
int RECUP_CONF_TOTAL();
void SAUVE_CONFIG_ERREUR();
void SAUV_CONF_EMUL();

// Image offset of ConfBase: SAUVE_CONFIG(kConfBaseImageOffset + field, n).
inline constexpr size_t kConfBaseImageOffset = 6912;
// Main thread: writes the emulated store to disk when it changed.
void persist_emulated_store_if_due();
// End of the program: writes the emulated store now.
void persist_emulated_store_now();
