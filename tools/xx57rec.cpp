// xx57rec: looks into record files (.rec) without the instrument.
//
//   xx57rec info FILE        header, channels, frames, duration, trigger, notes, seal
//   xx57rec check FILE       exit status 0 when the record opens, else its file status
//   xx57rec repair FILE [-o OUT | --in-place]
//                            a readable record of an unfinished one (power cut): whole
//                            frames, the notes, trigger and seal kept in its side file
//   xx57rec csv FILE [--raw] time and one column per input (physical values, or raw
//                            codes with --raw), one per function channel (computed from
//                            its sources; not with --raw), then one column per logic input
//
// Files are read with bounds checks throughout: a damaged record gives its
// status and a message, never a crash. csv streams, so multi-GB records work.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "records/record_format.h"
#include "records/record_repair.h"
#include "tools/export/export_common.h"
#include "tools/export/record_export.h"
#include "tools/plot/record_plot.h"

namespace {

const char* message_statut(int st) {
  switch (st) {
    case rec::kOk: return "ok";
    case rec::kCryptageFaux: return "the checksum of this file is wrong";
    case rec::kModeFaux: return "incompatible mode (power-analysis record)";
    case rec::kPasUnRecord: return "not a record file (wrong format mark)";
    default: return "file header is wrong or file is empty (no samples)";
  }
}

const char* nom_type(int t) {
  static const char* const kNoms[8] = {"voltage", "current (shunt)", "PT100", "thermocouple",
                                       "frequency", "strain gauge", "counter", "PT1000"};
  return t >= 0 && t < 8 ? kNoms[t] : "?";
}

// The instrument's texts are Latin-1 ("\xB0C"); the tool writes UTF-8, with
// control bytes escaped: a record from a USB key must not drive the terminal.
std::string utf8(const std::string& latin1) { return rec::printable_utf8(latin1); }

// Texts and channel names as the export writes them.
std::string champ(const char* p, size_t n) { return rec_export::text_field(p, n); }
std::string nom_voie(const rec::EnregVoie& v) { return rec_export::channel_name(v); }

int usage() {
  std::fprintf(stderr,
               "usage: xx57rec info FILE\n"
               "       xx57rec check FILE\n"
               "       xx57rec csv FILE [--raw]\n"
               "       xx57rec repair FILE [-o OUT | --in-place]\n"
               "       xx57rec export FILE OUT.nc [--from T] [--to T] [--channels LIST]\n"
               "       xx57rec export --csv [--raw] FILE [OUT.csv] [--from T] [--to T] [--channels LIST]\n"
               "       xx57rec plot FILE -o OUT.png|.svg|.pdf [--size WxH[mm]] [--overlay] [--fit]\n"
               "                    [--from T] [--to T] [--channels LIST]\n");
  return 2;
}

int ouvrir(const char* chemin, rec::SourceFichier& f, rec::InfoRecord& info) {
  if (!f.ouvert()) {
    std::fprintf(stderr, "xx57rec: %s: cannot open: %s\n", chemin, std::strerror(errno));
    return rec::kErreurLecture;
  }
  // The tool has no mode: a power-analysis record is read like any other.
  int st = rec::lire_record(f, true, false, &info);
  if (st == rec::kModeFaux) st = rec::lire_record(f, true, true, &info);
  if (st != rec::kOk) std::fprintf(stderr, "xx57rec: %s: %s (status %d)\n", chemin, message_statut(st), st);
  return st;
}

// plot FILE -o OUT.png|.svg|.pdf [options]: a picture of the record (tools/plot/).
int tracer(int argc, char** argv) {
  std::string chemin, erreur;
  rec_plot::Options o;
  if (!rec_plot::parse_arguments(std::vector<std::string>(argv + 2, argv + argc), &chemin, &o, &erreur)) {
    std::fprintf(stderr, "xx57rec: %s\n%s", erreur.c_str(), rec_plot::kUsage);
    return rec_plot::kBadArguments;
  }
  rec::SourceFichier f(chemin);
  rec::InfoRecord r;
  const int st = ouvrir(chemin.c_str(), f, r);
  if (st != rec::kOk) return st;
  const int res = rec_plot::plot(f, r, chemin, o, &erreur);
  if (res != 0) std::fprintf(stderr, "xx57rec: %s: %s\n", chemin.c_str(), erreur.c_str());
  return res;
}

int info(const char* chemin) {
  rec::SourceFichier f(chemin);
  rec::InfoRecord r;
  const int st = ouvrir(chemin, f, r);
  if (st != rec::kOk) return st;
  const rec::EnteteFixe& e = r.entete;
  std::printf("file:        %s\n", chemin);
  std::printf("instrument:  %s\n", champ(e.identite, sizeof e.identite).c_str());
  std::printf("format:      mark %u, version %u%s%s\n", e.marque, e.version, r.scelle ? ", sealed (checksum ok)" : "",
              e.variante == 'E' ? ", power analysis" : "");
  if (rec::valid_date(e)) {
    std::printf("date:        %04d-%02d-%02d %02d:%02d:%02d", 2000 + e.annee, e.mois + 1, e.jour, e.heure, e.minute,
                e.seconde);
    if (e.millisecondes != 0xFFFF) std::printf(".%03u", unsigned(e.millisecondes % 1000));
    std::printf("\n");
  } else {
    std::printf("date:        invalid date\n");
  }
  if (e.periode_us)
    std::printf("sampling:    %" PRIu32 " us\n", e.periode_us);
  else
    std::printf("sampling:    external clock\n");
  std::printf("header:      %" PRIu64 " bytes, %u words per frame\n", r.longueur_entete, r.mots_par_trame);
  std::printf("frames:      %" PRIu64 "\n", r.trames);
  if (e.periode_us) std::printf("duration:    %.6f s\n", double(r.trames) * e.periode_us * 1e-6);
  std::printf("trigger:     frame %" PRIu32, e.position_trigger);
  if (e.periode_us) std::printf(" (%.6f s after the start)", double(e.position_trigger) * e.periode_us * 1e-6);
  std::printf("\n");
  std::printf("channels:    %zu\n", r.voies.size());
  for (const rec::EnregVoie& v : r.voies) {
    if (v.voie < rec::kNbAnalog)
      std::printf("  %2d %-26s %-6s %-15s span %g, zero %g, position %d%%, function %u, "
                  "value = (code - %g) x %g\n",
                  v.voie + 1, nom_voie(v).c_str(), champ(v.unite, sizeof v.unite).c_str(), nom_type(v.type_entree()),
                  double(v.calibre), double(v.decal), int(v.pos_zero), unsigned(v.fonction),
                  double(v.decal_can_f()), double(v.gain_f()));
    else
      std::printf("  F%c %-26s %-6s function of %d and %d (operation %u), span %g, zero %g\n",
                  'A' + (v.voie - rec::kNbAnalog), nom_voie(v).c_str(), champ(v.unite, sizeof v.unite).c_str(),
                  v.voie_x + 1, v.voie_y + 1, unsigned(v.oper), double(v.calibre), double(v.decal));
  }
  if (e.logique) {
    std::printf("logic:       %u inputs\n", unsigned(e.nb_logiques));
    for (size_t k = 0; k < r.noms_logiques.size(); ++k)
      std::printf("  L%zu %s\n", k + 1, utf8(r.noms_logiques[k]).c_str());
  }
  std::printf("annotations: %zu\n", r.annotations.size());
  for (const rec::Annotation& a : r.annotations) {
    if (a.genre == 2)
      std::printf("  title: %s\n", utf8(a.texte).c_str());
    else if (r.mots_par_trame)
      std::printf("  note at frame %" PRIu64 ": %s\n", a.position / r.mots_par_trame, utf8(a.texte).c_str());
  }
  return 0;
}

int check(const char* chemin) {
  rec::SourceFichier f(chemin);
  rec::InfoRecord r;
  const int st = ouvrir(chemin, f, r);
  if (st == rec::kOk) std::printf("%s: ok, %" PRIu64 " frames%s\n", chemin, r.trames, r.scelle ? ", sealed" : "");
  // An unfinished recording (its side file is there) or a damaged one that
  // the repair would give back.
  const rec_repair::Report rp = rec_repair::examine(chemin);
  if (rp.status == 0 && (rp.needed || st != rec::kOk))
    std::printf("%s: repairable (%" PRIu64 " frames, %zu notes): xx57rec repair %s\n", chemin, rp.frames, rp.notes,
                chemin);
  return st;
}

int reparer(const char* chemin, const char* sortie, bool sur_place) {
  const rec_repair::Report r = sur_place ? rec_repair::repair_in_place(chemin)
                                         : rec_repair::repair(chemin, sortie ? sortie : rec_repair::default_output(chemin));
  for (const std::string& l : r.found) std::printf("found: %s\n", l.c_str());
  if (r.status != 0) {
    std::fprintf(stderr, "xx57rec: %s: cannot repair: %s (status %d)\n", chemin, r.error.c_str(), r.status);
    return r.status;
  }
  std::printf("kept: %" PRIu64 " frames", r.frames);
  if (r.bytes_dropped) std::printf(" (%" PRIu64 " bytes of a cut frame left out)", r.bytes_dropped);
  std::printf(", %zu notes%s%s\n", r.notes, r.trigger ? ", trigger" : "", r.sealed ? ", sealed" : "");
  std::printf("written: %s\n", r.output.c_str());
  return 0;
}

// The csv lines are the export's own (one writer for `csv` and `export --csv`).
int exporter(const char* chemin, bool brut) {
  std::string error;
  const int st = rec_export::write_csv(chemin, "", rec_select::Options{}, brut, &error);
  if (st != 0) std::fprintf(stderr, "xx57rec: %s\n", error.c_str());
  return st;
}

// export: netCDF-4 or csv of the whole record or a chosen part (tools/export).
int exporter_part(int argc, char** argv) { return rec_export::run_command({argv + 2, argv + argc}); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  if (cmd == "plot") return tracer(argc, argv);
  if (cmd == "info" && argc == 3) return info(argv[2]);
  if (cmd == "check" && argc == 3) return check(argv[2]);
  if (cmd == "repair" && argc == 3) return reparer(argv[2], nullptr, false);
  if (cmd == "repair" && argc == 4 && std::strcmp(argv[3], "--in-place") == 0) return reparer(argv[2], nullptr, true);
  if (cmd == "repair" && argc == 5 && std::strcmp(argv[3], "-o") == 0) return reparer(argv[2], argv[4], false);
  if (cmd == "export") return exporter_part(argc, argv);
  if (cmd == "csv" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--raw") == 0)))
    return exporter(argv[2], argc == 4);
  return usage();
}
