/*
 * Makes the settings persistent by copying bytes of one flat image (Config from offset 0, ConfBase
 * from kConfBaseImageOffset) into a mirror: the hardware memory behind MemCPLD, or the MirrorEmul
 * array in emulation. SAUVE_CONFIG and its variants copy image to mirror, RECUP_CONFIG copies
 * mirror to image, and numbered slots keep whole copies of Config in banks of the same mirror. In
 * emulation a copy only sets StoreDirty; persist_emulated_store_if_due, called from the main loop,
 * later writes the whole mirror to a checksummed store file. RECUP_CONF_TOTAL picks the source of
 * the settings at start and records it for the start page.
 */
#include "config/savconf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/coherenc.h"
#include "config/fileio.h"
#include "config/settings_events.h"
#include "platform/machine.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/root.h"

namespace {

constexpr size_t kSlotsBase = kImageSize;  // emulation: slot n at 8176 + 6896 n
// This is the end of the used mirror, the image followed by every slot; the store payload length
// and the emulation mirror size check both rest on it.
constexpr size_t kMirrorUsed = kSlotsBase + kSlotCount * kSlotSize;
static_assert(kMirrorUsed <= kSettingsMirrorEmulSize);
constexpr size_t kEtatSetupLimit = 6896;
constexpr int64_t kPersistSpacingUs = 500'000;

// Emulation mirror (TabConfigurationCNF). Per-byte relaxed atomics: only the
// main thread writes it, but the start-up work runs on another thread.
ByteImage<kSettingsMirrorEmulSize> MirrorEmul;

std::atomic<bool> StoreDirty{false};
std::atomic<bool> RunStateRequest{false};
std::atomic<uint64_t> StoreWrites{0};
// It starts far in the past so the first dirty pass writes at once, and it is halved so that now
// minus it cannot overflow.
int64_t LastPersistUs = INT64_MIN / 2;

bool emulated() { return Emulation.load(std::memory_order_relaxed) != 0; }

// Byte b of the image as it stands in Config / ConfBase (0 in the gap).
uint8_t image_source(size_t b) {
  if (b < kConfigSize) return Config.u8(b);
  if (b >= kConfBaseImageOffset && b - kConfBaseImageOffset < kConfBaseSize)
    return ConfBase.u8(b - kConfBaseImageOffset);
  return 0;
}

// This is the inverse of image_source: bytes in the gap between Config and ConfBase, or past
// ConfBase, are dropped.
void image_target(size_t b, uint8_t v) {
  if (b < kConfigSize) Config.set_u8(b, v);
  else if (b >= kConfBaseImageOffset && b - kConfBaseImageOffset < kConfBaseSize)
    ConfBase.set_u8(b - kConfBaseImageOffset, v);
}

void mirror_write(size_t b, uint8_t v) {
  if (emulated()) MirrorEmul.set_u8(b, v);
  else MemCPLD.wr8(b, v);
}

uint8_t mirror_read(size_t b) {
  if (emulated()) return MirrorEmul.u8(b);
  return MemCPLD.rd8(b);
}

void mark_dirty() { StoreDirty.store(true, std::memory_order_release); }

// The range is clipped at kImageSize, so bytes at or beyond it never reach the mirror; for
// example, with kImageSize 8176, off 8170 and len 20 copy only bytes 8170..8175.
void copy_to_mirror(size_t off, size_t len) {
  if (off >= kImageSize) return;
  size_t end = off + len > kImageSize ? kImageSize : off + len;
  for (size_t b = off; b < end; ++b) mirror_write(b, image_source(b));
  mark_dirty();
}

// Writes EtatSetup straight through to the mirror; SAUVE_CONFIG uses it to clear the state and the
// loads use it to set kEtatSetupCharge.
void set_etat_setup(uint16_t v) {
  cfb::EtatSetup.set(v);
  copy_to_mirror(cfb::EtatSetup.image_offset, 2);
}

// CRC-32 (IEEE) of the store payload.
constexpr auto kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // This is the reflected polynomial taken low bit first, so each entry folds one input byte at
    // a time in crc32.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

uint32_t crc32(const uint8_t* p, size_t n) {
  // The preset and the final inversion are those of the standard CRC-32, so an empty payload
  // yields 0.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

constexpr char kStoreMagic[8] = {'X', 'X', '5', '7', 'S', 'T', 'O', '1'};
// The header is the 8-byte magic, then the payload length and the CRC at 4 bytes each in the
// machine's byte order; the whole used mirror follows.
constexpr size_t kStoreHeader = 16;

void write_store() {
  std::vector<uint8_t> buf(kStoreHeader + kMirrorUsed);
  std::memcpy(buf.data(), kStoreMagic, 8);
  uint32_t len = static_cast<uint32_t>(kMirrorUsed);
  // It reads MirrorEmul directly, and this is reached only through the persist functions, which
  // return early unless emulated() holds.
  MirrorEmul.read_bytes(0, buf.data() + kStoreHeader, kMirrorUsed);
  uint32_t crc = crc32(buf.data() + kStoreHeader, kMirrorUsed);
  std::memcpy(buf.data() + 8, &len, 4);
  std::memcpy(buf.data() + 12, &crc, 4);
  int err = write_file_atomically(kEmulStoreFile, buf.data(), buf.size());
  // On failure the store is marked dirty again, so the next due pass retries; StoreWrites counts
  // only writes that succeeded.
  if (err) {
    std::fprintf(stderr, "settings: cannot write %s: %s\n", kEmulStoreFile, std::strerror(err));
    mark_dirty();  // try again on a later pass
    return;
  }
  StoreWrites.fetch_add(1, std::memory_order_relaxed);
}

// NomSetupCourant from a path: the name without folder and extension.
void SAV_NOMFICHIER(const char* path) {
  std::string p = path;
  std::string name;
  // A path without '/' leaves the name empty; "/x/setup.cnf" gives "setup", and longer names are
  // cut to 16 characters.
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    name = p.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  if (name.size() > 16) name.resize(16);
  cfb::NomSetupCourant.set_text(0, name, '\0');
  copy_to_mirror(cfb::NomSetupCourant.image_offset, cfb::NomSetupCourant.size);
}

bool acquisition_or_chart_running() {
  return cfb::EtatAcquisition.get() != 0 || cfb::TracerEnCours.get() != 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void SAUVE_CONFIG(size_t off, size_t len) {
  // Only a range starting below kEtatSetupLimit counts as a change to the loaded setup, so only it
  // clears EtatSetup, and only when EtatSetup is set, which saves a mirror write.
  if (off < kEtatSetupLimit && cfb::EtatSetup.get() != 0) set_etat_setup(0);
  copy_to_mirror(off, len);
}

void SAUVE_CONFIG_SANS_RESET(size_t off, size_t len) { copy_to_mirror(off, len); }

void SAUVE_CONFIG_TOTAL() { SAUVE_CONFIG(0, kImageSize); }

// Copies the clipped range from the mirror into Config and ConfBase; bytes read for the gap are
// discarded by image_target.
void RECUP_CONFIG(size_t off, size_t len) {
  if (off >= kImageSize) return;
  size_t end = off + len > kImageSize ? kImageSize : off + len;
  for (size_t b = off; b < end; ++b) image_target(b, mirror_read(b));
}

uint8_t mirror_byte(size_t off) { return off < kImageSize ? mirror_read(off) : 0; }

// A slot or offset out of range reads as 0. On hardware the slot is reached by selecting bank
// index + 1 through kCpldBank, then bank 0 is restored so later image reads and writes hit the
// image again.
uint8_t mirror_slot_byte(int index, size_t off) {
  if (index < 0 || index >= kSlotCount || off >= kSlotSize) return 0;
  if (emulated()) return MirrorEmul.u8(kSlotsBase + static_cast<size_t>(index) * kSlotSize + off);
  MemCPLD.wr8(kCpldBank, static_cast<uint8_t>(index + 1));
  uint8_t v = MemCPLD.rd8(off);
  MemCPLD.wr8(kCpldBank, 0);
  return v;
}

void RECUP_CONF() {
  // Config, the gap and ConfBase up to its byte 1255.
  RECUP_CONFIG(0, 8168);
  if (cfg::NumFormat.get() < kFormatNumber) {
    // Images of earlier versions kept ConfBase at image offset 5504.
    for (size_t i = 0; i < kConfBaseSize; ++i) ConfBase.set_u8(i, mirror_read(5504 + i));
    // After ConfBase is moved, the whole image is written back without clearing EtatSetup, so the
    // mirror takes the current layout.
    SAUVE_CONFIG_SANS_RESET(0, kImageSize);
  }
}

bool load_store_bytes(const uint8_t* data, size_t n) {
  // A wrong size, magic, length field or checksum is refused before anything is written, so a
  // damaged store leaves MirrorEmul as it was.
  if (!data || n != kStoreHeader + kMirrorUsed) return false;
  uint32_t len, crc;
  std::memcpy(&len, data + 8, 4);
  std::memcpy(&crc, data + 12, 4);
  if (std::memcmp(data, kStoreMagic, 8) != 0 || len != kMirrorUsed ||
      crc != crc32(data + kStoreHeader, kMirrorUsed))
    return false;
  MirrorEmul.write_bytes(0, data + kStoreHeader, kMirrorUsed);
  return true;
}

bool load_emulated_store() {
  // The size is checked first, so a truncated or grown file is refused without reading it; a short
  // read is refused as well.
  long long size = file_size_of(kEmulStoreFile);
  if (size != static_cast<long long>(kStoreHeader + kMirrorUsed)) return false;
  std::vector<uint8_t> buf(kStoreHeader + kMirrorUsed);
  if (read_whole_file(kEmulStoreFile, buf.data(), buf.size()) != static_cast<long long>(buf.size()))
    return false;
  return load_store_bytes(buf.data(), buf.size());
}

namespace {
SettingsOrigin Origin = SettingsOrigin::Factory;
std::string DamagedNote;

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Moves a settings file that could not be used out of the way, so that the
// fallback written later does not overwrite it. Returns the new name, or ""
// when it could not be moved (then it stays where it is).
std::string keep_damaged(const std::string& path) {
  // Tries name.damaged, then name.damaged.1 up to .999, skipping names already taken; a failed
  // rename ends the search at once instead of trying the next name.
  for (int k = 0; k < 1000; ++k) {
    std::string aside = path + ".damaged";
    if (k > 0) aside += "." + std::to_string(k);
    if (path_exists(aside)) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    break;
  }
  return {};
}

void note_damaged(const std::string& path) {
  std::string aside = keep_damaged(path);
  std::string line = aside.empty() ? "settings: " + path + " is damaged and could not be moved aside"
                                   : "settings: " + path + " is damaged, kept as " + aside;
  std::fprintf(stderr, "%s\n", line.c_str());
  // DamagedNote gathers every note of this start, separated by "; " and with base names only, for
  // the start page.
  if (!DamagedNote.empty()) DamagedNote += "; ";
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t aslash = aside.rfind('/');
  std::string abase = aslash == std::string::npos ? aside : aside.substr(aslash + 1);
  DamagedNote += aside.empty() ? base + " damaged" : base + " damaged, kept as " + abase;
}

const char* origin_name(SettingsOrigin o) {
  switch (o) {
    case SettingsOrigin::Store: return kEmulStoreFile;
    case SettingsOrigin::CnfFile: return kEmulCnfFile;
    case SettingsOrigin::Mirror: return "settings memory";
    case SettingsOrigin::Factory: break;
  }
  return "factory settings";
}
}  // namespace

SettingsOrigin settings_origin() { return Origin; }
std::string settings_origin_text() { return std::string("Settings: ") + origin_name(Origin); }
std::string settings_damaged_text() { return DamagedNote; }

// Takes the first usable source: in emulation the store file, otherwise the setup file in
// ReperCourant or the working directory; on hardware the mirror itself. Origin and DamagedNote are
// reset first, so a second call reports only its own findings.
int RECUP_CONF_TOTAL() {
  bool loaded = false;
  Origin = SettingsOrigin::Factory;
  DamagedNote.clear();
  if (emulated()) {
    const bool store_read = load_emulated_store();
    // A store whose first image byte is zero is treated as holding no settings, and the code falls
    // through to the setup file.
    if (store_read && mirror_read(0) != 0) {
      RECUP_CONF();
      loaded = true;
      Origin = SettingsOrigin::Store;
    } else {
      // A store that is there but cannot be read is kept for inspection.
      if (!store_read && path_exists(kEmulStoreFile)) note_damaged(kEmulStoreFile);
      std::string path = std::string(ReperCourant[0] ? ReperCourant : "") + kEmulCnfFile;
      // Falls back to the bare file name, relative to the working directory.
      if (!path_exists(path)) path = kEmulCnfFile;
      if (path_exists(path)) {
        loaded = RECUP_CONF_EXTERNE(path.c_str()) == 0;
        if (loaded) {
          // A setup file carries only Config, so the whole image is saved; this seeds the mirror
          // and, through StoreDirty, a new store file.
          SAUVE_CONFIG_TOTAL();
          Origin = SettingsOrigin::CnfFile;
        } else {
          note_damaged(path);
        }
      }
    }
  } else if (mirror_read(0) != 0) {
    RECUP_CONF();
    loaded = true;
    Origin = SettingsOrigin::Mirror;
  }
  if (!loaded) {
    // First start: factory settings, not a zeroed block.
    INIT_PARAM_ITF();
    REINITIALISER_CONFIG();
  }
  std::fprintf(stderr, "settings: loaded %s\n", origin_name(Origin));
  // COHERENCE runs on every path, factory settings included, and its result is returned.
  return COHERENCE();
}

int load_cnf_bytes(const uint8_t* data, size_t n, const char* path) {
  // Byte 0 must equal kFormatNumber; on any refusal Config is left untouched.
  if (!data || n != kCnfFileSize || data[0] != kFormatNumber) return 1;
  Config.write_bytes(0, data, kCnfFileSize);
  // The order matters: EtatSetup is set last because SAUVE_CONFIG with offset 0, called here and
  // again for SupportCourant, clears it.
  SAUVE_CONFIG(0, kCnfFileSize);
  cfb::SupportCourant.set(1);
  SAUVE_CONFIG(cfb::SupportCourant);
  post_settings_changed(SettingsEvent::setup_file_loaded);
  SAV_NOMFICHIER(path ? path : "");
  RESET_ETALON();
  set_etat_setup(kEtatSetupCharge);
  return 0;
}

int RECUP_CONF_EXTERNE(const char* path) {
  if (!path) return 1;
  long long size = file_size_of(path);
  if (size != static_cast<long long>(kCnfFileSize)) return 1;
  // There is one spare byte, so a file that grew after the size check reads more than kCnfFileSize
  // bytes and is refused.
  uint8_t buf[kCnfFileSize + 1];
  long long got = read_whole_file(path, buf, sizeof buf);
  if (got != static_cast<long long>(kCnfFileSize)) return 1;
  return load_cnf_bytes(buf, kCnfFileSize, path);
}

int load_config_image(const uint8_t* data, size_t n) {
  if (!data || n != kCnfFileSize) return 1;
  Config.write_bytes(0, data, kCnfFileSize);
  // Unlike load_cnf_bytes, this keeps the current name and SupportCourant; this save starts at 0
  // and so clears EtatSetup.
  SAUVE_CONFIG(0, kCnfFileSize);
  RESET_ETALON();
  return 0;
}

int SAUVE_FIC_CNF(const std::string& folder, const std::string& name) {
  if (acquisition_or_chart_running()) return 1;
  // An empty name, a name over 64 bytes, one with a path separator, or "." or ".." is refused with
  // 2 before anything is read.
  if (name.empty() || name.size() > 64 || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name == "." || name == "..")
    return 2;
  uint8_t buf[kCnfFileSize];
  Config.read_bytes(0, buf, kCnfFileSize);
  std::string path = folder;
  // An empty folder writes to the working directory.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name + ".cnf";
  return write_file_atomically(path, buf, sizeof buf) == 0 ? 0 : 3;
}

int SAV_FILE_INTERNE(int n) {
  if (n < 0 || n >= kSlotCount) return -1;
  if (emulated()) {
    size_t base = kSlotsBase + static_cast<size_t>(n) * kSlotSize;
    // Copies the first kSlotSize bytes of Config; this does not set ValidSetupInterne, which
    // STORE_CONF sets before calling it.
    for (size_t i = 0; i < kSlotSize; ++i) MirrorEmul.set_u8(base + i, Config.u8(i));
    mark_dirty();
  } else {
    // Bank n + 1 selects the slot; bank 0 must be restored afterwards, because mirror_read and
    // mirror_write use the same addresses for the image.
    MemCPLD.wr8(kCpldBank, static_cast<uint8_t>(n + 1));
    for (size_t i = 0; i < kSlotSize; ++i) MemCPLD.wr8(i, Config.u8(i));
    MemCPLD.wr8(kCpldBank, 0);
  }
  return 0;
}

int RECUP_FILE_INTERNE(int n) {
  if (n < 0 || n >= kSlotCount) return -1;
  // A slot not marked kSlotValid returns 1 and leaves Config unchanged.
  if (cfb::ValidSetupInterne.get(static_cast<size_t>(n)) != kSlotValid) return 1;
  uint8_t buf[kSlotSize];
  for (size_t i = 0; i < kSlotSize; ++i) buf[i] = mirror_slot_byte(n, i);
  Config.write_bytes(0, buf, kSlotSize);
  SAUVE_CONFIG(0, kSlotSize);
  std::string name = cfb::NomSetupInterne.text(static_cast<size_t>(n), false);
  cfb::NomSetupCourant.set_text(0, name, '\0');
  // The slot's name becomes the current name; a zero 16 bytes past the field's start ends it even
  // when all 16 characters are used.
  ConfBase.set_u8(cfb::NomSetupCourant + 16, 0);
  copy_to_mirror(cfb::NomSetupCourant.image_offset, cfb::NomSetupCourant.size);
  RESET_ETALON();
  // A chart asked for after the acquisition belongs to the setup left.
  post_settings_changed(SettingsEvent::setup_slot_loaded);
  // This is set last because SAUVE_CONFIG(0, ...) above clears EtatSetup.
  set_etat_setup(kEtatSetupCharge);
  return 0;
}

int STORE_CONF(int number, const char* name, size_t name_length) {
  if (number < 1 || number > kSlotCount) return -1;
  size_t n = static_cast<size_t>(number - 1);
  // A null name stores an empty name; longer names are cut to 16 bytes.
  std::string s(name ? name : "", name ? name_length : 0);
  if (s.size() > 16) s.resize(16);
  cfb::NomSetupInterne.set_text(n, s, '\0');
  cfb::ValidSetupInterne.set(n, kSlotValid);
  SAUVE_CONFIG(cfb::NomSetupInterne.image_at(n), cfb::NomSetupInterne.stride);
  SAUVE_CONFIG(cfb::ValidSetupInterne.image_at(n), 2);
  // The name and the valid flag are saved before the slot contents; the result is that of
  // SAV_FILE_INTERNE, which is 0 for any index that gets this far.
  return SAV_FILE_INTERNE(static_cast<int>(n));
}

int RECALL_CONF(int number) {
  // Number 0 restores the factory settings instead of reading a slot.
  if (number == 0) {
    REINITIALISER_CONFIG();
    return 0;
  }
  if (number < 1 || number > kSlotCount) return -1;
  return RECUP_FILE_INTERNE(number - 1);
}

void EFFACE_FICHIER_INTERNE(int number) {
  if (number < 1 || number > kSlotCount) return;
  size_t n = static_cast<size_t>(number - 1);
  // Only the valid flag is cleared; the slot's bytes stay in the mirror.
  cfb::ValidSetupInterne.set(n, 0);
  SAUVE_CONFIG(cfb::ValidSetupInterne.image_at(n), 2);
}

std::string nom_setup_interne(int number) {
  if (number < 1 || number > kSlotCount) return {};
  return cfb::NomSetupInterne.text(static_cast<size_t>(number - 1), true);
}

void SAUVE_CONFIG_ERREUR() {
  // Config is first reloaded from the mirror, so the error file holds the last saved settings and
  // any unsaved changes in Config are dropped.
  RECUP_CONF();
  uint8_t buf[kCnfFileSize];
  Config.read_bytes(0, buf, kCnfFileSize);
  std::string path = root_path("/var/ftp/HD/SETUP_ERROR.cnf");
  make_parent_dirs(path);
  ::unlink(path.c_str());
  write_file_atomically(path, buf, sizeof buf);
}

void SAUV_CONF_EMUL() {
  cfb::DisqueCourant.set(1);
  cfb::SupportCourant.set(0);
  // Only these two bytes are saved, without clearing EtatSetup; the file then takes the first
  // kCnfFileSize bytes of the mirror, not of Config.
  SAUVE_CONFIG_SANS_RESET(cfb::DisqueCourant.image_offset, 1);
  SAUVE_CONFIG_SANS_RESET(cfb::SupportCourant.image_offset, 1);
  uint8_t buf[kCnfFileSize];
  MirrorEmul.read_bytes(0, buf, kCnfFileSize);
  std::string path = std::string(ReperCourant[0] ? ReperCourant : "") + kEmulCnfFile;
  int err = write_file_atomically(path, buf, sizeof buf);
  if (err) std::fprintf(stderr, "settings: cannot write %s: %s\n", path.c_str(), std::strerror(err));
  // Bytes changed without SAUVE_CONFIG are reported; the program does not
  // wait here, so that an end on a signal stays prompt.
  for (size_t i : unsaved_config_bytes()) std::fprintf(stderr, "Erreur CNF= %4d\n", static_cast<int>(i));
}

std::vector<size_t> unsaved_config_bytes() {
  std::vector<size_t> out;
  for (size_t i = 0; i < kCnfFileSize; ++i)
    if (mirror_read(i) != Config.u8(i)) out.push_back(i);
  return out;
}

// ---------------------------------------------------------------------------

void request_persist_run_state() { RunStateRequest.store(true, std::memory_order_release); }

void persist_emulated_store_if_due() {
  // The run-state request is handled first, so its copy, which marks the store dirty, goes out in
  // this same pass; the fast thread only sets the flag and leaves mirror access to this thread.
  if (RunStateRequest.exchange(false, std::memory_order_acq_rel))
    SAUVE_CONFIG_SANS_RESET(kConfBaseImageOffset + 2, 10);
  if (!emulated() || !StoreDirty.load(std::memory_order_acquire)) return;
  int64_t now = clock_monotonic_us();
  // For example, with the last write at 1.2 s, a pass at 1.5 s waits (300000 < 500000 µs) and the
  // dirty flag stays set for a later pass.
  if (now - LastPersistUs < kPersistSpacingUs) return;
  // The flag is cleared before the write, and write_store sets it again if the write fails.
  StoreDirty.store(false, std::memory_order_release);
  LastPersistUs = now;
  write_store();
}

void persist_emulated_store_now() {
  if (RunStateRequest.exchange(false, std::memory_order_acq_rel))
    SAUVE_CONFIG_SANS_RESET(kConfBaseImageOffset + 2, 10);
  // The half-second spacing is ignored here; the exchange both tests and clears the dirty flag.
  if (!emulated() || !StoreDirty.exchange(false, std::memory_order_acq_rel)) return;
  LastPersistUs = clock_monotonic_us();
  write_store();
}

uint64_t emulated_store_writes() { return StoreWrites.load(std::memory_order_relaxed); }

void reset_settings_mirror() {
  // StoreWrites keeps counting; only the mirror, the two flags and the spacing start over.
  MirrorEmul.fill(0);
  StoreDirty.store(false);
  RunStateRequest.store(false);
  LastPersistUs = INT64_MIN / 2;
}
