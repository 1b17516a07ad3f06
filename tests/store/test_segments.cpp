#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Segments.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

using testing_support::kPi;

struct Segments : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  VsfRecord* Raw(uint16_t kind, StorePoint e1, StorePoint c1, StorePoint c2, StorePoint e2, int slots = 1) {
    VsfRecord* r = s.Allocate(kind, slots, false);
    r->End1() = e1, r->Control1() = c1, r->Control2() = c2, r->End2() = e2;
    return r;
  }
  ~Segments() override { StoreOriginX = StoreOriginY = 0; }
  void SetPuwg(int eastKm, int northKm) {
    if (!s.Header()) s.Allocate(kKindText, 1, false);  // the first record brings the header
    std::memcpy(s.Header()->coordinateSystem, "PUWG1992", 8);
    s.Header()->SetOriginKm(eastKm, northKm);
    StoreOriginX = eastKm * 1000.0, StoreOriginY = northKm * 1000.0;
  }
};

}  // namespace

TEST_F(Segments, Deflection) {
  const int32_t r = 81920;
  struct Case {
    const char* what;
    uint16_t kind;
    StorePoint e1, c1, c2, e2;
    double expected;
  } cases[] = {
      {"straight ignores its controls", 0x4001, MakePoint(0, 0), MakePoint(0, 10), MakePoint(10, 10),
       MakePoint(10, 0), 0},
      {"control 2 on end 2", 0x4002, MakePoint(0, 0), MakePoint(10, 0), MakePoint(20, 5), MakePoint(20, 5),
       0},
      {"control 1 on end 1", 0x4002, MakePoint(0, 0), MakePoint(0, 0), MakePoint(10, 0), MakePoint(20, 5), 0},
      {"quarter turning left", 0x4002, MakePoint(r, 0), MakePoint(r, 100), MakePoint(100, r), MakePoint(0, r),
       kPi / 2},
      {"quarter turning right", 0x4003, MakePoint(0, r), MakePoint(100, r), MakePoint(r, 100),
       MakePoint(r, 0), -kPi / 2},
      // Directions just south of east at the start and just north of west at the end: wrapped by
      // the stored file's rounded full turn, not the exact 2 pi.
      {"wraps past pi", 0x4002, MakePoint(0, 0), MakePoint(100, -10), MakePoint(100, 10), MakePoint(0, 11),
       std::atan2(1.0, -100.0) - std::atan2(-10.0, 100.0) - 6.28318530718},
  };
  for (const Case& c : cases) {
    VsfRecord* rec = Raw(c.kind, c.e1, c.c1, c.c2, c.e2);
    EXPECT_NEAR(ArcOfSegment(rec), c.expected, 1e-12) << c.what;
  }
  EXPECT_EQ(ArcOfSegment(nullptr), 0);
}

TEST_F(Segments, DistancesAndTrueLengths) {
  EXPECT_EQ(EllipsoidDistance(MakePoint(0, 0, 0), MakePoint(8192, 0, 0)), 8192);
  EXPECT_EQ(EllipsoidDistance(MakePoint(0, 0, 0), MakePoint(3, 4, 12)), 13);
  // Arc of chord 8192 and deflection pi/2: 8192 (pi/4) / sin(pi/4), truncated.
  VsfRecord* arc =
      Raw(0x4002, MakePoint(0, 0), MakePoint(100, -100), MakePoint(8092, -100), MakePoint(8192, 0));
  ASSERT_EQ(EllipsoidDistance(arc->End1(), arc->End2()), 8192);
  EXPECT_EQ(SegmentTrueLength(arc), 9099);
  // The same points as a transition give the mean of chord and arc; without deflection the chord.
  arc->kind = 0x4006;
  EXPECT_EQ(SegmentTrueLength(arc), int32_t(8192 / 2.0 * (kPi / 4 / std::sin(kPi / 4) + 1)));
  VsfRecord* flat = Raw(0x4006, MakePoint(0, 0), MakePoint(10, 0), MakePoint(20, 0), MakePoint(8192, 0));
  EXPECT_EQ(SegmentTrueLength(flat), 8192);
  // Free curves: the control polygon and the chord, halved.
  VsfRecord* freeCurve =
      Raw(0x4004, MakePoint(0, 0), MakePoint(0, 300), MakePoint(400, 300), MakePoint(400, 0));
  EXPECT_EQ(SegmentTrueLength(freeCurve), (400 + 300 + 400 + 300) / 2);
}

