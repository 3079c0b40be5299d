// Default settings and the coherence pass.
#pragma once
#include <cstddef>
#include <cstdint>

void REINITIALISER_CONFIG();
void RESET_ETALON();
int COHERENCE();
