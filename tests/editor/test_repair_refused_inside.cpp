// The object repair calls the arc rebuild as a tool of its own, under its own joint guard: when
// that rebuild is refused, the repair is refused as a whole, with the rebuild's reason, and what
// the repair wrote before it is back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/Arcs.h"
#include "editor/Segmentedit.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

std::string Image(store::BinManager& s) {
  return std::string(reinterpret_cast<const char*>(s.SlotAt(0)), size_t(s.SlotCount()) * store::kSlotBytes);
}

}  // namespace

TEST(RepairRefusedInside, ARefusedArcRebuildRefusesTheRepair) {
  store::CurrentStoreScope scope;
  store::BinManager s;
  store::CurrentStore = &s;
  store::EditorState state;
  store::CurrentEditorState = &state;
  StoreBuilder b{s};
  VsfRecord* A = b.Straight(P(-500, 0), P(-50, 0));
  VsfRecord* sel = b.Arc(P(-50, 0), P(0, 50), M(50), true);
  VsfRecord* B = b.Straight(P(0, 50), P(0, 500));
  b.Chain({A, sel, B});
  // End 1 free, A's end within 1 m: the repair joins them before it rebuilds the arc.
  store::DetachEnds(sel, 1);
  store::DetachEnds(A, 2);
  ASSERT_LT(sel->end1Link.Get(), 128u);
  const int slotB = store::SlotOf(B);
  const std::string before = Image(s);

  int calls = 0;
  editor::SegmentHooks hooks;
  // A rebuild that would tear the joint at the arc's far end: its own guard refuses it.
  hooks.rebuildArc = [&](VsfRecord* r, int32_t) -> std::optional<std::string> {
    ++calls;
    std::optional<store::LocalJointGuard> joints;
    editor::GuardJoints(joints, r);
    s.SlotAt(slotB)->End1().x += 4 * 8192;
    return editor::RefuseTornJoint(joints);
  };
  const editor::GeometryOutcome out = editor::RepairObject(sel, hooks);
  ASSERT_EQ(calls, 1);
  ASSERT_TRUE(out.refusal.has_value()) << "the rebuild's refusal reaches the repair's result";
  EXPECT_NE(out.refusal->find("nr " + std::to_string(slotB)), std::string::npos) << *out.refusal;
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(Image(s), before) << "the join the repair made before the rebuild is undone too";

  // The same repair with a rebuild that keeps its joints joins the end.
  hooks.rebuildArc = [&](VsfRecord*, int32_t) -> std::optional<std::string> { return std::nullopt; };
  const editor::GeometryOutcome done = editor::RepairObject(sel, hooks);
  EXPECT_FALSE(done.refusal.has_value());
  EXPECT_EQ(sel->end1Link.Get(), store::IdOfRecord(A) | 1);
  store::CurrentEditorState = nullptr;
}

// The turnout repair that the arc tools and the object repair call is refused by its own guard:
// the tool calling it is refused as a whole, what it wrote before put back.
TEST(RepairRefusedInside, ARefusedTurnoutRepairRefusesTheToolCallingIt) {
  store::CurrentStoreScope scope;
  store::BinManager s;
  store::CurrentStore = &s;
  store::EditorState state;
  store::CurrentEditorState = &state;
  StoreBuilder b{s};
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false, 0x41);
  VsfRecord* main = b.Straight(t->End2(), P(200, 0));
  store::ConnectEnd(t, 1, main, 0);
  const int slot = store::SlotOf(t);
  const std::string before = Image(s);

  int calls = 0;
  editor::SegmentHooks hooks;
  hooks.switchFix = [&](VsfRecord*) -> std::optional<std::string> {
    ++calls;
    return std::string("Zmiana rozerwałaby złącze: test");
  };
  // The swap of a turnout's routes relinks its neighbours before it repairs the turnout.
  const editor::GeometryOutcome swapped = editor::SwapStraightArc(s.SlotAt(slot), hooks);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(swapped.refusal.has_value());
  EXPECT_FALSE(swapped.changed);
  EXPECT_EQ(Image(s), before);

  const editor::GeometryOutcome repaired = editor::RepairObject(s.SlotAt(slot), hooks);
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(repaired.refusal.has_value());
  EXPECT_EQ(Image(s), before);

  // A repair that goes through lets the swap through.
  hooks.switchFix = [&](VsfRecord*) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_FALSE(editor::SwapStraightArc(s.SlotAt(slot), hooks).refusal.has_value());
  EXPECT_NE(Image(s), before);
  store::CurrentEditorState = nullptr;
}
