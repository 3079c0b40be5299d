#include "paper/t_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "acquisition/unbuilt.h"
#include "core/depart.h"
#include "core/it_5ms.h"
#include "display/ficppm.h"
#include "display/textelcd.h"
#include "display/vecteurlcd.h"
#include "paper/envoietete.h"
#include "paper/layout.h"
#include "paper/moteur.h"
#include "paper/texteft.h"
#include "paper/tracemem.h"
#include "paper/tracetexte.h"
#include "paper/tracexy.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "platform/relaxed.h"
#include "remote/itf_ieee.h"
#include "trigger/alarme.h"
#include "trigger/declench.h"
#include "ui/afftxtc.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;

inline void poser_point(uint32_t* l, int d) {
  if (d >= 0 && d < 2048) l[d >> 5] |= 1u << (d & 31);
}
// Dots a..b (inclusive) set, word by word.
void poser_plage(uint32_t* l, int a, int b) {
  a = std::max(a, 0);
  b = std::min(b, 2047);
  if (a > b) return;
  const int wa = a >> 5, wb = b >> 5;
  const uint32_t ma = ~0u << (a & 31);
  const uint32_t mb = ~0u >> (31 - (b & 31));
  if (wa == wb) {
    l[wa] |= ma & mb;
    return;
  }
  l[wa] |= ma;
  for (int w = wa + 1; w < wb; ++w) l[w] = ~0u;
  l[wb] |= mb;
}
inline uint8_t& octet(uint32_t* l, int k) { return reinterpret_cast<uint8_t*>(l)[k]; }
// ORs a 32-dot text column whose top byte is at byte p (millimetre p).
void ou_colonne(uint32_t* l, int p, uint32_t w) {
  if (!w) return;
  int d0 = 8 * (p - 3);
  if (d0 < 0) {
    w >>= -d0;
    d0 = 0;
  }
  const int idx = d0 >> 5, sh = d0 & 31;
  if (idx >= 64) return;
  l[idx] |= w << sh;
  if (sh && idx + 1 < 64) l[idx + 1] |= w >> (32 - sh);
}

// Tick-side chart state.
uint8_t Epaisseur[kNbVoiesPapier];
uint8_t NbVoiesChartees = 0;
uint16_t ColTitre = 0, ColAnnot = 0, LongMaxAnnot = 0;
uint16_t PointsCm = 0;
uint8_t ColCm = 0, LongGraduation = 0;
char Graduation[8] = {};
uint32_t CompteurAnnot = 0;
int PositionEntNumero = 0;
uint32_t CourbeSauv[kMotsLigne], ExtremSauv[kMotsLigne], TexteSauv[kMotsLigne];
// The chart's relative clock (5 ms ticks within a second) belongs to the
// 5 ms tick; another thread asks for its reset with DemandeRazHorloge and
// the tick applies it before it counts again.
uint16_t CompteurHorloge = 0;
// Texts prepared by the background loop at chart start (the tick only
// copies them).
char TexteDateDepart[24] = {};
char TexteVitesse[48] = {};
char TexteTitreMemoire[120] = {};
// Channel labels: the charted channel being labelled (index in NoVoiesON)
// and the column of its label (0..47).
uint8_t StrNumeros[kNbVoiesPapier][3];
int EntNumero = 0, ColNumero = 0;
bool NumerosActifs = false;
// Note along the paper: its text (head character set), the next column and
// the marker points still to print.
uint8_t NoteTexte[32] = {};
uint16_t ColNote = 0, LongNote = 0;
uint8_t MarqueNote = 0;
uint8_t PointPair = 0;
// Background picture (copied at chart start; rows from the top down).
std::vector<uint8_t> ImageFond;
size_t LargeurImageFond = 0, RangsImageFond = 0, RangImage = 0;
}  // namespace

// Set when the armed chart has been started (by its own start test or by the
// trigger evaluation), so that it is started once.
std::atomic<uint8_t> TracerLance{0};
TickSection SectionTitre;

uint32_t Mot_Message[kLignesMessageMax][kMotsLigne];
std::atomic<uint32_t> PtLigneMess{0};
std::atomic<uint8_t> CurseursPapier{0};
std::atomic<int32_t> NiveauCurseurPapier[2] = {{-1}, {-1}};
std::atomic<int64_t> PointCurseurPapier[2] = {{-1}, {-1}};

uint16_t TabMinImprimante[kNbVoiesPapier], TabMaxImprimante[kNbVoiesPapier];
uint8_t DernPenteImprimante[kNbVoiesPapier];
uint16_t BufferValeurImprimante[16][43];
uint8_t CptEpaisseur = 0;
uint8_t NoVoiesON[kNbVoiesPapier + 1] = {255};
uint16_t ValGraLogDebImprimante = 0, ValGraLogOrImprimante = 0, ValeurVoieLogiqueImprimante = 0,
         AncienLogImprimante = 0;
uint8_t TitreTrace[kLongTitre];
uint16_t LongTitreTrace = 0;
uint8_t StrAnnotation[kNbVoiesPapier][42];
uint16_t Compteur_cm = 0;
std::atomic<uint8_t> CalculTitre{0}, CalculAnnot{0};
std::atomic<uint8_t> DureeTrace[3] = {};
std::atomic<uint8_t> DemandeRazHorloge{0};
std::atomic<uint8_t> RearmMemoire{0};  // RearmementPossible is acquisition control's
std::atomic<uint8_t> DemandeLanceTracer{0};
std::atomic<uint32_t> DecompteurDepartTracer{0}, DecompteurArretTracer{0};
std::atomic<uint8_t> Arret_Tracer_Chg_Tache{0};

// ---------------------------------------------------------------- per sample

