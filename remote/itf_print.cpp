// Remote commands that print on the office printer.
#include "core/depart.h"
#include "paper/make_ps.h"
#include "remote/itf_papier.h"
#include "remote/itf_pars.h"

// PRINT_BMP: prints the chart shown on screen as a page, like the print
// key. Refused when no office printer is fitted or a print is running.
void RECEP_PRINT_BMP() {
  if (ImprimanteExterne != 1 || ImprimePrinter != 0) {
    REFUS_ITF();
    return;
  }
  ImpressionFtKVR();
}

// PRINT_Pict: a picture frame too large for the receive ring cannot be
// taken in; refused rather than half-received.
void RECEP_PRINT_PICT() { REFUS_ITF(); }
