// Block saving and the remote block transfers: the longest background-loop
// pass while a 1.5 Mword block is saved (in process, the real save steps),
// the longest pass that answers one READPAcq packet, one READCyclique or one
// READMem, and the transfer rates of READPAcq, READCyclique and READMem over
// loopback from the real program.
#include <benchmark/benchmark.h>
#include <poll.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/varconf.h"
#include "display/scroll.h"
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

// Feeds the lines `ligne` makes to the parser, one per iteration, and
// measures each background pass that answers them: the longest pass and the
// bytes of the replies.
template <class Ligne>
void longest_passes(benchmark::State& state, Ligne ligne) {
  static uint8_t out[200000];
  double max_ms = 0;
  int64_t octets = 0;
  for (auto _ : state) {
    const std::string l = ligne();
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
}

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
  int n = 0;
  longest_passes(state, [&] { return "DEFPAcq " + std::to_string(n++ % 30) + ",100000\nREADPAcq?\n"; });
  remote_reset_all();
}
BENCHMARK(BM_ReadPAcqLongestPass)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The client side of the transfers, lean enough not to be what is measured:
// one large buffer that the socket fills, lines and runs of bytes taken from
// it without copies.
class Lecteur {
 public:
  explicit Lecteur(int fd) : fd_(fd), buf_(size_t(4) << 20) {}
  // The next line, without its LF; empty with ok = false on a timeout.
  std::string_view ligne(bool& ok) {
    for (;;) {
      if (const void* lf = std::memchr(buf_.data() + vu_, '\n', fin_ - vu_)) {
        const size_t e = size_t(static_cast<const char*>(lf) - buf_.data());
        std::string_view l(buf_.data() + debut_, e - debut_);
        debut_ = vu_ = e + 1;
        ok = true;
        return l;
      }
      vu_ = fin_;
      if (!remplir()) {
        ok = false;
        return {};
      }
    }
  }
  // The next n bytes; shorter on a timeout.
  std::string_view octets(size_t n) {
    while (fin_ - debut_ < n && remplir()) {
    }
    n = std::min(n, fin_ - debut_);
    std::string_view v(buf_.data() + debut_, n);
    debut_ += n;
    vu_ = std::max(vu_, debut_);
    return v;
  }

 private:
  bool remplir() {
    if (debut_ == fin_) debut_ = vu_ = fin_ = 0;
    if (buf_.size() - fin_ < (size_t(1) << 20)) {
      std::memmove(buf_.data(), buf_.data() + debut_, fin_ - debut_);
      fin_ -= debut_;
      vu_ -= debut_;
      debut_ = 0;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    const ssize_t n = ::recv(fd_, buf_.data() + fin_, buf_.size() - fin_, 0);
    if (n <= 0) return false;
    fin_ += size_t(n);
    return true;
  }
  int fd_;
  std::vector<char> buf_;
  size_t debut_ = 0, vu_ = 0, fin_ = 0;
};

// The sum of a READPAcq packet: its 16-bit words from p on, taken signed,
// added into 32 bits (an odd last byte is not counted). Eight words a step.
uint32_t somme_mots(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  size_t i = 0;
#ifdef __SSE2__
  __m128i acc = _mm_setzero_si128();
  const __m128i un = _mm_set1_epi16(1);
  for (; i + 16 <= n; i += 16)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), un));
  uint32_t l[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(l), acc);
  s = l[0] + l[1] + l[2] + l[3];
#endif
  for (; i + 1 < n; i += 2) s += uint32_t(int32_t(int16_t(rec::get_u16(p + i))));
  return s;
}

