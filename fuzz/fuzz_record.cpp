// Record files as the reader meets them on a USB key or a shared drive: any
// bytes. Whatever the file holds, the read ends with a status code, and an
// accepted record's frames and annotations stay inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "records/record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rec::SourceMemoire s(data, size);
  rec::InfoRecord info;
  for (bool puissance : {false, true}) {
    const int st = rec::lire_record(s, true, puissance, &info);
    if (st != rec::kOk) continue;
    if (info.longueur_entete > info.fin_donnees || info.fin_donnees > size) std::abort();
    if (info.longueur_entete + info.trames * 2 * info.mots_par_trame > info.fin_donnees) std::abort();
    uint16_t mots[64];
    if (info.trames && !rec::lire_trame(s, info, info.trames - 1, mots)) std::abort();
    for (const rec::EnregVoie& v : info.voies)
      if (v.voie < rec::kNbAnalog) (void)rec::valeur_physique(v, 0);
  }
  return 0;
}
