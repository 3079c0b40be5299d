#include "records/fichlent.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/frame_ring.h"
#include "config/types.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/gesfile.h"
#include "records/record_format.h"
#include "ui/afftxtc.h"

std::atomic<uint8_t> FichierLentEnCours{0};
std::atomic<uint8_t> StatusFichierLent{0};
char NomFichierLent[17] = {};
std::string CheminFichierLent;
std::string LigneStatFichierLent;

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr auto acq = std::memory_order_acquire;
constexpr auto rel = std::memory_order_release;
constexpr uint64_t kTramesAnneau = 10000;
constexpr double kTickUs = 5000.0;

// The frames of the slow record (see FrameRing): the tick stores them inside
// a pass, the writer drains them; freed only once the tick is out.
struct AnneauLent {
  FrameRing<uint16_t> ring;
  uint32_t mpt = 1;
  uint8_t voies[36] = {};
  std::atomic<uint32_t> compteur{1};
  std::atomic<uint32_t> recharge{1};
  std::atomic<uint8_t> debordement{0};
};
AnneauLent g_a;
std::atomic<void (*)()> g_crochet_passage{nullptr};  // test seam: runs inside the tick's pass
rec::EcrivainRecord g_ecrivain;
std::vector<rec::Annotation> g_notes;
uint8_t g_etat_vu = 0;        // acquisition state seen by the last pass
bool g_suit_acquisition = false;
bool g_trigger_note = false;  // the trigger of this acquisition is noted
bool g_erreur_ecriture = false;

void poser_status(uint8_t s) {
  if (StatusFichierLent.load(rlx) <= kFicOk) StatusFichierLent.store(s, rlx);
}

// Writes the pending words, one piece up to the ring end per call (or all
// of them when `tout`). A failed write ends the slow record.
void ecrire_attente(bool tout) {
  AnneauLent& a = g_a;
  if (!a.ring.allocated() || !g_ecrivain.ouvert() || g_erreur_ecriture) return;
  // One piece up to the ring end, or all of them.
  const uint64_t c = a.ring.consumed().load(rlx);
  const uint64_t jusqua = tout ? UINT64_MAX : c + (a.ring.size() - c % a.ring.size());
  a.ring.drain(jusqua, [](const uint16_t* mots, uint64_t n) {
    if (int err = g_ecrivain.ecrire(mots, size_t(n))) {
      g_erreur_ecriture = true;
      poser_status(status_fichier_errno(err));
      return false;
    }
    return true;
  });
}

// Shuts the tick out and returns once it has left its pass (a handshake,
// however late the tick is).
void arreter_tick() {
  FichierLentEnCours.store(0, std::memory_order_seq_cst);
  g_a.ring.close();
}

void liberer() { g_a.ring.release(); }

void maj_ligne_stat() {
  const uint8_t s = StatusFichierLent.load(rlx);
  if (s > kFicOk) {
    LigneStatFichierLent = TEXTE_STATUS_FICHIER(s);
    AFF_STAT_FICHIER();
    return;
  }
  if (!FichierLentEnCours.load(rlx) && !g_ecrivain.ouvert()) return;
  char b[64];
  std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(fichlent_test::trames()));
  char l[96];
  std::snprintf(l, sizeof l, "%s (%ss)", NomFichierLent, b);
  LigneStatFichierLent = std::string(l).substr(0, 64);
  AFF_STAT_FICHIER();
}

bool acquisition_memoire() { return cfg::ModeMemoire.get() == 1; }
}  // namespace

bool FICHIER_LENT_POSSIBLE() {
  if (!acquisition_memoire() || cfg::PeriodeMemoire.get() >= 14) return false;
  if (cfg::ModeAnalyseReseau.get() == 1 || cfg::ValidFichierPlus.get() != 1) return false;
  const tOnOff set = cfg::OnOffFichierPlus.get();
  for (unsigned c = 0; c < 36; ++c)
    if (TST_B_ONOFF(set, c)) return true;
  return false;
}

namespace {
void ouvrir();
}  // namespace

void OUVRIR_FICHIER_LENT() {
  if (FichierLentEnCours.load(rlx) || g_ecrivain.ouvert() || !FICHIER_LENT_POSSIBLE()) return;
  ouvrir();
  // A refused opening says why on the status line.
  if (StatusFichierLent.load(rlx) > kFicOk) maj_ligne_stat();
}

