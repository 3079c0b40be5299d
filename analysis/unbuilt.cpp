// Not built yet (see analysis/unbuilt.h).
#include "analysis/unbuilt.h"

void FFT_EPA() {}
