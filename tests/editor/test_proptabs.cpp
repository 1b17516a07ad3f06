// The property dialog's coordinates, arc and gradeline tabs without the window.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "editor/Proptabs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "support/StoreBuilder.h"

using namespace editor;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

constexpr double kPi = 3.14159265358979323846;

class PropTabs : public ::testing::Test {
 protected:
  store::CurrentStoreScope scope;
  store::BinManager store;
  StoreBuilder b{store};
  void TearDown() override { store::RepaintNeeded = false; }
};

}  // namespace

// ---- "Współrzędne" ----

TEST_F(PropTabs, PointsShowTheSlotAndItsNeighbours) {
  VsfRecord* a = b.Straight(P(0, 0, 1), P(100, 0, 2));
  VsfRecord* c = b.Straight(P(100, 0, 2), P(200, 0, 3));
  b.Join(a, 1, c, 0);  // c's end 1 joins a's end 2
  PointsView v = FillPoints(c, 0);
  EXPECT_EQ(v.cells[0][1], "Poprzedni");
  EXPECT_EQ(v.cells[3][0], std::string("Z (góra)"_cp));
  EXPECT_EQ(v.cells[1][1], "100");  // a's P[3]
  EXPECT_EQ(v.cells[3][1], "2");
  EXPECT_NE(v.prev.find(" (1)"), std::string::npos) << v.prev;
  EXPECT_TRUE(v.next.empty());
  EXPECT_EQ(v.cells[1][6], "");
  EXPECT_EQ(v.cells[1][5], "200");
  EXPECT_EQ(v.kind, "0x4001");
  EXPECT_FALSE(v.manySlots);
  EXPECT_EQ(v.angle, "270");  // heading east: the right-hand normal points south

  VsfRecord* t = b.Turnout(1, P(0, 50), 0, true);
  v = FillPoints(t, 1);
  EXPECT_TRUE(v.manySlots);
  VsfRecord* second = SlotOfRecord(t, 1);
  ASSERT_NE(second, nullptr);
  char kind[8];
  std::snprintf(kind, sizeof kind, "0x%04X", unsigned(second->kind));
  EXPECT_EQ(v.kind, kind);
  EXPECT_EQ(PointsSlotMax(t), 1);
}

TEST_F(PropTabs, TypedCoordinatesGoToTheirPoint) {
  VsfRecord* r = b.Straight(P(0, 0), P(10, 0));
  EXPECT_TRUE(StorePointCell(r, 0, 4, 3, "12.5"));
  EXPECT_EQ(r->I32At(52), 102400);
  EXPECT_TRUE(store::RepaintNeeded);
  EXPECT_FALSE(StorePointCell(r, 0, 1, 1, "5"));  // neighbour columns show values only
  EXPECT_FALSE(StorePointCell(r, 0, 6, 2, "5"));
  EXPECT_FALSE(StorePointCell(r, 1, 2, 1, "1"));  // a one-slot record has no slot 1
  EXPECT_TRUE(StorePointCell(r, 0, 2, 2, " -262144 "));
  EXPECT_EQ(FillPoints(r, 0).cells[2][2], "-262144");
  EXPECT_TRUE(StorePointCell(r, 0, 2, 1, "1,5"));
  EXPECT_EQ(r->I32At(20), 12288);
}