TEST_F(Segments, DistanceOnTheEllipsoidInPuwg1992) {
  // Near the central meridian the grid shrinks by its scale 0.9993: a kilometre of grid is
  // longer on the ground.
  SetPuwg(500, 500);
  int32_t d = EllipsoidDistance(MakePoint(0, 0, 0), MakePoint(M(1000), 0, 0));
  EXPECT_NEAR(d / 8192.0, 1000 / 0.9993, 0.05);
  // Heights count as the straight three-dimensional distance.
  EXPECT_NEAR(EllipsoidDistance(MakePoint(0, 0, 0), MakePoint(0, 0, M(100))) / 8192.0, 100, 0.001);
}

TEST_F(Segments, ArcCentres) {
  // A left quarter arc built with its radius: the centre lies at the origin.
  VsfRecord* arc = b.Arc(MakePoint(81920, 0), MakePoint(0, 81920), 81920, true);
  StorePoint c = MakePoint(1, 1, 77);
  ArcCentreOf(arc, c);
  EXPECT_EQ(c, MakePoint(0, 0, 77));  // z untouched
  // A radius below half the chord is taken as 1.05 half chords.
  VsfRecord* small = b.Arc(MakePoint(0, 0), MakePoint(20000, 0), 10000, true);
  small->offset = 10;
  ArcCentreOf(small, c);
  EXPECT_EQ(c.x, 10000);
  EXPECT_EQ(c.y, RoundToInt(std::sqrt(10500.0 * 10500.0 - 1e8)));
  // A right-hand arc has its centre to the right of the chord.
  VsfRecord* right = b.Arc(MakePoint(0, 0), MakePoint(20000, 0), 15000, false);
  ArcCentreOf(right, c);
  EXPECT_LT(c.y, 0);
  // A curve-parameters base gives its control 2, height included.
  VsfRecord* params = b.CurveParams(MakePoint(0, 0), MakePoint(1, 1), MakePoint(5, 6, 7), MakePoint(2, 2),
                                    MakePoint(0, 0), 0, MakePoint(0, 0), 0);
  small->baseLink = IdOfRecord(params);
  ArcCentreOf(small, c);
  EXPECT_EQ(c, MakePoint(5, 6, 7));
  // From the normals: the quarter arc's end normals meet at its centre.
  StorePoint n = MakePoint(9, 9, 9);
  ASSERT_TRUE(ArcCentreFromNormals(arc, n));
  EXPECT_LE(std::abs(n.x.Get()), 1);
  EXPECT_LE(std::abs(n.y.Get()), 1);
  // Parallel normals (a straight) or a control on its end meet nowhere; out stays.
  VsfRecord* straight = b.Straight(MakePoint(0, 0), MakePoint(9000, 0));
  n = MakePoint(9, 9, 9);
  EXPECT_FALSE(ArcCentreFromNormals(straight, n));
  straight->Control1() = straight->End1();
  EXPECT_FALSE(ArcCentreFromNormals(straight, n));
  EXPECT_EQ(n, MakePoint(9, 9, 9));
}

