#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Switches.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct Editing : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
};

}  // namespace

TEST_F(Editing, BrokenJoints) {
  struct Case {
    int32_t dx, dy;
    int expected;
  } cases[] = {{0, 0, 0}, {4, 0, 0}, {5, 0, '2'}, {0, -5, '2'}, {-4, 4, 0}};
  for (const Case& c : cases) {
    VsfRecord* a = b.Straight(MakePoint(0, 0), MakePoint(M(10), 0));
    VsfRecord* n = b.Straight(MakePoint(M(10) + c.dx, c.dy), MakePoint(M(20), c.dy));
    b.Join(a, 1, n, 0);
    EXPECT_EQ(FindBrokenJoint(a), c.expected) << c.dx << "," << c.dy;
  }
  // A kink breaks the joint; a missing neighbour is sound.
  VsfRecord* a = b.Straight(MakePoint(0, 0), MakePoint(M(10), 0));
  VsfRecord* kink = b.Straight(MakePoint(M(10), 0), MakePoint(M(20), M(3)));
  b.Join(a, 1, kink, 0);
  EXPECT_EQ(FindBrokenJoint(kink), '1');
  EXPECT_EQ(FindBrokenJointOfLine(b.Straight(MakePoint(0, 0), MakePoint(10, 0))), 0);
  EXPECT_EQ(FindBrokenJointOfLine(s.Allocate(0x8000, 1, false)), 0);
}

TEST_F(Editing, ExtendByAStraight) {
  VsfRecord* r = b.Straight(P(0, 0, 2), P(10, 0, 2));
  // Length 0: the new record starts at the source's end and the source links to its end 1.
  VsfRecord* zero = ExtendAtEnd(r, 1, nullptr, 0, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->End1(), P(10, 0, 2));
  EXPECT_EQ(r->end2Link, IdOfRecord(zero));
  EXPECT_EQ(zero->end1Link, IdOfRecord(r) + 1);
  // Extending an end that was joined rewires the neighbour to the new free end and moves it there.
  VsfRecord* x = b.Straight(P(0, 10), P(10, 10));
  VsfRecord* y = b.Straight(P(10, 10), P(20, 10));
  b.Join(x, 1, y, 0);
  VsfRecord* mid = ExtendAtEnd(x, 1, nullptr, 0, 4);
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->End2(), P(14, 10));
  EXPECT_EQ(mid->end2Link, IdOfRecord(y));
  EXPECT_EQ(y->end1Link, IdOfRecord(mid) + 1);
  EXPECT_EQ(y->End1(), P(14, 10));
  EXPECT_EQ(x->end2Link, IdOfRecord(mid));
  // Backwards from end 1.
  VsfRecord* back = ExtendAtEnd(x, 0, nullptr, 0, -5);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->End2(), P(0, 10));
  EXPECT_EQ(back->End1(), P(-5, 10));
  EXPECT_EQ(x->end1Link, IdOfRecord(back) + 1);
  // A record without a chord has no direction to extend in.
  EXPECT_EQ(ExtendAtEnd(b.Straight(P(3, 3), P(3, 3)), 1, nullptr, 0, 5), nullptr);
}

TEST_F(Editing, ExtendATurnoutsBranchAndPlaceTemplates) {
  VsfRecord* t = b.Turnout(4, P(0, 0), 0, false);
  VsfRecord* branch = BranchSlot(t);
  VsfRecord* ext = ExtendAtEnd(t, 3, nullptr, 0, 3.426);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->End1(), branch->End2());
  EXPECT_NEAR(PointDistance2D(ext->End1(), ext->End2()) / 8192.0, 3.426, 1e-3);
  EXPECT_EQ(branch->end2Link, IdOfRecord(ext));
  EXPECT_EQ(ext->end1Link, IdOfRecord(t) + 3);
  EXPECT_EQ(ext->baseLink, 0u);
  // A turnout from a template at a straight's end, branch to the right.
  VsfRecord* r = b.Straight(P(0, 50), P(10, 50));
  VsfRecord* sw = ExtendAtEnd(r, 1, TurnoutTemplateRecord(1), 1, 0);
  ASSERT_NE(sw, nullptr);
  VsfRecord* sb = BranchSlot(sw);
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(sw->kind, 0x4091);
  EXPECT_EQ(sb->kind, 0x409B);  // the branch slot: side bit and 0x0A in the low nibble
  EXPECT_EQ(sw->End1(), P(10, 50));
  EXPECT_NEAR(sw->End2().x / 8192.0, 10 + 41.594 - 2.142, 1e-3);
  EXPECT_EQ(sw->End2().y, M(50));
  EXPECT_NEAR((sb->End2().y - M(50)) / 8192.0, -1.727097, 1e-3) << "mirrored to the right";
  EXPECT_EQ(sb->word108, TurnoutTemplateRecord(1)[1].word108);
  EXPECT_EQ(sb->end1Link, sw->end1Link);
  EXPECT_LT(sb->angle, 0);
  // A template with no units per metre counts as none: a plain straight.
  VsfRecord broken[2] = {};
  std::memcpy(static_cast<void*>(broken), TurnoutTemplateRecord(1), sizeof broken);
  broken[0].value = 0;
  VsfRecord* plain = ExtendAtEnd(r, 0, broken, 0, 2);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->count, 1);
}

