// Block saving and the READPAcq transfer: the longest background-loop pass
// while a 1.5 Mword block is saved (in process, the real save steps), the
// longest pass that answers one READPAcq packet, and the transfer rate of a
// whole block through READPAcq over loopback from the real program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "harness.h"
#include "platform/card.h"
#include "platform/root.h"
#include "records/entete.h"
#include "records/record_format.h"
#include "records/sauvemem.h"
#include "remote/itf_pars.h"
#include "remote/itf_transfer.h"

namespace {

using clk = std::chrono::steady_clock;
constexpr int64_t kMots = 1500000;

// A 1.5 Mword block of 36 inputs and the logic word in the acquisition memory.
bool bloc_1_5_mots() {
  card_open_emulation();
  tOnOff b{};
  for (int c = 0; c < 36; ++c) onoff_put(b, c, true);
  for (int i = 0; i < 4; ++i) BlocCourant.put<uint16_t>(bloc::OnOff + 2 * size_t(i), b.Mot[i]);
  BlocCourant.set_u8(bloc::Logique, 1);
  Nb_Voie_Enreg.store(37);
  const int64_t mots = kMots / 37 * 37;
  Adr_Debut_Acquisition.store(0);
  Adr_Fin_Acquisition.store(mots);
  BlocCourant.put<uint64_t>(bloc::Longueur, uint64_t(mots));
  BlocCourant.set_u8(bloc::Etat, 0);
  for (int64_t w = 0; w < mots; w += 2) TabMemoireRAM.set_word(size_t(w / 2), uint32_t(w * 2654435761u));
  Valid_Bloc.store(1);
  cfg::OnOffEcran.set(b);
  cfg::ValidLogique.set(1);
  std::vector<uint8_t> t(sauve::kTailleTabSavFic);
  return CALCUL_ENTETE(t.data(), 1, 0) >= rec::kEnteteFixe;
}

void BM_SaveBlockLongestPass(benchmark::State& state) {
  const std::string dir = xx57test::make_temp_dir("xx57_bench_save");
  set_root_dir(dir);
  std::filesystem::create_directories(dir + "/var/ftp/HD");
  if (!bloc_1_5_mots()) {
    state.SkipWithError("record header builder not built");
    restore_root_dir();
    xx57test::remove_tree(dir);
    return;
  }
  double max_ms = 0, max_etape[4] = {};
  int passes = 0;
  int n = 0;
  for (auto _ : state) {
    sauve::reset_sauvegarde();
    cfg::RepertoireEnreg.set_text(0, "/bench/");
    const std::string nom = "B" + std::to_string(n++);
    std::memcpy(sauve::BufferNom, nom.c_str(), nom.size());
    SAVE_FICHIER();
    while (DemandeSauveFileAuxil.load() != 0) {
      const int etape = DemandeSauveFileAuxil.load() & 3;
      const auto t0 = clk::now();
      SAVE_FILE_AUXIL();
      const double ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
      max_ms = std::max(max_ms, ms);
      max_etape[etape] = std::max(max_etape[etape], ms);
      ++passes;
    }
    if (sauve::StatusSauve != 1) state.SkipWithError("the save failed");
  }
  state.counters["longest_pass_ms"] = max_ms;
  state.counters["begin_ms"] = max_etape[1];
  state.counters["slice_ms"] = max_etape[2];
  state.counters["finish_ms"] = max_etape[3];
  state.counters["passes"] = double(passes) / double(state.iterations());
  sauve::reset_sauvegarde();
  restore_root_dir();
  xx57test::remove_tree(dir);
}
BENCHMARK(BM_SaveBlockLongestPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One background pass that parses "READPAcq?" and builds its 100000-byte packet.
void BM_ReadPAcqLongestPass(benchmark::State& state) {
  if (!bloc_1_5_mots()) {
    state.SkipWithError("record header builder not built");
    return;
  }
  remote_reset_all();
  reset_transfert_pacq();
  cfb::TypeInterface.set(2);
  Remote.store(1);
  static uint8_t out[200000];
  double max_ms = 0;
  int64_t octets = 0;
  int n = 0;
  for (auto _ : state) {
    const std::string l = "DEFPAcq " + std::to_string(n++ % 30) + ",100000\nREADPAcq?\n";
    remote_recep_push(reinterpret_cast<const uint8_t*>(l.data()), l.size());
    while (NbMessageInterf.load() > 0) {
      const auto t0 = clk::now();
      TRAIT_MESSAGE_INTERF();
      max_ms = std::max(max_ms, std::chrono::duration<double, std::milli>(clk::now() - t0).count());
      octets += int64_t(remote_take_output(out, sizeof out));
    }
  }
  state.counters["longest_pass_ms"] = max_ms;
  state.SetBytesProcessed(octets);
  remote_reset_all();
}
BENCHMARK(BM_ReadPAcqLongestPass)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The real program: a memory acquisition of every input and the logic word
// at 200 us into 8 banks (a block of about 8.4 MB, 23 s to fill), then the
// whole block through READPAcq packets of 100000 bytes over loopback, one
// "DEFPAcq n,100000;READPAcq?" per packet. Every packet's length, number and
// checksum are checked, and the bytes received must make the whole record.
void BM_ReadPAcq(benchmark::State& state) {
  std::unique_ptr<xx57test::Xvfb> xvfb;
  xx57test::InstrumentOptions o;
  if (state.range(0)) {
    xvfb = std::make_unique<xx57test::Xvfb>();
    if (!xvfb->start()) return state.SkipWithError("no Xvfb");
    o.display = xvfb->display();
  }
  xx57test::Instrument inst(o);
  xx57test::TcpClient c;
  if (!inst.start() || !inst.wait_for_port(20000) || !c.connect(inst.port()))
    return state.SkipWithError("the program did not start");
  auto q = [&](const std::string& s) {
    c.send(s + "\n");
    return c.read_line(5000);
  };
  for (const char* l : {"MODe MEMory", "VALid ALL,ON", "VALid LOG,ON", "MEMBloc 8", "MEMSpeed 200,MICro",
                        "START:AUTO", "MEM:CONT NOPlot,NOFile", "RECord ON"}) {
    c.send(std::string(l) + "\n");
    if (q("ERRor ?") != ":ERROR  0") return state.SkipWithError(l);
  }
  if (!xx57test::wait_until([&] { return q("RECord ?") == ":RECORD OFF"; }, 180000))
    return state.SkipWithError("the acquisition did not end");
  int64_t total = 0;
  double recu_bloc = 0;
  for (auto _ : state) {
    uint32_t taille = 0;
    int64_t recu = 0;
    for (int n = 0;; ++n) {
      c.send("DEFPAcq " + std::to_string(n) + ",100000;READPAcq?\n");
      if (c.read_exact(1, 5000) != "\n") return state.SkipWithError("no reply");
      const std::string h = c.read_exact(4, 5000);
      if (h.size() != 4) return state.SkipWithError("short packet");
      const uint32_t len = rec::get_u32(reinterpret_cast<const uint8_t*>(h.data()));
      const size_t pre = n == 0 ? 16 : 12;
      if (len < pre || len > 100000) return state.SkipWithError("bad packet length");
      const std::string corps = c.read_exact(len - 4, 5000);
      if (corps.size() != len - 4) return state.SkipWithError("short packet");
      const auto* p = reinterpret_cast<const uint8_t*>(corps.data());
      if (rec::get_u32(p) != uint32_t(n)) return state.SkipWithError("packet number");
      if (n == 0) taille = rec::get_u32(p + 8);
      int32_t somme = 0;
      for (size_t i = pre - 4; i + 1 < corps.size(); i += 2) somme += int16_t(rec::get_u16(p + i));
      if (uint32_t(somme) != rec::get_u32(p + 4)) return state.SkipWithError("packet checksum");
      recu += int64_t(len) - int64_t(pre);
      if (len == pre || recu >= int64_t(taille)) break;
    }
    if (recu != int64_t(taille)) return state.SkipWithError("the record is not whole");
    if (taille < 4000000) return state.SkipWithError("the block is smaller than 4 MB");
    total += recu;
    recu_bloc = double(recu);
  }
  state.counters["block_bytes"] = recu_bloc;
  state.SetBytesProcessed(total);
  c.close();
  inst.stop();
}
BENCHMARK(BM_ReadPAcq)->ArgName("screen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
