// The viewer window's isolated sections, group marking, memory point, keys, wheel and scroll bar,
// run offscreen: "Wyszukaj" and the ticks, the menu item that makes switch isolations and writes
// the isolation list (a refused write is told), the marking rows through the click, the groups
// cleared, "M:=P" and "P:=M" by their keys, the key preview beside an edit, the wheel over the
// map and the scroll bar.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <filesystem>

#include "ViewerTestSupport.h"
#include "WindowFixture.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"

namespace fs = std::filesystem;

namespace {

std::string IsolWinTrack(const std::string& name, const std::string& kind, double x1, double x2, const std::string& tail) {
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         std::to_string(x1) + " 0 0 0\r\n0 0 0\r\n0 0 0\r\n" + std::to_string(x2) + " 0 0 0\r\n0\r\n" + tail +
         "endtrack\r\n";
}

// a -- KO_3 -- b -- c along x, KO_3 in group KO_Ig1 with its neighbours; a far track of KO_It1.
const std::string kIsolLine =
    IsolWinTrack("a", "normal", 0, 40, "isolated KO_Ig1\r\n") +
    "node -1 0 KO_3 track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n40 0 0 0\r\n0 0 0\r\n"
    "0 0 0\r\n70 0 0 0\r\n0\r\n40 0 0 0\r\n0 0 0\r\n0 0 0\r\n70 0 3 0\r\n0\r\nisolated KO_Ig1\r\nendtrack\r\n" +
    IsolWinTrack("b", "normal", 70, 110, "isolated KO_Ig1\r\n") + IsolWinTrack("c", "normal", 110, 150, "isolated KO_Ig1\r\n") +
    IsolWinTrack("far", "normal", 9000, 9040, "isolated KO_It1\r\n") +
    "node -1 0 none triangles grass\r\n0 0 20 0 1 0 0 0 end\r\n10 0 20 0 1 0 1 0 end\r\n0 0 40 0 1 0 0 2\r\nendtri\r\n";

class IsolWindowTest : public TerenWindowFixture<> {
 protected:
  // The window shown at zoom row 6 (8 pixels a metre), centred on x = 75.
  TFTeren& Open() { return ShowAt(75, 0); }
  void Click(double x, double z) {
    const canvas::ScreenPoint p = window->View.S(window->View.R(x, z));
    window->Image1MouseDown(p.x, p.y);
    window->Image1MouseUp(p.x, p.y);
  }
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  void Join() { JoinAllTracks(TracksOf(*scenery->List(symtype::Track)), false, 0.01); }
  // A key pressed on the focused control (the window without one), as the user types it; true
  // when something took it.
  bool Key(const QString& text) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, text);
    return QApplication::sendEvent(focus, &e);
  }
};

}  // namespace

// "Wyszukaj" lists the sections of the tracks in view; a tick colours every track of its section
// and turns the group colours on; the untick takes the marks.
TEST_F(IsolWindowTest, SearchListsTheSectionsInViewAndATickColoursOne) {
  Load(kIsolLine);
  TFTeren& w = Open();
  EXPECT_EQ(w.PageControl1->tabText(w.PageControl1->indexOf(w.TaShIzol)), "Izolow.");
  w.BuIsolFind->click();
  ASSERT_EQ(w.ChLiBoIsol->count(), 1);
  QListWidgetItem* item = w.ChLiBoIsol->item(0);
  EXPECT_EQ(item->text(), "KO_Ig1");
  item->setCheckState(Qt::Checked);
  EXPECT_TRUE(w.View.ShowGroups);
  for (const char* n : {"a", "KO_3", "b", "c"}) EXPECT_EQ(Named(n)->GroupMark(), 1) << n;
  EXPECT_EQ(Named("far")->GroupMark(), 0);
  item->setCheckState(Qt::Unchecked);
  for (const char* n : {"a", "KO_3", "b", "c"}) EXPECT_EQ(Named(n)->GroupMark(), 0) << n;
}

