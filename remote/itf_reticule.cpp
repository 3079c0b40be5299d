/*
 * Remote commands of the screen: each RECEP_ handler reads the parsed arguments in Argument_Itf,
 * writes configuration fields, then brings them into range and saves them through appliquer. Each
 * EMIS_ handler fills Argument_Itf, or names a reply entry, for the answer. GRID:CHANNEL sets
 * Entree_Courante, and COLOR and the GRID:CHANNEL query then act on that channel, so GRID:CHANNEL
 * must come first. Bad arguments are refused with REFUS_ITF, or flagged through erreur, which
 * keeps the first error.
 */
#include "paper/t_trace.h"
#include "remote/itf_reticule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquisition/xilinx.h"
#include "config/coherenc.h"
#include "config/modif_en.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "ui/t_entree.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "display/graphbas.h"
#include "display/scroll.h"
#include "display/vecteurlcd.h"
#include "display/vue_memoire.h"
#include "acquisition/t_acquis.h"
#include "remote/itf_mode.h"
#include "remote/itf_nomvoie.h"
#include "remote/itf_pars.h"
#include "ui/ihmvisu.h"

namespace {


// Channel of a channel-name choice; -1 for "ALL" and "LOG".
int voie_de_choix(int p) {
  // The choice position is mapped to a channel code; the ALL and LOG codes give -1 so that callers
  // refuse them.
  const uint8_t c = INV_CAL_Mess_NumVoie(p);
  if (c == kVoieToutes || c == kVoieLogique) return -1;
  return COHER_VOIE(c);
}


uint32_t couleur_pourcent(int r, int g, int b) {
  // Truncating scale to a byte after clamping: 50 gives 127, 100 gives 255, 150 is clamped to 100
  // and gives 255, and -5 gives 0.
  auto c = [](int p) { return uint8_t(std::clamp(p, 0, 100) * 255 / 100); };
  return rgb_pixel(c(r), c(g), c(b));
}

void pourcent_couleur(uint32_t pixel, int32_t* out) {
  uint8_t r, g, b;
  pixel_rgb(pixel, &r, &g, &b);
  // Rounded back to percent, so the forward scale round-trips: 127 gives (12700+127)/255 = 50, and
  // 255 gives 100.
  out[0] = (r * 100 + 127) / 255;
  out[1] = (g * 100 + 127) / 255;
  out[2] = (b * 100 + 127) / 255;
}

// Brings the settings into range and saves the changed bytes; the chart on
// screen rebuilds itself when the settings that shape it change.
template <class... F>
void appliquer(const F&... champs) {
  // COHERENCE runs before the fold so that the values written are the corrected ones; the fields
  // are then saved in argument order.
  COHERENCE();
  (champs.save_all(), ...);
}

// The first byte of the ZonesPapier block is the zone count; a stored 0 reads as 1, so range
// checks and loops always see at least one zone.
uint8_t nb_zones() { return std::max<uint8_t>(Config.u8(cfg::ZonesPapier.offset), 1); }

// TypeIHM of the pages PAGe names.
constexpr uint8_t kPageDeclenchement = 4;
constexpr uint8_t kPagePapier = 7;
// chart_vivant compares TypeIHM with the literal 11, so this value must change together with that
// literal.
constexpr uint8_t kPageGraphique = 11;

void erreur(uint8_t e) {
  // A nonzero Erreur_Itf is an error still pending; it is not overwritten.
  if (Erreur_Itf == 0) Erreur_Itf = e;
}

}  // namespace

// PAGe: main menu, channel page, trigger page, paper page, chart, and the
// memory view (the chart while an acquisition or a chart runs).
void RECEP_PAGE() {
  // Any argument outside 0..5 is refused. Argument 2 goes through the key handler rather than a
  // page function.
  switch (Argument_Itf[0]) {
    case 0: T_MENU(); break;
    case 1: T_ENTREE(); break;
    case 2: TOUCHE_PRINCIPAL(24); break;
    case 3: T_PAPIER(); break;
    case 4: T_GRAPHIQUE(); break;
    case 5:
      if (TEST_ACQUIS())
        T_GRAPHIQUE();
      else
        T_SORTIE();
      break;
    default: REFUS_ITF(); break;
  }
}
// The page shown: the chart ("SCOpe", or "REPLay" for the memory view),
// the inputs page, the trigger page, the paper page; the main menu and every
// other page of the menu tree answer "SETUP".
void EMIS_PAGE() {
  switch (TypeIHM.load(std::memory_order_relaxed)) {
    case kPageEntree:
    case kPageOnOff: Argument_Itf[0] = 1; break;
    case kPageDeclenchement: Argument_Itf[0] = 2; break;
    case kPagePapier: Argument_Itf[0] = 3; break;
    // 5 matches the memory-view argument of RECEP_PAGE.
    case kPageGraphique: Argument_Itf[0] = vue_memoire_affichee() ? 5 : 4; break;
    default: Argument_Itf[0] = 0; break;
  }
}

