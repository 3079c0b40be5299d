#include "remote/itf_papier.h"

#include <cstring>
#include <string>

#include "acquisition/acquis.h"
#include "config/varconf.h"
#include "paper/tracetexte.h"
#include "records/gesfile.h"
#include "display/vue_memoire.h"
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

// Output block and display choices of the memory view.
void RECEP_OUTBLOC() { SORTIE_BLOC_ITF(Argument_Itf[0], ArgumentReel_Itf[1], ArgumentReel_Itf[2]); }
void EMIS_OUTBLOC() {
  double debut = 0, fin = 0;
  Argument_Itf[0] = BLOC_SORTIE_ITF(debut, fin);
  ArgumentReel_Itf[1] = float(debut);
  ArgumentReel_Itf[2] = float(fin);
  LongChaineArg = 0x80 | 5;
}
void RECEP_OUTREC() {
  if (!SORTIE_TYPE_ITF(Argument_Itf[0], Argument_Itf[1])) REFUS_ITF();
}
void EMIS_OUTREC() {
  int valeur = 0;
  Argument_Itf[0] = SORTIE_TYPE_LU_ITF(valeur);
  Argument_Itf[1] = valeur;
  LongChaineArg = 5;
}
void RECEP_ANNOTE_BMP() { REFUS_ITF(); }
void EMIS_ANNOTE_BMP() { REFUS_ITF(); }
