// The map on the server window's preview tab, headless: the zoom word of a store's header, the
// zoom list, the pan buttons, dragging, the wheel at both ends, drawings coalesced for peers, a
// track turning red at the next tick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>

#include "launcher/Globals.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "traffic/Fserver.h"
#include "traffic/ServerCore.h"
#include "traffic/Servermap.h"

using testing_support::P;

namespace {

// A store of one occupied-to-be track through the origin, its header's zoom word `zoom`.
void WriteMapStore(const std::filesystem::path& file, int zoom) {
  store::BinManager s;
  {
    testing_support::StoreBuilder b{s};
    b.Straight(P(-300, 0), P(300, 0));
    b.Straight(P(0, -300), P(0, 300));
  }
  s.Header()->zoom = zoom;
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(s.SaveToFile(file));
}

struct MapWindow {
  testing_support::ScratchDir dir;
  std::optional<testing_support::WorkingDir> cwd;
  int8_t savedMode = UserMode;
  std::unique_ptr<TFServer> window;

  explicit MapWindow(int zoom) {
    WriteMapStore(dir / "vsfdata/mapa.vsf", zoom);
    cwd.emplace(dir.path());
    window = std::make_unique<TFServer>();
    window->resize(900, 600);
    window->show();
    QApplication::processEvents();
  }
  ~MapWindow() {
    window.reset();
    UserMode = savedMode;
  }
  ServerCore& Core() { return window->Core(); }
};

}  // namespace

TEST(ServerMapWindow, ZoomWordsZeroAndEighteen) {
  {
    MapWindow w(0);
    EXPECT_EQ(w.Core().ZoomShift, 18);
    EXPECT_EQ(w.window->CoBoZoom->currentIndex(), -1);
    EXPECT_EQ(w.window->PixelSize, int64_t(2) << 18);
  }
  {
    MapWindow w(18);
    EXPECT_EQ(w.Core().ZoomShift, 16);
    EXPECT_EQ(w.window->CoBoZoom->currentIndex(), 1);
  }
}

TEST(ServerMapWindow, ButtonsMove125PixelsAndTheWheelZoomsAboutTheMouseStoppingAtBothEnds) {
  MapWindow w(12);
  TFServer& f = *w.window;
  for (int shift : {6, 12, 17}) {
    f.SetZoom(shift);
    const int32_t x = w.Core().ViewCentre[0], y = w.Core().ViewCentre[1];
    f.Button3->click();
    EXPECT_EQ(w.Core().ViewCentre[0] - x, 125 * f.PixelSize);
    f.Button7->click();  // back west, and north
    EXPECT_EQ(w.Core().ViewCentre[0], x);
    EXPECT_EQ(w.Core().ViewCentre[1] - y, 125 * f.PixelSize);
    f.Button4->click();
  }

  f.SetZoom(12);
  f.Image1MouseMove(50, 40, false);
  auto under = [&] {
    ServerMapView v;
    v.centreX = w.Core().ViewCentre[0];
    v.centreY = w.Core().ViewCentre[1];
    v.halfW = f.HalfSize[0];
    v.halfH = f.HalfSize[1];
    v.zoomShift = w.Core().ZoomShift;
    int64_t x = 0, y = 0;
    v.ToStore(50, 40, x, y);
    return std::pair(x, y);
  };
  const auto before = under();
  f.FormMouseWheel(Qt::NoModifier, Qt::NoButton, 120);
  EXPECT_EQ(w.Core().ZoomShift, 11);
  EXPECT_EQ(f.CoBoZoom->currentIndex(), 6);
  EXPECT_EQ(under(), before);

  f.SetZoom(6);
  int drawings = f.fullDrawings;
  f.FormMouseWheel(Qt::NoModifier, Qt::NoButton, 120);
  EXPECT_EQ(w.Core().ZoomShift, 6);
  EXPECT_EQ(f.fullDrawings, drawings + 1);
  f.SetZoom(17);
  drawings = f.fullDrawings;
  f.FormMouseWheel(Qt::NoModifier, Qt::NoButton, -120);
  EXPECT_EQ(w.Core().ZoomShift, 17);
  EXPECT_EQ(f.fullDrawings, drawings + 1);
  // Ctrl scrolls north-south instead.
  const int32_t y = w.Core().ViewCentre[1];
  f.FormMouseWheel(Qt::ControlModifier, Qt::NoButton, 500);
  EXPECT_EQ(w.Core().ViewCentre[1] - y, int64_t(250) << 17);
}

