// The memory view's cursors follow the chart's directions: with vertical
// scrolling time runs up the chart and values across it, so the time
// cursors become rows and the value cursors columns, for the lines put
// back when a cursor moves and for the mouse.
#include <vector>

#include "chart_support.h"
#include "config/modif_en.h"
#include "display/curseur.h"
#include "display/memoire.h"
#include "display/vue_memoire.h"

using namespace chart_test;

namespace {

struct Pose {
  int sx, sy, dx, dy, w, h;
};
std::vector<Pose> poses;
void noter(const tImageChart&, int sx, int sy, int dx, int dy, int w, int h) { poses.push_back({sx, sy, dx, dy, w, h}); }

TEST(CursorDirections, TimeAndValueCursorsExchangeDirectionsWhenScrollingVertically) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    regler_config({.vertical = vertical});
    demarrer({.vertical = vertical});
    ASSERT_EQ(VerticScroll != 0, vertical);
    ecran_put_hook = noter;
    VueMemoireActive = 1;
    Entree_Courante = 0;
    TypeCurseur = 0;
    CursRetX[0] = 100;
    CursRetY[0] = 250;
    const int s = TabEcranLCD[EcranLCD[0]], hz = HautEcranLCD[EcranLCD[0]];
    const int p = s + hz * 250 / 1000;

    // Time cursor 0: a column horizontally, a row (counted from the bottom,
    // the oldest) vertically.
    poses.clear();
    CURSEUR_OFF(0);
    ASSERT_EQ(poses.size(), 1u);
    if (vertical) {
      const int y = ScrollY - 1 - 100;
      EXPECT_EQ(poses[0].sy, y);
      EXPECT_EQ(poses[0].dy, PosScrollY + y);
      EXPECT_EQ(poses[0].dx, PosScrollX);
      EXPECT_EQ(poses[0].w, ScrollX);
      EXPECT_EQ(poses[0].h, 1);
    } else {
      EXPECT_EQ(poses[0].sx, 100);
      EXPECT_EQ(poses[0].dx, PosScrollX + 100);
      EXPECT_EQ(poses[0].w, 1);
      EXPECT_EQ(poses[0].h, ScrollY);
    }
    // Value cursor 0: across the zone of the current channel.
    poses.clear();
    CURSEUR_OFF(2);
    ASSERT_EQ(poses.size(), 1u);
    if (vertical) {
      EXPECT_EQ(poses[0].sx, p);
      EXPECT_EQ(poses[0].dx, PosScrollX + p);
      EXPECT_EQ(poses[0].w, 1);
      EXPECT_EQ(poses[0].h, ScrollY);
    } else {
      EXPECT_EQ(poses[0].sy, p);
      EXPECT_EQ(poses[0].dy, PosScrollY + p);
      EXPECT_EQ(poses[0].w, ScrollX);
      EXPECT_EQ(poses[0].h, 1);
    }

    // The mouse places the active cursor along time or across values.
    CurseurActif = 0;
    ASSERT_EQ(SOURIS_CURSEUR_GRAPHE(PosScrollX + 30, PosScrollY + 40), 1);
    EXPECT_EQ(CursRetX[0], vertical ? ScrollY - 1 - 40 : 30);
    CurseurActif = 2;
    TypeCurseur = 1;
    const int travers = s + hz / 2;
    ASSERT_EQ(SOURIS_CURSEUR_GRAPHE(PosScrollX + (vertical ? travers : 30), PosScrollY + (vertical ? 40 : travers)), 1);
    EXPECT_EQ(CursRetY[0], (hz / 2) * 1000 / hz);
  }
  // Leave the horizontal chart the other tests expect.
  regler_config({});
  demarrer({});
  VueMemoireActive = 0;
  CurseurActif = 0;
  TypeCurseur = 0;
  ecran_put_hook = nullptr;
}

}  // namespace
