/*
 * Loads the interface icons from binary PPM files, found by searching several asset folders, and
 * reads BMP pictures from disk. Each icon keeps its pixels in a ScreenImage together with a mask
 * of the pixels that the file painted in the key colour. Icons load on first display and stay
 * until EFFACER_ICONE or release_all_icons. Before drawing, the mask lets the background be
 * repainted to any colour without touching the icon's own pixels. A monochrome BMP named by the
 * settings is read into TabBMP, with every byte bit-reversed and inverted according to its
 * palette. A 24-bit BMP can be loaded into an icon, and a settings subscription runs the start-up
 * picture check again when the picture file setting changes.
 */
#include "display/ficppm.h"
#include "config/settings_events.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/varconf.h"
#include "core/depart.h"
#include "platform/root.h"
#include "platform/safe_open.h"

// Each name is the file stem searched as icons/<name>.ppm. Nothing is read until the icon is first
// loaded or drawn.
tXicone XIconeattention{"attention"}, XIconetoolbar{"toolbar"}, XIconeReticuleBMP{"ReticuleBMP"},
    XIconelogo{"logo5710"}, XIconenouvelan{"nouvelan"}, XIconecafe{"cafe"}, XIconeclavier{"clavier"},
    XIconelocal{"local"}, XIconeaide{"aide"}, XIconevoieon{"voieon"}, XIconevoieoff{"voieoff"},
    XIconealarmeON{"alarmeON"}, XIconealarmeOFF{"alarmeOFF"}, XIconegonogo{"gonogo"}, XIconetexte{"texte"},
    XIconecle{"cle"}, XIconedisque{"disque"}, XIconeprinter{"printer"}, XIconetracer{"tracer"},
    XIconestop{"stop"};

// TabBMP, the sizes and ValiditeBMP are set together by OUVERTURE_FICHIER_BMP. ValiditeBMP is 1
// only after a successful read.
std::vector<uint8_t> TabBMP;
int16_t HauteurBMP = 0, LargeurBMP = 0;
int32_t VraiHauteurBMP = 0;
uint8_t ValiditeBMP = 0;

namespace {
// release_all_icons walks this list, so an icon missing from it is never freed there.
tXicone* const kAllIcons[] = {&XIconeattention, &XIconetoolbar, &XIconeReticuleBMP, &XIconelogo,
                              &XIconenouvelan,  &XIconecafe,    &XIconeclavier,     &XIconelocal,
                              &XIconeaide,      &XIconevoieon,  &XIconevoieoff,     &XIconealarmeON,
                              &XIconealarmeOFF, &XIconegonogo,  &XIconetexte,       &XIconecle,
                              &XIconedisque,    &XIconeprinter, &XIconetracer,      &XIconestop};

// lstat does not follow links, so a symbolic link never counts as an asset.
bool file_exists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads one unsigned decimal header field of a PPM, skipping white space and
// comments.
bool ppm_number(FILE* f, int* out) {
  // A '#' starts a comment that runs to the end of the line. Any white space and comments before
  // the number are skipped.
  int c = std::fgetc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Values above 100000 are refused, which keeps v from overflowing on long digit runs.
    if (v > 100000) return false;
    c = std::fgetc(f);
  }
  *out = int(v);
  // The white space that ends the number is consumed. After maxval this is the single byte before
  // the pixel data, as in "P6\n16 8\n255\n".
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';  // one white space before the pixels
}

// Assembles a little-endian value: bytes 01 00 00 00 give 1.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Swaps the nibbles, then the bit pairs, then single bits: 0x01 becomes 0x80 and 0xC0 becomes
// 0x03.
uint8_t reverse_bits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}
}  // namespace

// A non-empty environment variable wins. Otherwise the folder fixed at build time is used.
std::string assets_dir() {
  if (const char* e = std::getenv("XX57_ASSETS"); e && *e) return e;
  return XX57_SOURCE_ASSETS;
}

// For "icons/cafe.ppm" the search tries ./cafe.ppm, then ./icons/cafe.ppm, then
// ./assets/icons/cafe.ppm, then the same path under assets_dir(). The first regular file wins, and
// an empty string means none was found.
std::string find_asset(const std::string& file) {
  std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  // The program directory is the working directory (ReperCourant names the
  // same place but is written by the start-up thread while the start page
  // is being drawn).
  const std::string prog = "./";
  for (const std::string& p : {prog + base, prog + file, prog + "assets/" + file, assets_dir() + "/" + file})
    if (file_exists(p)) return p;
  return {};
}