// The real program: a memory acquisition of every input and the logic word
// at 200 us into 8 banks (a block of about 8.4 MB: the 18 emulated inputs
// and the logic word, 44 s to fill), then the whole block through READPAcq
// packets of 100000 bytes over loopback, one "DEFPAcq n,100000;READPAcq?"
// per packet. Every packet's length, number and checksum are checked, and
// the bytes received must make the whole record.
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
  std::string erreur_bloc;
  Lecteur lecteur(c.fd());
  for (auto _ : state) {
    uint32_t taille = 0;
    int64_t recu = 0;
    for (int n = 0;; ++n) {
      c.send("DEFPAcq " + std::to_string(n) + ",100000;READPAcq?\n");
      if (lecteur.octets(1) != "\n") return state.SkipWithError("no reply");
      const std::string_view h = lecteur.octets(4);
      if (h.size() != 4) return state.SkipWithError("short packet");
      const uint32_t len = rec::get_u32(reinterpret_cast<const uint8_t*>(h.data()));
      const size_t pre = n == 0 ? 16 : 12;
      if (len < pre || len > 100000) return state.SkipWithError("bad packet length");
      const std::string_view corps = lecteur.octets(len - 4);
      if (corps.size() != len - 4) return state.SkipWithError("short packet");
      const auto* p = reinterpret_cast<const uint8_t*>(corps.data());
      if (rec::get_u32(p) != uint32_t(n)) return state.SkipWithError("packet number");
      if (n == 0) taille = rec::get_u32(p + 8);
      if (somme_mots(p + (pre - 4), corps.size() - (pre - 4)) != rec::get_u32(p + 4))
        return state.SkipWithError("packet checksum");
      recu += int64_t(len) - int64_t(pre);
      if (len == pre || recu >= int64_t(taille)) break;
    }
    if (recu != int64_t(taille)) return state.SkipWithError("the record is not whole");
    if (taille < 4000000) {
      erreur_bloc = "the block is smaller than 4 MB: " + std::to_string(taille) + " bytes";
      return state.SkipWithError(erreur_bloc.c_str());
    }
    total += recu;
    recu_bloc = double(recu);
  }
  state.counters["block_bytes"] = recu_bloc;
  state.SetBytesProcessed(total);
  c.close();
  inst.stop();
}
BENCHMARK(BM_ReadPAcq)->ArgName("screen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


// One background pass that parses "READCyclique?" and builds its frame of
// every input, the function channels and the logic word (86 kB) from a
// wrapped history ring.
void BM_ReadCycliqueLongestPass(benchmark::State& state) {
  remote_reset_all();
  cfb::TypeInterface.set(2);
  Remote.store(1);
  tOnOff tout{};
  for (int c = 0; c < kChannels; ++c) onoff_put(tout, c, true);
  cfg::OnOffEcran.set(tout);
  cfg::ValidLogique.set(1);
  for (size_t i = 0; i < std::size(TabCycTCPIP); ++i) TabCycTCPIP[i] = uint16_t(i * 2654435761u >> 7);
  PointeurCyclique.store(uint32_t(longueur_cyc() / 3));
  DepassementCyclique.store(1);
  longest_passes(state, [] { return std::string("READCyclique?\n"); });
  PointeurCyclique.store(0);
  DepassementCyclique.store(0);
  remote_reset_all();
}
BENCHMARK(BM_ReadCycliqueLongestPass)->Unit(benchmark::kMicrosecond)->Iterations(300);

// One background pass that parses "OUTMem c,unit,start,5000;READMem?" and
// writes its 30000 characters, over the 36 inputs of a 1.5 Mword block;
// Arg unit: 0 physical values ("%g"), 1 raw 5-digit values.
void BM_ReadMemLongestPass(benchmark::State& state) {
  if (!bloc_1_5_mots()) {
    state.SkipWithError("record header builder not built");
    return;
  }
  remote_reset_all();
  cfb::TypeInterface.set(2);
  Remote.store(1);
  int n = 0;
  const char* unite = state.range(0) ? "NORMe" : "ISO";
  longest_passes(state, [&] {
    const int voie = 1 + n % 16, debut = (n / 16) * 5000 % 30000;
    ++n;
    return "OUTMem " + std::to_string(voie) + "," + unite + "," + std::to_string(debut) + ",5000;READMem?\n";
  });
  remote_reset_all();
}
BENCHMARK(BM_ReadMemLongestPass)->ArgName("raw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Starts the real program (on a private Xvfb when `ecran`) and connects;
// XX57_BENCH_BINARY names another build of the program to measure.
struct Programme {
  std::unique_ptr<xx57test::Xvfb> xvfb;
  std::unique_ptr<xx57test::Instrument> inst;
  xx57test::TcpClient c;
  std::string erreur;

  explicit Programme(bool ecran) {
    xx57test::InstrumentOptions o;
    if (ecran) {
      xvfb = std::make_unique<xx57test::Xvfb>();
      if (!xvfb->start()) {
        erreur = "no Xvfb";
        return;
      }
      o.display = xvfb->display();
    }
    if (const char* b = std::getenv("XX57_BENCH_BINARY")) o.binary = b;
    inst = std::make_unique<xx57test::Instrument>(o);
    if (!inst->start() || !inst->wait_for_port(20000) || !c.connect(inst->port())) erreur = "the program did not start";
  }
  ~Programme() {
    c.close();
    if (inst) inst->stop();
  }
  std::string q(const std::string& s) {
    c.send(s + "\n");
    return c.read_line(5000);
  }
  // Sends each setting and checks that none was refused.
  bool regler(std::initializer_list<const char*> lignes) {
    for (const char* l : lignes) {
      c.send(std::string(l) + "\n");
      if (q("ERRor ?") != ":ERROR  0") {
        erreur = l;
        return false;
      }
    }
    return true;
  }
};

// A READMem reply checked in one pass: every byte a value character
// ("0123456789.-+e") or a comma, every value 1 to 14 characters (exactly 5
// when raw) and ended by a comma. Sixteen bytes a step, so that the client
// stays cheaper than the program it measures.
struct ListeValeurs {
  int64_t valeurs = 0;
  bool ok = false;
};
ListeValeurs verifier_liste(std::string_view r, bool brut) {
  ListeValeurs v;
  size_t debut = 0;  // where the value being read starts
  bool mauvais = false;
  auto virgule = [&](size_t k) {
    const size_t lg = k - debut;
    mauvais |= brut ? lg != 5 : (lg == 0 || lg > 14);
    debut = k + 1;
    ++v.valeurs;
  };
  auto valide = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == ',';
  };
  size_t k = 0;
#ifdef __SSE2__
  const __m128i c0 = _mm_set1_epi8('0'), c9 = _mm_set1_epi8(9), cv = _mm_set1_epi8(','),
                cp = _mm_set1_epi8('.'), cm = _mm_set1_epi8('-'), cs = _mm_set1_epi8('+'), ce = _mm_set1_epi8('e');
  for (; k + 16 <= r.size(); k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.data() + k));
    // A digit: x - '0' is at most 9 when taken without sign.
    const __m128i d = _mm_sub_epi8(x, c0);
    const __m128i chiffre = _mm_cmpeq_epi8(_mm_min_epu8(d, c9), d);
    const __m128i v_ = _mm_cmpeq_epi8(x, cv);
    const __m128i autres = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cp), _mm_cmpeq_epi8(x, cm)),
                                        _mm_or_si128(_mm_cmpeq_epi8(x, cs), _mm_cmpeq_epi8(x, ce)));
    const int bons = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(chiffre, v_), autres));
    mauvais |= bons != 0xFFFF;
    for (unsigned m = unsigned(_mm_movemask_epi8(v_)); m != 0; m &= m - 1) virgule(k + size_t(std::countr_zero(m)));
  }
