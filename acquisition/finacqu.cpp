// End of an acquisition: locating the trigger in the block, and the end
// sequence run by the background loop one step per call (save, chart,
// rearm, close).
#include <algorithm>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/acquisition_events.h"
#include "acquisition/t_acquis.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "platform/card.h"

std::atomic<uint8_t> TracerMemoireDemande{0};
std::atomic<uint8_t> DisquePleinRearm{0};

namespace {
std::string g_record_ferme;     // background loop only
std::string g_record_a_montrer;  // the one record_to_show shows
}

void RECORD_ACQUISITION_FERME(const char* chemin) { g_record_ferme = chemin ? chemin : ""; }
const char* record_acquisition_ferme() { return g_record_a_montrer.c_str(); }

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr int64_t kMargeBord = 40;  // samples

// The end sequence moves from the step it ran to the next; the fast thread
// may meanwhile have started a new sequence (1), which must not be lost.
void etape(uint8_t de, uint8_t vers) { SuiteAcquisition.compare_exchange_strong(de, vers, std::memory_order_acq_rel); }

int64_t recup_postrig_lent(int64_t debut, int64_t l, int64_t ecr, int64_t trig, bool stocke, bool repli) {
  int64_t pos = 0;
  if (repli) {
    if (ForceAbortAvecDeclen.load(rlx)) pos = l;
    else if (stocke) pos = ecr <= trig ? trig - ecr : l - (ecr - trig);
    if (cfg::PosTrigger.get() < 0) pos -= l;
  } else if (stocke) {
    pos = trig - debut;
  }
  return pos;
}

int64_t recup_postrig_rapide(int64_t debut, int64_t l, bool repli) {
  const int64_t nv = std::max<int64_t>(Nb_Voie_Enreg.load(rlx), 1);
  int64_t ecr = int64_t(int32_t(ComAcq.word(35)));
  if (ecr < 0) ecr = 0;
  Ptr_Acquisition.store(ecr, rlx);
  const int64_t mot34 = int64_t(ComAcq.word(34));
  const int64_t bloc = l / nv;
  int64_t pos;
  if (repli) {
    pos = mot34 - (ecr - debut) / nv;
    if (pos == 0 && cfg::PosTrigger.get() == 100) pos = bloc;
    if (ForceAbortAvecDeclen.load(rlx)) pos = bloc;
    if (pos < 0) pos += bloc;
  } else {
    pos = ForceAbortAvecDeclen.load(rlx) ? (ecr - debut) / nv : mot34;
  }
  if (pos < kMargeBord) {
    ++TabPositionBas;
    pos = 0;
  } else if (pos > bloc - kMargeBord && pos <= bloc + kMargeBord) {
    ++TabPositionHaut;
    pos = 0;
  } else if (pos > bloc + kMargeBord) {
    ++ErreurPositionTR;
  }
  return pos * nv;
}
}  // namespace

void RECUP_POSTRIG() {
  const int64_t debut = Adr_Debut_Acquisition.load(rlx);
  const int64_t l = Adr_Fin_Acquisition.load(rlx) - debut;
  const bool repli = BlocCourantAcq.repli.load(rlx) != 0;
  int64_t pos;
  if (AcquisRapide.load(rlx) == 1) {
    pos = recup_postrig_rapide(debut, l, repli);
  } else {
    pos = recup_postrig_lent(debut, l, Ptr_Acquisition.load(std::memory_order_acquire),
                             BlocCourantAcq.position_trigger.load(rlx), BlocCourantAcq.trigger_enregistre.load(rlx) != 0,
                             repli);
    if (cfg::PosTrigger.get() == 0 && GabaritATester.load(rlx) != 0) pos = 0;
  }
  PositionTr.store(pos, rlx);
  ForceAbortAvecDeclen.store(0, rlx);
  BlocCourant.put<uint64_t>(bloc::PosTrig, uint64_t(pos));
  BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(Ptr_Acquisition.load(rlx)));
  BlocCourant.set_u8(bloc::Etat, repli ? 1 : 0);
}