void release_all_icons() {
  for (tXicone* i : kAllIcons) EFFACER_ICONE(i);
}

void CHARGER_ICONE(tXicone* icon) { CHARGER_ICONE_AVEC_NOM(icon, 0); }

// An icon that is already loaded is left as it is. With full_path the name is used as the path.
// Every failure below leaves the icon unloaded, so the next display tries again.
void CHARGER_ICONE_AVEC_NOM(tXicone* icon, int full_path) {
  if (!icon || icon->loaded()) return;
  std::string path = full_path ? icon->name : find_asset("icons/" + icon->name + ".ppm");
  if (path.empty()) return;
  FILE* f = fopen_regular_file(path);
  if (!f) return;
  // Closes the file on every return below.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  char magic[2] = {};
  if (std::fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || magic[1] != '6') return;
  int w = 0, h = 0, maxval = 0;
  if (!ppm_number(f, &w) || !ppm_number(f, &h) || !ppm_number(f, &maxval)) return;
  // A maxval above 255 would mean two-byte samples, so such files are refused. Samples are then
  // used as 8-bit values.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || maxval <= 0 || maxval > 255) return;
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  // The buffer holds exactly w * h * 3 bytes, and a short read loads nothing.
  if (std::fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) return;  // truncated: not loaded
  ScreenImage img;
  if (!img.create(w, h)) return;
  std::vector<uint8_t> mask(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      // The comparison is made in 5-6-5, so colours that round to the key count as background:
      // (107, 222, 222) gives 13 << 11 | 55 << 5 | 27 = 28411.
      uint32_t v565 = uint32_t(p[0] >> 3) << 11 | uint32_t(p[1] >> 2) << 5 | uint32_t(p[2] >> 3);
      mask[size_t(y) * w + x] = v565 == kIconKeyColour565;
      // Key pixels keep the key colour in the image until a background is given.
      img.set(x, y, rgb_pixel(p[0], p[1], p[2]));
    }
  icon->image = std::move(img);
  icon->key_mask = std::move(mask);
  icon->width = int16_t(w);
  icon->height = int16_t(h);
  // couleur_fond starts as the key colour, so the first display on any other background repaints
  // the masked pixels.
  icon->couleur_fond = rgb_pixel(kIconKeyRgb[0], kIconKeyRgb[1], kIconKeyRgb[2]);
}

// Key pixels are tracked by the mask from the file, not by colour, so that
// a background equal to one of the icon's own colours never eats its pixels.
void CHANGER_COULFONDFENTRE(uint32_t colour, tXicone* icon) {
  if (!icon || !icon->loaded()) return;
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x)
      if (icon->key_mask[size_t(y) * icon->width + x]) icon->image.set(x, y, colour);
  // Once couleur_fond equals the new colour, AFFICH_ICONE skips this repaint for the same
  // background.
  icon->couleur_fond = colour;
}

// Only pixels outside the key mask whose value equals old_colour exactly are changed. The mask
// stays the same, so later background changes still work.
void CHANGER_UNECOULEUR_ICONE(uint32_t old_colour, uint32_t new_colour, tXicone* icon) {
  if (!icon || !icon->loaded()) return;
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x)
      if (!icon->key_mask[size_t(y) * icon->width + x] && icon->image.get(x, y) == old_colour)
        icon->image.set(x, y, new_colour);
}

// Setting width to 0 makes loaded() false, so the next display loads the file again. The height
// and couleur_fond are left as they were.
void EFFACER_ICONE(tXicone* icon) {
  if (!icon) return;
  icon->image.release();
  icon->key_mask.clear();
  icon->width = 0;
}

// Loads on demand, and repaints the background only when fond differs from the colour painted
// last.
void AFFICH_ICONE(uint32_t fond, tXicone* icon, int x, int y) {
  if (!icon) return;
  CHARGER_ICONE(icon);
  if (!icon->loaded()) return;
  if (fond != icon->couleur_fond) CHANGER_COULFONDFENTRE(fond, icon);
  icon->image.put(x, y);
}

void APPEL_ICONE(uint32_t fond, tXicone* icon) { AFFICH_ICONE(fond, icon, CurseurX, CurseurY); }

