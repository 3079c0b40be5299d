#include "paper/ps_spool.h"

#ifdef XX57_HAVE_CUPS
#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>
#endif

#ifdef XX57_HAVE_CUPS
int spool_soumettre(const std::string& fichier, const char* titre, std::string& dest, std::string& texte_erreur) {
  dest.clear();
  texte_erreur.clear();
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests(&dests);
  cups_dest_t* d = cupsGetDest(nullptr, nullptr, n, dests);
  if (!d) {
    cupsFreeDests(n, dests);
    return 0;
  }
  dest = d->name;
  // The destination's PPD, when it has one, is opened around the job as the
  // instrument always did; the job does not depend on it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const char* ppd_nom = cupsGetPPD(d->name);
  ppd_file_t* ppd = ppd_nom ? ppdOpenFile(ppd_nom) : nullptr;
#pragma GCC diagnostic pop
  const int job = cupsPrintFile(d->name, fichier.c_str(), titre, d->num_options, d->options);
  if (job <= 0) texte_erreur = cupsLastErrorString() ? cupsLastErrorString() : "spooler error";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (ppd) ppdClose(ppd);
#pragma GCC diagnostic pop
  if (ppd_nom) unlink(ppd_nom);  // a temporary copy made by the library
  cupsFreeDests(n, dests);
  return job > 0 ? job : -1;
}

bool spool_job_actif(const std::string& dest, int id) {
  if (id <= 0) return false;
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs(&jobs, dest.empty() ? nullptr : dest.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  bool actif = false;
  for (int i = 0; i < n; ++i)
    if (jobs[i].id == id) actif = true;
  cupsFreeJobs(n, jobs);
  return actif;
}

bool spool_annuler(const std::string& dest, int id) {
  if (id <= 0) return true;
  if (cupsCancelJob(dest.empty() ? nullptr : dest.c_str(), id)) return true;
  // Refused: it counts as done when the job has left the queue anyway.
  return !spool_job_actif(dest, id);
}
#else
int spool_soumettre(const std::string&, const char*, std::string& dest, std::string& texte_erreur) {
  dest.clear();
  texte_erreur.clear();
  return 0;
}
bool spool_job_actif(const std::string&, int) { return false; }
bool spool_annuler(const std::string&, int) { return true; }
#endif
