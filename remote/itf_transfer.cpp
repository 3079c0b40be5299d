// Remote block transfers: the screen history (READCyclique), the memory
// block as a record in packets (DEFPAcq / READPAcq), and the values of one
// channel of the memory block as text (OUTMem / RDUnit / READMem).
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "display/scroll.h"
#include "records/entete.h"
#include "records/record_format.h"
#include "records/sauvemem.h"
#include "remote/itf_pars.h"
#include "remote/itf_rec.h"
#include "remote/itf_transfer.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr int kEntreeBlocCyclique = 114;
constexpr int kEntreeBlocPAcq = 116;
constexpr int kEntreeTexteMem = 133;
constexpr size_t kMaxTexteMem = 30000;

// An acquisition that the fast thread ended has its end step taken first,
// so that a transfer never reads a block whose length is not yet set.
bool acquisition_active() {
  ACHEVER_FIN_ACQUISITION();
  const uint8_t e = etat_acquisition();
  return e != 0 && e != 5;
}

// --- READPAcq ---------------------------------------------------------------

// Where a transfer stands in the record's byte stream: header bytes first,
// then the frame words (a packet may end inside a frame).
struct Curseur {
  size_t octet_entete = 0;
  sauve::LecteurBloc lecteur;
  uint16_t trame[rec::kNbAnalog + 1] = {};
  int n_trame = 0;
  int i_trame = 0;
};

struct TransfertPAcq {
  bool en_cours = false;
  int32_t dernier = -1;  // number of the last packet sent
  Curseur debut_dernier;  // where that packet started
  Curseur courant;        // where it ended
  std::vector<uint8_t> entete;
  uint32_t taille_record = 0;
};
TransfertPAcq g_pacq;
int32_t g_numero_paquet = 0;
uint32_t g_longueur_paquet = 1000;

// Sum of the little-endian signed words of a packet's payload, in four
// lanes (a packet of 50000 words cannot overflow 32 bits).
int32_t somme_mots(const uint8_t* p, size_t mots) {
  if constexpr (std::endian::native != std::endian::little) {
    int32_t s = 0;
    for (size_t i = 0; i < mots; ++i) s += int16_t(rec::get_u16(p + 2 * i));
    return s;
  }
  int32_t s[4] = {};
  size_t i = 0;
  for (; i + 4 <= mots; i += 4) {
    int16_t v[4];
    std::memcpy(v, p + 2 * i, sizeof v);
    for (int k = 0; k < 4; ++k) s[k] += v[k];
  }
  for (; i < mots; ++i) {
    int16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    s[0] += v;
  }
  return s[0] + s[1] + s[2] + s[3];
}

bool nouveau_transfert() {
  std::vector<uint8_t> t(sauve::kTailleTabSavFic);
  const uint16_t lg = CALCUL_ENTETE(t.data(), 1, 0);
  if (lg < rec::kEnteteFixe) return false;
  g_pacq.entete.assign(t.begin(), t.begin() + lg);
  g_pacq.courant = Curseur{};
  g_pacq.courant.lecteur = sauve::lecteur_bloc_courant(g_pacq.entete.data());
  const uint64_t taille = uint64_t(lg) + uint64_t(g_pacq.courant.lecteur.trames) *
                                             uint64_t(g_pacq.courant.lecteur.mots_par_trame()) * 2;
  g_pacq.taille_record = uint32_t(std::min<uint64_t>(taille, UINT32_MAX));
  g_pacq.en_cours = true;
  return true;
}