// The menu item makes the switch isolation, spreads it along the group, shows the counts in the
// caption and writes the isolation list sorted with CR LF, keeping what the file held.
TEST_F(IsolWindowTest, MenuItemMakesSwitchIsolationsAndWritesTheList) {
  Load(kIsolLine);
  Join();
  testing_support::WriteFile(dir / "izolacje.txt", "ZZ_Iz1=ZZ_Ig1\r\nsome junk\r\n");
  TFTeren& w = Open();
  ASSERT_NE(w.mmOperacje, nullptr);
  EXPECT_EQ(w.mmOperacje->menuAction()->objectName(), "mmOperacje");
  w.RozjazdowIzolacja1->trigger();
  for (const char* n : {"a", "KO_3", "b", "c"}) EXPECT_EQ(Named(n)->Isolated(), "KO_Iz3") << n;
  EXPECT_EQ(w.windowTitle().toStdString(), "Dodane: 4, bez zmian: 0, konflikty: 0");
  EXPECT_TRUE(w.View.ShowGroups);
  std::string list;
  ASSERT_TRUE(plat::ReadWholeFile(dir / "izolacje.txt", list));
  EXPECT_EQ(list, "KO_Iz3=KO_Ig1\r\nsome junk\r\nZZ_Iz1=ZZ_Ig1\r\n");
  EXPECT_TRUE(asker.Questions().empty());
}

// A list that cannot be written is told; the tracks keep their new isolations in memory.
TEST_F(IsolWindowTest, RefusedListWriteIsTold) {
  Load(kIsolLine);
  fs::create_directories(dir / "izolacje.txt");
  TFTeren& w = Open();
  w.RozjazdowIzolacja1Click();
  EXPECT_EQ(Named("KO_3")->Isolated(), "KO_Iz3");
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("izolacje.txt"), std::string::npos);
}

// Rows of "Rodzaj zaznaczania" through the click: "Grupa rozlewna" colours the joined line;
// "Ciągu torów prostych" shows the run's direction while "Blokada" is off; on the triangle layer
// a picked node is not walked; "Skasuj informacje o grupach" (button and menu) clears all.
TEST_F(IsolWindowTest, MarkingRowsThroughTheClick) {
  Load(kIsolLine);
  Join();
  TFTeren& w = Open();
  w.RaGrMarkItems[2]->click();
  EXPECT_EQ(w.View.MarkMode, 2);
  Click(120, 0);  // c's first inner point lies at x = 123.3: near enough
  EXPECT_EQ(viewer::SelectedTrack, Named("c"));
  for (const char* n : {"a", "KO_3", "b", "c"}) EXPECT_EQ(Named(n)->GroupMark(), 2) << n;
  EXPECT_TRUE(w.View.ShowGroups);
  w.BuNoGroup->click();
  for (const char* n : {"a", "KO_3", "b", "c"}) EXPECT_EQ(Named(n)->GroupMark(), 0) << n;
  EXPECT_FALSE(w.View.ShowGroups);
  EXPECT_EQ(w.View.MarkMode, 0);
  EXPECT_TRUE(w.RaGrMarkItems[0]->isChecked());

  w.ChBoAngle->setChecked(false);
  w.RaGrMarkItems[4]->click();
  Click(120, 0);
  EXPECT_EQ(Named("b")->GroupMark(), 2);
  EXPECT_EQ(w.EdSetAngle->text().toStdString(), "90");
  w.mmgSkasuj->trigger();
  EXPECT_EQ(Named("b")->GroupMark(), 0);

  // Triangles: the node picked is no track.
  w.RaGrMarkItems[2]->click();
  w.mmWarstwaClick(2);
  Click(3, 25);
  ASSERT_NE(dynamic_cast<SymTriangles*>(viewer::SelectedTrack), nullptr);
  for (const char* n : {"a", "KO_3", "b", "c"}) EXPECT_EQ(Named(n)->GroupMark(), 0) << n;
}

