#include "paper/tracemem.h"
#include "acquisition/acquisition_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/frame_ring.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "paper/tracexy.h"
#include "records/recup.h"
#include "ui/afftxtc.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;

// One point of the chart as the tick prints it.
struct PointMem {
  uint16_t v[kMotsPointMem];
  uint8_t marque;  // 1: the trigger is in this point
};
// The ring: the background loop computes the points ahead and never passes
// the tick by a whole ring; the tick takes them inside its passes, which the
// end of a chart waits out before the ring is started again.
FrameRing<PointMem, RingGuard::consumer> points_ring;
std::atomic<uint8_t> FinEcritureMem{0};  // every point of the chart is in the ring

// Background side (main thread only).
struct Source {
  SourceTracerMem type = SourceTracerMem::historique;
  // Block: records of nv words from `debut`, wrapping inside [zone_debut, zone_fin).
  int64_t debut = 0, zone_debut = 0, zone_fin = 0;
  int64_t records = 0;
  int nv = 1;
  int voies[36] = {};  // word of each input in a record, -1 when not recorded
  int mot_logique = -1;
  int64_t record_trigger = -1;
  // History: oldest entry and count.
  int hist_debut = 0;
};
Source src;
double NbPointExact = 1.0;
uint64_t PointsTotal = 0;   // points of the whole chart
int64_t RecordCourant = 0;  // next record to consume
double Reste = 0.0;         // fractional carry of records or points
int SousPoint = 0, SousPoints = 1;  // expansion: point c of n between two records
uint16_t Min[36], Max[36];
uint8_t Pente[36];
uint16_t LogDeb = 0, LogOr = 0;
bool Depart = true;
// Direct chart interrupted by a memory chart.
struct Interrompu {
  bool actif = false;
  uint8_t tracer_en_cours = 0, type = 0, vitesse = 0;
} interrompu;
bool GelePourTracer = false;
// The chart is a replayed record's: its notes go on the paper (set by the
// background loop before the chart is published to the tick).
bool NotesFichierPapier = false;
bool AttenteAvance = false;   // waiting for the interrupted chart's end feed
int PassesAttente = 0;
bool ReprendreDirect = false;  // take the interrupted chart up once the feed is done
bool TraceXY = false;          // this memory chart is an XY plot

// One record of the source as raw readings (inputs 0..35) and logic word.
void lire_record(int64_t r, uint16_t* raw, uint16_t* logique) {
  if (src.type == SourceTracerMem::historique) {
    uint16_t e[kMotsCyc];
    const int len = longueur_cyc();
    cyc_lire_entree(int((src.hist_debut + r) % len), e);
    std::memcpy(raw, e, 36 * sizeof(uint16_t));
    *logique = e[kMotLogique];
    return;
  }
  const int64_t zone = std::max<int64_t>(src.zone_fin - src.zone_debut, 1);
  int64_t a = src.debut + r * src.nv;
  // Record addresses wrap from the end of the acquisition area to its start.
  if (a >= src.zone_fin) a = src.zone_debut + (a - src.zone_debut) % zone;
  for (int c = 0; c < 36; ++c) {
    if (src.voies[c] < 0) {
      raw[c] = 0;
      continue;
    }
    int64_t x = a + src.voies[c];
    if (x >= src.zone_fin) x -= zone;
    raw[c] = LEC_MEM(x);
  }
  if (src.mot_logique >= 0) {
    int64_t x = a + src.mot_logique;
    if (x >= src.zone_fin) x -= zone;
    *logique = LEC_MEM(x);
  } else {
    *logique = 0;
  }
}

void suivre(const uint16_t* raw, uint16_t logique) {
  for (int c = 0; c < 36; ++c) {
    const uint16_t v = raw[c];
    if (Depart) {
      Min[c] = Max[c] = v;
      Pente[c] = 0;
      continue;
    }
    if (v > Max[c]) {
      Max[c] = v;
      Pente[c] = 1;
    }
    if (v < Min[c]) {
      Min[c] = v;
      Pente[c] = 0;
    }
  }
  if (Depart) LogDeb = logique;
  LogOr = uint16_t(LogOr | (LogDeb ^ logique));
  LogDeb = logique;
  Depart = false;
}

