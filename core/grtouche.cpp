/*
 * Turns a key code into an action according to Contexte_Touche. ACTION_TOUCHE is the entry point.
 * It handles the lock key 16, the locked keyboard and remote mode first, then picks a branch from
 * the context and calls TOUCHE_PRINCIPAL, TOUCHE_FLECHE or a context-specific handler.
 * TOUCHE_PRINCIPAL runs the menu keys through TOUCHE_MENU_PRINC and then the function-key table.
 * OnAAppuyerSurF10PuisF9 records the key sequence 2009 then 2008, and each exit from ACTION_TOUCHE
 * clears OnaEuLaRoue.
 */
#include "paper/moteur.h"
#include "acquisition/t_acquis.h"
#include "ui/t_declen.h"
#include "core/grtouche.h"

#include "acquisition/acquis.h"
#include "acquisition/xilinx.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "remote/unbuilt.h"
#include "ui/editeur.h"
#include "ui/t_entree.h"
#include "ui/t_sauve.h"
#include "ui/unbuilt.h"
#include "records/recup.h"
#include "core/depart.h"
#include "display/couleur.h"
#include "display/curseur.h"
#include "display/dessin.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "display/vue_memoire.h"
#include "paper/t_trace.h"
#include "platform/runner.h"
#include "trigger/declench.h"
#include "ui/afftxtc.h"
#include "ui/ihmvisu.h"
#include "ui/tch_fi.h"
#include "core/touche.h"
#include "core/tache.h"
#include "remote/itf_ieee.h"
#include "remote/itf_pars.h"

// Each MSG or HELP entry of messages_etat.h becomes an extern tMess declaration, which lets the
// Help_* texts be referenced below; both macros are undefined afterwards.
#define MSG(n) extern tMess n;
#define HELP(n) extern tMess n;
#include "ui/messages_etat.h"
#undef MSG
#undef HELP

// ACTION_TOUCHE has a branch for each value from 1 to 9, and one shared branch for 8 and for 10
// and above. With 0, only the lock and remote handling act on a key.
uint16_t Contexte_Touche = 0;
// ACTION_TOUCHE reads and clears this on every call, but passes it on to BOUGER_CURSEUR only in
// contexts 5 to 7.
uint8_t Bouger_Curseur = 0;

namespace {
// VerrouClavier holds this value while the keyboard is locked; any other value means unlocked.
constexpr uint16_t kVerrou = 1941;

bool verrouille() { return cfb::VerrouClavier.get() == kVerrou; }

// A function key: opens its page, or in help mode shows its help.
void touche_fonction(uint32_t code) {
  // In template mode, function keys do nothing while an acquisition runs.
  if (cfg::ModeGabarit.get() == 1 && etat_acquisition() != 0) return;
  struct Fn {
    uint32_t code;
    void (*page)();
    const tMess* help;
  };
  // Maps each code to its page and to its help text, which is null where there is none. Codes 24
  // and 1004 both open the trigger page.
  static const Fn kFn[] = {
      {1, T_MODE, &Help_Mode},         {3, T_TRACER, &Help_Tracer},       {4, T_GRAPHIQUE_PAR_TOUCHE, &Help_Graphique},
      {5, T_SORTIE, &Help_VueMemoire}, {14, APPEL_NAME_DAT, nullptr},     {15, T_MECA, nullptr},
      {17, T_ENTREE, &Help_Entrees},   {18, T_PAPIER, &Help_Papier},      {19, T_ONOFF, nullptr},
      {22, AVANCE_MOTEUR, nullptr},    {24, T_DECLEN, &Help_Declenchement}, {1004, T_DECLEN, &Help_Declenchement},
      {25, T_ETAL_TOUCHE, nullptr},    {26, T_MENU, &Help_MenuGeneral},   {27, T_COMPLET, nullptr},
      {1001, SOURIS_GAUCHE, nullptr},  {1002, SOURIS_DROITE, nullptr},
  };
  // Code 21 opens a terminal even in help mode.
  if (code == 21) {
    run_command("xterm");
    return;
  }
  if (code == 27) {
    TOUCHE_ECHAP();
    return;
  }
  for (const Fn& f : kFn) {
    if (f.code != code) continue;
    // In help mode, codes below 1000 show their help instead of the page (for example, 3 shows
    // Help_Tracer); mouse codes and 1004 always run the page.
    if (ModeAide == 1 && code < 1000) {
      AFFICH_AIDE(f.help);
      return;
    }
    f.page();
    return;
  }
}

void ligne_suivante(int sens) {
  if (LigneMax == 0) return;
  int l = PtrLigneIHM[0];
  for (int n = 0; n < LigneMax; ++n) {
    l += sens;
    if (l < 0 || l >= LigneMax) return;
    const tMess* t = pTabMesMenu[l];
    if (t && t != &M_SeparCentre) {
      PtrLigneIHM[0] = uint8_t(l);
      CALCUL_TOUCHE_MENU();
      AFF_MENU();
      return;
    }
  }
}
}  // namespace

