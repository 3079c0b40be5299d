// Record files as the reader meets them on a USB key or a shared drive: any
// bytes. Whatever the file holds, the read ends with a status code, and an
// accepted record's frames and annotations stay inside the file. The same
// bytes then go through the program's own open (summary and full) into the
// block header, the notes in memory and the restored channel setup.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "records/entete.h"
#include "records/record_format.h"

namespace {
// One in-memory file reused for every input.
const char* chemin_memoire() {
  static char chemin[64] = {};
  if (!chemin[0]) {
    const int fd = memfd_create("fuzz_record", 0);
    if (fd < 0) std::abort();
    std::snprintf(chemin, sizeof chemin, "/proc/self/fd/%d", fd);
  }
  return chemin;
}
int fd_de(const char* chemin) { return std::atoi(chemin + 14); }
}  // namespace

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

  const char* chemin = chemin_memoire();
  const int fd = fd_de(chemin);
  if (ftruncate(fd, 0) != 0) std::abort();
  if (size && pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  for (int complet : {0, 1}) {
    const int st = OUVRIR_FICHIER_REC(chemin, complet);
    if (st != 0 && st != 1 && st != 8 && st != 9 && st != 10) std::abort();
    if (st != 0) continue;
    if (RecordLu.fin_donnees > size || RecordLu.longueur_entete > RecordLu.fin_donnees) std::abort();
    if (complet) {
      if (CptAnnotMem > rec::kMaxAnnotations || Cpt_AnnotMemOld > kMaxAnnotAnciennes) std::abort();
      RECUP_ENTREE_FICHIER_TOTAL();
      RECUP_SavTypeEntree();
    }
  }
  return 0;
}
