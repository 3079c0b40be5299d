// Entry points of analysis that are not built yet: the power-analysis
// spectrum. A plain empty function in analysis/unbuilt.cpp.
#pragma once

void FFT_EPA();
