// Real-time recording: words per second from the recording ring to the
// record file through the background loop's writer (36 inputs and the logic
// word per frame at 200 us, the ring filled by the sampling tick's store).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "platform/root.h"
#include "records/gesfile.h"

namespace {

void BM_RecordWriter(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path racine = fs::temp_directory_path() / ("xx57_bench_rt" + std::to_string(::getpid()));
  fs::create_directories(racine / "var/ftp/HD");
  set_root_dir(racine.string());
  cfg::ModeMemoire.set(0);
  cfg::ModeFichier.set(0);
  cfg::TypeFichierTexte.set(0);
  cfg::PeriodeMemoire.set(7);
  for (size_t c = 0; c < 42; ++c) cfg::CalibreFloat.set(c, 10.0f);
  cfg::SansLimiteFichier.set(1);
  cfg::VitessePapier.set(12);
  tOnOff set{};
  for (unsigned c = 0; c < 36; ++c) AJOUT_ONOFF(set, c);
  cfg::OnOffEcran.set(set);
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(16);
  OUVERTURE_FICHIER_DIRECT();
  if (!AcquFichierEnCours.load()) {
    state.SkipWithError("recording did not start");
    return;
  }
  constexpr int kTrames = 20000;  // 740000 words, inside the ring
  uint64_t mots = 0;
  uint32_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kTrames; ++i, ++k) {
      for (int c = 0; c < 36; ++c) TabAcquisition[c] = uint16_t(k + uint32_t(c));
      TabAcquisition[kLogicEntry] = uint16_t(k);
      SAUVE_DATA_FIC();
    }
    state.ResumeTiming();
    SAUVER_FICHIER_DIRECT();
    mots += uint64_t(kTrames) * 37;
  }
  FERMETURE_FICHIER_DIRECT();
  if (ErreurFloppy.load()) state.SkipWithError("ring overrun");
  restore_root_dir();
  fs::remove_all(racine);
  state.counters["words_per_s"] = benchmark::Counter(double(mots), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