void MODE_AIDE() {
  if (ModeAide == 1) {
    ARRET_AIDE();
    return;
  }
  AFFICH_AIDE(&Help_Aide);
}

// If the icon did not load, its size counts as 0 and the draw point is the screen centre. The
// countdown of 10000 returns to the graphics page after 10000 TST_FIN_PAGE_GARDE steps.
void AFFICH_CAFE() {
  CHARGER_ICONE(&XIconecafe);
  int w = XIconecafe.loaded() ? XIconecafe.width : 0, h = XIconecafe.loaded() ? XIconecafe.height : 0;
  AFFICH_ICONE(BLACK, &XIconecafe, (MaxEcranX - w) / 2, (MaxEcranY - h) / 2);
  FinPageGarde.store(10000);
  FLUSH_ECRAN();
}

void TOUCHE_MENU_PRINC(uint32_t code) {
  if (code == 2000 || code == 13) {
    TOUCHE_MENU(0);
  } else if (code >= 2001 && code <= 2009) {
    // Codes 2001 to 2009 pick menu keys 1 to 9; for example, 2004 calls TOUCHE_MENU(4).
    TOUCHE_MENU(int(code - 2000));
  } else if (code == 2011) {
    MODE_AIDE();
  } else if (code == 2010) {
    DEMANDE_TEMPS_BOUCLE();
  } else if (code == 3000) {
    CREE_FICHIER_BMP(0);
  }
  // 2009 sets the flag to 1 and 2008 adds bit 2, so 2009 followed by 2008 leaves 3.
  if (code == 2009) OnAAppuyerSurF10PuisF9.store(1);
  if (code == 2008) OnAAppuyerSurF10PuisF9.fetch_or(2);
}

void TOUCHE_PRINCIPAL(uint32_t code) {
  if (code == 2213) {
    // Through the end request, so that threads sleeping on it wake.
    demande_fin_programme();
    return;
  }
  if (code == 127 && Emulation.load() == 1) {
    SAUV_CONF_EMUL();
    return;
  }
  uint8_t before = OnAAppuyerSurF10PuisF9.load();
  TOUCHE_MENU_PRINC(code);
  // A key that left the flag unchanged breaks the sequence. Any other key clears it, and so does a
  // second 2008 after 3, because OR-ing 2 into 3 changes nothing.
  if (OnAAppuyerSurF10PuisF9.load() == before) OnAAppuyerSurF10PuisF9.store(0);
  touche_fonction(code);
}

void TOUCHE_FLECHE(uint32_t code) {
  if (ModeAide == 1) return;
  if (code == 2104) {
    INC_TOUCHE();
  } else if (code == 2105 || code == 1004) {
    DEC_TOUCHE();
  } else if (Contexte_Touche == 2 && code == 2103) {
    ligne_suivante(1);
  } else if (Contexte_Touche == 2 && code == 2100) {
    ligne_suivante(-1);
  } else if (code == 2101 || code == 2102) {
    const DescMenu* d = item_selectionne();
    // The coefficient keys act only on a selected item whose low six type bits are 17 or 18.
    if (d && ((d->type & 0x3F) == 17 || (d->type & 0x3F) == 18)) {
      if (code == 2101)
        MOD_COEFF_GAUCHE();
      else
        MOD_COEFF_DROITE();
    }
  }
}

