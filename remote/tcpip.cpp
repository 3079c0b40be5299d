#include "remote/tcpip.h"

#include "core/depart.h"
#include "platform/clock.h"

// Until the socket server is written: the remote-control thread only keeps
// its 5 ms pace (and the late switch to emulation) until the program ends.
void BOUCLE_TCPIP() {
  while (!FinProgramme.load(std::memory_order_acquire)) {
    TEST_EMULATION_TARDIVE();
    clock_sleep_us(5000);
  }
}
void FIN_TCPIP() {}
