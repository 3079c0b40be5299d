/*
 * Collects what the program writes through the command window into a PapierVirtuel and draws the
 * collected dot lines as PBM or PNG pictures. Construction installs the object as the window's
 * model and destruction removes it again. write32 sorts words by index: motor commands and head
 * controls are appended to their lists, while the 64 head-line words fill a current line that is
 * stored when its last word arrives. read32 supplies only the paper status word. tete_au_depart
 * brings the emulated card, settings and head to their start-up state.
 */
#include "papier_virtuel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "config/eeprom.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"

PapierVirtuel::PapierVirtuel() { ComPCI.set_model(this); }
PapierVirtuel::~PapierVirtuel() { ComPCI.set_model(nullptr); }

bool PapierVirtuel::write32(size_t off, uint32_t value) {
  const size_t mot = off / 4;
  if (mot == kMotCommandeMoteur) commandes_moteur.push_back(value);
  if (mot == kMotControleTete) controles_tete.push_back(value);
  if (mot >= kMotLigneTete && mot < kMotLigneTete + 64) {
    courante_[mot - kMotLigneTete] = value;
    // A line is stored only on word 63, so a line written partly stays in courante_ and its words
    // mix into the next line.
    if (mot == kMotLigneTete + 63) lignes.push_back(courante_);
  }
  return false;  // the window keeps the value too
}

// Returning false for any other word lets the window answer with the value it holds itself.
bool PapierVirtuel::read32(size_t off, uint32_t* value) {
  if (off / 4 == kMotStatusPapier) {
    *value = status;
    return true;
  }
  return false;
}

uint32_t PapierVirtuel::derniere_commande_moteur() const { return commandes_moteur.empty() ? 0 : commandes_moteur.back(); }
uint32_t PapierVirtuel::dernier_controle_tete() const { return controles_tete.empty() ? 0 : controles_tete.back(); }

// Each output row is one dot, from dernier down to premier, and each column one stored line,
// packed most significant bit first with 1 for a printed dot. Ten lines with the default range
// give a 10 x 2048 picture with 2 bytes per row.
std::string PapierVirtuel::pbm(int premier, int dernier) const {
  const int w = int(lignes.size());
  const int h = dernier - premier + 1;
  std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  const int octets = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    const int d = dernier - y;
    std::string row(size_t(octets), '\0');
    for (int x = 0; x < w; ++x)
      if (point(lignes[size_t(x)], d)) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

bool PapierVirtuel::sauver_pbm(const std::string& path, int premier, int dernier) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string s = pbm(premier, dernier);
  const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  return std::fclose(f) == 0 && ok;
}

namespace {
// Standard reflected CRC-32, the one PNG uses, over s from index `from` to the end; the table is
// built on the first call.
uint32_t crc32(const std::string& s, size_t from) {
  static uint32_t table[256];
  static bool prete = false;
  if (!prete) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    prete = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < s.size(); ++i) c = table[(c ^ uint8_t(s[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
void be32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s += char((v >> (8 * k)) & 0xFF);
}
// Writes one PNG chunk: the data length, the type, the data, then the CRC over type and data only,
// which is why it starts at debut.
void bloc(std::string& out, const char* type, const std::string& data) {
  be32(out, uint32_t(data.size()));
  const size_t debut = out.size();
  out += type;
  out += data;
  be32(out, crc32(out, debut));
}
}  // namespace

std::string PapierVirtuel::png(int premier, int dernier) const {
  // At least 1, so IHDR never declares width zero when no line was sent.
  const int w = std::max<int>(int(lignes.size()), 1);
  const int h = dernier - premier + 1;
  const int octets = (w + 7) / 8;
  // Filter byte 0 then the row; a white pixel is 1 in greyscale.
  std::string brut;
  brut.reserve(size_t(h) * size_t(octets + 1));
  for (int y = 0; y < h; ++y) {
    const int d = dernier - y;
    std::string row(size_t(octets), char(0xFF));
    for (int x = 0; x < int(lignes.size()); ++x)
      if (point(lignes[size_t(x)], d)) row[size_t(x / 8)] = char(row[size_t(x / 8)] & ~(0x80 >> (x % 8)));
    brut += '\0';
    brut += row;
  }
  // zlib stream of stored blocks (no compression needed for a test image).
  std::string z = "\x78\x01";
  // Adler-32 of the uncompressed data, written big-endian after the blocks as zlib requires.
  uint32_t a = 1, b = 0;
  for (unsigned char c : brut) {
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  size_t pos = 0;
  // Stored deflate blocks of at most 65535 bytes each, with LEN and its one's complement
  // little-endian; 100000 bytes become blocks of 65535 and 34465, the last marked final.
  do {
    const size_t n = std::min<size_t>(brut.size() - pos, 65535);
    const bool dernier_bloc = pos + n == brut.size();
    z += char(dernier_bloc ? 1 : 0);
    z += char(n & 0xFF);
    z += char(n >> 8);
    z += char(~n & 0xFF);
    z += char((~n >> 8) & 0xFF);
    z.append(brut, pos, n);
    pos += n;
  } while (pos < brut.size());
  be32(z, (b << 16) | a);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  be32(ihdr, uint32_t(w));
  be32(ihdr, uint32_t(h));
  ihdr += char(1);  // bit depth
  ihdr += char(0);  // greyscale
  ihdr += std::string(3, '\0');
  bloc(out, "IHDR", ihdr);
  bloc(out, "IDAT", z);
  bloc(out, "IEND", "");
  return out;
}

bool PapierVirtuel::sauver_png(const std::string& path, int premier, int dernier) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string s = png(premier, dernier);
  const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  return std::fclose(f) == 0 && ok;
}

// The emulated card is opened before settings are zeroed and the start-up routines run.
void tete_au_depart() {
  card_open_emulation();
  Config.fill(0);
  ConfBase.fill(0);
  ConfApp = tConfApp{};
  Debug_5710 = 0;
  ImprimanteExterne = 0;
  EmulPapier.store(0);
  INITIALISE_MOTEUR();
  INIT_VAR_IMPRIMANTE_DEBUT();
  INIT_EMUL_TETE();
  DemandeAvanceMoteur.store(0);
}
