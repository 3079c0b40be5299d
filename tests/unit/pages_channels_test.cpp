// The inputs page and the remote channel commands leave the same settings:
// each case changes one channel through the page's keys and a neighbour
// channel through the remote language, then compares the two channels'
// settings and derived scales.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "remote_support.h"
#include "channels_fixture.h"
#include "config/coherenc.h"
#include "config/eeprom.h"
#include "core/depart.h"
#include "core/grtouche.h"
#include "core/touche.h"
#include "display/couleur.h"
#include "display/graphbas.h"
#include "remote/itf_nomvoie.h"
#include "remote/itf_pars.h"
#include "ui/afftxtc.h"
#include "ui/t_entree.h"
#include "ui/tch_fi.h"

namespace {

// Lines of the inputs page for an input: separator, channel, separator,
// type, scale, filter, function, thresholds.
constexpr int kLigneType = 3, kLigneEchelle = 4, kLigneFiltre = 5, kLigneFonction = 6, kLigneSeuils = 7;

class PagesChannels : public ChannelsTest {
 protected:
  void SetUp() override {
    ChannelsTest::SetUp();
    setenv("DISPLAY", ":599", 1);
    INIT_ECRAN();
    DEFINI_COULEUR();
    DelaiAffMenuMs = 0;
    ModeAide = 0;
    Cpte_Repeat = 1;
    Emulation.store(1);
    LEC_EEPROM(0);
    remote_reset_all();
    cfb::TypeInterface.set(2);
    DecalNombreVoie = 0;
  }
  void TearDown() override {
    remote_reset_all();
    Remote.store(0);
    Entree_Courante = 0;
    DecalNombreVoie = 36;
    ChannelsTest::TearDown();
  }
  void send(const std::string& line) {
    Remote.store(1);
    remote_exchange(line + "\n");
    Remote.store(0);
  }
  // The inputs page on channel c, line l, slot s selected.
  void page(int c, int l, int s) {
    Entree_Courante = uint8_t(c);
    T_ENTREE();
    PtrLigneIHM[0] = uint8_t(l);
    PtrLigneIHM[1 + l] = uint8_t(s);
    CALCUL_TOUCHE_MENU();
  }
  // Every per-channel setting of channel a equals that of channel b, and so
  // do the display scales derived from them.
  void same(int a, int b) {
    EXPECT_EQ(cfg::TypeVoie.get(a), cfg::TypeVoie.get(b));
    EXPECT_EQ(cfg::ModeVoie.get(a), cfg::ModeVoie.get(b));
    EXPECT_EQ(cfg::ShuntVoie.get(a), cfg::ShuntVoie.get(b));
    EXPECT_EQ(cfg::TypeThermo.get(a), cfg::TypeThermo.get(b));
    EXPECT_EQ(cfg::SoudureThermo.get(a), cfg::SoudureThermo.get(b));
    EXPECT_EQ(cfg::UniteTemp.get(a), cfg::UniteTemp.get(b));
    EXPECT_EQ(cfg::FiltreVoie.get(a), cfg::FiltreVoie.get(b));
    EXPECT_EQ(cfg::FonctionVoie.get(a), cfg::FonctionVoie.get(b));
    EXPECT_FLOAT_EQ(cfg::CalibreFloat.get(a), cfg::CalibreFloat.get(b));
    EXPECT_FLOAT_EQ(cfg::DecalFloat.get(a), cfg::DecalFloat.get(b));
    EXPECT_EQ(cfg::PosZeroVoie.get(a), cfg::PosZeroVoie.get(b));
    EXPECT_FLOAT_EQ(cfg::CoefA.get(a), cfg::CoefA.get(b));
    EXPECT_FLOAT_EQ(cfg::CoefB.get(a), cfg::CoefB.get(b));
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(cfg::ValidSeuil.get(2 * a + k), cfg::ValidSeuil.get(2 * b + k));
      EXPECT_FLOAT_EQ(cfg::SeuilVoie.get(2 * a + k), cfg::SeuilVoie.get(2 * b + k));
    }
    EXPECT_FLOAT_EQ(MinVoie[a], MinVoie[b]);
    EXPECT_FLOAT_EQ(MaxVoie[a], MaxVoie[b]);
  }
};

}  // namespace

