// The viewer window's mouse, run offscreen: drags pan and clicks pick, the caption and the panels
// follow the pick, armed clicks edit and call the later tools' places, the model picture, the
// pointer readouts of "Punkty", the origin entry, and the selection let go with its scenery.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "ViewerTestSupport.h"
#include "WindowFixture.h"
#include "common/Mapy.h"
#include "common/Puwg.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"

namespace ps = viewer::pointset;

namespace {

// The window with the later tools' places recorded.
class RecordingTeren : public TFTeren {
 public:
  std::vector<std::string> calls;
  SymInclude* signalRow = nullptr;
  void Bu27138Click() override { calls.push_back("Bu27138Click"); }
  void UpdateRegionRect() override { calls.push_back("UpdateRegionRect"); }
  void EditWireHandle(int button) override { calls.push_back("EditWireHandle " + std::to_string(button)); }
  void BuDrutPrzyklejClick() override { calls.push_back("BuDrutPrzyklejClick"); }
  void ApplyMarking() override { calls.push_back("ApplyMarking"); }
  SymInclude* SignalRowInclude() override { return signalRow; }
  void SelectSignalRow(SymInclude*) override { calls.push_back("SelectSignalRow"); }
  bool Called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }
};

std::string Road(const std::string& name, double x1, double z1, double x2, double z2) {
  auto n = [](double v) { return std::to_string(v); };
  return "node -1 0 " + name + " track road 0 6 0.25 20 25 1 flat novis\r\n" + n(x1) + " 0 " + n(z1) +
         " 0\r\n0 0 0\r\n0 0 0\r\n" + n(x2) + " 0 " + n(z2) + " 0\r\n0\r\nendtrack\r\n";
}

