// Printing through a real spooler: a cupsd of the test's own, on a private
// loopback port with its configuration, spool and backends in a private
// folder (the system's spooler and its configuration are never touched).
// Its queues use a small capture backend that keeps each job's data and
// title in files.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "paper/envoietete.h"
#include "acquisition/unbuilt.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "config/types.h"
#include "config/varconf.h"
#include "display/scroll.h"
#include "harness.h"
#include "private_cups.h"
#include "paper/make_ps.h"
#include "paper/ps_spool.h"
#include "platform/clock.h"
#include "platform/root.h"

namespace {

std::string lire(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool existe(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

// Waits for an outside process (the spooler) to reach a state.
template <class F>
bool attendre(F condition, int ms = 20000) {
  for (int t = 0; t < ms; t += 50) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

class PrintCups : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<xx57test::PrivateCups> spooler;
  int port = 0;
  SteppedClock horloge{1'700'000'000LL * 1000000};
  std::string home_avant;

  void SetUp() override {
    char tmpl[] = "/tmp/xx57_cups_XXXXXX";
    dir = mkdtemp(tmpl);
    set_root_dir(dir + "/root");
    if (const char* h = std::getenv("HOME")) home_avant = h;
    setenv("HOME", dir.c_str(), 1);  // no user lpoptions of the machine
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    ImprimanteExterne = 1;
    OnLanceAutoMatiquement = 1;
    ImprimePrinter = 0;
    LegendesImpression.clear();
    Config.fill(0);
    Config.set_u8(cfg::ZonesPapier.offset, 1);
    Config.set_u8(cfg::ZonesPapier.offset + 43, 200);
    VraiHautReticPap = 200;
    onoff_change(cfg::OnOffPapierConf, 0, true);
    cfg::TitreChart.set_text(0, "Spooled page");
    for (int i = 0; i < 300; ++i)
      TabCyclique[size_t(i) * kMotsCyc] = uint16_t(32768 + 20000 * std::sin(i * 0.1));
    PointeurCyclique.store(300);
    DepassementCyclique.store(0);
  }

  void TearDown() override {
    set_clock(nullptr);
    spooler.reset();
    restore_root_dir();
    ImprimanteExterne = 0;
    VraiHautReticPap = 250;
    ImprimePrinter = 0;
    unsetenv("CUPS_SERVER");
    if (!home_avant.empty()) setenv("HOME", home_avant.c_str(), 1);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
  }

  // Starts the private spooler with the given printers.conf text.
  void demarrer_spooler(const std::string& files) {
    spooler = std::make_unique<xx57test::PrivateCups>(dir);
    ASSERT_TRUE(spooler->start(files)) << spooler->log();
    port = spooler->port();
    const std::string serveur = spooler->server();
    setenv("CUPS_SERVER", serveur.c_str(), 1);
    cupsSetServer(serveur.c_str());
    ASSERT_TRUE(attendre([] {
      http_t* h = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 200, nullptr);
      if (h) httpClose(h);
      return h != nullptr;
    })) << spooler->log();
  }

  static std::string file(const std::string& nom, const std::string& sortie, bool defaut, bool arretee) {
    return xx57test::PrivateCups::queue(nom, sortie, defaut, arretee);
  }

  std::string page() const { return dir + "/root/var/ftp/Postscriptfile.ps"; }

  // Runs the print state machine until it reaches `etat` (or ends).
  void pas_jusqua(int etat) {
    for (int i = 0; i < 10 && ImprimePrinter != etat && ImprimePrinter != 0; ++i) PRINTER_MEMOIRE_AUXIL();
  }

  // Jobs of a destination still queued or held.
  static int jobs_actifs(const char* dest) {
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs(&jobs, dest, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n, jobs);
    return n;
  }
};

TEST_F(PrintCups, JobArrivesTitledWithThePage) {
  demarrer_spooler(file("kvr", dir + "/out/kvr.ps", true, false));
  ImpressionFtKVR();
  pas_jusqua(4);
  ASSERT_EQ(ImprimePrinter, 4);
  EXPECT_GT(jobid, 0);
  EXPECT_EQ(mydest, "kvr");
  // The state machine keeps waiting while our job is queued, then ends.
  EXPECT_TRUE(attendre([] {
    PRINTER_MEMOIRE_AUXIL();
    return ImprimePrinter == 0;
  }));
  EXPECT_EQ(FinImpression, tFinImpression::soumise);
  // The queue's back end creates the title file before it writes it: wait
  // for the whole text, not for the file alone.
  ASSERT_TRUE(attendre([&] { return existe(dir + "/out/kvr.ps.title"); })) << lire(dir + "/log/error_log");
  attendre([&] { return lire(dir + "/out/kvr.ps.title") == "Impression_KVR\n"; });
  EXPECT_EQ(lire(dir + "/out/kvr.ps.title"), "Impression_KVR\n");
  ASSERT_TRUE(attendre([&] { return lire(dir + "/out/kvr.ps") == lire(page()); }));
  EXPECT_NE(lire(dir + "/out/kvr.ps").find("(Spooled page) show"), std::string::npos);
}

TEST_F(PrintCups, CancelRemovesOurJobAndLeavesAForeignOne) {
  demarrer_spooler(file("held", dir + "/out/held.ps", true, true));
  // Someone else's job, queued first on the same stopped queue.
  std::ofstream(dir + "/foreign.ps") << "%!PS\nshowpage\n";
  cupsSetUser("someone");
  const int etranger = cupsPrintFile("held", (dir + "/foreign.ps").c_str(), "foreign", 0, nullptr);
  cupsSetUser(nullptr);
  ASSERT_GT(etranger, 0) << cupsLastErrorString();

  ImpressionFtKVR();
  pas_jusqua(4);
  ASSERT_EQ(ImprimePrinter, 4);
  ASSERT_GT(jobid, 0);
  const int notre = jobid;
  EXPECT_NE(notre, etranger);
  // The queue is stopped: our job waits, and so does the state machine.
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 4);
  EXPECT_TRUE(spool_job_actif("held", notre));

  ABORT_PRINTER();
  EXPECT_TRUE(attendre([] {
    PRINTER_MEMOIRE_AUXIL();
    return ImprimePrinter == 0;
  }));
  EXPECT_EQ(FinImpression, tFinImpression::annulee);
  EXPECT_FALSE(spool_job_actif("held", notre));
  EXPECT_TRUE(spool_job_actif("held", etranger));
  EXPECT_EQ(jobs_actifs("held"), 1);
  // Nothing of ours is left to cancel: a second cancel touches nothing.
  ImpressionFtKVR();
  ABORT_PRINTER();
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  EXPECT_TRUE(spool_job_actif("held", etranger));
}

TEST_F(PrintCups, WaitForAStuckJobEndsWithAMessage) {
  set_clock(&horloge);
  demarrer_spooler(file("held", dir + "/out/held.ps", true, true));
  ImpressionFtKVR();
  pas_jusqua(4);
  ASSERT_EQ(ImprimePrinter, 4);
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 4);
  horloge.advance_us(AttenteMaxJobUs + 1);
  PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  EXPECT_EQ(FinImpression, tFinImpression::delai_depasse);
}

TEST_F(PrintCups, NoDestinationWritesThePageOnly) {
  demarrer_spooler("");
  ImpressionFtKVR();
  for (int i = 0; i < 10 && ImprimePrinter != 0; ++i) PRINTER_MEMOIRE_AUXIL();
  EXPECT_EQ(ImprimePrinter, 0);
  EXPECT_EQ(FinImpression, tFinImpression::sans_destination);
  EXPECT_EQ(jobid, 0);
  EXPECT_NE(lire(page()).find("showpage"), std::string::npos);
  EXPECT_EQ(jobs_actifs(nullptr), 0);
  cups_job_t* jobs = nullptr;
  EXPECT_EQ(cupsGetJobs(&jobs, nullptr, 0, CUPS_WHICHJOBS_ALL), 0);
  cupsFreeJobs(0, jobs);
}

TEST_F(PrintCups, LprBranchReachesTheSpooler) {
  demarrer_spooler(file("kvr", dir + "/out/kvr.ps", true, false));
  OnLanceAutoMatiquement = 0;
  ImpressionFtKVR();
  for (int i = 0; i < 10 && ImprimePrinter != 0; ++i) PRINTER_MEMOIRE_AUXIL();
  OnLanceAutoMatiquement = 1;
  EXPECT_EQ(FinImpression, tFinImpression::soumise);
  // The queue's back end creates the title file before it writes it: wait
  // for the whole text, not for the file alone.
  ASSERT_TRUE(attendre([&] { return existe(dir + "/out/kvr.ps.title"); })) << lire(dir + "/log/error_log");
  attendre([&] { return lire(dir + "/out/kvr.ps.title") == "Impression_KVR\n"; });
  EXPECT_EQ(lire(dir + "/out/kvr.ps.title"), "Impression_KVR\n");
  ASSERT_TRUE(attendre([&] { return lire(dir + "/out/kvr.ps") == lire(page()); }));
}

// The real program, an office-printer model without a screen: the remote
// PRINT_BMP prints the chart through the spooler.
TEST_F(PrintCups, RemotePrintFromTheRunningInstrument) {
  demarrer_spooler(file("kvr", dir + "/out/kvr.ps", true, false));
  xx57test::InstrumentOptions o;
  o.name_text = "Test owner\n6204\nChart title\ncontact@example.org\n";
  o.env = {"CUPS_SERVER=127.0.0.1:" + std::to_string(port), "HOME=" + dir};
  xx57test::Instrument inst(o);
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_port(20000)) << inst.output();
  xx57test::TcpClient c;
  ASSERT_TRUE(c.connect(inst.port()));
  ASSERT_TRUE(c.send("PRINT_BMP\nERRor ?\n"));
  EXPECT_EQ(c.read_line(5000), ":ERROR  0");
  ASSERT_TRUE(attendre([&] { return existe(dir + "/out/kvr.ps.title"); }, 30000))
      << inst.output() << lire(dir + "/log/error_log");
  attendre([&] { return lire(dir + "/out/kvr.ps.title") == "Impression_KVR\n"; });
  EXPECT_EQ(lire(dir + "/out/kvr.ps.title"), "Impression_KVR\n");
  ASSERT_TRUE(attendre([&] { return lire(dir + "/out/kvr.ps").find("showpage") != std::string::npos; }));
  EXPECT_EQ(lire(dir + "/out/kvr.ps"), lire(inst.root_file("/var/ftp/Postscriptfile.ps")));
  EXPECT_EQ(inst.stop(), 0);
}

}  // namespace
