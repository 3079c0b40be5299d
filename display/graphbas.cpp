/*
 * Wraps Xlib in a small set of drawing calls on one connection, one window and one GC, keeping the
 * cursor, current colours and font metrics in globals. INIT_ECRAN must run first: it fixes the
 * screen size, opens the display, creates the window and then sets up the colour model and the
 * fonts. Without a server, or after the connection is lost, every drawing call returns early and
 * metrics come from nominal tables, so the program runs without a screen. Colours are pixel values
 * in the server's layout, built from the masks that set_colour_model records. ScreenImage holds
 * client-side pictures, in shared memory when they are large and the server is local, and
 * APPEL_SON plays tunes through the console tone ioctl.
 */
#include "display/graphbas.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/acquis.h"
#include "display/vecteurlcd.h"
#include "ui/unbuilt.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "display/screen_audit.h"
#include "display/ficppm.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/safe_open.h"

// ---- Globals ----
int16_t MaxEcranX = 800, MaxEcranY = 600;
// The scroll limits follow the screen size each time INIT_ECRAN runs.
int16_t ScrollXMax = 800, ScrollYMax = 600;
// Four fifths of the width plus 4: 800 gives 644.
int16_t cDebToucheMenu = 4 * 800 / 5 + 4;
int16_t ZoneGrisMenu = 10;

int nplanes = 0;
unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
int red_shift = 0, green_shift = 0, blue_shift = 0;
int red_bits = 0, green_bits = 0, blue_bits = 0;
uint32_t cMaxRouge = 0, cMaxVert = 0, cMaxBleu = 0;
uint32_t cPosRouge = 0, cPosVert = 0, cPosBleu = 1;
int minkc = 0, maxkc = 0, nbrekc = 0, nbre_keysym = 0;

int16_t CurseurX = 0, CurseurY = 0;
uint32_t CoulCar = 0, CoulFond = 0;
uint32_t SavColorText = 0xFFFFFFFF, SavColorFond = 0xFFFFFFFF;
uint8_t EpaissLigne = 1;
uint8_t TexteSansFond = 0;
uint8_t PoliceCourante = 3;
uint8_t HauteurCarac = 13, CoteHaute = 10, CoteBasse = 3;
uint8_t LongBlanc = 6, LongCarMax = 6;
uint8_t HauteurPolice[8] = {};
uint8_t VersionLinux = 0;
uint8_t Doubleclick = 0;
uint8_t PoliceDeSecours = 0;
uint8_t SourisExiste = 0;
std::vector<uint32_t> PoliceVer;

// Row i is font number i of CHANGE_POLICE. INIT_POLICE picks the FC12 tables when
// alternative_font_lists() is true, and the SVGA ones when TypeEcr is below 2.
const char* const TabPoliceSVGA[8] = {
    "-misc-fixed-medium-r-*-*-10-*-*-*-*-60-iso8859-*",
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*",
    "-misc-fixed-bold-*-*-*-14-*-*-*-*-*-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-82-iso8859-*",
    "-*-terminal-medium-*-*-*-*-*-*-*-*-110-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-138-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-92-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-70-iso8859-*",
};
const char* const TabPoliceXVGA[8] = {
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-*-iso8859-*",
    "-misc-fixed-medium-r-*-*-15-*-*-*-*-*-iso8859-*",
    "-misc-fixed-medium-*-*-*-20-*-*-*-*-*-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-100-iso8859-*",
    "-adobe-courier-bold-r-*-*-24-*-*-*-*-150-iso8859-*",
    "-adobe-helvetica-*-r-*-*-*-240-*-*-*-182-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-138-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-82-iso8859-*",
};
const char* const TabPoliceFC12SVGA[8] = {
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*", "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*",
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*", "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*",
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*", "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*",
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*", "-misc-fixed-medium-r-*-*-13-*-*-*-*-60-iso8859-*",
};
const char* const TabPoliceFC12XVGA[8] = {
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-*-iso8859-*",
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-*-iso8859-*",
    "-misc-fixed-medium-*-*-*-13-*-*-*-*-*-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-100-iso8859-*",
    "-adobe-courier-bold-r-*-*-25-*-*-*-*-150-iso8859-*",
    "-adobe-helvetica-*-r-*-*-*-240-*-*-*-182-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-138-iso8859-*",
    "-adobe-helvetica-*-r-*--*-*-*-*-*-82-iso8859-*",
};

// Pairs of frequency and length in ms, ended by a 0, 0 pair.
const int16_t SonRecommence[] = {1000, 50, 1500, 50, 2000, 50, 0, 0};
const int16_t SonDeclenchement[] = {500, 50, 1000, 50, 1500, 50, 2000, 50, 2500, 50, 3000, 50, 0, 0};
const int16_t SonErreurFile[] = {100, 100, 150, 100, 200, 100, 250, 100, 300, 100, 350, 100, 0, 0};
const int16_t SonErreurEeprom[] = {1000, 200, 1500, 200, 2000, 1000, 0, 0};
const int16_t SonRAZ_IHM[] = {100, 200, 2000, 200, 0, 0};
const int16_t Son_Annot[] = {2000, 200, 100, 200, 0, 0};
const int16_t SonFinEtalonnage[] = {200, 200, 1500, 800, 0, 0};
const int16_t SonRigolo[] = {500, 10, 1000, 10, 1500, 10, 2000, 10, 2500, 10, 3000, 10, 4000, 10, 5000, 10, 0, 0};

