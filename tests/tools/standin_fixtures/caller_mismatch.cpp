// A caller that declares the entry point with its own, different signature.
#include <cstdint>
void CALCUL_FONC_XY(uint8_t function);
void fixture_caller_mismatch() { CALCUL_FONC_XY(3); }