namespace {
void min_max_imprimante() {
  if (Config.u8(cfg::ModeEnveloppe) == 1) {
    const int n = std::min(entree_maximum(), 36);
    for (int c = 0; c < n; ++c) {
      const uint16_t v = TabLecEntree[c].load(rlx);
      if (v > TabMaxImprimante[c]) {
        TabMaxImprimante[c] = v;
        DernPenteImprimante[c] = 1;
      }
      if (v < TabMinImprimante[c]) {
        TabMinImprimante[c] = v;
        DernPenteImprimante[c] = 0;
      }
    }
  }
  const uint16_t l = TabLecEntree[42].load(rlx);
  ValGraLogOrImprimante = uint16_t(ValGraLogOrImprimante | (ValGraLogDebImprimante ^ l));
  ValGraLogDebImprimante = l;
}
}  // namespace

// Per sample, in the 625 tick's loop, before the head's pass: a pass of the
// head's section of its own, so that a chart that starts (ARRET_MOTEUR, then
// attendre_tick_tete, then INIT_DATA_TETE) never writes these extremes while
// a sample that saw the motor running still does. Without a running motor,
// one relaxed look and nothing else.
void MIN_MAX_Imprimante() {
  if (!AvanceMoteur.load(rlx) || TypeTracerEnCours.load(rlx) != 1) return;
  SectionTete.enter();
  // The look inside the section (TickSection: sequentially consistent).
  if (AvanceMoteur.load(std::memory_order_seq_cst) && TypeTracerEnCours.load(std::memory_order_acquire) == 1)
    min_max_imprimante();
  SectionTete.leave();
}

// ---------------------------------------------------------------- per line

void CAL_VECTEURS_MIN_MAX() {
  const uint8_t prec = CptEpaisseur;
  CptEpaisseur = uint8_t((CptEpaisseur + 1) & 15);
  uint16_t* pt = BufferValeurImprimante[CptEpaisseur];
  if (MemoireEnTrace.load(std::memory_order_acquire)) {
    // Memory chart: the point comes from the ring; while the ring is empty
    // the previous point stays.
    if (!LIRE_POINT_MEM(pt)) std::memcpy(pt, BufferValeurImprimante[prec], sizeof BufferValeurImprimante[prec]);
    AncienLogImprimante = ValeurVoieLogiqueImprimante;
    ValeurVoieLogiqueImprimante = pt[42];
    return;
  }
  const bool env = Config.u8(cfg::ModeEnveloppe) == 1;
  const int n = std::min(entree_maximum(), 36);
  for (int c = 0; c < 36; ++c) {
    if (c >= n) {
      pt[c] = 0;
      continue;
    }
    uint16_t raw;
    if (env) {
      // Alternate extremes so that the envelope is drawn line after line.
      if (DernPenteImprimante[c]) {
        raw = TabMinImprimante[c];
        TabMinImprimante[c] = TabMaxImprimante[c];
      } else {
        raw = TabMaxImprimante[c];
        TabMaxImprimante[c] = TabMinImprimante[c];
      }
    } else {
      raw = TabLecEntree[c].load(rlx);
    }
    pt[c] = ConversionChart(c, raw);
  }
  FonctionsChart(pt);
  AncienLogImprimante = ValeurVoieLogiqueImprimante;
  ValeurVoieLogiqueImprimante = ValGraLogDebImprimante;
  pt[42] = ValeurVoieLogiqueImprimante;
}

