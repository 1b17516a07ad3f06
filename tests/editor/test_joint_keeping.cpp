// Every geometry tool keeps the joints that were closed: run on generated stores the way the
// editor runs it (under the joint guard), a tool either leaves every closed joint closed or is
// refused with the joint named and the store as it was; either way the store saves and reloads
// byte for byte with the same joints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/Arcs.h"
#include "editor/Directions.h"
#include "editor/Mappainter.h"
#include "editor/Segmentedit.h"
#include "editor/Turnouts.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Storewide.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

std::string Image(const store::BinManager& s) {
  std::string out;
  for (int n = 0; n < s.SlotCount(); ++n)
    out.append(reinterpret_cast<const char*>(s.SlotAt(n)), store::kSlotBytes);
  return out;
}

// The store holds what it held: slots appended meanwhile are free again (they stay counted, as
// every freed slot does).
bool SameAsBefore(const std::string& now, const std::string& before) {
  if (now.size() < before.size() || now.compare(0, before.size(), before) != 0) return false;
  return now.find_first_not_of('\0', before.size()) == std::string::npos;
}

// What a row expects of the guard: the tool keeps its joints by itself, or it would tear one and
// is refused.
enum class Expect { Keeps, Refused };

struct ToolRow {
  const char* tool;
  Expect expect;
  // Builds the fixture in the store and gives the action the tool's button runs.
  std::function<std::function<void()>(store::BinManager&, StoreBuilder&)> build;
};

// straight - arc - straight, a right-angle bend
std::vector<VsfRecord*> Bend(StoreBuilder& b) {
  VsfRecord* a = b.Straight(P(-500, 0), P(-50, 0));
  VsfRecord* arc = b.Arc(P(-50, 0), P(0, 50), M(50), true);
  VsfRecord* c = b.Straight(P(0, 50), P(0, 500));
  b.Chain({a, arc, c});
  return {a, arc, c};
}

const std::vector<ToolRow>& Rows() {
  static const std::vector<ToolRow> rows = {
      {"Łuk 190m on a bend", Expect::Keeps,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* arc = Bend(b)[1];
         return [arc] { editor::SetArcRadius(arc, editor::kRadius190, {}); };
       }},
      {"Zamiana: prosty <--> łuk, straight between two straights", Expect::Keeps,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* before = b.Straight(P(-100, 0), P(0, 0));
         VsfRecord* mid = b.Straight(P(0, 0), P(100, 0));
         VsfRecord* after = b.Straight(P(100, 0), P(190, 45));
         b.Chain({before, mid, after});
         return [mid] { editor::SwapStraightArc(mid, {}); };
       }},
      {"Zamiana: prosty <--> łuk, arc back to a straight", Expect::Keeps,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* arc = Bend(b)[1];
         return [arc] { editor::SwapStraightArc(arc, {}); };
       }},
      {"Koszowy #1 on compound arcs", Expect::Keeps,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* aux = b.Straight(P(100, 20), P(110, 22), 0x7801);
         VsfRecord* A = b.Straight(P(-500, 0), P(0, 0));
         VsfRecord* arc1 = b.Arc(P(0, 0), P(100, 20), M(300), true);
         VsfRecord* arc2 = b.Arc(P(100, 20), P(250, 100), M(400), true);
         VsfRecord* B = b.Straight(P(250, 100), P(600, 300));
         b.Chain({A, arc1, arc2, B});
         arc1->baseLink = arc2->baseLink = store::IdOfRecord(aux);
         return [arc1] {
           std::vector<editor::CompoundArcFigure> figures;
           editor::CompoundArc(arc1, false, {}, figures);
         };
       }},
      {"Koszowy #2 on compound arcs", Expect::Refused,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* aux = b.Straight(P(100, 20), P(110, 22), 0x7801);
         VsfRecord* A = b.Straight(P(-500, 0), P(0, 0));
         VsfRecord* arc1 = b.Arc(P(0, 0), P(100, 20), M(300), true);
         VsfRecord* arc2 = b.Arc(P(100, 20), P(250, 100), M(400), true);
         VsfRecord* B = b.Straight(P(250, 100), P(600, 300));
         b.Chain({A, arc1, arc2, B});
         arc1->baseLink = arc2->baseLink = store::IdOfRecord(aux);
         return [arc1] {
           std::vector<editor::CompoundArcFigure> figures;
           editor::CompoundArc(arc1, true, {}, figures);
         };
       }},
      {"Ustaw nową: a marked run with an unmarked straight beyond", Expect::Refused,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* line = b.DirectionLine(P(0, 0), P(200, 0));
         VsfRecord* s1 = b.Straight(P(0, 4), P(10, 4));
         VsfRecord* s2 = b.Straight(P(10, 4), P(40, 4));
         VsfRecord* s3 = b.Straight(P(40, 4), P(80, 4));
         b.Chain({s1, s2, s3});
         store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
         return [line] {
           editor::DirectionState d;
           editor::ChooseDirectionLine(d, line, 7, {});
           editor::MeasureDistance(d, nullptr);
           editor::SetRunDistance(d, 3, {});
         };
       }},
      {"Dosuń rozjazd punktem 4 with both main ends joined", Expect::Refused,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
         VsfRecord* before = b.Straight(P(-50, 0), P(0, 0));
         VsfRecord* main = b.Straight(store::StorePoint(t->End2()), P(100, 0));
         VsfRecord* after = b.Straight(P(30, 2.5), P(40, 4));
         b.Join(before, 1, t, 0);
         b.Join(t, 1, main, 0);
         b.Join(t, 3, after, 0);
         return [t] { editor::PushTurnoutToBranchNeighbour(t); };
       }},
      {"Łuk 190m on an arc turnout", Expect::Refused,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* t = b.Turnout(13, P(0, 0), 0, false);
         EXPECT_EQ(t->kind & 7, 3) << "an arc turnout";
         VsfRecord* before = b.Straight(P(-50, 0), P(0, 0));
         b.Join(before, 1, t, 0);
         return [t] { editor::SetArcRadius(t, editor::kRadius190, {}); };
       }},
      {"Napraw rozjazd with a second turnout joined at its end 2", Expect::Refused,
       [](store::BinManager&, StoreBuilder& b) -> std::function<void()> {
         VsfRecord* t1 = b.Turnout(4, P(0, 0), 0, false);
         VsfRecord* t2 = b.Turnout(4, store::StorePoint(t1->End2()), 0, true);
         b.Join(t1, 1, t2, 0);
         return [t1] { editor::RepairTurnout(t1, false, {}); };
       }},
  };
  return rows;
}

}  // namespace

