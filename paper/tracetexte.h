// Text printed by the head across the paper: the text listing of the
// channels' values, the title block and text blocks. The background loop
// prepares lines of 128 characters; the tick prints them one glyph row per
// data point (32 rows per text line).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int kCarLigneTexte = 128;
inline constexpr int kLignesTexteMax = 300;

// Text lines (head character set, space-filled), written by the background
// loop while the head is idle and published by the motor start.
extern uint8_t TabTexte[kLignesTexteMax][kCarLigneTexte];
extern std::atomic<uint16_t> NbLignesTexte;
// Tick side: line and glyph row being printed.
extern std::atomic<uint16_t> LigneTexteCourante;
extern uint8_t RangTexte;
// 1 asks the background loop for the next listing block (5 ms tick).
extern std::atomic<uint8_t> DemandeBlocTexte;

// Text listing: 0 takes the channel set and prints the header; 1 prints one
// block of values. Background loop.
void LANCEMENT_TEXTE(int bloc);
// 5 ms tick: counts the listing period and asks for the next block.
void TEST_DECL_TEXTE();
// Tick, on each new data point of a text line kind: one glyph row into
// Mot_Tete; stops the motor after the last row.
void TRACER_TEXTE();
// Title block (version, date, chart title, channels): printed at once.
// Returns 0, or 3 when the paper is busy (a chart, a listing or a feed).
int IMPRIME_BLOC_TITRE();
// One text block (at most 124 characters, cut into lines of 128).
int IMPRIME_BLOC_TEXTE(const std::string& texte);
// 1 while nothing else uses the head.
bool tete_libre();
// Scale labels of the chart just stopped (chart boundary option): a line
// per charted channel with its limits at its zone's edges. Returns 0, or 3
// when there is nothing to print.
int IMPRIME_BORNES();
