#include "remote/itf_mode.h"

#include "remote/itf_pars.h"
#include "remote/tcpip.h"

// Not written yet: every handler parses through the table and refuses
// (error 3), so that no setting changes and no value is reported before
// the settings behind it exist.

void EMIS_MODE() { REFUS_ITF(); }
void RECEP_REARM() { REFUS_ITF(); }
void EMIS_REARM() { REFUS_ITF(); }
void RECEP_REARM_SETUP() { REFUS_ITF(); }
void RECEP_SAVE() { REFUS_ITF(); }
void EMIS_SAVE() { REFUS_ITF(); }
void RECEP_SAVE_MEM() { REFUS_ITF(); }
void EMIS_SAVE_MEM() { REFUS_ITF(); }
void RECEP_MEMSPEED() { REFUS_ITF(); }
void EMIS_MEMSPEED() { REFUS_ITF(); }
void RECEP_MEMSPEED_EXT() { REFUS_ITF(); }
void RECEP_MEMBLOC() { REFUS_ITF(); }
void EMIS_MEMBLOC() { REFUS_ITF(); }
void RECEP_POSTRIG() { REFUS_ITF(); }
void EMIS_POSTRIG() { REFUS_ITF(); }
void RECEP_MEM_CONT() { REFUS_ITF(); }
void EMIS_MEM_CONT() { REFUS_ITF(); }
void RECEP_MATH() { REFUS_ITF(); }
void EMIS_MATH() { REFUS_ITF(); }
void RECEP_MATHDEF() { REFUS_ITF(); }
void EMIS_MATH_TEXTE() { REFUS_ITF(); }
void RECEP_ENV_SETUP() { REFUS_ITF(); }

// The test log of the remote traffic is switched here; the operating modes
// themselves refuse until acquisition control can change them.
void RECEP_MODE() {
  switch (Argument_Itf[0]) {
    case 5:  // TCPTEST
      OUVRE_JOURNAL_TCPIP();
      break;
    case 6:  // NOTEST
      FERME_JOURNAL_TCPIP();
      break;
    default:
      REFUS_ITF();
      break;
  }
}
