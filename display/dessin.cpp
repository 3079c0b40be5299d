/*
 * Draws relief boxes, rounded boxes, row-by-row gradients and byte-coded polylines through the
 * primitives of graphbas, and saves a picture of the whole window as a numbered BMP file. The
 * drawing helpers talk to each other only through the colour globals: they set CoulCar directly,
 * or swap CoulOmbre and CoulLum, before each call to line or arc, and most of them put CoulCar
 * back when they finish. A capture runs in a fixed order. The screen is read first, then the wait
 * message is shown and the USB host driver is reloaded. Next the folder and a free number are
 * chosen, the file is written, and the medium and name, or an error, are printed under the
 * message.
 */
#include "display/dessin.h"

#include <dirent.h>
#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/grtouche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "platform/root.h"
#include "platform/runner.h"
#include "ui/afftxtc.h"

uint8_t CleUsbPresente = 0;
std::string DernierFichierBMP;

// Each pass draws a two-pixel bevel: the top and left edges in CoulOmbre, the right and bottom
// edges in CoulLum. The inner line of each pair starts and ends one pixel further in, so the two
// colours meet on a diagonal at the corners.
void OMBRE_3D(int x1, int y1, int x2, int y2) {
  uint32_t keep = CoulCar;
  CoulCar = CoulOmbre;
  line(x1, y1 + 1, x1, y2);
  line(x1 + 1, y1 + 2, x1 + 1, y2 - 1);
  line(x1 + 1, y1, x2, y1);
  line(x1 + 2, y1 + 1, x2, y1 + 1);
  CoulCar = CoulLum;
  line(x2, y1 + 1, x2, y2 - 1);
  line(x2 - 1, y1 + 2, x2 - 1, y2 - 2);
  line(x1 + 1, y2, x2 - 1, y2);
  line(x1 + 2, y2 - 1, x2 - 2, y2 - 1);
  CoulCar = keep;
}

// The panel is filled with CoulFond, then three bevels are drawn. The outer one is followed by an
// inverted one a pixel further in, which makes a groove, and the third is set in by mx, my on the
// left and top and by mx2, my2 on the right and bottom. The right edge is x + w while the bottom
// is y + h - 1. CoulOmbre and CoulLum keep the last pair that was set.
void CARRE_3D0(int x, int y, int h, int w, int mx, int my, int mx2, int my2) {
  int right = x + w, bottom = y + h - 1;
  uint32_t keep = CoulCar;
  CoulCar = CoulFond;
  bar(x, y, right, bottom);
  uint32_t base = CoulFond;
  // A (nearly) black panel is lifted a little so that its relief shows.
  uint32_t r = (base & red_mask) >> red_shift, g = (base & green_mask) >> green_shift,
           b = (base & blue_mask) >> blue_shift;
  // With (0, 0, 0) the base becomes (10, 10, 10), so the shade at 750 per mille gives 7 and the
  // light at 1500 gives 15 instead of both staying 0.
  if (r + g + b <= 9) {
    r = std::min(r + 10, cMaxRouge);
    g = std::min(g + 10, cMaxVert);
    b = std::min(b + 10, cMaxBleu);
    base = r << red_shift | g << green_shift | b << blue_shift;
  }
  // Factors are per mille of each component, clipped at the component maximum: 200 gives 150 at
  // 750 and 255 (from 300) at 1500 in an 8-bit layout.
  uint32_t ombre = CHANGE_COULEUR(base, 750), lum = CHANGE_COULEUR(base, 1500);
  CoulOmbre = ombre;
  CoulLum = lum;
  OMBRE_3D(x, y, right, bottom);
  CoulOmbre = lum;
  CoulLum = ombre;
  OMBRE_3D(x + 1, y + 1, right - 1, bottom - 1);
  CoulOmbre = ombre;
  CoulLum = lum;
  OMBRE_3D(x + 1 + mx, y + 1 + my, right - 1 - mx2, bottom - 1 - my2);
  CoulCar = keep;
}

void CARRE_3D(int x, int y, int h, int w, int mx, int my) { CARRE_3D0(x, y, h, w, mx, my, mx, my); }

// The straight sides stop r short of each corner. Angles are in 1/64 degree, as Xlib uses them.
// With r of 0 or less only the four sides are drawn.
void CarreRayon(int x1, int y1, int x2, int y2, int r) {
  line(x1 + r, y1, x2 - r, y1);
  line(x1 + r, y2, x2 - r, y2);
  line(x1, y1 + r, x1, y2 - r);
  line(x2, y1 + r, x2, y2 - r);
  if (r <= 0) return;
  // Each quarter arc is drawn twice, the second time shifted one pixel towards the middle
  // horizontally, which thickens the curved corners.
  for (int k = 0; k < 2; ++k) {
    arc(x1 + r + k, y1 + r, r, 90 * 64, 90 * 64);
    arc(x2 - r - k, y1 + r, r, 0, 90 * 64);
    arc(x1 + r + k, y2 - r, r, 180 * 64, 90 * 64);
    arc(x2 - r - k, y2 - r, r, 270 * 64, 90 * 64);
  }
}

