// Direct chart tracing: per-sample extremes, the layers of each dot line
// (traces, logic bands, texts, graticule), the chart's start and stop.
#pragma once
#include <atomic>
#include <cstdint>

void MIN_MAX_Imprimante();
void T_TRACER();
// Fills the layers of one dot line of a direct chart; nouveau_point is 1
// when the line carries a new data point (else the previous one repeats).
void LIGNE_TRACE_DIRECT(uint8_t nouveau_point);
// Line producers of the XY plot, text listing, title block and scale labels.
void LIGNE_AUTRE_TRACE(uint8_t type);
// Zeroes the centimetre and graticule counters of a chart.
void reset_compteurs_chart();
