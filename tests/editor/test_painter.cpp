#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "canvas/Qtcanvas.h"
#include "canvas/RecordingCanvas.h"
#include "editor/Mappainter.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace editor;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

class Painter : public ::testing::Test {
 protected:
  Painter() : build(bin) {
    store::ResetLayerColours();
    view.SetZoom(10);  // 4 px a metre
    view.ScreenCentreX = 200, view.ScreenCentreY = 150;
    state.Background = 0x112233;
  }
  RecordingCanvas Paint() {
    RecordingCanvas canvas;
    MapPainter painter(canvas, view, state, display, &bin);
    painter.tiles = [this](const std::string& path, int width) -> const QImage* {
      tileRequests.push_back(path + " " + std::to_string(width));
      return &tile;
    };
    painter.cells = nullptr;
    painter.Draw();
    return canvas;
  }
  store::BinManager bin;
  testing_support::StoreBuilder build;
  MapView view;
  PaintState state;
  MapDisplay display;
  QImage tile{400, 400, QImage::Format_RGB32};
  std::vector<std::string> tileRequests;
};

TEST_F(Painter, EmptyStorePaintsTheBackgroundOnly) {
  store::BinManager empty;
  RecordingCanvas canvas;
  MapPainter(canvas, view, state, display, &empty).Draw();
  EXPECT_EQ(canvas.ops, std::vector<std::string>{"fill 112233"});
  EXPECT_TRUE(canvas.pixels.empty());
}

TEST_F(Painter, StraightTrackGoesThroughTheOneTransform) {
  VsfRecord* t = build.Straight(P(0, 0), P(25, 0));
  t->end1Link = t->end2Link = 0;
  display.ends = 0;
  RecordingCanvas c = Paint();
  // 25 m east at 4 px a metre: from the centre (200, 150) to (300, 150); P1 a third of the way.
  bool found = false;
  for (const auto& op : c.ops) found = found || op.rfind("bezier 200,150 233,150 ", 0) == 0;
  EXPECT_TRUE(found);
  // Both ends are open: a circle of radius 3 round each, filled with the open-end brush.
  for (const std::string at : {"ellipse 197,147 204,154 ", "ellipse 297,147 304,154 "}) {
    int circles = 0;
    for (const auto& op : c.ops)
      circles += op.rfind(at, 0) == 0 && op.size() >= 7 && op.compare(op.size() - 7, 7, "/7DAB7C") == 0;
    EXPECT_EQ(circles, 1) << at;
    EXPECT_EQ(c.Count(at), 1) << at;
  }
}

// The km grid stays on the kilometres however far the view lies from the store origin: at the
// finest zooms its phase comes from a pixel millions of pixels away.
TEST_F(Painter, KmGridStaysOnTheKilometresFarFromTheOrigin) {
  build.Straight(P(0, 0), P(10, 0));  // a store with something in it draws its grid
  for (int z : {6, 7, 8}) {
    for (int64_t km : {3, 100, -200}) {
      view.SetZoom(z);
      // The km lines put at x = 50 and y = 40 of the image.
      const int64_t line = km * 8192000;
      view.ViewCentreX = int32_t(line + int64_t(200 - 50) * view.UnitsPerPixel);
      view.ViewCentreY = int32_t(line - int64_t(150 - 40) * view.UnitsPerPixel);
      RecordingCanvas c = Paint();
      int crossings = 0;
      for (const auto& p : c.pixels) crossings += p.x == 50 && p.y == 40;
      EXPECT_EQ(crossings, 1) << "z " << z << ", " << km << " km";
    }
  }
}

