// Remote block transfers (the handlers are declared in remote/itf_rec.h):
// the state of the packet transfer and of the text read of one channel.
#pragma once
#include <cstdint>

// Packet length (bytes) and number that the next READPAcq uses.
uint32_t longueur_paquet_pacq();
int32_t numero_paquet_pacq();
// Forgets the transfer in progress (start-up, tests).
void reset_transfert_pacq();

extern int32_t VoieOutMem;      // READMem channel, 1..16
extern int32_t UniteOutMem;     // 0 ISO, 1 NORMe, 2 PAP
extern int64_t DebutOutMem;     // first point
extern int64_t LongueurOutMem;  // points (0: to the end of the block)
