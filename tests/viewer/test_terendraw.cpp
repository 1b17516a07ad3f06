// The redraw of the viewer's map, layer by layer, on a canvas that records its figures; each
// fixture is a small scenery written by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ViewerTestSupport.h"
#include "canvas/RecordingCanvas.h"
#include "scenery/Symnode.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "store/Cell.h"

using viewer::TerenView;

namespace {

bool HasText(const RecordingCanvas& c, const std::string& part) {
  for (const auto& op : c.ops)
    if (op.find(part) != std::string::npos) return true;
  return false;
}

int CountText(const RecordingCanvas& c, const std::string& part) {
  int n = 0;
  for (const auto& op : c.ops) n += op.find(part) != std::string::npos;
  return n;
}

std::string Ellipse(int x1, int y1, int x2, int y2) {
  return "ellipse " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
         std::to_string(y2);
}

}  // namespace

class DrawTest : public SceneryFixture {
 protected:
  void Draw(RecordingCanvas& canvas) { view.DrawView(canvas, scenery.get()); }
  void Prepare(int zoomShift = 6) {
    view.HalfWidth = 200;
    view.HalfHeight = 150;
    Show(view, zoomShift);
  }
  TerenView view;
};

TEST_F(DrawTest, NothingBeforeTheFirstShowAndOnlyTheBackgroundWithoutAScenery) {
  Load("node -1 0 s sound 0 0 0 a.wav endsound\n");
  RecordingCanvas canvas;
  view.DrawView(canvas, scenery.get());  // not shown yet
  EXPECT_TRUE(canvas.ops.empty());
  view.NotShownYet = false;
  view.DrawView(canvas, nullptr);
  ASSERT_EQ(canvas.ops.size(), 1u);
  EXPECT_EQ(canvas.ops[0], "fill B4B799");
}

TEST_F(DrawTest, TrianglesOutlinedAndDamagedNodesSkipped) {
  Load(
      "node -1 0 t1 triangles grass\n0 0 0 0 1 0 0 0 end\n10 0 0 0 1 0 0 0 end\n0 0 10 0 1 0 0 0\nendtri\n"
      "node -1 0 two triangles grass\n0 0 0 0 1 0 0 0 end\n1 0 1 0 1 0 0 0\nendtri\n"
      "node -1 0 one triangles grass\n5 0 5 0 1 0 0 0\nendtri\n"
      "node -1 0 s1 triangle_strip grass\n0 0 0 0 1 0 0 0 end\n10 0 0 0 1 0 0 0 end\n0 0 10 0 1 0 0 0 end\n"
      "10 0 10 0 1 0 0 0\nendtri\n");
  Prepare();
  RecordingCanvas canvas;
  Draw(canvas);
  // One triangle of the list, two of the strip; the nodes of one and two vertices draw nothing.
  EXPECT_EQ(canvas.Count("polyline"), 3);
  EXPECT_TRUE(HasText(canvas, "polyline 200,150 120,150 200,70 200,150 008000"));
  // Above shift 12 no triangles at all.
  view.SetZoomRow(-1);
  RecordingCanvas far;
  Draw(far);
  EXPECT_EQ(far.Count("polyline"), 0);
}