// Type 0 and types above 8 have no tune.
const int16_t* tune_for(uint8_t type_son) {
  static const int16_t* const tunes[] = {nullptr, SonRecommence, SonDeclenchement, SonErreurFile,
                                         SonErreurEeprom, SonRAZ_IHM, Son_Annot, SonFinEtalonnage, SonRigolo};
  return type_son <= 8 ? tunes[type_son] : nullptr;
}

namespace {
Display* display = nullptr;
int screen = 0;
Window win = 0;
GC gcourant = nullptr;
Visual* visual = nullptr;
Cursor curs0 = 0;
// Set from the pixmap format that matches the screen depth, or 4 when the server lists none.
int image_bpp = 4;  // bytes per pixel of client-side images at the screen depth
XFontStruct* police_attrib[8] = {};
Font NumPolice[8] = {};
std::string font_names[8];
bool headless_said = false;
// Far in the past, so the first click is never a double click.
int64_t last_click_us = -1000000000;
// Only the first 20 X errors are printed, and none of them stops the program.
int x_errors = 0;
// A second connection opened by wait_for_display.
Display* probe_display = nullptr;

// Nominal metrics when there is no server to ask (headless).
constexpr uint8_t kNominalHeight[8] = {10, 13, 14, 17, 17, 17, 17, 17};
// Character widths used by LongMessX and nominal_metrics when no font is loaded.
constexpr uint8_t kNominalWidth[8] = {6, 6, 7, 8, 11, 9, 8, 7};

int on_x_error(Display* d, XErrorEvent* e) {
  char text[128];
  XGetErrorText(d, e->error_code, text, sizeof text);
  if (x_errors++ < 20) std::fprintf(stderr, "xx57: X error: %s (request %d)\n", text, e->request_code);
  return 0;
}

inline bool ok() { return display != nullptr; }

// The connection to the X server broke: Xlib would end the process; the
// instrument goes on without a screen instead (the dead connection is left
// alone, never used again).
int on_x_io_error(Display*) { return 0; }
void on_x_io_exit(Display*, void*) {
  static bool said = false;
  if (!said) std::fprintf(stderr, "xx57: the X display was lost: running without a screen\n");
  said = true;
  // With display null, ok() is false, so every later drawing call returns at once.
  display = nullptr;
  win = 0;
  gcourant = nullptr;
  probe_display = nullptr;
}

// 0xF800 gives shift 11 and bits 5. A mask of 0 leaves both at 0.
void mask_info(unsigned long mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++*shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++*bits;
  }
}