// The point's values: the alternate extremes, so that a compressed chart
// draws the envelope of the records it covers.
void CALCUL_MIN_MAX(uint16_t* pt) {
  for (int c = 0; c < 36; ++c) {
    uint16_t raw;
    if (Pente[c]) {
      raw = Min[c];
      Min[c] = Max[c];
    } else {
      raw = Max[c];
      Max[c] = Min[c];
    }
    pt[c] = ConversionChart(c, raw);
  }
  pt[kMotLogique] = uint16_t(LogDeb ^ LogOr);
  LogOr = 0;
}

// Computes the next point of the chart; false when the source is done.
bool CALC_VAL_ENTREE_MEM(uint16_t* pt, uint8_t* marque) {
  *marque = 0;
  if (RecordCourant >= src.records) return false;
  uint16_t raw[36], logique = 0;
  if (NbPointExact >= 1.0) {
    const double n = NbPointExact + Reste;
    int64_t k = int64_t(std::floor(n));
    Reste = n - double(k);
    k = std::max<int64_t>(k, 1);
    for (int64_t i = 0; i < k && RecordCourant < src.records; ++i, ++RecordCourant) {
      if (RecordCourant == src.record_trigger) *marque = 1;
      lire_record(RecordCourant, raw, &logique);
      suivre(raw, logique);
    }
    CALCUL_MIN_MAX(pt);
  } else {
    // Expansion: each record gives about 1/N points, interpolated towards
    // the next record.
    if (SousPoint == 0) {
      const double n = 1.0 / NbPointExact + Reste;
      SousPoints = std::max(1, int(std::floor(n)));
      Reste = n - std::floor(n);
      if (RecordCourant == src.record_trigger) *marque = 1;
    }
    uint16_t suivant[36], log_suivant = 0;
    lire_record(RecordCourant, raw, &logique);
    if (RecordCourant + 1 < src.records) lire_record(RecordCourant + 1, suivant, &log_suivant);
    else std::memcpy(suivant, raw, sizeof suivant);
    for (int c = 0; c < 36; ++c) {
      const double v = raw[c] + (double(suivant[c]) - raw[c]) * SousPoint / SousPoints;
      pt[c] = ConversionChart(c, uint16_t(std::lround(std::clamp(v, 0.0, 65535.0))));
    }
    pt[kMotLogique] = logique;
    if (++SousPoint >= SousPoints) {
      SousPoint = 0;
      ++RecordCourant;
    }
  }
  FonctionsChart(pt);
  return true;
}

// Tops the ring up by at most `max` points; returns the points added.
int CALC_FT_MEMOIRE(int max) {
  int n = 0;
  PointMem p;
  while (n < max && !FinEcritureMem.load(rlx)) {
    if (points_ring.room() == 0) break;
    if (!CALC_VAL_ENTREE_MEM(p.v, &p.marque)) {
      FinEcritureMem.store(1, std::memory_order_release);
      break;
    }
    points_ring.put(&p, 1);
    ++n;
  }
  return n;
}

int facteur_sortie() {
  // Output decimation series 1, 2, 5 ... 10000 (its index is the setting).
  return int(sampling_period_us(std::clamp<int>(Config.u8(cfg::SousEchantSortie), 0, 12)));
}

