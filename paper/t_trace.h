// Direct chart tracing: per-sample extremes, the layers of each dot line
// (traces, logic bands, texts, graticule), the chart's start and stop.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/types.h"
#include "platform/tick_section.h"

inline constexpr int kNbVoiesPapier = 42;

// Per-channel chart state.
extern uint16_t TabMinImprimante[kNbVoiesPapier], TabMaxImprimante[kNbVoiesPapier];
extern uint8_t DernPenteImprimante[kNbVoiesPapier];
extern uint16_t BufferValeurImprimante[16][43];
extern uint8_t CptEpaisseur;
extern uint8_t NoVoiesON[kNbVoiesPapier + 1];  // ended by 255
// Logic bands.
extern uint16_t ValGraLogDebImprimante, ValGraLogOrImprimante, ValeurVoieLogiqueImprimante, AncienLogImprimante;
// Texts of the head (head character set).
inline constexpr int kLongTitre = 200;
extern uint8_t TitreTrace[kLongTitre];
extern uint16_t LongTitreTrace;
extern uint8_t StrAnnotation[kNbVoiesPapier][42];
extern uint16_t Compteur_cm;
extern std::atomic<uint8_t> CalculTitre, CalculAnnot;
// Relative clock of a chart: hours, minutes, seconds. Written by the 5 ms
// tick only; a reset is asked for with DemandeRazHorloge (reset_compteurs_chart).
extern std::atomic<uint8_t> DureeTrace[3];
extern std::atomic<uint8_t> DemandeRazHorloge;

extern std::atomic<uint8_t> RearmementPossible, RearmMemoire;  // OnAEuLeTrigger: acquisition/acquis.h
extern std::atomic<uint8_t> DemandeLanceTracer;
// Counts the charts started, so that a stop and a new start between two looks
// of the recording writer are not taken for one chart.
extern std::atomic<uint32_t> NombreDepartsTracer;
extern std::atomic<uint32_t> DecompteurDepartTracer, DecompteurArretTracer;

// Messages printed along the paper: pre-rendered dot lines, one per point,
// taken from the last one (written by the background loop, then the count
// published; the tick counts it down).
inline constexpr int kLignesMessageMax = 1024;
inline constexpr int kOctetMessage = 244;  // top byte of the message column
extern uint32_t Mot_Message[kLignesMessageMax][64];
extern std::atomic<uint32_t> PtLigneMess;
// Renders a message for the next points; 3 while the previous one prints.
int AJOUT_MESSAGE_PAPIER(const char* texte);
// A note printed along the paper (tick side): a marker across the chart two
// points thick, then the text (at most 31 characters) from byte kOctetNote.
inline constexpr int kOctetNote = 237;
void NOTE_PAPIER(const char* texte);
// Memory chart cursors on paper: levels (dots, -1 none) and the points
// (of the chart) where a cursor column is marked.
extern std::atomic<uint8_t> CurseursPapier;
extern std::atomic<int32_t> NiveauCurseurPapier[2];
extern std::atomic<int64_t> PointCurseurPapier[2];

void MIN_MAX_Imprimante();
void T_TRACER();
void TRACER_DIRECT();
void INIT_TRACER();
void LANCE_TRACER();
void LANCE_TRIGGER_AUXIL();
void ARRET_TRACER();
void ARRET_TRACER_PAR_AUXIL();
// A chart stop asked by the tick, carried out by the background loop.
extern std::atomic<uint8_t> Arret_Tracer_Chg_Tache;
// Applies a new paper speed to the chart that runs.
void CHANGER_VITESSE_EN_COURS();
// The paper page.
void T_PAPIER();
int REARM_POSSIBLE();
void INC_HORLOGE_RELATIVE();
void INIT_DATA_TETE();
void CAL_VECTEURS_MIN_MAX();
void CALCUL_VECTEURS();
void VOIES_LOGIQUES_FT();
void TEXTES_FT();
void TEST_DECL_ANNOT();
// Text layers of a new point: channel labels, threshold marks, memory
// cursors, background picture rows.
void AFF_NUMERO();
void AFF_TRIGGER_IMP();
void CURSEUR_PAPIER();
void AJOUT_LIGNE_BMP();
// Background picture of a chart: copied at the start (background loop, head
// idle), forgotten before another chart.
void OUVRIR_IMAGE_FOND();
void FERMER_IMAGE_FOND();
// Rows of the background picture still to print.
size_t rangs_image_fond_restants();
// Rebuilds the paper layout (zones, logic bands, graticule, threshold marks)
// from the settings and publishes it whole (paper/layout.h); main thread.
void INITIALISATION_DES_RETICULES();
// Background loop, at a chart start: keeps the 5 ms tick from building the
// title (TracerLance cleared, then SectionTitre waited out), then prepares
// the chart's texts; LANCE_TRACER publishes them to the tick again.
void INIT_CHAINES_TETE();
void INIT_CHAINE_TITRE();
// The 5 ms tick's look at the title (CALC_CHAINES_TETE), one pass of
// SectionTitre; TracerLance lets it rebuild the title.
extern TickSection SectionTitre;
// Set (release) when the armed chart has been launched, which publishes its
// texts to the 5 ms tick; cleared before they are prepared again.
extern std::atomic<uint8_t> TracerLance;
void INIT_CHAINE_ANNOT();
void CALC_CHAINES_TETE();
// Chart start/stop tests of the 5 ms tick: delays and chart length here,
// conditions through the trigger evaluation.
void TEST_DECL_TRACER_5msec();

// Fills the layers of one dot line of a direct chart; nouveau_point is 1
// when the line carries a new data point (else the previous one repeats).
void LIGNE_TRACE_DIRECT(uint8_t nouveau_point);
// Line producers of the XY plot, text listing, title block and scale labels.
void LIGNE_AUTRE_TRACE(uint8_t type);
// Zeroes the centimetre and graticule counters of a chart.
void reset_compteurs_chart();
// Annotation positions at the top of each channel's zone, unless they are
// set one by one.
void INIT_POSITION_ANNOT();
// Charted channels (NoVoiesON) and their thickness from a channel set.
void preparer_voies_chart(const tOnOff& set);

// Trigger evaluation of the chart's start and stop conditions (condition
// kind 1): each returns 1 when its condition holds on the latest readings.
int TEST_DECL_DEPART_TRACER();
int TEST_DECL_ARRET_TRACER();