TEST_F(Editing, Split) {
  VsfRecord* arc = b.Arc(P(0, 0), P(100, 0), M(80), true);
  // The straight behind it goes on along the arc's end tangent.
  const double h = std::atan2(Dy(arc->End2(), arc->Control2()), Dx(arc->End2(), arc->Control2()));
  VsfRecord* after = b.Straight(P(100, 0), P(100 + 50 * std::cos(h), 50 * std::sin(h)));
  b.Join(arc, 1, after, 0);
  SetCurveText(arc, "luk*");
  VsfRecord* half = SplitSegmentInTwo(arc);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(arc->End2(), half->End1());
  EXPECT_EQ(half->End2(), P(100, 0));
  EXPECT_EQ(arc->end2Link, IdOfRecord(half));
  EXPECT_EQ(half->end1Link, IdOfRecord(arc) + 1);
  EXPECT_EQ(half->end2Link, IdOfRecord(after));
  EXPECT_EQ(after->end1Link, IdOfRecord(half) + 1);
  EXPECT_EQ(GetCurveText(half), "none");
  EXPECT_NEAR(double(arc->length + half->length), M(80) * 2 * std::asin(50.0 / 80), M(0.05));
  EXPECT_EQ(SplitSegmentInTwo(b.Turnout(4, P(0, 0), 0, false)), nullptr);
}

