/*
 * Turns the setup and the block header (BlocCourant) into the bytes of a record's header, and
 * turns a record's header back into the block header and, on request, into the setup. When
 * writing, SAUVE_ENTETE runs as the settings are saved whole, and CALCUL_ENTETE or
 * CALCUL_ENTETE_DEBUT then builds the bytes. Once the record is closed, CALCUL_DATE_FIC_DIRECT,
 * AJOUT_ANNOT_FICHIER and CALCUL_CRYPTAGE patch its fixed header, trailer and seal in place.
 * Reading goes through OUVRIR_FICHIER_REC, which keeps the header image in EnteteRECTotal and the
 * parsed record in RecordLu; RECUP_ENTETE_TOT later restores the setup from that image. Channel
 * sets travel as 64-bit masks, one bit per channel number, and channel records always follow in
 * ascending channel order.
 */
#include "records/entete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/acquis.h"
#include "acquisition/t_acquis.h"
#include "config/calfonc.h"
#include "config/settings_events.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "config/mescalib.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "core/depart.h"
#include "platform/clock.h"
#include "platform/relaxed.h"
#include "platform/safe_open.h"
#include "ui/afftxtc.h"

tDateEntete DateTrigDecl;
std::atomic<uint8_t> HorodatageMilliseconde{1};
std::atomic<uint8_t> StatusFloppy{0};
uint8_t EnteteRECTotal[rec::kEnteteMax];
rec::InfoRecord RecordLu;
tOnOff OnOffFichier{};
uint8_t VarVoieSupFichier = 0;
uint8_t SavTypeEntreeMenu[42], SavACDC_Comp[42], SavShunt_Therm_3fil[42], SavCalibreMem[42];
rec::Annotation TabAnnotMem[rec::kMaxAnnotations];
uint16_t CptAnnotMem = 0;
rec::Annotation Tab_AnnotMemOld[kMaxAnnotAnciennes];
uint16_t Cpt_AnnotMemOld = 0;

const tTabMessage Tab_Erreur_Lecture{3, 10, &M_Erreur_Lecture};
const tTabMessage Tab_CryptageFauxLecture{2, 10, &M_CryptageFauxLecture};
const tTabMessage Tab_ModeFauxLecture{2, 10, &M_ModeFauxLecture};

