// The viewer window's group tools and the transform, run offscreen: the controls on their tabs and
// menus, "Przelicz obszary" once a showing, the areas' outlines over the map, the counts in the
// caption, and the fields that refuse what would break the scenery (a section name with a blank,
// a velocity or a shift out of range) with a message and nothing changed.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <cmath>
#include <memory>
#include <string>

#include "ViewerTestSupport.h"
#include "WindowFixture.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Symtrack.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Transformareas.h"

namespace {

std::string GrWinTrack(const std::string& name, double x1, double x2, double z) {
  return "node -1 0 " + name + " track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n" +
         std::to_string(x1) + " 0 " + std::to_string(z) + " 0\r\n0 0 0 0 0 0\r\n" + std::to_string(x2) + " 0 " +
         std::to_string(z) + " 0 0\r\nendtrack\r\n";
}

const std::string kGroupLine = GrWinTrack("a", 0, 40, 0) + GrWinTrack("b", 40, 41.5, 0) +
                               GrWinTrack("long", 0, 600, 20);

class GroupWindowTest : public TerenWindowFixture<> {
 protected:
  TFTeren& Open() { return ShowAt(20, 0); }
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::string Caption() const { return plat::Cp1250FromQString(window->windowTitle()); }
};

TEST_F(GroupWindowTest, ControlsSitOnTheirTabsAndAreasServeOnceAShowing) {
  Load(kGroupLine);
  TFTeren& w = Open();
  EXPECT_EQ(w.Button13->parentWidget(), w.TabSheet4);
  EXPECT_EQ(w.BuSptTrans->parentWidget(), w.TabSheetPunkty);
  EXPECT_EQ(w.Button27->parentWidget(), w.TaShIzol);
  EXPECT_EQ(w.BuDivide->parentWidget(), w.TaShLinie);
  EXPECT_EQ(w.BuMovedAdd->parentWidget(), w.TaShGrupy);
  EXPECT_EQ(w.Edit1->text(), "500");
  EXPECT_TRUE(w.ChBoAreas->isEnabled());
  ASSERT_TRUE(w.Button13->isEnabled());
  w.Button13->click();
  EXPECT_FALSE(w.Button13->isEnabled());
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_TRUE(w.Button13->isEnabled());

  // "Pokaż obsz.": entry 1's outline is red.
  w.View.TransformAreas.resize(3);
  viewer::SetTransformArea(w.View.TransformAreas[1], viewer::areatype::Rigid, 0, 10, -5, 5, 0, 0, 0);
  viewer::SetTransformArea(w.View.TransformAreas[2], viewer::areatype::Rigid, 10, 30, -5, 5, 0, 0, 0);
  w.ChBoAreas->click();
  const canvas::ScreenPoint corner = w.View.S(w.View.R(5, -5));
  const QRgb pixel = w.MapImage().pixel(corner.x, corner.y);
  EXPECT_EQ(qRed(pixel), 255);
  EXPECT_EQ(qGreen(pixel), 0);
}

TEST_F(GroupWindowTest, MarksEditsAndTheirCounts) {
  Load(kGroupLine);
  TFTeren& w = Open();
  w.BuMarkLong->trigger();
  EXPECT_EQ(Caption(), "Znaleziono odcinków zbyt długich: 1"_cp);
  EXPECT_EQ(Named("long")->GroupMark(), 2);
  EXPECT_TRUE(w.View.ShowGroups);
  w.BuMarkShort->click();
  EXPECT_EQ(Caption(), "Znaleziono odcinków zbyt krótkich: 1"_cp);
  EXPECT_EQ(Named("b")->GroupMark(), 2);
  EXPECT_EQ(Named("long")->GroupMark(), 0);
  w.Podniespodsypena06m->trigger();
  EXPECT_EQ(Caption(), "Zmienionych wysokości podsypki: 1"_cp);
  EXPECT_EQ(Named("b")->Texture2Value(0), 0.6);
  EXPECT_EQ(Named("b")->GroupMark(), 0);
  w.Zaznaczredukowalne1->trigger();
  EXPECT_EQ(Caption(), "Znaleziono torów redukowalnych: 3"_cp);
  w.BuMovedAdd->click();
  EXPECT_TRUE(Named("a")->flags & symflag::Moved);
  w.EdVel->setText("60");
  w.BuVelSet->click();
  EXPECT_EQ(Named("a")->Velocity(), 60);
  EXPECT_TRUE(asker.Questions().empty());
  const auto status = [&] { return plat::Cp1250FromQString(w.statusBar()->currentMessage()); };
  EXPECT_EQ(status(), "Ustaw prędkość dla grupy: zmienionych torów 3 z 3 w grupie"_cp);
  // The group is empty now: the edit says so and changes nothing.
  w.BuVelSet->click();
  EXPECT_EQ(status(), "Ustaw prędkość dla grupy: grupa jest pusta (żaden tor nie jest zaznaczony), nic nie zmieniono"_cp);
  // "Transformuj" with "Tylko grupę" and an empty moved set says so; a shift of all says how many moved.
  const SymList& tracks = *CurrentScenery->List(symtype::Track);
  for (int i = 0; i < tracks.Count(); ++i) if (auto* t = dynamic_cast<SymTrack*>(tracks.ObjectAt(i))) t->SetGroupMark(2);
  w.BuMovedDel->click();
  w.ChBoTrAll->setChecked(true);
  w.EdDz->setText("1");
  w.BuSptTrans->click();
  EXPECT_EQ(status().rfind("Nic nie przesunięto"_cp, 0), 0u) << status();
  w.ChBoTrAll->setChecked(false);
  w.EdDz->setText("1");
  w.BuSptTrans->click();
  EXPECT_EQ(status().rfind("Przesunięto obiektów: "_cp, 0), 0u) << status();
}

TEST_F(GroupWindowTest, FieldsThatWouldBreakTheSceneryAreRefused) {
  Load(kGroupLine);
  TFTeren& w = Open();
  Named("a")->SetGroupMark(2);
  w.EdIzolName->setText("KO Iz1");
  w.Button27->click();
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(Named("a")->Isolated(), "");
  EXPECT_EQ(Named("a")->GroupMark(), 2);
  w.EdVel->setText("1e308");
  w.BuVelSet->click();
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_EQ(Named("a")->Velocity(), -1);
  w.EdDx->setText("1e308");
  w.BuSptTrans->click();
  ASSERT_EQ(asker.Questions().size(), 3u);
  EXPECT_NE(asker.Questions()[2].text.find("dx"), std::string::npos);
  EXPECT_EQ(w.EdDx->text(), "1e308");  // kept for the user to mend
  EXPECT_EQ(Named("a")->point1.x.Value(), 0);
  // Junk is refused as well, naming its field; a good shift moves every track, the edits then
  // reset to "0".
  w.EdDx->setText("abc");
  w.EdDz->setText("-2,5");
  w.BuSptTrans->click();
  ASSERT_EQ(asker.Questions().size(), 4u);
  EXPECT_NE(asker.Questions()[3].text.find("\"dx\" przyjmuje liczbę od -1000000 do 1000000"_cp), std::string::npos)
      << asker.Questions()[3].text;
  EXPECT_EQ(Named("a")->point1.z.Value(), 0);
  w.EdDx->setText("0");
  w.BuSptTrans->click();
  EXPECT_EQ(asker.Questions().size(), 4u);
  EXPECT_EQ(Named("a")->point1.z.Value(), 2.5);
  EXPECT_EQ(Named("long")->point2.z.Value(), 22.5);
  EXPECT_EQ(w.EdDz->text(), "0");
  // A speed typed with a letter O for a zero is no speed: refused, not read as 6.
  w.EdVel->setText("6O");
  w.BuVelSet->click();
  ASSERT_EQ(asker.Questions().size(), 5u);
  EXPECT_NE(asker.Questions()[4].text.find("Prędkość"_cp), std::string::npos);
  EXPECT_EQ(Named("a")->Velocity(), -1);
}

}  // namespace