TEST(JointKeeping, EveryToolKeepsClosedJointsOrIsRefused) {
  store::CurrentStoreScope keep;
  const uint32_t options = store::OptionWords[0];
  for (const ToolRow& row : Rows()) {
    SCOPED_TRACE(row.tool);
    store::BinManager s;
    StoreBuilder b(s);
    const std::function<void()> tool = row.build(s, b);
    const std::string before = Image(s);
    const std::vector<store::Joint> joints = store::LinkedJoints(s);

    store::JointGuard guard(s);
    tool();
    const std::optional<store::Joint> torn = guard.FirstTorn();
    const std::optional<std::string> refusal = guard.RefuseTorn();
    EXPECT_EQ(refusal.has_value(), row.expect == Expect::Refused)
        << (torn ? store::DescribeJoint(s, *torn, torn->gap) : std::string("no joint torn"));
    if (refusal) {
      EXPECT_NE(refusal->find("nr "), std::string::npos) << *refusal;  // the joint is named
      EXPECT_TRUE(SameAsBefore(Image(s), before)) << "a refused tool stores nothing";
    } else {
      EXPECT_NE(Image(s), before) << "the tool did its work";
    }
    // Every joint that was closed is closed, and every joint is still measured the same after a
    // save and a reload.
    for (const store::Joint& j : joints) {
      const std::optional<double> now = store::JointGap(s, j);
      if (j.gap <= store::kTouchUnits && now) {
        EXPECT_LE(*now, j.gap + store::kJointSlack) << store::DescribeJoint(s, j, *now);
      }
    }
    testing_support::ScratchDir dir;
    ASSERT_TRUE(s.SaveToFile(dir / "kept.vsf"));
    store::BinManager again;
    ASSERT_EQ(again.LoadFromFile(dir / "kept.vsf"), store::VsfLoad::Loaded);
    EXPECT_EQ(Image(again), Image(s));
    const std::vector<store::Joint> a = store::LinkedJoints(s), c = store::LinkedJoints(again);
    ASSERT_EQ(a.size(), c.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].gap, c[i].gap);
  }
  store::OptionWords[0] = options;
}

// "Napraw wszystkie rozjazdy" repairs turnout after turnout: one whose repair would open the joint
// to the turnout that follows it stays as it was, and the repair of all names that joint.
TEST(JointKeeping, RepairOfAllTurnoutsLeavesATearingOneAsItWas) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  store::CurrentStore = &s;
  StoreBuilder b(s);
  VsfRecord* t1 = b.Turnout(4, P(0, 0), 0, false);
  VsfRecord* t2 = b.Turnout(4, store::StorePoint(t1->End2()), 0, true);
  b.Join(t1, 1, t2, 0);
  const std::vector<store::Joint> joints = store::LinkedJoints(s);

  const editor::RepairAllResult result = editor::RepairAllTurnouts(s, {});
  EXPECT_GE(result.refused, 1);
  EXPECT_NE(result.firstRefusal.find("nr "), std::string::npos) << result.firstRefusal;
  for (const store::Joint& j : joints) {
    const std::optional<double> now = store::JointGap(s, j);
    if (j.gap <= store::kTouchUnits && now) {
      EXPECT_LE(*now, j.gap + store::kJointSlack) << store::DescribeJoint(s, j, *now);
    }
  }
}