TEST_F(Segments, NormalFormOfStraights) {
  struct Case {
    StorePoint a, b;
    double angle;
    int32_t distance;
  } cases[] = {
      {MakePoint(-5000, 0), MakePoint(-5000, 9000), 0, -5000},  // north-south, west of the origin
      {MakePoint(7000, 9000), MakePoint(7000, 0), 0, 7000},     // walked the other way: same form
      {MakePoint(0, 3000), MakePoint(9000, 3000), kPi / 2, 3000},
      {MakePoint(9000, 3000), MakePoint(0, 3000), kPi / 2, 3000},
  };
  for (const Case& c : cases) {
    VsfRecord* r = b.Straight(c.a, c.b);
    EXPECT_NEAR(LineNormalAngle(r, 0), c.angle, 1e-12);
    EXPECT_EQ(LineNormalDistance(r, 0), c.distance);
  }
}

TEST_F(Segments, LinesHangingOnBases) {
  VsfRecord* dir = b.DirectionLine(MakePoint(0, 0), MakePoint(M(100), M(100)));
  VsfRecord* t1 = b.Parallel(dir, M(4), MakePoint(M(10), 0), MakePoint(M(90), M(80)));
  VsfRecord* t2 = b.Parallel(t1, M(4.5), MakePoint(M(10), 0), MakePoint(M(90), M(80)));
  EXPECT_FLOAT_EQ(float(LineNormalAngle(t2, 0)), dir->angle);
  EXPECT_EQ(LineNormalDistance(t2, 0), dir->offset + M(8.5));
  // A base below layer 0x40 is dropped by the angle query; the chord answers.
  VsfRecord* point = s.Allocate(0x1000, 1, false);
  VsfRecord* lone = b.Straight(MakePoint(0, 0), MakePoint(0, 9000));
  lone->baseLink = IdOfRecord(point);
  EXPECT_NEAR(LineNormalAngle(lone, 0), 0, 1e-12);
  EXPECT_EQ(lone->baseLink, 0u);
  // A record based on itself reads its fixed angle and keeps it from then on.
  VsfRecord* self = b.Straight(MakePoint(0, 0), MakePoint(9000, 0));
  self->baseLink = IdOfRecord(self);
  self->fixedAngle = 0.25f;
  self->offset = 1234;
  EXPECT_FLOAT_EQ(float(LineNormalAngle(self, 0)), 0.25f);
  EXPECT_TRUE(self->kind & 0x40);
  EXPECT_EQ(LineNormalDistance(self, 0), 1234);
}

TEST_F(Segments, BaseLoopsAreAnsweredByTheRecordsOwnGeometry) {
  // Two straights based on each other (a damaged file): no endless recursion.
  VsfRecord* a = b.Straight(MakePoint(0, 0), MakePoint(0, 9000));
  VsfRecord* c = b.Straight(MakePoint(500, 0), MakePoint(500, 9000));
  a->baseLink = IdOfRecord(c), c->baseLink = IdOfRecord(a);
  a->offset = 1, c->offset = 1;
  EXPECT_NEAR(LineNormalAngle(a, 0), 0, 1e-12);
  int32_t d = LineNormalDistance(a, 0);
  EXPECT_EQ(d, kMaxBaseDepth) << "every hop adds its offset of 1 until the bound, where a's chord gives 0";
}

TEST_F(Segments, TurnoutNormalsFollowTheirBase) {
  VsfRecord* base = b.Straight(MakePoint(0, 0), MakePoint(M(100), 0));
  VsfRecord* t = b.Turnout(4, MakePoint(M(10), 0), 0, false);
  VsfRecord* second = t + 1;
  t->baseLink = IdOfRecord(base);
  const double branch = second->angle;
  // Main line (end code 1) of a straight turnout: the base's angle; the branch (3) turned by its angle.
  EXPECT_NEAR(LineNormalAngle(t, 1), kPi / 2, 1e-12);
  EXPECT_NEAR(LineNormalAngle(t, 3), std::fmod(kPi / 2 + branch + kPi, kPi), 1e-12);
  EXPECT_EQ(LineNormalDistance(t, 3), second->I32At(124));
  // A curved turnout without a template turns the main line by the second slot's angle.
  t->kind = 0x4013;
  second->word108 = 0;
  EXPECT_NEAR(LineNormalAngle(t, 1), std::fmod(kPi / 2 - branch + kPi, kPi), 1e-12);
  second->word108 = uint32_t(kNoTemplateCode);
  EXPECT_NEAR(LineNormalAngle(t, 1), kPi / 2, 1e-12);
  EXPECT_EQ(LineNormalDistance(t, 1), second->I32At(120));
}

