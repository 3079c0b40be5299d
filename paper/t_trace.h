// Direct chart tracing.
#pragma once
#include <cstdint>

void MIN_MAX_Imprimante();
void T_TRACER();
