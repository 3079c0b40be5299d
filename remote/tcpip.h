// Remote-control transport.
#pragma once
#include <cstddef>
#include <cstdint>

void BOUCLE_TCPIP();
void FIN_TCPIP();
