// Persistence of the settings: the write-through image, setup files, internal
// slots, and in emulation the store file of the program directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/varconf.h"

// Copies image bytes [image_offset, image_offset + length) to the persistent
// mirror (bytes at or beyond 8176 are not kept). A start below 6896 clears
// EtatSetup. Never blocks and never touches a file: in emulation it only marks
// the store dirty for persist_emulated_store_if_due().
void SAUVE_CONFIG(size_t image_offset, size_t length);
void SAUVE_CONFIG_SANS_RESET(size_t image_offset, size_t length);
// A whole field, or `length` bytes from a field's start (ConfBase fields use
// their image offset).
template <class T, size_t Off, size_t Count, Block B>
void SAUVE_CONFIG(const Field<T, Off, Count, B>& f) { SAUVE_CONFIG(f.image_offset, f.size); }
template <class T, size_t Off, size_t Count, Block B>
void SAUVE_CONFIG(const Field<T, Off, Count, B>& f, size_t length) { SAUVE_CONFIG(f.image_offset, length); }
void SAUVE_CONFIG_TOTAL();
void RECUP_CONFIG(size_t image_offset, size_t length);
void RECUP_CONF();
int RECUP_CONF_TOTAL();
int RECUP_CONF_EXTERNE(const char* path);
void SAUVE_CONFIG_ERREUR();
void SAUV_CONF_EMUL();

// Main thread: writes the emulated store to disk when it changed.
void persist_emulated_store_if_due();
// End of the program: writes the emulated store now.
void persist_emulated_store_now();