void RECEP_SCREEN() {
  // Out-of-range types are clamped: 7 becomes 2, and -1 becomes 0.
  cfg::TypeAffichage.set(uint8_t(std::clamp<int32_t>(Argument_Itf[0], 0, 2)));
  appliquer(cfg::TypeAffichage);
}
void EMIS_SCREEN() { Argument_Itf[0] = cfg::TypeAffichage.get(); }

void RECEP_SCREEN_FT() {
  cfg::AffOptions.set(0, uint8_t(Argument_Itf[0] != 0));
  cfg::AffOptions.set(1, uint8_t(Argument_Itf[1] != 0));
  // GraphiqueComplet is set directly and is not among the fields given to appliquer; only the two
  // AffOptions bits are saved.
  GraphiqueComplet = uint8_t(Argument_Itf[2] != 0);
  appliquer(cfg::AffOptions);
}
void EMIS_SCREEN_FT() {
  Argument_Itf[0] = cfg::AffOptions.get(0) ? 1 : 0;
  Argument_Itf[1] = cfg::AffOptions.get(1) ? 1 : 0;
  Argument_Itf[2] = GraphiqueComplet ? 1 : 0;
}

void RECEP_SCREEN_XY() {
  const int x = voie_de_choix(Argument_Itf[0]);
  if (x < 0) {
    REFUS_ITF();
    return;
  }
  cfg::EntreeX.set(uint8_t(x));
  // A second argument of 0 selects XYOption 1 and leaves EntreeY as it was. Any other value must
  // name a valid Y channel, which selects XYOption 0.
  if (Argument_Itf[1] == 0) {
    cfg::XYOption.set(uint8_t(1));
  } else {
    const int y = voie_de_choix(Argument_Itf[1]);
    if (y < 0) {
      REFUS_ITF();
      return;
    }
    cfg::XYOption.set(uint8_t(0));
    cfg::EntreeY.set(uint8_t(y));
  }
  appliquer(cfg::EntreeX, cfg::XYOption, cfg::EntreeY);
}

void RECEP_SCREEN_TIMEBASE() {
  // 0 selects the paper time base and keeps the screen index. Otherwise RECUP_ECHANT turns the
  // value and unit into an index, and a negative index is refused.
  if (Argument_Itf[0] == 0) {
    cfg::BaseTempsPapier.set(uint8_t(1));
  } else {
    const int index = RECUP_ECHANT(Argument_Itf[0], Argument_Itf[1]);
    if (index < 0) {
      REFUS_ITF();
      return;
    }
    cfg::BaseTempsPapier.set(uint8_t(0));
    cfg::BaseTempsEcran.set(uint8_t(index));
  }
  // Any time base change also switches the display type to 0.
  cfg::TypeAffichage.set(uint8_t(0));
  COHERENCE();
  cfg::BaseTempsPapier.save_all();
  cfg::BaseTempsEcran.save_all();
  cfg::TypeAffichage.save_all();
  // The chart time base restarts with the new period.
  INIT_SCROLL();
}
void EMIS_SCREEN_TIMEBASE() { ENVOIE_ECHANTILLON(cfg::BaseTempsEcran.get(), &Argument_Itf[0], &Argument_Itf[1]); }

// Freezing applies to the live time chart only.
static bool chart_vivant() {
  // 11 is kPageGraphique.
  return TypeIHM.load(std::memory_order_relaxed) == 11 && cfg::TypeAffichage.get() == 0;
}
void RECEP_SCREEN_RUN() {
  if (!chart_vivant()) {
    erreur(14);
    return;
  }
  const bool gele = FreezeEcran.load(std::memory_order_relaxed) != 0;
  // Argument 1 resumes a frozen chart by restarting its time base and redrawing it. Argument 0
  // freezes a running chart. A request for the state already in force, or any other value, does
  // nothing.
  if (Argument_Itf[0] == 1 && gele) {
    INIT_SCROLL();
    T_GRAPHIQUE();
  } else if (Argument_Itf[0] == 0 && !gele) {
    FreezeEcran.store(1, std::memory_order_relaxed);
    AFF_TEMPS_LCD();
  }
}
// The reply is the inverse of the freeze flag: 1 running, 0 frozen.
void EMIS_SCREEN_RUN() { Argument_Itf[0] = FreezeEcran.load(std::memory_order_relaxed) ? 0 : 1; }

