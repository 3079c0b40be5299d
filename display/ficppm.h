// Icons (raw PPM files on a key colour) and BMP pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/graphbas.h"

// The colour in which icon files paint their background (28411, 0x6EFB, in
// the 5-6-5 layout); a file pixel whose 5-6-5 value is this is "background".
inline constexpr uint32_t kIconKeyColour565 = 28411;
inline constexpr uint8_t kIconKeyRgb[3] = {107, 222, 222};

struct tXicone {
  ScreenImage image;                 // pixels in the server's format; invalid until loaded
  std::vector<uint8_t> key_mask;     // 1 where the file painted the background
  int16_t width = 0;
  int16_t height = 0;
  uint32_t couleur_fond = 0;         // pixel value that stands for "background" now
  std::string name;                  // file name without directory and extension

  explicit tXicone(std::string n = {}) : name(std::move(n)) {}
  bool loaded() const { return image.valid() && width > 0; }
};

// Icons of the interface (file names are the part after "XIcone").
extern tXicone XIconeattention, XIconetoolbar, XIconeReticuleBMP, XIconelogo, XIconenouvelan, XIconecafe,
    XIconeclavier, XIconelocal, XIconeaide, XIconevoieon, XIconevoieoff, XIconealarmeON, XIconealarmeOFF,
    XIconegonogo, XIconetexte, XIconecle, XIconedisque, XIconeprinter, XIconetracer, XIconestop;

void CHARGER_ICONE(tXicone* icon);
void CHARGER_ICONE_AVEC_NOM(tXicone* icon, int full_path);
void AFFICH_ICONE(uint32_t fond, tXicone* icon, int x, int y);
void APPEL_ICONE(uint32_t fond, tXicone* icon);
void CENTRE_APPEL_ICONE(uint32_t fond, tXicone* icon, int w, int h);
void CHANGER_COULFONDFENTRE(uint32_t colour, tXicone* icon);
void CHANGER_UNECOULEUR_ICONE(uint32_t old_colour, uint32_t new_colour, tXicone* icon);
void EFFACER_ICONE(tXicone* icon);

// BMP pictures. Header records as read from the file.
struct tBmpFileHeader {
  uint32_t file_size = 0;
  uint32_t reserved = 0;
  uint32_t pixel_offset = 0;
};
struct tBmpInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t image_size = 0;
  int32_t xppm = 0, yppm = 0;
  uint32_t colours_used = 0, colours_important = 0;
  uint8_t palette0[4] = {};  // first palette entry (B, G, R, 0)
};

// Returns 0 (unusable), 1 (monochrome) or 24 (colour, only 640 x 640).
int VERIFICATION_FICHIER_BMP(const char* path, tBmpInfoHeader* info, tBmpFileHeader* head);

// Paper background picture: folder and name are the settings RepertoireBMP
// and NomFichierBMP (Config); the XY picture's are RepertoireReticuleXY and
// NomReticuleXY (ConfBase).
extern std::vector<uint8_t> TabBMP;
extern int16_t HauteurBMP, LargeurBMP;
extern int32_t VraiHauteurBMP;
extern uint8_t ValiditeBMP;
void NOM_FICHIER_BMP(std::string* buffer);
void OUVERTURE_FICHIER_BMP();
int TEST_FIC_BMP_DEMARRAGE();

// XY background picture (24-bit BMP) into XIconeReticuleBMP.
void CHARGER_RETICULE_XY();
// Loads any 24-bit BMP into an icon (used by CHARGER_RETICULE_XY; tests).
bool charger_bmp_couleur(const std::string& resolved_path, tXicone* icon);

// Where the program's own data (icons, message texts) lies: the program
// directory when it holds them, else the assets folder of the source tree.
std::string assets_dir();
std::string find_asset(const std::string& file);

// Frees every loaded icon (close_screen).
void release_all_icons();
