// The printed page: the chart history laid out on a landscape A4 page in
// PostScript, written to "/var/ftp/Postscriptfile.ps" and handed to the
// print spooler, one step per auxiliary pass so that the operator can cancel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kFichierPostscript = "/var/ftp/Postscriptfile.ps";
inline constexpr const char* kTitreJob = "Impression_KVR";

// Print state: 0 idle, 1 requested, 2 drawing the page, 3 submitting,
// 4 waiting for the job. Main thread only.
extern uint8_t ImprimePrinter;
extern uint8_t AbortPrinter;            // cancel requested
extern int jobid;                       // the job this instrument submitted (0: none)
extern std::string mydest;              // the destination it went to
extern uint8_t OnLanceAutoMatiquement;  // 1: spooler library, 0: the "lpr" command
// Longest wait for our job in state 4 before the print ends with a message.
extern int64_t AttenteMaxJobUs;

// Layout of the page (centimetres).
extern float GRAPH_X0, GRAPH_Y0, HAUTEUR_GRAPH, LARGEUR_GRAPH, LargeurLegende, x_factor;

// Outcome of the last print, for the operator and for tests.
enum class tFinImpression : uint8_t {
  aucune,        // nothing printed yet
  soumise,       // the job went to the spooler and left its queue
  sans_destination,  // page written, no destination: nothing submitted
  annulee,       // cancelled by the operator
  erreur_fichier,    // the page file could not be written
  erreur_spooler,    // the spooler refused the job
  delai_depasse,     // our job stayed queued past AttenteMaxJobUs
};
extern tFinImpression FinImpression;
extern std::string TexteErreurImpression;  // system or spooler error text

// Legend lines of the page (measurement results, cursor readouts): the
// modules that own them add their lines here before a print; the page
// measures them and prints them right of the chart.
extern std::vector<std::string> LegendesImpression;

// The print menu item; PRINT_BMP too.
void ImpressionFtKVR();
// One step of the print state machine (auxiliary pass, external printer).
void PRINTER_MEMOIRE_AUXIL();
// The cancel soft key.
void ABORT_PRINTER();

// Steps of the page. INIT_ECRAN_FT returns false when the file could not be
// created (the error is shown and the print ends).
bool INIT_ECRAN_FT();
void CALCUL_FT();
void TRACE_ECRAN_FT();
void TRACE_COURBE_FT(const uint16_t* valeurs, int voie, int index);
void TRACE_VOIES_LOG(const uint16_t* valeurs, double bas, double haut, uint32_t couleur, int bit);
void ECR_BORNE_IMP();
void IMPRIM_ANNOT();
void ADD_ENTETE(const char* date);
void FIN_CALCUL();

// The whole page into ps_tampon without any file (benchmarks and tests):
// layout, content and header, as a print writes it.
void page_postscript_en_memoire();