bool preparer_source(SourceTracerMem type) {
  src = Source{};
  src.type = type;
  if (type == SourceTracerMem::historique) {
    const int len = longueur_cyc();
    const uint32_t p = PointeurCyclique.load(std::memory_order_acquire);
    if (DepassementCyclique.load(rlx)) {
      src.hist_debut = int(p % uint32_t(len));
      src.records = len;
    } else {
      src.hist_debut = 0;
      src.records = std::min<int64_t>(p, len);
    }
    tOnOff set = Config.get<tOnOff>(cfg::OnOffEcran);
    preparer_voies_chart(set);
    return src.records > 0;
  }
  const tOnOff set = BlocCourant.get<tOnOff>(bloc::OnOff);
  int nv = 0;
  for (int c = 0; c < 36; ++c) src.voies[c] = TST_B_ONOFF(set, unsigned(c)) ? nv++ : -1;
  if (BlocCourant.u8(bloc::Logique)) src.mot_logique = nv++;
  if (nv == 0) return false;
  src.nv = nv;
  src.zone_debut = Adr_Debut_Acquisition.load(rlx);
  src.zone_fin = Adr_Fin_Acquisition.load(rlx);
  const int64_t fin = int64_t(BlocCourant.get<uint64_t>(bloc::Longueur));
  int64_t mots;
  if (BlocCourant.u8(bloc::Etat) == 1) {
    // The block went around its bank: it starts at the final write index.
    src.debut = fin;
    mots = src.zone_fin - src.zone_debut;
  } else {
    src.debut = src.zone_debut;
    mots = fin - src.zone_debut;
  }
  if (src.zone_fin <= src.zone_debut || mots <= 0) return false;
  src.records = mots / nv;
  const int64_t trig = int64_t(BlocCourant.get<uint64_t>(bloc::PosTrig));
  src.record_trigger = trig >= 0 && trig / nv < src.records ? trig / nv : -1;
  tOnOff charte{};
  for (int c = 0; c < 36; ++c)
    if (src.voies[c] >= 0 && TST_B_ONOFF(Config.get<tOnOff>(cfg::OnOffEcran), unsigned(c))) AJOUT_ONOFF(charte, unsigned(c));
  preparer_voies_chart(charte);
  return src.records > 0;
}

// The XY variant: every record of the source drawn as Y against X in one
// picture before the paper starts. X is EntreeX; Y is EntreeY, or with
// XYOption every charted channel but X.
bool preparer_xy() {
  if (!XY_NOUVELLE_IMAGE(cote_xy_mm(Config.u8(cfg::TypeXY)))) return false;
  const int x = std::clamp<int>(Config.u8(cfg::EntreeX), 0, kNbVoiesPapier - 1);
  int ys[kNbVoiesPapier];
  int nb = 0;
  if (Config.u8(cfg::XYOption) == 1) {
    for (int k = 0; k < kNbVoiesPapier && NoVoiesON[k] != 255; ++k)
      if (NoVoiesON[k] != x) ys[nb++] = NoVoiesON[k];
  } else {
    ys[nb++] = std::clamp<int>(Config.u8(cfg::EntreeY), 0, kNbVoiesPapier - 1);
  }
  // At most 200000 points: a longer source is taken at a regular step.
  const int64_t pas = std::max<int64_t>(1, (src.records + 199999) / 200000);
  uint16_t raw[36], logique = 0, pt[kMotsPointMem], y[kNbVoiesPapier];
  for (int64_t r = 0; r < src.records; r += pas) {
    lire_record(r, raw, &logique);
    for (int c = 0; c < 36; ++c) pt[c] = ConversionChart(c, raw[c]);
    for (int c = 36; c < kMotsPointMem; ++c) pt[c] = 0;
    FonctionsChart(pt);
    for (int k = 0; k < nb; ++k) y[k] = pt[ys[k]];
    XY_AJOUT_POINT(pt[x], y, nb);
  }
  return true;
}

bool page_a4() { return Config.u8(cfg::PapierA4) == 1; }

void INIT_FT_MEMOIRE() {
  const int f = facteur_sortie();
  NbPointExact = f * 0.0625;
  // On A4 pages the whole block fits the 4000 points of a page, compressed.
  if (page_a4()) NbPointExact = std::max(double(src.records) / kPointsMem, 1.0);
  PointsTotal = uint64_t(std::ceil(double(src.records) / NbPointExact));
  RecordCourant = 0;
  Reste = 0.0;
  SousPoint = 0;
  SousPoints = 1;
  Depart = true;
  LogOr = 0;
  FinEcritureMem.store(0, rlx);
  points_ring.close();
  points_ring.reset_counters();
  PourcentTracerMem.store(0, rlx);
  CALC_FT_MEMOIRE(kAvanceMem);
}