// '+' remembers Point2 of the picked track, '-' puts it into Point1 of another; the hint shows
// the point and "P:=M" serves once. '1'..'4' pick the handle rows and are taken; beside a focused
// edit every key is the edit's; 'm' arms "Ustaw punkt" and goes on; 'G' and 'g' choose whether a
// tile present is fetched again.
TEST_F(IsolWindowTest, KeysOfTheMemoryPointAndTheHandleRows) {
  Load(kIsolLine);
  TFTeren& w = Open();
  w.activateWindow();
  w.PageControl1->setCurrentWidget(w.TabSheetPunkty);
  w.BuPointSet->setFocus();
  QApplication::processEvents();

  EXPECT_TRUE(Key("2"));
  EXPECT_TRUE(w.RaGrPointSetItems[3]->isChecked());
  Click(120, 0);
  ASSERT_EQ(viewer::SelectedTrack, Named("c"));
  EXPECT_TRUE(Key("+"));
  EXPECT_EQ(w.View.MemoryPoint, SymPoint(150, 0, 0));
  EXPECT_EQ(w.BuMem->toolTip().toStdString(), "x=150, y=0, z=0");
  EXPECT_TRUE(w.BuSet->isEnabled());
  Click(3000, 3000);  // nothing within reach: the selection goes
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
  EXPECT_TRUE(Key("-"));  // P:=M needs a selection: nothing
  EXPECT_TRUE(w.BuSet->isEnabled());
  Click(13.3, 0);
  ASSERT_EQ(viewer::SelectedTrack, Named("a"));
  EXPECT_TRUE(Key("1"));
  EXPECT_TRUE(w.RaGrPointSetItems[0]->isChecked());
  EXPECT_TRUE(Key("-"));
  EXPECT_EQ(Named("a")->point1.Point(), SymPoint(150, 0, 0));
  EXPECT_TRUE(Named("a")->IsModified());
  EXPECT_FALSE(w.BuSet->isEnabled());
  EXPECT_EQ(viewer::MemoryTrack, nullptr);

  EXPECT_TRUE(Key("3"));
  EXPECT_TRUE(w.RaGrPointSetItems[4]->isChecked());
  EXPECT_TRUE(Key("4"));
  EXPECT_TRUE(w.RaGrPointSetItems[7]->isChecked());
  EXPECT_FALSE(w.FormKeyPress('m'));
  EXPECT_EQ(w.PointSetMode, viewer::pointset::Point4);
  EXPECT_TRUE(w.FormKeyPress('G'));
  EXPECT_TRUE(w.ForceTileDownload);
  EXPECT_TRUE(w.FormKeyPress('g'));
  EXPECT_FALSE(w.ForceTileDownload);

  // Typing '4' into "Kierunek" types a 4 and picks no row.
  w.RaGrPointSetItems[0]->setChecked(true);
  w.EdSetAngle->clear();
  w.EdSetAngle->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), w.EdSetAngle);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4");
  QApplication::sendEvent(w.EdSetAngle, &press);
  EXPECT_EQ(w.EdSetAngle->text(), "4");
  EXPECT_TRUE(w.RaGrPointSetItems[0]->isChecked());
}

