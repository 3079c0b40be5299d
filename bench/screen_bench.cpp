// Soft-key column and centre list redraw on a real X server (a private Xvfb
// at depth 16 when DISPLAY does not answer).
#include <benchmark/benchmark.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/depart.h"
#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"

namespace {
pid_t xvfb_pid = -1;

void stop_xvfb() {
  if (xvfb_pid > 0) {
    kill(xvfb_pid, SIGTERM);
    waitpid(xvfb_pid, nullptr, 0);
  }
}

bool ensure_screen() {
  static bool ready = [] {
    const char* d = std::getenv("DISPLAY");
    bool have = false;
    if (d && *d) {
      if (Display* dp = XOpenDisplay(nullptr)) {
        XCloseDisplay(dp);
        have = true;
      }
    }
    if (!have) {
      for (int n = 700 + getpid() % 100; n < 900; ++n) {
        struct stat st {};
        if (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0) continue;
        std::string name = ":" + std::to_string(n);
        xvfb_pid = fork();
        if (xvfb_pid == 0) {
          execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x16", "-nolisten", "tcp", (char*)nullptr);
          _exit(127);
        }
        std::atexit(stop_xvfb);
        setenv("DISPLAY", name.c_str(), 1);
        break;
      }
      if (!wait_for_display(5000)) return false;
    }
    TypeEcr.store(2);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    return screen_available();
  }();
  return ready;
}
}  // namespace

// The general menu: a centre list of several lines and the soft-key column.
static void BM_SoftKeyRedraw(benchmark::State& state) {
  if (!ensure_screen()) {
    state.SkipWithError("no X server");
    return;
  }
  T_MENU();
  for (auto _ : state) {
    AFF_MENU_TOT();
    AFF_TOUCHE_MENU();
    XSync(x_display(), False);  // until the server has drawn it all
  }
}
BENCHMARK(BM_SoftKeyRedraw)->Unit(benchmark::kMillisecond);

// The chart page's soft keys alone.
static void BM_SoftKeyColumnChartPage(benchmark::State& state) {
  if (!ensure_screen()) {
    state.SkipWithError("no X server");
    return;
  }
  T_GRAPHIQUE();
  for (auto _ : state) {
    AFF_TOUCHE_MENU();
    XSync(x_display(), False);
  }
}
BENCHMARK(BM_SoftKeyColumnChartPage)->Unit(benchmark::kMillisecond);
