// The geometry tools of the editor keep every closed joint closed: a tool that would leave a joint
// open undoes its edit and refuses, naming the joint, with the store as it was; a neighbour the
// tool may carry along follows and the joint stays closed.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "editor/Arcs.h"
#include "editor/Directions.h"
#include "editor/Gradeline.h"
#include "editor/Segmentedit.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::StorePoint;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

std::string Image(store::BinManager& s) {
  std::string bytes;
  for (int i = 0; i < s.SlotCount(); ++i)
    bytes.append(reinterpret_cast<const char*>(s.SlotAt(i)->Bytes()), store::kSlotBytes);
  return bytes;
}

double Gap(const StorePoint& a, const StorePoint& b) {
  return std::sqrt(store::PointDistanceSq2D(a, b)) / 8192;
}

struct JointKeepingTools : ::testing::Test {
  JointKeepingTools() {
    store::CurrentStore = &s;
    store::CurrentEditorState = &state;
  }
  ~JointKeepingTools() override {
    store::CurrentEditorState = nullptr;
    store::CurrentStore = nullptr;
  }
  store::BinManager s;
  store::EditorState state;
  StoreBuilder b{s};
};

// The radius tool on an arc turnout lays the turnout anew: the straight joined at its start would
// be left behind. Refused, naming the joint, with the store as it was.
TEST_F(JointKeepingTools, TheArcRadiusThatWouldTearAJointIsRefusedWithTheStoreAsItWas) {
  VsfRecord* t = b.Turnout(13, P(0, 0), 0, false);
  ASSERT_EQ(t->kind & 7, 3) << "an arc turnout";
  VsfRecord* before = b.Straight(P(-50, 0), P(0, 0));
  b.Join(before, 1, t, 0);
  const std::string image = Image(s);
  const editor::GeometryOutcome out = editor::SetArcRadius(t, editor::kRadius190, {});
  ASSERT_TRUE(out.refusal.has_value()) << "the joint was left at " << Gap(before->End2(), t->End1()) << " m";
  EXPECT_NE(out.refusal->find("nr "), std::string::npos) << "naming the joint: " << *out.refusal;
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(Image(s), image);
}

// On a bend the straights follow the arc: nothing is torn and the tool does its work.
TEST_F(JointKeepingTools, OnABendTheStraightsFollowTheArc) {
  VsfRecord* A = b.Straight(P(-500, 0), P(-50, 0));
  VsfRecord* sel = b.Arc(P(-50, 0), P(0, 50), M(50), true);
  VsfRecord* B = b.Straight(P(0, 50), P(0, 500));
  b.Chain({A, sel, B});
  const editor::GeometryOutcome out = editor::SetArcRadius(sel, editor::kRadius190, {});
  EXPECT_FALSE(out.refusal.has_value());
  EXPECT_TRUE(out.changed);
  EXPECT_LT(Gap(A->points[3], sel->points[0]), 0.001);
  EXPECT_LT(Gap(B->points[0], sel->points[3]), 0.001);
}

// A run moved away from the direction line without the record it joins is refused, and the run
// stays the one to move; the whole run moves.
TEST_F(JointKeepingTools, ARunMovedFromItsNeighbourIsRefused) {
  VsfRecord* line = b.DirectionLine(P(0, 0), P(200, 0));
  VsfRecord* s1 = b.Straight(P(0, 4), P(10, 4));
  VsfRecord* s2 = b.Straight(P(10, 4), P(40, 4));
  b.Chain({s1, s2});
  editor::DirectionState d;
  ASSERT_TRUE(editor::ChooseDirectionLine(d, line, 7, {}).done);
  store::SetRecordMark(s1, 2);  // s1 alone
  EXPECT_EQ(editor::MeasureDistance(d, nullptr), "4");
  const std::string before = Image(s);
  std::string refusal;
  EXPECT_FALSE(editor::SetRunDistance(d, 2, {}, &refusal));
  EXPECT_NE(refusal.find("(nr " + std::to_string(store::SlotOf(s2)) + ")"), std::string::npos) << refusal;
  EXPECT_EQ(Image(s), before);
  EXPECT_EQ(d.pathRecord, s1);
  store::SetRecordMark(s2, 2);  // now with its neighbour
  refusal.clear();
  ASSERT_TRUE(editor::SetRunDistance(d, 2, {}, &refusal)) << refusal;
  EXPECT_LT(Gap(s1->points[3], s2->points[0]), 0.001);
  EXPECT_NEAR(double(s2->points[3].y) / 8192, 2, 0.001);
}