// Fills the payload from the cursor: at most `mots` words. Returns the words.
size_t remplir(Curseur& c, uint8_t* out, size_t mots) {
  size_t n = 0;
  const auto& h = g_pacq.entete;
  while (n < mots && c.octet_entete + 1 < h.size()) {
    out[2 * n] = h[c.octet_entete];
    out[2 * n + 1] = h[c.octet_entete + 1];
    c.octet_entete += 2;
    ++n;
  }
  static uint16_t suite[kTailleTabRecup / 2];
  const size_t m = size_t(c.lecteur.mots_par_trame());
  while (n < mots) {
    if (c.i_trame < c.n_trame) {
      // The rest of a frame a packet cut.
      const size_t k = std::min<size_t>(mots - n, size_t(c.n_trame - c.i_trame));
      for (size_t i = 0; i < k; ++i) rec::put_u16(out + 2 * (n + i), c.trame[c.i_trame + int(i)]);
      c.i_trame += int(k);
      n += k;
      continue;
    }
    if (m > 0 && mots - n >= m) {
      // Whole frames, in runs straight from the memory.
      const int64_t f = c.lecteur.suite_trames(suite, int64_t((mots - n) / m));
      if (f == 0) break;
      const size_t k = size_t(f) * m;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out + 2 * n, suite, 2 * k);
      } else {
        for (size_t i = 0; i < k; ++i) rec::put_u16(out + 2 * (n + i), suite[i]);
      }
      n += k;
      continue;
    }
    // The frame the end of the packet cuts.
    c.n_trame = c.lecteur.trame(c.trame);
    c.i_trame = 0;
    if (c.n_trame == 0) break;
  }
  return n;
}
}  // namespace

uint32_t longueur_paquet_pacq() { return g_longueur_paquet; }
int32_t numero_paquet_pacq() { return g_numero_paquet; }
void reset_transfert_pacq() {
  g_pacq = TransfertPAcq{};
  g_numero_paquet = 0;
  g_longueur_paquet = 1000;
}

// DEFPAcq n,len: the next packet and its length in bytes, clamped to the
// block buffer (a length of 0 asks for 1000).
void RECEP_DEFPACQ() {
  g_numero_paquet = int32_t(std::lround(ArgumentReel_Itf[0]));
  long len = std::lround(ArgumentReel_Itf[1]);
  if (len == 0) len = 1000;
  len = std::clamp<long>(len, 20, long(kTailleTabRecup));
  g_longueur_paquet = uint32_t(len) & ~1u;
}

void EMIS_READPACQ() {
  if (acquisition_active()) return REFUS_ITF();
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeBlocPAcq;
}

void EMIS_BLOC_PACQ() {
  const int32_t n = g_numero_paquet;
  Curseur c;
  if (n == 0) {
    // Packet 0 starts the record from its first byte (a new header unless
    // packet 0 is being sent again).
    if ((g_pacq.dernier != 0 || !g_pacq.en_cours) && !nouveau_transfert()) return REFUS_ITF();
    c.lecteur = sauve::lecteur_bloc_courant(g_pacq.entete.data());
  } else if (!g_pacq.en_cours) {
    return REFUS_ITF();
  } else {
    c = n == g_pacq.dernier ? g_pacq.debut_dernier : g_pacq.courant;
  }
  const Curseur depart = c;
  const size_t preambule = n == 0 ? 16 : 12;
  const size_t mots = (g_longueur_paquet - preambule) / 2;
  // Built in place in the block buffer.
  uint8_t* const paquet = TAMPON_BRUT_TCPIP(g_longueur_paquet);
  if (!paquet) return;
  const size_t lus = remplir(c, paquet + preambule, mots);
  const int32_t somme = somme_mots(paquet + preambule, lus);
  const uint32_t total = uint32_t(preambule + 2 * lus);
  rec::put_u32(paquet, total);
  rec::put_u32(paquet + 4, uint32_t(n));
  rec::put_u32(paquet + 8, uint32_t(somme));
  if (n == 0) rec::put_u32(paquet + 12, g_pacq.taille_record);
  PUBLIE_BRUT_TCPIP(total);
  g_pacq.debut_dernier = depart;
  g_pacq.courant = c;
  g_pacq.dernier = n;
}

// --- READCyclique -------------------------------------------------------------

void EMIS_READCYCLIQUE() {
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeBlocCyclique;
}

namespace {
// Words as little-endian bytes.
uint8_t* copier_mots(uint8_t* o, const uint16_t* m, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(o, m, 2 * n);
  } else {
    for (size_t i = 0; i < n; ++i) rec::put_u16(o + 2 * i, m[i]);
  }
  return o + 2 * n;
}
}  // namespace