void RECEP_GRID() {
  int n = Argument_Itf[0];
  // For example, with Entree_Maximum 16 and functions off, the limit is 16 and a request for 16
  // zones is stored as 1. With functions on, the limit is 22.
  const int limite = int(Entree_Maximum.load(std::memory_order_relaxed)) + 6 * (cfg::ValidFonctions.get() ? 1 : 0);
  if (n >= limite) n = 1;
  Config.set_u8(cfg::ZonesPapier.offset, uint8_t(n));
  const int p = Argument_Itf[1];
  // p packs the graticule type t and option as p = 2t+1+option: 2 gives type 0 with option 1, 5
  // gives type 2 with option 0, and 4 gives type 1 with option 1. Values below 2 leave both
  // unchanged.
  if (p >= 2) {
    cfg::TypeReticule.set(uint8_t((p - 1) / 2));
    cfg::ReticuleOption.set(uint8_t((p + 1) % 2));
  }
  appliquer(cfg::ZonesPapier, cfg::TypeReticule, cfg::ReticuleOption);
}
void EMIS_GRID() {
  Argument_Itf[0] = nb_zones();
  const int t = cfg::TypeReticule.get();
  // This is the inverse of RECEP_GRID's packing, capped at 6. For example, t 1 with option 1 gives
  // 4, and t 3 gives 6.
  Argument_Itf[1] = t == 0 ? 2 : std::min(2 * t + 1 + (cfg::ReticuleOption.get() ? 1 : 0), 6);
  LongChaineArg = 2;
}

void RECEP_GRID_LOG() {
  // These are stored unchecked; appliquer's COHERENCE brings them into range before they are
  // saved.
  cfg::NbVoiesLogiques.set(uint8_t(Argument_Itf[0]));
  cfg::HauteurLogique.set(uint8_t(Argument_Itf[1]));
  cfg::LogiqueOption.set(uint8_t(Argument_Itf[2] != 0));
  appliquer(cfg::NbVoiesLogiques, cfg::HauteurLogique, cfg::LogiqueOption);
}
void EMIS_GRID_LOG() {
  Argument_Itf[0] = cfg::NbVoiesLogiques.get();
  Argument_Itf[1] = cfg::HauteurLogique.get();
  Argument_Itf[2] = cfg::LogiqueOption.get() ? 1 : 0;
  LongChaineArg = 2;
}

void RECEP_GRID_LENGTH() {
  const int z = Argument_Itf[0];
  // Zones are numbered 1..nb_zones. Bytes 1..42 of the ZonesPapier block hold each zone's first
  // value and bytes 43..84 its second: zone 3 uses offsets +3 and +45.
  if (z < 1 || z > nb_zones()) {
    REFUS_ITF();
    return;
  }
  Config.set_u8(cfg::ZonesPapier.offset + 1 + size_t(z - 1), uint8_t(Argument_Itf[1]));
  Config.set_u8(cfg::ZonesPapier.offset + 43 + size_t(z - 1), uint8_t(Argument_Itf[2]));
  appliquer(cfg::ZonesPapier);
}
void EMIS_GRID_LENGTH() {
  NbMessReponse = 1;
  // The reply text itself is built by EMIS_GRID_LENGTH_TEXTE.
  NumMessReponse[0] = itf::GRID_LENGTH_TEXTE;
}
void EMIS_GRID_LENGTH_TEXTE() {
  MessRenvoyer[0] = 0;
  size_t l = 0;
  // Each zone adds " %2d,%3d,%3d;", such as "  1, 50,100;". snprintf returns the untruncated
  // length, so l can pass the buffer size, and the break stops before sizeof MessRenvoyer - l
  // wraps.
  for (int z = 0; z < nb_zones() && z < 42; ++z) {
    l += size_t(std::snprintf(MessRenvoyer + l, sizeof MessRenvoyer - l, " %2d,%3d,%3d;", z + 1,
                              Config.u8(cfg::ZonesPapier.offset + 1 + size_t(z)),
                              Config.u8(cfg::ZonesPapier.offset + 43 + size_t(z))));
    if (l >= sizeof MessRenvoyer) break;
  }
  Argument_Itf[0] = 0;
}

