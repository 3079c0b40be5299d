#include "paper/envoietete.h"

#include <algorithm>
#include <cstring>

#include "config/varconf.h"
#include "core/depart.h"
#include "display/graphbas.h"
#include "display/couleur.h"
#include "display/scroll.h"
#include "paper/layout.h"
#include "paper/moteur.h"
#include "platform/lossy_ring.h"
#include "paper/t_trace.h"
#include "paper/tracemem.h"
#include "platform/card.h"
#include "remote/itf_ieee.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;
}

uint32_t Mot_Courbe[kMotsLigne];
uint32_t Extremites[kMotsLigne];
uint32_t Mot_Texte[kMotsLigne];
uint32_t Mot_Tete[kMotsLigne];
uint32_t Masque_Temp[kMotsLigne];
uint32_t GrisTexte = 0xFFFFFFFFu, GrisVecteur = 0xFFFFFFFFu;
uint32_t Mot_Declenchement = 0;
std::atomic<uint8_t> Point_Reticule{0};
std::atomic<uint16_t> SavPositionEntNumero{65535};
uint32_t ValeurAffNumero = 0;

std::atomic<uint32_t> Compteur_IT_Tete{0};
std::atomic<uint8_t> Inc_Point{1};
std::atomic<uint32_t> Compteur_Point{0};
std::atomic<uint8_t> NombreStrobe{0};
uint8_t DecalageMasquePuissance = 0;
std::atomic<uint8_t> TypeTracerEnCours{0};
std::atomic<uint8_t> AvancePapierRapide{0};
std::atomic<uint32_t> LignesEnvoyees{0};

const uint8_t MaxDecal[5] = {0, 1, 3, 7, 15};
const uint8_t Decal4[4] = {0, 3, 1, 2};
const uint8_t Decal8[8] = {0, 6, 2, 4, 7, 5, 1, 3};
// Shift 0 comes twice and 8 never: the printed pattern depends on it.
const uint8_t Decal16[16] = {0, 1, 14, 3, 12, 5, 10, 7, 0, 9, 6, 11, 4, 13, 2, 15};
const uint32_t Masque_Pixel[5] = {0xFFFFFFFFu, 0x55555555u, 0x11111111u, 0x01010101u, 0x00010001u};

uint8_t MTemul[kLignesEmul * kOctetsEmul];
namespace {
LossyRing strip_ring;
}
std::atomic<uint64_t>& PtrEcrTemul = strip_ring.published_count();
uint64_t PtrLecTemul = 0;

int octets_non_nuls(const uint32_t* mots) {
  int n = 0;
  for (int i = 0; i < kMotsLigne; ++i) {
    uint32_t w = mots[i];
    if (!w) continue;
    n += (w & 0xFFu) != 0;
    n += (w & 0xFF00u) != 0;
    n += (w & 0xFF0000u) != 0;
    n += (w & 0xFF000000u) != 0;
  }
  return n;
}

void CONTROLE_PUISSANCE() {
  if (VitMoteur.load(rlx) < 13) return;
  const int n = octets_non_nuls(Mot_Courbe) >> (NombreStrobe.load(rlx) & 3);
  const int niveau = n < 9 ? 0 : n < 17 ? 1 : n < 33 ? 2 : n < 65 ? 3 : 4;
  if (++DecalageMasquePuissance > MaxDecal[niveau]) DecalageMasquePuissance = 0;
  const uint8_t ph = DecalageMasquePuissance;
  int s = 0;
  switch (niveau) {
    case 0: return;  // nothing to thin
    case 1: s = ph; break;
    case 2: s = Decal4[ph & 3]; break;
    case 3: s = Decal8[ph & 7]; break;
    default: s = Decal16[ph & 15]; break;
  }
  const uint32_t masque = Masque_Pixel[niveau] << s;
  for (int i = 0; i < kMotsLigne; ++i) Mot_Courbe[i] &= masque;
}

void CALC_MOTS_TETE() {
  const uint32_t* ret = layout_ligne().reticule(Point_Reticule.load(rlx));
  const uint32_t decl = Mot_Declenchement;
  for (int i = 0; i < kMotsLigne; ++i) Mot_Tete[i] = ret[i] | Extremites[i] | decl | Mot_Texte[i] | Mot_Courbe[i];
  Mot_Declenchement = 0;
  const uint16_t pos = SavPositionEntNumero.load(rlx);
  if (pos < 65535 && pos <= 4 * kMotsLigne - 4) {
    // The label column replaces the 32 dots from that byte on.
    uint8_t* octets = reinterpret_cast<uint8_t*>(Mot_Tete);
    std::memcpy(octets + pos, &ValeurAffNumero, 4);
  }
}