// A local server whose socket exists but that does not answer yet is
// probably still starting: try again for a few seconds before running
// without a screen.
Display* open_display_patiently() {
  // Only local ":N" displays are waited for: ":1.0" gives the socket /tmp/.X11-unix/X1. A retry
  // runs every 100 ms while that socket exists, for up to 5 s.
  Display* d = XOpenDisplay(nullptr);
  const char* name = std::getenv("DISPLAY");
  if (d || !name || name[0] != ':') return d;
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(std::atoi(name + 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!d && access(socket.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
    usleep(100000);
    d = XOpenDisplay(nullptr);
  }
  return d;
}

// Returns true when the kernel release contains "fc12" or "rt25", or its version contains
// "Virtual".
bool alternative_font_lists() {
  struct utsname u {};
  if (uname(&u) != 0) return false;
  if (std::strstr(u.release, "fc12") || std::strstr(u.release, "rt25")) return true;
  return std::strstr(u.version, "Virtual") != nullptr;
}

// The ascent is three quarters of the height: 13 gives 9 and 4. LongCarMax is rounded down to
// even: 7 gives 6.
void nominal_metrics(int i) {
  HauteurCarac = kNominalHeight[i];
  CoteHaute = uint8_t(kNominalHeight[i] * 3 / 4);
  CoteBasse = uint8_t(HauteurCarac - CoteHaute);
  LongBlanc = kNominalWidth[i];
  LongCarMax = uint8_t(kNominalWidth[i] & ~1);
}
}  // namespace

bool screen_available() { return ok() && win != 0; }
int x_connection_fd() { return ok() ? ConnectionNumber(display) : -1; }
_XDisplay* x_display() { return display; }
unsigned long x_window() { return win; }
_XGC* x_gc() { return gcourant; }
// The window is 224 pixels wider than the screen when EmulPapier is set.
int window_width() { return MaxEcranX + 224 * (EmulPapier.load(std::memory_order_relaxed) ? 1 : 0); }
int window_height() { return MaxEcranY; }
const std::string& loaded_font_name(int index) {
  static const std::string none;
  return index >= 0 && index < 8 ? font_names[index] : none;
}

// In a 5-6-5 layout the red mask 0xF800 gives shift 11, 5 bits, cMaxRouge 31 and cPosRouge 2048,
// the pixel value of one step of red.
void set_colour_model(int depth, unsigned long rmask, unsigned long gmask, unsigned long bmask) {
  nplanes = depth;
  red_mask = rmask;
  green_mask = gmask;
  blue_mask = bmask;
  mask_info(red_mask, &red_shift, &red_bits);
  mask_info(green_mask, &green_shift, &green_bits);
  mask_info(blue_mask, &blue_shift, &blue_bits);
  cMaxRouge = (1u << red_bits) - 1;
  cMaxVert = (1u << green_bits) - 1;
  cMaxBleu = (1u << blue_bits) - 1;
  cPosRouge = 1u << red_shift;
  cPosVert = 1u << green_shift;
  cPosBleu = 1u << blue_shift;
}

// Without a server an 8-8-8 layout is assumed, so colour arithmetic and the BMP capture still
// produce values.
void CALCUL_COULEUR() {
  if (!ok()) {
    set_colour_model(24, 0xFF0000, 0x00FF00, 0x0000FF);
    return;
  }
  set_colour_model(DefaultDepth(display, screen), visual->red_mask, visual->green_mask, visual->blue_mask);
}

// TypeEcr 0, 1 and 2 give 640 x 480, 800 x 600 and 1024 x 768, and any other value gives 1280 x
// 768. A display that is already open is kept on a later call.
void INIT_ECRAN() {
  switch (TypeEcr.load(std::memory_order_relaxed)) {
    case 0: MaxEcranX = 640; MaxEcranY = 480; break;
    case 1: MaxEcranX = 800; MaxEcranY = 600; break;
    case 2: MaxEcranX = 1024; MaxEcranY = 768; break;
    default: MaxEcranX = 1280; MaxEcranY = 768; break;
  }
  ScrollXMax = MaxEcranX;
  ScrollYMax = MaxEcranY;
  ZoneGrisMenu = 10;
  cDebToucheMenu = int16_t(4 * MaxEcranX / 5 + 4);
  SavColorText = SavColorFond = 0xFFFFFFFF;

  if (!display) display = open_display_patiently();
  if (display) {
    screen = DefaultScreen(display);
    visual = DefaultVisual(display, screen);
    // Pixel values are built from the channel masks, which only true-colour and direct-colour
    // visuals provide.
    if (visual->c_class != TrueColor && visual->c_class != DirectColor) {
      std::fprintf(stderr, "xx57: the X display has no true-colour visual: running without a screen\n");
      XCloseDisplay(display);
      display = nullptr;
    }
  }
  if (!display) {
    if (!headless_said) {
      const char* d = std::getenv("DISPLAY");
      std::fprintf(stderr, "xx57: cannot open the X display \"%s\": running without a screen\n", d ? d : "");
      headless_said = true;
    }
    CALCUL_COULEUR();
    INIT_POLICE();
    return;
  }
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  // After an I/O error the handler returns and on_x_io_exit clears the globals, so the program
  // goes on without a screen instead of exiting.
  XSetIOErrorExitHandler(display, on_x_io_exit, nullptr);
  int depth = DefaultDepth(display, screen);
  image_bpp = 4;
  int nformats = 0;
  // bits_per_pixel / 8 of the matching format gives the bytes per pixel that ScreenImage uses.
  if (XPixmapFormatValues* f = XListPixmapFormats(display, &nformats)) {
    for (int i = 0; i < nformats; ++i)
      if (f[i].depth == depth) image_bpp = f[i].bits_per_pixel / 8;
    XFree(f);
  }
  gcourant = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
  win = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(window_width()),
                            unsigned(window_height()), 0, WhitePixel(display, screen), BlackPixel(display, screen));
  // A window manager must not resize the instrument's screen.
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize | PPosition;
  hints.min_width = hints.max_width = window_width();
  hints.min_height = hints.max_height = window_height();
  XSetWMNormalHints(display, win, &hints);
  XSelectInput(display, win, KeyPressMask | ButtonPressMask | ButtonReleaseMask | ExposureMask);
  XMapWindow(display, win);
  // Only the keycode range and the number of keysyms per keycode are kept, and the mapping itself
  // is freed.
  XDisplayKeycodes(display, &minkc, &maxkc);
  nbrekc = maxkc - minkc + 1;
  if (KeySym* ks = XGetKeyboardMapping(display, KeyCode(minkc), nbrekc, &nbre_keysym)) XFree(ks);
  XStoreName(display, win, "5710");
  // Lets tools (and the tests) find the window of this process.
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, win, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XRaiseWindow(display, win);
  CALCUL_COULEUR();
  INIT_POLICE();
  // Wait (at most 2 s) for the first exposure so that drawing is not lost.
  // Real time: a test's stepped clock must not make this wait forever.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  XEvent ev;
  // Each loop flushes, then waits up to 20 ms on the socket before checking again.
  while (!XCheckTypedWindowEvent(display, win, Expose, &ev)) {
    XFlush(display);
    if (std::chrono::steady_clock::now() > deadline) break;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, 20);
  }
  curs0 = XCreateFontCursor(display, 2);
  XDefineCursor(display, win, curs0);
  // The pointer is moved to the window's top-left corner.
  INIT_DEM_SCROLL();
  XWarpPointer(display, None, win, 0, 0, 0, 0, 0, 0);
  XFlush(display);
}

// The pointer made invisible: a blank 8 x 1 cursor.
void CURSEUR_VIDE() {
  // The one-byte bitmap is all zeros, so every pixel of the 8 x 1 cursor is transparent.
  if (!ok()) return;
  static const char blank[1] = {0};
  Pixmap p = XCreateBitmapFromData(display, win, blank, 8, 1);
  XColor black{};
  Cursor c = XCreatePixmapCursor(display, p, p, &black, &black, 0, 0);
  XDefineCursor(display, win, c);
  // The cursor and pixmap are freed once defined, and the server keeps the cursor while the window
  // uses it.
  XFreeCursor(display, c);
  XFreePixmap(display, p);
}

void close_screen() {
  // Icons are freed first, while the display is still open, because a shared-memory image detaches
  // through it.
  release_all_icons();
  if (display) {
    for (auto& f : police_attrib)
      if (f) XFreeFont(display, f);
    if (curs0) XFreeCursor(display, curs0);
    if (gcourant) XFreeGC(display, gcourant);
    if (win) XDestroyWindow(display, win);
    XCloseDisplay(display);
  }
  // A connection from wait_for_display is closed even when the main one was lost.
  if (probe_display) XCloseDisplay(probe_display);
  probe_display = nullptr;
  for (auto& f : police_attrib) f = nullptr;
  for (auto& n : NumPolice) n = 0;
  display = nullptr;
  win = 0;
  gcourant = nullptr;
  curs0 = 0;
  visual = nullptr;
  // Resetting the saved colours makes TESTCOLOR send both colours on the next draw after
  // INIT_ECRAN.
  SavColorText = SavColorFond = 0xFFFFFFFF;
}

