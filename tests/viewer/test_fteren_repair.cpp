// The viewer window's repairs, run offscreen: a switch whose handle moved is rebuilt through the
// picking's hook, "Zapamiętaj kąt" turns the region and shows the angle on "Komórki", "Szukaj"
// selects and centres or says what it did not find, the coordinates copied and pasted, the
// ballast removed, and "Zmień INC" taking only a catalogue answer inside the root, for the
// include it was asked about.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "ViewerTestSupport.h"
#include "WindowFixture.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"

namespace {

std::string RwTrack(const std::string& name, const std::string& kind, const std::string& p1, const std::string& p2,
                    const std::string& branch = "") {
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" + p1 +
         " 0\r\n0 0 0\r\n0 0 0\r\n" + p2 + " 0\r\n0\r\n" + branch + "endtrack\r\n";
}

class RepairWindowTest : public TerenWindowFixture<> {
 protected:
  void SetUp() override {
    TerenWindowFixture::SetUp();
    savedChoice = Faces().chooseCatalogueObject;
  }
  void TearDown() override {
    Faces().chooseCatalogueObject = savedChoice;
    TerenWindowFixture::TearDown();
  }
  TFTeren& Open() { return ShowAt(0, 0); }
  void Click(double x, double z) {
    const canvas::ScreenPoint p = window->View.S(window->View.R(x, z));
    window->Image1MouseDown(p.x, p.y);
    window->Image1MouseUp(p.x, p.y);
  }
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  void Join() { JoinAllTracks(TracksOf(*scenery->List(symtype::Track)), false, 0.01); }
  std::function<std::string(const std::string&)> savedChoice;
};

}  // namespace

// A handle of a switch moved by "Ustaw punkt": the switch is rebuilt on the 190 m turnout, its
// branch on the side the moved end now lies, and the track at its branch end follows.
TEST_F(RepairWindowTest, MovedSwitchHandleRebuildsTheSwitch) {
  Load(RwTrack("w", "switch", "0 0 0", "27.138 0 0", "0 0 0 0\r\n9 0 0\r\n-9 0 0.5\r\n27 0 -2 0\r\n0\r\n") +
       RwTrack("b", "normal", "27 0 -2", "60 0 -6"));
  Join();
  TFTeren& w = Open();
  viewer::ViewerSelection.Set(viewer::Held::Track, Named("w"), CurrentScenery);
  w.RaGrPointSetItems[7]->setChecked(true);  // Point4
  w.BuPointSetClick();
  Click(27, 3);
  SymTrack& sw = *Named("w");
  EXPECT_NEAR(sw.Point(4).x, 27.03637825, 1e-9);
  EXPECT_NEAR(sw.Point(4).z, 1.83482, 1e-9);
  EXPECT_EQ(Named("b")->point1.Point(), sw.Point(4).Point());
  EXPECT_EQ(sw.point2.Point(), SymPoint(27.138, 0, 0));
}

TEST_F(RepairWindowTest, AngleSearchCopyPasteAndBallast) {
  Load(RwTrack("a", "normal", "0 0 0", "10 0 10") + RwTrack("none", "normal", "0 0 50", "5 0 50"));
  TFTeren& w = Open();
  viewer::ViewerSelection.Set(viewer::Held::Track, Named("a"), CurrentScenery);
  w.ChBoAngle->setChecked(false);
  w.BuAngleSet->click();
  EXPECT_TRUE(w.ChBoAngle->isChecked());
  EXPECT_EQ(w.EdSetAngle->text(), "45");
  EXPECT_NEAR(w.View.RegionParams[0], std::numbers::pi / 4, 1e-12);
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet4);

  w.EdSearch->setText("  nic ");
  w.BuSearch->click();
  EXPECT_EQ(w.windowTitle(), "Nie znaleziono toru: nic");
  w.EdSearch->setText("A");
  w.BuSearch->click();
  EXPECT_EQ(viewer::SelectedTrack, Named("a"));
  EXPECT_EQ(w.View.ViewCentreX, Named("a")->MapPoints()[2]);

  w.ButtonCopy->click();
  viewer::ViewerSelection.Set(viewer::Held::Track, Named("none"), CurrentScenery);
  w.ButtonPaste->click();
  EXPECT_EQ(Named("a")->point2.Point(), SymPoint(10, 0, 10));
  SymTrack* copy = nullptr;
  for (int i = 0; i < scenery->List(symtype::Track)->Count(); ++i)
    if (scenery->List(symtype::Track)->ObjectAt(i) != Named("a")) copy = dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectAt(i));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "a");
  EXPECT_EQ(copy->point2.Point(), SymPoint(10, 0, 10));

  viewer::ViewerSelection.Set(viewer::Held::Track, Named("a"), CurrentScenery);
  w.Button25->trigger();
  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
  std::string text;
  plat::ReadWholeFile(dir / "scenery" / "test.scn", text);
  EXPECT_NE(text.find("rail 4 none 1 0.2 1.5"), std::string::npos) << text;
}

// "Zmień INC": an answer leaving the root is not taken; an answer that comes after the scenery
// went is dropped (the include is gone with it); a sound answer becomes the include's file.
TEST_F(RepairWindowTest, CatalogueChoiceStaysInsideTheRootAndWithItsScenery) {
  testing_support::WriteFile(dir / "scenery" / "obj" / "nowy.inc", "");
  Load("include obj/stary.inc 1 0 1 0 end\r\n");
  TFTeren& w = Open();
  SymInclude* inc = First<SymInclude>(symtype::Include);
  ASSERT_NE(inc, nullptr);
  viewer::ViewerSelection.Set(viewer::Held::Item, inc, CurrentScenery);
  Faces().chooseCatalogueObject = [](const std::string&) { return std::string("../../poza.inc"); };
  w.BuIncSel->click();
  EXPECT_EQ(inc->GetParameter(0), "obj/stary.inc");
  Faces().chooseCatalogueObject = [](const std::string& asked) {
    EXPECT_EQ(asked, "obj/stary.inc");
    return std::string("obj/nowy.inc");
  };
  w.BuIncSel->click();
  EXPECT_EQ(inc->GetParameter(0), "obj/nowy.inc");
  EXPECT_TRUE(inc->IsModified());
  Faces().chooseCatalogueObject = [this](const std::string&) {
    CurrentScenery = scenery.get();
    scenery->Clear();
    return std::string("obj/nowy.inc");
  };
  // The answer finds no include to take it (the sanitizer build would see a freed one used).
  w.BuIncSel->click();
  viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
  EXPECT_TRUE(asker.Questions().empty());
}
