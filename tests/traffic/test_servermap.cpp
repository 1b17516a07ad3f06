// The server's map: the view's mapping and origin, the lamp table, and the painter drawing small
// stores on a recording canvas (what is drawn) and on an image (which pixels lit).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <limits>

#include "canvas/RecordingCanvas.h"
#include "canvas/Qtcanvas.h"
#include "common/Mapy.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "traffic/ServerCore.h"
#include "traffic/Servermap.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// A kind of the group whose layer draws in `style` (low nibble), from the layer table.
uint16_t KindOfStyle(int style, int group) {
  for (int layer = group << 4; layer < (group + 1) << 4; ++layer) {
    const uint32_t a = store::LayerAttributes[size_t(layer)];
    if ((a & 0x0F) == uint32_t(style) && (a & 0x30) != 0) return uint16_t(layer << 8 | 1);
  }
  return 0;
}

VsfRecord* Line(store::BinManager& s, uint16_t kind, store::StorePoint a, store::StorePoint b) {
  VsfRecord* r = s.Allocate(kind, 1, false);
  r->points[0] = a;
  r->points[3] = b;
  r->points[1] = store::MakePoint((2 * a.x + b.x) / 3, (2 * a.y + b.y) / 3);
  r->points[2] = store::MakePoint((a.x + 2 * b.x) / 3, (a.y + 2 * b.y) / 3);
  r->length = int32_t(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
  return r;
}

// A view of 400 x 300 pixels centred on the store's origin, 1 m a pixel at shift 12.
ServerMapView View(int shift = 12) {
  ServerMapView v;
  v.halfW = 200;
  v.halfH = 150;
  v.zoomShift = shift;
  return v;
}

int CountWith(const RecordingCanvas& c, const std::string& prefix, const std::string& colour) {
  int n = 0;
  for (const auto& op : c.ops)
    if (op.rfind(prefix, 0) == 0 && op.find(colour) != std::string::npos) ++n;
  return n;
}

}  // namespace

TEST(ServerMapView, MapsBothWaysAndTakesTheOriginOfPlaneSystemsOnly) {
  ServerMapView v = View(12);  // 2 << 12 units = 1 m a pixel
  v.centreX = M(100);
  v.centreY = M(50);
  const canvas::ScreenPoint p = v.ToScreen(M(110), M(40));
  EXPECT_EQ(p.x, 210);
  EXPECT_EQ(p.y, 160);
  int64_t x = 0, y = 0;
  v.ToStore(210, 160, x, y);
  EXPECT_EQ(x, M(110));
  EXPECT_EQ(y, M(40));
  // Far points stay within the painter's 32-bit figures.
  ServerMapView near = v;
  near.zoomShift = 6;
  EXPECT_EQ(near.ToScreen(std::numeric_limits<int32_t>::max(), 0).x, ServerMapView::kScreenLimit);

  store::VsfHeader h{};
  std::memcpy(h.coordinateSystem, "PUWG1992", 8);
  h.SetOriginKm(512, -3);
  v.SetOriginFrom(h);
  EXPECT_EQ(v.originM[0], 512000);
  EXPECT_EQ(v.originM[1], -3000);
  EXPECT_EQ(v.originMm[0], 512000000);
  std::memcpy(h.coordinateSystem, "VK45\0\0\0\0", 8);
  h.SetOriginKm(7, 9);
  v.SetOriginFrom(h);
  EXPECT_EQ(v.originM[1], 9000);
  // Another system has no plane origin: the previous store's must not carry over.
  std::memcpy(h.coordinateSystem, "WGS84\0\0\0", 8);
  v.SetOriginFrom(h);
  EXPECT_EQ(v.originM[0], 0);
  EXPECT_EQ(v.originMm[1], 0);
}

TEST(ServerMapView, ZoomWordsOffTheListGiveShift18BelowAnd16Above) {
  const std::pair<int, int> cases[] = {{0, 18}, {5, 18}, {6, 6}, {13, 13}, {17, 17}, {18, 16}, {31, 16}, {32 + 14, 14}};
  for (auto [word, shift] : cases) EXPECT_EQ(ServerCore::ZoomAfterLoad(word), shift) << word;
}

