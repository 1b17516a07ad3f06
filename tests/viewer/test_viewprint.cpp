// The printed map: the A4 frame on the screen for each scale and orientation, and the sheet drawn
// on a recording canvas standing for a printer of 600 dots an inch.
#include <gtest/gtest.h>

#include "ViewerTestSupport.h"
#include "canvas/RecordingCanvas.h"
#include "viewer/Viewprint.h"

using viewer::PrintFrameRect;
using viewer::SheetCornerOf;
using viewer::ViewUnits;

namespace {

ViewUnits Units(const viewer::ZoomFamily& family, int shift) {
  ViewUnits v;
  v.SwitchFamily(family);
  v.ZoomShift = shift;
  v.UnitsPerPixel = 2 << shift;
  v.HalfWidth = 300;
  v.HalfHeight = 200;
  return v;
}

}  // namespace

// At shift 12 and "1:5 000" a centimetre of paper is 256 div 40 = 6 pixels: 174 x 120 lying,
// 120 x 174 standing; at shift 18 and "1:25 000" k is 0 and the frame is its corner point.
TEST(PrintFrame, SizeByScaleShiftAndOrientation) {
  ViewUnits v = Units(viewer::kFamily1000px, 12);
  const viewer::PrintFrame lying = PrintFrameRect(v, 40, true);
  EXPECT_EQ(lying.right - lying.left, 174);
  EXPECT_EQ(lying.bottom - lying.top, 120);
  const viewer::PrintFrame standing = PrintFrameRect(v, 40, false);
  EXPECT_EQ(standing.right - standing.left, 120);
  EXPECT_EQ(standing.bottom - standing.top, 174);
  // Centred on the view centre up to the snap (a quarter km is 125 pixels here... 1/4 km = 62 px).
  EXPECT_NEAR((lying.left + lying.right) / 2.0, 300, 32);
  ViewUnits wide = Units(viewer::kFamily1024px, 18);
  const viewer::PrintFrame point = PrintFrameRect(wide, 8, true);
  EXPECT_EQ(point.right, point.left);
  EXPECT_EQ(point.bottom, point.top);
  // The frame is drawn as a one-pixel border of its own colour.
  RecordingCanvas canvas;
  viewer::DrawPrintFrame(canvas, lying);
  EXPECT_EQ(canvas.ops.size(), 1u);
  EXPECT_EQ(canvas.ops[0].substr(0, 6), "frame ");
  EXPECT_EQ(canvas.ops[0].substr(canvas.ops[0].size() - 6), "FF00FF");
}

// The corner snaps to 1/20 km at "1:1 000", 1/4 km at "1:5 000" and to whole km from "1:25 000",
// also 150 km and more from the scenery's origin, where a 32-bit sum g * left0 + 524288 wraps.
TEST(PrintFrame, CornerSnapsToTheScalesGridFarFromTheOrigin) {
  struct Row {
    int32_t scale;
    double stepKm;
  } rows[] = {{200, 0.05}, {100, 0.1}, {40, 0.25}, {20, 0.5}, {8, 1}, {4, 1}, {1, 1}};
  const int32_t centres[] = {0, 1234567, -7654321, 150 * 1024000, -180 * 1024000, 2000000000};
  for (const Row& r : rows)
    for (int32_t c : centres)
      for (bool landscape : {true, false}) {
        SCOPED_TRACE(std::to_string(r.scale) + " " + std::to_string(c));
        ViewUnits v = Units(viewer::kFamily1000px, 10);
        v.ViewCentreX = c;
        v.ViewCentreY = -c / 2;
        const auto corner = SheetCornerOf(v, r.scale, landscape);
        const double step = r.stepKm * 1024000;
        const double left0 = c - (landscape ? 29 : 20) * 1024000.0 / r.scale;
        const double top0 = -c / 2 - (landscape ? 20 : 29) * 1024000.0 / r.scale;
        // On the grid (to the unit) and within one step of the unsnapped corner.
        EXPECT_NEAR(std::remainder(corner.left, step), 0, 1);
        EXPECT_NEAR(std::remainder(corner.top, step), 0, 1);
        EXPECT_LE(std::fabs(corner.left - left0), step);
        EXPECT_LE(std::fabs(corner.top - top0), step);
      }
}

