// The height profile and the region rectangle without a window: the interpolation between the
// team's three cross lines (on a line, halfway, outside the window, under a millimetre, truncated),
// short and damaged profiles, the lift of a scenery saved and loaded again; the turned rectangle,
// the group taken from it, the cut-out with the comment rule and its file written first, "Usuń"
// along a line, and the stretch from the remembered rectangle onto the current one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Profileregion.h"
#include "viewer/Terenview.h"

namespace {

// The team's profile: three cross lines square to a route running along +z, at z = 0, 100 and
// 200, rail heights 10, 20 and 40 m; it covers x from -50 to 50.
viewer::HeightProfile PrTeamProfile() {
  viewer::HeightProfile p;
  p.ProfileLines.resize(3);
  viewer::SetProfileLine(p.ProfileLines[0], 0, 0, 10, 0, 0);
  viewer::SetProfileLine(p.ProfileLines[1], 100, 0, 20, 100, 0);
  viewer::SetProfileLine(p.ProfileLines[2], 200, 0, 40, 200, 0);
  p.WindowMinX = -50;
  p.WindowMaxX = 50;
  return p;
}

std::string PrNum(double v) { return plat::FormatFloat("0.####", v); }
std::string PrPoint(double x, double y, double z) { return PrNum(x) + " " + PrNum(y) + " " + PrNum(z); }

std::string PrTrack(const std::string& name, double x1, double z1, double x2, double z2, double vz = 0) {
  return "node -1 0 " + name + " track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         PrPoint(x1, 0, z1) + " 0\r\n" + PrPoint(0, 0, vz) + "\r\n" + PrPoint(0, 0, -vz) + "\r\n" +
         PrPoint(x2, 0, z2) + " 0\r\n0\r\nendtrack\r\n";
}

struct PrCase {
  const char* what;
  SymPoint q;
  double expected;
};

TEST(ProfileHeights, InterpolatesBetweenTheTeamsLines) {
  const viewer::HeightProfile p = PrTeamProfile();
  const PrCase cases[] = {
      {"on the middle line", {0, 1, 100}, 21},
      {"halfway between the first two", {10, 1, 50}, 16},
      {"a quarter into the second pair", {-20, 0, 125}, 25},
      {"outside the window, between lines", {60, 1, 50}, 1},
      {"on the window's bound", {50, 1, 50}, 16},
      {"before the first line", {0, 1, -5}, 1},
      {"on the first line", {0, 1, 0}, 1},
      {"on the last line", {0, 1, 200}, 1},
      {"past the last line", {0, 1, 250}, 1},
  };
  for (const PrCase& c : cases) EXPECT_DOUBLE_EQ(p.ProfileHeightAt(c.q), c.expected) << c.what;
  EXPECT_DOUBLE_EQ(p.InterpolateProfile({0, 1, 100}), 21);
}

TEST(ProfileHeights, MillimetresTruncatedAndSmallChangesLeft) {
  viewer::HeightProfile p = PrTeamProfile();
  for (auto& line : p.ProfileLines) line.Point.y = 0.0019;
  // 1.0019 is truncated to 1.001, not rounded to 1.002.
  EXPECT_DOUBLE_EQ(p.ProfileHeightAt({0, 1, 50}), 1.001);
  for (auto& line : p.ProfileLines) line.Point.y = 0.0009;
  EXPECT_EQ(p.ProfileHeightAt({0, 1.25, 50}), 1.25);
}

TEST(ProfileHeights, ShortAndDamagedProfilesLeaveHeights) {
  viewer::HeightProfile empty;
  empty.WindowMinX = -1e9, empty.WindowMaxX = 1e9;
  EXPECT_EQ(empty.ProfileHeightAt({0, 3, 0}), 3);
  viewer::HeightProfile one = PrTeamProfile();
  one.ProfileLines.resize(1);
  for (double z : {-10.0, 0.0, 10.0}) EXPECT_EQ(one.ProfileHeightAt({0, 3, z}), 3) << z;
  // Parallel lines along the route: no line is ever ahead; a bearing that is not a number.
  viewer::HeightProfile parallel = PrTeamProfile();
  for (int i = 0; i < 3; ++i) viewer::SetProfileLine(parallel.ProfileLines[size_t(i)], 0, i * 10.0, 5, 0, 90);
  viewer::HeightProfile bad = PrTeamProfile();
  viewer::SetProfileLine(bad.ProfileLines[1], 100, 0, 20, 100, std::numeric_limits<double>::quiet_NaN());
  viewer::HeightProfile huge = PrTeamProfile();
  huge.ProfileLines[1].Point.y = 1e300;
  for (const viewer::HeightProfile* prof : {&parallel, &bad, &huge})
    for (double z : {-10.0, 50.0, 150.0}) {
      const double h = prof->ProfileHeightAt({0, 3, z});
      EXPECT_TRUE(std::isfinite(h)) << z;
    }
  EXPECT_EQ(viewer::BuiltInProfile().ProfileLineCount(), 0);
}

class ProfileRegionScenery : public SceneryFixture {
 protected:
  SymTrack* Track(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Tracks() { return TracksOf(*scenery->List(symtype::Track)); }
  void Join() { JoinAllTracks(Tracks(), false, 0.01); }
  // Joins as "name code partner code", of tracks that are still in the scenery.
  std::vector<std::string> Joins() {
    std::vector<std::string> joins;
    for (SymTrack* t : Tracks()) {
      if (t->IsConverted()) continue;
      for (int code = 0; code < 2; ++code) {
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track && !l.track->IsConverted())
          joins.push_back(t->Name() + std::to_string(code) + l.track->Name() + std::to_string(l.code));
      }
    }
    std::sort(joins.begin(), joins.end());
    return joins;
  }
  std::string SaveAndReload() {
    std::string error;
    EXPECT_TRUE(viewer::SaveMainFile(*scenery, "scenery\\test.bak", &error)) << error;
    CurrentScenery = scenery.get();
    scenery->Clear();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    Join();
    return testing_support::ReadFile(dir / "scenery" / "test.scn");
  }
  // The rectangle x from `right` to `left`, z from `bottom` to `top`, turned by `degrees`.
  void Rect(viewer::TerenView& v, double left, double bottom, double right, double top, double degrees = 0) {
    v.RegionCorners[0] = {left, 0, bottom};
    v.RegionCorners[2] = {right, 0, top};
    v.RegionValid = true;
    v.RegionParams[0] = degrees * std::numbers::pi / 180;
    viewer::UpdateRegionRect(v);
  }
};

TEST_F(ProfileRegionScenery, LiftReachesEveryKindAndSurvivesSaveAndReload) {
  Load("// tory\r\n" + PrTrack("a", 0, 0, 0, 50) + PrTrack("b", 0, 50, 0, 150, 30) + PrTrack("c", 80, 50, 80, 90) +
       "node -1 0 tr1 triangles grass\r\n0 0 50 0 1 0 0 0 end\r\n0 0 100 0 1 0 0 1 end\r\n10 0 100 0 1 0 1 1\r\nendtri\r\n"
       "node -1 0 m1 model 10 0 100 90 drzewo.t3d none endmodel\r\n");
  Join();
  const std::vector<std::string> joins = Joins();
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_GT(viewer::LiftHeights(*scenery, PrTeamProfile(), true), 0);
  SymTrack* b = Track("b");
  EXPECT_DOUBLE_EQ(b->point1.y.Value(), 15);
  EXPECT_DOUBLE_EQ(b->point2.y.Value(), 30);
  // The control points took the heights at their own places: 80 and 120 m.
  EXPECT_DOUBLE_EQ(b->point1.y.Value() + b->vector1.y.Value(), 18);
  EXPECT_DOUBLE_EQ(b->point2.y.Value() + b->vector2.y.Value(), 24);
  EXPECT_FALSE(Track("c")->IsModified());  // outside the window
  const std::string text = SaveAndReload();
  EXPECT_EQ(Joins(), joins);
  EXPECT_DOUBLE_EQ(Track("a")->point2.y.Value(), 15);
  EXPECT_DOUBLE_EQ(Track("b")->point2.y.Value(), 30);
  auto* tri = First<SymTriangles>(symtype::Triangles);
  ASSERT_NE(tri, nullptr);
  // "NMT": the vertex at (0, 100) is on the 100 m grid and stays; (0, 50) and (10, 100) are lifted.
  EXPECT_DOUBLE_EQ(tri->vertices.At(0).y, 15);
  EXPECT_DOUBLE_EQ(tri->vertices.At(1).y, 0);
  EXPECT_DOUBLE_EQ(tri->vertices.At(2).y, 20);
  auto* model = First<SymPlacedNode>(symtype::Model);
  ASSERT_NE(model, nullptr);
  EXPECT_DOUBLE_EQ(model->position.y.Value(), 20);
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
  EXPECT_EQ(text.rfind("// tory\r\n", 0), 0u);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST_F(ProfileRegionScenery, TurnedRectangleAngleAndEdges) {
  Load("");
  viewer::TerenView v;
  Rect(v, 100, 0, 0, 50);
  EXPECT_TRUE(viewer::InsideRegion(v, {100, 0, 0}));  // a corner
  EXPECT_TRUE(viewer::InsideRegion(v, {50, 0, 50}));  // an edge
  EXPECT_FALSE(viewer::InsideRegion(v, {100.001, 0, 25}));
  EXPECT_FALSE(viewer::InsideRegion(v, {50, 0, -0.001}));
  // 100° typed becomes -80°.
  Rect(v, 100, 0, 0, 50, 100);
  EXPECT_NEAR(v.RegionParams[0] * 180 / std::numbers::pi, -80, 1e-9);
  // Turned by 30°: the rectangle spanned by the turned axes through its two corners.
  Rect(v, 100, 0, 0, 100, 30);
  // R0 and R2 are the corners; a point a little inside along each turned axis from R0 is in.
  EXPECT_TRUE(viewer::InsideRegion(v, v.RotatedCorners[0]));
  EXPECT_TRUE(viewer::InsideRegion(v, v.RotatedCorners[2]));
  SymPoint mid;
  mid.Midpoint(v.RotatedCorners[0], v.RotatedCorners[2]);
  EXPECT_TRUE(viewer::InsideRegion(v, mid));
  // The unturned box's corner (0, 0) lies outside the turned one.
  EXPECT_FALSE(viewer::InsideRegion(v, {0, 0, 0}));
  // Damaged angles: not a number, huge, and a rectangle of no size give finite sides.
  for (double a : {std::numeric_limits<double>::quiet_NaN(), 1e9, -1e300}) {
    Rect(v, 10, 10, 10, 10, a);
    for (const viewer::NormalLine& side : v.RegionSides)
      EXPECT_TRUE(std::isfinite(side.Constant) && std::isfinite(side.NormalX)) << a;
    EXPECT_TRUE(std::fabs(v.RegionParams[0]) <= std::numbers::pi / 2) << a;
  }
}

TEST_F(ProfileRegionScenery, CutKeepsTheGroupAndItsCommentsAndWritesTheRestFirst) {
  Load("// przed a\r\n" + PrTrack("a", 0, 0, 0, 50) + "// przed b\r\n" + PrTrack("b", 0, 50, 0, 100) +
       "// pierwszy\r\n\r\n// drugi\r\n" + PrTrack("c", 0, 100, 0, 150) + PrTrack("d", 0, 150, 0, 200) +
       "// ostatni\r\n");
  Join();
  viewer::TerenView v;
  Rect(v, 10, -10, -10, 60);
  EXPECT_EQ(viewer::AddRegionToMovedSet(v, *scenery), 2);  // a, and b by its Point1
  const viewer::CutOutcome out = viewer::RemoveOutsideMovedSet(v, *scenery);
  ASSERT_TRUE(out.done) << out.message;
  EXPECT_TRUE(out.fileWritten);
  // The comment lines before c are one remark (the reader gathers a run): it goes with c; d; the
  // last comment is copied and kept.
  EXPECT_EQ(out.count, 3);
  EXPECT_EQ(out.message, "Zapisano i usunięto obiektów: 3"_cp);
  const std::string cut = testing_support::ReadFile(dir / "scenery" / "!wydzielone.SCM");
  EXPECT_EQ(cut, "// pierwszy\r\n\r\n// drugi\r\n" + PrTrack("c", 0, 100, 0, 150) + PrTrack("d", 0, 150, 0, 200) +
                     "// ostatni\r\n");
  const std::string kept = SaveAndReload();
  EXPECT_EQ(kept, "// przed a\r\n" + PrTrack("a", 0, 0, 0, 50) + "// przed b\r\n" + PrTrack("b", 0, 50, 0, 100) +
                      "// ostatni\r\n");
  EXPECT_EQ(Joins(), (std::vector<std::string>{"a1b0", "b0a1"}));
}

TEST_F(ProfileRegionScenery, CutRemovesNothingWhenItsFileCannotBeWritten) {
  Load("// c\r\n" + PrTrack("a", 0, 0, 0, 50) + PrTrack("b", 0, 500, 0, 550));
  viewer::TerenView v;
  Rect(v, 10, -10, -10, 60);
  viewer::AddRegionToMovedSet(v, *scenery);
  for (const char* name : {"scenery", "..\\poza.scm", "brak\\folderu\\x.scm"}) {
    v.SeparatedFileName = name;
    const viewer::CutOutcome out = viewer::RemoveOutsideMovedSet(v, *scenery);
    EXPECT_FALSE(out.done) << name;
    EXPECT_NE(out.message.find(name), std::string::npos) << out.message;
    EXPECT_FALSE(Track("b")->IsConverted()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "poza.scm"));
  v.SeparatedFileName.clear();
  const viewer::CutOutcome out = viewer::RemoveOutsideMovedSet(v, *scenery);
  EXPECT_TRUE(out.done && !out.fileWritten);
  EXPECT_EQ(out.message, "Usunięto obiektów: 1"_cp);
  EXPECT_TRUE(Track("b")->IsConverted());
}

TEST_F(ProfileRegionScenery, ALongRunOfCommentsCutsInOnePass) {
  std::string text;
  text.reserve(100000 * 8 + 400);
  for (int i = 0; i < 100000; ++i) text += "// k\r\n";
  Load(text + PrTrack("a", 0, 0, 0, 50) + text + PrTrack("b", 0, 500, 0, 550));
  viewer::TerenView v;
  Rect(v, 10, -10, -10, 60);
  viewer::AddRegionToMovedSet(v, *scenery);
  const auto start = std::chrono::steady_clock::now();
  const viewer::CutOutcome out = viewer::RemoveOutsideMovedSet(v, *scenery);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.count, 2);  // b and the comment right before it
}

TEST_F(ProfileRegionScenery, RepeatedRemoveTakesALineAway) {
  Load(PrTrack("a", 0, 0, 0, 50) + PrTrack("b", 0, 50, 0, 100) + PrTrack("c", 0, 100, 0, 150));
  Join();
  EXPECT_EQ(viewer::RemoveSelectedEntry(nullptr), nullptr);
  SymItem* sel = Track("c");
  sel = viewer::RemoveSelectedEntry(sel);
  EXPECT_EQ(sel, Track("b"));
  sel = viewer::RemoveSelectedEntry(sel);
  EXPECT_EQ(sel, Track("a"));  // b's end 1 neighbour
  sel = viewer::RemoveSelectedEntry(sel);
  EXPECT_EQ(sel, nullptr);
  for (const char* n : {"a", "b", "c"}) EXPECT_TRUE(Track(n)->IsConverted()) << n;
  EXPECT_EQ(SaveAndReload(), "");
}

TEST_F(ProfileRegionScenery, StretchFromTheSavedRectangleKeepsJoints) {
  Load(PrTrack("a", 0, 0, 0, 50) + PrTrack("b", 0, 50, 0, 100) + PrTrack("c", 0, 100, 0, 150) +
       "node -1 0 m1 model 5 0 40 90 drzewo.t3d none endmodel\r\n");
  Join();
  const std::vector<std::string> joins = Joins();
  viewer::TerenView v;
  // Without a saved rectangle there is no map.
  Rect(v, 10, 0, -10, 100);
  EXPECT_FALSE(viewer::ScalingMap(v));
  viewer::AddRegionToMovedSet(v, *scenery);
  // The same rectangle maps every point onto itself.
  ASSERT_TRUE(viewer::ScalingMap(v));
  EXPECT_EQ(viewer::ScaleRegionObjects(v, *scenery), 0);
  // Stretched along z to twice its length (the far edge from 100 to 200).
  Rect(v, 10, 0, -10, 200);
  ASSERT_TRUE(viewer::ScalingMap(v));
  EXPECT_GT(viewer::ScaleRegionObjects(v, *scenery), 0);
  EXPECT_DOUBLE_EQ(Track("a")->point1.z.Value(), 0);
  EXPECT_DOUBLE_EQ(Track("a")->point2.z.Value(), 100);
  EXPECT_DOUBLE_EQ(Track("b")->point1.z.Value(), 100);
  EXPECT_DOUBLE_EQ(Track("b")->point2.z.Value(), 200);
  EXPECT_DOUBLE_EQ(Track("c")->point1.z.Value(), 200);
  EXPECT_DOUBLE_EQ(Track("c")->point2.z.Value(), 150);  // outside the saved rectangle
  EXPECT_DOUBLE_EQ(First<SymPlacedNode>(symtype::Model)->position.z.Value(), 80);
  SaveAndReload();
  EXPECT_EQ(Joins(), joins);
  // A saved rectangle of no size gives no map.
  Rect(v, 10, 10, 10, 10, 30);
  viewer::AddRegionToMovedSet(v, *scenery);
  Rect(v, 10, 0, -10, 200);
  EXPECT_FALSE(viewer::ScalingMap(v));
}

}  // namespace