// bar fills w + 1 by h pixels. A smaller icon is centred: w = 40 and an icon width of 24 give dx =
// 8. A larger icon starts at the corner and is not clipped to the box.
void CENTRE_APPEL_ICONE(uint32_t fond, tXicone* icon, int w, int h) {
  int x = CurseurX, y = CurseurY;
  uint32_t car = CoulCar;
  CoulCar = fond;
  bar(x, y, x + w, y + h - 1);
  CoulCar = car;
  if (!icon) return;
  CHARGER_ICONE(icon);
  if (!icon->loaded()) return;
  int dx = icon->width < w ? (w - icon->width) / 2 : 0;
  int dy = icon->height < h ? (h - icon->height) / 2 : 0;
  AFFICH_ICONE(fond, icon, x + dx, y + dy);
}

// ---- BMP ----
int VERIFICATION_FICHIER_BMP(const char* path, tBmpInfoHeader* info, tBmpFileHeader* head) {
  if (!path || !info || !head) return 0;
  FILE* f = fopen_regular_file(path);
  if (!f) return 0;
  uint8_t b[58];
  size_t got = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  // Past this check the records are filled even when 0 is returned, and charger_bmp_couleur relies
  // on that.
  if (got < 54 || b[0] != 'B' || b[1] != 'M') return 0;
  head->file_size = le32(b + 2);
  head->reserved = le32(b + 6);
  head->pixel_offset = le32(b + 10);
  const uint8_t* i = b + 14;
  info->size = le32(i);
  info->width = int32_t(le32(i + 4));
  info->height = int32_t(le32(i + 8));
  info->planes = le16(i + 12);
  info->bit_count = le16(i + 14);
  info->compression = le32(i + 16);
  info->image_size = le32(i + 20);
  info->xppm = int32_t(le32(i + 24));
  info->yppm = int32_t(le32(i + 28));
  info->colours_used = le32(i + 32);
  info->colours_important = le32(i + 36);
  std::memset(info->palette0, 0, 4);
  // A 54-byte file leaves the palette entry as zeros.
  if (got >= 58) std::memcpy(info->palette0, i + 40, 4);
  if (info->compression != 0 || info->width == 0 || info->height == 0) return 0;
  // Any uncompressed 1-bit picture is accepted, whatever its size.
  if (info->bit_count == 1) return 1;
  // Any other bit count is accepted only at 640 x 640.
  if (info->width == 640 && info->height == 640) return 24;
  return 0;
}

void NOM_FICHIER_BMP(std::string* buffer) {
  if (!buffer) return;
  *buffer = "/var/ftp/HD" + cfg::RepertoireBMP.text() + "/" + cfg::NomFichierBMP.text() + ".bmp";
}

// Names from the settings may come from a setup file: no way out of the
// pictures' folder.
static bool nom_sur(const std::string& name) { return name.find("..") == std::string::npos; }

// TabBMP and ValiditeBMP are cleared first, so any failure below leaves no picture and ValiditeBMP
// at 0.
void OUVERTURE_FICHIER_BMP() {
  ValiditeBMP = 0;
  TabBMP.clear();
  std::string name;
  NOM_FICHIER_BMP(&name);
  if (!nom_sur(name)) return;
  std::string path = root_path(name);
  tBmpInfoHeader info;
  tBmpFileHeader head;
  int kind = VERIFICATION_FICHIER_BMP(path.c_str(), &info, &head);
  if (kind != 1) return;  // the paper picture is monochrome
  // A negative height marks top-down rows, and only its size is kept.
  int32_t width = info.width, height = info.height < 0 ? -info.height : info.height;
  HauteurBMP = int16_t(width);
  LargeurBMP = int16_t(height);
  // The bytes per row come from image_size / height when that is set, or else from the width
  // rounded up to 32 bits: a width of 100 gives 4 words, that is 16 bytes.
  VraiHauteurBMP = info.image_size ? int32_t(info.image_size / uint32_t(height)) : ((width + 31) / 32) * 4;
  FILE* f = fopen_regular_file(path);
  if (!f) return;
  // Never more than the file holds after the pixel offset.
  std::fseek(f, 0, SEEK_END);
  long total = std::ftell(f);
  long want = long(head.file_size);
  // A pixel offset at or past the end of the file gives no picture.
  if (long(head.pixel_offset) >= total) {
    std::fclose(f);
    return;
  }
  // The size taken is file_size, cut down to what follows the offset: file_size 8062, offset 62
  // and a file of 8062 bytes give 8000.
  if (want > total - long(head.pixel_offset)) want = total - long(head.pixel_offset);
  // The 30 spare bytes and any bytes not read stay zero.
  TabBMP.assign(size_t(want) + 30, 0);
  std::fseek(f, long(head.pixel_offset), SEEK_SET);
  size_t got = std::fread(TabBMP.data(), 1, size_t(want), f);
  std::fclose(f);
  // Every byte is inverted when the first palette entry has a non-zero blue byte.
  bool invert = info.palette0[0] != 0;
  for (size_t k = 0; k < got; ++k) {
    uint8_t v = reverse_bits(TabBMP[k]);
    TabBMP[k] = invert ? uint8_t(~v) : v;
  }
  ValiditeBMP = 1;
}

