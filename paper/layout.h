// The paper layout of a direct chart: each channel's zone on the paper, the
// logic bands, the graticule dot lines and the threshold marks. The main
// thread rebuilds it from the settings into a spare copy and publishes it
// whole (INITIALISATION_DES_RETICULES); the print head's line composition
// (fast thread) takes the published copy once per dot line and reads only
// that one, so a line never mixes an old and a new layout.
#pragma once
#include <cstdint>

#include "paper/envoietete.h"
#include "paper/t_trace.h"
#include "platform/snapshot.h"

struct PaperLayout {
  // Zone of each channel, in millimetres from the bottom of the paper.
  uint8_t PosEcrMin[kNbVoiesPapier] = {}, PosEcrMax[kNbVoiesPapier] = {};
  // Logic bands, stacked from the bottom (millimetres).
  uint8_t LogiqueVisible = 0;
  uint8_t NbVoiesLogImprimante = 0;
  uint16_t PosVoieLogMin[16] = {}, PosVoieLogMax[16] = {};
  // Dot of each channel's two thresholds (-1 none).
  int16_t PointSeuil[kNbVoiesPapier][2] = {};
  // Graticule: five dot-line patterns and the 80-point cycle choosing one
  // pattern per point.
  enum Motif : uint8_t { kRet0mm, kRet05mm, kRet1mm, kRet5mm, kRet10mm, kNbMotifs };
  uint32_t motifs[kNbMotifs][kMotsLigne] = {};
  uint8_t TableauReticulePapier[80] = {};
  const uint32_t* reticule(unsigned point) const { return motifs[TableauReticulePapier[point % 80] % kNbMotifs]; }
  const uint32_t* motif(Motif m) const { return motifs[m]; }
};

// The published layouts (main thread writes, fast thread takes).
extern Snapshot<PaperLayout> LayoutPapier;
// The layout the head took for the dot line it composes (fast thread).
inline const PaperLayout& layout_ligne() { return LayoutPapier.held(); }
