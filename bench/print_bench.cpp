// The printed page: a full page of 42 channels x 1000 history entries, from
// the history snapshot to the closed page file (the two drawing steps of the
// print state machine).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "paper/envoietete.h"
#include "config/calfonc.h"
#include "acquisition/unbuilt.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "config/types.h"
#include "config/varconf.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "paper/make_ps.h"
#include "platform/root.h"
#include "ui/tch_fi.h"

namespace {

void BM_PostScriptPage(benchmark::State& state) {
  char tmpl[] = "/tmp/xx57_bench_ps_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  set_root_dir(dir);
  setenv("CUPS_SERVER", (dir + "/no-spooler.sock").c_str(), 1);
  Config.fill(0);
  TypeEcr.store(3);
  INIT_ECRAN();
  DEFINI_COULEUR();
  DelaiAffMenuMs = 0;
  ImprimanteExterne = 1;
  VraiHautReticPap = 200;
  cfg::ValidFonctions.set(1);
  Config.set_u8(cfg::ZonesPapier.offset, 6);
  for (int z = 0; z < 6; ++z) {
    Config.set_u8(cfg::ZonesPapier.offset + 1 + size_t(z), uint8_t(z * 33));
    Config.set_u8(cfg::ZonesPapier.offset + 43 + size_t(z), uint8_t(z * 33 + 33));
  }
  for (int c = 0; c < 42; ++c) {
    onoff_change(cfg::OnOffPapierConf, c, true);
    Config.set_u8(cfg::ZonesPapier.offset + 85 + size_t(c), uint8_t(c / 7 + 1));
    cfg::CouleurVoie.set(size_t(c), 0x1000u + uint32_t(c));
    cfg::EpaisseurVoie.set(size_t(c), 1);
    MinVoie[c] = -5.0f;
    MaxVoie[c] = 5.0f;
  }
  cfg::ValidLogique.set(1);
  cfg::NbVoiesLogiques.set(16);
  cfg::HauteurLogique.set(40);
  for (int i = 0; i < kLongueurCycMax; ++i)
    for (int w = 0; w < kMotsCyc; ++w)
      TabCyclique[size_t(i) * kMotsCyc + size_t(w)] = uint16_t(32768 + 30000 * std::sin(i * 0.03 + w));
  PointeurCyclique.store(0);
  DepassementCyclique.store(1);
  BDT_Curseur = 10000;
  for (auto _ : state) {
    ImpressionFtKVR();
    PRINTER_MEMOIRE_AUXIL();  // snapshot, layout, file, prologue
    PRINTER_MEMOIRE_AUXIL();  // the chart, the header, the file closed
    ImprimePrinter = 0;
  }
  restore_root_dir();
  std::string cmd = "rm -rf '" + dir + "'";
  (void)std::system(cmd.c_str());
}
BENCHMARK(BM_PostScriptPage)->Unit(benchmark::kMillisecond);

}  // namespace