namespace {

// Masks of the low kNbAnalog bits (the inputs) and of the low kNbVoiesRec bits (every recordable
// channel) of a 64-bit channel mask.
constexpr uint64_t kMasqueAnalog = (uint64_t(1) << rec::kNbAnalog) - 1;
constexpr uint64_t kMasqueVoies = (uint64_t(1) << rec::kNbVoiesRec) - 1;

// Only channels 0..63 of the set reach the mask; onoff_de below is its inverse.
uint64_t masque_de(const tOnOff& s) {
  uint64_t m = 0;
  for (int c = 0; c < 64; ++c)
    if (onoff_has(s, c)) m |= uint64_t(1) << c;
  return m;
}
tOnOff onoff_de(uint64_t m) {
  tOnOff s{};
  for (int c = 0; c < 64; ++c)
    if ((m >> c) & 1) onoff_put(s, c, true);
  return s;
}

// Logic inputs count as recorded only when they are enabled and at least one is configured.
bool logique_enregistree() { return cfg::ValidLogique.get() == 1 && cfg::NbVoiesLogiques.get() != 0; }

// Splits the clock's seconds into local calendar fields. The month stays 0-based as tm gives it,
// and the year becomes years since 2000 in 8 bits. Milliseconds come from the microseconds (usec
// 789456 gives 789) unless HorodatageMilliseconde is 0, in which case 0xFFFF is stored.
tDateEntete date_de(const TimeOfDay& t) {
  tDateEntete d;
  const time_t s = time_t(t.sec);
  struct tm tmv {};
  localtime_r(&s, &tmv);
  d.seconde = uint8_t(tmv.tm_sec);
  d.minute = uint8_t(tmv.tm_min);
  d.heure = uint8_t(tmv.tm_hour);
  d.jour = uint8_t(tmv.tm_mday);
  d.mois = uint8_t(tmv.tm_mon);
  d.annee = uint8_t(tmv.tm_year - 100);
  d.millisecondes = HorodatageMilliseconde.load(std::memory_order_relaxed) ? uint16_t(t.usec / 1000) : uint16_t(0xFFFF);
  return d;
}

// The block header keeps the date as six bytes in second, minute, hour, day, month, year order
// plus a separate milliseconds word; date_du_bloc reads the same order back.
void date_dans_bloc(const tDateEntete& d) {
  BlocCourant.put<uint16_t>(bloc::Millis, d.millisecondes);
  const uint8_t o[6] = {d.seconde, d.minute, d.heure, d.jour, d.mois, d.annee};
  BlocCourant.write_bytes(bloc::Date, o, 6);
}
tDateEntete date_du_bloc() {
  tDateEntete d;
  uint8_t o[6];
  BlocCourant.read_bytes(bloc::Date, o, 6);
  d.seconde = o[0];
  d.minute = o[1];
  d.heure = o[2];
  d.jour = o[3];
  d.mois = o[4];
  d.annee = o[5];
  d.millisecondes = BlocCourant.get<uint16_t>(bloc::Millis);
  return d;
}
void date_dans_entete(rec::EnteteFixe& e, const tDateEntete& d) {
  e.seconde = d.seconde;
  e.minute = d.minute;
  e.heure = d.heure;
  e.jour = d.jour;
  e.mois = d.mois;
  e.annee = d.annee;
  e.millisecondes = d.millisecondes;
}

// Text copied into a fixed field: up to the first NUL, the rest filled.
void copier_texte(char* dst, size_t n, const std::string& src, char bourrage) {
  for (size_t k = 0; k < n; ++k) dst[k] = k < src.size() ? src[k] : bourrage;
}

// Builds the header record of channel c from the block header (scale, offset, zero position) and
// the settings (coefficients, name, unit). Inputs (c below kNbAnalog) also carry the converter
// offset and gain, the type word, a format capped at 3, and a unit padded with spaces. That unit
// is the user unit when a scaling function is set, otherwise the input's base unit. Function
// channels carry their operator and source channels, read from the function tables at index c -
// 36, and the unit bytes copied as stored, cut to the field.
rec::EnregVoie enreg_voie(int c) {
  rec::EnregVoie v;
  v.voie = c;
  const size_t i = size_t(c);
  v.calibre = BlocCourant.get<float>(bloc::Calibre + 4 * i);
  v.decal = BlocCourant.get<float>(bloc::DecalFloat + 4 * i);
  v.pos_zero = BlocCourant.get<int8_t>(bloc::PosZero + i);
  v.coef_a = cfg::CoefA.get(i);
  v.coef_b = cfg::CoefB.get(i);
  v.coef_c = cfg::CoefC.get(i);
  v.coef_d = cfg::CoefD.get(i);
  copier_texte(v.nom, sizeof v.nom, cfg::NomVoie.text(i, false), '\0');
  if (c < rec::kNbAnalog) {
    v.decal_can = BlocCourant.get<uint32_t>(bloc::Decal + 4 * i);
    v.gain = BlocCourant.get<uint32_t>(bloc::Gain + 4 * i);
    v.type = BlocCourant.get<uint16_t>(bloc::Types + 2 * i);
    v.format = std::min<uint8_t>(load_relaxed(VraiFormatISO[i]), 3);
    v.fonction = cfg::FonctionVoie.get(i);
    std::memset(v.unite, ' ', sizeof v.unite);
    if (v.fonction != 0) {
      copier_texte(v.unite, sizeof v.unite, cfg::UniteVoie.text(i, true), ' ');
    } else {
      char u[16];
      UNITE_BASE(c, u, sizeof u);
      copier_texte(v.unite, sizeof v.unite, u, ' ');
    }
  } else {
    std::string u = cfg::UniteVoie.text(i, false);
    std::memcpy(v.unite, u.data(), std::min(u.size(), sizeof v.unite));
    v.oper = cfg::FoncOper.get(i - 36);
    v.voie_x = cfg::FoncVoieX.get(i - 36);
    v.voie_y = cfg::FoncVoieY.get(i - 36);
  }
  return v;
}

// The selectors a record brings must index the setup's tables.
bool selecteurs_valides(uint16_t mot) {
  const uint8_t t = mot & 7, a = (mot >> 8) & 7, b = (mot >> 11) & 7;
  switch (t) {
    case 0:
    case 1: return a <= 5 && b <= 3;
    case 2:
    case 7: return a <= 2;
    case 3: return a <= 8 && b <= 1;
    default: return true;
  }
}

// Reads exactly n bytes at off, retrying on EINTR; returns 0, the errno, or EIO when the file ends
// first. ecrire_fd mirrors it and reports a write of zero bytes as ENOSPC.
int lire_fd(int fd, uint64_t off, void* dst, size_t n) {
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, off_t(off));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return EIO;
    p += r;
    off += uint64_t(r);
    n -= size_t(r);
  }
  return 0;
}
int ecrire_fd(int fd, uint64_t off, const void* src, size_t n) {
  const auto* p = static_cast<const uint8_t*>(src);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, off_t(off));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return ENOSPC;
    p += w;
    off += uint64_t(w);
    n -= size_t(w);
  }
  return 0;
}
// Plain byte sum. The seal keeps only its low 16 bits, and wrap-around of the 32-bit sum leaves
// those bits correct.
uint32_t somme(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

// An open record with its fixed header checked: mark, and a trailer that
// fits after the fixed header.
struct RecordOuvert {
  int fd = -1;
  uint64_t taille = 0;
  uint8_t fixe[rec::kEnteteFixe] = {};
  uint16_t L = 0;
  ~RecordOuvert() {
    if (fd >= 0) ::close(fd);
  }
  // Opens read-write; a negative result from open_regular_file is taken as a negated error number.
  // Refuses files shorter than the fixed header, files with an unknown mark, and files whose
  // trailer length (offset 38) would reach into the fixed header. On each early return after a
  // successful open, the destructor still closes the descriptor.
  int ouvrir(const char* chemin) {
    if (!chemin) return EINVAL;
    fd = open_regular_file(chemin, O_RDWR);
    if (fd < 0) return -fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    taille = uint64_t(st.st_size);
    if (taille < rec::kEnteteFixe) return EINVAL;
    if (int e = lire_fd(fd, 0, fixe, sizeof fixe)) return e;
    const uint16_t m = rec::get_u16(fixe);
    if (m != rec::kMarqueNormale && m != rec::kMarqueScellee) return EINVAL;
    L = rec::get_u16(fixe + 38);
    if (L > taille - rec::kEnteteFixe) return EINVAL;
    return 0;
  }
  // Clears fd before returning so the destructor never closes it a second time, even when close
  // failed.
  int fermer() {
    const int r = ::close(fd);
    fd = -1;
    return r == 0 ? 0 : errno;
  }
};

}  // namespace

