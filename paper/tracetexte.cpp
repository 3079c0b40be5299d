#include "paper/layout.h"
#include "paper/tracetexte.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "acquisition/acquis.h"
#include "config/calfonc.h"
#include "config/mescalib.h"
#include "platform/relaxed.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "core/depart.h"
#include "display/textelcd.h"
#include "paper/envoietete.h"
#include "paper/moteur.h"
#include "paper/t_trace.h"
#include "paper/texteft.h"
#include "paper/tracemem.h"
#include "platform/clock.h"
#include "remote/itf_ieee.h"
#include "ui/afftxtc.h"

namespace {
constexpr auto rlx = std::memory_order_relaxed;
constexpr uint8_t kRegle = 196;      // horizontal rule of the head font
constexpr uint8_t kRegleVert = 179;  // vertical rule

// Channels of the listing (taken at its start).
uint8_t VoiesTexte[kNbVoiesPapier];
int NbVoiesTexte = 0;
// 1 when the block being printed is a title block (event 4 at its end).
std::atomic<uint8_t> BlocTitreEnCours{0};
std::atomic<uint32_t> DecompteTexte{0};  // 5 ms steps to the next listing block

uint32_t periode_texte() {
  return std::max<uint32_t>(uint32_t(sampling_period_us(Config.u8(cfg::VitesseTexte)) / 5000.0), 1);
}

uint16_t lignes = 0;  // lines being prepared (background loop)

void vider() { lignes = 0; }

uint8_t* nouvelle_ligne() {
  if (lignes >= kLignesTexteMax) return nullptr;
  uint8_t* l = TabTexte[lignes++];
  std::memset(l, ' ', kCarLigneTexte);
  return l;
}

// Writes text (converted to the head's character set) from column col.
void ecrire(uint8_t* l, int col, const char* texte) {
  if (!l) return;
  char buf[kCarLigneTexte * 2 + 1];
  std::snprintf(buf, sizeof buf, "%s", texte);
  CALCUL_TEXTE_DOS(buf);
  for (size_t i = 0; buf[i] && col < kCarLigneTexte; ++i) l[col++] = uint8_t(buf[i]);
}

void regle() {
  if (uint8_t* l = nouvelle_ligne()) std::memset(l, kRegle, kCarLigneTexte);
}

std::string date_du_jour() {
  const time_t t = time_t(clock_now().sec);
  struct tm lt;
  localtime_r(&t, &lt);
  char b[32];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d:%02d", lt.tm_mday % 100, (lt.tm_mon + 1) % 100,
                lt.tm_year % 100, lt.tm_hour % 100, lt.tm_min % 100, lt.tm_sec % 100);
  return b;
}

std::string titre_chart() {
  char t[125];
  Config.read_bytes(cfg::TitreChart, t, 124);
  t[124] = '\0';
  return t;
}

// Publishes the prepared lines and starts the paper for them.
void imprimer(uint8_t type, uint8_t vitesse) {
  NbLignesTexte.store(lignes, rlx);
  LigneTexteCourante.store(0, rlx);
  RangTexte = 0;
  TypeTracerEnCours.store(type, rlx);
  if (lignes == 0) return;
  VitMoteur.store(std::min<uint8_t>(vitesse, VitMax), rlx);
  INIT_MOTEUR();  // publishes the lines to the tick (release)
}

uint8_t vitesse_texte() { return std::min<uint8_t>(Config.u8(cfg::VitessePapier), 14); }
}  // namespace

uint8_t TabTexte[kLignesTexteMax][kCarLigneTexte];
std::atomic<uint16_t> NbLignesTexte{0};
std::atomic<uint16_t> LigneTexteCourante{0};
uint8_t RangTexte = 0;
std::atomic<uint8_t> DemandeBlocTexte{0};

bool tete_libre() {
  return !AvanceMoteur.load(std::memory_order_acquire) && ConfBase.u8(cfb::TracerEnCours) == 0 &&
         DemandeTracerMem.load(rlx) == 0 && !AvancePapierRapide.load(rlx) && !DemandeAvanceMoteur.load(rlx);
}

