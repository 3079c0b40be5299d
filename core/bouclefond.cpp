#include "paper/t_trace.h"
#include "paper/moteur.h"
#include "acquisition/t_acquis.h"
#include "core/bouclefond.h"

#include "paper/envoietete.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "acquisition/unbuilt.h"
#include "acquisition/xilinx.h"
#include "analysis/unbuilt.h"
#include "core/unbuilt.h"
#include "display/unbuilt.h"
#include "paper/make_ps.h"
#include "paper/tracemem.h"
#include "records/gesfile.h"
#include "records/fichlent.h"
#include "records/sauvemem.h"
#include "records/unbuilt.h"
#include "trigger/alarme.h"
#include "ui/unbuilt.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/it_5ms.h"
#include "core/pagegarde.h"
#include "core/touche.h"
#include "display/graphbas.h"
#include "paper/envoietete.h"
#include "platform/card.h"
#include "platform/clock.h"
#include "ui/ihmvisu.h"
#include "ui/t_sauve.h"
#include "ui/tch_fi.h"
#include "ui/tpapier.h"
#include "config/soudure.h"
#include "config/thermo.h"
#include "core/tache.h"
#include "display/scroll.h"
#include "analysis/math.h"
#include "remote/itf_pars.h"

namespace {
bool pointeur_defini = false;

const int g_reveil_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
std::atomic<uint8_t> g_reveil_signale{0};
std::atomic<uint8_t> g_reveil_affichage{1};

// Read first, then lower the flag: a request raised in between finds the
// flag up and writes nothing, but its flag is seen by the next look at the
// requests, which comes after this.
void vide_reveil() {
  uint64_t v;
  ssize_t r = read(g_reveil_fd, &v, sizeof v);
  (void)r;
  g_reveil_signale.store(0, std::memory_order_release);
}

bool travail_en_attente() {
  return Aff_Cyclique.load(std::memory_order_acquire) || AppelAuxil.load(std::memory_order_acquire) ||
         AppelClavierX11.load(std::memory_order_acquire) ||
         (AppelTouche.load(std::memory_order_acquire) && touche_en_attente() != 0) ||
         TraiterMessageInterf.load(std::memory_order_acquire);
}

// Sleeps until the remote-control wake-up, the end request, the X
// connection or the tick's wake-up has input (the tick raises it with the
// requests it sets), at most kAttenteBoucleMaxUs: no empty wake-ups on a
// grid. With and without a screen the wait is the same one, through the
// clock seam (tests step it).
void attente_boucle() {
  // Without a screen an idle chart has nothing to draw: its display request
  // is then taken by the pass the 40 ms requests (or a remote message) wake,
  // before the message is served, so what a remote command reads is as
  // fresh as before. A block save goes on at the pace of the passes.
  const bool differee = affichage_cyclique_differable() && DemandeSauveFileAuxil.load(std::memory_order_acquire) == 0;
  g_reveil_affichage.store(differee ? 0 : 1, std::memory_order_release);
  if (travail_en_attente() || FinProgramme.load(std::memory_order_acquire)) return;
  pollfd fds[4];
  nfds_t n = 0;
  if (g_reveil_fd >= 0) fds[n++] = pollfd{g_reveil_fd, POLLIN, 0};
  const int remote = remote_wake_fd();
  if (remote >= 0) fds[n++] = pollfd{remote, POLLIN, 0};
  const int fin = fin_programme_fd();
  if (fin >= 0) fds[n++] = pollfd{fin, POLLIN, 0};
  // Queued X events wait for their 40 ms turn: do not wake on them.
  if (Display* d = x_display(); d && XEventsQueued(d, QueuedAfterFlush) == 0)
    fds[n++] = pollfd{ConnectionNumber(d), POLLIN, 0};
  if (clock_wait_fds(fds, n, differee ? kAttenteBoucleDiffereeUs : kAttenteBoucleMaxUs) > 0 && g_reveil_fd >= 0 && (fds[0].revents & POLLIN)) vide_reveil();
}

void agir(uint16_t code) {
  if (!Action_Faite) {
    ACTION_TOUCHE(code);
    if (Auto_Repeat == 0) Action_Faite = 1;
  }
  poser_touche(0);
}
}  // namespace