// ---- Fonts ----
void INIT_POLICE() {
  // Without a server only the names are recorded. Then each font is made current in turn so that
  // its height goes into HauteurPolice, and font 3 is left current.
  VersionLinux = alternative_font_lists() ? 1 : 0;
  bool small = TypeEcr.load(std::memory_order_relaxed) < 2;
  const char* const* list =
      VersionLinux ? (small ? TabPoliceFC12SVGA : TabPoliceFC12XVGA) : (small ? TabPoliceSVGA : TabPoliceXVGA);
  for (int i = 0; i < 8; ++i) {
    font_names[i].clear();
    if (!ok()) {
      font_names[i] = list[i];
      continue;
    }
    // Calling again frees the earlier font before loading.
    if (police_attrib[i]) XFreeFont(display, police_attrib[i]);
    police_attrib[i] = XLoadQueryFont(display, list[i]);
    if (police_attrib[i]) {
      font_names[i] = list[i];
    } else {
      // A missing font falls back to one every X server has; the start page
      // still reports the missing file.
      static const char* const fallbacks[] = {"-misc-fixed-medium-r-*-*-13-*-*-*-*-*-iso8859-*", "fixed",
                                              "6x13", "*"};
      // A missing font is still reported through PoliceDeSecours and ErreurManqueFichier even when
      // a fallback loads.
      PoliceDeSecours = 1;
      ErreurManqueFichier.store(1);
      std::fprintf(stderr, "xx57: font %s not found\n", list[i]);
      for (const char* f : fallbacks) {
        police_attrib[i] = XLoadQueryFont(display, f);
        if (police_attrib[i]) {
          font_names[i] = f;
          break;
        }
      }
    }
    // When no fallback loads either, the id stays 0 and CHANGE_POLICE uses the nominal metrics for
    // that font.
    NumPolice[i] = police_attrib[i] ? police_attrib[i]->fid : 0;
  }
  for (int i = 0; i < 8; ++i) {
    CHANGE_POLICE(i);
    HauteurPolice[i] = HauteurCarac;
  }
  CHANGE_POLICE(3);
}

// An index outside 0..7 selects font 3.
void CHANGE_POLICE(int i) {
  if (i < 0 || i > 7) i = 3;
  PoliceCourante = uint8_t(i);
  XFontStruct* f = police_attrib[i];
  if (!ok() || !f) {
    nominal_metrics(i);
    return;
  }
  XSetFont(display, gcourant, f->fid);
  CoteHaute = uint8_t(f->ascent);
  CoteBasse = uint8_t(f->descent);
  HauteurCarac = uint8_t(f->ascent + f->descent);
  LongBlanc = uint8_t(XTextWidth(f, " ", 1));
  // The width of "Z" rounded down to even, as in the nominal metrics.
  LongCarMax = uint8_t(XTextWidth(f, "Z", 1) & ~1);
}

int LongMessX(const char* text) {
  if (!text) return 0;
  int n = int(std::strlen(text));
  XFontStruct* f = police_attrib[PoliceCourante];
  // Without a font the width is the count of characters times the nominal width: "ABC" in font 3
  // gives 24.
  if (!ok() || !f) return n * kNominalWidth[PoliceCourante & 7];
  return XTextWidth(f, text, n);
}

// The paper head's character set: 16 columns of 32 dots per character from
// code 32 up.
int LEC_POLICE() {
  // Reads up to 224 characters of 16 words each. A short file keeps only the words read.
  std::string path = root_path("/root/5710/police.bin");
  int missing = 1;
  if (FILE* f = fopen_regular_file(path)) {
    std::vector<uint32_t> words(224 * 16, 0);
    size_t got = std::fread(words.data(), 4, words.size(), f);
    std::fclose(f);
    if (got > 0) {
      words.resize(got);
      PoliceVer = std::move(words);
      missing = 0;
    }
  }
  // Returns 1 when the file is missing or empty, or when a fallback font was needed.
  return (missing || PoliceDeSecours) ? 1 : 0;
}


// ---- State ----
void FLUSH_ECRAN() {
  // The audit is flushed even without a server.
  if (ok()) XFlush(display);
  screen_audit_flush();
}

void ATTENTE_X11() {
  if (!ok()) return;
  // Pending events, key presses included, are read and dropped.
  XSync(display, False);
  XEvent ev;
  while (XPending(display)) XNextEvent(display, &ev);
}

void TEMPS_SOURIS() {
  int64_t now = clock_monotonic_us();
  int64_t ms = (now - last_click_us) / 1000;
  // Two clicks less than 250 ms apart make a double click. A clock that went backwards gives none.
  Doubleclick = (ms >= 0 && ms < 250) ? 1 : 0;
  last_click_us = now;
}

