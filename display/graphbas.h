// Graphics layer over X11: one window, a current position, a foreground and
// a background colour, one current font, and PC-graphics-style primitives.
//
// Every call is made from the main thread. When no X display could be opened
// the layer runs "headless": geometry, colours and font metrics still have
// sensible values, every drawing call does nothing.
//
// Xlib itself stays out of this header (its macros clash with ordinary
// names); code that needs the raw handles includes <X11/Xlib.h> and uses
// x_display()/x_window()/x_gc().
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;
struct _XGC;
struct _XImage;

// Screen geometry (set by INIT_ECRAN from TypeEcr).
extern int16_t MaxEcranX, MaxEcranY;
extern int16_t ScrollXMax, ScrollYMax;
extern int16_t cDebToucheMenu;  // left edge of the soft-key column
extern int16_t ZoneGrisMenu;    // width of the shaded border of gradient boxes

// Visual and colour model.
extern int nplanes;
extern unsigned long red_mask, green_mask, blue_mask;
extern int red_shift, green_shift, blue_shift;
extern int red_bits, green_bits, blue_bits;
extern uint32_t cMaxRouge, cMaxVert, cMaxBleu;
extern uint32_t cPosRouge, cPosVert, cPosBleu;
extern int minkc, maxkc, nbrekc, nbre_keysym;

// Current drawing state.
extern int16_t CurseurX, CurseurY;
extern uint32_t CoulCar, CoulFond;
extern uint32_t SavColorText, SavColorFond;
extern uint8_t EpaissLigne;
extern uint8_t TexteSansFond;
extern uint8_t PoliceCourante;
extern uint8_t HauteurCarac, CoteHaute, CoteBasse;
extern uint8_t LongBlanc, LongCarMax;
extern uint8_t HauteurPolice[8];
extern uint8_t VersionLinux;      // 1: the alternative font lists are in use
extern uint8_t Doubleclick;
extern uint8_t PoliceDeSecours;  // 1: a listed font was missing and replaced
extern uint8_t SourisExiste;

// Beeper tunes: (hertz, milliseconds) pairs ended by (0, 0).
extern const int16_t SonRecommence[], SonDeclenchement[], SonErreurFile[], SonErreurEeprom[],
    SonRAZ_IHM[], Son_Annot[], SonFinEtalonnage[], SonRigolo[];
// Tune table of a TypeSon value (1..8), nullptr for others.
const int16_t* tune_for(uint8_t type_son);

// Paper head character set (loaded by LEC_POLICE from "/root/5710/police.bin").
extern std::vector<uint32_t> PoliceVer;

// ---- Set-up and state ----
void INIT_ECRAN();
void INIT_POLICE();
void CHANGE_POLICE(int index);
void CALCUL_COULEUR();
void DEFINI_COULEUR();  // display/couleur.h
void CALCUL_POLICE_VER();
int LEC_POLICE();
void FLUSH_ECRAN();
void CURSEUR_VIDE();
void ATTENTE_X11();
void TEMPS_SOURIS();
void APPEL_SON();
void setmem(void* p, size_t count, uint8_t byte);

void setcolor(uint32_t c);
void ChangeCouleur(uint32_t c);
void setfillstyle(int pattern, uint32_t c);
void TESTCOLOR();
void setlinestyle(int style, int pattern, int width);
void LigneGrosse(int width);
void LignePointillee();
void moveto(int x, int y);
void moverel(int dx, int dy);

