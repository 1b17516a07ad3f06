// As a dispatcher on the sample's map store, headless: a click on a crossover half shows its
// caption, "Na bok" throws it, a simulator logged in over 127.0.0.1 hears the route and confirms
// it, the map shows the diverging route; a click on a signal lists its aspects.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

#include "ServerFixture.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"
#include "traffic/Fserver.h"
#include "traffic/ServerCore.h"
#include "traffic/Servermap.h"

using store::VsfRecord;

namespace {

VsfRecord* ByName(ServerCore& core, const std::string& name) {
  store::CurrentStoreScope keep;
  store::CurrentStore = &core.Store();
  for (int i = 1; i < core.Store().SlotCount(); ++i) {
    VsfRecord* r = core.Store().SlotAt(i);
    if (r->count > 0 && store::GetObjectText(r) == name) return r;
  }
  return nullptr;
}

// The point of a segment's curve at parameter t (0 its end 1, 1 its end 2).
store::StorePoint Along(const VsfRecord* r, double t) {
  const auto& p = r->points;
  const double u = 1 - t, w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  auto at = [&](double a, double b, double c, double d) { return int32_t(std::lround(w0 * a + w1 * b + w2 * c + w3 * d)); };
  return store::MakePoint(at(p[0].x, p[1].x, p[2].x, p[3].x), at(p[0].y, p[1].y, p[2].y, p[3].y), 0);
}

canvas::ScreenPoint PixelOf(TFServer& f, const store::StorePoint& p) {
  ServerMapView v;
  v.centreX = f.Core().ViewCentre[0];
  v.centreY = f.Core().ViewCentre[1];
  v.halfW = f.HalfSize[0];
  v.halfH = f.HalfSize[1];
  v.zoomShift = f.Core().ZoomShift;
  return v.ToScreen(p.x, p.y);
}

// Whether any pixel within one of (x, y) is not black.
bool Drawn(const QImage& image, canvas::ScreenPoint at) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (image.pixelColor(at.x + dx, at.y + dy) != QColor(0, 0, 0)) return true;
  return false;
}

void Click(TFServer& f, canvas::ScreenPoint at) {
  f.Image1MouseDown(at.x, at.y);
  f.Image1MouseUp(at.x, at.y);
  QApplication::processEvents();
}

}  // namespace

TEST(SampleMapStore, ADispatcherThrowsTheCrossoverAPeerConfirmsItAndASignalListsItsAspects) {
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
    f.EdPort->setText("0");
    f.BuStart->click();
    ASSERT_TRUE(core.Listening());
    traffic_test::Peer peer(core.ListeningPort());
    ASSERT_TRUE(peer.WaitFrames(1));
    ASSERT_TRUE(peer.Login("anna"));
    ASSERT_TRUE(loopback::WaitFor([&] { return core.users.size() == 1; }, 30000));
    core.RaGrSwitchCfgClick(0);

    VsfRecord* a = ByName(core, "zw7_a");
    ASSERT_NE(a, nullptr);
    // Three quarters along, where the branch of the 8.8 m crossing-switch half has left the main
    // track by some 0.11 m: at 4 mm a pixel the two lie 29 pixels apart.
    const store::StorePoint mainMiddle = Along(a, 0.75), branchMiddle = Along(a->Next(), 0.75);
    f.SetZoom(4);
    ASSERT_EQ(f.Core().ZoomShift, 4);
    core.ViewCentre[0] = (mainMiddle.x + branchMiddle.x) / 2;
    core.ViewCentre[1] = (mainMiddle.y + branchMiddle.y) / 2;
    f.DrawMap(true);
    Click(f, PixelOf(f, a->Control1()));
    EXPECT_EQ(core.SelectedSegment, a);
    EXPECT_TRUE(f.windowTitle().startsWith("Wybrany odcinek: zw7_a, ")) << f.windowTitle().toStdString();
    EXPECT_EQ(f.EdTrackName->text(), "zw7_a");
    EXPECT_EQ(f.PageControl1->tabText(f.PageControl1->currentIndex()), "Tory");
    ASSERT_TRUE(f.BuMinus->isEnabled());

    f.BuMinus->click();  // "Na bok"
    EXPECT_EQ(a->Next()->U32At(112) & 1, 1u);
    f.Timer1Timer();
    ASSERT_TRUE(loopback::WaitFor(
        [&] {
          const auto texts = peer.Texts(2);
          return std::find(texts.begin(), texts.end(), "zw7ad") != texts.end();
        },
        5000));
    ASSERT_TRUE(peer.Report("zw7ad"));
    ASSERT_TRUE(peer.Report("zw7_a1"));
    ASSERT_TRUE(peer.Report("zw7_c1"));
    ASSERT_TRUE(loopback::WaitFor(
        [&] { return core.FindTask("zw7_c") && (core.FindTask("zw7_c")->confirmedMask & 1); }, 5000));
    for (const char* device : {"zw7", "zw7_a", "zw7_c"}) {
      ASSERT_NE(core.FindTask(device), nullptr) << device;
      EXPECT_EQ(core.FindTask(device)->confirmedMask & 1, 1u) << device;
    }
    f.DrawMap(true);
    EXPECT_TRUE(Drawn(f.MapImage(), PixelOf(f, branchMiddle)));
    EXPECT_FALSE(Drawn(f.MapImage(), PixelOf(f, mainMiddle)));

    // A signal: its aspects, "Ms2" and "Sz", the view on it at 2 px/m.
    f.SetZoom(8);
    VsfRecord* s1 = ByName(core, "S1");
    ASSERT_NE(s1, nullptr);
    core.ViewCentre[0] = s1->Control1().x + testing_support::M(20);
    core.ViewCentre[1] = s1->Control1().y;
    f.DrawMap(true);
    Click(f, PixelOf(f, s1->Control1()));
    EXPECT_EQ(core.SelectedSignal, s1);
    EXPECT_EQ(f.PageControl1->tabText(f.PageControl1->currentIndex()), plat::QStringFromCp1250("Sygna\xB3y"));
    ASSERT_EQ(f.LiBoLights->count(), 5);
    EXPECT_EQ(f.LiBoLights->item(0)->text(), "S1 - c");
    EXPECT_EQ(f.LiBoSignal->currentItem()->text(), "S1");
    EXPECT_FALSE(f.ButtonMs2->isHidden());
    EXPECT_FALSE(f.ButtonSz->isHidden());
    EXPECT_EQ(core.ZoomShift, 8);  // already finer than 2 px/m
    EXPECT_EQ(core.ViewCentre[0], s1->Control1().x);
  }
  UserMode = savedMode;
}