void ACTION_TOUCHE(uint32_t code) {
  uint8_t bouger = Bouger_Curseur;
  Bouger_Curseur = 0;
  INIT_LUMIERE();
  if (code == 16) {
    if (verrouille()) {
      cfb::VerrouClavier.set(0);
      if (etat_acquisition() != 0 && (cfg::ModeMemoire.get() == 1 || cfg::ModeFichier.get() == 1))
        MENU_ABORT_ACQUISITION();
      else
        T_ENTREE();
    } else {
      cfb::VerrouClavier.set(kVerrou);
      if (Contexte_Touche != 5) AFFICHE_BLOCAGE_CLAVIER();
    }
    // Saves the new lock state at once.
    cfb::VerrouClavier.save_all();
    OnaEuLaRoue = 0;
    return;
  }
  // While locked, only paper advance (22) acts.
  if (verrouille()) {
    if (code == 22) AVANCE_MOTEUR();
    OnaEuLaRoue = 0;
    return;
  }
  if (Remote.load() == 1) {
    if (BlocClavRS232.load() == 0) {
      if (code == 2000)
        RECEP_LOC();
      else if (code == 1001 || code == 1002)
        SOURIS_MENU(code == 1002);
      else if (code == 22)
        AVANCE_MOTEUR();
    }
    OnaEuLaRoue = 0;
    return;
  }
  // Handlers may open pages that change Contexte_Touche, so the branch is chosen on the value at
  // entry.
  const uint16_t ctx = Contexte_Touche;
  if (ctx == 1) {
    FERME_EDITEUR();
    if (code == 2000 && AppelVersionTotal.load() != 0)
      AFFICH_CAFE();
    else
      TOUCHE_PRINCIPAL(code);
  } else if (ctx == 2) {
    REAFFICHE_WARNING();
    TOUCHE_PRINCIPAL(code);
    // In context 2 a code runs both paths; for example, 1004 opens the trigger page and also calls
    // DEC_TOUCHE.
    TOUCHE_FLECHE(code);
  } else if (ctx == 3) {
    REAFFICHE_WARNING();
    if (ModeAide != 1) APPEL_CARAC(uint16_t(code));
    TOUCHE_PRINCIPAL(code);
  } else if (ctx == 4) {
    REAFFICHE_WARNING();
    if (ModeAide != 1 && (code == 2103 || code == 2104))
      DEFILE_FICHIERS(1);
    else if (ModeAide != 1 && (code == 2100 || code == 2105 || code == 1004))
      DEFILE_FICHIERS(-1);
    else
      TOUCHE_PRINCIPAL(code);
  } else if (ctx >= 5 && ctx <= 7) {
    EFFACE_IMAGE_MESSAGE();
    if (code == 1005) CHANGE_TYPE_POINTEUR();
    // When CURSEUR_ROUE takes the code, the main and arrow handling are skipped.
    if (!CURSEUR_ROUE(uint16_t(code))) {
      TOUCHE_PRINCIPAL(code);
      TOUCHE_FLECHE(code);
    }
    BOUGER_CURSEUR(bouger);
  } else if (ctx == 8 || ctx >= 10) {
    REAFFICHE_WARNING();
    // Context 8 gets only function key 3 and the menu keys, not TOUCHE_PRINCIPAL, so 2213 and the
    // other function keys do nothing there.
    if (ctx == 8) {
      if (code == 3) T_TRACER();
      TOUCHE_MENU_PRINC(code);
      TOUCHE_FLECHE(code);
    }
    if (code == 1001)
      SOURIS_GAUCHE();
    else if (code == 1002)
      SOURIS_DROITE();
    else if (code == 2000 && ctx != 8)
      TOUCHE_MENU(0);
  } else if (ctx == 9) {
    REAFFICHE_WARNING();
    TOUCHE_PRINCIPAL(code);
  }
  OnaEuLaRoue = 0;
}
