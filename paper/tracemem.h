// Memory chart: a captured block or the screen history charted on the head.
#pragma once

// Per dot line: reads the next point of the memory chart's ring and ends the
// chart when the block is done.
void TEST_ARRET_TRACE_MEM();

// Starts the paper chart of the block just recorded.
void LANCE_TRACER_MEMOIRE();