TEST_F(DrawTest, SelectedTriangleNodeAndFoldedWall) {
  Load(
      "node -1 0 t1 triangles grass\n0 0 0 0 1 0 0 0 end\n10 0 0 0 1 0 0 0 end\n0 0 10 0 1 0 0 0\nendtri\n"
      "node -1 0 w1 triangles wall\n0 0 0 1 0 0 0 0 end\n0 5 0 1 0 0 0 0 end\n0 0 10 1 0 0 0 0\nendtri\n");
  Prepare();
  view.ActiveLayer = 12;
  const SymList* list = scenery->List(symtype::Triangles);
  ASSERT_EQ(list->Count(), 2);
  viewer::ViewerSelection.Set(viewer::Held::Track, list->ObjectAt(0), CurrentScenery);
  RecordingCanvas canvas;
  Draw(canvas);
  EXPECT_TRUE(HasText(canvas, "polyline 200,150 120,150 200,70 200,150 00FF00"));
  EXPECT_TRUE(HasText(canvas, "text 197,132 1"));
  EXPECT_TRUE(HasText(canvas, "text 117,132 2"));
  EXPECT_TRUE(HasText(canvas, "text 197,52 3"));
  EXPECT_FALSE(HasText(canvas, "FF0000"));  // a floor has no folded wall

  // A vertical wall (normal y exactly 0) is also laid down onto the map about its lowest vertex:
  // the raised vertex moves 5 m (40 px) across the wall.
  viewer::ViewerSelection.Set(viewer::Held::Track, list->ObjectAt(1), CurrentScenery);
  RecordingCanvas wall;
  Draw(wall);
  EXPECT_TRUE(HasText(wall, "polyline 200,150 200,150 200,70 200,150 00FF00"));
  EXPECT_TRUE(HasText(wall, "polyline 200,150 240,150 200,70 200,150 FF0000") ||
              HasText(wall, "polyline 200,150 160,150 200,70 200,150 FF0000"));
}

TEST_F(DrawTest, IncludesByKindWithLabelsBindingsAndRings) {
  Load(
      "include SS_a.inc S1 10 0 10 90 end\n"
      "include tree_1.inc T1 -10 0 0 0 x 5 end\n"
      "include wk_1.inc WK1 0 0 -10 0 end\n"
      "include slhm.inc P1 -20 0 -10 0 1 2 3 4 end\n"
      "include plain.inc end\n"
      "include SS_far.inc S9 1e9 0 1e9 0 end\n"
      "node -1 0 m1 model 5 0 5 0 a.t3d none endmodel\n");
  Prepare();
  RecordingCanvas canvas;
  Draw(canvas);
  const auto signal = view.S(view.R(10, 10));
  // The signal: its name below the dot, then the red dot.
  EXPECT_TRUE(HasText(canvas, "text " + std::to_string(signal.x - 10) + "," + std::to_string(signal.y + 7) +
                                  " S1 opaque B4B799"));
  EXPECT_TRUE(canvas.Has(Ellipse(signal.x - 3, signal.y - 3, signal.x + 4, signal.y + 4) + " 0000FF/0000FF"));
  // Vegetation: a ring of its extent (5 m = 40 px) and a green dot, no label.
  const auto tree = view.S(view.R(-10, 0));
  EXPECT_TRUE(HasText(canvas, Ellipse(tree.x - 40, tree.y - 40, tree.x + 40, tree.y + 40) + " 008000"));
  EXPECT_FALSE(HasText(canvas, " T1 "));
  EXPECT_TRUE(HasText(canvas, " WK1 opaque"));
  EXPECT_TRUE(HasText(canvas, " 123.4 opaque"));  // the chainage post's own label
  // The passive model: a grey dot at its position.
  const auto model = view.S(view.R(5, 5));
  EXPECT_TRUE(canvas.Has(Ellipse(model.x - 3, model.y - 3, model.x + 4, model.y + 4) + " C0C0C0/C0C0C0"));
  // Seven entries, four placed includes and the model are dotted; neither the include without
  // parameters nor the far one.
  EXPECT_EQ(CountText(canvas, "ellipse") - 1, 5);

  // Labels go from shift 8, the symbols from shift 10; at 10 and 11 only pixels stay for includes
  // of more than four parameters.
  view.SetZoomRow(view.ZoomBase - 10);
  RecordingCanvas coarse;
  Draw(coarse);
  EXPECT_EQ(coarse.Count("ellipse"), 0);
  EXPECT_EQ(coarse.Count("text"), 0);
  int black = 0;
  for (const auto& p : coarse.pixels) black += p.colour == 0 && p.x == view.S(view.R(10, 10)).x;
  EXPECT_GE(black, 1);
}

