// The print spooler as the page sees it: submit a file to the default
// destination, follow the job this instrument submitted, cancel it.
#pragma once
#include <string>

// Submits `fichier` titled `titre` to the default destination. Returns the
// job number (> 0), 0 when there is no destination (nothing submitted), or
// -1 when the spooler refused it (texte_erreur says why). `dest` receives the
// destination's name.
int spool_soumettre(const std::string& fichier, const char* titre, std::string& dest, std::string& texte_erreur);
// Whether job `id` of `dest` is still queued, held or printing. Other jobs
// are not looked at.
bool spool_job_actif(const std::string& dest, int id);
// Cancels job `id` of `dest` (never "the current job": id must be > 0).
// True when it is cancelled or already gone.
bool spool_annuler(const std::string& dest, int id);