void CALCUL_VECTEURS() {
  std::memset(Mot_Courbe, 0, sizeof Mot_Courbe);
  std::memset(Extremites, 0, sizeof Extremites);
  CAL_VECTEURS_MIN_MAX();
  const PaperLayout& L = layout_ligne();
  const int max_voies = VitMoteur.load(rlx) == 18 ? (L.LogiqueVisible ? 4 : 8) : kNbVoiesPapier;
  for (int k = 0; k < max_voies && NoVoiesON[k] != 255; ++k) {
    const int c = NoVoiesON[k];
    const int t = Epaisseur[c];
    const int base = 8 * L.PosEcrMin[c];
    const int large = L.PosEcrMax[c] - L.PosEcrMin[c];
    int lo = 1 << 30, hi = -1;
    for (int j = 0; j <= t; ++j) {
      const uint16_t v = BufferValeurImprimante[(CptEpaisseur - j) & 15][c];
      const int d = int(uint32_t(v) * uint32_t(large) / 8192u) + base;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    if (t > 1) {
      if (lo - t / 2 >= 0) lo -= t / 2;
      hi += t - t / 2;
    }
    if (lo == hi) hi += 1;
    hi = std::min(hi, 2047);
    if (NumerosActifs && k == EntNumero) PositionEntNumero = hi / 8;
    poser_point(Extremites, lo);
    poser_point(Extremites, hi);
    poser_plage(Mot_Courbe, lo + 1, hi);
  }
  if (GrisVecteur != ~0u)
    for (auto& w : Mot_Courbe) w &= GrisVecteur;
}

void VOIES_LOGIQUES_FT() {
  const PaperLayout& L = layout_ligne();
  if (!L.LogiqueVisible) return;
  const uint16_t change = uint16_t(ValGraLogOrImprimante | (ValeurVoieLogiqueImprimante ^ AncienLogImprimante));
  ValGraLogOrImprimante = 0;
  for (int i = 0; i < L.NbVoiesLogImprimante; ++i) {
    const int m = L.PosVoieLogMin[i] - 1, M = L.PosVoieLogMax[i] - 1;
    if (m < 0 || M > 255 || M <= m) continue;
    if (change & (1u << i)) {
      octet(Mot_Texte, m) |= 0xFE;
      octet(Mot_Texte, M) |= 0x7F;
      for (int b = m + 1; b < M; ++b) octet(Mot_Texte, b) = 0xFF;
    } else if (ValeurVoieLogiqueImprimante & (1u << i)) {
      octet(Mot_Texte, M) |= 0x40;
    } else {
      octet(Mot_Texte, m) |= 0x02;
    }
  }
}

namespace {
// Title, annotations and labels are printed again from the next point.
void reprendre_annotations() {
  ColTitre = 0;
  ColAnnot = 0;
  EntNumero = ColNumero = 0;
  NumerosActifs = Config.u8(cfg::TypeAnnotation) != 0 && Config.u8(cfg::ModeAnnotation) != 0;
  CalculTitre.store(1, rlx);  // the clock in the title moves on
}
}  // namespace

void NOTE_PAPIER(const char* texte) {
  char buf[32] = {};
  for (size_t i = 0; i + 1 < sizeof buf && texte[i]; ++i) buf[i] = texte[i];
  CALCUL_TEXTE_DOS(buf);
  LongNote = uint16_t(std::strlen(buf));
  std::memcpy(NoteTexte, buf, LongNote);
  ColNote = 0;
  MarqueNote = 2;
}

namespace {
// The marker across the chart, then one text column per point.
void note_ft() {
  if (MarqueNote) {
    --MarqueNote;
    poser_plage(Mot_Texte, 0, 8 * kOctetNote - 1);
    return;
  }
  if (ColNote < LongNote * 16) {
    ou_colonne(Mot_Texte, kOctetNote, colonne_police(NoteTexte[ColNote / 16], ColNote % 16) & GrisTexte);
    ++ColNote;
  }
}
}  // namespace

void TEXTES_FT() {
  // 0. A mark asked by an alarm: the title and annotations start again here.
  if (DemandeMarqueAlarme.exchange(0, std::memory_order_acq_rel)) reprendre_annotations();
  // 1. Title, beyond the chart (dots 2016..2047).
  if (ColTitre < LongTitreTrace * 16) {
    Mot_Texte[63] |= colonne_police(TitreTrace[ColTitre / 16], ColTitre % 16) & GrisTexte;
    ++ColTitre;
  }
  // 2. Centimetre numbers in byte 250.
  if (++PointsCm >= 80) {
    PointsCm = 0;
    ++Compteur_cm;
    char tmp[8];
    int n = 0;
    unsigned v = Compteur_cm;
    do {
      tmp[n++] = char('0' + v % 10);
      v /= 10;
    } while (v && n < 7);
    for (int i = 0; i < n; ++i) Graduation[i] = tmp[n - 1 - i];
    LongGraduation = uint8_t(n);
    ColCm = 0;
  }
  if (ColCm < LongGraduation * 4) {
    const int d = Graduation[ColCm / 4] - '0';
    octet(Mot_Texte, 250) |= MiniPoliceVer[4 * d + ColCm % 4];
    ++ColCm;
  }
  // 3. Annotations at each channel's position.
  if (Config.u8(cfg::ModeAnnotation) != 0 && ColAnnot < LongMaxAnnot * 16) {
    const int car = ColAnnot / 16, col = ColAnnot % 16;
    for (int k = 0; NoVoiesON[k] != 255; ++k) {
      const int c = NoVoiesON[k];
      const uint8_t ch = StrAnnotation[c][car];
      if (!ch) continue;
      ou_colonne(Mot_Texte, Config.u8(cfg::PosAnnotVoie + size_t(c)), colonne_police(ch, col) & GrisTexte);
    }
    ++ColAnnot;
  }
  AFF_NUMERO();
  // 5. Messages: one pre-rendered line per point, the last line first.
  if (const uint32_t n = PtLigneMess.load(std::memory_order_acquire); n > 0) {
    const uint32_t* l = Mot_Message[std::min<uint32_t>(n, kLignesMessageMax) - 1];
    for (int i = 0; i < kMotsLigne; ++i) Mot_Texte[i] |= l[i];
    PtLigneMess.store(n - 1, std::memory_order_release);
  }
  note_ft();
  AFF_TRIGGER_IMP();
  CURSEUR_PAPIER();
  AJOUT_LIGNE_BMP();
}

void AFF_NUMERO() {
  if (!NumerosActifs) {
    SavPositionEntNumero.store(65535, rlx);
    return;
  }
  if (EntNumero >= NbVoiesChartees || NoVoiesON[EntNumero] == 255) {
    NumerosActifs = false;
    SavPositionEntNumero.store(65535, rlx);
    return;
  }
  // Three characters of 16 columns in a frame (bits 0 and 31); the first
  // column and the last column of the third character are solid.
  const int c = NoVoiesON[EntNumero];
  uint32_t w;
  if (ColNumero == 0 || ColNumero == 47) w = 0xFFFFFFFFu;
  else w = colonne_police(StrNumeros[c][ColNumero / 16], ColNumero % 16) | 0x80000001u;
  ValeurAffNumero = w;
  SavPositionEntNumero.store(uint16_t(std::clamp(PositionEntNumero, 0, 4 * kMotsLigne - 4)), rlx);
  if (++ColNumero >= 48) {
    ColNumero = 0;
    ++EntNumero;
  }
}

void AFF_TRIGGER_IMP() {
  PointPair ^= 1;
  if (!PointPair) return;
  const PaperLayout& L = layout_ligne();
  for (int k = 0; k < NbVoiesChartees && NoVoiesON[k] != 255; ++k) {
    const int c = NoVoiesON[k];
    for (int s = 0; s < 2; ++s) poser_point(Mot_Texte, L.PointSeuil[c][s]);
  }
}

void CURSEUR_PAPIER() {
  if (!CurseursPapier.load(std::memory_order_acquire) || !MemoireEnTrace.load(rlx)) return;
  const int64_t point = int64_t(PtrLecPointsMem.load(rlx));
  if (Point_Reticule.load(rlx) & 4)
    for (auto& n : NiveauCurseurPapier) poser_point(Mot_Texte, n.load(rlx));
  for (auto& p : PointCurseurPapier)
    if (p.load(rlx) == point) Mot_Declenchement = 0xFFF00000u;
}

void AJOUT_LIGNE_BMP() {
  if (RangImage >= RangsImageFond) return;
  // Rows are kept bottom-up, as in the file: the top row is the last.
  const uint8_t* rang = ImageFond.data() + (RangsImageFond - 1 - RangImage) * LargeurImageFond;
  const size_t n = std::min<size_t>(LargeurImageFond, 4 * kMotsLigne);
  for (size_t j = 0; j < n; ++j) octet(Mot_Texte, int(j)) |= uint8_t(~rang[j]);
  ++RangImage;
}

void OUVRIR_IMAGE_FOND() {
  ImageFond.clear();
  LargeurImageFond = RangsImageFond = RangImage = 0;
  if (!Config.u8(cfg::BMPDirect)) return;
  OUVERTURE_FICHIER_BMP();
  if (!ValiditeBMP || VraiHauteurBMP <= 0 || LargeurBMP <= 0) return;
  const size_t largeur = size_t(VraiHauteurBMP);
  const size_t rangs = std::min(size_t(LargeurBMP), TabBMP.size() / largeur);
  ImageFond.assign(TabBMP.begin(), TabBMP.begin() + long(rangs * largeur));
  LargeurImageFond = largeur;
  RangsImageFond = rangs;
}

size_t rangs_image_fond_restants() { return RangsImageFond - std::min(RangImage, RangsImageFond); }

void FERMER_IMAGE_FOND() {
  RangsImageFond = RangImage = 0;
}

int AJOUT_MESSAGE_PAPIER(const char* texte) {
  if (PtLigneMess.load(std::memory_order_acquire) != 0) return 3;  // the previous message is printing
  char buf[kLignesMessageMax / 16 + 1];
  std::snprintf(buf, sizeof buf, "%s", texte);
  CALCUL_TEXTE_DOS(buf);
  const size_t n = std::strlen(buf);
  // Column j of the text is printed on the (j+1)-th point: stored from the
  // end, since the tick takes the last line first.
  const uint32_t lignes = uint32_t(n * 16);
  for (uint32_t j = 0; j < lignes; ++j) {
    uint32_t* l = Mot_Message[lignes - 1 - j];
    std::memset(l, 0, 4 * kMotsLigne);
    ou_colonne(l, kOctetMessage, colonne_police(uint8_t(buf[j / 16]), int(j % 16)));
  }
  PtLigneMess.store(lignes, std::memory_order_release);
  return 0;
}

void TEST_DECL_ANNOT() {
  if (Config.u8(cfg::ModeAnnotation) != 3) return;
  const uint32_t periode = uint32_t(std::max<uint8_t>(Config.u8(cfg::AnnotParam2), 1)) * 80u;
  if (++CompteurAnnot >= periode) {
    CompteurAnnot = 0;
    reprendre_annotations();
  }
}

void LIGNE_TRACE_DIRECT(uint8_t nouveau_point) {
  if (nouveau_point) {
    Point_Reticule.store(uint8_t((Point_Reticule.load(rlx) + 1) % 80), rlx);
    CALCUL_VECTEURS();
    VOIES_LOGIQUES_FT();
    TEXTES_FT();
    TEST_DECL_ANNOT();
    std::memcpy(CourbeSauv, Mot_Courbe, sizeof CourbeSauv);
    std::memcpy(ExtremSauv, Extremites, sizeof ExtremSauv);
    std::memcpy(TexteSauv, Mot_Texte, sizeof TexteSauv);
  } else {
    // The second line of a data point prints the same layers.
    std::memcpy(Mot_Courbe, CourbeSauv, sizeof CourbeSauv);
    std::memcpy(Extremites, ExtremSauv, sizeof ExtremSauv);
    std::memcpy(Mot_Texte, TexteSauv, sizeof TexteSauv);
  }
  CONTROLE_PUISSANCE();
}

// The XY plot prints its picture line by line; text listing, title block,
// text blocks and scale labels print their text lines.
void LIGNE_AUTRE_TRACE(uint8_t type) {
  if (type == 2) LIGNE_XY();
  else if (type >= 3 && type <= 5) TRACER_TEXTE();
}

void reset_compteurs_chart() {
  Point_Reticule.store(79, rlx);  // the first point takes entry 0
  Compteur_cm = 0;
  PointsCm = 0;
  ColCm = 0;
  LongGraduation = 0;
  ColTitre = 0;
  ColAnnot = 0;
  CompteurAnnot = 0;
  ColNote = LongNote = 0;
  MarqueNote = 0;
  EntNumero = ColNumero = 0;
  NumerosActifs = Config.u8(cfg::TypeAnnotation) != 0 && Config.u8(cfg::ModeAnnotation) != 0;
  PointPair = 0;
  RangImage = 0;
  DemandeRazHorloge.store(1, std::memory_order_release);
}

// ---------------------------------------------------------------- strings

void INIT_CHAINE_TITRE() {
  char buf[kLongTitre + 1];
  size_t n = 0;
  auto ajout = [&](const char* s) {
    while (*s && n < kLongTitre) buf[n++] = *s++;
  };
  buf[n++] = char(138);
  if (cfb::TracerMemoire.get() == 1) {
    ajout(TexteTitreMemoire);
  } else if (Config.u8(cfg::DateChart) == 1) {
    char h[12];
    // A reset not yet applied by the tick reads as the start of the chart.
    const bool raz = DemandeRazHorloge.load(std::memory_order_acquire) != 0;
    auto champ = [&](int i) { return raz ? 0u : unsigned(DureeTrace[i].load(rlx)) % 100u; };
    std::snprintf(h, sizeof h, "%02u:%02u:%02u", champ(0), champ(1), champ(2));
    ajout(h);
  } else {
    ajout(TexteDateDepart);
  }
  if (cfb::TracerMemoire.get() != 1) {
    ajout(" ");
    ajout(TexteVitesse);
  }
  char titre[125];
  Config.read_bytes(cfg::TitreChart, titre, 124);
  titre[124] = '\0';
  ajout(titre);
  while (n > 0 && buf[n - 1] == ' ') --n;
  buf[n] = '\0';
  CALCUL_TEXTE_DOS(buf);
  std::memcpy(TitreTrace, buf, n);
  LongTitreTrace = uint16_t(n);
}

void INIT_CHAINE_ANNOT() {
  LongMaxAnnot = 0;
  for (int c = 0; c < kNbVoiesPapier; ++c) {
    char buf[64];
    const std::string court = Mess_Voie(c);
    std::string nom;
    if (Config.u8(cfg::AnnotParam3)) nom = cfg::NomVoie.text(size_t(c));
    std::snprintf(buf, sizeof buf, "%c%s:%s%s", char(138), court.c_str(), nom.c_str(), nom.empty() ? "" : ":");
    size_t n = std::strlen(buf);
    while (n > 0 && buf[n - 1] == ' ') buf[--n] = '\0';
    if (n > 41) buf[n = 41] = '\0';
    CALCUL_TEXTE_DOS(buf);
    std::memset(StrAnnotation[c], 0, sizeof StrAnnotation[c]);
    std::memcpy(StrAnnotation[c], buf, n);
    LongMaxAnnot = std::max<uint16_t>(LongMaxAnnot, uint16_t(n));
    char num[8];
    std::snprintf(num, sizeof num, "%-3.3s", court.c_str());
    CALCUL_TEXTE_DOS(num);
    std::memcpy(StrNumeros[c], num, 3);
  }
}

void INIT_CHAINES_TETE() {
  // The tick reads these texts while it builds the title: it stays out of
  // them from here until the chart is launched (TickSection).
  TracerLance.store(0, std::memory_order_seq_cst);
  SectionTitre.wait_out();
  // Texts that need the calendar or the message tables: built here, in the
  // background loop, once per chart.
  const time_t t = time_t(clock_now().sec);
  struct tm lt;
  localtime_r(&t, &lt);
  std::snprintf(TexteDateDepart, sizeof TexteDateDepart, "%02d/%02d/%02d %02d:%02d:%02d", lt.tm_mday % 100,
                (lt.tm_mon + 1) % 100, lt.tm_year % 100, lt.tm_hour % 100, lt.tm_min % 100, lt.tm_sec % 100);
  const uint8_t v = Config.u8(cfg::VitessePapier);
  const std::string vit = CALCUL_VITESSE(v);
  std::snprintf(TexteVitesse, sizeof TexteVitesse, "%s", vit.c_str());
  if (cfb::TracerMemoire.get() == 1) std::snprintf(TexteTitreMemoire, sizeof TexteTitreMemoire, "%s", titre_tracer_mem().c_str());
  INIT_CHAINE_TITRE();
  INIT_CHAINE_ANNOT();
}

namespace {
// Tick side: a reset asked for by another thread.
void appliquer_raz_horloge() {
  if (!DemandeRazHorloge.load(rlx) || !DemandeRazHorloge.exchange(0, std::memory_order_acquire)) return;
  CompteurHorloge = 0;
  for (auto& d : DureeTrace) d.store(0, rlx);
}
}  // namespace

void INC_HORLOGE_RELATIVE() {
  appliquer_raz_horloge();
  if (Config.u8(cfg::DateChart) != 1) return;
  if (++CompteurHorloge >= 200) CompteurHorloge = 0;
  if (CompteurHorloge != 100) return;
  // Only the tick writes the clock; the title builders read it whole fields.
  auto avance = [](std::atomic<uint8_t>& d, uint8_t fin) {
    const uint8_t v = uint8_t(d.load(rlx) + 1);
    d.store(v >= fin ? 0 : v, rlx);
    return v >= fin;
  };
  if (avance(DureeTrace[2], 60) && avance(DureeTrace[1], 60)) avance(DureeTrace[0], 24);
}

// 5 ms tick, while a chart is armed or running.
void CALC_CHAINES_TETE() {
  appliquer_raz_horloge();
  TEST_DECL_TRACER_5msec();
  TEST_DECL_TEXTE();
  if (ConfBase.u8(cfb::TracerEnCours) == 1) INC_HORLOGE_RELATIVE();
  // The title line is built from texts the background loop prepares when a
  // chart starts: only once that chart has been launched.
  SectionTitre.enter();
  if (TracerLance.load(std::memory_order_seq_cst) && CalculTitre.exchange(0, rlx)) INIT_CHAINE_TITRE();
  SectionTitre.leave();
}

void TEST_DECL_TRACER_5msec() {
  const uint8_t etat = ConfBase.u8(cfb::TracerEnCours);
  const uint32_t maintenant = CompteurTemps_5ms.load(rlx);
  if (etat == 2 && !DemandeLanceTracer.load(rlx)) {
    bool depart = false;
    switch (Config.u8(cfg::TypeDeclDepart)) {
      case 1: depart = TEST_DECL_DEPART_TRACER() != 0; break;
      case 2: depart = maintenant > DecompteurDepartTracer.load(rlx); break;
      default: depart = true; break;  // manual and automatic: at once
    }
    if (depart) DemandeLanceTracer.store(1, std::memory_order_release);
  } else if (etat == 1 && TypeTracerEnCours.load(rlx) == 1) {
    bool arret = false;
    switch (Config.u8(cfg::TypeDeclArret)) {
      case 1: arret = TEST_DECL_ARRET_TRACER() != 0; break;
      case 2: arret = maintenant > DecompteurArretTracer.load(rlx); break;
      case 3: arret = Compteur_Point.load(rlx) >= 80u * Config.u8(cfg::LongueurArret); break;
      default: break;
    }
    if (arret) {
      RearmementPossible.store(uint8_t(REARM_POSSIBLE() != 0), rlx);
      Arret_Tracer_Chg_Tache.store(1, std::memory_order_release);
    }
  }
}

// ---------------------------------------------------------------- graticule

namespace {
void pt_ret(uint32_t* motif, int dot) { poser_point(motif, dot); }

void INIT_RET_ECRAN(PaperLayout& L, int bas, int haut) {
  uint32_t* ret_10mm = L.motifs[PaperLayout::kRet10mm];
  uint32_t* ret_5mm = L.motifs[PaperLayout::kRet5mm];
  uint32_t* ret_1mm = L.motifs[PaperLayout::kRet1mm];
  uint32_t* ret_05mm = L.motifs[PaperLayout::kRet05mm];
  if (haut <= bas) return;
  const int W = haut - bas;
  const int decal = (W & 1) ? 4 : 0;  // odd width: centre on a whole dot
  const int centre = 4 * (bas + haut);
  const uint8_t kind = Config.u8(cfg::TypeReticule);
  const bool grossier = Config.u8(cfg::ReticuleOption) == 1;
  auto mm = [&](int m, int bit) { return 8 * m + bit - 1 + decal; };
  if (kind == 0) return;
  if (kind == 1 || kind == 2) {
    const int pas_centre = kind == 1 ? 40 : 80;
    for (int m = bas; m < haut; ++m) {
      if (!grossier) {
        pt_ret(ret_10mm, mm(m, 1));
        pt_ret(ret_10mm, mm(m, 5));
        pt_ret(ret_5mm, mm(m, 1));
        if (kind == 1) pt_ret(ret_5mm, mm(m, 5));
        pt_ret(ret_1mm, mm(m, 1));
      } else {
        pt_ret(ret_10mm, mm(m, 1));
        if (kind == 1) pt_ret(ret_5mm, mm(m, 1));
      }
    }
    for (int d = centre; d >= 8 * bas; d -= pas_centre)
      for (int s : {d, 2 * centre - d}) {
        if (!grossier) {
          pt_ret(ret_05mm, s);
        } else {
          pt_ret(ret_1mm, s);
          if (kind == 2) pt_ret(ret_5mm, s);
        }
      }
  } else if (kind == 3) {
    const int D = W >= 125 ? 20 : W >= 60 ? 10 : 4;
    const int m = W / D;
    const int sub = m >= 6 ? 20 : m == 5 ? 10 : m == 4 ? 6 : 4;
    for (int k = 0; k <= D; ++k) {
      const int d = 8 * bas + k * 8 * W / D;
      pt_ret(ret_10mm, d);
      pt_ret(ret_5mm, d);
      pt_ret(ret_1mm, d);
      if (!grossier) pt_ret(ret_05mm, d);
    }
    for (int j = 0; j <= D * sub; ++j) {
      const int d = 8 * bas + j * 8 * W / (D * sub);
      pt_ret(ret_10mm, d);
      if (!grossier && (j & 1) == 0) {
        pt_ret(ret_1mm, d);
        pt_ret(ret_5mm, d);
      }
    }
  }
  for (uint32_t* motif : {ret_10mm, ret_5mm, ret_1mm, ret_05mm}) {
    pt_ret(motif, centre);
    pt_ret(motif, centre - 1);
    pt_ret(motif, 8 * bas);
    pt_ret(motif, 8 * haut - 1);
  }
}
}  // namespace

Snapshot<PaperLayout> LayoutPapier;

void INITIALISATION_DES_RETICULES() {
  // While the paper runs a chart a settings change takes effect at the next
  // chart start (which rebuilds the layout). The layout is built into a copy
  // the head does not hold and published whole, so the head never sees a
  // half-built one, whenever this runs.
  if (AvanceMoteur.load(std::memory_order_acquire) && TypeTracerEnCours.load(rlx) != 0) return;
  PaperLayout& L = LayoutPapier.spare();
  const int H = std::clamp<int>(HautReticPapierTotalmm, 10, 255);
  tReticEcran z{};
  Config.read_bytes(cfg::ZonesPapier, &z, sizeof z);
  const int nz = std::clamp<int>(z.NbZones, 1, 42);
  const bool miroir = Config.u8(cfg::InitReticules) == 0;
  auto bord = [&](int zone, int* bas, int* haut) {
    int b = std::clamp<int>(z.Bas[zone], 0, H), h = std::clamp<int>(z.Haut[zone], 0, H);
    if (h <= b) {
      b = 0;
      h = H;
    }
    if (miroir) {
      const int nb = H - h, nh = H - b;
      b = nb;
      h = nh;
    }
    *bas = b;
    *haut = h;
  };
  for (int c = 0; c < kNbVoiesPapier; ++c) {
    int zone = z.ZoneVoie[c];
    if (zone < 1 || zone > nz) zone = 1;
    int b, h;
    bord(zone - 1, &b, &h);
    L.PosEcrMin[c] = uint8_t(b);
    L.PosEcrMax[c] = uint8_t(h);
  }
  // Logic bands stacked from the bottom of the chart.
  L.LogiqueVisible = Config.u8(cfg::ValidLogique);
  L.NbVoiesLogImprimante = uint8_t(std::clamp<int>(Config.u8(cfg::NbVoiesLogiques), 1, 16));
  const int hauteur = std::clamp<int>(Config.u8(cfg::HauteurLogique), 3, H);
  const int bande = std::max(hauteur / L.NbVoiesLogImprimante, 2);
  for (int i = 0; i < 16; ++i) {
    L.PosVoieLogMin[i] = uint16_t(i * bande + 1);
    L.PosVoieLogMax[i] = uint16_t((i + 1) * bande);
  }
  uint32_t* ret_10mm = L.motifs[PaperLayout::kRet10mm];
  uint32_t* ret_5mm = L.motifs[PaperLayout::kRet5mm];
  uint32_t* ret_1mm = L.motifs[PaperLayout::kRet1mm];
  uint32_t* ret_05mm = L.motifs[PaperLayout::kRet05mm];
  for (int zone = 0; zone < nz; ++zone) {
    int b, h;
    bord(zone, &b, &h);
    INIT_RET_ECRAN(L, b, h);
  }
  if (L.LogiqueVisible)
    for (int i = 0; i < L.NbVoiesLogImprimante; ++i)
      for (uint32_t* m : {ret_10mm, ret_5mm, ret_1mm, ret_05mm}) pt_ret(m, 8 * L.PosVoieLogMax[i] - 1);
  // Threshold marks: the dot of each threshold in use within its channel's
  // window.
  for (int c = 0; c < kNbVoiesPapier; ++c)
    for (int k = 0; k < 2; ++k) {
      L.PointSeuil[c][k] = -1;
      if (!cfg::ValidSeuil.get(2 * size_t(c) + size_t(k))) continue;
      const float mn = load_relaxed(MinVoie[c]), mx = load_relaxed(MaxVoie[c]);
      const float n = mx != mn ? (cfg::SeuilVoie.get(2 * size_t(c) + size_t(k)) - mn) / (mx - mn) : -1.0f;
      if (!(n >= 0.0f && n <= 1.0f)) continue;
      const uint32_t code = uint32_t(std::min(n * 65536.0f, 65535.0f));
      L.PointSeuil[c][k] = int16_t(code * uint32_t(L.PosEcrMax[c] - L.PosEcrMin[c]) / 8192u + 8u * L.PosEcrMin[c]);
    }
  for (int k = 0; k < 80; ++k) {
    PaperLayout::Motif p = PaperLayout::kRet0mm;
    if (k < 2) p = PaperLayout::kRet10mm;
    else if (k == 40 || k == 41) p = PaperLayout::kRet5mm;
    else if ((k % 8 == 0 || k % 8 == 1)) p = PaperLayout::kRet1mm;
    else if (k % 8 == 4 || k % 8 == 5) p = PaperLayout::kRet05mm;
    L.TableauReticulePapier[k] = p;
  }
  LayoutPapier.publish(L);
}

// ---------------------------------------------------------------- life cycle

void INIT_DATA_TETE() {
  const int n = std::min(entree_maximum(), 36);
  for (int c = 0; c < 36; ++c) {
    const uint16_t v = c < n ? TabLecEntree[c].load(rlx) : 0;
    TabMinImprimante[c] = TabMaxImprimante[c] = v;
    DernPenteImprimante[c] = 0;
  }
  ValGraLogDebImprimante = TabLecEntree[42].load(rlx);
  ValGraLogOrImprimante = 0;
  ValeurVoieLogiqueImprimante = AncienLogImprimante = ValGraLogDebImprimante;
  CAL_VECTEURS_MIN_MAX();
  for (auto& pt : BufferValeurImprimante) std::memcpy(pt, BufferValeurImprimante[CptEpaisseur], sizeof pt);
  ValeurVoieLogiqueImprimante = AncienLogImprimante = ValGraLogDebImprimante;
}

void preparer_voies_chart(const tOnOff& set) {
  int k = 0;
  for (int c = 0; c < kNbVoiesPapier; ++c) {
    if (c < 36 && !input_exists(c)) continue;
    if (!TST_B_ONOFF(set, unsigned(c))) continue;
    NoVoiesON[k++] = uint8_t(c);
    Epaisseur[c] = uint8_t(std::clamp<int>(Config.u8(cfg::EpaisseurVoie + size_t(c)), 1, 8));
  }
  NoVoiesON[k] = 255;
  NbVoiesChartees = uint8_t(k);
}

namespace {
void preparer_voies() { preparer_voies_chart(Config.get<tOnOff>(cfg::OnOffEcran)); }

uint32_t ticks_5ms(const size_t champ) {
  const uint32_t s = uint32_t(Config.u8(champ)) * 3600u + uint32_t(Config.u8(champ + 1)) * 60u + Config.u8(champ + 2);
  return s * 200u;
}

void regler_vitesse(uint8_t v) {
  VitMoteur.store(v, rlx);
  INIT_MOTEUR();
}
}  // namespace

int REARM_POSSIBLE() {
  const uint8_t dep = Config.u8(cfg::TypeDeclDepart);
  if (Config.u8(cfg::TypeDeclArret) != 0 && (dep == 1 || dep == 2)) return Config.u8(cfg::ModeRearm);
  return 0;
}

std::atomic<uint32_t> NombreDepartsTracer{0};

void INIT_TRACER() {
  TracerLance.store(0, rlx);
  AvancePapierRapide.store(0, rlx);  // a new chart ends the previous feed
  OnAEuLeTrigger.store(0, rlx);
  RearmMemoire.store(1, rlx);
  DemandeLanceTracer.store(0, rlx);
  ARRET_MOTEUR();
  attendre_tick_tete();
  ConfBase.set_u8(cfb::TracerEnCours, 2);
  cfb::TracerEnCours.save_all();
  NombreDepartsTracer.fetch_add(1, rlx);
  preparer_voies();
  INITIALISATION_DES_RETICULES();
  RESET_COMPTEUR();
  FERMER_IMAGE_FOND();
  INIT_DATA_TETE();
  INIT_CHAINES_TETE();
  const uint32_t maintenant = CompteurTemps_5ms.load(rlx);
  DecompteurDepartTracer.store(maintenant + ticks_5ms(cfg::HeureDepart), rlx);
  TypeTracerEnCours.store(Config.u8(cfg::TracerTexte) ? 3 : 1, rlx);
  const uint8_t dep = Config.u8(cfg::TypeDeclDepart);
  const uint8_t base = Config.u8(cfg::VitBase);
  // A text listing starts its own output when it is launched.
  if ((dep == 1 || dep == 2) && base <= VitMax && Config.u8(cfg::VitessePapierExt) == 0 && !Config.u8(cfg::TracerTexte))
    regler_vitesse(base);
}

void LANCE_TRACER() {
  DemandeLanceTracer.store(0, rlx);
  AvancePapierRapide.store(0, rlx);
  ConfBase.set_u8(cfb::TracerEnCours, 1);
  cfb::TracerEnCours.save_all();
  OnAEuLeTrigger.store(1, rlx);
  INIT_CPT_EXT();
  SET_SRQ_ALARM(1);
  ARRET_MOTEUR();
  attendre_tick_tete();
  INIT_DATA_TETE();
  RESET_COMPTEUR();
  OUVRIR_IMAGE_FOND();
  CalculTitre.store(1, rlx);
  DecompteurArretTracer.store(CompteurTemps_5ms.load(rlx) + ticks_5ms(cfg::HeureArret), rlx);
  uint8_t v = Config.u8(cfg::VitessePapier);
  if (Config.u8(cfg::VitessePapierExt)) v = 13;
  if (v > VitMax) v = VitMax;
  Mot_Declenchement = 0xF000F000u;  // start mark
  if (Config.u8(cfg::TracerTexte)) {
    VitMoteur.store(v, rlx);
    LANCEMENT_TEXTE(0);
  } else {
    TypeTracerEnCours.store(1, rlx);
    regler_vitesse(v);
  }
  // Publishes the chart's texts (prepared by INIT_TRACER) to the tick.
  TracerLance.store(1, std::memory_order_release);
}

void ARRET_TRACER() {
  const uint8_t type_avant = TypeTracerEnCours.load(rlx);
  ComAcq.set_word(32, ComAcq.word(32) | 4u);
  const uint8_t avant = ConfBase.u8(cfb::TracerEnCours);
  ConfBase.set_u8(cfb::TracerEnCours, 0);
  TracerLance.store(0, rlx);
  cfb::TracerEnCours.save_all();
  DemandeLanceTracer.store(0, rlx);
  ARRET_MOTEUR();
  TypeTracerEnCours.store(0, rlx);
  if (avant == 0) return;
  if (TEST_ETAT_ERREUR_PAPIER() != 0) return;
  // The chart boundary option closes a chart with its scale labels.
  if (avant == 1 && type_avant == 1 && Config.u8(cfg::BordureChart) == 1 && IMPRIME_BORNES() == 0) return;
  AVANCE_PAPIER_FIN_TRACE();
}

void ARRET_TRACER_PAR_AUXIL() {
  if (DemandeLanceTracer.load(std::memory_order_acquire) && ConfBase.u8(cfb::TracerEnCours) == 2) LANCE_TRACER();
  if (DemandeBlocTexte.exchange(0, std::memory_order_acquire) && ConfBase.u8(cfb::TracerEnCours) == 1 &&
      TypeTracerEnCours.load(rlx) == 3)
    LANCEMENT_TEXTE(1);
  // Once the end feed is done, a rearm arms the next chart.
  if (RearmementPossible.load(rlx) && ConfBase.u8(cfb::TracerEnCours) == 0 && !AvanceMoteur.load(rlx)) {
    RearmementPossible.store(0, rlx);
    INIT_TRACER();
  }
}

// The trigger evaluation met the chart's start condition in the 5 ms tick:
// the background loop starts the paper (once, whichever side saw it first).
void LANCE_TRIGGER_AUXIL() {
  if (LanceTriggerAuxil.exchange(0, std::memory_order_acquire) && ConfBase.u8(cfb::TracerEnCours) != 0 &&
      !TracerLance.load(rlx))
    LANCE_TRACER();
}

void TRACER_DIRECT() {
  switch (ConfBase.u8(cfb::TracerEnCours)) {
    case 0: INIT_TRACER(); break;
    case 1:
      RearmementPossible.store(0, rlx);
      ARRET_TRACER();
      break;
    default: LANCE_TRACER(); break;
  }
}

void T_TRACER() {
  // The chart key during a memory chart ends that chart.
  if (DemandeTracerMem.load(std::memory_order_acquire) != 0) {
    ArretForceTracerMem.store(1, rlx);
    return;
  }
  // The recording modes start the acquisition, and stop it while it runs
  // (the ending state finishes on its own).
  if (Config.u8(cfg::ModeMemoire) || Config.u8(cfg::ModeFichier)) {
    const uint8_t etat = etat_acquisition();
    if (etat == 0) T_ACQUISITION();
    else if (etat != 5) ABORT_ACQUIS();
    return;
  }
  TRACER_DIRECT();
}

// A speed setting changed: a running chart takes it at once.
void CHANGER_VITESSE_EN_COURS() {
  if (AvancePapierRapide.load(rlx) || DemandeAvanceMoteur.load(rlx)) return;
  const uint8_t etat = ConfBase.u8(cfb::TracerEnCours);
  if (etat == 1 && TypeTracerEnCours.load(rlx) == 1) {
    uint8_t v = Config.u8(cfg::VitessePapierExt) ? 13 : Config.u8(cfg::VitessePapier);
    if (v > VitMax) v = VitMax;
    INIT_CPT_EXT();
    CalculTitre.store(1, rlx);
    regler_vitesse(v);
  } else if (etat == 2) {
    const uint8_t base = Config.u8(cfg::VitBase);
    if (base <= VitMax && Config.u8(cfg::VitessePapierExt) == 0)
      regler_vitesse(base);
    else
      ARRET_MOTEUR();
  }
}

void INIT_POSITION_ANNOT() {
  if (AnnotReglable) return;
  tReticEcran z{};
  Config.read_bytes(cfg::ZonesPapier, &z, sizeof z);
  const int H = std::clamp<int>(HautReticPapierTotalmm, 10, 255);
  const int nz = std::clamp<int>(z.NbZones, 1, 42);
  for (int c = 0; c < kNbVoiesPapier; ++c) {
    int zone = z.ZoneVoie[c];
    if (zone < 1 || zone > nz) zone = 1;
    int haut = z.Haut[zone - 1];
    if (haut <= z.Bas[zone - 1] || haut > H) haut = H;
    cfg::PosAnnotVoie.set(size_t(c), uint8_t(std::clamp(haut - 1, 4, H)));
  }
  cfg::PosAnnotVoie.save_all();
}