void RECEP_GRID_CHANNEL() {
  const int c = voie_de_choix(Argument_Itf[0]);
  if (c < 0) {
    REFUS_ITF();
    return;
  }
  // The channel becomes current for the later COLOR and GRID:CHANNEL queries. The zone is capped
  // at nb_zones and the thickness is clamped to 1..8.
  Entree_Courante = uint8_t(c);
  const int z = std::min<int>(Argument_Itf[1], nb_zones());
  // Per-channel zone bytes start at offset 85 of the ZonesPapier block.
  Config.set_u8(cfg::ZonesPapier.offset + 85 + size_t(c), uint8_t(z));
  cfg::EpaisseurVoie.set(size_t(c), uint8_t(std::clamp<int32_t>(Argument_Itf[2], 1, 8)));
  appliquer(cfg::ZonesPapier, cfg::EpaisseurVoie);
}
void EMIS_GRID_CHANNEL() {
  // Capped at 41 so that a larger current channel reads the last of the 42 entries.
  const int c = std::min<int>(Entree_Courante, 41);
  // The channel is reported as its choice position, the form RECEP_GRID_CHANNEL accepts.
  Argument_Itf[0] = position_nom_voie(c);
  Argument_Itf[1] = Config.u8(cfg::ZonesPapier.offset + 85 + size_t(c));
  Argument_Itf[2] = cfg::EpaisseurVoie.get(size_t(c));
  LongChaineArg = 2;
}

void RECEP_COLOR() {
  const int c = std::min<int>(Entree_Courante, 41);
  // Percent arguments are scaled to a pixel for the channel that GRID:CHANNEL last chose.
  cfg::CouleurVoie.set(size_t(c), couleur_pourcent(Argument_Itf[0], Argument_Itf[1], Argument_Itf[2]));
  appliquer(cfg::CouleurVoie);
}
void EMIS_COLOR() {
  pourcent_couleur(cfg::CouleurVoie.get(size_t(std::min<int>(Entree_Courante, 41))), Argument_Itf);
  LongChaineArg = 3;
}

void RECEP_DEFLOG() {
  const int n = Argument_Itf[0];
  if (n < 1 || n > 16) {
    REFUS_ITF();
    return;
  }
  cfg::CouleurLogique.set(size_t(n - 1), couleur_pourcent(Argument_Itf[1], Argument_Itf[2], Argument_Itf[3]));
  char nom[20] = {};
  const size_t l = strnlen(BufferNom, sizeof nom);
  std::memcpy(nom, BufferNom, l);
  Config.write_bytes(cfg::NomLogique.offset + 20 * size_t(n - 1), nom, sizeof nom);
  appliquer(cfg::CouleurLogique, cfg::NomLogique);
}
void EMIS_DEFLOG() {
  Argument_Itf[0] = 1;
  pourcent_couleur(cfg::CouleurLogique.get(0), Argument_Itf + 1);
  char nom[21] = {};
  Config.read_bytes(cfg::NomLogique.offset, nom, 20);
  std::snprintf(BufferNom, sizeof BufferNom, "%s", nom);
  LongChaineArg = 3;
}

void RECEP_GRATICULE() {
  // Types are clamped to 0..3; any nonzero option is stored as 1.
  cfg::TypeReticule.set(uint8_t(std::clamp<int32_t>(Argument_Itf[0], 0, 3)));
  cfg::ReticuleOption.set(uint8_t(Argument_Itf[1] != 0));
  appliquer(cfg::TypeReticule, cfg::ReticuleOption);
}
void EMIS_GRATICULE() {
  Argument_Itf[0] = cfg::TypeReticule.get();
  Argument_Itf[1] = cfg::ReticuleOption.get() ? 1 : 0;
}

void RECEP_GRID_XY() {
  // Types are clamped to 0..2.
  cfg::TypeXY.set(uint8_t(std::clamp<int32_t>(Argument_Itf[0], 0, 2)));
  appliquer(cfg::TypeXY);
}
void EMIS_GRID_XY() { Argument_Itf[0] = cfg::TypeXY.get(); }

// Serves customer-specific graticules only.
void RECEP_GRID_LINE() { REFUS_ITF(); }

bool STATUS_LIGNES(char lignes[4][65]) {
  // This always reports true; chart_status fills the four lines.
  chart_status(lignes);
  return true;
}