void HISTORIQUE_THERMIQUE() {
  for (int i = 0; i < kMotsLigne; ++i) {
    Mot_Tete[i] &= ~Masque_Temp[i];
    Masque_Temp[i] = Mot_Tete[i];
  }
}

void CALCUL_COMPTEUR_TETE() {
  const uint8_t v = VitMoteur.load(rlx) <= kVitMax ? VitMoteur.load(rlx) : 0;
  Compteur_IT_Tete.store(TabDataTete[v] - 1, rlx);
}

void RESET_COMPTEUR() {
  Compteur_Point.store(0, rlx);
  Compteur_IT_Tete.store(0, rlx);
  Inc_Point.store(1, rlx);
  Point_Reticule.store(0, rlx);
  reset_compteurs_chart();
}

void RESET_TETE_ET_STROBE() {
  std::memset(Mot_Tete, 0, sizeof Mot_Tete);
  std::memset(Masque_Temp, 0, sizeof Masque_Temp);
  ComPCI.set_word(kMotControleTete, 0);
}

void AVANCE_PAPIER_FIN_TRACE() {
  TypeTracerEnCours.store(0, rlx);
  Compteur_Point.store(0, rlx);
  VitMoteur.store(17, rlx);
  AvancePapierRapide.store(1, rlx);
  INIT_MOTEUR();
}

namespace {
// One dot line: layers, composition, transfer to the card.
void ligne_tete(uint8_t v) {
  // The layout of this line: taken once, held until the next line.
  LayoutPapier.take();
  GrisTexte = v == 18 ? ((LignesEnvoyees.load(rlx) & 1) ? 0x55555555u : 0xAAAAAAAAu) : 0xFFFFFFFFu;
  GrisVecteur = 0xFFFFFFFFu;
  std::memset(Mot_Texte, 0, sizeof Mot_Texte);
  const uint8_t type = TypeTracerEnCours.load(rlx);
  const uint8_t inc = Inc_Point.load(rlx);
  if (type == 1) {
    LIGNE_TRACE_DIRECT(inc);
    CALC_MOTS_TETE();
    if (v > 12) HISTORIQUE_THERMIQUE();
    NouveauVecteurLCD.store(1, std::memory_order_release);
  } else if (type >= 2 && type <= 5) {
    if (inc) LIGNE_AUTRE_TRACE(type);
  } else {
    std::memset(Mot_Tete, 0, sizeof Mot_Tete);  // paper running, nothing to print
  }
  if (inc) {
    Compteur_Point.fetch_add(1, rlx);
    if (v < 16) Inc_Point.store(0, rlx);
  } else {
    Inc_Point.store(1, rlx);
  }
  for (int i = 0; i < kMotsLigne; ++i) ComPCI.set_word(kMotLigneTete + size_t(i), Mot_Tete[i]);
  LignesEnvoyees.fetch_add(1, rlx);
  TEST_ARRET_TRACE_MEM();
  if (EmulPapier.load(rlx)) CALCUL_TETE_VISU();
}
}  // namespace

void GESTION_TETE() {
  // The first look of a head_tick pass at the motor (TickSection: sequentially consistent).
  if (!AvanceMoteur.load(std::memory_order_seq_cst) || DemandeAvanceMoteur.load(rlx)) return;
  if (AvancePapierRapide.load(rlx)) {
    const uint8_t v = VitMoteur.load(rlx) <= kVitMax ? VitMoteur.load(rlx) : 0;
    uint32_t c = Compteur_IT_Tete.load(rlx) + 1;
    if (c < TabDataTete[v]) {
      Compteur_IT_Tete.store(c, rlx);
      return;
    }
    Compteur_IT_Tete.store(0, rlx);
    if (Compteur_Point.fetch_add(1, rlx) + 1 >= uint32_t(kLignesAvanceFin)) {
      ARRET_MOTEUR();
      AvancePapierRapide.store(0, std::memory_order_release);
      SET_SRQ_ALARM(2);
    }
    return;
  }
  const uint8_t v = VitMoteur.load(rlx) <= kVitMax ? VitMoteur.load(rlx) : 0;
  const uint32_t c = Compteur_IT_Tete.load(rlx) + 1;
  if (c < TabDataTete[v]) {
    Compteur_IT_Tete.store(c, rlx);
  } else {
    Compteur_IT_Tete.store(0, rlx);
    ligne_tete(v);
  }
  // With the external drive, lines come only when the pulses ask for one.
  if (TypeTracerEnCours.load(rlx) == 1 && entrainement_externe_actif())
    Compteur_IT_Tete.store(TabDataTete[v] >= 2 ? TabDataTete[v] - 2 : 0, rlx);
}

