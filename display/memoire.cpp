// Memory block view: block choice, span, window and the column table.
#include "display/memoire.h"
#include "config/settings_events.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/modif_en.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "display/curseur.h"
#include "display/reticlcd.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "display/vue_memoire.h"
#include "records/entete.h"

int64_t AdrDebutVue = 0, AdrFinVue = 0;
int64_t LongueurVue = 0;
int64_t NbVoieVue = 1;
int64_t DepartAcquisition = 0, FinAcquisition = 0;
int64_t DepartTracer = 0, LongueurAcq = 1, NombreEchAcq = 1, LongueurTracer = 1;
double Duree_Fenetre_Max = cMaxFenetre;
double BDT_CurseurMem = 0;
int PointeurCycliqueMem = -1;
const tBlocCourant* entete_vue = &BlocCourant;
uint16_t TabCycRef[1000 * 43];
uint8_t BanqueASortirIHM = 1;
uint8_t VueMemoireActive = 0;
int ColonneGrosFichier = -1;
uint8_t OnAuraiDuEcrire = 0;

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr int L = kLongueurCycMax;  // columns of the view's table
constexpr int64_t kGrosFichier = 10000;  // frames above which a record is built across passes

// Reference table being built (1) or the main one (0), for the pass work.
int ref_en_cours = 0;

bool fichier() { return ModeRecuperationFichierREC.load(rlx) == 2; }

// TabCyclique is also the live chart's ring: its fast-thread writer is
// stopped (FreezeEcran) while the view is shown, but every access keeps the
// relaxed atomic rule of the ring.
void ecrire_mot(int ref, size_t i, uint16_t v) {
  if (ref)
    TabCycRef[i] = v;
  else
    std::atomic_ref<uint16_t>(TabCyclique[i]).store(v, rlx);
}

int64_t wrap(int64_t w) {
  const int64_t taille = AdrFinVue - AdrDebutVue;
  if (taille <= 0) return w;
  if (w >= AdrFinVue) w = AdrDebutVue + (w - AdrDebutVue) % taille;
  if (w < AdrDebutVue) w = AdrFinVue - (AdrDebutVue - w) % taille;
  if (w >= AdrFinVue) w = AdrDebutVue;
  return w;
}

tOnOff ensemble_bloc() { return bloc_vue().get<tOnOff>(bloc::OnOff); }

int64_t trames_par_bloc() { return std::max<int64_t>(LongueurVue, 1); }

double largeur_sure(double w) { return std::isfinite(w) && w >= 1.0 ? w : 1.0; }

void sauver_fenetre() {
  // Only finite values ever reach the settings.
  double d = cfb::DebutFenetre.get(), w = cfb::LargeurFenetre.get();
  if (!std::isfinite(d)) d = 0;
  if (!std::isfinite(w)) w = cMaxFenetre;
  cfb::DebutFenetre.set(d);
  cfb::LargeurFenetre.set(w);
  SAUVE_CONFIG(cfb::DebutFenetre);
  SAUVE_CONFIG(cfb::LargeurFenetre);
}
}  // namespace

const tBlocCourant& bloc_vue() { return *entete_vue; }

int drapeau_circulaire() {
  if (fichier()) return 0;  // a record's data runs from word 0 in order
  const uint8_t e = bloc_vue().u8(bloc::Etat);
  return e <= 2 ? e : 0;
}

double periode_bloc_us() {
  return double(bloc_vue().get<uint32_t>(bloc::Periode));
}

void CALBANQUE() {
  const int der = DerniereBanque.load(rlx);
  int nb = NbBanqueSortie.load(rlx);
  if (nb > der) nb = der;
  NbBanqueSortie.store(uint8_t(nb), rlx);
  int b = nb;
  if (TourCompletDesBanques.load(rlx)) {
    // Block 0 is the bank after the one being filled: the oldest kept.
    const uint8_t enc = BanqueEnCours.load(rlx);
    const int n = der + 1;
    b = ((nb + (enc == 255 ? 0 : enc) - der) % n + n) % n;
  }
  BanqueSort.store(uint8_t(b), rlx);
  BanqueASortirIHM = uint8_t(nb + 1);
}

namespace {
// A header whose channels all carry a usable scale (a block made without a
// setup has none, and keeps the conversion of the moment).
bool echelles_valides(const tOnOff& set) {
  for (unsigned c = 0; c < 36; ++c) {
    if (!TST_B_ONOFF(set, c)) continue;
    const float s = BlocCourant.get<float>(bloc::Calibre + 4 * size_t(c));
    if (!std::isfinite(s) || !(s > 0.0f)) return false;
  }
  return true;
}
}  // namespace

