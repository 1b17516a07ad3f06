// The transform tool and the table of transformation areas: the plain shift, the turn about the
// memory point, the boxes' edges, the blend's ends, an arc of no radius switched off instead of
// dividing by zero, a track half outside every area left whole, the 100 m terrain grid kept, a
// turn of entries inside an origin block that keeps their joints, damaged numbers refused with
// nothing moved, and the joins found again after the save and a new load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "viewer/Presets.h"
#include "viewer/Transformareas.h"
#include "ViewerTestSupport.h"

namespace {

std::string TaNum(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

std::string TaTrack(const std::string& name, double x1, double z1, double x2, double z2, double y = 0) {
  return "node -1 0 " + name + " track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n" +
         TaNum(x1) + " " + TaNum(y) + " " + TaNum(z1) + " 0\r\n0 0 0 0 0 0\r\n" + TaNum(x2) + " " + TaNum(y) + " " +
         TaNum(z2) + " 0 0\r\nendtrack\r\n";
}

SymPoint TaMap(const SymTransform& a, const SymTransform& b, SymPoint p) {
  p.Transform(a);
  p.Transform(b);
  return p;
}

class TransformTest : public SceneryFixture {
 protected:
  SymTrack* Track(const char* name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Tracks() { return TracksOf(*scenery->List(symtype::Track)); }
  // Links as (name, code, partner, partner's code) lines.
  std::vector<std::string> Joins(SymScenery& s) {
    std::vector<std::string> out;
    for (SymTrack* t : TracksOf(*s.List(symtype::Track)))
      for (int code = 0; code < 4; ++code)
        if (const SymTrack::Link l = t->LinkByCode(code); l.track)
          out.push_back(t->Name() + ":" + std::to_string(code) + "-" + l.track->Name() + ":" + std::to_string(l.code));
    return out;
  }
};

TEST_F(TransformTest, ShiftWithoutAngleAndTurnAboutTheMemoryPoint) {
  Load(TaTrack("a", 10, 20, 30, 20, 1));
  viewer::TransformRequest r;
  r.dx = 2, r.dy = 0.5, r.dz = -3;
  r.memoryPoint = SymPoint(1000, 0, 1000);  // plays no part in a plain shift
  viewer::TransformOutcome out = viewer::TransformScenery(*scenery, {}, r);
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.mapped, 1);
  SymTrack* a = Track("a");
  EXPECT_TRUE(SymPoint(a->point1) == SymPoint(8, 1.5, 23));
  EXPECT_TRUE(SymPoint(a->point2) == SymPoint(28, 1.5, 23));
  EXPECT_TRUE(a->IsModified());

  // A quarter turn with no shift: the end at the memory point stays where it is.
  viewer::TransformRequest t;
  t.angle = 90;
  t.memoryPoint = SymPoint(8, 0, 23);
  ASSERT_TRUE(viewer::TransformScenery(*scenery, {}, t).done);
  EXPECT_NEAR(a->point1.x, 8, 1e-9);
  EXPECT_NEAR(a->point1.z, 23, 1e-9);
  EXPECT_NEAR(std::hypot(a->point2.x - 8, a->point2.z - 23), 20, 1e-9);
  EXPECT_NEAR(a->point2.x, 8, 1e-9);
}

TEST_F(TransformTest, LookupEdgesBlendEndsAndEmptyBoxes) {
  std::vector<viewer::TransformArea> areas(4);
  viewer::SetTransformArea(areas[0], viewer::areatype::Rigid, 0, 100, 0, 100, 5, 6, 10);
  viewer::SetTransformArea(areas[1], viewer::areatype::BlendX, 100, 200, 0, 100, 0, 0, 0);
  viewer::SetTransformArea(areas[2], viewer::areatype::Rigid, 200, 300, 0, 100, -4, 2, -20);
  // Low above High: a box that holds nothing.
  viewer::SetTransformArea(areas[3], viewer::areatype::Rigid, 500, 400, 0, 100, 0, 0, 0);
  SymTransform f, s;
  EXPECT_EQ(viewer::FindTransformArea(areas, {0, 0, 0}, f, s), 0);       // lower edges inside
  EXPECT_EQ(viewer::FindTransformArea(areas, {50, 0, 100}, f, s), -1);   // upper z edge outside
  EXPECT_EQ(viewer::FindTransformArea(areas, {450, 0, 50}, f, s), -1);
  // On the first box's upper x edge: the blend holds it, at t = 0, giving the first's mapping.
  ASSERT_EQ(viewer::FindTransformArea(areas, {100, 0, 50}, f, s), 1);
  SymTransform f0, s0;
  viewer::FindTransformArea(areas, {99.999, 0, 50}, f0, s0);
  const SymPoint q(100, 0, 50);
  EXPECT_TRUE(TaMap(f, s, q) == TaMap(areas[0].Rotation, areas[0].Shift, q));
  // Towards t = 1 the next one's.
  ASSERT_EQ(viewer::FindTransformArea(areas, {199.9999, 0, 50}, f, s), 1);
  const SymPoint n = TaMap(areas[2].Rotation, areas[2].Shift, {199.9999, 0, 50});
  const SymPoint b = TaMap(f, s, {199.9999, 0, 50});
  EXPECT_NEAR(b.x, n.x, 1e-3);
  EXPECT_NEAR(b.z, n.z, 1e-3);
  // A blend in the first or last place has no neighbour on one side.
  std::vector<viewer::TransformArea> lone(1);
  viewer::SetTransformArea(lone[0], viewer::areatype::BlendZ, 0, 10, 0, 10, 0, 0, 0);
  EXPECT_EQ(viewer::FindTransformArea(lone, {5, 0, 5}, f, s), -1);
}

TEST_F(TransformTest, ArcOfNoRadiusOrNoSpanIsSwitchedOffAndAnArcBetweenIdentitiesKeepsItsCircle) {
  std::vector<viewer::TransformArea> areas(3);
  viewer::SetTransformArea(areas[0], viewer::areatype::Rigid, -100, -50, -100, 100, 0, 0, 0);
  viewer::SetTransformArea(areas[2], viewer::areatype::Rigid, 50, 100, -100, 100, 0, 0, 0);
  struct Row {
    double x1, x2, cx, r;
  };
  // Radius 0 at the centre (0/0), both ends at one x (s1 = s2), ends beyond the radius.
  for (const Row& row : {Row{0, 0, 0, 0}, Row{-20, -20, 0, 50}, Row{-50, 50, 0, 40}, Row{-10, 10, 0, -5}}) {
    viewer::SetTransformArea(areas[1], viewer::areatype::Arc, row.x1, row.x2, -100, 100, row.cx, 0, row.r);
    EXPECT_FALSE(viewer::ComputeArcArea(areas, 1)) << row.x1 << " " << row.r;
    EXPECT_EQ(areas[1].Type, viewer::areatype::Off);
    SymTransform f, s;
    EXPECT_EQ(viewer::FindTransformArea(areas, {row.x1, 0, 0}, f, s), -1);
  }
  // An arc never derived (radius 0) gives no mapping rather than one that is no number.
  viewer::SetTransformArea(areas[1], viewer::areatype::Arc, -50, 50, -100, 100, 0, 0, 0);
  SymTransform f, s;
  EXPECT_EQ(viewer::FindTransformArea(areas, {0, 0, 10}, f, s), -1);

  viewer::SetTransformArea(areas[1], viewer::areatype::Arc, -50, 50, -100, 100, 0, -500, 600);
  ASSERT_TRUE(viewer::ComputeArcArea(areas, 1));
  EXPECT_NEAR(areas[1].ArcScale, 1, 1e-12);
  EXPECT_NEAR(areas[1].ArcOffset, 0, 1e-12);
  const double s1 = std::asin(30.0 / 600);
  const SymPoint onCircle(600 * std::sin(s1), 0, -500 + 600 * std::cos(s1));
  ASSERT_EQ(viewer::FindTransformArea(areas, onCircle, f, s), 1);
  const SymPoint m = TaMap(f, s, onCircle);
  EXPECT_NEAR(m.x, onCircle.x, 1e-9);
  EXPECT_NEAR(m.z, onCircle.z, 1e-9);
}

TEST_F(TransformTest, AreasMoveATrackOnlyWhenBothEndsGetAMapping) {
  Load(TaTrack("in", 10, 10, 40, 10) + TaTrack("half", 40, 10, 140, 10));
  std::vector<viewer::TransformArea> areas(1);
  viewer::SetTransformArea(areas[0], viewer::areatype::Rigid, 0, 100, 0, 100, -5, 0, 0);
  viewer::TransformRequest r;
  r.areaMode = true;
  r.onlyGroup = true;  // area mode takes every entry whatever the box says
  const viewer::TransformOutcome out = viewer::TransformScenery(*scenery, areas, r);
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.mapped, 1);
  EXPECT_EQ(out.leftAlone, 1);
  EXPECT_EQ(Track("in")->point1.x.Value(), 15);
  EXPECT_EQ(Track("half")->point1.x.Value(), 40);
  EXPECT_EQ(Track("half")->point2.x.Value(), 140);
  EXPECT_FALSE(Track("half")->IsModified());
}

TEST_F(TransformTest, TerrainGridVerticesStayWithNmt) {
  Load("node -1 0 t triangles grass\r\n300 1 -1200 0 1 0 0 0 end\r\n300.5 1 -1200 0 1 0 0 0 end\r\n"
       "301 1 -1190 0 1 0 0 0\r\nendtri\r\n");
  auto* node = First<SymTriangles>(symtype::Triangles);
  ASSERT_NE(node, nullptr);
  viewer::TransformRequest r;
  r.dx = -1;
  r.keepGrid = true;
  ASSERT_TRUE(viewer::TransformScenery(*scenery, {}, r).done);
  EXPECT_EQ(node->vertices.Position(0).x, 300);
  EXPECT_EQ(node->vertices.Position(1).x, 301.5);
  EXPECT_EQ(node->vertices.Position(2).x, 302);
  EXPECT_TRUE(node->IsModified());
}

TEST_F(TransformTest, DamagedNumbersAreRefusedWithNothingMoved) {
  Load(TaTrack("a", 0, 0, 10, 0) + TaTrack("b", 10, 0, 20, 0));
  viewer::TransformRequest r;
  r.dx = std::numeric_limits<double>::quiet_NaN();
  viewer::TransformOutcome out = viewer::TransformScenery(*scenery, {}, r);
  EXPECT_FALSE(out.done);
  EXPECT_FALSE(out.refusal.empty());
  // A coordinate at the end of the doubles would overflow: the whole transform is refused.
  Track("b")->point2.x = 1.79e308;
  viewer::TransformRequest big;
  big.dx = -1e307;
  out = viewer::TransformScenery(*scenery, {}, big);
  EXPECT_FALSE(out.done);
  EXPECT_EQ(Track("a")->point1.x.Value(), 0);
  EXPECT_FALSE(Track("a")->IsModified());
  EXPECT_TRUE(viewer::CheckTransformValue("dx", 1e308, 1e6).find("dx") != std::string::npos);
  EXPECT_TRUE(viewer::CheckTransformValue("dx", -1e6, 1e6).empty());
  EXPECT_FALSE(viewer::CheckTransformValue("dx", std::nan(""), 1e6).empty());
}

// A turn of the whole scenery moves both sides of every joint alike, those inside an origin block
// too: saved and loaded again, the same tracks join.
TEST_F(TransformTest, TurnKeepsEveryJointThroughSaveAndLoad) {
  Load(TaTrack("a", -5, 0, 25.5, 3) + "origin 100 0 50\r\n" + TaTrack("b1", 0, 0, 10.25, 0) +
       TaTrack("b2", 10.25, 0, 20, 5) + "endorigin\r\n" + TaTrack("c", 25.5, 3, 80, 10));
  JoinAllTracks(Tracks(), false, 0.01);
  const std::vector<std::string> before = Joins(*scenery);
  ASSERT_EQ(before.size(), 4u);
  viewer::TransformRequest r;
  r.dx = 12.25, r.dz = -7, r.angle = 33;
  r.memoryPoint = SymPoint(5, 0, 5);
  ASSERT_TRUE(viewer::TransformScenery(*scenery, {}, r).done);
  std::string error;
  ASSERT_TRUE(SaveMainFile(*scenery, "scenery\\test_1.scn", &error)) << error;
  SymScenery again(nullptr, "scenery\\test.scn");
  SymScenery* shown = CurrentScenery;
  CurrentScenery = &again;
  again.Load(true);
  std::vector<SymTrack*> tracks = TracksOf(*again.List(symtype::Track));
  JoinAllTracks(tracks, false, 0.01);
  EXPECT_EQ(Joins(again), before);
  // The turn is about the memory point after the shift.
  auto* a = dynamic_cast<SymTrack*>(again.List(symtype::Track)->ObjectOf("a"));
  ASSERT_NE(a, nullptr);
  const double c = std::cos(33 * std::acos(-1.0) / 180), s = std::sin(33 * std::acos(-1.0) / 180);
  const double x = -5 - 12.25 - 5, z = 7 - 5;
  EXPECT_NEAR(a->point1.x, x * c - z * s + 5, 1e-4);
  EXPECT_NEAR(a->point1.z, x * s + z * c + 5, 1e-4);
  again.Clear();
  CurrentScenery = shown;
}

// The map units a transform leaves on a track (refreshed from the moved values in hand) are those
// a redraw gives, inside an origin block too.
TEST_F(TransformTest, MovedTracksShowWhereARedrawPutsThem) {
  Load(TaTrack("a", -5, 0, 25.5, 3) + "origin 100 0 50\r\n" + TaTrack("b", 0, 0, 10.25, 0, 2) + "endorigin\r\n");
  viewer::TransformRequest r;
  r.dx = 12.25, r.dz = -7, r.angle = 33;
  r.memoryPoint = SymPoint(5, 0, 5);
  ASSERT_TRUE(viewer::TransformScenery(*scenery, {}, r).done);
  for (SymTrack* t : Tracks()) {
    std::vector<int32_t> shown(t->MapPoints(), t->MapPoints() + 8);
    shown.insert(shown.end(), t->MapRect(), t->MapRect() + 4);
    shown.push_back(t->MapLength());
    t->UpdateGeometry();
    std::vector<int32_t> redrawn(t->MapPoints(), t->MapPoints() + 8);
    redrawn.insert(redrawn.end(), t->MapRect(), t->MapRect() + 4);
    redrawn.push_back(t->MapLength());
    EXPECT_EQ(shown, redrawn) << t->Name();
  }
  SymPoint o;
  Track("b")->Origin(o);
  EXPECT_TRUE(o == SymPoint(100, 0, 50));
}

// Only the moved set turns: its inner joint stays, its border opens, and the border track marked
// by the marking tool (bit 0 of its mark) is fitted to the moved neighbour again.
TEST_F(TransformTest, OnlyTheMovedSetTurnsAndItsMarkedBorderFollows) {
  Load(TaTrack("a", 0, 0, 10, 0) + TaTrack("b", 10, 0, 20, 0) + TaTrack("c", 20, 0, 30, 0) +
       TaTrack("d", 30, 0, 40, 0));
  JoinAllTracks(Tracks(), false, 0.01);
  for (const char* n : {"b", "c"}) Track(n)->flags |= symflag::Moved;
  Track("d")->SetGroupMark(1);
  viewer::TransformRequest r;
  r.onlyGroup = true;
  r.dz = -2;
  ASSERT_TRUE(viewer::TransformScenery(*scenery, {}, r).done);
  EXPECT_TRUE(Track("b")->point2 == Track("c")->point1);
  EXPECT_EQ(Track("b")->point1.z.Value(), 2);
  EXPECT_EQ(Track("a")->point2.z.Value(), 0);  // the open border
  EXPECT_TRUE(Track("d")->point1 == Track("c")->point2);  // fitted
}

}  // namespace