void demarrer_moteur() {
  uint8_t v = 13;
  if (uint64_t(src.nv) * uint64_t(facteur_sortie()) > 100000u) v = 12;
  if (v > VitMax) v = VitMax;
  VitMoteur.store(v, rlx);
  INIT_MOTEUR();
}

void fin_tracer_mem() {
  MemoireEnTrace.store(0, std::memory_order_release);
  points_ring.close();
  ARRET_MOTEUR();
  attendre_tick_tete();
  TypeTracerEnCours.store(0, rlx);
  cfb::TracerMemoire.set(0);
  cfb::TracerMemoire.save_all();
  if (GelePourTracer) {
    FreezeEcran.store(0, rlx);
    GelePourTracer = false;
  }
  if (TEST_ETAT_ERREUR_PAPIER() == 0) AVANCE_PAPIER_FIN_TRACE();
  PourcentTracerMem.store(100, rlx);
}

void mettre_a_jour_pourcentage() {
  const uint64_t lus = PtrLecPointsMem.load(rlx);
  const uint64_t total = std::max<uint64_t>(PointsTotal, 1);
  PourcentTracerMem.store(uint8_t(std::min<uint64_t>(lus * 100 / total, 100)), rlx);
}

SourceTracerMem SourceDemandee = SourceTracerMem::bloc;
}  // namespace

std::atomic<uint8_t> DemandeTracerMem{0};
std::atomic<uint8_t> MemoireEnTrace{0};
std::atomic<uint8_t> ArretForceTracerMem{0};
std::atomic<uint64_t>& PtrEcrPointsMem = points_ring.produced();
std::atomic<uint64_t>& PtrLecPointsMem = points_ring.consumed();
std::atomic<uint8_t> PourcentTracerMem{100};
std::atomic<uint8_t> AuxilFaireApresTracer{0};

uint64_t points_tracer_mem() { return PointsTotal; }

std::string titre_tracer_mem() {
  std::string t = POS_MESS(TexteTrig);
  t += ' ';
  char b[64];
  double periode_us;
  if (src.type == SourceTracerMem::bloc) {
    uint8_t d[6];
    BlocCourant.read_bytes(bloc::Date, d, 6);
    std::snprintf(b, sizeof b, "%02u/%02u/%02u %02u:%02u:%02u ", d[0] % 100u, d[1] % 100u, d[2] % 100u, d[3] % 100u,
                  d[4] % 100u, d[5] % 100u);
    t += b;
    periode_us = BlocCourant.get<uint32_t>(bloc::Periode);
  } else {
    periode_us = BDT_Curseur;
  }
  // 80 points per centimetre.
  const double cm = periode_us * NbPointExact * 80.0;
  if (cm < 1e3) std::snprintf(b, sizeof b, "%.4gus/cm  ", cm);
  else if (cm < 1e6) std::snprintf(b, sizeof b, "%.4gms/cm  ", cm / 1e3);
  else std::snprintf(b, sizeof b, "%.4gs/cm  ", cm / 1e6);
  // A4 pages are read by their 1 cm divisions.
  if (page_a4())
    if (char* u = std::strstr(b, "/cm  ")) std::memcpy(u, "/div ", 6);
  t += b;
  return t;
}
double nb_point_exact() { return NbPointExact; }

bool LIRE_POINT_MEM(uint16_t* pt) {
  decltype(points_ring)::Pass pass(points_ring);
  PointMem p;
  if (!pass || !points_ring.take(p)) return false;
  std::memcpy(pt, p.v, sizeof p.v);
  if (p.marque) Mot_Declenchement = 0xFC00FC00u;
  return true;
}