TEST_F(Painter, LineShorterThanAPixelIsADot) {
  VsfRecord* t = build.Straight(P(0, 0), P(0.1, 0));
  ASSERT_LT(t->length, view.UnitsPerPixel);
  RecordingCanvas c = Paint();
  EXPECT_EQ(c.Count("bezier"), 0);
  EXPECT_EQ(c.Count("ellipse 197,147"), 1);  // open ends: a circle at P0
  bool dot = false;
  for (const auto& p : c.pixels) dot = dot || (p.x == 200 && p.y == 150);
  EXPECT_TRUE(dot);
}

TEST_F(Painter, GroupsWithoutAStyleAreNeverDrawn) {
  for (uint16_t kind : {0x0100, 0x2040, 0xC001, 0xF001}) {
    VsfRecord* r = bin.Allocate(kind, 1, false);
    r->End1() = P(0, 0), r->End2() = P(10, 0), r->length = M(10);
  }
  RecordingCanvas c = Paint();
  EXPECT_EQ(c.Count("bezier"), 0);
  EXPECT_EQ(c.Count("ellipse"), 0);
}

TEST_F(Painter, GreyTracksHidePathSegmentsButKeepGradelinesAndEndDots) {
  build.Straight(P(0, 0), P(20, 0));
  build.Straight(P(0, 10), P(20, 10), 0x7101);
  display.tracks = 2;
  display.ends = 1;
  state.VisibleLayers = kAllLayers;
  RecordingCanvas c = Paint();
  EXPECT_EQ(c.Count("bezier"), 1);           // the grade line only
  EXPECT_EQ(c.Count("bezier 200,110"), 1);   // 10 m north is 40 px up
  EXPECT_GE(c.Count("ellipse 198,148"), 1);  // the track's end dot is still there
}

TEST_F(Painter, TilesOnlyBelowTheCoarsestZoom) {
  build.Straight(P(0, 0), P(20, 0));
  display.map = true;
  state.OriginEastM = 500000, state.OriginNorthM = 300000;
  view.SetZoom(17);
  Paint();
  EXPECT_TRUE(tileRequests.empty());
  view.SetZoom(10);  // 100 m tiles of 400 px
  RecordingCanvas c = Paint();
  ASSERT_FALSE(tileRequests.empty());
  // The first tile holds the image's left and top edges: 50 m west of the origin, 37.5 m north.
  EXPECT_EQ(tileRequests.front(), "pl4k'21\\49993000.jpg 400");
  EXPECT_TRUE(c.Has("picture -200,-250 400"));
  EXPECT_TRUE(c.Has("picture 200,150 400"));
}

TEST_F(Painter, DeletedBaseOfTheSelectionIsForgotten) {
  VsfRecord* base = build.Straight(P(0, 0), P(20, 0), 0x7001);
  VsfRecord* t = build.Straight(P(0, 5), P(20, 5));
  t->baseLink = store::IdOfRecord(base);
  state.Selected = t;
  RecordingCanvas before = Paint();
  EXPECT_GE(before.Count("line"), 1);
  store::ClearSlot(base);
  Paint();
  EXPECT_EQ(t->baseLink, 0u);
}

TEST_F(Painter, MarkersAndColourTables) {
  build.Straight(P(0, 0), P(20, 0));
  store::StorePoint markers[3] = {P(1, 0), P(0, 0), P(0, 1)};
  state.MarkerPoints = markers;
  RecordingCanvas c = Paint();
  EXPECT_EQ(c.Count("ellipse 200,146 209,155 0000FF/0000FF"), 1);  // red marker, 4 px east
  EXPECT_EQ(c.Count("ellipse 196,142 205,151 FF0000/FF0000"), 1);  // blue marker, 4 px north
  EXPECT_EQ(c.Count("ellipse 196,146 205,155 008000"), 0);         // a marker at (0, 0) is not drawn

  struct Speed {
    int v;
    uint32_t colour;
  } speeds[] = {{0, 0x0000FF},   {30, 0x007FFF},  {60, 0x00FFFF}, {90, 0x00FF7F}, {120, 0x00FF00},
                {150, 0x007F00}, {160, 0x005500}, {161, 0},       {-1, 0}};
  for (const Speed& s : speeds) EXPECT_EQ(SpeedColour(s.v), s.colour) << s.v;
  EXPECT_EQ(EnvironmentColour(0), 0x008000u);
  EXPECT_EQ(EnvironmentColour(9), 0x0000FFu);
  EXPECT_EQ(EnvironmentColour(31), 0xFF0000u);
}