void RECUP_CONFIG_MEM(int banque, int restaure_types) {
  entete_vue = &BlocCourant;
  if (!fichier() && banque >= 0 && banque < kNbDescripteurs) {
    // While an acquisition runs BlocCourant is its header: the view reads
    // the saved copy in place.
    if (etat_acquisition() == 0)
      for (size_t i = 0; i < kTailleBloc; ++i) BlocCourant.set_u8(i, SauveDefbloc[banque].u8(i));
    else
      entete_vue = &SauveDefbloc[banque];
  }
  const tOnOff set = ensemble_bloc();
  int64_t n = 0;
  for (unsigned c = 0; c < 36; ++c) n += TST_B_ONOFF(set, c) ? 1 : 0;
  if (bloc_vue().u8(bloc::Logique) || n == 0) ++n;
  NbVoieVue = n;
  if (fichier()) {
    // A record: data from word 0 to the end of its data words (header 816).
    AdrDebutVue = 0;
    AdrFinVue = int64_t(bloc_vue().get<uint64_t>(bloc::Longueur));
    if (AdrFinVue < 0) AdrFinVue = 0;
    AdrFinVue -= AdrFinVue % n;
    LongueurVue = AdrFinVue / n;
    DepartAcquisition = 0;
    FinAcquisition = AdrFinVue;
  } else {
    const tBanque r = CALCUL_BANQUE(Total_Acquisition_IHM.load(rlx), std::max(banque, 0), NbBanqueAcqui.load(rlx),
                                    unsigned(n));
    AdrDebutVue = r.debut;
    AdrFinVue = r.fin;
    LongueurVue = r.longueur;
  }
  // The block converts with the channel types and scales saved with it,
  // not with the setup of the moment.
  const uint16_t vm = ValidMem.load(rlx);
  if (restaure_types == 1 && etat_acquisition() == 0 && (vm == 1234 || vm == 4321) && echelles_valides(set))
    RECUP_SavTypeEntree();
  COHER_FENETRE();
  if (!fichier()) DEBUT_DANS_MEMOIRE();
  if (cfg::ModeAnalyseReseau.get() != 1) {
    // The screen shows the block's inputs; the function channels stay.
    const tOnOff avant = cfg::OnOffEcran.get();
    tOnOff ecran = avant;
    for (unsigned c = 0; c < 36; ++c) {
      if (TST_B_ONOFF(set, c))
        AJOUT_ONOFF(ecran, c);
      else
        ENLEVE_ONOFF(ecran, c);
    }
    // A changed set is a changed setting: saved, so a restart shows it too.
    if (std::memcmp(&ecran, &avant, sizeof ecran) != 0) {
      cfg::OnOffEcran.set(ecran);
      SAUVE_CONFIG(cfg::OnOffEcran);
    }
  }
}

void INIT_MEM(int drapeau) {
  if (!fichier()) CALBANQUE();
  RECUP_CONFIG_MEM(fichier() ? -1 : BanqueSort.load(rlx), drapeau);
}

void RETOUR_BLOC() {
  INIT_MEM(1);
  CALCUL_PLEINE_PAGE();
  if (VueMemoireActive) {
    if (cfg::TypeAffichage.get() == 0) CALCUL_GRAPHIQUE_MEM();
    AFF_VUE_MEMOIRE();
  }
}

void COHER_FENETRE() {
  double d = cfb::DebutFenetre.get(), w = cfb::LargeurFenetre.get();
  if (!std::isfinite(d)) d = 0;
  if (!std::isfinite(w) || w <= 0) w = cMaxFenetre;
  if (d < 0) d = 0;
  if (d >= cMaxFenetre) d = cMaxFenetre - 1;
  if (d + w > cMaxFenetre) w = cMaxFenetre - d;
  cfb::DebutFenetre.set(d);
  cfb::LargeurFenetre.set(w);
  // Time per column; 0 for a block clocked from outside (counted in frames).
  // The live chart's copies change only while the view is shown.
  const double p = periode_bloc_us();
  BDT_CurseurMem = double(trames_par_bloc()) * p / L * largeur_sure(w) / cMaxFenetre;
  if (VueMemoireActive) {
    BDT_Curseur = float(BDT_CurseurMem);
    if (NbLigneReticScroll > 0) BDT_Pixel = float(BDT_CurseurMem * L / NbLigneReticScroll);
  }
}