// setcolor(c) only primes the GC, because each row then sets its own CoulCar. The shade rises from
// 500 per mille of white at the top towards 1000: with n = 100, row 50 uses 750. Row y2 itself is
// not drawn, and nothing is drawn when y2 <= y1.
void DegradeCarre(int x1, int y1, int x2, int y2, uint32_t c) {
  setcolor(c);
  int n = y2 - y1;
  if (n <= 0) return;
  for (int k = 0; k < n; ++k) {
    CoulCar = CHANGE_COULEUR(WHITE, 500 + 500 * k / n);
    line(x1, y1 + k, x2, y1 + k);
  }
}

void DegradeCarreCentre(int x1, int y1, int x2, int y2, int s, uint32_t c) {
  setcolor(c);
  int n = y2 - y1;
  for (int k = 0; k <= n; ++k) {
    // Only the top and bottom ZoneGrisMenu rows choose a new colour. With s = 20 and ZoneGrisMenu
    // = 10, row 0 gets 800 and row 9 gets 980, and the last row gets 1200, which is clipped to
    // full white. Rows between the two bands set no colour of their own.
    if (k < ZoneGrisMenu)
      CoulCar = CHANGE_COULEUR(WHITE, 1000 - s * (ZoneGrisMenu - k));
    else if (k > n - ZoneGrisMenu)
      CoulCar = CHANGE_COULEUR(WHITE, 1000 + s * (k - (n - ZoneGrisMenu)));
    line(x1, y1 + k, x2, y1 + k);
  }
}

// The gradient covers the inside, then b rounded outlines are drawn from the outside inwards, each
// brighter than the last. The radius shrinks by two thirds of a pixel per step: b = 3 and r = 6
// give radii 6, 6 and 5.
void CarreRayonPlein(int x1, int y1, int x2, int y2, int r, int b, uint32_t c) {
  DegradeCarre(x1 + b - 1, y1 + b - 1, x2 - b + 1, y2 - b + 1, c);
  for (int i = 0; i < b; ++i) {
    CoulCar = CHANGE_COULEUR(WHITE, 500 + 500 * i / b);
    CarreRayon(x1 + i, y1 + i, x2 - i, y2 - i, std::max(0, r - 2 * i / 3));
  }
}

// The list holds signed byte (dx, dy) pairs measured from the cursor. The first pair is the start
// point and a (0, 0) pair ends the list, so a later vertex can never lie on the cursor itself. The
// cursor does not move.
void AFF_DESSIN(const int8_t* list) {
  if (!list) return;
  int x0 = CurseurX, y0 = CurseurY;
  int px = x0 + list[0], py = y0 + list[1];
  // Each segment runs from the previous vertex to the next, so n pairs after the start draw n
  // lines.
  for (const int8_t* p = list + 2; !(p[0] == 0 && p[1] == 0); p += 2) {
    int nx = x0 + p[0], ny = y0 + p[1];
    line(px, py, nx, ny);
    px = nx;
    py = ny;
  }
}