TEST_F(Painter, DamagedStoresPaintWithoutCrash) {
  std::mt19937 rng(11);
  display.ends = 1, display.polygon = true, display.printArea = true;
  state.EditLayer = kLayerTerrain;
  for (int round = 0; round < 200; ++round) {
    bin.Clear();
    const int n = 5 + int(rng() % 80);
    for (int i = 0; i < n; ++i) {
      VsfRecord* r = bin.Allocate(uint16_t(rng()), 1 + int(rng() % 3), false);
      for (int b = 2; b < 128 * r->count; ++b)
        if (rng() % 2) r->Bytes()[b] = uint8_t(rng());
      if (rng() % 3 == 0) r->points[1] = P(double(rng() % 200) - 100, double(rng() % 200) - 100);
      if (rng() % 7 == 0) r->points[0].x = int32_t(rng());
    }
    state.Selected = bin.SlotAt(1 + int(rng() % (bin.SlotCount() - 1)));
    state.SelectedPoint = bin.SlotAt(1 + int(rng() % (bin.SlotCount() - 1)));
    view.SetZoom(6 + int(rng() % 12));
    Paint();
  }
}

}  // namespace

// The canvas gives the painter a pen or a brush only when it differs from the last one set: a
// pen set again after a frame (which puts its own colour on and back) still draws in its colour,
// and a brush set again after a hollow one fills again.
TEST(QtCanvasState, PenAndBrushSetAgainStillHold) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    canvas::QtCanvas c(image);
    c.SetPen(0x0000FF, 1, canvas::PenStyle::Solid);  // red (the colours are BGR)
    c.Frame(0, 0, 40, 40, 0xFF0000);
    c.SetPen(0x0000FF, 1, canvas::PenStyle::Solid);
    c.Line({5, 10}, {30, 10});
    c.SetBrush(0x00FF00);
    c.SetHollowBrush();
    c.SetBrush(0x00FF00);
    c.Rectangle(10, 20, 20, 30);
  }
  EXPECT_EQ(image.pixel(15, 10), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(15, 25), qRgb(0, 255, 0)) << "the brush set again fills";
}

// Lines reaching far outside the picture are cut before the painter steps along them: what lies
// in the picture is drawn all the same, whichever end (or both) lies far away.
TEST(QtCanvasState, FarReachingLinesStillDrawTheirPartInThePicture) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    canvas::QtCanvas c(image);
    c.SetPen(0x0000FF, 1, canvas::PenStyle::Solid);
    c.Line({5, 5}, {5 + 2000000, 5});
    c.Line({-2000000, 15}, {2000000, 15});
    const canvas::ScreenPoint v[4] = {{10, 25}, {10, -3000000}, {-3000000, 35}, {30, 35}};
    c.Polyline(v, 4);
    c.Line({-2000000, -2000000}, {-2000000, 2000000});  // wholly outside: nothing
  }
  const QRgb red = qRgb(255, 0, 0);
  for (int x = 5; x < 40; ++x) EXPECT_EQ(image.pixel(x, 5), red) << x;
  for (int x = 0; x < 40; ++x) EXPECT_EQ(image.pixel(x, 15), red) << x;
  for (int y = 0; y <= 25; ++y) EXPECT_EQ(image.pixel(10, y), red) << y;
  for (int x = 0; x <= 30; ++x) EXPECT_EQ(image.pixel(x, 35), red) << x;
  EXPECT_EQ(image.pixel(20, 30), qRgb(255, 255, 255));
}
