// Scrolling chart: the screen history ring filled by the fast thread, and the
// refresh that turns new history entries into chart columns.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kLongueurCycMax = 1000;  // entries of the history ring
inline constexpr int kMotsCyc = 43;           // words per entry
inline constexpr int kMotLogique = 42;        // word of the logic channels

// History ring: entry e is words [e * 43, e * 43 + 43). Shared between the
// fast thread (writer of words 0-35 and 42) and the main thread (reader, and
// writer of the function-channel words 36-41): every access goes through
// relaxed atomic_ref; entries are published by a count (release).
extern uint16_t TabCyclique[kLongueurCycMax * kMotsCyc];
// Copy of every drawn entry in display units, for the remote interface
// (main thread). Stored by word: word w of every entry is one run, word w of
// entry e at w * kLongueurCycMax + e, so that a READCyclique column is
// copied rather than gathered.
extern uint16_t TabCycTCPIP[kMotsCyc * kLongueurCycMax];
inline uint16_t& cyc_tcpip(int e, int w) { return TabCycTCPIP[size_t(w) * kLongueurCycMax + size_t(e)]; }
// Entries in use (VraiLongueurCyc, 1000, set at start-up), 2..1000.
int longueur_cyc();
extern std::atomic<uint32_t> PointeurCyclique;     // next entry to write
extern std::atomic<uint8_t> DepassementCyclique;   // the ring has wrapped
extern uint32_t AncienPointeurCyclique;            // next entry to draw
extern std::atomic<uint8_t> FreezeEcran;           // 1: no entries are added
extern std::atomic<uint8_t> BaseDeTempsExterne;    // entries follow the paper
extern std::atomic<uint8_t> NouveauVecteurLCD;     // paper: a new dot line
extern double CompteurGraph;  // sample count at which the next entry is due (fast thread)

// Time covered by one history entry, microseconds (main thread's copy).
extern float BDT_Curseur;

// Fast thread, once per processed sample: folds the latest readings into the
// running extremes and writes the entries that fall due.
void SAUVE_DATA_CYCLIQUE();
// Same, with the readings given (inputs 0-35 and the logic word).
void cyc_sample(const uint16_t* inputs36, uint16_t logic);
// 5 ms tick: latest XY points for the main thread.
void CALCUL_XY_TEMPS_REEL();

// Main thread: restarts the chart time base (new period from the settings).
void INIT_SCROLL();
// Main thread: next entry to draw is the oldest still valid; forgets state.
void DEMARRAGE_SCROLL();
// Screen time per division in microseconds from the settings.
float cyc_temps_division();

// Snapshot of the ring for the reader: copies the entries published since
// the read position into out (at most max entries, oldest dropped), returns
// the count and advances the read position. Entries that the writer may have
// overwritten while they were copied are dropped.
int cyc_lire_nouvelles(uint16_t* out, int max);
// Snapshot of the whole valid history, oldest first, without moving the
// chart's read position: at most max entries of 43 words; entries the
// writer may have overwritten meanwhile are dropped. Returns the count.
// Only the words of the mask `mots` (bit w = word w) are copied.
int cyc_instantane(uint16_t* out, int max, uint64_t mots = ~uint64_t(0));
// Entries waiting to be drawn.
int cyc_en_attente();
// Total number of entries written since the program started (fast thread).
uint64_t cyc_total_ecrit();
// Reads entry i of the ring (43 words) with relaxed atomic loads.
void cyc_lire_entree(int i, uint16_t* out43);

// Test helpers: run the fast-thread side with no thread, and reset state.
void cyc_reset_for_test(float periode_us);
// The next read starts again from the oldest entry still valid.
void cyc_relire_tout();

// Chart refresh (main thread).
void INIT_SCROLLING();
void AFF_SCROLL();
void AFF_ECRAN_TOTAL();
// Cyclic display pass of the background loop (every 20 ms).
void AFF_CYCLIQUE();
// True when the pass has nothing to draw and nothing due on the 20 ms pace:
// no screen, the scrolling chart, whose remote copy the next pass brings up
// to date just the same while the history ring holds 40 ms of entries with
// room to spare (at most one entry per sample, 80 ms in the ring). Main thread.
bool affichage_cyclique_differable();
// When false the chart is drawn only while a screen is open (the program
// sets it so; in-memory tests of the chart picture keep it true).
extern bool chart_draws_offscreen;
// Draws the chart area of the chart page (chart, value panel, labels).
void AFF_PAGE_GRAPHIQUE();
void AFF_BORNE_LCD();
void AFF_TEMPS_LCD();
// The four status lines of the chart (at most 64 characters each).
void chart_status(char lignes[4][65]);
// The status line under the chart as the screen shows it (in its language,
// with the pre-trigger fill's progress); SUIVI_LIGNE_ETAT draws it again
// when it changed.
std::string ligne_etat_ecran();
void SUIVI_LIGNE_ETAT();
// Draws the XY points handed over by the 5 ms tick.
void AFFICH_GRAPH_XY_DIRECT();
// Fast-thread side of the XY display with the readings given.
void xy_point(const uint16_t* inputs36);
// 1 while the XY display is shown and the pen is down (read by the tick).
extern std::atomic<uint8_t> XYActif;
extern uint8_t PenUpDown;
// The XY display's crosses at the latest points, and the X and Y values.
void AFF_CROIX_XY();
// Forgets the XY display's previous points and pending points.
void INIT_XY();
// Position of the latest XY point drawn for channel c (main thread); false
// before the first point.
bool xy_dernier_point(int c, int& x, int& y);
// Entries drawn since the start (for tests and benchmarks).
extern uint64_t chart_entrees_dessinees;