TEST_F(DrawTest, W4ArcsOfTheSelectedBoard) {
  Load(
      "include W4_t.inc W4a 0 0 0 0 a b 10 -25 end\n"
      "include W4_x.inc W4b 5 0 0 0 a b xx yy end\n"
      "include W4_y.inc W4c 6 0 0 0 end\n");
  Prepare();
  const SymList* list = scenery->List(symtype::Include);
  ASSERT_EQ(list->Count(), 3);
  viewer::ViewerSelection.Set(viewer::Held::Item, dynamic_cast<SymInclude*>(list->ObjectAt(0)), CurrentScenery);
  ASSERT_EQ(viewer::SelectedItem->kind, symkind::W4);
  RecordingCanvas canvas;
  Draw(canvas);
  // "-25": a 25 m half circle (200 px) in green from the board's heading; "10": none.
  int arcs = 0;
  for (const auto& op : canvas.ops)
    if (op.rfind("polyline 400,150", 0) == 0) {
      ++arcs;
      EXPECT_NE(op.find(" 0,150 00FF00"), std::string::npos) << op;
    }
  EXPECT_EQ(arcs, 1);
  // Parameters of text read as 0, and a board without the parameters: no crash, empty arcs.
  for (int i : {1, 2}) {
    viewer::ViewerSelection.Set(viewer::Held::Item, dynamic_cast<SymInclude*>(list->ObjectAt(i)), CurrentScenery);
    RecordingCanvas other;
    Draw(other);
  }
}

TEST_F(DrawTest, SoundRangesAreBounded) {
  Load(
      "node -1 0 s1 sound 0 0 0 a.wav endsound\n"
      "node 100 -1 s2 sound 10 0 0 b.wav endsound\n"
      "node 1e300 0 s3 sound 20 0 0 c.wav endsound\n"
      "node 100 0 s4 sound 30 0 0 d.wav endsound\n");
  Prepare(9);  // 1 px a metre
  view.ActiveLayer = 20;
  RecordingCanvas canvas;
  Draw(canvas);
  struct Row {
    double x;
    int r;
  } rows[] = {{0, 2000}, {10, 50}, {20, 2000}, {30, 100}};
  for (const Row& row : rows) {
    const auto p = view.S(view.R(row.x, 0));
    EXPECT_TRUE(canvas.Has(Ellipse(p.x - row.r, p.y - row.r, p.x + row.r, p.y + row.r) + " FFFFFF/00FF00") ||
                HasText(canvas, Ellipse(p.x - row.r, p.y - row.r, p.x + row.r, p.y + row.r) + " FFFFFF"))
        << row.x;
  }
  EXPECT_TRUE(HasText(canvas, " s2 opaque"));  // names on the sounds layer
}

TEST_F(DrawTest, EmbeddedTextsTakeTheirHeight) {
  Load("include vsftext.inc Witaj_tu 0 0 0 -14 end\ninclude vsftext.inc Drugi 5 0 0 2 end\n");
  Prepare(9);
  struct FontCanvas : RecordingCanvas {
    std::vector<int> heights;
    void SetFontHeight(int pixels) override { heights.push_back(pixels); }
  } canvas;
  Draw(canvas);
  EXPECT_TRUE(HasText(canvas, " Witaj tu opaque"));
  EXPECT_TRUE(HasText(canvas, " Drugi opaque"));
  // -14: 14 pixels; 2 m at 1 px a metre: 2 pixels; then the size returns.
  EXPECT_EQ(canvas.heights, (std::vector<int>{14, 2, 0}));
}

class CellDrawTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Load("//$g PUWG1992 500000 250000\nnode -1 0 s sound 0 0 0 a.wav endsound\n");
    // A cell map with id 0 ("AAA", value 1) north-east of the origin and a 'Q' second letter.
    store::CellFile empty;
    const auto file = dir / "cells.def";
    ASSERT_TRUE(empty.SaveToFile(file.string()));
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    auto put = [&](int column, int row, uint16_t value) {
      f.seekp(std::streamoff(row) * 2000 + column * 2);
      const char b[2] = {char(value & 0xFF), char(value >> 8)};
      f.write(b, 2);
    };
    put(500, 250, 1);
    put(499, 250, uint16_t((16 * 26) << 2 | 1));
    put(500, 251, 0xFFFF);  // the last id: "YGD"
    f.close();
    cells = std::make_unique<store::CellFile>();
    ASSERT_TRUE(cells->LoadFromFile(file.string()));
    store::CurrentCellFile = cells.get();
  }
  void TearDown() override {
    store::CurrentCellFile = nullptr;
    DrawTest::TearDown();
  }
  std::unique_ptr<store::CellFile> cells;
};

TEST_F(CellDrawTest, CellCodesOnTheirColours) {
  Prepare(12);
  view.Options.CellAssignments = true;
  view.Options.MapSheets = false;
  RecordingCanvas canvas;
  Draw(canvas);
  EXPECT_TRUE(canvas.Has("text 254,80 AAA opaque 969696"));
  EXPECT_TRUE(canvas.Has("text 129,80 A+A opaque " + RecordingCanvas::Hex(0x969696 + 4 * (16 << 8))));
  EXPECT_TRUE(HasText(canvas, "text 254,-45 YGD opaque"));
  EXPECT_FALSE(canvas.pixels.empty());  // the kilometre grid

  view.SetZoomRow(view.ZoomBase - 15);
  RecordingCanvas two;
  Draw(two);
  EXPECT_TRUE(HasText(two, " AA opaque 969696"));
  EXPECT_TRUE(HasText(two, " A+ opaque"));

  view.SetZoomRow(view.ZoomBase - 16);
  RecordingCanvas none;
  Draw(none);
  EXPECT_EQ(none.Count("text"), 0);
  EXPECT_TRUE(none.pixels.empty());
}

TEST_F(CellDrawTest, MapSheetDesignationsInPuwg1992) {
  Prepare(12);
  RecordingCanvas canvas;
  Draw(canvas);
  // The sheets' designations of 1:10 000 maps ("N-34-..."): at least one in a 3 x 2 km view.
  int sheets = 0;
  for (const auto& op : canvas.ops)
    sheets += op.find(" N-3") != std::string::npos || op.find(" M-3") != std::string::npos;
  EXPECT_GE(sheets, 1);
  view.Options.MapSheets = false;
  RecordingCanvas off;
  Draw(off);
  EXPECT_EQ(off.Count("text"), 0);
}

TEST_F(DrawTest, HighlightAndRegionFrames) {
  Load("node -1 0 s sound 0 0 0 a.wav endsound\n");
  Prepare();
  view.HighlightRect[0] = -3000;
  view.HighlightRect[1] = -3000;
  view.HighlightRect[2] = 3000;
  view.HighlightRect[3] = 3000;
  RecordingCanvas canvas;
  Draw(canvas);
  EXPECT_TRUE(canvas.Has("frame 177,127 223,173 00FF00"));
  EXPECT_EQ(canvas.Count("frame"), 1);  // no region defined
}

namespace {

// A track of a kind from (x1, 0, z1) to (x2, 0, z2), straight.
std::string Track(const std::string& name, const std::string& kind, double x1, double z1, double x2,
                  double z2) {
  auto n = [](double v) { return std::to_string(v); };
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 " +
         n(x1) + " 0 " + n(z1) + " 0 0 0 0 0 0 0 " + n(x2) + " 0 " + n(z2) + " 0 0 endtrack\n";
}

}  // namespace