// A neighbour joined to the record's end 2 (naming it back) passes to the new half. One of a kind
// the half may not join would go on naming the split point, 25 m from its end: the split is
// refused, nothing written, and the refusal names that joint.
TEST(EditingSplit, ANeighbourTheHalfMayNotJoinRefusesTheSplit) {
  struct Case {
    uint16_t track, neighbour;
    bool splits;
  };
  const Case cases[] = {{0x4001, 0x4001, true}, {0x4001, 0x4101, false}, {0x6005, 0x4001, false},
                        {0x4001, 0x6005, false}, {0x5001, 0x5101, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.track) + " / " + std::to_string(c.neighbour));
    BinManager s;
    StoreBuilder b{s};
    VsfRecord* track = b.Straight(P(0, 0), P(50, 0), c.track);
    VsfRecord* next = b.Straight(P(90, 0), P(50, 0), c.neighbour);
    track->end2Link = IdOfRecord(next) + 1;
    next->end2Link = IdOfRecord(track) + 1;
    const std::string before = testing_support::Bytes(s);
    const int slots = s.SlotCount();
    std::string refusal;
    VsfRecord* half = SplitSegmentInTwo(track, nullptr, &refusal);
    if (c.splits) {
      ASSERT_NE(half, nullptr);
      EXPECT_EQ(half->end2Link, IdOfRecord(next) + 1);
      EXPECT_EQ(next->end2Link, IdOfRecord(half) + 1);
      EXPECT_EQ(half->End2(), next->End2());
      EXPECT_EQ(refusal, "");
      continue;
    }
    EXPECT_EQ(half, nullptr);
    EXPECT_EQ(s.SlotCount(), slots);
    EXPECT_TRUE(testing_support::Bytes(s) == before) << "written";
    EXPECT_NE(refusal.find("(nr " + std::to_string(SlotOf(next)) + ") koniec 2"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("(nr " + std::to_string(SlotOf(track)) + ") koniec 2"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("25.00 m"), std::string::npos) << refusal;
  }
}

TEST_F(Editing, Rectangles) {
  VsfRecord* line = b.Straight(P(0, 0), P(100, 0), 0x7801);
  VsfRecord* track = b.Straight(P(0, 0), P(100, 0));
  struct Case {
    VsfRecord* r;
    double x0, y0, x1, y1;
    bool touches;
  } cases[] = {
      {line, 40, -1, 60, 1, true},
      {line, 110, -1, 120, 1, false},
      {track, 30, -1, 40, 1, true},
      {track, 40, -1, 60, 1, false},  // a track is found by its control 1, at x = 33.3 m
  };
  for (const Case& c : cases) EXPECT_EQ(IsInRectangle(c.r, M(c.x0), M(c.y0), M(c.x1), M(c.y1)), c.touches);
  EXPECT_FALSE(IsInRectangle(s.Allocate(0x2000, 1, false), -M(1000), -M(1000), M(1000), M(1000)));
}

TEST_F(Editing, ParallelToABase) {
  VsfRecord* base = b.Straight(P(0, 0), P(100, 100));
  VsfRecord* line = b.Straight(P(10, 0), P(90, 80));
  ASSERT_TRUE(SetParallelToBase(line, base, M(5), 0));
  EXPECT_EQ(line->baseLink, IdOfRecord(base));
  EXPECT_EQ(LineNormalDistance(line, 0), LineNormalDistance(base, 0) + M(5));
  EXPECT_NEAR(std::fabs(SideOfChord(base, line->End1())) / PointDistance2D(base->End1(), base->End2()), M(5),
              1);
  // Its own base: nothing changes.
  VsfRecord before = *line;
  EXPECT_FALSE(SetParallelToBase(line, line, 7, 0));
  EXPECT_EQ(std::memcmp(&before, line, sizeof before), 0);
  // No base: the link goes and the offset is kept.
  EXPECT_TRUE(SetParallelToBase(line, nullptr, 77, 0));
  EXPECT_EQ(line->baseLink, 0u);
  EXPECT_EQ(line->offset, 77);
  EXPECT_EQ(SetLineParallelToBase(s.Allocate(0x8000, 1, false), base, 5, 0), 0);
}

TEST_F(Editing, PointMoves) {
  VsfRecord* st = b.Straight(P(0, 0), P(10, 0));
  EXPECT_FALSE(MoveSegmentPoint(st, 1, 0, 0));
  EXPECT_FALSE(MoveSegmentPoint(st, 4, 0, 0));
  ASSERT_TRUE(MoveSegmentPoint(st, 3, M(20), M(10)));
  EXPECT_EQ(st->Control1(), MakePoint(RoundToInt(M(20) / 3.0), RoundToInt(M(10) / 3.0)));
  // Sliding an end along its own line to a cutting line.
  VsfRecord* along = b.Straight(P(0, 0), P(10, 0));
  ASSERT_TRUE(MoveSegmentPointAlong(along, 3, M(15), 0, M(7)));
  EXPECT_EQ(along->End2(), P(15, 0));
  // An arc end joined to a curve stays on its circle.
  VsfRecord* arc = b.Arc(MakePoint(M(100), 0), MakePoint(0, M(100)), M(100), true);
  VsfRecord* next = b.Arc(MakePoint(0, M(100)), MakePoint(M(-100), 0), M(100), true);
  b.Join(arc, 1, next, 0);
  ASSERT_TRUE(MoveSegmentPoint(arc, 3, M(-10), M(300)));
  EXPECT_NEAR(std::hypot(double(arc->End2().x), double(arc->End2().y)), M(100), 2);
  EXPECT_EQ(MoveObjectPoint(s.Allocate(0x7400, 1, false), 0, 1, 1), 0);
  // Dragging: no movement, or a record without a chord, changes nothing.
  EXPECT_FALSE(DragSegmentPoint(st, 0, st->End1().x, st->End1().y));
  VsfRecord* dot = b.Straight(P(1, 1), P(1, 1));
  EXPECT_FALSE(DragSegmentPoint(dot, 0, 5, 5));
}

TEST_F(Editing, DraggingADirectionLineTakesItsTracksAlong) {
  VsfRecord* dir = b.DirectionLine(P(0, 0), P(100, 0));
  VsfRecord* track = b.Parallel(dir, M(4), P(10, 0), P(90, 0));
  // A ring of bases that misses the direction line must not hold the drag.
  VsfRecord* r1 = b.Straight(P(0, 50), P(10, 50));
  VsfRecord* r2 = b.Straight(P(0, 60), P(10, 60));
  r1->baseLink = IdOfRecord(r2), r2->baseLink = IdOfRecord(r1);
  ASSERT_TRUE(DragSegmentPoint(dir, 3, M(100), M(10)));
  // The track turned with the line: still 4 m from it, on its new normal form.
  EXPECT_NEAR(double(LineNormalDistance(track, 0) - dir->offset), M(4), 2);
  EXPECT_NEAR(double(SideOfChord(dir, track->End2())) / PointDistance2D(dir->End1(), dir->End2()), M(4),
              M(0.02));
  EXPECT_EQ(r1->End1(), P(0, 50));
}

TEST_F(Editing, ControlPointsAndChords) {
  VsfRecord* dot = b.Straight(P(5, 5), P(5, 5));
  FitControlPoints(dot);
  EXPECT_EQ(dot->End2(), P(105, 5));
  // An arc whose radius is below half its chord takes trunc(L/2).
  VsfRecord* arc = b.Arc(P(0, 0), P(30, 0), M(20), true);
  arc->offset = M(5);
  FitControlPoints(arc);
  EXPECT_EQ(arc->offset, M(15));
  EXPECT_TRUE(std::isfinite(double(arc->Control1().y)));
  EXPECT_NEAR(ArcOfSegment(arc), std::numbers::pi, 1e-3);
  VsfRecord* east = b.Straight(P(0, 0), P(10, 0));
  VsfRecord* north = b.Straight(P(0, 0), P(0, 10));
  EXPECT_NEAR(ChordAngleBetween(east, north), std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(ChordAngleBetween(east, dot), 0);
  EXPECT_GT(SideOfChord(east, P(5, 1)), 0);
}

TEST_F(Editing, SnapAndAttach) {
  auto point = [&](double x, double y, double z) {
    VsfRecord* p = s.Allocate(0x1000, 1, false);
    p->Control1() = P(x, y, z);
    return p;
  };
  point(4.99, 0, 7);
  point(-4.9, 0, 8);  // nearer to end 1
  point(105, 0, 9);   // 5 m from end 2: too far
  VsfRecord* r = b.Straight(P(0, 0), P(100, 0));
  EXPECT_TRUE(SnapEndsToPoints(r));
  EXPECT_EQ(r->End1(), P(-4.9, 0, 8));
  EXPECT_EQ(r->End2(), P(100, 0));
  // A cross section placed with a line selected is glued to it and XY-locked; the kind that
  // decides is the line's (a track or a direction line carries it, a grade line or an auxiliary
  // curve does not).
  for (uint16_t lineKind : {uint16_t(0x4001), uint16_t(0x7001)}) {
    VsfRecord* line = b.Straight(P(7, 8), P(9, 9), lineKind);
    VsfRecord* xs = s.Allocate(0x7200, 1, false);
    EXPECT_TRUE(AttachToBaseLine(xs, line));
    EXPECT_EQ(xs->kind, 0x7240) << std::hex << lineKind;
    EXPECT_EQ(xs->baseLink, IdOfRecord(line));
    EXPECT_EQ(xs->Control2().x, M(7));
    EXPECT_EQ(xs->Control2().y, M(8));
  }
  for (uint16_t lineKind : {uint16_t(0x7101), uint16_t(0x7801)}) {
    VsfRecord* line = b.Straight(P(7, 8), P(9, 9), lineKind);
    VsfRecord* xs = s.Allocate(0x7200, 1, false);
    EXPECT_TRUE(AttachToBaseLine(xs, line));
    EXPECT_EQ(xs->kind, 0x7200) << std::hex << lineKind;
    EXPECT_EQ(xs->baseLink, 0u);
  }
}

TEST_F(Editing, CurveParametersBetweenTwoStraights) {
  VsfRecord* s1 = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* arc = b.Arc(P(100, 0), P(150, 50), M(50), true);
  VsfRecord* s2 = b.Straight(P(150, 50), P(150, 150));
  b.Chain({s1, arc, s2});
  VsfRecord* params = s.Allocate(0x7400, 1, false);  // no transitions
  params->nameLink = IdOfRecord(arc);
  ASSERT_TRUE(FitCurveParameters(params));
  EXPECT_EQ(params->Control1(), P(150, 0));   // where the tangents meet
  EXPECT_EQ(params->Control2(), P(100, 50));  // the arc's centre
  EXPECT_EQ(params->End1(), P(100, 0));
  EXPECT_EQ(params->End2(), P(150, 50));
  EXPECT_EQ(params->I32At(80), M(100));
  EXPECT_EQ(params->I32At(84), 0);
  EXPECT_EQ(params->I32At(92), M(150));
  EXPECT_EQ(arc->baseLink, IdOfRecord(params));
  EXPECT_EQ(params->nameLink, IdOfRecord(arc) | 1);
  // A run of curves without straights at both ends cannot be fitted.
  VsfRecord* lone = b.Arc(P(0, 300), P(50, 350), M(50), true);
  VsfRecord* other = s.Allocate(0x7400, 1, false);
  other->nameLink = IdOfRecord(lone);
  EXPECT_FALSE(FitCurveParameters(other));
}