// The wheel forward zooms in about the pointer (the map point under it stays); on the last row
// it changes nothing; with Ctrl it pans north-south, with Shift east-west. The scroll bar moves
// the centre by 1024 units a step.
TEST_F(IsolWindowTest, WheelAndScrollBar) {
  Load(kIsolLine);
  TFTeren& w = Open();
  QWidget* image = w.findChild<QWidget*>("Image1");
  ASSERT_NE(image, nullptr);
  const int px = w.View.HalfWidth + 100, py = w.View.HalfHeight - 40;
  const int row = w.LiBoZoom->currentRow();
  const int64_t u = w.View.ViewCentreX + int64_t(w.View.UnitsPerPixel) * (px - w.View.HalfWidth);
  const int64_t v = w.View.ViewCentreY + int64_t(w.View.UnitsPerPixel) * (py - w.View.HalfHeight);
  QWheelEvent wheel(QPointF(px, py), image->mapToGlobal(QPointF(px, py)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(image, &wheel);
  ASSERT_EQ(w.LiBoZoom->currentRow(), row + 1);
  EXPECT_NEAR(double(w.View.ViewCentreX + int64_t(w.View.UnitsPerPixel) * (px - w.View.HalfWidth)), double(u), 1);
  EXPECT_NEAR(double(w.View.ViewCentreY + int64_t(w.View.UnitsPerPixel) * (py - w.View.HalfHeight)), double(v), 1);

  w.LiBoZoom->setCurrentRow(w.LiBoZoom->count() - 1);
  w.LiBoZoomClick();
  const int32_t cx = w.View.ViewCentreX, cy = w.View.ViewCentreY, shift = w.View.ZoomShift;
  w.FormMouseWheel(Qt::NoModifier, Qt::NoButton, 120, px, py);
  EXPECT_EQ(w.LiBoZoom->currentRow(), w.LiBoZoom->count() - 1);
  EXPECT_EQ(w.View.ZoomShift, shift);
  EXPECT_EQ(w.View.ViewCentreX, cx);
  EXPECT_EQ(w.View.ViewCentreY, cy);

  const double step = double(int64_t(w.View.PanStep256 ? 256 : 250) << w.View.ZoomShift);
  w.FormMouseWheel(Qt::ControlModifier, Qt::NoButton, -120, px, py);
  EXPECT_EQ(w.View.ViewCentreY, int32_t(cy + 0.24 * step));
  EXPECT_EQ(w.View.ViewCentreX, cx);
  w.FormMouseWheel(Qt::ShiftModifier, Qt::NoButton, 120, px, py);
  EXPECT_EQ(w.View.ViewCentreX, int32_t(cx - 0.24 * step));

  w.ScrollBarV->setRange(-1000, 1000);
  w.ScrollBarV->setValue(-7);
  EXPECT_EQ(w.View.ViewCentreY, -7 * 1024);
}

// "Automatyczne szycie trójkątów": with a point remembered, a picked triangle puts it into its
// corner nearest to it (nearer than 20 m); a picked node of more than one triangle unticks the box.
TEST_F(IsolWindowTest, AutoStitchPutsTheRememberedPointIntoTheNearestCorner) {
  Load(
      "node -1 0 A triangles grass\r\n0 0 20 0 1 0 0 0 end\r\n10 0 20 0 1 0 1 0 end\r\n0 0 40 0 1 0 0 "
      "2\r\nendtri\r\n"
      "node -1 0 B triangles grass\r\n12 0 21 0 1 0 0 0 end\r\n30 0 20 0 1 0 1 0 end\r\n20 0 40 0 1 0 0 2\r\n"
      "endtri\r\n"
      "node -1 0 F triangles grass\r\n60 0 20 0 1 0 0 0 end\r\n70 0 20 0 1 0 1 0 end\r\n60 0 40 0 1 0 0 2 "
      "end\r\n"
      "70 0 20 0 1 0 1 0 end\r\n70 0 40 0 1 0 1 2 end\r\n60 0 40 0 1 0 0 2\r\nendtri\r\n");
  TFTeren& w = ShowAt(30, 25);
  w.mmWarstwaClick(2);  // triangles
  ASSERT_NE(w.ChBoAutoSzycie, nullptr);
  EXPECT_EQ(w.ChBoAutoSzycie->text(), QString::fromUtf8("Automatyczne szycie trójkątów"));
  // Point2 of A remembered.
  Click(3.3, 26.7);
  auto* a = dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
  ASSERT_NE(a, nullptr);
  w.RaGrPointSetItems[3]->setChecked(true);
  w.BuMemClick();
  ASSERT_EQ(w.View.MemoryPoint, SymPoint(10, 0, 20));

  w.ChBoAutoSzycie->setChecked(true);
  Click(20.7, 27);
  auto* b = dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b, a);
  EXPECT_EQ(b->vertices.Position(0), SymPoint(10, 0, 20)) << "the corner 2.2 m away took the point";
  EXPECT_EQ(b->vertices.Position(1), SymPoint(30, 0, 20));
  EXPECT_TRUE(w.RaGrPointSetItems[0]->isChecked());
  EXPECT_TRUE(b->IsModified());

  // Two triangles in one node: nothing to stitch, the box goes off.
  Click(65, 30);
  ASSERT_NE(dynamic_cast<SymTriangles*>(viewer::SelectedTrack), nullptr);
  EXPECT_FALSE(w.ChBoAutoSzycie->isChecked());
}