TEST_F(DrawTest, TracksByKindWithEndsAndFreeEnds) {
  Load(Track("r1", "normal", 0, 0, -10, 0) + Track("d1", "road", 0, 5, -10, 5) +
       Track("w1", "river", 0, 10, -10, 10) + Track("x1", "turn", 0, 12, -10, 12) +
       Track("k1", "normal", 0, -5, -0.01, -5) +
       "node -1 0 z1 track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
       "0 0 -10 0 0 0 0 0 0 0 20 0 -10 0 0 0 0 -10 0 5 0 1 -5 0 -1 20 0 -8 0 -300 endtrack\n");
  Prepare();
  view.ApplyMapPalette(false, false);
  // The extents: the main ends of every track in view units (-x, -z; rounded half up, toward 0).
  EXPECT_EQ(view.Extents[0], -20479);
  EXPECT_EQ(view.Extents[1], -12287);
  EXPECT_EQ(view.Extents[2], 10240);
  EXPECT_EQ(view.Extents[3], 10240);
  RecordingCanvas canvas;
  Draw(canvas);
  // Rails black, roads white, rivers light blue; a turn keeps the pen of the river before it.
  EXPECT_TRUE(canvas.Has("bezier 200,150 227,150 253,150 280,150 000000 w1"));
  EXPECT_TRUE(canvas.Has("bezier 200,110 227,110 253,110 280,110 FFFFFF w1"));
  EXPECT_TRUE(canvas.Has("bezier 200,70 227,70 253,70 280,70 FFFF00 w1"));
  EXPECT_TRUE(canvas.Has("bezier 200,54 227,54 253,54 280,54 FFFF00 w1"));
  // A switch draws both branches.
  EXPECT_EQ(CountText(canvas, "bezier 200,230"), 2);
  // Greyed "Końce" at shift 6: dots at both ends; "Nulltrack": circles at the free ends.
  EXPECT_TRUE(canvas.Has(Ellipse(198, 148, 203, 153) + " 000000/000000"));
  EXPECT_TRUE(canvas.Has(Ellipse(196, 146, 205, 155) + " 000000/B4B799"));
  // A track shorter than a pixel: one pixel and, with a free end, a small circle.
  int shortPixels = 0;
  for (const auto& p : canvas.pixels) shortPixels += p.x == 200 && p.y == 190;
  EXPECT_EQ(shortPixels, 1);
  EXPECT_TRUE(canvas.Has(Ellipse(197, 187, 204, 194) + " 000000/B4B799"));

  // Map background: red rails, yellow roads; groups colour by their marks.
  view.ApplyMapPalette(true, false);
  auto* road = dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf("d1"));
  ASSERT_NE(road, nullptr);
  road->SetGroupMark(2);
  view.ShowGroups = true;
  RecordingCanvas groups;
  Draw(groups);
  EXPECT_TRUE(groups.Has("bezier 200,150 227,150 253,150 280,150 0000FF w1"));
  EXPECT_TRUE(groups.Has("bezier 200,110 227,110 253,110 280,110 00FFFF w1"));

  // The selected track in green with its handle square; no ends at shift 12 when greyed.
  view.ShowGroups = false;
  viewer::ViewerSelection.Set(viewer::Held::Track, road, CurrentScenery);
  view.SetZoomRow(view.ZoomBase - 12);
  RecordingCanvas selected;
  Draw(selected);
  EXPECT_EQ(selected.Count("rect"), 1);
  EXPECT_FALSE(HasText(selected, "0000FF/0000FF"));
}

TEST_F(DrawTest, SignalBindingsInWhite) {
  Load(Track("r1", "normal", 0, 0, -10, 0) + "include SS_a.inc S1 -5 0 -5 90 end\n");
  Prepare();
  auto* track = First<SymTrack>(symtype::Track);
  auto* signal = First<SymInclude>(symtype::Include);
  ASSERT_NE(track, nullptr);
  ASSERT_NE(signal, nullptr);
  // Bound at end 1 of the track but not to it: from point 2 through the handles to the signal.
  track->SetAttached(0, signal);
  RecordingCanvas canvas;
  Draw(canvas);
  const auto s = view.S(signal->MapPoint(0));
  EXPECT_TRUE(canvas.Has("bezier 280,150 253,150 227,150 " + std::to_string(s.x) + "," + std::to_string(s.y) +
                         " FFFFFF w1"));
  // Bound to the track: no curve from the track, and the include's own curve only through the arm
  // points the binding set.
  signal->SetTrack(track);
  RecordingCanvas bound;
  Draw(bound);
  EXPECT_EQ(CountText(bound, "FFFFFF w1"), 0);
  for (int k = 1; k <= 3; ++k) signal->SetMapPoint(k, 1024, signal->MapPoint(k)[1]);
  RecordingCanvas arm;
  Draw(arm);
  EXPECT_EQ(CountText(arm, "FFFFFF w1"), 1);
  track->SetAttached(0, nullptr);
  signal->SetTrack(nullptr);
}

