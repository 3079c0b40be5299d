#include "records/disques.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "config/varconf.h"
#include "platform/root.h"

EtatDisque EtatDisques[kNbDisques];
std::string DossierSupport[kNbSupports];

namespace {
bool est_dossier(const std::string& resolu) {
  struct stat st {};
  return ::lstat(resolu.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

int disque_du_support(int support) {
  switch (support) {
    case 0: return cfb::DisqueCourant.get() == 1 ? 1 : 0;
    case 1: return cfg::DisqueEnreg.get() == 1 ? 1 : 0;
    default: return cfb::DisqueCopie.get() == 1 ? 1 : 0;
  }
}

// The drive listing: each drive's presence and free room.
void LEC_DISQUEDUR() {
  for (int d = 0; d < kNbDisques; ++d) {
    EtatDisque& e = EtatDisques[d];
    e.present = est_dossier(root_path(RepertoireBase[d]));
    e.libre = e.present ? ESPACE_LIBRE_DISQUE(d) : -1;
    e.poubelle = e.present && est_dossier(root_path(std::string(RepertoireBase[d]) + "/" + kNomPoubelle));
  }
}

// Each present drive gets its recycle folder. Something else under that
// name (a file, a link) is left alone: the drive then has no recycle folder.
void DEPART_POUBELLE() {
  for (int d = 0; d < kNbDisques; ++d) {
    const std::string racine = root_path(RepertoireBase[d]);
    if (!est_dossier(racine)) {
      EtatDisques[d].poubelle = false;
      continue;
    }
    const std::string p = racine + "/" + kNomPoubelle;
    if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) {
      EtatDisques[d].poubelle = false;
      continue;
    }
    EtatDisques[d].poubelle = est_dossier(p);
  }
}

// The current selection's folder: the recording folder on its drive when it
// is there, otherwise the drive's root. The current drive's selection is
// its root.
void ALLER_VER() {
  const int support = std::clamp<int>(cfb::SupportCourant.get(), 0, kNbSupports - 1);
  const int d = disque_du_support(support);
  std::string dossier = std::string(RepertoireBase[d]) + "/";
  if (support != 0) {
    const std::string rep = REPERTOIRE_ENREG(d);
    if (!rep.empty() && est_dossier(root_path(rep))) dossier = rep + (rep.back() == '/' ? "" : "/");
  }
  DossierSupport[support] = dossier;
}