// ---- Emulated strip ----

void INIT_EMUL_TETE() {
  for (auto& b : MTemul) std::atomic_ref<uint8_t>(b).store(0, rlx);
  strip_ring.reset();
  PtrLecTemul = 0;
}

void CALCUL_TETE_VISU() {
  const uint64_t w = PtrEcrTemul.load(rlx);
  strip_ring.begin(w);
  uint8_t* dst = MTemul + size_t(w % kLignesEmul) * kOctetsEmul;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(Mot_Tete) + cBasEmum;
  for (int j = 0; j < kOctetsEmul; ++j) std::atomic_ref<uint8_t>(dst[j]).store(src[j], rlx);
  strip_ring.publish(w + 1);
}

void ECR_TETE_VISU() {
  if (!EmulPapier.load(rlx)) return;
  const uint64_t w = strip_ring.published();
  // When the loop fell behind by more than the ring, the oldest lines are gone.
  if (w - PtrLecTemul > uint64_t(kLignesEmul - 1)) PtrLecTemul = w - (kLignesEmul - 1);
  // The whole head is scaled into the strip's height: a screen row is on
  // when any of the dots it stands for is, so a one-dot trace still shows.
  const int hauteur = MaxEcranY;
  const int points = kOctetsEmul * 8;
  auto point = [](const uint8_t* l, int d) { return ((l[d >> 3] >> (d & 7)) & 1) != 0; };
  auto rangee = [&](const uint8_t* l, int r) {
    const int d0 = r * points / hauteur, d1 = std::max((r + 1) * points / hauteur, d0 + 1);
    for (int d = d0; d < d1; ++d)
      if (point(l, d)) return true;
    return false;
  };
  uint8_t ligne[kOctetsEmul];
  const bool nouvelles = PtrLecTemul < w;
  while (PtrLecTemul < w) {
    const uint64_t k = PtrLecTemul++;
    const uint8_t* src = MTemul + size_t(k % kLignesEmul) * kOctetsEmul;
    for (int j = 0; j < kOctetsEmul; ++j) ligne[j] = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(src[j])).load(rlx);
    // Overwritten meanwhile by a writer a full ring ahead: skip it.
    if (strip_ring.first_whole(k, kLignesEmul) > k) continue;
    const int x = MaxEcranX + int(k % kLignesEmul);
    int j = 0;
    while (j < hauteur) {
      const bool on = rangee(ligne, j);
      int fin = j + 1;
      while (fin < hauteur && rangee(ligne, fin) == on) ++fin;
      setcolor(on ? WHITE : BLACK);
      line(x, MaxEcranY - 1 - j, x, MaxEcranY - fin);
      j = fin;
    }
  }
  // The strip is a ring: a red column after the newest line shows where it
  // wraps (what is right of the mark is older than what is left of it).
  if (nouvelles) {
    setcolor(RED);
    const int x = MaxEcranX + int(w % kLignesEmul);
    line(x, 0, x, MaxEcranY - 1);
  }
}

void INIT_VAR_IMPRIMANTE_DEBUT() {
  std::memset(Mot_Courbe, 0, sizeof Mot_Courbe);
  std::memset(Extremites, 0, sizeof Extremites);
  std::memset(Mot_Texte, 0, sizeof Mot_Texte);
  std::memset(Mot_Tete, 0, sizeof Mot_Tete);
  std::memset(Masque_Temp, 0, sizeof Masque_Temp);
  LayoutPapier.publish(LayoutPapier.spare());  // no graticule until a layout is built
  AvanceMoteur.store(0, rlx);
  AvancePapierRapide.store(0, rlx);
  TypeTracerEnCours.store(0, rlx);
  Inc_Point.store(1, rlx);
  Compteur_IT_Tete.store(0, rlx);
  Compteur_Point.store(0, rlx);
  SavPositionEntNumero.store(65535, rlx);
}