#endif
  for (; k < r.size(); ++k) {
    mauvais |= !valide(r[k]);
    if (r[k] == ',') virgule(k);
  }
  v.ok = !mauvais && debut == r.size();
  return v;
}

// The real program: a chart of every input and the logic word until its
// history ring has wrapped, stopped, then READCyclique again and again
// over loopback (a frame of 2000 bytes for each channel shown: 38 kB for the
// 18 inputs of the emulated boards and the logic word), with Arg depth
// requests in flight (1: each request waits for the reply before it). Every
// frame's length and checksum are checked, it must say that the ring has
// wrapped, and every frame must hold the same bytes as the first.
void BM_ReadCyclique(benchmark::State& state) {
  Programme p(state.range(0) != 0);
  if (!p.erreur.empty()) return state.SkipWithError(p.erreur.c_str());
  if (!p.regler({"MODe DIRect", "VALid ALL,ON", "VALid LOG,ON", "RECord ON"})) return state.SkipWithError(p.erreur.c_str());
  constexpr size_t kColonne = kLongueurCycMax * 2;
  Lecteur lecteur(p.c.fd());
  // One frame: the LF of the composed reply, then the length, the sum and
  // the payload. Returns the payload, or "" when anything is wrong.
  auto trame = [&]() -> std::string_view {
    if (lecteur.octets(1) != "\n") return {};
    const std::string_view h = lecteur.octets(6);
    if (h.size() != 6) return {};
    const auto* u = reinterpret_cast<const uint8_t*>(h.data());
    const uint32_t len = rec::get_u32(u);
    if (len < 12 + kColonne || (len - 12) % kColonne != 0) return {};
    const std::string_view corps = lecteur.octets(len - 6);
    if (corps.size() != len - 6) return {};
    const uint32_t somme = rec::somme_octets(reinterpret_cast<const uint8_t*>(corps.data()), corps.size());
    if (uint16_t(somme) != rec::get_u16(u + 4)) return {};
    return corps;
  };
  auto position = [](std::string_view t) { return rec::get_u16(reinterpret_cast<const uint8_t*>(t.data())); };
  bool replie = false;
  xx57test::wait_until([&] {
    p.c.send("READCyclique?\n");
    const std::string_view t = trame();
    return replie = !t.empty() && position(t) == kLongueurCycMax - 1;
  }, 120000);
  p.regler({"RECord OFF"});
  if (!replie) return state.SkipWithError("the history ring did not wrap");
  p.c.send("READCyclique?\n");
  const std::string premiere(trame());
  if (premiere.empty()) return state.SkipWithError("bad frame");
  const int trames = int(8000000 / premiere.size());  // 8 MB
  const int profondeur = int(state.range(1));
  int64_t total = 0;
  for (auto _ : state) {
    int envoyees = 0;
    for (int i = 0; i < trames; ++i) {
      for (; envoyees < trames && envoyees < i + profondeur; ++envoyees) p.c.send("READCyclique?\n");
      const std::string_view t = trame();
      if (t.empty()) return state.SkipWithError("bad frame");
      if (t != premiere) return state.SkipWithError("the frames differ");
      total += int64_t(t.size()) + 7;
    }
  }
  state.counters["frame_bytes"] = double(premiere.size() + 7);
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_ReadCyclique)
    ->ArgNames({"screen", "depth"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(25);

// The real program: a memory block of every input and the logic word at
// 200 us in 1/32 of the memory (about 55000 frames), then every value of
// inputs 1 to 16 through "OUTMem c,unit,start,length;READMem?" over
// loopback, with Arg depth requests in flight (1: each request waits for the
// reply before it). Arg raw: 0 physical values, 2300 a request (which always
// fit in the 30000 characters of a reply), 1 raw 5-digit values, 5000 a
// request. Every reply must be a list of numbers each followed by a comma,
// hold the values asked for (fewer only at the end of the block, none past
// it), and every input must give all the frames of the block.
void BM_ReadMem(benchmark::State& state) {
  Programme p(state.range(0) != 0);
  if (!p.erreur.empty()) return state.SkipWithError(p.erreur.c_str());
  if (!p.regler({"MODe MEMory", "VALid ALL,ON", "VALid LOG,ON", "MEMBloc 32", "MEMSpeed 200,MICro", "START:AUTO",
                 "MEM:CONT NOPlot,NOFile", "RECord ON"}))
    return state.SkipWithError(p.erreur.c_str());
  if (!xx57test::wait_until([&] { return p.q("RECord ?") == ":RECORD OFF"; }, 180000))
    return state.SkipWithError("the acquisition did not end");
  // The block is readable once the end of the acquisition is done with.
  if (!xx57test::wait_until([&] { return !p.q("OUTMem 1,NORMe,0,1;READMem?").empty(); }, 10000))
    return state.SkipWithError("no block to read");
  const bool brut = state.range(1) != 0;
  const char* unite = brut ? "NORMe" : "ISO";
  const int64_t pas = brut ? 5000 : 2300;
  const int profondeur = int(state.range(2));
  int64_t total = 0, trames = -1;
  std::string erreur;
  Lecteur lecteur(p.c.fd());
  for (auto _ : state) {
    for (int voie = 1; voie <= 16 && erreur.empty(); ++voie) {
      int64_t lus = 0, suivant = 0;
      int en_vol = 0;
      bool fin = false;
      while (erreur.empty() && (!fin || en_vol > 0)) {
        for (; !fin && en_vol < profondeur; ++en_vol, suivant += pas)
          p.c.send("OUTMem " + std::to_string(voie) + "," + unite + "," + std::to_string(suivant) + "," +
                   std::to_string(pas) + ";READMem?\n");
        bool ok = false;
        const std::string_view r = lecteur.ligne(ok);
        --en_vol;
        if (!ok) {
          erreur = "no reply";
          break;
        }
        total += int64_t(r.size()) + 1;
        const ListeValeurs liste = verifier_liste(r, brut);
        const int64_t n = liste.valeurs;
        if (!liste.ok) erreur = brut ? "not a list of 5-digit values" : "not a list of values";
        if (n > pas || (fin && n != 0)) erreur = "not the values asked for";
        if (n < pas) fin = true;
        lus += n;
      }
      if (trames < 0) trames = lus;
      if (erreur.empty() && (lus != trames || lus < 20000))
        erreur = "input " + std::to_string(voie) + " gave " + std::to_string(lus) + " values of " + std::to_string(trames);
    }
    if (!erreur.empty()) return state.SkipWithError(erreur.c_str());
  }
  state.counters["frames"] = double(trames);
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_ReadMem)
    ->ArgNames({"screen", "raw", "depth"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(25);

}  // namespace