void TEST_ARRET_TRACE_MEM() {
  if (!MemoireEnTrace.load(std::memory_order_acquire)) return;
  if (NotesFichierPapier) {
    APPEL_FT_ANNOT_FICHIER();
    if (AnnotFichierFtDue) NOTE_PAPIER(TexteAnnotFichierFt);
  }
  if (PtrLecPointsMem.load(rlx) < PtrEcrPointsMem.load(std::memory_order_acquire)) return;
  // The reader caught up with the writer: hold the paper until more points
  // come, or end when the whole chart was read.
  ARRET_MOTEUR();
  if (FinEcritureMem.load(std::memory_order_acquire)) {
    MemoireEnTrace.store(0, rlx);
    DemandeTracerMem.store(3, std::memory_order_release);
  }
}

void LANCE_TRACER_MEMOIRE() { DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem::bloc); }

void DEMANDE_TRACER_MEM_MANUEL(SourceTracerMem source) {
  uint8_t attendu = 0;
  if (!DemandeTracerMem.compare_exchange_strong(attendu, 1, std::memory_order_acq_rel)) return;
  SourceDemandee = source;
  ArretForceTracerMem.store(0, rlx);
}

void TRACER_MEMOIRE_AUXIL() {
  switch (DemandeTracerMem.load(std::memory_order_acquire)) {
    case 1: {
      if (AttenteAvance) {
        // At most 5 s (125 passes of 40 ms) for the end feed.
        if (AvancePapierRapide.load(std::memory_order_acquire) && AvanceMoteur.load(rlx) && ++PassesAttente < 125)
          break;
        AttenteAvance = false;
      } else {
        ARRET_MOTEUR();
        attendre_tick_tete();
        if (TEST_ETAT_ERREUR_PAPIER() != 0) {
          DemandeTracerMem.store(0, rlx);
          break;
        }
        interrompu = Interrompu{};
        const uint8_t etat = ConfBase.u8(cfb::TracerEnCours);
        const bool direct = Config.u8(cfg::ModeMemoire) == 0 && Config.u8(cfg::ModeFichier) == 0;
        if (etat != 0 && direct && Config.u8(cfg::EnregDirect) && Config.u8(cfg::TracerFinMemoire)) {
          // The block is charted in the middle of a direct chart: stop that
          // one with its end feed, and take it up again afterwards.
          interrompu.actif = true;
          interrompu.tracer_en_cours = etat;
          interrompu.type = TypeTracerEnCours.load(rlx);
          interrompu.vitesse = VitMoteur.load(rlx);
          RearmementPossible.store(0, rlx);
          ARRET_TRACER();
          AttenteAvance = true;
          PassesAttente = 0;
          break;
        }
      }
      AvancePapierRapide.store(0, rlx);
      ARRET_MOTEUR();
      attendre_tick_tete();
      if (SourceDemandee == SourceTracerMem::historique && !FreezeEcran.load(rlx)) {
        FreezeEcran.store(1, rlx);
        GelePourTracer = true;
      }
      cfb::TracerMemoire.set(1);
      cfb::TracerMemoire.save_all();
      if (!preparer_source(SourceDemandee)) {
        fin_tracer_mem();
        DemandeTracerMem.store(0, rlx);
        break;
      }
      TraceXY = Config.u8(cfg::TypeEcranPapier) != 0;
      if (TraceXY) {
        if (!preparer_xy()) {
          TraceXY = false;
          fin_tracer_mem();
          DemandeTracerMem.store(0, rlx);
          break;
        }
        RESET_COMPTEUR();
        PourcentTracerMem.store(0, rlx);
        XY_PUBLIER();
        TypeTracerEnCours.store(2, rlx);
        demarrer_moteur();
        DemandeTracerMem.store(2, std::memory_order_release);
        break;
      }
      if (!points_ring.allocated() && !points_ring.allocate(kPointsMem)) {
        fin_tracer_mem();
        DemandeTracerMem.store(0, rlx);
        break;
      }
      INITIALISATION_DES_RETICULES();
      RESET_COMPTEUR();
      FERMER_IMAGE_FOND();
      INIT_FT_MEMOIRE();
      NotesFichierPapier =
          SourceDemandee == SourceTracerMem::bloc && ModeRecuperationFichierREC.load(rlx) == 2;
      // A memory chart prints every point on two dot lines; the notes are
      // placed over the whole block.
      if (NotesFichierPapier)
        init_annot_papier(src.debut - src.zone_debut, src.records, uint32_t(src.nv), 2 * 2 * int64_t(PointsTotal));
      INIT_CHAINES_TETE();
      // The thickness looks back at earlier points: they start as the first.
      if (PtrEcrPointsMem.load(rlx) > 0)
        for (auto& pt : BufferValeurImprimante) std::memcpy(pt, points_ring.at(0).v, sizeof pt);
      points_ring.open();
      MemoireEnTrace.store(1, std::memory_order_release);
      TypeTracerEnCours.store(1, rlx);
      Mot_Declenchement = 0;
      demarrer_moteur();
      DemandeTracerMem.store(2, std::memory_order_release);
      break;
    }
    case 2:
      if (ArretForceTracerMem.load(rlx)) {
        DemandeTracerMem.store(3, rlx);
        break;
      }
      if (TraceXY) {
        const int n = std::max(xy_lignes(), 1);
        PourcentTracerMem.store(uint8_t(std::min<uint32_t>(LigneXY.load(rlx) * 100u / uint32_t(n), 100)), rlx);
        if (XYFini.load(std::memory_order_acquire)) DemandeTracerMem.store(3, std::memory_order_release);
        break;
      }
      CALC_FT_MEMOIRE(kPointsParPasse);
      mettre_a_jour_pourcentage();
      // The tick may have read the last point before the end of the block
      // was seen here: then the chart is over.
      if (FinEcritureMem.load(std::memory_order_acquire) &&
          PtrLecPointsMem.load(std::memory_order_acquire) >= PtrEcrPointsMem.load(rlx)) {
        DemandeTracerMem.store(3, std::memory_order_release);
        break;
      }
      // The tick held the paper while it waited for points.
      if (!AvanceMoteur.load(std::memory_order_acquire) && MemoireEnTrace.load(rlx) &&
          PtrLecPointsMem.load(rlx) < PtrEcrPointsMem.load(rlx) && ErreurPapier.load(rlx) == 0) {
        attendre_tick_tete();  // the tick may still be finishing the line that stopped it
        INIT_MOTEUR();
      }
      break;
    case 3: {
      const bool force = ArretForceTracerMem.exchange(0, rlx) != 0;
      if (TraceXY) {
        // The tick has left the picture once fin_tracer_mem has waited for it.
        fin_tracer_mem();
        XY_LIBERER();
        TraceXY = false;
        DemandeTracerMem.store(0, std::memory_order_release);
        ReprendreDirect = interrompu.actif && interrompu.tracer_en_cours != 0;
        interrompu.actif = false;
        break;
      }
      if (!force && PtrLecPointsMem.load(rlx) < PtrEcrPointsMem.load(std::memory_order_acquire)) {
        // Ending: the ring is not empty yet.
        if (!AvanceMoteur.load(rlx)) INIT_MOTEUR();
        break;
      }
      fin_tracer_mem();
      DemandeTracerMem.store(0, std::memory_order_release);
      ReprendreDirect = interrompu.actif && interrompu.tracer_en_cours != 0;
      interrompu.actif = false;
      break;
    }
    default:
      if (ReprendreDirect && !AvancePapierRapide.load(std::memory_order_acquire)) {
        // The memory chart's end feed is done: the interrupted chart goes on.
        ReprendreDirect = false;
        INIT_TRACER();
        if (interrompu.tracer_en_cours == 1) LANCE_TRACER();
      }
      if (AuxilFaireApresTracer.exchange(0, std::memory_order_acq_rel)) LANCE_TRACER_MEMOIRE();
      break;
  }
}

// The paper charts what acquisition control asks for: the block at the end
// of an acquisition, or a direct chart when a setup rearms one.
namespace {
const acquisition_subscription on_chart_block{AcquisitionEvent::chart_block, LANCE_TRACER_MEMOIRE};
const acquisition_subscription on_chart_direct{AcquisitionEvent::chart_direct, [] { T_TRACER(); }};
}  // namespace