// An arc area maps a point by its own distance from the centre, so the mapping is continuous
// across both its edges for every point of the edge, not only for those on the radius: points a
// rounding step apart on either side of a border land as close. Once points off the radius were
// put at the radius's angle and landed metres apart, and an entry crossing a border was torn.
TEST_F(TransformTest, ArcAreaIsContinuousAcrossEveryBorder) {
  auto map = [](const std::vector<viewer::TransformArea>& areas, const SymPoint& q, int* index = nullptr) {
    SymTransform f, s;
    const int i = viewer::FindTransformArea(areas, q, f, s);
    if (index) *index = i;
    return TaMap(f, s, q);
  };
  auto across = [&](const std::vector<viewer::TransformArea>& areas, double x, double z) {
    const double step = 1e-7;
    int below = -1, above = -1;
    const SymPoint a = map(areas, {x - step, 0, z}, &below), b = map(areas, {x, 0, z}, &above);
    EXPECT_NE(below, above) << "the two points lie in two areas";
    return std::hypot(a.x - b.x, a.z - b.z);
  };
  struct Table {
    const char* what;
    double p, q, angle;  // the next area's rigid mapping
  };
  // Next areas that keep the centre's image, and one that does not: the bend blends between them.
  for (const Table& t : {Table{"identity", 0, 0, 0}, Table{"turn about the origin", 0, 0, 0.3},
                         Table{"turn about x 300", -0.004112326, 1.570789149, 0.3},
                         Table{"shift and turn", 3, -2, -1.5}}) {
    SCOPED_TRACE(t.what);
    std::vector<viewer::TransformArea> areas(3);
    viewer::SetTransformArea(areas[0], viewer::areatype::Rigid, -10, 200, -100, 100, 1, 0.5, 0.2);
    viewer::SetTransformArea(areas[1], viewer::areatype::Arc, 200, 300, -100, 100, 250, -2000, 2000);
    viewer::SetTransformArea(areas[2], viewer::areatype::Rigid, 300, 510, -100, 100, t.p, t.q, t.angle);
    ASSERT_TRUE(viewer::ComputeArcArea(areas, 1));
    for (double z : {-99.5, -40.0, 0.0, 0.001, 37.25, 99.9}) {
      EXPECT_LT(across(areas, 200, z), 1e-5) << "low edge at z " << z;
      EXPECT_LT(across(areas, 300, z), 1e-5) << "high edge at z " << z;
    }
  }
}

