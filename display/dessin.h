// 3-D boxes, rounded boxes, gradients, polylines and the screen capture.
#pragma once
#include <cstdint>
#include <string>

void CARRE_3D(int x, int y, int h, int w, int mx, int my);
void CARRE_3D0(int x, int y, int h, int w, int mx, int my, int mx2, int my2);
void OMBRE_3D(int x1, int y1, int x2, int y2);
void CarreRayon(int x1, int y1, int x2, int y2, int r);
void CarreRayonPlein(int x1, int y1, int x2, int y2, int r, int border, uint32_t c);
void DegradeCarre(int x1, int y1, int x2, int y2, uint32_t c);
void DegradeCarreCentre(int x1, int y1, int x2, int y2, int step, uint32_t c);
void AFF_DESSIN(const int8_t* list);

// Screen capture to "BMPnnnn.bmp" (key code 3000). flag 1: from a menu.
void CREE_FICHIER_BMP(int flag);
extern uint8_t CleUsbPresente;  // 1 when a USB key is mounted on /cle

// Helpers of the capture (tests use them directly).
// Next capture number in a folder: the highest "BMPdddd.bmp" regular file
// plus one, 0 when none; past 9999 the lowest free number; -1 when all
// 10000 names are taken.
int next_capture_number(const std::string& folder);
// Writes the screen (MaxEcranX x MaxEcranY) as a 24-bit BMP file; false when
// the file cannot be written.
bool write_screen_bmp(const std::string& path);
// Name of the last capture written (full resolved path), empty if none.
extern std::string DernierFichierBMP;
