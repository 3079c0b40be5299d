// Persistence of the settings: the write-through image, setup files, internal
// slots, and in emulation the store file of the program directory.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/varconf.h"

// Copies image bytes [image_offset, image_offset + length) to the persistent
// mirror (bytes at or beyond 8176 are not kept). A start below 6896 clears
// EtatSetup. Never blocks and never touches a file: in emulation it only marks
// the store dirty for persist_emulated_store_if_due(). Main thread only (and
// the start-up work before the ticks run); the fast thread uses
// request_persist_run_state() instead.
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
// Loads a setup file: 0 on success, 1 when missing, not 6900 bytes or not of
// format 18 (Config unchanged).
int RECUP_CONF_EXTERNE(const char* path);
// The same from bytes in memory; `path` only names the setup (its base name
// becomes the current setup name).
int load_cnf_bytes(const uint8_t* data, size_t n, const char* path);
// Replaces Config by a 6900-byte image from outside (the remote setup
// upload): saved, then brought into range and re-derived (RESET_ETALON).
// Returns 0, or 1 when the length is not 6900 (nothing changed).
int load_config_image(const uint8_t* data, size_t n);
// Writes Config to <folder>/<name>.cnf. 0 written; 1 refused while an
// acquisition or a chart runs; 2 bad name; 3 write error.
int SAUVE_FIC_CNF(const std::string& folder, const std::string& name);
// Internal slots, index 0..14 (user numbers 1..15).
int SAV_FILE_INTERNE(int index);
int RECUP_FILE_INTERNE(int index);
// Remote STORe n,"name" (1..15) and RECall n (0 = factory settings);
// 0 done, -1 refused (number out of range), 1 empty slot (nothing changed).
int STORE_CONF(int number, const char* name, size_t name_length);
int RECALL_CONF(int number);
void EFFACE_FICHIER_INTERNE(int number);
// Name of slot 1..15 (16 characters, not necessarily NUL-terminated).
std::string nom_setup_interne(int number);
void SAUVE_CONFIG_ERREUR();
void SAUV_CONF_EMUL();
// Offsets of the setup bytes (0..6899) whose value in Config differs from
// the persistent mirror: bytes changed without SAUVE_CONFIG, which a restart
// would lose. Empty when every change was saved.
std::vector<size_t> unsaved_config_bytes();

// The mirror of the image and of the slots (TabConfigurationCNF).
uint8_t mirror_byte(size_t offset);        // image: 0..8175
uint8_t mirror_slot_byte(int index, size_t offset);  // slot 0..14, 0..6895

// --- Emulated store ---------------------------------------------------------
// The file of the program directory that keeps the whole emulated mirror
// (image, ConfBase with the language, the 15 slots) across kills.
inline constexpr const char* kEmulStoreFile = "xx57_settings.sto";
inline constexpr const char* kEmulCnfFile = "5093.cnf";
// Main thread, every pass of its loop: writes the store (temporary file, sync,
// rename) when it is dirty, at most about once every half second.
void persist_emulated_store_if_due();
// End of the program: writes the store now if it is dirty.
void persist_emulated_store_now();
// Fast thread (or any thread but the main one): asks the main thread to
// persist the run-state bytes of ConfBase (EtatAcquisition, TracerEnCours).
void request_persist_run_state();
// Number of store writes so far (tests, diagnostics).
uint64_t emulated_store_writes();
// Loads the store file into the mirror; false when missing or damaged.
bool load_emulated_store();
// The same from the bytes of a store file in memory.
bool load_store_bytes(const uint8_t* data, size_t n);

// Where RECUP_CONF_TOTAL took the settings from. A store or setup file that
// is there but cannot be used is renamed to <name>.damaged (or
// <name>.damaged.N) and reported on stderr; nothing is deleted. Set by the
// start-up work, read after FinDemarrage was published (start page).
enum class SettingsOrigin { Factory, Store, CnfFile, Mirror };
SettingsOrigin settings_origin();
// "Settings: <file>" or "Settings: factory settings", for the start page.
std::string settings_origin_text();
// What was found damaged and where it was kept ("" when nothing was).
std::string settings_damaged_text();
// Forgets the in-memory mirror and the dirty state (tests).
void reset_settings_mirror();
