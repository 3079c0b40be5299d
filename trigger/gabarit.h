// Go/no-go template test: a tolerance envelope (a low and a high limit per
// column of the memory view) that every captured block is compared with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/types.h"

inline constexpr int kNbColGabarit = 1000;
// A column whose low limit is this is inactive: no value fails it.
inline constexpr uint16_t kGabaritInactif = 65535;
inline constexpr uint16_t kGabaritHautMax = 65534;

// The template in display units, entry i = column i: [i][0] low, [i][1] high.
// Main thread.
extern uint16_t TabGabarit[kNbColGabarit][2];
// Geometry in percent (not persisted): horizontal and vertical tolerance,
// first and last active column.
extern uint8_t GabDX, GabDY, GabDebut, GabFin;
// Reference channel of the template page.
extern uint8_t VoieGabarit;
// Template in use (go/no-go mode selected and memory mode on).
extern uint8_t Gabarit_On;
// 1 once a template was read from its file or built from a block; until
// then no column is active.
extern uint8_t GabaritCharge;
// 1 while the template page is shown.
extern uint8_t TypeVisuGabarit;

// Name of the template file in the program directory and its import path.
inline constexpr const char* kFichierGabarit = "GONOGO.csv";
inline constexpr const char* kImportGabarit = "/var/ftp/HD/GONOGO.csv";

// Every column inactive.
void RAZ_GABARIT();
// Brings the geometry back into range (steps below 0 wrap to large values).
void COHER_GEOMETRIE_GABARIT();
// Builds TabGabarit from the L columns of TabCyclique for channel c.
void calcul_gabarit(int c, int L);
// Same from the displayed block and the reference channel of the page.
void CALCUL_GABARIT();
// Text of the template file (1000 "low;high" lines).
std::string texte_gabarit();
// Reads template lines into TabGabarit (at most 1000; a line without ';'
// keeps the entry's high limit). Returns the number of lines read.
int lire_texte_gabarit(const char* data, size_t size);
// Writes the template file (temporary file renamed over); false on error.
bool SAUVER_FICHIER_GABARIT();
// Imports the disk's template file if there is one, then reads the program
// directory's file. Returns true when a file was read. Only regular files
// are read, never through a link, and the import must lie under the root.
bool OUVRIR_GABARIT();
// 0 when the last OUVRIR_GABARIT read its file or found none; else the
// system error of a template or import file that is there but unusable
// (ELOOP: a link, EISDIR, EINVAL: a pipe or device, EXDEV: outside the root).
int template_file_error();
// Brings the run-time flags into line with the settings.
void COHER_GABARIT();
// 2: the template set holds no input; 1: some template channel is not
// recorded (or is a function channel, never tested); 0 otherwise.
int TEST_VOIE_GABARIT();
// 5 ms work in memory modes.
void TEST_GABARIT();
// Test of the L columns of a block's column table (43 words per column)
// over the channel set T: true when the block fails.
bool tester_colonnes_gabarit(const uint16_t* colonnes, int L, const tOnOff& T, bool et);
// End-of-block test: true when the go/no-go series ends after this block
// (the block left the template, or no template test is armed).
bool TESTER_FIN_GABARIT();
// The verdict over the column table as it is (template set AND screen set,
// OR/AND rule); sets TestGabarit and TriggerGabarit.
bool verdict_gabarit();