void LANCEMENT_TEXTE(int bloc) {
  if (AvanceMoteur.load(std::memory_order_acquire)) return;  // the previous block is still printing
  attendre_tick_tete();
  vider();
  if (bloc == 0) {
    const tOnOff set = Config.get<tOnOff>(cfg::OnOffEcran);
    NbVoiesTexte = 0;
    for (int c = 0; c < kNbVoiesPapier; ++c) {
      if (c < 36 && !input_exists(c)) continue;
      if (TST_B_ONOFF(set, unsigned(c))) VoiesTexte[NbVoiesTexte++] = uint8_t(c);
    }
    uint8_t* l = nouvelle_ligne();
    ecrire(l, 0, date_du_jour().c_str());
    ecrire(l, 16, titre_chart().c_str());
    regle();
    DecompteTexte.store(periode_texte() - 1, rlx);
  } else {
    const time_t t = time_t(clock_now().sec);
    struct tm lt;
    localtime_r(&t, &lt);
    char heure[16];
    std::snprintf(heure, sizeof heure, "%02d:%02d:%02d", lt.tm_hour % 100, lt.tm_min % 100, lt.tm_sec % 100);
    uint8_t* l = nouvelle_ligne();
    ecrire(l, 0, heure);
    if (l) l[8] = kRegleVert;
    int champ = 0;
    for (int k = 0; k < NbVoiesTexte; ++k) {
      if (champ == 6) {
        // Six channels per text line.
        l = nouvelle_ligne();
        if (l) l[8] = kRegleVert;
        champ = 0;
      }
      const int c = VoiesTexte[k];
      char valeur[64];
      MESSAGE_ENTREE_APRES_ETAL_BORNER(valeur, sizeof valeur, c, TabEntTempsReel[c].load(rlx));
      char texte[96];
      std::snprintf(texte, sizeof texte, "%s %s", Mess_Voie(c).c_str(), valeur);
      texte[17] = '\0';  // a field is 18 columns
      ecrire(l, 10 + 18 * champ, texte);
      ++champ;
    }
    if (Config.u8(cfg::ValidLogique)) {
      l = nouvelle_ligne();
      if (l) {
        l[8] = kRegleVert;
        const uint16_t mot = TabLecEntree[42].load(rlx);
        for (int i = 0; i < 16; ++i) l[10 + i] = (mot >> i) & 1 ? '1' : '0';
      }
    }
    regle();
  }
  BlocTitreEnCours.store(0, rlx);
  imprimer(3, vitesse_texte());
}

void TEST_DECL_TEXTE() {
  if (ConfBase.u8(cfb::TracerEnCours) != 1 || TypeTracerEnCours.load(rlx) != 3) return;
  if (entrainement_externe_actif()) {
    // Counted by the external drive's lines.
    if (CompteurTexte.load(rlx) == 0) return;
    if (CompteurTexte.fetch_sub(1, rlx) == 1) DemandeBlocTexte.store(1, std::memory_order_release);
    return;
  }
  if (const uint32_t d = DecompteTexte.load(rlx); d > 0) {
    DecompteTexte.store(d - 1, rlx);
    return;
  }
  DecompteTexte.store(periode_texte() - 1, rlx);
  DemandeBlocTexte.store(1, std::memory_order_release);
}

void TRACER_TEXTE() {
  const uint16_t n = NbLignesTexte.load(rlx);
  const uint16_t ligne = LigneTexteCourante.load(rlx);
  if (ligne >= n) {
    std::memset(Mot_Tete, 0, sizeof(uint32_t) * kMotsLigne);
    return;
  }
  // Row r of the line: bit 31 - r of the 16 font columns of each character,
  // so that the characters read across the paper.
  const int bit = 31 - RangTexte;
  const uint8_t* l = TabTexte[ligne];
  for (int i = 0; i < kCarLigneTexte; i += 2) {
    uint32_t w = 0;
    for (int k = 0; k < 2; ++k) {
      const uint8_t ch = l[i + k];
      if (ch == ' ') continue;
      for (int c = 0; c < 16; ++c) w |= ((colonne_police(ch, c) >> bit) & 1u) << (16 * k + c);
    }
    Mot_Tete[i / 2] = w & GrisTexte;
  }
  if (++RangTexte >= 32) {
    RangTexte = 0;
    LigneTexteCourante.store(uint16_t(ligne + 1), rlx);
    if (ligne + 1 >= n) {
      ARRET_MOTEUR();
      const uint8_t type = TypeTracerEnCours.load(rlx);
      if (type == 4 || type == 5) {
        TypeTracerEnCours.store(0, rlx);
        if (type == 4 && BlocTitreEnCours.exchange(0, rlx)) SET_SRQ_ALARM(4);
      }
    }
  }
}

