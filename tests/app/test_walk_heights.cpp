// A user's cut of the sample line wycinek.scn, offscreen: the viewer opened from the launcher in
// user mode 2 (tracks joined), tab "Komórki", the corners "L-D" and "P-G" clicked on the map,
// "Dodaj do grupy", "Usuń obiekty spoza grupy" (the rest written to scenery\!wydzielone.SCM and
// counted in the caption), "Zapisz główny plik", and the cut scenery loaded again with its joins.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "launcher/LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "ViewerWalkTest.h"

namespace {

class HeightsWalk : public ViewerWalkTest {
 protected:
  void ClickAt(TFTeren& w, double x, double z) {
    const canvas::ScreenPoint p = w.View.S(w.View.R(x, z));
    ASSERT_TRUE(w.View.OnScreen(p)) << x << " " << z;
    w.Image1MouseDown(p.x, p.y);
    w.Image1MouseUp(p.x, p.y);
  }
};

TEST_F(HeightsWalk, CornersGroupCutAndSaveOnTheSampleLine) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("wycinek", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_TRUE(w.isVisible());
  // The lock starts checked, on the page of the region tools.
  EXPECT_TRUE(w.ChBoAngle->isChecked());
  EXPECT_EQ(w.ChBoAngle->parentWidget(), w.TabSheet4);
  // Half a metre a pixel, centred on the cut.
  w.LiBoZoom->setCurrentRow(3);
  w.LiBoZoomClick();
  const auto [u, v] = w.View.R(220, 0);
  w.View.ViewCentreX = u;
  w.View.ViewCentreY = v;
  w.DrawView(true);
  w.PageControl1->setCurrentWidget(w.TabSheet4);
  w.EdSetAngle->setText("0");

  w.BuLD->click();
  ClickAt(w, 320, -50);
  w.BuPG->click();
  ClickAt(w, 120, 50);
  ASSERT_TRUE(w.View.RegionValid);
  EXPECT_NEAR(w.View.RegionCorners[0].x, 320, 3);
  EXPECT_NEAR(w.View.RegionCorners[2].z, 50, 3);
  w.BuDodajGr->click();
  w.BuUsunSpoza->click();
  const std::string caption = plat::Cp1250FromQString(w.windowTitle());
  EXPECT_EQ(caption.rfind("Zapisano i usunięto obiektów: "_cp, 0), 0u) << caption;
  ASSERT_TRUE(Exists("scenery/!wydzielone.SCM"));
  const std::string cut = Read("scenery/!wydzielone.SCM");
  for (const char* name : {" w1 ", " w5 ", " wp2 ", "sosna_z", "camera", "atmo"})
    EXPECT_NE(cut.find(name), std::string::npos) << name;
  EXPECT_EQ(cut.find(" w3 "), std::string::npos);

  w.mmZapiszClick();
  const std::string kept = Read("scenery/wycinek.scn");
  for (const char* name : {" w2 ", " w3 ", " w4 ", " wp1 ", "sosna_w", "// Tory wycinka\r\n"})
    EXPECT_NE(kept.find(name), std::string::npos) << name;
  for (const char* name : {" w1 ", " w5 ", " wp2 ", "camera"}) EXPECT_EQ(kept.find(name), std::string::npos) << name;
  // A removed include stays in the file commented out, as the scenery writes removed includes.
  const size_t tree = kept.find("sosna_z");
  ASSERT_NE(tree, std::string::npos);
  const size_t line = kept.rfind('\n', tree) + 1;
  EXPECT_EQ(kept.compare(line, 2, "//"), 0) << kept.substr(line, tree - line + 10);

  // Loaded again, the kept tracks join as they were.
  SymScenery again(nullptr, "scenery\\wycinek.scn");
  SymScenery* shown = CurrentScenery;
  CurrentScenery = &again;
  again.Load(true);
  std::vector<SymTrack*> tracks = TracksOf(*again.List(symtype::Track));
  ASSERT_EQ(tracks.size(), 3u);
  JoinAllTracks(tracks, false, 0.01);
  auto* w3 = dynamic_cast<SymTrack*>(again.List(symtype::Track)->ObjectOf("w3"));
  ASSERT_NE(w3, nullptr);
  ASSERT_NE(w3->LinkByCode(0).track, nullptr);
  ASSERT_NE(w3->LinkByCode(1).track, nullptr);
  EXPECT_EQ(w3->LinkByCode(0).track->Name(), "w2");
  EXPECT_EQ(w3->LinkByCode(1).track->Name(), "w4");
  again.Clear();
  CurrentScenery = shown;
}

}  // namespace

namespace {

// A damaged file: a track cut short, a number that is no number, a span without its points. The
// window opens on it, and the group, the cut and "Usuń" give a defined result.
TEST_F(HeightsWalk, DamagedSceneryOpensAndCutsWithoutHarm) {
  Write("scenery/zly.scn",
        "node -1 0 z1 track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n0 0 0 0\r\n"
        "0 0 0 0 0 0\r\n50 0 0 0 0\r\nendtrack\r\n"
        "node -1 0 z2 track normal 100 1.435 abc\r\n// komentarz\r\n"
        "node -1 0 zp traction x 3000\r\nendtraction\r\n"
        "node -1 0 zt triangles grass\r\nendtri\r\n");
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("zly", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  w.EdSetAngle->setText("nan");
  w.EdSetAngle->setText("1e9");
  EXPECT_TRUE(std::isfinite(w.View.RegionParams[0]));
  w.View.RegionCorners[0] = {60, 0, -10};
  w.View.RegionCorners[2] = {-10, 0, 10};
  w.View.RegionValid = true;
  w.EdSetAngle->setText("0");
  w.BuDodajGrClick();
  w.BuUsunSpozaClick();
  const std::string caption = plat::Cp1250FromQString(w.windowTitle());
  EXPECT_EQ(caption.rfind("Zapisano i usunięto obiektów: "_cp, 0), 0u) << caption;
  w.BuSkalowanieClick();
  w.Button6Click();
  w.BuVerticalClick();
  EXPECT_FALSE(w.BuVertical->isEnabled());
  w.mmZapiszClick();
  const std::string kept = Read("scenery/zly.scn");
  EXPECT_NE(kept.find(" z1 "), std::string::npos);
  EXPECT_EQ(kept.find("nan"), std::string::npos);
}

}  // namespace