class PickWindowTest : public TerenWindowFixture<RecordingTeren> {
 protected:
  // The window shown at zoom shift 6 (8 pixels a metre), centred on the scene's zero.
  RecordingTeren& Open() { return ShowAt(0, 0); }
  // The pixel of a scene point.
  canvas::ScreenPoint Pixel(double x, double z) const { return window->View.S(window->View.R(x, z)); }
  void Click(double x, double z) {
    const canvas::ScreenPoint p = Pixel(x, z);
    window->Image1MouseDown(p.x, p.y);
    window->Image1MouseUp(p.x, p.y);
  }
  void Join() { JoinAllTracks(TracksOf(*scenery->List(symtype::Track)), false, 0.01); }
  SymTrack* TrackNamed(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
};

void Send(QWidget* target, QEvent::Type type, int x, int y, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(x, y), target->mapToGlobal(QPointF(x, y)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

}  // namespace

// A press, a drag of 14 pixels each way and a release pans only; a drag of 10 and 10 is a click
// at the release point in the view the drag already panned. The image passes real mouse events on.
TEST_F(PickWindowTest, DragsPanAndShortDragsAreClicks) {
  Load(Road("r1", 0, 0, 30, 0));
  RecordingTeren& w = Open();
  const QString title = w.windowTitle();
  QWidget* image = w.findChild<QWidget*>("Image1");
  ASSERT_NE(image, nullptr);
  const canvas::ScreenPoint p = Pixel(10, 0);  // the road's first inner point
  const int32_t upp = w.View.UnitsPerPixel;
  Send(image, QEvent::MouseButtonPress, p.x, p.y, Qt::LeftButton);
  Send(image, QEvent::MouseMove, p.x + 14, p.y + 14, Qt::LeftButton);
  EXPECT_EQ(w.View.ViewCentreX, -14 * upp);
  EXPECT_EQ(w.View.ViewCentreY, -14 * upp);
  Send(image, QEvent::MouseButtonRelease, p.x + 14, p.y + 14, Qt::NoButton);
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
  EXPECT_EQ(w.windowTitle(), title);
  EXPECT_EQ(w.View.ViewCentreX, -14 * upp);

  w.View.ViewCentreX = w.View.ViewCentreY = 0;
  Send(image, QEvent::MouseButtonPress, p.x, p.y, Qt::LeftButton);
  Send(image, QEvent::MouseMove, p.x + 10, p.y + 10, Qt::LeftButton);
  Send(image, QEvent::MouseButtonRelease, p.x + 10, p.y + 10, Qt::NoButton);
  // The point under the pointer is the road's inner point again: picked.
  EXPECT_EQ(viewer::SelectedTrack, TrackNamed("r1"));
  EXPECT_EQ(w.windowTitle().toStdString(), "Wybrany tor: r1 (scenery/test.scn, linia: 1)");
  EXPECT_EQ(viewer::ViewerSelection.Entry(), TrackNamed("r1"));
  EXPECT_EQ(viewer::ViewerSelection.Track(), TrackNamed("r1"));
  EXPECT_FALSE(w.ButtonCopy->isHidden());
  EXPECT_FALSE(w.ButtonPaste->isHidden());
  EXPECT_TRUE(w.ButtonCopy->isEnabled());  // "Kopiuj współrzędne" works on the picked track
  EXPECT_TRUE(w.ImMini->isHidden());
  EXPECT_TRUE(w.Called("ApplyMarking"));
}

// A click names a track, "Point2" and a click move the joint with its neighbour onto the line of
// the two straights; the direction shows when "Blokada" is off; at shift 13 a click clears the
// selection.
TEST_F(PickWindowTest, ClickNamesATrackAndPoint2MovesTheJoint) {
  Load(Road("r1", 0, 0, 50, 0) + Road("r2", 50, 0, 100, 10));
  Join();
  RecordingTeren& w = Open();
  EXPECT_TRUE(w.ChBoAngle->isChecked());  // on when the window is made
  w.ChBoAngle->setChecked(false);
  Click(50.0 / 3, 0);
  SymTrack* r1 = TrackNamed("r1");
  SymTrack* r2 = TrackNamed("r2");
  ASSERT_EQ(viewer::SelectedTrack, r1);
  EXPECT_EQ(w.EdSetAngle->text().toStdString(), "0");
  // Arming needs a selection; each arming serves one click.
  w.RaGrPointSetItems[3]->setChecked(true);  // "Point2"
  w.BuPointSetClick();
  EXPECT_EQ(w.PointSetMode, ps::Point2);
  Click(50, 3);
  EXPECT_EQ(w.PointSetMode, 0);
  const double t = (50 * 100 + 3 * 10) / 10100.0;
  EXPECT_NEAR(r1->point2.x, 100 * t, 0.2);
  EXPECT_NEAR(r1->point2.z, 10 * t, 0.2);
  EXPECT_NEAR(r1->point2.z * 10, r1->point2.x, 1e-3);  // on the line z = x / 10
  EXPECT_EQ(r2->point1.Point(), r1->point2.Point());
  EXPECT_FALSE(w.Called("Bu27138Click"));  // no switch
  // With "Psucie prostoliniiowości?" the joint goes to the click.
  w.PsucieProstych->setChecked(true);
  w.BuPointSetClick();
  Click(50, 3);
  EXPECT_NEAR(r1->point2.z, 3, 0.2);
  EXPECT_EQ(r2->point1.Point(), r1->point2.Point());
  // Without a selection the button arms nothing.
  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  w.BuPointSetClick();
  EXPECT_EQ(w.PointSetMode, 0);
  w.LiBoZoom->setCurrentRow(-1);
  w.View.SetZoomRow(-1);  // shift 13
  ASSERT_GE(w.View.ZoomShift, 13);
  Click(50.0 / 3, 0);
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
  EXPECT_EQ(w.windowTitle().toStdString(), "Nie wybrano toru");
}

// The armed clicks call the later tools at their places: a switch's handle its repair, a region
// edge the rectangle, a span's pick its handles, a span end with a pole its glue; a signal picked
// selects its row, and "Przestaw" moves the signal list's include.
TEST_F(PickWindowTest, ArmedClicksCallTheLaterToolsPlaces) {
  Load("node -1 0 z1 track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
       "0 0 -10 0 0 0 0 0 0 0 20 0 -10 0 0 0 0 -10 0 5 0 1 -5 0 -1 20 0 -8 0 -300 endtrack\r\n"
       "include sbl.inc S1 40 0 40 0 end\r\n"
       "node -1 0 p1 traction pz 3000 1600 0.0178 cu 1 0\r\n-20 5.6 20\r\n-40 5.6 20\r\n-20 7 20\r\n-40 7 20\r\n"
       "0.7 5 2 0 vis\r\nendtraction\r\ninclude tr/slup.inc -20 5.6 20 0 end\r\n");
  RecordingTeren& w = Open();
  Click(20.0 / 3, -10);
  ASSERT_EQ(viewer::SelectedTrack, TrackNamed("z1"));
  w.RaGrPointSetItems[0]->setChecked(true);
  w.BuPointSetClick();
  Click(1, -10);
  EXPECT_TRUE(w.Called("Bu27138Click"));
  EXPECT_EQ(TrackNamed("z1")->point1.x, 1);

  w.calls.clear();
  w.ArmPointSet(ps::RegionLeftBottom);
  Click(5, 5);
  EXPECT_TRUE(w.Called("UpdateRegionRect"));
  EXPECT_TRUE(w.View.RegionValid);
  EXPECT_NEAR(w.View.RegionCorners[0].x, 5, 0.2);

  auto* signal = dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectAt(0));
  ASSERT_NE(signal, nullptr);
  Click(40, 40);
  EXPECT_EQ(viewer::SelectedItem, signal);
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
  EXPECT_TRUE(w.Called("SelectSignalRow"));
  EXPECT_EQ(w.View.HighlightRect[2] - w.View.HighlightRect[0], 6000);
  EXPECT_EQ(viewer::ViewerSelection.Entry(), nullptr);
  // "Przestaw" with no include selected takes the signal list's.
  viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
  w.signalRow = signal;
  w.ArmPointSet(ps::MoveInclude);
  Click(42, 41);
  EXPECT_EQ(viewer::SelectedItem, signal);
  EXPECT_NEAR(signal->Position().x, 42, 0.2);
  EXPECT_NEAR(signal->Position().z, 41, 0.2);

  // The wire layer: the span's midpoint picks it, the pole's place the pole.
  w.calls.clear();
  w.mmWarstwaClick(1);
  ASSERT_EQ(w.View.ActiveLayer, symtype::Traction);
  Click(-30, 20);
  auto* span = dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(0));
  ASSERT_EQ(viewer::SelectedWire, span);
  EXPECT_TRUE(w.Called("EditWireHandle -1"));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Wybrane przęsło: p1 (scenery/test.scn, linia: 3)"));
  ASSERT_NE(span->Pole(0), nullptr);  // linked to the pole at its end 1 by the caption's pass
  w.RaGrPointSetItems[0]->setChecked(true);
  w.BuPointSetClick();
  Click(-21, 21);
  EXPECT_TRUE(w.Called("BuDrutPrzyklejClick"));
  EXPECT_NEAR(span->wire1[0].x, -21, 0.2);
  Click(-20, 20);  // the pole, which moved with the end
  EXPECT_NE(viewer::SelectedItem, nullptr);
  EXPECT_EQ(viewer::SelectedWire, nullptr);
  EXPECT_FALSE(w.ImMini->isHidden());
}