// "Dwustronny zrób" moves the segment's ends to the arc's: the neighbour joined there comes along.
TEST_F(JointKeepingTools, TheTwoSidedArcTakesTheJoinedNeighbourAlong) {
  auto section = [&](double x, int32_t chainage, double height) {
    VsfRecord* k = s.Allocate(0x7280, 1, false);
    k->value = chainage;
    k->End1() = P(x, 3, height);
    k->Control1() = P(x, 1, height);
    k->Control2() = P(x, 0, height);
    k->End2() = P(x, -4, height);
    k->angle = float(-std::acos(-1.0) / 2);
    return k;
  };
  VsfRecord* g = b.GradeLine({P(0, 0), P(300, 0)})[0];
  VsfRecord* a = section(0, 0, 0);
  VsfRecord* z = section(100, 100000, 1);
  VsfRecord* c = section(200, 200000, 0);
  g->nameLink = store::IdOfRecord(a);
  for (VsfRecord* k : {a, z, c}) k->nameLink = store::IdOfRecord(g);
  b.Join(a, 1, z, 0);
  b.Join(z, 1, c, 0);
  VsfRecord* t = b.Straight(P(90, 0), P(110, 0));
  VsfRecord* next = b.Straight(P(110, 0), P(200, 0));
  b.Chain({t, next});
  t->nameLink = store::IdOfRecord(g);
  t->value = 90000;
  z->SetU16At(72, 300);  // 3 km: the arc ends 30 m either side of the break
  const editor::ToolOutcome o = editor::TwoSidedArc(t, true);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_NEAR(t->End2().x / 8192.0, 130, 0.05);
  EXPECT_LT(Gap(t->End2(), next->End1()), 0.001);
  EXPECT_NEAR(next->End2().x / 8192.0, 200, 0.001);  // its other end stays
}

// A turnout chosen as the direction line lays the straight after it parallel to it: a straight
// that leaves at an angle would be torn from the one beyond it. Refused, with the store and the
// direction state as they were.
TEST_F(JointKeepingTools, ATurnoutChosenAsDirectionLineKeepsTheStraightAfterItJoined) {
  VsfRecord* line = b.DirectionLine(P(-100, 0), P(200, 0));
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, true);
  t->kind = uint16_t((t->kind & ~7u) | 2);
  t->baseLink = store::IdOfRecord(line);
  const StorePoint end = t->End2();
  VsfRecord* next = b.Straight(end, P(double(end.x) / 8192 + 50, 5));
  VsfRecord* beyond = b.Straight(next->End2(), P(double(end.x) / 8192 + 100, 5));
  b.Chain({t, next, beyond});
  editor::DirectionState d;
  const std::string image = Image(s);
  const editor::DirectionChoice c = editor::ChooseDirectionLine(d, t, 0, {});
  ASSERT_TRUE(c.refusal.has_value()) << "the straight was left " << Gap(next->End2(), beyond->End1())
                                     << " m off";
  EXPECT_NE(c.refusal->find("(nr " + std::to_string(store::SlotOf(beyond)) + ")"), std::string::npos)
      << *c.refusal;
  EXPECT_FALSE(c.done);
  EXPECT_EQ(d.line, nullptr);
  EXPECT_EQ(Image(s), image);
}

// A long track that hangs on a base is laid back onto it when it is halved: off its base's
// parallel, its end would leave the track joined to it. That split is undone and named; the store
// stays as it was.
TEST_F(JointKeepingTools, DividingLeavesATrackThatWouldBeTornFromItsNeighbour) {
  VsfRecord* line = b.DirectionLine(P(0, 0), P(1000, 0));
  VsfRecord* track = b.Straight(P(0, 4), P(600, 4));
  track->baseLink = store::IdOfRecord(line);
  track->offset = 0;
  VsfRecord* next = b.Straight(P(600, 4), P(700, 4));
  b.Chain({track, next});
  const std::string image = Image(s);
  const editor::GeometryOutcome out = editor::DivideLongTracks();
  ASSERT_TRUE(out.refusal.has_value()) << "the second half was left off the track joined to it";
  EXPECT_NE(out.refusal->find("(nr " + std::to_string(store::SlotOf(next)) + ")"), std::string::npos)
      << *out.refusal;
  EXPECT_EQ(Image(s), image);
  EXPECT_EQ(s.SlotCount() * store::kSlotBytes, int(image.size())) << "the undone half is no slot any more";
}

}  // namespace
