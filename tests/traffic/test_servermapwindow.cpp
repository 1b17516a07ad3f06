// The map on the server window's preview tab, headless: the zoom word of a store's header, the
// zoom list, the pan buttons, dragging, the wheel at both ends, drawings coalesced for peers, a
// track turning red at the next tick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ServerFixture.h"

#include "shell/Globals.h"
#include "shell/Storelist.h"
#include "store/Binman.h"
#include "store/Texts.h"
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

// The sample's map store is the one the fixture builds, and it loads and writes back byte for byte.
TEST(SampleMapStore, IsWhatTheFixtureBuildsAndRoundTrips) {
  const std::filesystem::path sample = testing_support::SourceDir() / "sample/vsfdata/a_mapa_ruchu.vsf";
  testing_support::ScratchDir scratch;
  traffic_test::WriteMapSampleStore(scratch / "made.vsf");
  const std::string made = testing_support::ReadFile(scratch / "made.vsf");
  ASSERT_FALSE(made.empty());
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) testing_support::WriteFile(sample, made);
  EXPECT_EQ(testing_support::ReadFile(sample), made) << "the sample's map store differs from the fixture's";
  store::CurrentStoreScope keep;
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(sample), store::VsfLoad::Loaded);
  ASSERT_TRUE(loaded.SaveToFile(scratch / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(scratch / "again.vsf"), testing_support::ReadFile(sample));
}

// As a user: the server opens the sample's map store at its zoom and origin, a simulator logs in
// over 127.0.0.1 and reports a track occupied, and the map shows it red at the next tick.
TEST(SampleMapStore, APeersOccupiedTrackTurnsRedOnTheMap) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "vsfdata/a_mapa_ruchu.vsf",
                             testing_support::ReadFile(testing_support::SourceDir() / "sample/vsfdata/a_mapa_ruchu.vsf"));
  testing_support::WorkingDir cwd(dir.path());
  const int8_t savedMode = UserMode;
  {
    TFServer f;
    f.resize(900, 600);
    f.show();
    QApplication::processEvents();
    ServerCore& core = f.Core();
    EXPECT_EQ(core.storeFileName, "a_mapa_ruchu.vsf");
    EXPECT_EQ(core.ZoomShift, 13);
    EXPECT_EQ(f.CoBoZoom->currentIndex(), 4);
    EXPECT_EQ(core.OriginM[0], 498000);
    EXPECT_EQ(core.OriginM[1], 249000);

    f.EdPort->setText("0");
    f.BuStart->click();
    ASSERT_TRUE(core.Listening());
    traffic_test::Peer peer(core.ListeningPort());
    ASSERT_TRUE(peer.WaitFrames(1));
    ASSERT_TRUE(peer.Login("anna"));
    ASSERT_TRUE(loopback::WaitFor([&] { return core.users.size() == 1; }));

    // t2 runs from 600 m to 1000 m east: its middle at the image's centre.
    core.ViewCentre[0] = testing_support::M(800);
    core.ViewCentre[1] = testing_support::M(1000);
    f.DrawMap(true);
    const QPoint probe(f.HalfSize[0], f.HalfSize[1]);
    EXPECT_EQ(f.MapImage().pixelColor(probe), QColor(128, 128, 128));

    ASSERT_TRUE(peer.Send(8, "t2"));
    ASSERT_TRUE(loopback::WaitFor([&] { return core.MapRebuildFlag; }));
    f.Timer1Timer();
    QApplication::processEvents();
    EXPECT_EQ(f.MapImage().pixelColor(probe), QColor(255, 0, 0));

    // A second simulator: the switch one throws blinks until the other confirms it.
    traffic_test::Peer other(core.ListeningPort());
    ASSERT_TRUE(other.WaitFrames(1));
    ASSERT_TRUE(other.Login("jan"));
    ASSERT_TRUE(loopback::WaitFor([&] { return core.users.size() == 2; }));
    ASSERT_TRUE(peer.Report("zw1_1"));
    ASSERT_TRUE(loopback::WaitFor([&] { return core.tasks.size() == 1; }));
    // The switch's colour about 1010 m east (2 m a pixel), where only its route is drawn.
    auto switchColour = [&] {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = 103; dx <= 107; ++dx)
          if (const QColor c = f.MapImage().pixelColor(f.HalfSize[0] + dx, f.HalfSize[1] + dy); c != Qt::black)
            return c;
      return QColor(Qt::black);
    };
    f.Timer1Timer();
    QApplication::processEvents();
    const QColor first = switchColour();
    f.Timer1Timer();
    QApplication::processEvents();
    const QColor second = switchColour();
    EXPECT_TRUE((first == Qt::white && second == Qt::yellow) || (first == Qt::yellow && second == Qt::white))
        << first.name().toStdString() << " " << second.name().toStdString();
    f.BuStart->click();
  }
  UserMode = savedMode;
}