// The frame is built in place in the block buffer: its length and sum, the
// position and the time of an entry, then a column of the ring for each
// channel shown. A column is the run of its word in the remote copy, in two
// pieces (from the oldest entry to the end of the ring, then from its start).
void EMIS_BLOC_CYCLIQUE() {
  const int n = std::clamp(longueur_cyc(), 0, kLongueurCycMax);
  const uint32_t p = std::min<uint32_t>(PointeurCyclique.load(std::memory_order_acquire), uint32_t(n));
  const bool plein = DepassementCyclique.load(rlx) != 0;
  const tOnOff ecran = cfg::OnOffEcran.get();
  int mots[kMotsCyc];
  int colonnes = 0;
  for (int c = 0; c < kChannels; ++c)
    if (onoff_has(ecran, c)) mots[colonnes++] = c;
  if (cfg::ValidLogique.get() == 1) mots[colonnes++] = kMotLogique;
  const size_t charge = 6 + size_t(colonnes) * kLongueurCycMax * 2;
  uint8_t* const trame = TAMPON_BRUT_TCPIP(charge + 6);
  if (!trame) return;
  uint8_t* o = trame + 6;
  rec::put_u16(o, uint16_t(plein ? kLongueurCycMax - 1 : (p > 0 ? p - 1 : 0)));
  rec::put_u32(o + 2, std::bit_cast<uint32_t>(BDT_Curseur));
  o += 6;
  // The oldest entry first: from p to the end of the ring, then from 0.
  const int debut = plein && n > 0 ? int(p) % n : 0;
  for (int k = 0; k < colonnes; ++k) {
    const uint16_t* col = &cyc_tcpip(0, mots[k]);
    o = copier_mots(o, col + debut, size_t(n - debut));
    o = copier_mots(o, col, size_t(debut));
    std::memset(o, 0, size_t(kLongueurCycMax - n) * 2);
    o += size_t(kLongueurCycMax - n) * 2;
  }
  rec::put_u32(trame, uint32_t(charge + 6));
  rec::put_u16(trame + 4, uint16_t(rec::somme_octets(trame + 6, charge)));
  PUBLIE_BRUT_TCPIP(charge + 6);
}

// --- OUTMem / RDUnit / READMem ----------------------------------------------------

int32_t VoieOutMem = 1;       // 1..16
int32_t UniteOutMem = 0;      // 0 ISO, 1 NORMe, 2 PAP
int64_t DebutOutMem = 0;      // first point
int64_t LongueurOutMem = 0;   // points (0: to the end of the block)

void RECEP_OUTMEM() {
  VoieOutMem = Argument_Itf[0];
  UniteOutMem = Argument_Itf[1];
  DebutOutMem = std::llround(ArgumentReel_Itf[2]);
  LongueurOutMem = std::llround(ArgumentReel_Itf[3]);
}
void EMIS_OUTMEM() {
  Argument_Itf[0] = VoieOutMem;
  Argument_Itf[1] = UniteOutMem;
  ArgumentReel_Itf[2] = float(DebutOutMem);
  ArgumentReel_Itf[3] = float(LongueurOutMem);
  LongChaineArg = 2;
}
void RECEP_RDUNIT() { UniteOutMem = Argument_Itf[0]; }
void EMIS_RDUNIT() { Argument_Itf[0] = UniteOutMem; }

namespace {
// Texts of the physical values of the 65536 codes under one input range,
// written as the codes are met: a value depends on the code and the range
// alone (RECUP_ENTREE_FLOAT), so a text stays true while the range does.
// A new range starts a new generation rather than clearing the table.
class TextesValeurs {
 public:
  static constexpr size_t kTailleTexte = 16;  // "%g" of a double from two floats: at most 13
  struct Texte {
    uint32_t generation = 0;
    uint8_t lg = 0;
    char c[kTailleTexte];
  };

  // Takes the range of input c for the values that follow.
  void prendre_plage(int c) {
    if (textes_.empty()) textes_.resize(65536);
    const uint32_t mn = std::bit_cast<uint32_t>(std::atomic_ref<float>(MinVoie[c]).load(rlx));
    const uint32_t mx = std::bit_cast<uint32_t>(std::atomic_ref<float>(MaxVoie[c]).load(rlx));
    voie_ = c;
    if (mn == mn_ && mx == mx_ && generation_ != 0) return;
    mn_ = mn;
    mx_ = mx;
    if (++generation_ == 0) {
      for (Texte& e : textes_) e.generation = 0;
      generation_ = 1;
    }
  }
  // The text of code v ("%g": to_chars in the general style with 6 digits
  // is that format, without the locale); nullptr when it does not fit a
  // slot (it cannot).
  const Texte* texte(uint16_t v) {
    Texte& e = textes_[v];
    if (e.generation == generation_) return &e;
    char b[40];
    const char* fin = std::to_chars(b, b + sizeof b, RECUP_ENTREE_FLOAT(v, voie_), std::chars_format::general, 6).ptr;
    const size_t lg = size_t(fin - b);
    if (lg > sizeof e.c) return nullptr;
    std::memcpy(e.c, b, lg);
    e.lg = uint8_t(lg);
    e.generation = generation_;
    return &e;
  }