tDateEntete current_header_date() { return date_de(clock_now()); }

// --- Notes in memory -------------------------------------------------------

void RAZ_ANNOT_MEM() {
  // Only the slots in use are reset; both counts then drop to 0.
  for (uint16_t k = 0; k < CptAnnotMem; ++k) TabAnnotMem[k] = rec::Annotation{};
  for (uint16_t k = 0; k < Cpt_AnnotMemOld; ++k) Tab_AnnotMemOld[k] = rec::Annotation{};
  CptAnnotMem = 0;
  Cpt_AnnotMemOld = 0;
}

int AJOUT_ANNOT_MEM(const rec::Annotation& a) {
  if (CptAnnotMem >= rec::kMaxAnnotations) return 3;
  TabAnnotMem[CptAnnotMem++] = a;
  return 0;
}

// --- Building the header ---------------------------------------------------

void SAUVE_ENTETE() {
  // For every recordable channel, copies scale, offset and zero position from the settings into
  // the block header and keeps the current window limits as the memory limits. Inputs also get
  // their type word and the converter offset and gain as raw float bits. Their type and selectors
  // are split into the Sav arrays the same way RECUP_SavTypeEntree splits them, with the range
  // slot left at 0.
  for (int c = 0; c < rec::kNbVoiesRec; ++c) {
    const size_t i = size_t(c);
    if (c < rec::kNbAnalog) {
      const uint16_t mot = MOT_TYPE_VOIE(c);
      BlocCourant.put<uint16_t>(bloc::Types + 2 * i, mot);
      BlocCourant.put<uint32_t>(bloc::Decal + 4 * i, std::bit_cast<uint32_t>(load_relaxed(DecalCANDirect[i])));
      BlocCourant.put<uint32_t>(bloc::Gain + 4 * i, std::bit_cast<uint32_t>(load_relaxed(CoefGainDirect[i])));
      SavTypeEntreeMenu[i] = uint8_t(mot & 7);
      SavShunt_Therm_3fil[i] = uint8_t((mot >> 8) & 7);
      SavACDC_Comp[i] = uint8_t((mot >> 11) & 7);
      SavCalibreMem[i] = 0;
    }
    BlocCourant.put<float>(bloc::Calibre + 4 * i, cfg::CalibreFloat.get(i));
    BlocCourant.put<float>(bloc::DecalFloat + 4 * i, cfg::DecalFloat.get(i));
    BlocCourant.put<int8_t>(bloc::PosZero + i, cfg::PosZeroVoie.get(i));
    store_relaxed(MinVoieMem[i], load_relaxed(MinVoie[i]));
    store_relaxed(MaxVoieMem[i], load_relaxed(MaxVoie[i]));
  }
  const bool externe = cfg::EchantExterne.get() == 1;
  // Externally clocked recordings store a period of 0.
  BlocCourant.put<uint32_t>(bloc::Periode,
                            externe ? 0u : uint32_t(sampling_period_us(VraiEchantRec.load(std::memory_order_relaxed))));
  const bool logique = logique_enregistree();
  BlocCourant.set_u8(bloc::Logique, logique ? 1 : 0);
  BlocCourant.set_u8(bloc::NbLogique, logique ? cfg::NbVoiesLogiques.get() : 0);
  // The date taken now; RECUP_DATE_POUR_ENTETE can later replace it with the trigger date.
  date_dans_bloc(current_header_date());
}

// Changes the caller's set. Example: set {2, 40}, with function channel 40 built from inputs 5 and
// 7, becomes {2, 5, 7, 40} and gives 3 words, or 4 with logic. Source numbers past the inputs are
// ignored.
unsigned CALCUL_NOMBRE_DE_VOIE_FICHIER(tOnOff& set) {
  if (cfg::ValidFonctions.get() == 1) {
    for (int f = 36; f < rec::kNbVoiesRec; ++f) {
      if (!onoff_has(set, f)) continue;
      const uint8_t x = cfg::FoncVoieX.get(size_t(f - 36)), y = cfg::FoncVoieY.get(size_t(f - 36));
      if (x < rec::kNbAnalog) onoff_put(set, x, true);
      if (y < rec::kNbAnalog) onoff_put(set, y, true);
    }
  }
  return unsigned(std::popcount(masque_de(set) & kMasqueAnalog)) + (logique_enregistree() ? 1u : 0u);
}