class PrintSheetTest : public SceneryFixture {
 protected:
  static std::string Track(const std::string& name, const std::string& kind, double x1, double z1, double x2,
                           double z2) {
    auto n = [](double v) { return std::to_string(v); };
    return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 " +
           n(x1) + " 0 " + n(z1) + " 0 0 0 0 0 0 0 " + n(x2) + " 0 " + n(z2) + " 0 0 endtrack\n";
  }
  void SetUp() override {
    SceneryFixture::SetUp();
    // Scene x grows west and z north: "-x" is east on the map.
    Load(Track("r1", "normal", 0, 0, -100, 0) + Track("d1", "road", 0, -50, -100, -50) +
         Track("w1", "river", 0, -100, -100, -100) +
         "node -1 0 x1 track cross 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
         "0 0 -120 0 0 0 0 0 0 0 -30 0 -120 0 0 0 0 -120 0 5 0 1 -5 0 -1 -30 0 -130 0 -300 endtrack\n" +
         Track("f1", "normal", 90000, 0, 89900, 0) +
         "node -1 0 z1 track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
         "0 0 -150 0 0 0 0 0 0 0 -30 0 -150 0 0 0 0 -150 0 5 0 1 -5 0 -1 -30 0 -160 0 -300 endtrack\n");
    Show(view, 9);
    view.HalfWidth = 300;
    view.HalfHeight = 200;
  }
  viewer::PrintedSheet Print(RecordingCanvas& canvas, bool colours = false) {
    viewer::PrintSetup setup;
    setup.printScale = 40;  // "1:5 000": 1 km is 20 cm
    setup.landscape = true;
    setup.colours = colours;
    setup.colourStraight = 0x0000FF;
    setup.colourRoad = 0x00FFFF;
    setup.pageWidth = 6800;
    setup.pageHeight = 4700;
    setup.dotsPerInchX = setup.dotsPerInchY = 600;
    return viewer::PrintSheet(canvas, *scenery, view, setup);
  }
  static int Count(const RecordingCanvas& c, const std::string& part) {
    int n = 0;
    for (const auto& op : c.ops) n += op.find(part) != std::string::npos;
    return n;
  }
  viewer::TerenView view;
};

// Black on white without "Kolory": rails and roads black, rivers light blue, the grid grey; a
// crossing takes the pen of the entry before it; a track off the page is not printed.
TEST_F(PrintSheetTest, KindsOnPaper) {
  RecordingCanvas canvas(6800, 4700);
  const viewer::PrintedSheet sheet = Print(canvas);
  EXPECT_NEAR(sheet.dotsPerKmX, 600 * 40 / 5.08, 1e-9);
  EXPECT_EQ(sheet.tracks, 5);
  // 6800 / 4724 dots a km: two columns and one row of km cells, two lines each.
  EXPECT_EQ(Count(canvas, "line "), 2 * 2 * 1);
  EXPECT_EQ(Count(canvas, " 808080"), 4);
  std::vector<std::string> pens;
  for (const auto& op : canvas.ops)
    if (op.rfind("bezier", 0) == 0) pens.push_back(op.substr(op.size() - 9, 6));
  // r1, d1, w1, x1 (the river's pen), z1 and its branch (shift 9).
  EXPECT_EQ(pens, (std::vector<std::string>{"000000", "000000", "FFFF00", "FFFF00", "000000", "000000"}));
  // The railway's curve from (0, 0) to 100 m east, placed from the sheet's corner.
  const double dots = sheet.dotsPerKmX / 1024000;
  const int x = int((0 - sheet.x0) * dots), y = int((0 - sheet.y0) * dots);
  EXPECT_NE(canvas.ops[4].find("bezier " + std::to_string(x) + "," + std::to_string(y)), std::string::npos)
      << canvas.ops[4];
  // With "Kolory" the map's palette.
  RecordingCanvas colour(6800, 4700);
  Print(colour, true);
  EXPECT_EQ(Count(colour, "0000FF w1"), 3);
  EXPECT_EQ(Count(colour, "00FFFF w1"), 1);
}

// A switch prints its branch only below shift 10 (shifts 8 and 9 do, 10 does not).
TEST_F(PrintSheetTest, SwitchBranchFollowsTheScreensZoom) {
  for (int shift : {8, 9, 10, 12}) {
    view.ZoomShift = shift;
    RecordingCanvas canvas(6800, 4700);
    Print(canvas);
    EXPECT_EQ(Count(canvas, "bezier"), shift < 10 ? 6 : 5) << shift;
  }
}

// Without tracks in the page nothing but the grid; removed entries are not printed.
TEST_F(PrintSheetTest, RemovedTracksAndTracksOffThePage) {
  const SymList* tracks = scenery->List(symtype::Track);
  for (int i = 0; i < tracks->Count(); ++i)
    if (tracks->ObjectAt(i)->Name() != "f1") tracks->ObjectAt(i)->flags |= symflag::Converted;
  RecordingCanvas canvas(6800, 4700);
  EXPECT_EQ(Print(canvas).tracks, 0);
  EXPECT_EQ(Count(canvas, "bezier"), 0);
  EXPECT_EQ(Count(canvas, "line "), 4);
}