void DEBUT_DANS_MEMOIRE() {
  const int64_t n = std::max<int64_t>(NbVoieVue, 1);
  const int flag = drapeau_circulaire();
  if (!fichier()) {
    int64_t w = int64_t(bloc_vue().get<uint64_t>(bloc::Longueur));
    if (flag == 1) {
      // Filled circularly: the oldest frame is at the write index, the newest
      // just before it (across the bank start when the index stands there).
      DepartAcquisition = wrap(w);
      FinAcquisition = wrap(DepartAcquisition - n);
    } else {
      DepartAcquisition = AdrDebutVue;
      if (flag == 2) {
        const int64_t t = int64_t(bloc_vue().get<uint64_t>(bloc::PosTrig));
        if (t > 0) DepartAcquisition = AdrDebutVue + (t / n) * n;
      }
      // A block filled exactly to the bank end ends there: its write index
      // may have gone back to the bank start, which must not read as empty.
      if (w <= AdrDebutVue || w > AdrFinVue) w = AdrFinVue;
      FinAcquisition = w;
    }
  }
  const double f = double(trames_par_bloc());
  const int64_t s = int64_t(f / cMaxFenetre * cfb::DebutFenetre.get());
  int64_t nb = int64_t(f / cMaxFenetre * cfb::LargeurFenetre.get());
  if (nb < 1) nb = 1;
  DepartTracer = DepartAcquisition + s * n;
  if (flag == 1) DepartTracer = wrap(DepartTracer);
  LongueurAcq = NombreEchAcq = nb;
  LongueurTracer = nb * n;
  if (flag != 1 && DepartTracer + nb * n > FinAcquisition)
    NombreEchAcq = std::max<int64_t>(0, (FinAcquisition - DepartTracer) / n);
}

void CALCUL_PLEINE_PAGE() {
  cfb::DebutFenetre.set(0);
  cfb::LargeurFenetre.set(cMaxFenetre);
  DEBUT_DANS_MEMOIRE();
  Duree_Fenetre_Max = cMaxFenetre;
  if (drapeau_circulaire() == 0 && LongueurAcq > 0)
    Duree_Fenetre_Max = std::min(cMaxFenetre, cMaxFenetre * double(NombreEchAcq) / double(LongueurAcq) + 0.999);
  cfb::LargeurFenetre.set(Duree_Fenetre_Max);
  COHER_FENETRE();
  DEBUT_DANS_MEMOIRE();
  sauver_fenetre();
  COHER_CURSEURS();
}

int CALCUL_VRAILONGUEURCYC() { return L; }

uint16_t TRANSFERT_XIL_VALEUR(int64_t mot) { return LEC_MEM(mot); }

int64_t fenetre_trames() {
  return std::max<int64_t>(1, int64_t(double(trames_par_bloc()) / cMaxFenetre * cfb::LargeurFenetre.get()));
}

namespace {
void debut_table(int ref) {
  PointeurCycliqueMem = L - 1;
  ref_en_cours = ref;
  if (ref) {
    const int16_t r = Reference.load(rlx);
    RECUP_CONFIG_MEM(r >= 0 ? r : 0, etat_acquisition() == 0 ? 1 : 0);
  } else {
    RECUP_CONFIG_MEM(fichier() ? -1 : BanqueSort.load(rlx), etat_acquisition() == 0 ? 1 : 0);
  }
  for (size_t i = 0; i < size_t(L) * kMotsCyc; ++i) ecrire_mot(ref, i, 0);
  COHER_FENETRE();
  DEBUT_DANS_MEMOIRE();
}

// Column c: the first frame of its slice of the window. false when the data
// ended before it (the table ends at the column before).
bool colonne(int ref, int c) {
  const int64_t n = std::max<int64_t>(NbVoieVue, 1);
  const bool circulaire = drapeau_circulaire() == 1;
  int64_t w = DepartTracer + (LongueurAcq * c / L) * n;
  if (w >= AdrFinVue && AdrFinVue > AdrDebutVue) w = wrap(w);
  if (!circulaire && w + n > FinAcquisition) {
    PointeurCycliqueMem = c - 1;
    return false;
  }
  const tOnOff set = ensemble_bloc();
  const size_t base = size_t(c) * kMotsCyc;
  for (int i = 0; i < 36; ++i) {
    if (!TST_B_ONOFF(set, unsigned(i))) continue;
    ecrire_mot(ref, base + size_t(i), TRANSFERT_XIL_VALEUR(w));
    w = wrap(w + 1);
  }
  if (bloc_vue().u8(bloc::Logique)) ecrire_mot(ref, base + kMotLogique, TRANSFERT_XIL_VALEUR(w));
  return true;
}

bool gros_fichier() {
  return fichier() && trames_par_bloc() > kGrosFichier && LongueurAcq > L;
}
}  // namespace