// ---- Screen capture ----
int next_capture_number(const std::string& folder) {
  std::vector<bool> used(10000, false);
  int highest = -1;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const char* n = e->d_name;
      // Eleven characters are "BMP", four digits and ".bmp". The four digits are checked before
      // atoi reads them.
      if (std::strlen(n) != 11 || std::strncmp(n, "BMP", 3) != 0 || std::strcmp(n + 7, ".bmp") != 0) continue;
      bool digits = true;
      for (int i = 3; i < 7; ++i) digits &= n[i] >= '0' && n[i] <= '9';
      if (!digits) continue;
      struct stat st {};
      if (stat((folder + "/" + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      int v = std::atoi(n + 3);
      // The digit check keeps v within 0..9999, so the index stays inside the 10000 flags.
      used[size_t(v)] = true;
      highest = std::max(highest, v);
    }
    closedir(d);
  }
  // Only when BMP9999.bmp exists is the lowest unused number searched for.
  if (highest < 9999) return highest + 1;
  for (int v = 0; v < 10000; ++v)
    if (!used[size_t(v)]) return v;
  return -1;
}

namespace {
void put_le32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
void put_le16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = uint8_t(v);
  b[off + 1] = uint8_t(v >> 8);
}

// The BMP image of the screen: 54-byte header and bottom-up B, G, R rows.
std::vector<uint8_t> screen_bmp() {
  const int w = MaxEcranX, h = MaxEcranY;
  // Each row is padded to a multiple of 4 bytes: a width of 801 gives 2403 bytes, rounded up to
  // 2404.
  const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
  const uint32_t image = uint32_t(row * size_t(h));
  // The positive height written below marks the rows as bottom-up. The compression field at offset
  // 30 stays 0.
  std::vector<uint8_t> b(54 + image, 0);
  b[0] = 'B';
  b[1] = 'M';
  put_le32(b, 2, image + 54);
  put_le32(b, 10, 54);
  put_le32(b, 14, 40);
  put_le32(b, 18, uint32_t(w));
  put_le32(b, 22, uint32_t(h));
  put_le16(b, 26, 1);
  put_le16(b, 28, 24);
  put_le32(b, 34, image);
  put_le32(b, 38, 2834);
  put_le32(b, 42, 2834);
  Display* d = x_display();
  // Without a display the result is the header followed by zeroed pixels.
  if (!d) return b;
  // Drawing still queued is sent and done before the window is read.
  XSync(d, False);
  // Four strips, bottom one first; rows bottom up inside a strip.
  const int strip = h / 4;
  size_t out = 54;
  for (int s = 3; s >= 0; --s) {
    // With h = 600 each strip has 150 rows. The top strip reaches h, so with h = 601 it takes the
    // extra row.
    int y0 = s * strip, y1 = s == 3 ? h : y0 + strip;
    XImage* im = XGetImage(d, x_window(), 0, y0, unsigned(w), unsigned(y1 - y0), AllPlanes, ZPixmap);
    for (int y = y1 - 1; y >= y0; --y) {
      for (int x = 0; x < w; ++x) {
        // When XGetImage fails, every pixel of that strip is converted from the value 0.
        uint32_t p = im ? uint32_t(XGetPixel(im, x, y - y0)) : 0;
        uint8_t r, g, bl;
        pixel_rgb(p, &r, &g, &bl);
        b[out + 3 * size_t(x)] = bl;
        b[out + 3 * size_t(x) + 1] = g;
        b[out + 3 * size_t(x) + 2] = r;
      }
      out += row;
    }
    if (im) XDestroyImage(im);
  }
  return b;
}
}  // namespace

// Returns false when the file cannot be opened, when fewer bytes than the picture are written, or
// when closing fails.
bool write_screen_bmp(const std::string& path) {
  std::vector<uint8_t> b = screen_bmp();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool okw = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  okw &= std::fclose(f) == 0;
  return okw;
}

// The screen is read before the wait message is drawn, so the message is not part of the picture.
void CREE_FICHIER_BMP(int flag) {
  std::vector<uint8_t> picture = screen_bmp();
  // The message offset of 200 applies only when Contexte_Touche is 6, and it is reset to 0 on both
  // ways out.
  DecalAffMessageX = Contexte_Touche == 6 ? 200 : 0;
  TabMessage = &Tab_AttenteSVP;
  AFF_MESS_SANS_MALLOC();
  // Reloading the USB host driver changes the host: the runner skips it in
  // emulation.
  run_command("/sbin/rmmod ehci_hcd");
  // Waits until the server has done all drawing and throws away any pending events.
  ATTENTE_X11();
  std::string folder;
  if (CleUsbPresente) {
    folder = "/cle";
  } else {
    // The mkdir result is not checked, so a folder that already exists does no harm.
    run_command("mkdir /var/ftp/HD/FolderBMP");
    folder = "/var/ftp/HD/FolderBMP";
  }
  std::string resolved = root_path(folder);
  int number = next_capture_number(resolved);
  TabMessage = flag == 1 ? &Tab_FichierBMPMenu : &Tab_FichierBMP;
  AFF_MESS_SANS_MALLOC();
  char name[24];
  // A number of -1 still prints the name BMP0000.bmp, but no file is opened, and the error line is
  // shown.
  std::snprintf(name, sizeof name, "BMP%4.4d.bmp", number < 0 ? 0 : number);
  std::string path = resolved + "/" + name;
  FILE* f = number < 0 ? nullptr : std::fopen(path.c_str(), "wb");
  // The capture counts as written only when every byte was written and fclose succeeded.
  bool written = f && std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
  if (f) written &= std::fclose(f) == 0;
  int centre = message_centre_x();
  int y = message_top(TabMessage) + HauteurCarac;
  TexteSansFond = 1;
  CoulCar = cCoulTextMessage;
  if (!written) {
    const char* t = POS_MESS(M_ErrorFile);
    outtextxy(centre - LongMessX(t) / 2, y + 2 * HauteurCarac, t);
    TexteSansFond = 0;
    DecalAffMessageX = 0;
    return;
  }
  // The path is recorded only after a successful write.
  DernierFichierBMP = path;
  const char* medium = POS_MESS_C(M_TypeDisque, CleUsbPresente ? 1 : 0);
  outtextxy(centre - LongMessX(medium) / 2, y + 2 * HauteurCarac, medium);
  outtextxy(centre - LongMessX(name) / 2, y + 3 * HauteurCarac, name);
  TexteSansFond = 0;
  DecalAffMessageX = 0;
  // Sends the two result lines to the server at once.
  FLUSH_ECRAN();
}