namespace {
void ouvrir() {
  StatusFichierLent.store(0, rlx);
  LigneStatFichierLent.clear();
  const int64_t libre = ESPACE_LIBRE_DISQUE(std::clamp<int>(cfg::DisqueEnreg.get(), 0, kNbDisques - 1));
  if (libre == 0 || (libre < 0 && libre != -1)) {
    StatusFichierLent.store(libre == 0 ? kFicDisquePlein : kFicErreur, rlx);
    return;
  }
  // The header first: it fixes the channel set of the frames.
  std::vector<uint8_t> h(kTailleEnteteMaxi, 0);
  const uint16_t lh = CALCUL_ENTETE(h.data(), 0, 1);
  if (lh < rec::kEnteteFixe) {
    StatusFichierLent.store(kFicErreur, rlx);
    return;
  }
  h.resize(lh);
  const rec::EnteteFixe f = rec::decoder_entete_fixe(h.data());
  AnneauLent& a = g_a;
  a.mpt = 0;
  for (int c = 0; c < 36; ++c)
    if (f.voies & (uint64_t(1) << c)) a.voies[a.mpt++] = uint8_t(c);
  if (a.mpt == 0) return;

  // An existing name is never replaced: the next free one is taken.
  int err = EEXIST;
  for (int essai = 0; essai < 100 && err == EEXIST; ++essai) {
    if (!RECHERCHE_NOM_LENT(NomFichierLent)) {
      err = ENOENT;
      break;
    }
    CheminFichierLent = CHEMIN_ENREG(NomFichierLent, true);
    if (CheminFichierLent.empty()) {
      err = ENOENT;
      break;
    }
    err = g_ecrivain.creer(root_path(CheminFichierLent), h);
    if (err != 0 && err != EEXIST && g_ecrivain.ouvert()) {
      g_ecrivain.fermer({}, false);
      break;
    }
  }
  if (err != 0) {
    StatusFichierLent.store(status_fichier_errno(err), rlx);
    request_tune(3);
    return;
  }
  if (!a.ring.allocate(kTramesAnneau * a.mpt)) {
    g_ecrivain.fermer({}, false);
    StatusFichierLent.store(kFicErreur, rlx);
    return;
  }
  g_notes.clear();
  g_erreur_ecriture = false;
  a.debordement.store(0, rlx);
  const double periode = sampling_period_us(cfg::PeriodeFichierPlus.get());
  a.recharge.store(std::max<uint32_t>(1, uint32_t(std::lround(periode / kTickUs))), rlx);
  a.compteur.store(1, rlx);  // the first frame on the next tick
  StatusFichierLent.store(kFicOk, rlx);
  FichierLentEnCours.store(1, rel);
  a.ring.open();
  maj_ligne_stat();
}
}  // namespace

void SAUVER_FICHIER_LENT() {
  if (!FichierLentEnCours.load(acq)) return;
  AnneauLent& a = g_a;
  FrameRing<uint16_t>::Pass passage(a.ring);
  if (!passage) return;
  if (auto f = g_crochet_passage.load(acq)) f();
  const uint32_t c = a.compteur.load(rlx);
  if (c > 1) {
    a.compteur.store(c - 1, rlx);
    return;
  }
  a.compteur.store(a.recharge.load(rlx), rlx);
  if (a.ring.room() < a.mpt) {
    // The writer is a whole ring behind: the frame is lost, and said so.
    a.debordement.store(1, rlx);
  } else {
    uint16_t trame[36];
    for (uint32_t i = 0; i < a.mpt; ++i) trame[i] = lec_entree(a.voies[i]);
    a.ring.put(trame, a.mpt);
  }
}

int NOTE_TRIGGER_FICHIER_LENT(const char* nom) {
  if (!g_ecrivain.ouvert() || g_notes.size() >= rec::kMaxAnnotations - 1) return 3;
  char t[160];
  std::snprintf(t, sizeof t, "%s %s", POS_MESS(M_Trigger), nom ? nom : "");
  rec::Annotation n;
  n.position = g_a.ring.produced().load(acq);
  n.genre = 1;
  n.trait = 1;
  n.couleur = cfg::CouleurAnnotation.get();
  n.texte = std::string(t).substr(0, 123);
  g_notes.push_back(n);
  return 0;
}

void WRITE_FICHIER_LENT() {
  // Follow the memory acquisition: open at its start, note its trigger,
  // close at its end.
  const uint8_t etat = etat_acquisition();
  if (etat != 0 && g_etat_vu == 0 && !g_ecrivain.ouvert() && FICHIER_LENT_POSSIBLE()) {
    OUVRIR_FICHIER_LENT();
    g_suit_acquisition = g_ecrivain.ouvert();
    g_trigger_note = false;
  }
  if (g_suit_acquisition) {
    if (etat >= 3 && !g_trigger_note) {
      g_trigger_note = true;
      NOTE_TRIGGER_FICHIER_LENT(NomFichierLent);
    } else if (etat != 0 && etat < 3) {
      g_trigger_note = false;
    }
  }
  g_etat_vu = etat;
  if (!g_ecrivain.ouvert()) return;
  ecrire_attente(false);
  if (g_a.debordement.load(rlx)) poser_status(kFicErreur);
  maj_ligne_stat();
  if (StatusFichierLent.load(rlx) > kFicProtege || (g_suit_acquisition && etat == 0)) FERMER_FICHIER_LENT();
}

void FERMER_FICHIER_LENT() {
  if (!g_ecrivain.ouvert()) {
    arreter_tick();
    liberer();
    return;
  }
  arreter_tick();
  ecrire_attente(true);
  maj_ligne_stat();
  std::vector<rec::Annotation> notes = g_notes;
  if (cfg::TitreDansFichier.get() == 1) notes.push_back(NOTE_TITRE_ENREG());
  if (notes.size() > rec::kMaxAnnotations) notes.resize(rec::kMaxAnnotations);
  const int err = g_ecrivain.fermer(notes, cfg::TypeFichierTexte.get() == 2);
  if (err != 0) poser_status(status_fichier_errno(err));
  const uint8_t s = StatusFichierLent.load(rlx);
  if (s > kFicOk) {
    maj_ligne_stat();
    request_tune(3);
  } else {
    StatusFichierLent.store(0, rlx);
  }
  g_suit_acquisition = false;
  g_notes.clear();
  liberer();
}

namespace fichlent_test {
size_t nombre_notes() { return g_notes.size(); }
uint64_t trames() { return g_a.ring.produced().load(acq) / std::max<uint32_t>(g_a.mpt, 1); }
uint64_t trames_ecrites() { return g_a.ring.consumed().load(acq) / std::max<uint32_t>(g_a.mpt, 1); }
void crochet_passage(void (*f)()) { g_crochet_passage.store(f, rel); }
uint64_t attentes_arret() { return g_a.ring.close_waits(); }
uint64_t liberations_anneau() { return g_a.ring.releases(); }
}  // namespace fichlent_test
