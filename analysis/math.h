// Waveform measurements over the screen history window: levels from a
// histogram of the display codes, times from crossings of the middle, low
// and high reference levels. See docs/measurements.md for the index ranges.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kNbMesuresMath = 20;
inline constexpr int kNbPairesMath = 5;
inline constexpr int kTailleMessMath = 21;  // 20 characters and the NUL
inline constexpr int kPointsMathMax = 1000;
inline constexpr int kClassesMath = 512;
inline constexpr float kMathNonMesure = -1.0f;  // "cannot be measured"

// Measurement indexes (the position in the pair, and in the remote list).
enum : uint8_t {
  kMathMin = 0, kMathMax, kMathPkPk, kMathLow, kMathHigh, kMathAmpl, kMathPOversh, kMathNOversh,
  kMathFreq, kMathPeriode, kMathTMont, kMathTDesc, kMathPWidth, kMathNWidth, kMathPDuty, kMathNDuty,
  kMathMoy, kMathMoyCycle, kMathRms, kMathRmsCycle
};

// Working data of the last computation (main thread).
extern uint16_t ValeurCyclique[kPointsMathMax];  // display codes, oldest first
extern int NbPointsMath;                         // points in ValeurCyclique
extern int Abscisse_Dep, Abscisse_Fin;           // window: first and last index, both included
extern uint32_t Classif[kClassesMath];
extern int32_t Math_Min, Math_Max, Math_Low, Math_High, Math_Centre, Ord_10P, Ord_90P;
extern uint8_t Recherche[2];    // a dominant base (0) / top (1) class was found
extern int16_t Classe_Max[2];   // which class (-1 when none)
extern int Abscisse_Centre_M[kPointsMathMax], Abscisse_Centre_D[kPointsMathMax];
extern int IncrM, IncrD;
extern float Math_Freq, Math_Periode, Math_T_Mont, Math_T_Desc, P_Width, N_Width, P_Dutty_Cycle, N_Dutty_Cycle,
    P_Oversh, N_Oversh, Math_Moy, Math_Moy_Cycle, Math_Rms, Math_Rms_Cycle;

// Results of the five pairs: value (physical unit, seconds, hertz or
// percent; -1 when it cannot be measured) and text.
extern float ResultatMath[kNbPairesMath];
extern char MessMath[kNbPairesMath][kTailleMessMath];

// Remote keywords of the measurements, in index order (also the short
// names on the panel).
extern const char* const NomMesureMath[kNbMesuresMath];
extern const char* const NomCourtMath[kNbMesuresMath];

void INIT_MATH();

// All 20 measurements over codes v[0 .. n-1] taken bdt_us microseconds
// apart. Levels are converted with code 0 = vmin and code 65536 = vmax.
// Fills the working data above; results in out[] (-1: cannot be measured).
void calcul_mesures_math(const uint16_t* v, int n, double bdt_us, double vmin, double vmax, bool rise1585,
                         double out[kNbMesuresMath]);

// The steps, over ValeurCyclique[Abscisse_Dep .. Abscisse_Fin].
void CAL_CLASSE(bool rise1585);
void PASSAGE_CENTRE(double bdt_us);
double T_MONTEE(int descente, double bdt_us);
double OVERSHOOT(int positif);
// Mean code over [de, a] (0) or over whole cycles (1); -1 when empty.
double MATH_MOY(int de, int a, int cycle);
// RMS of the physical values over [de, a] (0) or whole cycles (1).
double MATH_RMS(int de, int a, int cycle, double vmin, double vmax);

// Window of channel c from the screen history: display codes, oldest first,
// into ValeurCyclique; returns the point count. From an already taken
// snapshot of `n` entries of 43 words.
int DECALAGE_TABCYCL(int c, const uint16_t* instantane, int n);

// Computes pair k (0..4) from the settings, over a snapshot of the history
// (taken when null), into ResultatMath[k] and MessMath[k].
void CALCUL_MATH(int k, const uint16_t* instantane = nullptr, int n = 0);
// Every pair in use, from one snapshot.
void CALCUL_MATH_TOUT();
// Text of a result value for measurement m of channel c.
void texte_mesure_math(char* texte, size_t taille, double valeur, int c, int m);

// Screen panel above the value panel (time chart only).
void CALCUL_OPTION_MATH();
void AFF_MATH();
// Background loop, every 320 ms: recomputes and redraws the panel.
void MATH_CYCLIQUE();