TEST_F(Segments, DirectionChecks) {
  VsfRecord* seg = b.Straight(MakePoint(0, 0), MakePoint(1000, 0));
  VsfRecord* ahead = b.Straight(MakePoint(600, 0), MakePoint(900, 0));
  VsfRecord* behind = b.Straight(MakePoint(100, 0), MakePoint(0, 0));
  behind->Control1() = MakePoint(100, 0);
  EXPECT_TRUE(IsAheadOnSegment(seg, MakePoint(500, 0), ahead));
  EXPECT_FALSE(IsAheadOnSegment(seg, MakePoint(500, 0), behind));
  // At end 1 itself the direction is taken towards end 2.
  EXPECT_TRUE(IsAheadOnSegment(seg, MakePoint(0, 0), ahead));
  EXPECT_TRUE(SameChordDirection(seg, ahead));
  EXPECT_FALSE(SameChordDirection(seg, behind));
  VsfRecord* across = b.Straight(MakePoint(0, 0), MakePoint(0, 1000));
  EXPECT_FALSE(SameChordDirection(seg, across));
}

namespace {

struct ArcHelpers : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
};

TEST_F(ArcHelpers, CentreFromTwoTangentsMeetsBothNormals) {
  // Tangent along +x at (0, 0) and along +y at (100, 100): the centre lies at (0, 100).
  StorePoint c = P(-1, -1);
  ASSERT_TRUE(ArcCentreFromTangents(c, P(0, 0), P(10, 0), P(100, 90), P(100, 100)));
  EXPECT_NEAR(c.x.Get(), M(0), 2);
  EXPECT_NEAR(c.y.Get(), M(100), 2);
  // A coinciding pair or parallel tangents leave the point alone.
  const StorePoint kept = c;
  EXPECT_FALSE(ArcCentreFromTangents(c, P(5, 5), P(5, 5), P(100, 90), P(100, 100)));
  EXPECT_FALSE(ArcCentreFromTangents(c, P(0, 0), P(10, 0), P(0, 50), P(10, 50)));
  EXPECT_EQ(c, kept);
}

TEST_F(ArcHelpers, PointAtDistanceWalksStraightsAndArcs) {
  struct Case {
    VsfRecord* r;
    double distance, x, y, heading;
  };
  VsfRecord* straight = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* quarter = b.Arc(P(0, 0), P(100, 100), M(100), true);  // centre (0, 100)
  const double quarterLength = kPi / 2 * 100;
  const Case cases[] = {
      {straight, 0, 0, 0, 0},
      {straight, double(M(40)), 40, 0, 0},
      {straight, double(M(500)), 100, 0, 0},  // beyond the end: the end
      {quarter, 0, 0, 0, 0},
      {quarter, double(M(quarterLength / 2)), 100 * std::sin(kPi / 4), 100 - 100 * std::cos(kPi / 4), kPi / 4},
  };
  for (const Case& c : cases) {
    StorePoint p{};
    double heading = 9;
    ASSERT_TRUE(PointAtDistance(c.r, c.distance, p, heading)) << c.distance;
    EXPECT_NEAR(p.x.Get(), M(c.x), M(0.3)) << c.distance;
    EXPECT_NEAR(p.y.Get(), M(c.y), M(0.3)) << c.distance;
    EXPECT_NEAR(heading, c.heading, 0.01) << c.distance;
  }
  StorePoint p{};
  double heading = 0;
  EXPECT_FALSE(PointAtDistance(nullptr, 0, p, heading));
  EXPECT_TRUE(PointAtDistance(straight, std::nan(""), p, heading));  // NaN counts as the start
  EXPECT_EQ(p.x.Get(), 0);
}

}  // namespace
