#include "remote/tcpip.h"

#include "core/depart.h"
#include "platform/clock.h"

std::atomic<uint16_t> MaSocket{23};
std::atomic<uint8_t> Prologix{0};
char AdressePrologix[17];
std::atomic<uint8_t> AppelPrologixOK{0};
std::atomic<uint8_t> ModeTestTCPIP{0};

// Until the socket server is written: the remote-control thread only keeps
// its 5 ms pace (and the late switch to emulation) until the program ends.
void BOUCLE_TCPIP() {
  while (!FinProgramme.load(std::memory_order_acquire)) {
    TEST_EMULATION_TARDIVE();
    clock_sleep_us(5000);
  }
}
void FIN_TCPIP() {}