// A tree include whose file lies under scenery\tree with parameter 1 oak3 shows
// o-vk45\scenery\tree\oak3_.jpg; a file that does not decode leaves the picture shown.
TEST_F(PickWindowTest, ATreeShowsItsPicture) {
  testing_support::WriteFile(dir / "scenery" / "tree" / "drzewo.inc", "// a tree\r\n");
  Load("include tree/drzewo.inc oak3 10 0 10 0 end\r\ninclude tree/drzewo.inc broken 30 0 30 0 end\r\n");
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  std::filesystem::create_directories(dir / "o-vk45" / "scenery" / "tree");
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "o-vk45" / "scenery" / "tree" / "oak3_.jpg").string()), "JPG"));
  testing_support::WriteFile(dir / "o-vk45" / "scenery" / "tree" / "broken_.jpg", std::string("\xFF\xD8\xFF junk", 8));
  RecordingTeren& w = Open();
  Click(10, 10);
  ASSERT_NE(viewer::SelectedItem, nullptr);
  EXPECT_FALSE(w.ImMini->isHidden());
  const QImage shown = w.ImMini->pixmap().toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_GT(qRed(shown.pixel(2, 2)), 200);
  EXPECT_LT(qGreen(shown.pixel(2, 2)), 60);
  Click(30, 30);
  EXPECT_EQ(viewer::SelectedItem->GetParameter(1), "broken");
  EXPECT_EQ(w.ImMini->pixmap().toImage(), shown);
}