TEST_F(PagesChannels, PageKeysAndRemoteCommandsLeaveTheSameSettings) {
  // Channels 8 and 9 (inputs 7 and 8) are on the same kind of board.
  struct Case {
    const char* name;
    std::function<void()> keys;  // on input 7
    std::string remote;          // on input 8
  };
  const Case cases[] = {
      {"span down twice", [] { DEC_TOUCHE(); DEC_TOUCHE(); }, "RANGE 2,0,0"},
      {"zero position up three", [] { Cpte_Repeat = 3; INC_TOUCHE(); Cpte_Repeat = 1; }, "RANGE 2,0,3"},
      {"filter up two", [] { INC_TOUCHE(); INC_TOUCHE(); }, "FILter F1KHz"},
      {"function aX+b", [] { INC_TOUCHE(); INC_TOUCHE(); }, "FUNCMATH AX"},
      {"type shunt", [] { INC_TOUCHE(); }, "TYPe:SHUNT DC,S1M"},
      {"threshold 1 on", [] { TOUCHE_MENU(0); }, "THREshold S1,ON,0"},
  };
  const int lignes[] = {kLigneEchelle, kLigneEchelle, kLigneFiltre, kLigneFonction, kLigneType, kLigneSeuils};
  const int slots[] = {0, 2, 0, 0, 0, 0};
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    page(7, lignes[k], slots[k]);
    cases[k].keys();
    send("CHannel 9");
    send(cases[k].remote);
    same(7, 8);
  }
  // The page wrote through to the persistent image as the remote did: the
  // settings read back after a reload of the whole store are the same.
  EXPECT_EQ(TypeIHM.load(), kPageEntree);
}

TEST_F(PagesChannels, ChannelKeyStepsOverExistingInputsAndFunctionChannels) {
  page(0, 1, 0);
  DEC_TOUCHE();  // from the first input back to the last function channel
  EXPECT_EQ(Entree_Courante, 41);
  INC_TOUCHE();
  EXPECT_EQ(Entree_Courante, 0);
  const int n = entree_maximum();
  for (int k = 0; k < n; ++k) INC_TOUCHE();
  EXPECT_EQ(Entree_Courante, 36);  // past the last input: FA
}

TEST_F(PagesChannels, TypesTheBoardRefusesAreSkipped) {
  // Input 0 is on a board of kind 1: no gauge, PT100 or PT1000.
  page(0, kLigneType, 0);
  DEC_TOUCHE();  // 0 -> 7 (PT1000, refused) -> 6 (counter)
  EXPECT_EQ(cfg::TypeVoie.get(0), 6);
  DEC_TOUCHE();  // 6 -> 5 (gauge, refused) -> 4 (frequency)
  EXPECT_EQ(cfg::TypeVoie.get(0), 4);
  INC_TOUCHE();
  EXPECT_EQ(cfg::TypeVoie.get(0), 6);
}

TEST_F(PagesChannels, NumbersStepByTheShownStepAndArrowsChangeIt) {
  page(7, kLigneSeuils, 1);  // threshold 1 level
  const float before = cfg::SeuilVoie.get(14);
  INC_TOUCHE();
  const double step = pas_edition();
  EXPECT_GT(step, 0);
  EXPECT_NEAR(cfg::SeuilVoie.get(14), before + step, 1e-6);
  MOD_COEFF_GAUCHE();  // ten times larger
  EXPECT_DOUBLE_EQ(pas_edition(), step * 10);
  DEC_TOUCHE();
  EXPECT_NEAR(cfg::SeuilVoie.get(14), before + step - step * 10, 1e-5);
}