TEST(SignalLamps, AspectsBlinkExtraMasksAndTheValue13) {
  struct Case {
    uint32_t word;
    uint16_t aspect;
    uint32_t lit;
  } const cases[] = {
      {0313252, 1, 16},                 // row 0, aspect 1
      {0313252, 1 | 8, 16 | 16 << 16},  // blinking
      {0313252, 3 | 3 << 4, 32 | 1},    // extra mask 3 does not blink
      {0313252, 13, 2 | 2 << 16 | 16},  // aspect 5 blinking plus the aspect-1 lamp, steady
      {03135777, 2, 8},                 // trailing 7s are no lamps
      {01, 0, 1},                       // row 30: only the extra mask lights
  };
  for (const Case& c : cases) {
    bool known = false;
    EXPECT_EQ(LitLamps(c.word, c.aspect, &known), c.lit) << std::oct << c.word << " " << c.aspect;
    EXPECT_TRUE(known);
  }
  bool known = true;
  EXPECT_EQ(LitLamps(0666, 1, &known), 0u);
  EXPECT_FALSE(known);
  EXPECT_EQ(LitLamps(0x40000000, 1, &known), 0u);
  EXPECT_TRUE(known);  // not looked up at all
  EXPECT_EQ(StripTrailingSevens(0777), 0u);
}

TEST(MarkColours, TableAndMarksAbove31) {
  EXPECT_EQ(MarkColour(0), 0x808080u);
  EXPECT_EQ(MarkColour(2), 0x0000FFu);
  EXPECT_EQ(MarkColour(4), 0x00FF00u);
  EXPECT_EQ(MarkColour(12), 0x00FFFFu);
  EXPECT_EQ(MarkColour(15), 0x0000FFu);
  EXPECT_EQ(MarkColour(16), 0xFF00FFu);
  EXPECT_EQ(MarkColour(34), MarkColour(2));
  EXPECT_EQ(MarkColour(63), MarkColour(31));
}

class ServerMapPaint : public ::testing::Test {
 protected:
  store::BinManager store;
  testing_support::StoreBuilder b{store};
  ServerMapOptions options;
  ServerMapView view = View(12);

  RecordingCanvas Draw(bool full = true, uint32_t* unknown = nullptr) {
    RecordingCanvas c(400, 300);
    ServerMapPainter painter(c, view, store, options);
    painter.Draw(full);
    if (unknown) *unknown = painter.unknownLampCode;
    return c;
  }
};

TEST_F(ServerMapPaint, TracksByMarkWithBlinkPartialDrawingsAndCulling) {
  VsfRecord* free = b.Straight(P(-50, 10), P(50, 10));
  VsfRecord* busy = b.Straight(P(-50, 0), P(50, 0));
  VsfRecord* pending = b.Straight(P(-50, -10), P(50, -10));
  b.Straight(P(5000, 0), P(5100, 0));  // kilometres off the image: culled
  store::SetRecordMark(busy, 2);
  store::SetRecordMark(pending, 1);
  (void)free;

  RecordingCanvas c = Draw();
  EXPECT_EQ(c.ops.front(), "fill 000000");
  EXPECT_EQ(c.Count("bezier"), 3);
  EXPECT_TRUE(c.Has("bezier 150,150 183,150 217,150 250,150 0000FF w1")) << testing::PrintToString(c.ops);
  EXPECT_EQ(CountWith(c, "bezier", "808080"), 1);
  EXPECT_EQ(CountWith(c, "bezier", "FFFFFF"), 1);  // the pending one, own colour at phase 0

  options.blinkPhase = 1;
  c = Draw(false);
  // A partial drawing paints only the blinking record, now in the colour of the mark below.
  ASSERT_EQ(c.Count("bezier"), 1);
  EXPECT_EQ(CountWith(c, "bezier", "808080"), 1);
  EXPECT_EQ(c.Count("fill"), 0);
}

TEST_F(ServerMapPaint, ASwitchShowsItsSetRouteOnlyFreeInYellowWithADotWhenNear) {
  VsfRecord* sw = b.Turnout(1, P(0, 0), 0, true);
  ASSERT_TRUE(store::IsTrackSwitch(sw));
  VsfRecord* second = store::SecondSlot(sw);
  ASSERT_NE(second, nullptr);
  view.zoomShift = 10;

  RecordingCanvas straight = Draw();
  ASSERT_EQ(straight.Count("bezier"), 1);
  EXPECT_EQ(CountWith(straight, "bezier", "00FFFF"), 1);
  const std::string mainRoute = straight.ops[1];
  // An 11-pixel dot at the first control point.
  EXPECT_GE(CountWith(straight, "ellipse", "00FFFF/00FFFF"), 1);

  second->SetU32At(112, second->U32At(112) | 1);
  store::SetRecordMark(sw, 2);
  RecordingCanvas diverging = Draw();
  ASSERT_EQ(diverging.Count("bezier"), 1);
  EXPECT_EQ(CountWith(diverging, "bezier", "0000FF"), 1);
  EXPECT_NE(diverging.ops[1], mainRoute);

  view.zoomShift = 12;
  EXPECT_EQ(Draw().Count("ellipse"), 0);  // no switch dot from shift 12
}