// Fixed header only, taken entirely from the block header apart from the mode variant and
// identity. The channel mask is cut to recordable channels and the logic count to kMaxLogiques.
void CALCUL_ENTETE_DEBUT(uint8_t* tampon, uint32_t position_trigger) {
  rec::EnteteFixe e;
  e.variante = cfg::ModeAnalyseReseau.get() == 1 ? uint8_t('E') : uint8_t(0);
  rec::ecrire_identite(e, M_NomAppareil, ConfApp.NumeroAppareil);
  e.periode_us = BlocCourant.get<uint32_t>(bloc::Periode);
  e.position_trigger = position_trigger;
  e.voies = masque_de(BlocCourant.get<tOnOff>(bloc::OnOff)) & kMasqueVoies;
  const bool logique = BlocCourant.u8(bloc::Logique) == 1;
  e.logique = logique ? 1 : 0;
  e.nb_logiques = logique ? std::min<uint8_t>(BlocCourant.u8(bloc::NbLogique), rec::kMaxLogiques) : 0;
  date_dans_entete(e, date_du_bloc());
  rec::coder_entete_fixe(e, tampon);
}

uint16_t CALCUL_ENTETE(uint8_t* tampon, int depuis_memoire, int lent) {
  const bool puissance = cfg::ModeAnalyseReseau.get() == 1;
  const uint64_t bloc_voies = masque_de(BlocCourant.get<tOnOff>(bloc::OnOff));
  uint64_t voies;
  bool logique;
  // Slow file mode uses the inputs of OnOffFichierPlus, no logic word, its own period and the date
  // now.
  if (lent) {
    voies = masque_de(cfg::OnOffFichierPlus.get()) & kMasqueAnalog;
    logique = false;
  } else if (puissance) {
    voies = bloc_voies & kMasqueVoies;
    logique = BlocCourant.u8(bloc::Logique) == 1 && logique_enregistree();
  } else {
    // Inputs: those of the block that are shown. A function channel is
    // recorded by its definition when both its sources are inputs of the
    // block (their samples are then in the frames); the sources join the set.
    const uint64_t ecran = masque_de(cfg::OnOffEcran.get());
    voies = bloc_voies & ecran & kMasqueAnalog;
    if (cfg::ValidFonctions.get() == 1) {
      for (int f = 36; f < rec::kNbVoiesRec; ++f) {
        if (!((ecran >> f) & 1)) continue;
        const uint8_t x = cfg::FoncVoieX.get(size_t(f - 36)), y = cfg::FoncVoieY.get(size_t(f - 36));
        // A shown function whose sources are outside the inputs or absent from the block is left
        // out of the header.
        if (x >= rec::kNbAnalog || y >= rec::kNbAnalog) continue;
        if (!((bloc_voies >> x) & 1) || !((bloc_voies >> y) & 1)) continue;
        voies |= (uint64_t(1) << f) | (uint64_t(1) << x) | (uint64_t(1) << y);
      }
    }
    logique = BlocCourant.u8(bloc::Logique) == 1 && logique_enregistree();
  }
  const int nb_logiques = logique ? std::min<int>(cfg::NbVoiesLogiques.get(), rec::kMaxLogiques) : 0;

  uint32_t position = 0;
  // Only a record written from memory carries a trigger position; every other header stores 0.
  if (depuis_memoire && !lent) {
    // The block's trigger field is a word offset; the window may start
    // after the block's first frame.
    const uint64_t n_bloc = std::max<uint64_t>(
        1, uint64_t(std::popcount(bloc_voies & kMasqueAnalog)) + (BlocCourant.u8(bloc::Logique) == 1 ? 1 : 0));
    // Example: PosTrig of 1200 words with 3 inputs plus logic gives 4 words per frame, so the
    // trigger is at frame 300. A window start at a quarter of cMaxFenetre and a length of 1000
    // give s = 250, so the header's trigger becomes frame 50. A start past the trigger clamps to
    // 0, and max(1, …) keeps the division defined for an empty block.
    const int64_t trame_trig = int64_t(BlocCourant.get<uint64_t>(bloc::PosTrig) / n_bloc);
    const double debut = ConfBase.get<double>(cfb::DebutFenetre);
    double s = double(Longueur_Acquisition.load(std::memory_order_relaxed)) * debut / cMaxFenetre;
    if (!std::isfinite(s) || s < 0) s = 0;
    const int64_t p = trame_trig - int64_t(s);
    position = uint32_t(std::clamp<int64_t>(p, 0, int64_t(UINT32_MAX)));
  }

  rec::EnteteFixe e;
  e.variante = puissance ? uint8_t('E') : uint8_t(0);
  rec::ecrire_identite(e, M_NomAppareil, ConfApp.NumeroAppareil);
  e.position_trigger = position;
  e.voies = voies;
  e.logique = logique ? 1 : 0;
  e.nb_logiques = uint8_t(nb_logiques);
  if (lent) {
    e.periode_us = uint32_t(sampling_period_us(cfg::PeriodeFichierPlus.get()));
    date_dans_entete(e, current_header_date());
  } else {
    e.periode_us = BlocCourant.get<uint32_t>(bloc::Periode);
    date_dans_entete(e, date_du_bloc());
  }
  rec::coder_entete_fixe(e, tampon);
  size_t n = rec::kEnteteFixe;
  // The power block is zeroed. Channel records follow in ascending channel order, then the logic
  // names, each cut or zero-padded to kNomLogique bytes.
  if (puissance) {
    std::memset(tampon + n, 0, rec::kBlocPuissance);
    n += rec::kBlocPuissance;
  }
  for (int c = 0; c < rec::kNbVoiesRec; ++c) {
    if (!((voies >> c) & 1)) continue;
    rec::coder_voie(enreg_voie(c), tampon + n);
    n += rec::kEnregVoie;
  }
  for (int k = 0; k < nb_logiques; ++k) {
    const std::string nom = cfg::NomLogique.text(size_t(k), false);
    std::memset(tampon + n, 0, rec::kNomLogique);
    std::memcpy(tampon + n, nom.data(), std::min(nom.size(), rec::kNomLogique));
    n += rec::kNomLogique;
  }
  // Code that reads OnOffFichier and VarVoieSupFichier relies on them matching the header just
  // built.
  OnOffFichier = onoff_de(voies);
  VarVoieSupFichier = uint8_t(nb_logiques);
  return uint16_t(n);
}

