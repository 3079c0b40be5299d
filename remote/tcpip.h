// Remote-control transport.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Settings from "option.dat".
extern std::atomic<uint16_t> MaSocket;         // listening port, 23 by default
extern std::atomic<uint8_t> Prologix;          // 1: client of a network-to-GPIB adapter
extern char AdressePrologix[17];               // adapter address (16 characters + NUL)
extern std::atomic<uint8_t> AppelPrologixOK;
extern std::atomic<uint8_t> ModeTestTCPIP;     // 1: received messages are logged

void BOUCLE_TCPIP();
void FIN_TCPIP();
