// XY plot on the head: the points of a memory chart drawn as Y against X in
// a square of 100, 200 or 250 mm (TypeXY), X along the paper and Y across.
// The background loop draws the whole picture first, then the tick prints
// it one dot line per data point.
#pragma once
#include <atomic>
#include <cstdint>

// Side of the plot in millimetres for a TypeXY setting, within the paper.
int cote_xy_mm(int type_xy);

// Background loop. Starts a new picture of the given side (nothing is
// published yet); false when it cannot be allocated.
bool XY_NOUVELLE_IMAGE(int cote_mm);
// Adds one point of each Y channel: values are display codes (0..65535).
// A channel's point is joined to its previous one.
void XY_AJOUT_POINT(uint16_t x, const uint16_t* y, int nb_y);
// Publishes the picture to the tick (before the motor starts).
void XY_PUBLIER();
// Unpublishes the picture and frees it once no tick is inside LIGNE_XY.
void XY_LIBERER();
// Dot lines of the published picture, and those printed so far.
int xy_lignes();
extern std::atomic<uint32_t> LigneXY;
// Set by the tick after the last line (the motor is stopped).
extern std::atomic<uint8_t> XYFini;

// Tick, on a new data point of an XY plot: the next line into Mot_Tete.
void LIGNE_XY();