// Replaces the date SAUVE_ENTETE stored with the trigger date.
void RECUP_DATE_POUR_ENTETE() { date_dans_bloc(DateTrigDecl); }

// Patches the closed record in place: the trigger frame at offset 24, the milliseconds at 40 and
// the six date bytes at 46, in the block's order. Only the fixed header changes, and the seal sums
// only the bytes after it, so a sealed record's checksum still matches.
int CALCUL_DATE_FIC_DIRECT(const char* chemin, uint32_t position_trigger) {
  RecordOuvert r;
  if (int e = r.ouvrir(chemin)) return e;
  const tDateEntete& d = DateTrigDecl;
  rec::put_u32(r.fixe + 24, position_trigger);
  rec::put_u16(r.fixe + 40, d.millisecondes);
  const uint8_t o[6] = {d.seconde, d.minute, d.heure, d.jour, d.mois, d.annee};
  std::memcpy(r.fixe + 46, o, 6);
  if (int e = ecrire_fd(r.fd, 0, r.fixe, rec::kEnteteFixe)) return e;
  return r.fermer();
}

// --- Reading -----------------------------------------------------------------

int RECUP_ENTETE(const uint8_t* fixe) {
  // Returns 0 before touching the block when the mark is unknown.
  const rec::EnteteFixe e = rec::decoder_entete_fixe(fixe);
  if (e.marque != rec::kMarqueNormale && e.marque != rec::kMarqueScellee) return 0;
  const bool logique = e.logique == 1;
  // Words per frame from the record's mask and logic flag; used to turn the stored trigger frame
  // back into the block's word offset, the inverse of the division in CALCUL_ENTETE.
  const uint64_t n = uint64_t(rec::mots_par_trame(e.voies, logique));
  BlocCourant.put<uint32_t>(bloc::Periode, e.periode_us);
  // Word offset of the trigger, as the acquisition stores it.
  BlocCourant.put<uint64_t>(bloc::PosTrig, uint64_t(e.position_trigger) * n);
  BlocCourant.put<tOnOff>(bloc::OnOff, onoff_de(e.voies & kMasqueVoies));
  BlocCourant.set_u8(bloc::Logique, logique ? 1 : 0);
  BlocCourant.set_u8(bloc::NbLogique, e.nb_logiques);
  tDateEntete d;
  d.seconde = e.seconde;
  d.minute = e.minute;
  d.heure = e.heure;
  d.jour = e.jour;
  d.mois = e.mois;
  d.annee = e.annee;
  d.millisecondes = e.millisecondes;
  date_dans_bloc(d);
  return e.marque == rec::kMarqueScellee ? 2 : 1;
}

// Records sit back to back, one per set bit in ascending channel order, so k counts the records
// already consumed.
void RECUP_ENTETE_VOIE(const uint8_t* enregs, uint64_t voies) {
  size_t k = 0;
  for (int c = 0; c < rec::kNbVoiesRec; ++c) {
    if (!((voies >> c) & 1)) continue;
    const rec::EnregVoie v = rec::decoder_voie(enregs + k * rec::kEnregVoie, c);
    ++k;
    const size_t i = size_t(c);
    if (c < rec::kNbAnalog) {
      BlocCourant.put<uint16_t>(bloc::Types + 2 * i, v.type);
      BlocCourant.put<uint32_t>(bloc::Decal + 4 * i, v.decal_can);
      BlocCourant.put<uint32_t>(bloc::Gain + 4 * i, v.gain);
    }
    BlocCourant.put<float>(bloc::Calibre + 4 * i, v.calibre);
    BlocCourant.put<float>(bloc::DecalFloat + 4 * i, v.decal);
    BlocCourant.put<int8_t>(bloc::PosZero + i, v.pos_zero);
  }
}