void REVEIL_BOUCLE() {
  if (g_reveil_fd < 0 || g_reveil_signale.exchange(1, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  ssize_t r = write(g_reveil_fd, &one, sizeof one);
  (void)r;
}

int reveil_boucle_fd() { return g_reveil_fd; }

bool reveil_affichage_voulu() { return g_reveil_affichage.load(std::memory_order_acquire) != 0; }

void SOURIS_OK() {
  if (pointeur_defini) return;
  pointeur_defini = true;
  SourisExiste = 1;
  if (Display* d = x_display()) XDefineCursor(d, x_window(), XCreateFontCursor(d, 2));
}

void APPEL_X11() {
  if (!AppelClavierX11.exchange(0, std::memory_order_acquire)) return;
  Display* d = x_display();
  if (!d) return;
  int n = XPending(d);
  for (int i = 0; i < n; ++i) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (!x_display()) return;  // the connection broke
    switch (ev.type) {
      case KeyPress: {
        char buf[8];
        KeySym ks = 0;
        int len = XLookupString(&ev.xkey, buf, sizeof buf, &ks, nullptr);
        uint16_t code = (len > 0 && buf[0] != 0) ? uint16_t(static_cast<unsigned char>(buf[0]))
                                                 : code_touche_keysym(ks);
        if (code != 0) poser_touche(code);
        INIT_LUMIERE();
        break;
      }
      case ButtonPress: {
        INIT_LUMIERE();
        TEMPS_SOURIS();
        SOURIS_OK();
        AppelTouche.store(1, std::memory_order_release);
        PositionSourisX = int16_t(ev.xbutton.x);
        PositionSourisY = int16_t(ev.xbutton.y);
        uint16_t bouton = 0;
        switch (ev.xbutton.button) {
          case 1: bouton = 1001; break;
          case 3: bouton = 1002; break;
          case 2: bouton = 1005; break;
          case 4:
            poser_touche(2105);
            ++Cpte_Repeat;
            break;
          case 5:
            poser_touche(2104);
            ++Cpte_Repeat;
            break;
          default: break;
        }
        if (bouton) {
          uint16_t avant = TchSouris;
          TchSouris = bouton;
          if (avant == 0) return;
        }
        break;
      }
      case ButtonRelease:
        TchSouris = 0;
        break;
      case MotionNotify:
      case EnterNotify:
        SOURIS_OK();
        INIT_LUMIERE();
        break;
      case Expose:
        FLUSH_ECRAN();
        break;
      default:
        break;
    }
  }
}

void GERE_TOUCHE() {
  if (AppelTouche.load(std::memory_order_acquire)) {
    if (uint16_t code = touche_en_attente()) {
      agir(code);
      return;
    }
    AppelTouche.store(0, std::memory_order_relaxed);
    LECTURE_ROUE();
    LECTURE_TOUCHE_PC();
  }
  if (uint16_t code = touche_en_attente()) agir(code);
}

void AUXIL() {
  if (!AppelAuxil.exchange(0, std::memory_order_acquire)) return;
  AFF_TIMER();
  TST_NEDIT();
  LANCE_TRIGGER_AUXIL();
  LEC_SOUDURE();
  GERE_PT100_3FILS();
  TST_FIN_PAGE_GARDE();
  AVANCE_MOTEUR_AUXIL();
  CALC_ALARME();
  if (DemandeAffichAlarme.load(std::memory_order_relaxed)) AFFICH_ALARME();
  STATUS_INTERFACE();
  SAUVER_FICHIER_DIRECT();
  DEMANDE_CHANGER_RANGE();
  SUITE_ACQUISITION_AUXIL();
  TRACER_MEMOIRE_AUXIL();
  if (ImprimanteExterne == 1) PRINTER_MEMOIRE_AUXIL();
  COM_TRANSFERDISQUE();
  WRITE_FICHIER_LENT();
  ARRET_TRACER_PAR_AUXIL();
  if (Arret_Tracer_Chg_Tache.exchange(0)) ARRET_TRACER();
  APPEL_PROC_REMOTE();
  if (DemandeAbortMontage.exchange(0, std::memory_order_acq_rel)) APPEL_ABORT();
  FIN_BORNES();
  // Screen light time-out.
  int32_t zero = 0;
  if (AttenteLumiere.compare_exchange_strong(zero, -1)) {
    MemCPLD.wr8(kCpldLight, 0);
    BufferLumiere.store(0);
  }
  RECUP_VAL_XIL();
  // The start marker ten seconds after start is written by the loop around
  // BOUCLE (core/tache.cpp).
}

void BOUCLE() {
  Cpte_Repeat = 1;
  APPEL_X11();
  while (touche_en_attente() == 2104 || touche_en_attente() == 2105) {
    AppelClavierX11.store(1, std::memory_order_relaxed);
    int16_t avant = Cpte_Repeat;
    APPEL_X11();
    if (Cpte_Repeat == avant) break;
  }
  if (Cpte_Repeat > 1) --Cpte_Repeat;
  GERE_TOUCHE();
  if (Aff_Cyclique.exchange(0, std::memory_order_acquire)) {
    CAL_MINMAX_VOIE();
    AFF_CYCLIQUE();
    ECR_TETE_VISU();
  }
  SAVE_FILE_AUXIL();
  SUIVI_SAUVEGARDE();
  SUIVI_TRACER_MEM();
  AUXIL();
  MATH_CYCLIQUE();
  FFT_EPA();
  ATTENTE_SCOPE_TRES_RAPIDE();
  // Remote commands received by the remote-control thread run here, in the
  // main thread (TRAIT_MESSAGE_INTERF clears TraiterMessageInterf).
  TRAIT_MESSAGE_INTERF();
  attente_boucle();
}