void SUITE_ACQUISITION_MEMOIRE() {
  if (cfg::ModeFichier.get() == 1) {
    post_acquisition(AcquisitionEvent::file_block_ended);
    AcquisRapide.store(0, rlx);
    etape(1, 3);
    return;
  }
  const int64_t nv = std::max<int64_t>(Nb_Voie_Enreg.load(rlx), 1);
  if ((ForceDeclench.load(rlx) && cfg::EchantExterne.get()) || ChercheDeuxTrigger.load(rlx) == 2) {
    const int64_t debut = Adr_Debut_Acquisition.load(rlx);
    Ptr_Acquisition.store(debut + (Ptr_Acquisition.load(rlx) - debut) / nv * nv, rlx);
  }
  CHANGE_ETAT_ACQUIS(5, 0);
  if (VALID_DOUBLETRIG.load(rlx) == 2 && AcquisRapide.load(rlx)) ChercheDeuxTrigger.store(0, rlx);
  RECUP_POSTRIG();
  const uint8_t b = BanqueSort.load(rlx);
  if (b < kNbDescripteurs)
    for (size_t i = 0; i < kTailleBloc; ++i) SauveDefbloc[b].set_u8(i, BlocCourant.u8(i));
  AcquisRapide.store(0, rlx);
  const bool force = ForceDeclench.load(rlx) != 0;
  SaveForceDeclench.store(force ? 1 : 0, rlx);
  // The template test posts its verdict (TriggerGabarit 1: the block left the
  // template); a block that is not tested is kept.
  bool garde = true;
  if (!force && GabaritATester.load(rlx) == 2) {
    post_acquisition(AcquisitionEvent::template_end);
    garde = TriggerGabarit.load(rlx) != 0;
  }
  if (!garde) {
    // The block stayed inside the template: drop it and capture the next.
    etape(1, 0);
    TestGabarit.store(0, rlx);
    SUITE_LANCEMENT_ACQUISITION(0);
    return;
  }
  etape(1, force ? 5 : 2);
  post_acquisition(AcquisitionEvent::block_done);
}

void ACHEVER_FIN_ACQUISITION() {
  if (SuiteAcquisition.load(std::memory_order_acquire) == 1) SUITE_ACQUISITION_MEMOIRE();
}

void SUITE_ACQUISITION_AUXIL() {
  switch (SuiteAcquisition.load(std::memory_order_acquire)) {
    case 1:
      SUITE_ACQUISITION_MEMOIRE();
      break;
    case 2:
      // A save in progress moves the sequence on when it ends: the block is
      // neither charted over nor rearmed over while it is being read.
      if (DemandeSauveFileAuxil.load(std::memory_order_acquire) != 0) break;
      // A file-mode block is already on disk.
      if (cfg::SauveMemoireFin.get() == 1 && cfg::ModeFichier.get() != 1) {
        post_acquisition(AcquisitionEvent::block_save);
        break;
      }
      etape(2, 3);
      break;
    case 3:
      if (cfg::TracerFinMemoire.get() == 1 && cfg::ModeFichier.get() == 1) {
        // The block is the record on disk: wait for the recording to close
        // it, then show it as a replayed record; the chart reads it from there.
        if (AcquFichierEnCours.load(std::memory_order_acquire)) break;
        if (!g_record_ferme.empty()) {
          g_record_a_montrer = std::move(g_record_ferme);
          g_record_ferme.clear();
          post_acquisition(AcquisitionEvent::record_to_show);
          g_record_a_montrer.clear();
        }
      }
      g_record_ferme.clear();  // never shown for a later acquisition
      if (cfg::TracerFinMemoire.get() == 1) {
        TracerMemoireDemande.store(1, rlx);
        post_acquisition(AcquisitionEvent::chart_block);
      }
      etape(3, 4);
      break;
    case 4: {
      if (MixteEnCours.load(rlx)) {
        etape(4, 0);
        break;
      }
      const bool force = SaveForceDeclench.load(rlx) != 0;
      if (force) RearmementPossible.store(0, rlx);
      // An acquisition started meanwhile (remote or key) is not rearmed over.
      if (etat_acquisition() != 0) {
        etape(4, 5);
        break;
      }
      if (!force && cfg::ModeRearm.get() == 1) {
        if (cfg::ModeFichier.get() == 1 && !ESPACE_SUFFISANT_REARM(ESPACE_LIBRE_REARM())) {
          // Rearming further would fill the recording disk.
          DisquePleinRearm.store(1, rlx);
          post_acquisition(AcquisitionEvent::rearm_disk_full);
          etape(4, 5);
          break;
        }
        etape(4, 0);
        T_ACQUISITION();
        break;
      }
      if (!force && cfg::ModeRearm.get() == 2) {
        RECUP_FILE_INTERNE(cfg::SetupRearm.get() - 1);  // slots 1..15 are indexes 0..14
        RearmementPossible.store(2, rlx);
        etape(4, 0);
        if (cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1) T_ACQUISITION();
        else post_acquisition(AcquisitionEvent::chart_direct);
        break;
      }
      etape(4, 5);
      break;
    }
    case 5:
      etape(5, 0);
      break;
    default:
      break;
  }
}