// Rebuilds each channel's window from scale s, offset z and zero position p: min = z - (p +
// 100)·s/200 and max = min + s. Example: s 10, z 0, p 0 gives -5..5; p 100 gives -10..0. Inputs
// also get type and selectors from their type word, and the range from bits 3-7.
void RECUP_SavTypeEntree() {
  const uint64_t voies = masque_de(BlocCourant.get<tOnOff>(bloc::OnOff));
  for (int c = 0; c < rec::kNbVoiesRec; ++c) {
    if (!((voies >> c) & 1)) continue;
    const size_t i = size_t(c);
    const double s = BlocCourant.get<float>(bloc::Calibre + 4 * i);
    const double z = BlocCourant.get<float>(bloc::DecalFloat + 4 * i);
    const int p = BlocCourant.get<int8_t>(bloc::PosZero + i);
    const double mn = z - (p + 100) * s / 200.0;
    store_relaxed(MinVoieMem[i], float(mn));
    store_relaxed(MaxVoieMem[i], float(mn + s));
    if (c < rec::kNbAnalog) {
      const uint16_t mot = BlocCourant.get<uint16_t>(bloc::Types + 2 * i);
      SavTypeEntreeMenu[i] = uint8_t(mot & 7);
      SavCalibreMem[i] = uint8_t((mot >> 3) & 31);
      SavShunt_Therm_3fil[i] = uint8_t((mot >> 8) & 7);
      SavACDC_Comp[i] = uint8_t((mot >> 11) & 7);
      // Memory data of the record converts with the record's own offset and gain.
      store_relaxed(DecalCANMem[i], std::bit_cast<float>(BlocCourant.get<uint32_t>(bloc::Decal + 4 * i)));
      store_relaxed(CoefGainMem[i], std::bit_cast<float>(BlocCourant.get<uint32_t>(bloc::Gain + 4 * i)));
    }
  }
}

// Older-format notes go to Tab_AnnotMemOld up to its capacity, the rest through AJOUT_ANNOT_MEM;
// notes beyond either capacity are dropped.
void RECUP_ANNOT_FICHIER() {
  RAZ_ANNOT_MEM();
  for (const rec::Annotation& a : RecordLu.annotations) {
    if (a.ancienne) {
      if (Cpt_AnnotMemOld < kMaxAnnotAnciennes) Tab_AnnotMemOld[Cpt_AnnotMemOld++] = a;
    } else {
      (void)AJOUT_ANNOT_MEM(a);
    }
  }
}

// Reads into a local first, so a failed read leaves RecordLu, EnteteRECTotal and the block header
// as they were. A full read is also refused when an input's selectors fall outside the setup's
// tables, or when the header length does not fit 16 bits.
int OUVRIR_FICHIER_REC(const char* chemin, int complet) {
  rec::InfoRecord lu;
  const bool puissance = cfg::ModeAnalyseReseau.get() == 1;
  int st = chemin ? rec::lire_record(std::string(chemin), complet != 0, puissance, &lu) : int(rec::kErreurLecture);
  if (st == rec::kOk && complet) {
    for (const rec::EnregVoie& v : lu.voies)
      if (v.voie < rec::kNbAnalog && !selecteurs_valides(v.type)) st = rec::kErreurLecture;
    if (lu.longueur_entete > UINT16_MAX) st = rec::kErreurLecture;
  }
  StatusFloppy.store(uint8_t(st), std::memory_order_relaxed);
  if (st != rec::kOk) return st;

  // Order matters. The fixed header fills the block first, then the channel records, the data
  // length in two-byte words ((end of data - header length) / 2) and the window limits. RecordLu
  // must be in place before RECUP_ANNOT_FICHIER, which reads its notes.
  RECUP_ENTETE(lu.entete_total);
  if (complet) {
    std::memcpy(EnteteRECTotal, lu.entete_total, sizeof EnteteRECTotal);
    RECUP_ENTETE_VOIE(EnteteRECTotal + rec::kEnteteFixe, lu.entete.voies);
    BlocCourant.put<uint64_t>(bloc::Longueur, (lu.fin_donnees - lu.longueur_entete) / 2);
    BlocCourant.set_u8(bloc::Etat, 0);
    RECUP_SavTypeEntree();
  }
  RecordLu = std::move(lu);
  if (complet) RECUP_ANNOT_FICHIER();
  return st;
}

// --- Restoring the setup --------------------------------------------------------