// TypeSon is always cleared at the end, also when there is no tune or tty1 cannot be opened. The
// call blocks for the whole length of the tune.
void APPEL_SON() {
  uint8_t t = TypeSon.load(std::memory_order_acquire);
  if (!t) return;
  const int16_t* tune = tune_for(t);
  int fd = tune ? open(root_path("/dev/tty1").c_str(), O_WRONLY | O_NONBLOCK) : -1;
  if (fd < 0) {
    TypeSon.store(0, std::memory_order_release);
    return;
  }
  for (const int16_t* p = tune; p[0] != 0; p += 2) {
    unsigned long ms = unsigned(p[1]);
    // The high 16 bits hold the length in ms and the low ones the period in ticks of the 1193180
    // Hz timer: 1000 Hz for 50 ms gives 50 << 16 | 1193.
    unsigned long value = (ms << 16) | (1193180ul / unsigned(p[0]));
    ioctl(fd, KDMKTONE, value);
    clock_sleep_us(int64_t(ms) * 1000);
    // A value of 0 stops the tone before the next note.
    ioctl(fd, KDMKTONE, 0);
  }
  close(fd);
  TypeSon.store(0, std::memory_order_release);
}

void setmem(void* p, size_t count, uint8_t byte) {
  if (p) std::memset(p, byte, count);
}

// The GC is updated only when CoulCar or CoulFond changed since the last send. Code that assigns
// CoulCar directly therefore reaches the server at the next draw.
void TESTCOLOR() {
  if (CoulFond == SavColorFond && CoulCar == SavColorText) return;
  SavColorFond = CoulFond;
  SavColorText = CoulCar;
  if (!ok()) return;
  XSetForeground(display, gcourant, CoulCar);
  XSetBackground(display, gcourant, CoulFond);
}

// Always sends the colours, whatever the cache holds.
void setcolor(uint32_t c) {
  CoulCar = c;
  SavColorFond = CoulFond;
  SavColorText = CoulCar;
  if (!ok()) return;
  XSetForeground(display, gcourant, CoulCar);
  XSetBackground(display, gcourant, CoulFond);
}
void ChangeCouleur(uint32_t c) { setcolor(c); }
void setfillstyle(int, uint32_t c) { setcolor(c); }

// Style 0 gives one-pixel dashes and style 1 a solid line of the given width. Other styles change
// nothing.
void setlinestyle(int style, int, int width) {
  if (style == 0) {
    EpaissLigne = 1;
    if (ok()) XSetLineAttributes(display, gcourant, 1, LineOnOffDash, CapButt, JoinRound);
  } else if (style == 1) {
    EpaissLigne = uint8_t(width);
    if (ok()) XSetLineAttributes(display, gcourant, unsigned(width), LineSolid, CapButt, JoinRound);
  }
}
void LigneGrosse(int width) { setlinestyle(1, 0, width); }
void LignePointillee() { setlinestyle(0, 0, 1); }

void moveto(int x, int y) {
  CurseurX = int16_t(x);
  CurseurY = int16_t(y);
}
void moverel(int dx, int dy) {
  CurseurX = int16_t(CurseurX + dx);
  CurseurY = int16_t(CurseurY + dy);
}

// ---- Drawing ----
void setpixel(int x, int y) {
  if (!ok()) return;
  // Every draw records its box with the screen audit before drawing.
  screen_audit_draw(x, y, x, y);
  TESTCOLOR();
  XDrawPoint(display, win, gcourant, x, y);
}

// CoulCar keeps c afterwards.
void putpixel(int x, int y, uint32_t c) {
  CoulCar = c;
  setpixel(x, y);
}

