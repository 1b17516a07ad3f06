// Catenary pole types, arm and wire points, and gluing to gantries.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;

namespace {

using testing_support::kPi;
using testing_support::M;

struct Poles : ::testing::Test {
  CurrentStoreScope scope;
  BinManager bin;
  Poles() { CurrentStore = &bin; }

  VsfRecord* Type(const char* name) {
    VsfRecord* f = bin.Allocate(0x2080, 1, false);
    SetRecordText(f, name);
    return f;
  }
  // A chain of pole types linked end to end, as the pole chooser keeps them.
  std::vector<VsfRecord*> Chain(std::initializer_list<const char*> names) {
    std::vector<VsfRecord*> types;
    for (const char* n : names) {
      types.push_back(Type(n));
      if (types.size() > 1) {
        types[types.size() - 2]->end2Link = IdOfRecord(types.back());
        types.back()->end1Link = IdOfRecord(types[types.size() - 2]) + 1;
      }
    }
    return types;
  }
  VsfRecord* Pole(VsfRecord* type, double x = 0, double y = 0, double heading = 0) {
    VsfRecord* p = bin.Allocate(0x8000, 1, false);
    p->Control1() = MakePoint(M(x), M(y), 0);
    p->angle = float(heading);
    if (type) p->word84 = IdOfRecord(type);
    return p;
  }
  std::string TypeOf(VsfRecord* pole) { return GetObjectName(RecordById(pole->word84)); }
};

TEST_F(Poles, TypeNamesRead) {
  struct Case {
    const char* name;
    int tracks, arm, anchor, cross;
  } cases[] = {
      {"tra/sl-2krs.inc", 2, 0, 0, 2},     {"tra/sl-3krd.inc", 3, 0, 0, 3},
      {"tra/sl-3[.inc", 3, 5, 0, 0},       {"tra/sl-2j-kotwak.inc", 2, 1, 1, 0},
      {"tra/SL-2C-KOTWA.inc", 2, 4, 2, 0}, {"tra/sl-1.inc", 2, 0, 0, 0},
      {"tra/sl-3x.inc", 3, 0, 0, 0},       {"tra/slup.inc", -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int t, a, an, cr;
    ASSERT_TRUE(ParsePoleType(Pole(Type(c.name)), t, a, an, cr)) << c.name;
    EXPECT_EQ(t, c.tracks) << c.name;
    EXPECT_EQ(a, c.arm) << c.name;
    EXPECT_EQ(an, c.anchor) << c.name;
    EXPECT_EQ(cr, c.cross) << c.name;
  }
  int t = 0, a = 0, an = 0, cr = 0;
  EXPECT_FALSE(ParsePoleType(Pole(nullptr), t, a, an, cr));
  EXPECT_EQ(t + a + an + cr, -4);
}

TEST_F(Poles, TypeChangesAlongTheChain) {
  auto types =
      Chain({"tra/sl-2j.inc", "tra/sl-2krs.inc", "tra/sl-2j-kotwa.inc", "tra/sl-2c.inc", "tra/sl-2k.inc"});
  Type("tra/sl-2k-other.inc");  // not in the chain
  VsfRecord* pole = Pole(types[0]);
  struct Case {
    int tracks, arm, anchor, cross;
    bool found;
    const char* type;
  } cases[] = {
      {-1, 4, -1, -1, true, "tra/sl-2c.inc"},
      {-1, 0, -1, 2, true, "tra/sl-2krs.inc"},
      {-1, 1, 1, 0, true, "tra/sl-2j-kotwa.inc"},
      {-1, 2, 0, 0, true, "tra/sl-2k.inc"},  // the chain's last type is a type like the others
      {-1, 3, 0, 0, false, "tra/sl-2k.inc"},
      {-1, 1, 0, 2, false, "tra/sl-2k.inc"},  // an arm and a cross span at once
      {1, 1, 0, 0, false, "tra/sl-2k.inc"},   // a single track has no such pole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangePoleType(pole, c.tracks, c.arm, c.anchor, c.cross), c.found) << c.type;
    EXPECT_EQ(TypeOf(pole), c.type);
  }
  // A bracket is changed as the arm it stands in for.
  VsfRecord* bracket = Pole(Chain({"tra/sl-3[.inc", "tra/sl-3k.inc", "tra/sl-3j.inc"})[0]);
  EXPECT_TRUE(ChangePoleType(bracket, -1, -1, -1, -1));
  EXPECT_EQ(TypeOf(bracket), "tra/sl-3k.inc");
  // A ring of types ends the walk.
  auto ring = Chain({"tra/r-2j.inc", "tra/r-2k.inc"});
  ring[1]->end2Link = IdOfRecord(ring[0]);
  ring[0]->end1Link = IdOfRecord(ring[1]) + 1;
  VsfRecord* looped = Pole(ring[0]);
  EXPECT_FALSE(ChangePoleType(looped, -1, 3, 0, 0));
  EXPECT_TRUE(ChangePoleType(looped, -1, 2, 0, 0));
  EXPECT_FALSE(ChangePoleType(Pole(nullptr), 2, 1, 0, 0));
}

TEST_F(Poles, OrientAlternatesOnStraightTrack) {
  auto types = Chain({"tra/sl-2j.inc", "tra/sl-2k.inc", "tra/sl-2d.inc", "tra/sl-2c.inc", "tra/sl-2x.inc"});
  VsfRecord* straight = bin.Allocate(0x4001, 1, false);
  VsfRecord* curve = bin.Allocate(0x4002, 1, false);
  VsfRecord* before = Pole(types[0]);
  for (auto [track, expected] : {std::pair{straight, "tra/sl-2c.inc"}, std::pair{curve, "tra/sl-2j.inc"}}) {
    VsfRecord* pole = Pole(types[4], 50);
    pole->end1Link = IdOfRecord(before) + 1;
    pole->nameLink = IdOfRecord(track);
    EXPECT_TRUE(OrientPoleType(pole));
    EXPECT_EQ(TypeOf(pole), expected);
  }
  // After a pole with no arm the new one gets arm 2, and says it took no side.
  before->word84 = IdOfRecord(types[4]);
  VsfRecord* pole = Pole(types[4], 50);
  pole->end1Link = IdOfRecord(before) + 1;
  pole->nameLink = IdOfRecord(straight);
  EXPECT_FALSE(OrientPoleType(pole));
  EXPECT_EQ(TypeOf(pole), "tra/sl-2k.inc");
  pole->nameLink = 0;
  EXPECT_FALSE(OrientPoleType(pole));
}

TEST_F(Poles, WireKindsAndDroppers) {
  struct Case {
    const char* name;
    int limit;
    bool glued;
    int kind;
  } cases[] = {
      {"tra/zwis1k-2.inc", 15, false, 3}, {"tra/zwis1k-2.inc", 15, true, 3},
      {"tra/zwis1k-2.inc", 31, true, 19}, {"tra/zwis1k-2.inc", 32, true, 16},
      {"tra/zwis1k-2.inc", 32, false, 0}, {"tra/p-s30-2.inc", 15, false, 1},
      {"tra/zwis1d-2.inc", 15, false, 2}, {"tra/zw-2.inc", 15, false, 2},
      {"tra/-2.inc", 15, false, 4},       {"tra/podw-2.inc", 15, false, 5},
      {"tra/bramka.inc", 15, false, 0},
  };
  for (const Case& c : cases) {
    VsfRecord* pole = Pole(Type(c.name));
    if (c.glued) pole->baseLink = IdOfRecord(pole);
    EXPECT_EQ(WireKindOf(pole, c.limit), c.kind) << c.name << " " << c.limit;
  }
  EXPECT_EQ(WireKindOf(Pole(nullptr), 15), 0);
  EXPECT_EQ(WireKindOf(Pole(nullptr), 0), 0);

  VsfRecord* dropper = Type("tra/zwis1d-2.inc");
  VsfRecord* bracket = Pole(Type("tra/l-s30-2.inc"));
  SetWireKind(bracket, 3);
  EXPECT_EQ(TypeOf(bracket), "tra/l-s30-2.inc");
  SetWireKind(bracket, 2);
  EXPECT_EQ(TypeOf(bracket), "tra/zwis1d-2.inc");
  EXPECT_EQ(GetObjectName(dropper), TypeOf(bracket));
  VsfRecord* lone = Pole(Type("tra/s30-9.inc"));
  SetWireKind(lone, 2);  // no dropper of that build: unchanged
  EXPECT_EQ(TypeOf(lone), "tra/s30-9.inc");
}

TEST_F(Poles, ArmAndWirePointsFromTheType) {
  VsfRecord* type = Type("tra/sl-2k.inc");
  type->SetU16At(28, 2000);  // arm 2 m to the right
  type->SetU16At(30, 5000);  // 5 m high
  VsfRecord* a = Pole(type, 0, 0, 0);
  VsfRecord* b = Pole(type, 50, 0, 0);
  a->end2Link = IdOfRecord(b);
  b->end1Link = IdOfRecord(a) + 1;
  UpdatePoleGeometry(a, nullptr, false);
  EXPECT_EQ(a->End1().y, M(3));  // heading east: the foot 3 m north
  EXPECT_EQ(a->I16At(112), 2000);
  EXPECT_EQ(a->Control2(), MakePoint(0, M(-2), M(5)));
  UpdatePoleGeometry(b, nullptr, false);
  EXPECT_EQ(b->Control2(), MakePoint(M(50), M(-2), M(5)));
  EXPECT_EQ(a->End2(), b->Control2());  // the wire of the pole before ends at this arm
  // Own arm values stay unless the type is taken again.
  a->SetU16At(112, 1000);
  UpdatePoleGeometry(a, nullptr, false);
  EXPECT_EQ(a->Control2().y, M(-1));
  UpdatePoleGeometry(a, nullptr, true);
  EXPECT_EQ(a->Control2().y, M(-2));
  // A NaN heading gives no wild coordinates.
  a->angle = NAN;
  UpdatePoleGeometry(a, nullptr, true);
  EXPECT_EQ(a->Control2(), MakePoint(0, M(-2), M(5)));
  // A two-slot anchor: the second slot has no arm and follows the first.
  VsfRecord* anchorType = Type("tra/sl-2k-kotwa.inc");
  anchorType->SetU16At(28, 2000);
  VsfRecord* anchor = bin.Allocate(0x8000, 2, false);
  anchor->word84 = IdOfRecord(anchorType);
  anchor->Control1() = MakePoint(M(7), M(8), 0);
  anchor->angle = 1.0f;
  UpdatePoleGeometry(anchor, nullptr, true);
  EXPECT_EQ(anchor[1].Control1(), anchor->Control1());
  EXPECT_EQ(anchor[1].I16At(112), 0);
  EXPECT_EQ(anchor[1].angle, 1.0f);
  EXPECT_EQ(anchor->I16At(112), 2000);
}

TEST_F(Poles, BracketArmFromTheTrack) {
  VsfRecord* type = Type("tra/sl-2[.inc");
  type->SetU16At(28, 500);
  VsfRecord* track = bin.Allocate(0x4001, 1, false);
  VsfRecord* pole = Pole(type, 0, 0, 0);
  pole->nameLink = IdOfRecord(track);
  const StorePoint axis = MakePoint(0, M(1.5), 0);
  UpdatePoleGeometry(pole, &axis, true);
  // 300 mm on straight track, less the pole's distance from the axis; shorter than the type's.
  EXPECT_EQ(pole->I16At(112), 300 - 1500);
  EXPECT_EQ(pole->I16At(120), 300 - 1500);
  track->kind = 0x4002;
  pole->SetU16At(112, 0);
  const StorePoint near = MakePoint(0, M(0.05), 0);
  UpdatePoleGeometry(pole, &near, true);
  EXPECT_EQ(pole->I16At(112), 350);
  EXPECT_EQ(pole->I16At(120), 0);  // the type's second arm (0) is shorter than the kept one
}

TEST_F(Poles, GantriesNearAndGluing) {
  EditorState state;
  EditorState* savedState = CurrentEditorState;
  CurrentEditorState = &state;
  VsfRecord* gantry = bin.Allocate(0xA800, 1, false);
  gantry->Control1() = MakePoint(0, 0, 0);
  gantry->angle = float(kPi / 2);  // its beam runs east
  gantry->SetF32At(100, 20.0f);
  VsfRecord* dropper = Pole(Type("tra/zwis1d-2.inc"), 10, 1.5, 0);
  EXPECT_EQ(FindGantryNear(dropper, false), gantry);
  EXPECT_EQ(FindGantryNear(dropper, true), nullptr);
  EXPECT_EQ(FindGantryNear(Pole(nullptr, 25, 0.5), false), nullptr);  // beyond the span
  gantry->SetF32At(100, 1e7f);
  EXPECT_EQ(FindGantryNear(Pole(nullptr, 150, 0.5), false), nullptr);  // beyond 100 m
  gantry->SetF32At(100, NAN);
  EXPECT_EQ(FindGantryNear(Pole(nullptr, 5, 0.5), false), gantry);  // a 4.4 m span at least
  gantry->SetF32At(100, 20.0f);

  ASSERT_TRUE(GlueToGantry(dropper));
  EXPECT_NEAR(dropper->Control1().x, M(10) + 1.5 * 8192 * 1.5 / 10 / 2, 200);
  EXPECT_EQ(dropper->Control1().y, 0);
  EXPECT_EQ(dropper->baseLink & ~1u, IdOfRecord(gantry));
  EXPECT_EQ(state.markerPoints[1], gantry->Control1());
  EXPECT_EQ(state.markerPoints[0].x, dropper->Control1().x);

  VsfRecord* cross = Pole(Type("tra/-2.inc"), 0.5, 0.5, 0);
  cross->kind = 0x8080;
  ASSERT_TRUE(GlueToGantry(cross));  // close to the gantry's point: at the point itself
  EXPECT_EQ(cross->Control1().x, 0);
  EXPECT_EQ(cross->kind & 0x80, 0);

  VsfRecord* bracket = Pole(Type("tra/s30-2.inc"), 100, 100, 0);
  VsfRecord* partner = Pole(nullptr, 101, 110.5, 0);
  ASSERT_TRUE(GlueToGantry(bracket));
  EXPECT_EQ(bracket->Control1().x, partner->Control1().x);
  EXPECT_EQ(state.markerPoints[1], partner->Control1());
  EXPECT_FALSE(GlueToGantry(Pole(Type("tra/bramka.inc"))));
  EmptyGlueStep(bracket, gantry);
  CurrentEditorState = savedState;
}

}  // namespace