TEST(ServerMapWindow, ADragFollowsTheMouseAndAShortOneIsAClick) {
  MapWindow w(12);
  TFServer& f = *w.window;
  int clicks = 0;
  f.mapClick = [&](int, int) { ++clicks; };
  const int32_t x = w.Core().ViewCentre[0], y = w.Core().ViewCentre[1];
  f.Image1MouseDown(100, 100);
  f.Image1MouseMove(110, 104, true);
  EXPECT_EQ(w.Core().ViewCentre[0], x - 10 * f.PixelSize);
  EXPECT_EQ(w.Core().ViewCentre[1], y + 4 * f.PixelSize);
  EXPECT_EQ(w.Core().TrackingPause, 10);
  f.Image1MouseUp(110, 104);  // 116 <= 200: a click, after the view followed
  EXPECT_EQ(clicks, 1);
  f.Image1MouseDown(100, 100);
  f.Image1MouseMove(110, 110, true);
  f.Image1MouseUp(115, 110);  // 325 > 200: the end of a drag
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(w.Core().ViewCentre[0], x - 10 * f.PixelSize - 15 * f.PixelSize);
}

TEST(ServerMapWindow, PeersDrawingsAreCoalescedAndAnOccupiedTrackTurnsRedAtTheNextTick) {
  MapWindow w(12);
  TFServer& f = *w.window;
  f.SetZoom(12);
  w.Core().ViewCentre[0] = w.Core().ViewCentre[1] = 0;
  f.DrawMap(true);
  const QPoint probe(f.HalfSize[0] + 100, f.HalfSize[1]);
  EXPECT_EQ(f.MapImage().pixelColor(probe), QColor(128, 128, 128));

  const int drawings = f.fullDrawings;
  for (int i = 0; i < 1000; ++i) w.Core().drawMap(true);
  QApplication::processEvents();
  EXPECT_EQ(f.fullDrawings, drawings + 1);

  store::VsfRecord* track = w.Core().Store().SlotAt(1);
  store::SetRecordMark(track, 2);
  w.Core().MapRebuildFlag = true;
  f.Timer1Timer();
  QApplication::processEvents();
  EXPECT_EQ(f.MapImage().pixelColor(probe), QColor(255, 0, 0));
  EXPECT_FALSE(w.Core().MapRebuildFlag);

  // A pending one blinks: white, then grey on the next tick.
  store::SetRecordMark(track, 1);
  w.Core().MapRebuildFlag = true;
  f.Timer1Timer();
  QApplication::processEvents();
  const QColor first = f.MapImage().pixelColor(probe);
  f.Timer1Timer();
  QApplication::processEvents();
  const QColor second = f.MapImage().pixelColor(probe);
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == QColor(255, 255, 255) && second == QColor(128, 128, 128)) ||
              (second == QColor(255, 255, 255) && first == QColor(128, 128, 128)));
}

TEST(ServerMapWindow, TheMapBackgroundBoxFreesTracksAndABrokenStoreDrawsBlack) {
  MapWindow w(13);
  TFServer& f = *w.window;
  EXPECT_FALSE(f.ChBoTracks->isEnabled());
  f.ChBoTracks->setCheckState(Qt::PartiallyChecked);
  f.ChBoMap->click();
  EXPECT_TRUE(f.ChBoTracks->isEnabled());
  f.ChBoMap->click();
  EXPECT_EQ(f.ChBoTracks->checkState(), Qt::Checked);

  testing_support::WriteFile(w.dir / "vsfdata/zly.vsf", "to nie jest magazyn");
  w.Core().LoadStore("zly.vsf");
  f.DrawMap(true);
  EXPECT_EQ(f.MapImage().pixelColor(10, 10), QColor(0, 0, 0));
}