// Returns 1 when the named picture can be opened. Otherwise it clears the folder, the name,
// ValidFondBMP and ValiditeBMP, so the missing file is not looked for again.
int TEST_FIC_BMP_DEMARRAGE() {
  // No picture named: nothing to test, nothing to clear.
  if (cfg::NomFichierBMP.text().empty()) return 0;
  std::string name;
  NOM_FICHIER_BMP(&name);
  // A name containing ".." is treated like a missing file.
  if (FILE* f = nom_sur(name) ? fopen_regular_file(root_path(name)) : nullptr) {
    std::fclose(f);
    return 1;
  }
  cfg::RepertoireBMP.set_text(0, "");
  cfg::NomFichierBMP.set_text(0, "");
  cfg::ValidFondBMP.set(0);
  ValiditeBMP = 0;
  return 0;
}

bool charger_bmp_couleur(const std::string& path, tXicone* icon) {
  tBmpInfoHeader info;
  tBmpFileHeader head;
  // Goes on when the check passes, or when the header reads 24 bits with a positive width, so
  // 24-bit pictures of any size are taken. After an early failure of the check, info keeps its
  // zero defaults and the picture is refused.
  if (!VERIFICATION_FICHIER_BMP(path.c_str(), &info, &head) && !(info.bit_count == 24 && info.width > 0))
    return false;
  if (info.bit_count != 24 || info.compression != 0) return false;
  int w = info.width, h = info.height < 0 ? -info.height : info.height;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
  size_t row_bytes = (size_t(w) * 3 + 3) & ~size_t(3);
  FILE* f = fopen_regular_file(path);
  if (!f) return false;
  std::vector<uint8_t> data(row_bytes * size_t(h));
  std::fseek(f, long(head.pixel_offset), SEEK_SET);
  size_t got = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  // The buffer is sized from the width and height, and row_bytes pads each row of B, G, R bytes to
  // 4 bytes.
  if (got != data.size()) return false;  // short file: refused, nothing read past the buffer
  ScreenImage img;
  if (!img.create(w, h)) return false;
  for (int y = 0; y < h; ++y) {
    // Bottom-up rows are read backwards: with h = 480, y = 0 takes stored row 479.
    const uint8_t* row = &data[row_bytes * size_t(info.height < 0 ? y : h - 1 - y)];
    for (int x = 0; x < w; ++x) img.set(x, y, rgb_pixel(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
  icon->image = std::move(img);
  // An all-zero mask marks no pixel as background, so changing the background changes only
  // couleur_fond.
  icon->key_mask.assign(size_t(w) * size_t(h), 0);
  icon->width = int16_t(w);
  icon->height = int16_t(h);
  icon->couleur_fond = rgb_pixel(kIconKeyRgb[0], kIconKeyRgb[1], kIconKeyRgb[2]);
  return true;
}

// Loads once. While the icon stays loaded, later calls do nothing.
void CHARGER_RETICULE_XY() {
  if (XIconeReticuleBMP.loaded()) return;
  std::string name = "/var/ftp/HD" + cfb::RepertoireReticuleXY.text() + "/" + cfb::NomReticuleXY.text() + ".bmp";
  if (!nom_sur(name)) return;
  charger_bmp_couleur(root_path(name), &XIconeReticuleBMP);
}

// The picture file is checked again whenever the settings are mended.
namespace {
// Registered during static initialisation. Each picture_file event runs the start-up check again.
const settings_subscription on_picture_file{SettingsEvent::picture_file, [] { TEST_FIC_BMP_DEMARRAGE(); }};
}  // namespace