TEST_F(ServerMapPaint, GreyedTracksHideLinesButKeepEndDots) {
  b.Straight(P(-50, 0), P(50, 0));
  options.tracks = ServerMapOptions::Greyed;
  options.ends = ServerMapOptions::On;
  RecordingCanvas c = Draw();
  EXPECT_EQ(c.Count("bezier"), 0);
  EXPECT_EQ(c.Count("ellipse"), 2);
  options.tracks = ServerMapOptions::Off;
  EXPECT_EQ(Draw().Count("ellipse"), 0);
}

TEST_F(ServerMapPaint, SignalsLightTheirLampsAndAnUnknownWordNamesItsCode) {
  const uint16_t mastKind = KindOfStyle(9, 9);
  ASSERT_NE(mastKind, 0);
  VsfRecord* s = Line(store, mastKind, P(0, 0), P(0, 5));
  s->SetU32At(104, 0313252);
  s->SetU16At(100, 1);  // lamp 4 (colour digit 1, red) lit
  view.zoomShift = 10;
  uint32_t unknown = 0;
  RecordingCanvas c = Draw(true, &unknown);
  EXPECT_EQ(unknown, 0u);
  EXPECT_EQ(c.Count("ellipse"), 6);
  EXPECT_EQ(CountWith(c, "ellipse", "/0000FF"), 1);
  EXPECT_EQ(CountWith(c, "ellipse", "/808080"), 5);
  // From shift 12 only lit lamps are drawn.
  view.zoomShift = 12;
  EXPECT_EQ(Draw().Count("ellipse"), 1);

  view.zoomShift = 10;
  s->SetU32At(104, 06667);
  c = Draw(true, &unknown);
  EXPECT_EQ(unknown, 0666u);
  EXPECT_EQ(CountWith(c, "ellipse", "/808080"), 3);
  // Words from 0x40000000 are no lamp codes: lamps grey, nothing asked of the table.
  s->SetU32At(104, 0x40000000);
  unknown = 0;
  c = Draw(true, &unknown);
  EXPECT_EQ(unknown, 0u);
  EXPECT_EQ(CountWith(c, "ellipse", "/808080"), c.Count("ellipse"));
}

TEST_F(ServerMapPaint, CatenaryOnlyNearAndWhenTicked) {
  const uint16_t wire = KindOfStyle(8, 8);
  ASSERT_NE(wire, 0);
  Line(store, wire, P(-20, 0), P(20, 0));
  view.zoomShift = 11;
  EXPECT_EQ(Draw().Count("line"), 0);
  options.traction = true;
  RecordingCanvas c = Draw();
  EXPECT_GE(CountWith(c, "line", "00B0FF"), 1);
  view.zoomShift = 13;
  EXPECT_EQ(Draw().Count("line"), 0);
}

TEST_F(ServerMapPaint, DamagedRecordsDrawADefinedPicture) {
  VsfRecord* wide = b.Straight(P(-50, 0), P(50, 0));
  wide->width1 = 65535;
  wide->width2 = 65535;
  VsfRecord* dot = b.Straight(P(1, 1), P(1, 1));
  dot->length = 0;
  dot->end1Link = 0x7FFFFF80u;  // past the store
  const uint16_t mastKind = KindOfStyle(9, 9);
  VsfRecord* mast = Line(store, mastKind, P(0, 0), P(0, 0));
  mast->angle = std::numeric_limits<float>::quiet_NaN();
  mast->SetU32At(104, 0xFFFFFFFF);
  view.zoomShift = 8;
  options.nullTrack = true;
  options.ends = ServerMapOptions::On;
  RecordingCanvas c = Draw();
  EXPECT_EQ(c.Count("bezier"), 2);  // the wide track's two edges
  EXPECT_EQ(c.pixels.front().x, 200 + 16);  // 1 m at 16 px a metre
  QImage image(400, 300, QImage::Format_RGB32);
  canvas::QtCanvas qc(image);
  ServerMapPainter(qc, view, store, options).Draw(true);
}

TEST_F(ServerMapPaint, AnOccupiedTrackLightsRedPixels) {
  VsfRecord* t = b.Straight(P(-100, 0), P(100, 0));
  store::SetRecordMark(t, 2);
  QImage image(400, 300, QImage::Format_RGB32);
  canvas::QtCanvas qc(image);
  ServerMapPainter(qc, view, store, options).Draw(true);
  EXPECT_EQ(image.pixelColor(210, 150), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(200, 100), QColor(0, 0, 0));
}