bool CAL_COL_ENSEMBLE(int ref) {
  if (ColonneGrosFichier < 0) return false;
  if (ColonneGrosFichier == 0) debut_table(ref);
  if (!colonne(ref, ColonneGrosFichier) || ++ColonneGrosFichier >= L) {
    ColonneGrosFichier = -1;
    OnAuraiDuEcrire = 0;
    return false;
  }
  return true;
}

void ENSEMBLE_GRAPHIQUE(int ref) {
  debut_table(ref);
  if (gros_fichier()) {
    // Reading a long record takes many file pages: the columns are built a
    // few per background pass (CALCUL_GRAPH_FT_MEM).
    OnAuraiDuEcrire = 1;
    ColonneGrosFichier = 1;
    if (!colonne(ref, 0)) {
      ColonneGrosFichier = -1;
      OnAuraiDuEcrire = 0;
    }
    return;
  }
  ColonneGrosFichier = -1;
  for (int c = 0; c < L; ++c)
    if (!colonne(ref, c)) break;
}

void CALCUL_GRAPH_FT_MEM(int colonnes) {
  if (ColonneGrosFichier < 0) return;
  for (int i = 0; i < colonnes && ColonneGrosFichier >= 0; ++i) CAL_COL_ENSEMBLE(ref_en_cours);
  if (ColonneGrosFichier < 0 && VueMemoireActive) AFF_VUE_MEMOIRE();
}

void CALCUL_GRAPHIQUE_MEM() {
  if (AffReference && Reference.load(rlx) >= 0) ENSEMBLE_GRAPHIQUE(1);
  ENSEMBLE_GRAPHIQUE(0);
}

// ---- Zoom and scrolling ----------------------------------------------------------

namespace {
// The 1-2-5 series of the sampling periods' first entries.
double serie(int i) { return sampling_period_us(i); }
constexpr double kTailleUnite[6] = {1.0, 1000.0, 1e6, 6e7, 3.6e9, 8.64e10};

double centre_curseur() {
  const double n = double(std::max(NbLigneReticScroll, 1));
  return cfb::DebutFenetre.get() + cfb::LargeurFenetre.get() * CursRetX[CurseurActif & 1] / n;
}

// Applies width w centred on the active cursor (w on the window scale).
void appliquer_zoom(double w) {
  if (!std::isfinite(w) || FLOAT_EGAL(w, cfb::LargeurFenetre.get())) return;
  const double p = centre_curseur();
  double d = p - w / 2;
  if (d < 0) d = 0;
  w = std::min(w, Duree_Fenetre_Max);
  if (d + w > Duree_Fenetre_Max) d = std::max(0.0, Duree_Fenetre_Max - w);
  cfb::DebutFenetre.set(d);
  cfb::LargeurFenetre.set(w);
  RETOUR_ZOOM(std::trunc(p));
}

// A block clocked from outside has no time: its window steps over the same
// series counted in frames.
void zoom_trames(int direction) {
  const double f = double(trames_par_bloc());
  const double n = double(fenetre_trames());
  // Index in the open 1-2-5 series 1, 2, 5, 10, ... of the present width.
  auto valeur = [](int i) { return std::pow(10.0, i / 3) * (i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 5); };
  int i = 0;
  while (valeur(i) < n && i < 60) ++i;
  i += direction ? 1 : -1;
  double nn = valeur(std::max(i, 0));
  if (nn < 10) nn = 10;
  appliquer_zoom(std::max(1.0, nn * cMaxFenetre / f));
}
}  // namespace

void MOD_ZOOM(int direction) {
  const double periode = periode_bloc_us();
  if (!(periode > 0)) {
    zoom_trames(direction);
    return;
  }
  char t[64];
  CALCUL_TEMPS(t, L * 1.0001 * BDT_CurseurMem / 1e6, 1);
  int u = std::min<int>(UniteTemps, 5);
  const uint32_t v = TempsComprime;
  int i = 0;
  if (v >= 1) {
    while (i < 9 && serie(i) < double(v)) ++i;
  }
  i += direction ? 1 : -1;
  if (i < 0) {
    if (u == 0) {
      i = 0;
    } else {
      --u;
      i = u <= 1 ? 8 : u <= 3 ? 5 : 4;
    }
  } else if (i >= 9 && u != 5) {
    ++u;
    i = 0;
  }
  const double duree = serie(std::min(i, 9)) * kTailleUnite[u];
  double n = duree / periode;
  if (n < 10) n = 10;
  double w = n * cMaxFenetre / double(trames_par_bloc());
  if (w < 1.0) w = 1.0;
  appliquer_zoom(w);
}

