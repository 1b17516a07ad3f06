// The turnout repair calls the radius tool as a tool of its own, under its own joint guard: when
// the tool is refused, the turnout's repair is refused as a whole with the tool's reason, and
// what it wrote before is back (it was reported repaired).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "editor/Turnouts.h"
#include "store/Binman.h"
#include "store/Switches.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::P;

namespace {

std::string Image(store::BinManager& s) {
  return std::string(reinterpret_cast<const char*>(s.SlotAt(0)), size_t(s.SlotCount()) * store::kSlotBytes);
}

}  // namespace

TEST(TurnoutRadiusRefused, ARefusedRadiusToolRefusesTheRepair) {
  store::CurrentStoreScope scope;
  store::BinManager s;
  store::CurrentStore = &s;
  testing_support::StoreBuilder b(s);
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false, 0x41);
  const int slot = store::SlotOf(t);
  // A template with a curved main, copied into the store and named by the turnout: an arc
  // turnout without a base built on it has the radius tool called.
  const VsfRecord* curved = nullptr;
  for (int n = 1; n <= store::kTurnoutTemplateCount && !curved; ++n)
    if (const VsfRecord* r = store::TurnoutTemplateRecord(n); r && r->points[3].y != 0) curved = r;
  ASSERT_NE(curved, nullptr);
  VsfRecord* tpl = s.Allocate(curved->kind, 2, false);
  std::memcpy(static_cast<void*>(tpl), curved, 2 * store::kSlotBytes);
  t = s.SlotAt(slot);
  t->kind = uint16_t((t->kind & ~3u) | 2u);
  s.SlotAt(slot + 1)->word108 = store::IdOfRecord(tpl);
  t->width1 = 0;  // the repair writes this before it calls the tool
  const std::string before = Image(s);

  int calls = 0;
  editor::TurnoutRepairHooks hooks;
  hooks.radiusTool = [&](VsfRecord*, int32_t) -> std::optional<std::string> {
    ++calls;
    return std::string("Zmiana rozerwałaby złącze: test");
  };
  const editor::TurnoutRepairOutcome out = editor::RepairTurnoutGuarded(s.SlotAt(slot), false, hooks);
  ASSERT_GE(calls, 1);
  EXPECT_NE(out.end, editor::TurnoutRepairEnd::Repaired);
  EXPECT_NE(out.why.find("złącze: test"), std::string::npos) << out.why;
  EXPECT_EQ(Image(s), before);

  // The pass over all turnouts counts it refused and leaves it as it was.
  const editor::RepairAllResult all = editor::RepairAllTurnouts(s, hooks);
  EXPECT_EQ(all.repaired, 0);
  EXPECT_EQ(all.refused, 1);
  EXPECT_NE(all.firstRefusal.find("złącze: test"), std::string::npos) << all.firstRefusal;
  EXPECT_EQ(Image(s), before);

  // A tool that keeps its joints lets the repair through.
  hooks.radiusTool = [&](VsfRecord*, int32_t) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(editor::RepairTurnoutGuarded(s.SlotAt(slot), false, hooks).end,
            editor::TurnoutRepairEnd::Repaired);
  EXPECT_EQ(s.SlotAt(slot)->width1, 1520);
}
