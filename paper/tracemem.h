// Paper chart of a memory block.
#pragma once

// Starts the paper chart of the block just recorded.
void LANCE_TRACER_MEMOIRE();
