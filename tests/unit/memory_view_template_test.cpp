// The go/no-go template drawn over the memory view: both limits of every
// channel of the template set in the template colour, broken where a column
// is inactive, and nothing when no template is in use.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart_support.h"
#include "display/vue_memoire.h"
#include "trigger/gabarit.h"

using namespace chart_test;

namespace {

constexpr uint32_t kCouleurGabarit = 0xFC00;

class MemoryViewTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    regler_config({});
    demarrer({});
    onoff_change(cfg::OnOffEcran, 1, true);
    tOnOff g{};
    AJOUT_ONOFF(g, 1);
    cfg::OnOffGabarit.set(g);
    cfg::CouleurGabarit.set(kCouleurGabarit);
    // Columns 0..99 inactive, then a band 20000..40000.
    for (int i = 0; i < kNbColGabarit; ++i) {
      TabGabarit[i][0] = i < 100 ? kGabaritInactif : 20000;
      TabGabarit[i][1] = i < 100 ? kGabaritInactif : 40000;
    }
    GabaritCharge = 1;
    AffGabarit = 1;
  }
  void TearDown() override {
    GabaritCharge = 0;
    AffGabarit = 0;
  }
  // Draws into the picture and puts it on the captured screen.
  void dessiner() {
    RESET_VECTEUR_ECRAN();
    RESET_ANCIENNE_VALEUR_GRAPHE();
    TRACER_GABARIT_VUE();
    ecran_put_image(vecteur_scroll, 0, 0, PosScrollX, PosScrollY, ScrollX, ScrollY);
  }
  // Picture column showing template entry e (drawn from the right edge).
  static int colonne(int e) {
    const int largeur = std::min(NbLigneReticScroll, int(ScrollX));
    const int x = (e * NbLigneReticScroll + kNbColGabarit - 1) / kNbColGabarit;
    EXPECT_LT(x, largeur);
    return x;
  }
  static uint32_t pixel(int e, int p) { return ecran.pixel(colonne(e), p); }
  static int compter(int e) {
    int n = 0;
    for (int p = 0; p < HauteurGraphTot; ++p) n += pixel(e, p) == kCouleurGabarit;
    return n;
  }
};

TEST_F(MemoryViewTemplate, BothLimitsOfTheTemplateChannelInItsColour) {
  dessiner();
  ASSERT_GT(NbLigneReticScroll, 0);
  for (int e : {100, 300, 500, 900}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(pixel(e, position(1, 20000)), kCouleurGabarit);
    EXPECT_EQ(pixel(e, position(1, 40000)), kCouleurGabarit);
    EXPECT_EQ(compter(e), 2);  // one dot per limit on a flat band
  }
  for (int e : {0, 50, 98}) EXPECT_EQ(compter(e), 0) << e;  // inactive columns
}

TEST_F(MemoryViewTemplate, AStepOfTheLimitIsJoined) {
  for (int i = 500; i < kNbColGabarit; ++i) TabGabarit[i][1] = 60000;
  dessiner();
  const int x = colonne(500);
  int n = 0;
  for (int p = position(1, 60000); p <= position(1, 40000); ++p) n += ecran.pixel(x, p) == kCouleurGabarit;
  EXPECT_EQ(n, position(1, 40000) - position(1, 60000) + 1);
}

TEST_F(MemoryViewTemplate, NothingWithoutATemplateInUse) {
  for (int cas = 0; cas < 3; ++cas) {
    SetUp();
    if (cas == 0) AffGabarit = 0;
    if (cas == 1) GabaritCharge = 0;
    if (cas == 2) cfg::OnOffGabarit.set(tOnOff{});
    dessiner();
    for (int e : {100, 500, 900}) EXPECT_EQ(compter(e), 0) << cas << " " << e;
  }
}

}  // namespace