int IMPRIME_BLOC_TITRE() {
  if (!tete_libre()) return 3;
  attendre_tick_tete();
  vider();
  char version[5 + 4 + 512 + 16] = {};
  CALCUL_VERSION(version);
  for (char& ch : version)
    if (ch == '\n' || ch == '\r') ch = ' ';
  regle();
  ecrire(nouvelle_ligne(), 0, version);
  ecrire(nouvelle_ligne(), 0, date_du_jour().c_str());
  ecrire(nouvelle_ligne(), 0, titre_chart().c_str());
  const tOnOff set = Config.get<tOnOff>(cfg::OnOffEcran);
  for (int c = 0; c < kNbVoiesPapier; ++c) {
    if (c < 36 && !input_exists(c)) continue;
    if (!TST_B_ONOFF(set, unsigned(c))) continue;
    uint8_t* l = nouvelle_ligne();
    ecrire(l, 0, Mess_Voie(c).c_str());
    if (l) l[4] = kRegleVert;
    ecrire(l, 6, cfg::NomVoie.text(size_t(c)).c_str());
  }
  regle();
  BlocTitreEnCours.store(1, rlx);
  imprimer(4, 13);
  return 0;
}

int IMPRIME_BLOC_TEXTE(const std::string& texte) {
  if (!tete_libre()) return 3;
  attendre_tick_tete();
  vider();
  const std::string t = texte.substr(0, 124);
  ecrire(nouvelle_ligne(), 0, t.c_str());
  BlocTitreEnCours.store(0, rlx);
  imprimer(4, 13);
  return 0;
}

namespace {
// A value text without its padding.
std::string texte_valeur(double v, int c) {
  char t[64];
  CALCUL_MESSAGE(t, sizeof t, v, c, 1);
  std::string s = t;
  s.erase(0, s.find_first_not_of(' '));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

int IMPRIME_BORNES() {
  attendre_tick_tete();
  vider();
  // One line per charted channel: its low limit at its zone's lower edge,
  // its high limit ending at the upper edge, its label between them.
  // The main thread publishes the layout, so it reads its own latest copy.
  const PaperLayout& zones = LayoutPapier.published();
  for (int k = 0; k < kNbVoiesPapier && NoVoiesON[k] != 255; ++k) {
    const int c = NoVoiesON[k];
    if (c < 0 || c >= kNbVoiesPapier) continue;
    uint8_t* l = nouvelle_ligne();
    if (!l) break;
    // 8 dots a millimetre, 16 dots a character.
    const int bas = std::clamp(zones.PosEcrMin[c] / 2, 0, kCarLigneTexte - 1);
    const int haut = std::clamp(zones.PosEcrMax[c] / 2, bas + 1, kCarLigneTexte);
    const std::string mn = texte_valeur(load_relaxed(MinVoie[c]), c);
    const std::string mx = texte_valeur(load_relaxed(MaxVoie[c]), c);
    const std::string nom = Mess_Voie(c);
    ecrire(l, bas, mn.c_str());
    const int fin_mn = bas + int(mn.size());
    const int col_mx = std::max(haut - int(mx.size()), fin_mn + 1);
    ecrire(l, col_mx, mx.c_str());
    const int col_nom = (bas + haut - int(nom.size())) / 2;
    if (col_nom > fin_mn && col_nom + int(nom.size()) < col_mx) ecrire(l, col_nom, nom.c_str());
  }
  if (lignes == 0) return 3;
  BlocTitreEnCours.store(0, rlx);
  Inc_Point.store(1, rlx);  // the first row is a new one, not the chart's last line again
  imprimer(5, 13);
  return 0;
}