// The shipped arc preset of wycinek.scn bends the line w1..w5 (along x at z 0) between x 200 and
// 300: no step at either edge, the heading turning smoothly from 0 to the end's 0.3 degrees with
// no corner at either edge, and the line keeping its length within a few centimetres. Once it
// left a 1.57 m step at x 300, the line straight up to it and turned there.
TEST_F(TransformTest, ShippedArcPresetBendsTheLineWithoutAStep) {
  const viewer::AreaPreset* preset = nullptr;
  for (const viewer::AreaPreset& p : viewer::ShippedAreaPresets())
    if (!p.arcs.empty()) preset = &p;
  ASSERT_NE(preset, nullptr);
  std::vector<viewer::TransformArea> areas;
  ASSERT_TRUE(viewer::ApplyAreaPreset(areas, *preset).arcsOff.empty());
  auto map = [&areas](double x) {
    SymTransform f, s;
    EXPECT_GE(viewer::FindTransformArea(areas, {x, 0, 0}, f, s), 0) << x;
    return TaMap(f, s, {x, 0, 0});
  };
  for (double edge : {200.0, 300.0}) {
    const SymPoint a = map(edge - 1e-7), b = map(edge);
    EXPECT_LT(std::hypot(a.x - b.x, a.z - b.z), 1e-5) << "a step at x " << edge;
  }
  // Headings of 1 m chords along the line: from 0 before the bend to 0.3 degrees after it, never
  // changing by more than a small share of the bend from one metre to the next (a corner turns
  // all at once).
  double length = 0, last = 0, biggest = 0;
  for (double x = 150; x < 400; x += 1) {
    const SymPoint a = map(x), b = map(x + 1);
    length += std::hypot(b.x - a.x, b.z - a.z);
    const double heading = std::atan2(b.z - a.z, b.x - a.x) * 180 / std::numbers::pi;
    if (x > 150) biggest = std::max(biggest, std::fabs(heading - last));
    last = heading;
  }
  EXPECT_NEAR(std::fabs(last), 0.3, 1e-6);
  EXPECT_LT(biggest, 0.3 / 20) << "the turn is spread over the bend";
  EXPECT_NEAR(length, 250, 0.05);
}