 private:
  std::vector<Texte> textes_;
  uint32_t mn_ = 0, mx_ = 0, generation_ = 0;
  int voie_ = 0;
};
TextesValeurs g_textes;  // main thread

// "%05u," for every code, made at the first use.
const char* textes_bruts() {
  static const std::vector<char> t = [] {
    std::vector<char> v(65536 * 6);
    for (unsigned c = 0; c < 65536; ++c) {
      char* b = v.data() + 6 * c;
      unsigned x = c;
      for (int j = 4; j >= 0; --j, x /= 10) b[j] = char('0' + x % 10);
      b[5] = ',';
    }
    return v;
  }();
  return t.data();
}

// Room a READMem text needs: a whole text slot may be written past the last
// value that fits.
constexpr size_t kPlaceTexteMem = kMaxTexteMem + TextesValeurs::kTailleTexte;

// Writes the READMem text into d (kPlaceTexteMem bytes); returns its length.
size_t ecrire_read_mem(char* const d) {
  if (acquisition_active() || !Valid_Bloc.load(rlx)) return 0;
  const int c = VoieOutMem - 1;
  if (c < 0 || c >= rec::kNbAnalog) return 0;
  sauve::LecteurBloc l = sauve::lecteur_bloc(uint64_t(1) << c, false);
  if (!((l.voies_bloc >> c) & 1)) return 0;
  l.sauter(DebutOutMem);
  int64_t reste = LongueurOutMem > 0 ? std::min(LongueurOutMem, l.trames) : l.trames;
  // Values as "%g" writes them, or raw as "%05u", each followed by a comma,
  // as long as they fit; read from the memory in runs.
  size_t o = 0;
  uint16_t mots[2048];
  bool plein = false;
  if (UniteOutMem == 0) g_textes.prendre_plage(c);
  while (reste > 0 && !plein) {
    const int64_t n = l.suite_trames(mots, std::min<int64_t>(reste, int64_t(std::size(mots))));
    if (n <= 0) break;
    reste -= n;
    if (UniteOutMem == 0) {
      for (int64_t i = 0; i < n; ++i) {
        const TextesValeurs::Texte* t = g_textes.texte(mots[i]);
        char b[40];
        const char* texte = t ? t->c : b;
        const size_t lg = t ? t->lg
                            : size_t(std::to_chars(b, b + sizeof b, RECUP_ENTREE_FLOAT(mots[i], c),
                                                   std::chars_format::general, 6).ptr - b);
        if (o + lg + 1 > kMaxTexteMem) {
          plein = true;
          break;
        }
        if (t) {
          std::memcpy(d + o, texte, TextesValeurs::kTailleTexte);
        } else {
          std::memcpy(d + o, texte, lg);
        }
        d[o + lg] = ',';
        o += lg + 1;
      }
    } else {
      const char* const bruts = textes_bruts();
      const int64_t k = std::min(n, int64_t((kMaxTexteMem - o) / 6));
      for (int64_t i = 0; i < k; ++i, o += 6) std::memcpy(d + o, bruts + 6 * size_t(mots[i]), 6);
      plein = k < n;
    }
  }
  return o;
}
}  // namespace

// The values go out as a text reply (through the block buffer, being
// longer than the text buffer); nothing to give is an empty line.
void EMIS_READMEM() {
  char* const t = TAMPON_TEXTE_LONG_TCPIP(kPlaceTexteMem);
  if (!t) return;
  PUBLIE_TEXTE_LONG_TCPIP(ecrire_read_mem(t));
  NbMessReponse = 1;
  NumMessReponse[0] = kEntreeTexteMem;
}