// The readouts follow the pointer only on "Punkty"; the origin entry takes kilometres and whole
// kilometres and shows them normalised.
TEST_F(PickWindowTest, ReadoutsAndTheOriginEntry) {
  Load("//$g PUWG1992 488.0 320.0\r\ncamera 0 5 0 0 0 0 endcamera\r\n");
  RecordingTeren& w = Open();
  EXPECT_EQ(w.EditX->text().toStdString(), "488000");
  EXPECT_EQ(w.OriginTileBase, 48803120);
  EXPECT_EQ(w.View.GeoOriginXMm, 488000000);
  MapPoint origin{488000, 320000};
  PuwgToLatLon(origin);
  EXPECT_EQ(w.OriginDegrees[0], 18);  // 12 km west of the grid's meridian, 19 degrees
  EXPECT_EQ(w.OriginDegrees[1], std::trunc(origin.y));
  const canvas::ScreenPoint p = Pixel(-52.3, 148.9);
  w.Image1MouseMove(false, p.x, p.y);
  EXPECT_EQ(w.EditWspX->text(), "");  // another tab is active
  EXPECT_EQ(w.MouseX, p.x);
  w.PageControl1->setCurrentWidget(w.TabSheetPunkty);
  w.Image1MouseMove(false, p.x, p.y);
  EXPECT_NEAR(w.EditWspX->text().toDouble(), -52.3, 0.13);
  EXPECT_NEAR(w.EditWspZ->text().toDouble(), 148.9, 0.13);
  EXPECT_EQ(w.EdPUWG1992->text().toStdString(), "48803201");
  EXPECT_TRUE(w.EdWGS84->text().endsWith(QString::fromUtf8("° ")));
  EXPECT_FALSE(w.WgsEditGuard);
  EXPECT_EQ(w.EditWspY->text(), "");  // no height grid
  for (auto [typed, shown] : {std::pair{"512", "512000"}, {"488123", "488000"}}) {
    w.EditX->setText(typed);
    EXPECT_EQ(w.EditX->text().toStdString(), shown) << typed;
    EXPECT_EQ(w.View.GeoOriginX, std::stoi(shown)) << typed;
  }
  // Junk moves nothing; leaving the field names it and shows the origin in use again.
  for (const char* junk : {"abc", "", "1e999", "4.5", "48800O"}) {
    const size_t asked = asker.Questions().size();
    w.EditX->setText(junk);
    EXPECT_EQ(w.View.GeoOriginX, 488000) << junk;
    emit w.EditX->editingFinished();
    ASSERT_EQ(asker.Questions().size(), asked + 1) << junk;
    EXPECT_NE(asker.Questions().back().text.find("Współrzędna X środka"_cp), std::string::npos);
    EXPECT_EQ(w.EditX->text().toStdString(), "488000") << junk;
  }
  w.EditY->setText("250");
  EXPECT_EQ(w.View.GeoOriginY, 250000);
  EXPECT_EQ(w.OriginTileBase, 488000 * 100 + 2500 - 80);
}

// The selection lets go when its scenery is cleared: no reader gets a freed track.
TEST_F(PickWindowTest, TheSelectionLetsGoWithItsScenery) {
  Load(Road("r1", 0, 0, 30, 0));
  Open();
  Click(10, 0);
  ASSERT_NE(viewer::ViewerSelection.Entry(), nullptr);
  EXPECT_EQ(viewer::ViewerSelection.Scenery(), scenery.get());
  scenery->Clear();
  EXPECT_EQ(viewer::ViewerSelection.Entry(), nullptr);
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
  // A click on the emptied scenery finds nothing.
  Click(10, 0);
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
}