TEST_F(PropTabs, CoordinatesTheStoreCannotHoldAreRefusedNamingTheField) {
  VsfRecord* r = b.Straight(P(7, 8), P(10, 0));
  const std::vector<uint8_t> before(r->Bytes(), r->Bytes() + 128);
  // Once a text stored 0 (the point moved to the store's origin) and a value beyond the range
  // was kept at the range's end, 262 km away.
  for (const char* text : {"abc", "", " ", "-", "1e12", "-1e12", "262144", "nan", "5 m"}) {
    std::string refusal;
    EXPECT_FALSE(StorePointCell(r, 0, 2, 1, text, &refusal)) << text;
    EXPECT_NE(refusal.find("X (W->E)"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("-262144"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("262143"), std::string::npos) << refusal;
  }
  EXPECT_EQ(std::vector<uint8_t>(r->Bytes(), r->Bytes() + 128), before);
}

TEST_F(PropTabs, FlattenAndHeightFromPrevious) {
  VsfRecord* a = b.Straight(P(0, 0, 5), P(10, 0, 7));
  VsfRecord* c = b.Straight(P(10, 0, 1), P(20, 0, 3));
  FlattenSlot(c, 0, false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->points[i].z, M(1));
  c->points[3].z = M(9);
  FlattenSlot(c, 0, true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->points[i].z, M(9));
  EXPECT_FALSE(HeightFromPrevious(c, 0));
  b.Join(c, 0, a, 1);
  EXPECT_TRUE(HeightFromPrevious(c, 0));
  EXPECT_EQ(c->points[0].z, M(7));
  // A link naming a slot the neighbour does not have changes nothing.
  c->end1Link = store::IdOfRecord(a) + 5;
  c->points[0].z = 1;
  EXPECT_FALSE(HeightFromPrevious(c, 0));
  EXPECT_EQ(c->points[0].z, 1);
  UnlinkSlotEnd(c, 0, 0);
  EXPECT_EQ(c->end1Link, 0u);
  EXPECT_NE(a->end2Link, 0u);  // on this record only
}

TEST_F(PropTabs, DamagedSlotCountsStayInsideTheRecordsBlock) {
  // The store's last records: a claimed count of 127 reaches beyond the used slots.
  VsfRecord* r = b.Straight(P(0, 0), P(10, 0));
  r->count = 127;
  EXPECT_EQ(SlotOfRecord(r, 126), nullptr);
  FlattenSlot(r, 126, false);
  EXPECT_FALSE(StorePointCell(r, 126, 2, 1, "1"));
  PointsView v = FillPoints(r, 126);
  EXPECT_TRUE(v.kind.empty());
  // NaN in the relative angle of a direction line shows nothing dangerous.
  VsfRecord* d = b.DirectionLine(P(0, 0), P(0, 100));
  VsfRecord* d2 = b.DirectionLine(P(10, 0), P(10, 100));
  d2->baseLink = store::IdOfRecord(d);
  d2->SetF32At(80, std::numeric_limits<float>::quiet_NaN());
  d2->angle = std::numeric_limits<float>::quiet_NaN();
  v = FillPoints(d2, 0);
  EXPECT_TRUE(v.relative);
  EXPECT_EQ(v.anglePlus, "0");
  EXPECT_EQ(v.skew, "");
  EXPECT_EQ(v.angle, "0");
}

TEST_F(PropTabs, SkewAndRelativeAngle) {
  struct {
    double x, degrees;
  } skews[] = {{0, 90}, {-1, -45}, {1, 45}};
  for (auto s : skews) EXPECT_NEAR(AngleOfSkew(s.x) * 180 / kPi, s.degrees, 1e-9) << s.x;
  EXPECT_EQ(SkewText(0), "");
  EXPECT_EQ(SkewText(90 * kPi / 180), "");  // 1.5708 is not below 1.5
  EXPECT_EQ(SkewText(45 * kPi / 180), "1");

  VsfRecord* base = b.DirectionLine(P(0, 0), P(0, 100));
  VsfRecord* d = b.DirectionLine(P(10, 0), P(10, 100));
  EXPECT_FALSE(SetRelativeAngle(d, 0.5));  // no base: no relative angle
  d->baseLink = store::IdOfRecord(base);
  EXPECT_TRUE(SetRelativeAngle(d, 30 * kPi / 180));
  EXPECT_TRUE(d->kind & 0x40);
  EXPECT_NEAR(d->F32At(80), 30 * kPi / 180, 1e-6);
  PointsView v = FillPoints(d, 0);
  EXPECT_EQ(v.anglePlus, "30");
  EXPECT_EQ(v.skew, "1.73205");
}

// ---- "Łuk" ----

TEST(Cant, EdgeCasesOfTheComputation) {
  struct Row {
    double R, Vp, Vf, a, s;
    int t;
    double h, L, lo, hi;
  } rows[] = {
      {1000, 120, 80, 0.6, 1.5, 0, 115, 138, 75, 150},
      {600, 100, 60, 0.6, 1.5, 1, 110, 88, -1, -1},
      {300, 40, 30, 0.6, CantBaseMetres(0), 2, 50, 20, -1, -1},
      {3000, 60, 60, 0.6, 1.5, 0, 0, 0, -1, -1},  // a mean below 20 mm: no cant, no ramp
      {0, 120, 80, 0.6, 1.5, 0, 0, 0, 0, 0},      // no radius
  };
  for (const Row& r : rows) {
    CantCase c;
    c.R = r.R, c.Vp = r.Vp, c.Vf = r.Vf, c.ap = c.af = r.a, c.s = r.s, c.t = r.t;
    ComputeCant(c);
    EXPECT_DOUBLE_EQ(c.h, r.h) << r.R;
    EXPECT_NEAR(c.L, r.L, 1e-9) << r.R;
    if (r.lo >= 0) {
      EXPECT_DOUBLE_EQ(c.hLow, r.lo) << r.R;
    }
    if (r.hi >= 0) {
      EXPECT_DOUBLE_EQ(c.hHigh, r.hi) << r.R;
    }
  }
  CantCase c;
  c.R = 500, c.Vp = 100, c.Vf = 0, c.ap = 0.1, c.af = -3;
  ComputeCant(c);
  EXPECT_EQ(c.Vf, 100);  // freight speed 0 takes the passenger speed
  EXPECT_EQ(c.ap, 0.2);
  EXPECT_EQ(c.af, 0.2);
  EXPECT_EQ(CantBaseMetres(0xFFFF), 1.5);  // entered by hand: the usual base, not 65.535 m
  EXPECT_EQ(CantBaseMetres(1435), 1.435);
}

namespace {

// An arc of 1000 m between two straights, with its arc-parameter record.
struct ArcFixture : PropTabs {
  VsfRecord *s1 = nullptr, *arc = nullptr, *s2 = nullptr, *params = nullptr;
  void SetUp() override {
    s1 = b.Straight(P(0, 0), P(100, 0));
    arc = b.Arc(P(100, 0), P(200, 5), M(1000), true);
    s2 = b.Straight(P(200, 5), P(300, 15));
    b.Chain({s1, arc, s2});
    params = store.Allocate(0x7403, 1, false);
    params->nameLink = store::IdOfRecord(arc);
    params->SetU16At(116, 1500);
  }
};

}  // namespace

TEST_F(ArcFixture, ComputeStoresBothEnds) {
  ArcSpeeds in;
  in.vmax[0] = in.vmax[1] = 120;
  in.vmin[0] = in.vmin[1] = 80;
  in.adop[0] = in.adop[1] = in.at[0] = 0.6;
  in.at[1] = 0.1;
  ArcComputed out = ComputeArc(params, in);
  ASSERT_TRUE(out.done) << out.refusal;
  const unsigned char* p = params->Bytes();
  EXPECT_EQ(p[112], 115);
  EXPECT_EQ(p[113], 115);
  EXPECT_EQ(params->I32At(88), M(138));
  EXPECT_EQ(store::DecodeCompactValue(p[104]), 120);
  EXPECT_EQ(store::DecodeCompactValue(p[108]), 80);
  EXPECT_EQ(p[106], 60);
  EXPECT_EQ(p[111], 20);  // 0.1 raised to 0.2 and stored as 20
  EXPECT_EQ(out.barMin[0], 15);
  EXPECT_EQ(out.barMax[0], 30);
  EXPECT_EQ(out.barPos[0], 23);
  ArcView v = FillArc(params);
  EXPECT_EQ(v.start.rampH, "115");
  EXPECT_EQ(v.end.at, "0.2");
  EXPECT_EQ(v.base, "1500");
  EXPECT_FALSE(v.manual);

  in.adop[1] = 2.6;  // would wrap its byte
  p = params->Bytes();
  const int before = p[107];
  out = ComputeArc(params, in);
  EXPECT_FALSE(out.done);
  EXPECT_FALSE(out.refusal.empty());
  EXPECT_EQ(params->Bytes()[107], before);

  params->nameLink = store::IdOfRecord(s1) + 0;  // a straight is still a segment
  params->nameLink = 0;
  EXPECT_FALSE(ComputeArc(params, in).done);  // no parent: nothing
  VsfRecord* text = store.Allocate(0x2004, 1, false);
  params->nameLink = store::IdOfRecord(text);
  EXPECT_FALSE(ComputeArc(params, in).done);  // a parent that is no segment
}

TEST_F(ArcFixture, FillingMendsBaseAndFormula) {
  params->SetU16At(116, 200);
  params->Bytes()[114] = 7;
  ArcView v = FillArc(params);
  EXPECT_EQ(v.base, "1500");
  EXPECT_EQ(params->U16At(116), 1500);
  EXPECT_EQ(v.formula, 0);
  EXPECT_EQ(params->Bytes()[114], 0);
  params->SetU16At(116, 0xFFFF);
  v = FillArc(params);
  EXPECT_TRUE(v.manual);
  EXPECT_TRUE(v.base.empty());
  SetManualCant(params, false);
  EXPECT_EQ(params->U16At(116), 1500);
  params->SetU16At(116, 1435);
  EXPECT_EQ(FillArc(params).base, "1435");
  arc->offset = 32768000;
  EXPECT_TRUE(FillArc(params).bigRadius);
  SetArcFlags(params, true, false, false, true);
  EXPECT_EQ(params->kind & 0xF, 9);
  EXPECT_EQ(params->kind & 0xFFF0, 0x7400);
}

TEST_F(ArcFixture, EnteredValuesAndTheUsers) {
  // Transitions at both ends, and no transition curve in the chain for them: laid out again, the
  // arc would leave its straights (by 0.10 m for a 50 m ramp at 1000 m). Refused, the joint named,
  // nothing stored.
  ArcEntered in;
  in.rampL[0] = 50, in.rampL[1] = 60, in.rampH = 95;
  std::string why;
  const std::string before = testing_support::Bytes(store);
  EXPECT_FALSE(StoreEnteredArc(params, in, &why));
  EXPECT_NE(why.find("nr 2"), std::string::npos) << why;
  EXPECT_TRUE(testing_support::Bytes(store) == before);
  // Without transitions the arc stays on its tangents whatever its ramps.
  params->kind = 0x7400;
  VsfRecord* free = b.Straight(P(0, 50), P(10, 50), 0x4005);
  free->baseLink = store::IdOfRecord(params);
  VsfRecord* straight = b.Straight(P(0, 60), P(10, 60));
  straight->baseLink = store::IdOfRecord(params) + 1;
  in.rampH = 300;
  EXPECT_FALSE(StoreEnteredArc(params, in, &why));  // 300 mm does not fit its byte
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(params->Bytes()[112], 0);
  in.rampH = 95;
  in.formula = 1;
  ASSERT_TRUE(StoreEnteredArc(params, in, &why));
  EXPECT_EQ(params->Bytes()[112], 95);
  EXPECT_EQ(params->Bytes()[113], 95);
  EXPECT_EQ(params->Bytes()[115], 1);
  EXPECT_EQ(params->I32At(100), M(60));
  EXPECT_EQ(params->U16At(116), 1500);
  EXPECT_EQ(free->baseLink, 0u);
  EXPECT_EQ(straight->baseLink, 0u);

  VsfRecord* kept = b.Straight(P(0, 70), P(10, 70));
  kept->baseLink = store::IdOfRecord(params);
  in.manual = true;
  ASSERT_TRUE(StoreEnteredArc(params, in, &why));
  EXPECT_EQ(params->U16At(116), 0xFFFF);
  EXPECT_NE(kept->baseLink, 0u);  // entered by hand: the users stay
}

TEST_F(ArcFixture, EnteredValuesOutsideTheirFieldsOrUnchangedStoreNothing) {
  params->kind = 0x7400;  // no transition curves: the arc keeps its straights
  ArcEntered in;
  in.rampL[0] = 50, in.rampL[1] = 60, in.rampH = 95;
  std::string why;
  ASSERT_TRUE(StoreEnteredArc(params, in, &why)) << why;
  // The arc as the user left it: pressing the button again with the shown values once laid it
  // out anew and tore it from its straights.
  arc->points[1].x += 3;
  const std::vector<uint8_t> arcBefore(arc->Bytes(), arc->Bytes() + 128),
      paramsBefore(params->Bytes(), params->Bytes() + 128);
  EXPECT_TRUE(StoreEnteredArc(params, in, &why));
  EXPECT_EQ(std::vector<uint8_t>(arc->Bytes(), arc->Bytes() + 128), arcBefore);
  struct {
    double l0, l1, h, base;
    const char* field;
  } refused[] = {
      {1e9, 60, 95, 1500, "Długość rampy [m]"},
      {50, -1, 95, 1500, "Długość rampy [m]"},
      {50, 60, 300, 1500, "Przechyłka [mm]"},
      {50, 60, 95, 70000, "Baza przechyłki [mm]"},
  };
  for (const auto& c : refused) {
    in.rampL[0] = c.l0, in.rampL[1] = c.l1, in.rampH = c.h, in.base = c.base;
    why.clear();
    EXPECT_FALSE(StoreEnteredArc(params, in, &why));
    EXPECT_NE(why.find(plat::Cp1250FromUtf8(c.field)), std::string::npos) << why;
    EXPECT_EQ(std::vector<uint8_t>(params->Bytes(), params->Bytes() + 128), paramsBefore);
    EXPECT_EQ(std::vector<uint8_t>(arc->Bytes(), arc->Bytes() + 128), arcBefore);
  }
}

// ---- "Niweleta" ----

TEST(Clearances, Configurator) {
  struct {
    const char *n, *s, *r, *a;
    double left, right;
  } rows[] = {
      {"2", "2.6", "4.2", "0", 4.7, 4.7},
      {"3", "2.6", "4.5", "0.5", 7.6, 6.6},
      {"1", "2.5", "4.2", "-3.0", 0, 5.5},
      {"x", "abc", "0", "0", 0.1, 0.1},
      {"99999999999", "2.6", "4.2", "0", 2100.5, 2100.5},  // at most 1000 tracks
  };
  for (auto r : rows) {
    ClearancePair p = ConfigureClearances(r.n, r.s, r.r, r.a);
    EXPECT_NEAR(p.left, r.left, 1e-9) << r.n << " " << r.s;
    EXPECT_NEAR(p.right, r.right, 1e-9) << r.n << " " << r.s;
  }
}

TEST_F(PropTabs, GradelineClearancesAreStoredCompact) {
  std::vector<VsfRecord*> g = b.GradeLine({P(0, 0), P(100, 0), P(200, 0), P(300, 0)});
  StoreClearances(g[0], 17.3, -4.7, 0.78);
  EXPECT_EQ(g[0]->Bytes()[82], 163);
  EXPECT_EQ(g[0]->Bytes()[83], 47);
  EXPECT_EQ(g[0]->U16At(80), 780);
  GradelineView v = FillGradeline(g[0]);
  EXPECT_EQ(v.left, "17.5");
  EXPECT_EQ(v.right, "4.7");
  EXPECT_EQ(v.ground, "0.78");
  EXPECT_DOUBLE_EQ(StoredClearance(17.3), 17.5);
  StoreClearances(g[0], 1e300, 100, 1e9);
  EXPECT_EQ(g[0]->Bytes()[82], 255);
  EXPECT_EQ(g[0]->U16At(80), 0xFFFF);

  EXPECT_EQ(WriteClearancesAlong(g[1], 5, 6), 2);  // g[1] and g[2]: the chain's end
  EXPECT_EQ(g[2]->Bytes()[83], 60);
  EXPECT_EQ(g[0]->Bytes()[83], 255);  // 100 m: the largest code, not wrapped
}

TEST_F(PropTabs, WritingAlongStopsAtReversedJointsRingsAndLassos) {
  std::vector<VsfRecord*> g = b.GradeLine({P(0, 0), P(100, 0), P(200, 0), P(300, 0), P(400, 0)});
  // Reversed joint: the next record is joined by its end 2.
  g[0]->end2Link = store::IdOfRecord(g[1]) + 1;
  EXPECT_EQ(WriteClearancesAlong(g[0], 5, 5), 1);
  g[0]->end2Link = store::IdOfRecord(g[1]);
  // A ring: every record once.
  g[3]->end2Link = store::IdOfRecord(g[0]);
  EXPECT_EQ(WriteClearancesAlong(g[1], 5, 5), 4);
  // A lasso: the walk from g[0] comes back to g[1], met before; it stops there.
  g[3]->end2Link = store::IdOfRecord(g[1]);
  EXPECT_EQ(WriteClearancesAlong(g[0], 6, 6), 4);
  EXPECT_EQ(g[3]->Bytes()[82], 60);
  // Not a gradeline: nothing.
  VsfRecord* t = b.Straight(P(0, 0), P(1, 0));
  EXPECT_EQ(WriteClearancesAlong(t, 1, 1), 0);
}