void ZOOM_PLUS() { MOD_ZOOM(0); }
void ZOOM_MOINS() { MOD_ZOOM(1); }

void ZOOM_ENTRE_CURSEUR() {
  const double n = double(std::max(NbLigneReticScroll, 1));
  const double d = cfb::DebutFenetre.get(), l = cfb::LargeurFenetre.get();
  const double p0 = d + CursRetX[0] * l / n, p1 = d + CursRetX[1] * l / n;
  const double a = std::min(p0, p1), b = std::max(p0, p1);
  const double f = double(trames_par_bloc());
  double w = int64_t((b - a) * f / cMaxFenetre) <= 9 ? 10 * cMaxFenetre / f : b - a;
  if (!FLOAT_EGAL(w, l)) {
    double s = a;
    if (s + w > Duree_Fenetre_Max) s = std::max(0.0, Duree_Fenetre_Max - w);
    cfb::DebutFenetre.set(s);
    cfb::LargeurFenetre.set(w);
  }
  RETOUR_ZOOM(-1);
}

void SCROLLING(int pas) {
  const double l = cfb::LargeurFenetre.get();
  double k = 1;
  const double dcol = L * BDT_CurseurMem;  // the window's duration
  auto par_divisions = [&](double divisions) {
    // Divisions across the chart; a block without time uses ten.
    double kd = (BDT_Division > 0 && std::isfinite(dcol / BDT_Division) && dcol > 0) ? dcol / BDT_Division : 10.0;
    return std::max(kd / divisions, 1e-6);
  };
  switch (cfg::ModeScroll.get()) {
    case 0: k = L; break;  // one column per step
    case 1: k = par_divisions(1); break;
    case 2: k = par_divisions(5); break;
    default: k = 1; break;
  }
  const float shift = float(pas) * float(l) / float(k);
  double d = cfb::DebutFenetre.get() + double(shift);
  if (d < 0) d = 0;
  if (d + l > Duree_Fenetre_Max) d = std::max(0.0, Duree_Fenetre_Max - l);
  cfb::DebutFenetre.set(d);
  RETOUR_ZOOM(-1);
}

void RETOUR_ZOOM(double position) {
  if (VueMemoireActive && etat_acquisition() == 0) EFFACE_CURSEURS();
  double d = cfb::DebutFenetre.get(), w = cfb::LargeurFenetre.get();
  if (!std::isfinite(d) || !std::isfinite(w)) {
    d = 0;
    w = Duree_Fenetre_Max;
  }
  if (d + w > Duree_Fenetre_Max) {
    w = Duree_Fenetre_Max - d;
    if (w <= 0) {
      d = 0;
      w = Duree_Fenetre_Max;
    }
  }
  cfb::DebutFenetre.set(d);
  cfb::LargeurFenetre.set(w);
  COHER_FENETRE();
  sauver_fenetre();
  DEBUT_DANS_MEMOIRE();
  if (position > 0) {
    const int n = std::max(NbLigneReticScroll, 1);
    const double c = std::trunc((position - cfb::DebutFenetre.get()) * n / cfb::LargeurFenetre.get());
    if (c >= 0 && c < n) CursRetX[CurseurActif & 1] = uint16_t(c);  // signed compare
  }
  COHER_CURSEURS();
  if (VueMemoireActive && cfg::TypeAffichage.get() == 0) {
    CALCUL_GRAPHIQUE_MEM();
    AFF_VUE_MEMOIRE();
  }
}

void ZOOM_ENTRE_CURSEUR_V() {
  if (CursRetY[0] == CursRetY[1]) return;
  const int c = std::clamp<int>(Entree_Courante, 0, kNbVoies - 1);
  const double mn = MinVoie[c], mx = MaxVoie[c];
  double v[2];
  for (int k = 0; k < 2; ++k) v[k] = mn + (1000 - CursRetY[k]) * (mx - mn) / 1000;
  const double bas = std::min(v[0], v[1]), haut = std::max(v[0], v[1]);
  const double span = haut - bas;
  const double offset = bas + span * (cfg::PosZeroVoie.get(size_t(c)) + 100) / 200.0;
  if (!std::isfinite(span) || !std::isfinite(offset) || span <= 0) return;
  if (TEST_ACQUIS()) return;  // the running acquisition uses the inputs
  APPLIQUE_RANGE(c, float(span), float(offset), cfg::PosZeroVoie.get(size_t(c)));
  if (VueMemoireActive) AFF_VUE_MEMOIRE();
}

// The window on a replayed record follows the settings.
namespace {
const settings_subscription on_replay_window{SettingsEvent::replay_window, COHER_FENETRE};
}  // namespace