void RECUP_ENTREE_FICHIER_TOTAL() {
  // The channel mask is stored as two 32-bit halves at offsets 28 and 32. ValidFonctions is set
  // when any function channel is present and is never cleared here.
  const uint64_t voies = uint64_t(rec::get_u32(EnteteRECTotal + 28)) |
                         (uint64_t(rec::get_u32(EnteteRECTotal + 32)) << 32);
  size_t k = 0;
  bool fonctions = false;
  for (int c = 0; c < rec::kNbVoiesRec; ++c) {
    if (!((voies >> c) & 1)) continue;
    const rec::EnregVoie v = rec::decoder_voie(EnteteRECTotal + rec::kEnteteFixe + k * rec::kEnregVoie, c);
    ++k;
    const size_t i = size_t(c);
    cfg::NomVoie.set_text(i, std::string_view(v.nom, sizeof v.nom), '\0');
    cfg::UniteVoie.set_text(i, std::string_view(v.unite, sizeof v.unite), '\0');
    cfg::CoefA.set(i, v.coef_a);
    cfg::CoefB.set(i, v.coef_b);
    cfg::CoefC.set(i, v.coef_c);
    cfg::CoefD.set(i, v.coef_d);
    if (c < rec::kNbAnalog) {
      cfg::FonctionVoie.set(i, v.fonction);
    } else {
      cfg::FoncOper.set(i - 36, v.oper);
      cfg::FoncVoieX.set(i - 36, v.voie_x);
      cfg::FoncVoieY.set(i - 36, v.voie_y);
      fonctions = true;
    }
  }
  if (fonctions) cfg::ValidFonctions.set(1);
  // Logic names are restored only when the logic flag (byte 44) is 1; their count (byte 45) is
  // capped at kMaxLogiques.
  const uint8_t nb = std::min<uint8_t>(EnteteRECTotal[45], rec::kMaxLogiques);
  if (EnteteRECTotal[44] == 1) {
    for (size_t j = 0; j < nb; ++j) {
      const char* p = reinterpret_cast<const char*>(EnteteRECTotal + rec::kNomsLogiquesA + j * rec::kNomLogique);
      cfg::NomLogique.set_text(j, std::string_view(p, rec::kNomLogique), '\0');
    }
  }
}

// Does nothing unless EnteteRECTotal holds a valid mark from a full read. Restores names and
// functions first, then the shown and paper channel sets, the logic settings, and each channel's
// scale, offset and zero position. Inputs also get their type, the selectors that type uses, and
// the converter offset from the record into DecalCANMem.
void RECUP_ENTETE_TOT() {
  const uint16_t marque = rec::get_u16(EnteteRECTotal);
  if (marque != rec::kMarqueNormale && marque != rec::kMarqueScellee) return;  // no record read in full
  RECUP_ENTREE_FICHIER_TOTAL();
  const uint64_t voies = uint64_t(rec::get_u32(EnteteRECTotal + 28)) |
                         (uint64_t(rec::get_u32(EnteteRECTotal + 32)) << 32);
  const tOnOff set = onoff_de(voies & kMasqueVoies);
  cfg::OnOffEcran.set(set);
  cfg::OnOffPapierConf.set(set);
  const uint8_t nb = std::min<uint8_t>(EnteteRECTotal[45], rec::kMaxLogiques);
  cfg::NbVoiesLogiques.set(nb);
  cfg::ValidLogique.set(EnteteRECTotal[44] == 1 ? 1 : 0);
  size_t k = 0;
  for (int c = 0; c < rec::kNbVoiesRec; ++c) {
    if (!((voies >> c) & 1)) continue;
    const rec::EnregVoie v = rec::decoder_voie(EnteteRECTotal + rec::kEnteteFixe + k * rec::kEnregVoie, c);
    ++k;
    const size_t i = size_t(c);
    cfg::CalibreFloat.set(i, v.calibre);
    cfg::DecalFloat.set(i, v.decal);
    cfg::PosZeroVoie.set(i, v.pos_zero);
    if (c >= rec::kNbAnalog) continue;
    const uint8_t t = v.type & 7, a = (v.type >> 8) & 7, b = (v.type >> 11) & 7;
    cfg::TypeVoie.set(i, t);
    if (t <= 1) {
      cfg::ShuntVoie.set(i, a);
      cfg::ModeVoie.set(i, b);
    } else if (t == 2 || t == 7) {
      cfg::TypePT100.set(i, a);
    } else if (t == 3) {
      cfg::TypeThermo.set(i, a);
      cfg::SoudureThermo.set(i, b);
    }
    store_relaxed(DecalCANMem[i], v.decal_can_f());
  }
  // Persistence comes only after every channel setting above has been set.
  SAUVE_CONFIG(cfg::TypeVoie.image_offset, 468);
  RESET_ETALON();
}

// --- Trailer and seal --------------------------------------------------------------

rec::Annotation NOTE_TITRE_ENREG() {
  // The note's text is the chart title with its trailing spaces removed and cut to 123 characters.
  rec::Annotation t;
  t.position = 2000;
  t.genre = 2;
  t.couleur = cfg::CouleurAnnotation.get();
  t.vertical = 20;
  t.trait = 0;
  std::string s = cfg::TitreChart.text(0, true);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.size() > 123) s.resize(123);
  t.texte = std::move(s);
  return t;
}

