#include "remote/itf_papier.h"

#include <cstring>
#include <string>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "paper/tracetexte.h"
#include "records/unbuilt.h"
#include "remote/itf_pars.h"

// The paper chart's settings are handled in remote/itf_papier_chart.cpp.

namespace {
void erreur(int code) {
  if (code != 0 && Erreur_Itf == 0) Erreur_Itf = uint8_t(code);
}
}  // namespace

// The title block; refused (error 3) while the paper is busy.
void RECEP_CAPTION() { erreur(IMPRIME_BLOC_TITRE()); }

// In file mode after the trigger the text becomes a note of the record;
// otherwise it is printed as a text block.
void RECEP_WRITE() {
  BufferNom[kTailleBufferNom - 1] = '\0';
  const std::string texte(BufferNom, strnlen(BufferNom, 124));
  if (Config.u8(cfg::ModeFichier) == 1 && etat_acquisition() == 3) {
    erreur(AJOUT_NOTE_ENREG(texte.c_str()));
    return;
  }
  erreur(IMPRIME_BLOC_TEXTE(texte));
}

// Not written yet: the handlers below parse through the table and refuse
// (error 3), so that nothing changes before the work behind them exists.
void RECEP_OUTBLOC() { REFUS_ITF(); }
void EMIS_OUTBLOC() { REFUS_ITF(); }
void RECEP_OUTREC() { REFUS_ITF(); }
void EMIS_OUTREC() { REFUS_ITF(); }
void RECEP_ANNOTE_BMP() { REFUS_ITF(); }
void EMIS_ANNOTE_BMP() { REFUS_ITF(); }