TEST_F(DrawTest, ZeroLengthAndFarEntriesDrawWithoutFault) {
  Load(Track("z0", "normal", 3, 3, 3, 3) + Track("far", "normal", 1e9, 1e9, -1e9, -1e9) +
       "node -1 0 t1 triangles grass\n1e12 0 0 0 1 0 0 0 end\n-1e12 0 0 0 1 0 0 0 end\n0 0 1e12 0 1 0 0 "
       "0\nendtri\n"
       "include tree_x.inc T 1e15 0 -1e15 0 x 99999999 end\n");
  for (int shift : {3, 6, 9, 12, 16}) {
    Prepare(shift);
    RecordingCanvas canvas;
    Draw(canvas);
    // Every figure stays inside the screen limit, however far its entry lies.
    for (const auto& op : canvas.ops)
      for (size_t at = op.find_first_of("-0123456789"); at != std::string::npos;
           at = op.find_first_of("-0123456789", op.find_first_not_of("-0123456789", at))) {
        if (op.compare(0, 4, "text") == 0) break;
        const long long v = std::atoll(op.c_str() + at);
        EXPECT_LE(std::llabs(v), (1LL << 22) + 16) << op;  // the limit, and a dot round it
        if (op.find_first_not_of("-0123456789", at) == std::string::npos) break;
      }
  }
}

namespace {

std::string Span(const std::string& name, double x1, double x2) {
  auto n = [](double v) { return std::to_string(v); };
  return "node -1 0 " + name + " traction pz 3000 1600 0.0178 cu 1 0\n" + n(x1) + " 5.6 0\n" + n(x2) +
         " 5.6 0\n" + n(x1) + " 7 0\n" + n(x2) + " 7 0\n0.7 5 2 0 vis\nendtraction\n";
}

}  // namespace

TEST_F(DrawTest, CatenarySpansByPowerSourceAndTheSelectedOne) {
  Load(Span("p1", 0, -10) + Span("p2", -10, -20));
  Prepare();
  const SymList* spans = scenery->List(symtype::Traction);
  ASSERT_EQ(spans->Count(), 2);
  auto* first = dynamic_cast<SymTraction*>(spans->ObjectAt(0));
  auto* second = dynamic_cast<SymTraction*>(spans->ObjectAt(1));
  ASSERT_TRUE(first && second);
  first->group = 0;
  second->group = 1;
  RecordingCanvas all;
  Draw(all);
  EXPECT_TRUE(all.Has("line 200,150 280,150 4080FF"));
  EXPECT_TRUE(all.Has("line 280,150 360,150 4080FF"));
  view.PowerFilter = 1;  // one power source
  RecordingCanvas one;
  Draw(one);
  EXPECT_EQ(one.Count("line"), 1);
  EXPECT_TRUE(one.Has("line 280,150 360,150 4080FF"));
  view.PowerFilter = -1;
  viewer::ViewerSelection.Set(viewer::Held::Wire, first, CurrentScenery);
  RecordingCanvas selected;
  Draw(selected);
  EXPECT_TRUE(selected.Has("line 200,150 280,150 00FFFF"));
  EXPECT_TRUE(selected.Has("text 197,132 1 opaque 00FFFF"));
  EXPECT_TRUE(selected.Has("text 277,132 2 opaque 00FFFF"));
  EXPECT_TRUE(selected.Has("line 280,150 360,150 4080FF"));
  view.Options.Wires = false;
  RecordingCanvas off;
  Draw(off);
  EXPECT_EQ(off.Count("line"), 0);
}