// ---- Drawing ----
void setpixel(int x, int y);
void putpixel(int x, int y, uint32_t c);
void line(int x1, int y1, int x2, int y2);
void lineto(int x, int y);
void linerel(int dx, int dy);
void bar(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
void circle(int x, int y, int r);
void circlePlein(int x, int y, int r);
void arc(int x, int y, int r, int start64, int extent64);
void outtextxy(int x, int y, const char* text);
void ECR_TEXTE(const char* text);
int LongMessX(const char* text);
void ECR_CARAC_DELTA();
void pieslice(int x, int y, int a1, int a2, int r);
int gety();
void poken(unsigned seg, unsigned off, int value);
void CALCUL_TEXTE();

// ---- Colour components ----
uint32_t RECUP_COULEUR_ROUGE(uint32_t c);
uint32_t RECUP_COULEUR_VERT(uint32_t c);
uint32_t RECUP_COULEUR_BLEU(uint32_t c);
void CHANGE_ROUGE(uint32_t* c, uint32_t value);
void CHANGE_VERT(uint32_t* c, uint32_t value);
void CHANGE_BLEU(uint32_t* c, uint32_t value);
uint32_t CHANGE_COULEUR(uint32_t c, int factor);
void DegradeCouleur(int factor);

// ---- Helpers (not part of the instrument's vocabulary) ----
// True when a window exists and drawing reaches the X server.
bool screen_available();
// The file descriptor of the X connection (-1 when headless).
int x_connection_fd();
// Raw handles for code that talks Xlib directly (main thread only).
_XDisplay* x_display();
unsigned long x_window();
_XGC* x_gc();
// Window size (screen plus the paper strip).
int window_width();
int window_height();
// Pixel value of an 8-bit-per-component colour in the visual's layout.
uint32_t rgb_pixel(uint8_t r, uint8_t g, uint8_t b);
// The other way round: 0-255 components of a pixel value.
void pixel_rgb(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
// Reads back one window pixel (tests; 0 when headless).
uint32_t read_pixel(int x, int y);
// Size of the window as the X server has it (false when headless).
bool window_geometry(int* w, int* h);
// Waits until the display named by DISPLAY accepts connections (tests).
bool wait_for_display(int timeout_ms);
// Sets up a model of the colour masks without a display (tests, headless).
void set_colour_model(int depth, unsigned long rmask, unsigned long gmask, unsigned long bmask);
// Closes the display and forgets the window: INIT_ECRAN may run again
// (tests switch between servers of different depths in one process).
void close_screen();
// Fallback font path: returns the XLFD actually loaded for font i.
const std::string& loaded_font_name(int index);
// Font lists of the screen types (index 0..7).
extern const char* const TabPoliceSVGA[8];
extern const char* const TabPoliceXVGA[8];
extern const char* const TabPoliceFC12SVGA[8];
extern const char* const TabPoliceFC12XVGA[8];

// A picture in the server's pixel format, composed client-side and put into
// the window with one request. Sized for the real depth (2 bytes per pixel at
// depth 16, 4 at depth 24). Without a display it still holds its pixels.
class ScreenImage {
 public:
  ScreenImage() = default;
  ScreenImage(const ScreenImage&) = delete;
  ScreenImage& operator=(const ScreenImage&) = delete;
  ScreenImage(ScreenImage&& o) noexcept;
  ScreenImage& operator=(ScreenImage&& o) noexcept;
  ~ScreenImage();

  // Allocates a width x height picture filled with 0; false on a bad size or
  // when memory is short.
  bool create(int width, int height);
  void release();
  bool valid() const { return data_ != nullptr; }
  int width() const { return w_; }
  int height() const { return h_; }
  int bytes_per_pixel() const { return bpp_; }
  int stride() const { return stride_; }
  uint8_t* row(int y) { return data_ + size_t(y) * stride_; }

  void set(int x, int y, uint32_t pixel);   // ignored outside the picture
  uint32_t get(int x, int y) const;         // 0 outside the picture
  void fill(uint32_t pixel);
  void fill_rect(int x, int y, int w, int h, uint32_t pixel);
  // Puts the whole picture (or a part of it) into the window.
  void put(int dst_x, int dst_y) const;
  void put_part(int src_x, int src_y, int dst_x, int dst_y, int w, int h) const;
  // Reads a rectangle of the window into a new picture of that size.
  bool grab(int x, int y, int w, int h);

 private:
  uint8_t* data_ = nullptr;
  _XImage* ximage_ = nullptr;
  // Large pictures live in a shared-memory segment when the X server is
  // local, so putting them copies nothing through the socket.
  struct SharedSegment* shm_ = nullptr;
  int w_ = 0, h_ = 0, bpp_ = 4, stride_ = 0;
};