// The audit receives the box in ascending order whichever way the line runs.
void line(int x1, int y1, int x2, int y2) {
  if (!ok()) return;
  screen_audit_draw(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  TESTCOLOR();
  XDrawLine(display, win, gcourant, x1, y1, x2, y2);
}

// The cursor moves to the end point, so lineto calls chain.
void lineto(int x, int y) {
  line(CurseurX, CurseurY, x, y);
  moveto(x, y);
}

void linerel(int dx, int dy) { lineto(CurseurX + dx, CurseurY + dy); }

void bar(int x1, int y1, int x2, int y2) {
  if (!ok()) return;
  // Corners are inclusive and may come in either order: bar(10, 10, 5, 5) fills 6 x 6 pixels.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  screen_audit_draw(x1, y1, x2, y2);
  TESTCOLOR();
  XFillRectangle(display, win, gcourant, x1, y1, unsigned(x2 - x1 + 1), unsigned(y2 - y1 + 1));
}

void rectangle(int x1, int y1, int x2, int y2) {
  line(x1, y1, x2, y1);
  line(x1, y1, x1, y2);
  line(x1, y2, x2, y2);
  line(x2, y1, x2, y2);
}

// The bounding box is 2r square. A radius of 0 or less draws nothing.
void circle(int x, int y, int r) {
  if (!ok() || r <= 0) return;
  screen_audit_draw(x - r, y - r, x + r, y + r);
  TESTCOLOR();
  XDrawArc(display, win, gcourant, x - r, y - r, unsigned(2 * r), unsigned(2 * r), 0, 360 * 64);
}

void circlePlein(int x, int y, int r) {
  if (!ok() || r <= 0) return;
  screen_audit_draw(x - r, y - r, x + r, y + r);
  TESTCOLOR();
  XFillArc(display, win, gcourant, x - r, y - r, unsigned(2 * r), unsigned(2 * r), 0, 360 * 64);
}

// Angles are in 1/64 degree, counter-clockwise from three o'clock, as XDrawArc takes them.
void arc(int x, int y, int r, int start64, int extent64) {
  if (!ok() || r <= 0) return;
  screen_audit_draw(x - r, y - r, x + r, y + r);
  TESTCOLOR();
  XDrawArc(display, win, gcourant, x - r, y - r, unsigned(2 * r), unsigned(2 * r), start64, extent64);
}

// ECR_TEXTE then advances the cursor past the text.
void outtextxy(int x, int y, const char* text) {
  moveto(x, y);
  ECR_TEXTE(text);
}

namespace {
// The colour most of a window rectangle has (the audit's background of a
// text drawn without its own).
uint32_t dominant_colour(int x, int y, int w, int h) {
  // The area is clipped to the window, and every pixel in it is read back from the server.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, window_width()), y1 = std::min(y + h, window_height());
  if (x1 <= x0 || y1 <= y0) return 0;
  XImage* im = XGetImage(display, win, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
  if (!im) return 0;
  std::map<unsigned long, int> counts;
  for (int j = 0; j < y1 - y0; ++j)
    for (int i = 0; i < x1 - x0; ++i) ++counts[XGetPixel(im, i, j)];
  XDestroyImage(im);
  unsigned long best = 0;
  int n = -1;
  // The strict comparison keeps the smallest pixel value when counts tie, because the map is
  // ordered.
  for (const auto& [p, c] : counts)
    if (c > n) best = p, n = c;
  return uint32_t(best);
}

// Packs the components as 0xRRGGBB for the audit.
uint32_t rgb_of(uint32_t pixel) {
  uint8_t r = 0, g = 0, b = 0;
  pixel_rgb(pixel, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

void audit_text(const char* text) {
  const int w = LongMessX(text), h = HauteurCarac;
  // Text without a background is audited against the colour that most of its box already has.
  const uint32_t bg = TexteSansFond ? dominant_colour(CurseurX, CurseurY, w, h) : CoulFond;
  screen_audit_text(CurseurX, CurseurY, w, h, rgb_of(CoulCar), rgb_of(bg), text);
}
}  // namespace

void ECR_TEXTE(const char* text) {
  if (!text) return;
  int n = int(std::strlen(text));
  if (ok() && n > 0) {
    TESTCOLOR();
    // The audit and the draw happen only with a server and a non-empty text.
    if (screen_audit_on()) audit_text(text);
    if (TexteSansFond)
      XDrawString(display, win, gcourant, CurseurX, CurseurY + CoteHaute, text, n);
    else
      XDrawImageString(display, win, gcourant, CurseurX, CurseurY + CoteHaute, text, n);
  }
  // The cursor advances even without a server, so layout code works the same without a screen.
  CurseurX = int16_t(CurseurX + LongMessX(text));
}

// A "Z" drawn in the background colour erases one character cell. A triangle is drawn there, with
// a base two pixels thick on the baseline and sides meeting at the top of the cell. Both cursor
// coordinates are restored, and the line width is left at 1.
void ECR_CARAC_DELTA() {
  int x = CurseurX, y = CurseurY;
  uint32_t car = CoulCar;
  CoulCar = CoulFond;
  bool sans = TexteSansFond;
  TexteSansFond = 0;
  ECR_TEXTE("Z");
  TexteSansFond = sans;
  CoulCar = car;
  LigneGrosse(2);
  line(x, y + CoteHaute, x + LongCarMax, y + CoteHaute);
  LigneGrosse(1);
  line(x, y + CoteHaute, x + LongCarMax / 2, y + 1);
  line(x + LongCarMax, y + CoteHaute, x + LongCarMax / 2, y + 1);
  CurseurX = int16_t(x);
  CurseurY = int16_t(y);
}

// These do nothing, and gety always returns 0.
void pieslice(int, int, int, int, int) {}
int gety() { return 0; }
void poken(unsigned, unsigned, int) {}
void CALCUL_TEXTE() {}

// ---- Colour components ----
uint32_t RECUP_COULEUR_ROUGE(uint32_t c) { return nplanes == 24 ? (c >> 16) & 0xFF : (c >> 11) & 0x1F; }
uint32_t RECUP_COULEUR_VERT(uint32_t c) { return nplanes == 24 ? (c >> 8) & 0xFF : (c >> 5) & 0x3F; }
uint32_t RECUP_COULEUR_BLEU(uint32_t c) { return nplanes == 24 ? c & 0xFF : c & 0x1F; }

// The value is shifted into place and masked, so high bits are lost: 40 in a 5-bit red gives 8.
void CHANGE_ROUGE(uint32_t* c, uint32_t v) {
  *c = uint32_t((*c & ~red_mask) | ((uint64_t(v) << red_shift) & red_mask));
}
void CHANGE_VERT(uint32_t* c, uint32_t v) {
  *c = uint32_t((*c & ~green_mask) | ((uint64_t(v) << green_shift) & green_mask));
}
void CHANGE_BLEU(uint32_t* c, uint32_t v) { *c = uint32_t((*c & ~blue_mask) | (v & blue_mask)); }

// factor is per mille and each component is clipped to its maximum: (100, 200, 50) at 1500 gives
// (150, 255, 75) in 8-8-8. A factor of 0 or less gives black.
uint32_t CHANGE_COULEUR(uint32_t c, int factor) {
  auto scale = [&](unsigned long mask, int shift, uint32_t max) {
    uint64_t comp = (c & mask) >> shift;
    uint64_t v = factor > 0 ? comp * uint64_t(factor) / 1000 : 0;
    if (v > max) v = max;
    return uint32_t(v << shift);
  };
  return scale(red_mask, red_shift, cMaxRouge) | scale(green_mask, green_shift, cMaxVert) |
         scale(blue_mask, blue_shift, cMaxBleu);
}

// Sets the drawing colour to a grey, factor per mille of white.
void DegradeCouleur(int factor) { CoulCar = CHANGE_COULEUR(WHITE, factor); }

uint32_t rgb_pixel(uint8_t r, uint8_t g, uint8_t b) {
  auto put = [](uint8_t v, int bits, int shift) {
    // Eight-bit values lose their low bits for narrow fields: (107, 222, 222) gives 13, 55 and 27
    // in 5-6-5.
    uint32_t x = bits >= 8 ? uint32_t(v) << (bits - 8) : uint32_t(v) >> (8 - bits);
    return x << shift;
  };
  return put(r, red_bits, red_shift) | put(g, green_bits, green_shift) | put(b, blue_bits, blue_shift);
}

void pixel_rgb(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
  auto get = [p](unsigned long mask, int shift, uint32_t max) {
    // Scales each field to 0..255 by its maximum: a 5-bit 31 gives 255 and 13 gives 106. A
    // zero-width field gives 0.
    return max ? uint8_t(((p & mask) >> shift) * 255 / max) : uint8_t(0);
  };
  *r = get(red_mask, red_shift, cMaxRouge);
  *g = get(green_mask, green_shift, cMaxVert);
  *b = get(blue_mask, blue_shift, cMaxBleu);
}

// Returns false, leaving w and h untouched, when there is no window or its attributes cannot be
// read.
bool window_geometry(int* w, int* h) {
  if (!ok() || !win) return false;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, win, &a)) return false;
  *w = a.width;
  *h = a.height;
  return true;
}

bool wait_for_display(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // A retry runs every 20 ms until the deadline.
  for (;;) {
    if (Display* d = XOpenDisplay(nullptr)) {
      // Kept open: a server that loses its last client resets, and a
      // connection attempt during the reset fails.
      if (probe_display) XCloseDisplay(probe_display);
      probe_display = d;
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(20000);
  }
}

uint32_t read_pixel(int x, int y) {
  if (!ok()) return 0;
  // Queued drawing is done before the pixel is read. The result is 0 without a server or when the
  // read fails.
  XSync(display, False);
  XImage* im = XGetImage(display, win, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!im) return 0;
  uint32_t p = uint32_t(XGetPixel(im, 0, 0));
  XDestroyImage(im);
  return p;
}

// ---- ScreenImage ----
struct SharedSegment {
  // Holds the server and segment record of a shared-memory ScreenImage.
  XShmSegmentInfo info{};
};

namespace {
// Pictures at least this large use shared memory (the chart, full pages);
// icons and small boxes do not need it.
constexpr size_t kSharedMinBytes = 64 * 1024;
// Asked once per run and kept after close_screen.
int shm_usable = -1;  // -1 not asked yet, 0 no, 1 yes
bool shm_attach_failed = false;

// Installed only around XShmAttach, so a refused attach sets a flag instead of being printed.
int on_shm_attach_error(Display*, XErrorEvent*) {
  shm_attach_failed = true;
  return 0;
}

bool shared_memory_usable() {
  if (shm_usable < 0) {
    const char* name = DisplayString(display);
    // Only a server on this machine can see our segments.
    const bool local = name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
    // The server string must name a local server, ":N" or "unix:", and the server must support the
    // extension.
    shm_usable = (local && XShmQueryExtension(display)) ? 1 : 0;
  }
  return shm_usable == 1;
}

// Creates the picture in a shared segment; false (nothing held) when the
// server refuses it, and the caller falls back to an ordinary picture.
bool create_shared(SharedSegment*& seg, _XImage*& image, uint8_t*& data, int width, int height) {
  // Any failure frees everything done so far and returns false. The image is sized by the server's
  // bytes per line.
  auto* sg = new SharedSegment;
  XImage* im = XShmCreateImage(display, visual, unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, &sg->info,
                               unsigned(width), unsigned(height));
  if (!im) {
    delete sg;
    return false;
  }
  const size_t bytes = size_t(im->bytes_per_line) * size_t(height);
  sg->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (sg->info.shmid < 0) {
    XDestroyImage(im);
    delete sg;
    return false;
  }
  void* addr = shmat(sg->info.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(sg->info.shmid, IPC_RMID, nullptr);
    XDestroyImage(im);
    delete sg;
    return false;
  }
  sg->info.shmaddr = im->data = static_cast<char*>(addr);
  sg->info.readOnly = False;
  shm_attach_failed = false;
  // The syncs before and after the attach keep the temporary error handler to the attach request
  // alone.
  XSync(display, False);
  auto previous = XSetErrorHandler(on_shm_attach_error);
  const Bool attached = XShmAttach(display, &sg->info);
  XSync(display, False);
  XSetErrorHandler(previous);
  // The segment goes away with its last user, even if this process dies.
  shmctl(sg->info.shmid, IPC_RMID, nullptr);
  // A refused attach turns shared memory off for the rest of the run.
  if (!attached || shm_attach_failed) {
    shm_usable = 0;
    shmdt(addr);
    im->data = nullptr;
    XDestroyImage(im);
    delete sg;
    return false;
  }
  // The segment starts zeroed, like the calloc buffer of ordinary pictures.
  std::memset(addr, 0, bytes);
  // ScreenImage::set writes pixels low byte first, so the image declares that order.
  im->byte_order = LSBFirst;
  seg = sg;
  image = im;
  data = static_cast<uint8_t*>(addr);
  return true;
}
}  // namespace

// Built through the move assignment below, which leaves o holding nothing.
ScreenImage::ScreenImage(ScreenImage&& o) noexcept { *this = std::move(o); }

// This picture's own resources are freed first. o keeps no pointers, so its destructor frees
// nothing.
ScreenImage& ScreenImage::operator=(ScreenImage&& o) noexcept {
  if (this != &o) {
    release();
    data_ = o.data_;
    ximage_ = o.ximage_;
    shm_ = o.shm_;
    o.shm_ = nullptr;
    w_ = o.w_;
    h_ = o.h_;
    bpp_ = o.bpp_;
    stride_ = o.stride_;
    o.data_ = nullptr;
    o.ximage_ = nullptr;
    o.w_ = o.h_ = 0;
  }
  return *this;
}

ScreenImage::~ScreenImage() { release(); }

// Safe to call on an empty picture. For shared memory the server detaches and syncs before the
// segment is detached here.
void ScreenImage::release() {
  if (shm_) {
    if (ok()) {
      XShmDetach(display, &shm_->info);
      XSync(display, False);  // the server lets go before the segment does
    }
    if (ximage_) {
      // The data pointer is cleared first because that memory belongs to the segment or to the
      // calloc buffer, not to Xlib.
      ximage_->data = nullptr;
      XDestroyImage(ximage_);
      ximage_ = nullptr;
    }
    shmdt(shm_->info.shmaddr);
    delete shm_;
    shm_ = nullptr;
    data_ = nullptr;
  }
  if (ximage_) {
    ximage_->data = nullptr;
    XDestroyImage(ximage_);
    ximage_ = nullptr;
  }
  // Without shared memory the pixel buffer comes from calloc and is freed here.
  std::free(data_);
  data_ = nullptr;
  w_ = h_ = stride_ = 0;
}

// Any earlier picture is released. Sizes must be 1..16384 each.
bool ScreenImage::create(int width, int height) {
  release();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  bpp_ = ok() ? image_bpp : 4;
  // Each row is rounded to 4 bytes: 10 pixels of 3 bytes give 32.
  stride_ = ((width * bpp_) + 3) & ~3;
  // Only pictures of 64 KiB or more go through shared memory: 800 x 600 at 4 bytes is 1 920 000.
  if (ok() && size_t(stride_) * size_t(height) >= kSharedMinBytes && shared_memory_usable() &&
      create_shared(shm_, ximage_, data_, width, height)) {
    stride_ = ximage_->bytes_per_line;
    bpp_ = ximage_->bits_per_pixel / 8;
    w_ = width;
    h_ = height;
    return true;
  }
  // Xlib's layout is used for the stride and pixel size, and the data is attached after the
  // calloc.
  if (ok()) {
    ximage_ = XCreateImage(display, visual, unsigned(DefaultDepth(display, screen)), ZPixmap, 0, nullptr,
                           unsigned(width), unsigned(height), 32, 0);
    if (!ximage_) return false;
    ximage_->byte_order = LSBFirst;
    stride_ = ximage_->bytes_per_line;
    bpp_ = ximage_->bits_per_pixel / 8;
  }
  // Without a server the picture is just a buffer at 4 bytes per pixel.
  data_ = static_cast<uint8_t*>(std::calloc(size_t(stride_) * size_t(height), 1));
  if (!data_) {
    release();
    return false;
  }
  if (ximage_) ximage_->data = reinterpret_cast<char*>(data_);
  w_ = width;
  h_ = height;
  return true;
}

// Points outside the picture are ignored. The low bpp_ bytes of the pixel are stored low byte
// first.
void ScreenImage::set(int x, int y, uint32_t pixel) {
  if (!data_ || x < 0 || y < 0 || x >= w_ || y >= h_) return;
  uint8_t* p = data_ + size_t(y) * stride_ + size_t(x) * bpp_;
  if (bpp_ == 2) {
    p[0] = uint8_t(pixel);
    p[1] = uint8_t(pixel >> 8);
  } else if (bpp_ == 3) {
    p[0] = uint8_t(pixel);
    p[1] = uint8_t(pixel >> 8);
    p[2] = uint8_t(pixel >> 16);
  } else {
    std::memcpy(p, &pixel, 4);
  }
}

// Reads back what set stored, and 0 outside the picture.
uint32_t ScreenImage::get(int x, int y) const {
  if (!data_ || x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  const uint8_t* p = data_ + size_t(y) * stride_ + size_t(x) * bpp_;
  if (bpp_ == 2) return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  if (bpp_ == 3) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void ScreenImage::fill(uint32_t pixel) { fill_rect(0, 0, w_, h_, pixel); }

// The rectangle is clipped to the picture.
void ScreenImage::fill_rect(int x, int y, int w, int h, uint32_t pixel) {
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) set(xx, yy, pixel);
}

void ScreenImage::put(int dst_x, int dst_y) const { put_part(0, 0, dst_x, dst_y, w_, h_); }

void ScreenImage::put_part(int sx, int sy, int dx, int dy, int w, int h) const {
  if (!ok() || !ximage_ || w <= 0 || h <= 0) return;
  // The source rectangle must lie wholly inside the picture. The destination is clipped by the
  // server.
  if (sx < 0 || sy < 0 || sx + w > w_ || sy + h > h_) return;
  screen_audit_draw(dx, dy, dx + w - 1, dy + h - 1);
  if (shm_) XShmPutImage(display, win, gcourant, ximage_, sx, sy, dx, dy, unsigned(w), unsigned(h), False);
  else XPutImage(display, win, gcourant, ximage_, sx, sy, dx, dy, unsigned(w), unsigned(h));
}

// The picture is created even when nothing can be read, so the caller always gets the full size,
// zero where nothing was copied.
bool ScreenImage::grab(int x, int y, int w, int h) {
  if (!create(w, h)) return false;
  if (!ok()) return true;
  // Only the part inside the window can be read.
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(window_width(), x + w), y1 = std::min(window_height(), y + h);
  if (x1 <= x0 || y1 <= y0) return true;
  // The readable part lands at its offset: grab(-10, 0, 100, 50) copies window columns 0..89 into
  // picture columns 10..99.
  XGetSubImage(display, win, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap, ximage_, x0 - x,
               y0 - y);
  return true;
}
