// The card's side of a recording at its rates. The acquisition owns the
// card's command and the fast-acquisition flag (AcquisRapide): a direct-mode
// recording, which runs without an acquisition, asks it here to make the card
// sample round and round and to stop it; an acquisition that commands the
// card itself (file mode, memory to disk) publishes the area it gave the
// card the same way. The recording's copy (on the sampling tick) reads the
// card's position, status and trigger word through these functions.
#pragma once
#include <atomic>
#include <cstdint>

// The area of the card memory the card was last commanded to fill, and the
// frame layout it writes there.
struct ZoneCarte {
  int64_t debut = 0;     // first sample of the area
  int64_t total = 0;     // samples of the area (whole frames)
  uint8_t voies[37] = {};  // input of each sample of a frame (kLogicEntry: the logic word)
  uint32_t nv = 0;       // samples per frame
};

// Main thread: commands the card to fill `echantillons` samples of its
// memory round and round (no trigger unit) with the given frame layout, and
// marks the acquisition fast. The area is published (zone_carte).
void LANCE_CARTE_ENREG(uint64_t voies, bool logique, uint32_t mots_par_trame, int64_t echantillons);
// Main thread: stops the card's sampling. With `fin_acquisition` the fast
// acquisition is over too: the one LANCE_CARTE_ENREG started, or a file-mode
// acquisition that its recording ends. Without it, the acquisition's own end
// sequence clears the flag.
void ARRET_CARTE_ENREG(bool fin_acquisition);

// Publishes the area and layout of the command the acquisition just wrote
// into the card's registers (main thread, once the command is written).
void PUBLIE_ZONE_CARTE();
// Counts the published commands: a reader notes it, then waits for it to move.
uint32_t epoque_zone_carte();
// The last published area and its count (any thread); false while a command
// is being published (read again later).
bool zone_carte(ZoneCarte* z, uint32_t* epoque);

// The card's registers as the sampling tick reads them.
int64_t position_carte();            // write index (absolute sample)
bool carte_en_marche();              // status bit 0: the card samples
// Status bit 1 and word 34: the trigger, as a frame counted from the area's start.
bool trigger_carte(int64_t* trame);

// Set by the fast thread while it runs the sample ticks (the emulated
// card's engine and the recording's copy among them).
extern std::atomic<uint8_t> EchantillonnageEnMarche;
// Counted by the fast thread after each of its wakes, samples or none.
extern std::atomic<uint32_t> ReveilsRapides;