TEST(TileSets, ByShift) {
  EXPECT_STREQ(TileSetOf(7).folder, "");
  EXPECT_STREQ(TileSetOf(16).folder, "");
  EXPECT_STREQ(TileSetOf(8).folder, "pl4000px\\");
  EXPECT_EQ(TileSetOf(8).pixels, 1600);
  EXPECT_STREQ(TileSetOf(11).folder, "pl1topo\\");
  EXPECT_EQ(TileSetOf(12).pixels, 1000);
  EXPECT_STREQ(TileSetOf(15).folder, "pl500px\\");
  EXPECT_EQ(TileSetOf(15).pixels, 125);
  EXPECT_EQ(TileSetOf(13).Number(512, 301), 51203010);
  EXPECT_EQ(TileSetOf(9).Number(5120, 3011), 51203011);
}

TEST(TileSets, TilesFromTheLeftEdgeOnABoundaryAndOnlyOfTheRightWidth) {
  testing_support::ScratchDir dir;
  // The view's left edge on the boundary of km column 512, its top edge on the north edge of row 2999.
  QImage good(500, 500, QImage::Format_RGB32);
  good.fill(Qt::darkGreen);
  QImage wrong(300, 300, QImage::Format_RGB32);
  wrong.fill(Qt::darkRed);
  std::filesystem::create_directories(dir / "gis/pl500px");
  ASSERT_TRUE(good.save(QString::fromStdString((dir / "gis/pl500px/51229990.jpg").string()), "JPG"));
  ASSERT_TRUE(wrong.save(QString::fromStdString((dir / "gis/pl500px/51329990.jpg").string()), "JPG"));
  TMapy mapy((dir / "gis").string() + "/");

  store::BinManager store;
  testing_support::StoreBuilder b{store};
  b.Straight(P(0, 0), P(10, 0));
  ServerMapView v;
  v.zoomShift = 13;  // 500 px a km
  v.halfW = 200;
  v.halfH = 150;
  v.originM[0] = 512000;
  v.originM[1] = 3000000;
  v.originMm[0] = v.originM[0] * 1000;
  v.originMm[1] = v.originM[1] * 1000;
  v.centreX = M(400);  // 200 px = 400 m east of the origin
  v.centreY = M(-300);
  ServerMapOptions o;
  o.tiles = true;
  RecordingCanvas c(400, 300);
  ServerMapPainter painter(c, v, store, o);
  painter.mapy = &mapy;
  painter.Draw(true);
  // Column 512 row 2999 at (0, 0); column 513's tile is 300 wide and not drawn.
  EXPECT_EQ(c.Count("picture"), 1) << testing::PrintToString(c.ops);
  EXPECT_TRUE(c.Has("picture 0,0 500"));
  const int entries = mapy.EntryCount();
  painter.Draw(true);
  EXPECT_EQ(mapy.EntryCount(), entries);  // loaded once
}

// The lamp letters a signal's lamp word gives, and the aspects its list offers for them.
TEST(LampLetters, ReadTheOctalDigitsHighestFirstAndOfferTheirAspects) {
  struct Case {
    uint32_t word;
    std::string letters;
    std::vector<std::string> aspects;
  };
  const std::vector<Case> cases = {
      {05132, "bcp2", {"S1 - c", "S4 - p*", "S5 - p", "Sz - b*", "Ms2 - b"}},
      {0, "", {}},
      {04, "n", {"Ms1 - n"}},
      {0777, "", {}},                       // unlit places only
      {0333, "p|3", {"S4 - p*", "S5 - p", "S12a - p*p|p", "S13a - pp|p", "S12 - p*p", "S13 - pp"}},
      {0233, "zp|", {"S2 - z", "S3 - z*", "S4 - p*", "S5 - p", "S10 - zp", "S11 - z*p", "S12 - p*p", "S13 - pp"}},
      {031325, "zpc|b", {"S1 - c", "S2 - z", "S3 - z*", "S4 - p*", "S5 - p", "Sz - b*", "Ms2 - b",
                          "S10 - zp", "S11 - z*p", "S12 - p*p", "S13 - pp"}},  // "pc|2b" reads "zpc|b"
      {023, "zp", {"S2 - z", "S3 - z*", "S4 - p*", "S5 - p", "S10 - zp", "S11 - z*p"}},
      {032, "p2", {"S4 - p*", "S5 - p"}},  // the orange lamp first: no "S10"
      {0x7FFFFFFF, "c", {"S1 - c"}},        // eleven octal digits: 1, then ten unlit places
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(LampLetters(c.word), c.letters);
    EXPECT_EQ(AspectEntries(LampLetters(c.word)), c.aspects);
  }
}