// Does nothing outside file mode or when there is no note to write. The title is added only while
// memory holds fewer than kMaxAnnotations notes, so the trailer never exceeds that limit.
int AJOUT_ANNOT_FICHIER(const char* chemin) {
  if (cfg::ModeFichier.get() != 1) return 0;
  std::vector<rec::Annotation> notes;
  if (cfg::TitreDansFichier.get() == 1 && CptAnnotMem < rec::kMaxAnnotations) {
    notes.push_back(NOTE_TITRE_ENREG());
  }
  for (uint16_t k = 0; k < CptAnnotMem && notes.size() < rec::kMaxAnnotations; ++k) notes.push_back(TabAnnotMem[k]);
  if (notes.empty()) return 0;

  RecordOuvert r;
  if (int e = r.ouvrir(chemin)) return e;
  // The trailer is the last L bytes of the file. New notes are written from its start, and the old
  // bytes are kept for the checksum update.
  const uint64_t debut = r.taille - r.L;
  std::vector<uint8_t> ancien(r.L);
  if (r.L) {
    if (int e = lire_fd(r.fd, debut, ancien.data(), ancien.size())) return e;
  }
  std::vector<uint8_t> t(notes.size() * rec::kAnnot);
  for (size_t k = 0; k < notes.size(); ++k) rec::coder_annotation(notes[k], t.data() + k * rec::kAnnot);
  int err = ecrire_fd(r.fd, debut, t.data(), t.size());
  // A shorter trailer than before must not leave old notes read as frames.
  if (!err && ::ftruncate(r.fd, off_t(debut + t.size())) != 0) err = errno;
  if (err) {
    // The drive refused the notes: end the file at its data, without a
    // trailer, so that it still opens with all its frames (and its seal).
    t.clear();
    if (::ftruncate(r.fd, off_t(debut)) != 0) return err;
  }
  // The header's trailer length follows what was really written: the new notes, or 0 after a
  // failed write.
  rec::put_u16(r.fixe + 38, uint16_t(t.size()));
  if (rec::get_u16(r.fixe) == rec::kMarqueScellee) {
    // The checksum is the low 16 bits of a byte sum: swap the trailer's share.
    const uint16_t s = uint16_t(rec::get_u16(r.fixe + 36) - somme(ancien.data(), ancien.size()) + somme(t.data(), t.size()));
    rec::put_u16(r.fixe + 36, s);
  }
  if (int e = ecrire_fd(r.fd, 0, r.fixe, rec::kEnteteFixe)) return e;
  const int e = r.fermer();
  return err ? err : e;
}

// Sums from the end of the fixed header to the end of the file; returns false when the path is
// null or the file cannot be opened or summed.
bool TST_CRYPTAGE(const char* chemin, uint32_t* s) {
  if (!chemin) return false;
  rec::SourceFichier f(chemin);
  if (!f.ouvert()) return false;
  return rec::somme_octets(f, rec::kEnteteFixe, s);
}

namespace {
// With the writer's running sum, only the trailer is read back and added. Otherwise the whole body
// is summed afresh through a second reader, whose size must match the size seen at open, else EIO.
// The seal mark and the low 16 bits of the sum are then written over the fixed header.
int sceller(const char* chemin, const uint32_t* somme_avant_annot) {
  RecordOuvert r;
  if (int e = r.ouvrir(chemin)) return e;
  uint32_t s = 0;
  if (somme_avant_annot) {
    std::vector<uint8_t> t(r.L);
    if (r.L) {
      if (int e = lire_fd(r.fd, r.taille - r.L, t.data(), t.size())) return e;
    }
    s = *somme_avant_annot + somme(t.data(), t.size());
  } else {
    rec::SourceFichier f(chemin);
    if (!f.ouvert() || f.taille() != r.taille || !rec::somme_octets(f, rec::kEnteteFixe, &s)) return EIO;
  }
  rec::put_u16(r.fixe + 0, rec::kMarqueScellee);
  rec::put_u16(r.fixe + 36, uint16_t(s));
  if (int e = ecrire_fd(r.fd, 0, r.fixe, rec::kEnteteFixe)) return e;
  return r.fermer();
}
}  // namespace

// Returns 0 without touching the file unless TypeFichierTexte is 2.
int CALCUL_CRYPTAGE(const char* chemin, const uint32_t* somme_avant_annot) {
  if (cfg::TypeFichierTexte.get() != 2) return 0;
  return sceller(chemin, somme_avant_annot);
}

int CHANGER_CRYPTAGE(const char* chemin) { return sceller(chemin, nullptr); }

// Read errors and files that are not records share one message.
const tTabMessage* TAB_MESSAGE_LECTURE(int statut) {
  switch (statut) {
    case rec::kErreurLecture:
    case rec::kPasUnRecord: return &Tab_Erreur_Lecture;
    case rec::kCryptageFaux: return &Tab_CryptageFauxLecture;
    case rec::kModeFaux: return &Tab_ModeFauxLecture;
    default: return nullptr;
  }
}

// The record header follows the settings once they are saved whole.
namespace {
// Registered at static initialisation, so every whole save of the settings refreshes the block
// header through SAUVE_ENTETE.
const settings_subscription on_all_saved{SettingsEvent::all_saved, SAUVE_ENTETE};
}  // namespace