// Closing the window marks the store list stale; shown again, it lists a store written meanwhile.
TEST(ServerMapWindow, ShownAfterCloseItListsStoresWrittenMeanwhile) {
  MapWindow w(13);
  EXPECT_FALSE(StoreListStale);
  ASSERT_EQ(w.window->LiBoTeren->count(), 1);
  w.window->close();
  EXPECT_TRUE(StoreListStale);
  WriteMapStore(w.dir / "vsfdata/druga.vsf", 13);
  w.window->show();
  QApplication::processEvents();
  EXPECT_FALSE(StoreListStale);
  EXPECT_EQ(w.window->LiBoTeren->count(), 2);
}

// Another store with as many signals under other names: the list shows the new names, and a row
// clicked before the list was shown again chooses the signal it names, or none.
TEST(ServerMapWindow, TheSignalListFollowsAnotherStoreWithAsManySignals) {
  testing_support::ScratchDir dir;
  for (const char* name : {"a_mapa_ruchu.vsf", "ruch.vsf"})
    testing_support::WriteFile(dir / "vsfdata" / name,
                               testing_support::ReadFile(testing_support::SourceDir() / "sample/vsfdata" / name));
  testing_support::WorkingDir cwd(dir.path());
  const int8_t savedMode = UserMode;
  {
    TFServer f;
    f.show();
    QApplication::processEvents();
    ServerCore& core = f.Core();
    auto choose = [&](QListWidget* list, const char* text) {
      const auto rows = list->findItems(text, Qt::MatchExactly);
      ASSERT_EQ(rows.size(), 1) << text;
      emit list->itemClicked(rows.front());
    };
    auto rows = [&] {
      std::vector<std::string> texts;
      for (int i = 0; i < f.LiBoSignal->count(); ++i) texts.push_back(f.LiBoSignal->item(i)->text().toStdString());
      return texts;
    };
    choose(f.LiBoTeren, "a_mapa_ruchu.vsf");
    f.Refresh();
    ASSERT_EQ(rows(), (std::vector<std::string>{"S1", "S2", "Tm1"}));
    choose(f.LiBoSignal, "Tm1");
    EXPECT_EQ(core.chosenSignal, 2);
    f.Refresh();
    EXPECT_EQ(f.LiBoSignal->currentRow(), 2);

    // The new store is loaded; its list is not shown yet when the user clicks the old row.
    choose(f.LiBoTeren, "ruch.vsf");
    ASSERT_EQ(core.storeFileName, "ruch.vsf");
    choose(f.LiBoSignal, "Tm1");
    EXPECT_EQ(core.SelectedSignal, nullptr);
    f.Button10->click();  // "Otwórz": no signal, no task
    EXPECT_TRUE(core.tasks.empty());

    f.Refresh();
    EXPECT_EQ(rows(), (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(f.LiBoSignal->currentRow(), -1);
    choose(f.LiBoSignal, "S2");
    ASSERT_NE(core.SelectedSignal, nullptr);
    store::CurrentStoreScope keep;
    store::CurrentStore = &core.Store();
    EXPECT_EQ(store::GetObjectText(core.SelectedSignal), "S2");
  }
  UserMode = savedMode;
}
