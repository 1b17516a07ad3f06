// The turnout repair on damaged stores: a turnout record that is not whole (one slot, a slot
// behind it that is free or a record of its own, a link to a freed slot) is refused and named,
// never repaired into the slot behind it; a refusal writes nothing; a store without a whole
// turnout is left as it is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Turnouts.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace damaged_turnouts {

const editor::TurnoutRepairHooks kNoHooks{};

// Records of the store: first slots of live records, walked as the passes walk them.
int Records(const store::BinManager& s) {
  int n = 0;
  for (int i = 1; i < s.SlotCount();) {
    const VsfRecord* r = s.ReadSlotAt(i);
    if (r->kind != store::kKindFree && r->count >= 1) ++n;
    i += r->count > 1 ? r->count : 1;
  }
  return n;
}

// Every link word of every record (the store's link table) that names a slot holding no record:
// past the store, free, or no record's first slot.
std::vector<std::string> LinksToNoRecord(store::BinManager& s) {
  std::vector<std::string> bad;
  for (int i = 1; i < s.SlotCount();) {
    VsfRecord* r = s.SlotAt(i);
    if (r->kind != store::kKindFree && r->count >= 1) {
      store::EachLink(r, [&](VsfRecord* slot, int offset, store::LinkRole) {
        const uint32_t n = slot->U32At(offset) / store::kSlotBytes;
        const VsfRecord* t = n < uint32_t(s.SlotCount()) ? s.ReadSlotAt(n) : nullptr;
        if (!t || t->kind == store::kKindFree || t->count < 1)
          bad.push_back("record " + std::to_string(i) + " +" + std::to_string(offset) + " -> slot " +
                        std::to_string(n));
      });
    }
    i += r->count > 1 ? r->count : 1;
  }
  return bad;
}

std::string TurnoutSlotBytes(const store::BinManager& s, int n) {
  return std::string(reinterpret_cast<const char*>(s.ReadSlotAt(n)), store::kSlotBytes);
}

// A track turnout of one slot at `at`: the main track of a built turnout, its second slot not
// taken. Whatever is allocated next lies behind it.
VsfRecord* OneSlotTurnout(testing_support::StoreBuilder& b, const store::StorePoint& at) {
  store::BinManager scratch;
  VsfRecord* model = testing_support::StoreBuilder(scratch).Turnout(6, at, 0, false);
  VsfRecord copy = *model;
  store::CurrentStore = &b.store;
  VsfRecord* t = b.store.Allocate(copy.kind, 1, false);
  copy.count = 1;
  *t = copy;
  return t;
}

// One damaged store: a whole turnout far off (so that the pass over all turnouts runs), and a
// damaged one in `slot` with its neighbours.
struct Damaged {
  const char* name;
  // Builds the damage and gives the damaged turnout; the records that must stay byte for byte
  // as they were are added to `kept`.
  std::function<VsfRecord*(testing_support::StoreBuilder&, std::vector<VsfRecord*>& kept)> build;
  std::string_view why;  // a part of the reason the refusal gives (Windows-1250)
};

const std::vector<Damaged>& Cases() {
  static const std::vector<Damaged> cases = {
      {"a turnout of one slot followed by a straight",
       [](testing_support::StoreBuilder& b, std::vector<VsfRecord*>& kept) {
         VsfRecord* before = b.Straight(P(-20, 0), P(0, 0));
         VsfRecord* t = OneSlotTurnout(b, P(0, 0));
         // The straight drawn behind it in the next slot, named, between two others.
         VsfRecord* straight = b.Straight(t->End2(), P(50, 0));
         store::SetObjectText(straight, "tor 7");
         VsfRecord* after = b.Straight(P(50, 0), P(70, 0));
         b.Join(before, 1, t, 0);
         b.Join(t, 1, straight, 0);
         b.Join(straight, 1, after, 0);
         kept = {t, straight};
         return t;
       },
       "osobny rekord"_cp},
      {"a turnout of one slot followed by a freed slot",
       [](testing_support::StoreBuilder& b, std::vector<VsfRecord*>& kept) {
         VsfRecord* t = OneSlotTurnout(b, P(0, 0));
         VsfRecord* gone = b.Straight(P(30, 0), P(50, 0));
         VsfRecord* after = b.Straight(P(50, 0), P(70, 0));
         b.Join(gone, 1, after, 0);
         store::DeleteRecord(gone);
         kept = {t, gone};
         return t;
       },
       "slotów: 1"_cp},
      {"a turnout of two slots whose second slot is free",
       [](testing_support::StoreBuilder& b, std::vector<VsfRecord*>& kept) {
         VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
         store::ClearSlot(t + 1);
         kept = {t, t + 1};
         return t;
       },
       "jest wolny"_cp},
      {"a turnout of two slots whose second slot is a straight",
       [](testing_support::StoreBuilder& b, std::vector<VsfRecord*>& kept) {
         VsfRecord* t = OneSlotTurnout(b, P(0, 0));
         VsfRecord* straight = b.Straight(P(30, 0), P(50, 0));
         store::SetObjectText(straight, "tor 8");
         t->count = 2;
         kept = {t, straight};
         return t;
       },
       "osobny rekord"_cp},
      {"a whole turnout whose branch end names a freed slot",
       [](testing_support::StoreBuilder& b, std::vector<VsfRecord*>& kept) {
         VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
         VsfRecord* gone = b.Straight(P(30, 3), P(50, 5));
         (t + 1)->end2Link = store::IdOfRecord(gone);
         store::ClearSlot(gone);
         kept = {t, t + 1, gone};
         return t;
       },
       "nie ma rekordu"_cp},
  };
  return cases;
}

}  // namespace damaged_turnouts

using namespace damaged_turnouts;

// "Napraw rozjazd" on each damaged turnout: refused with its slot named and the reason, nothing
// written anywhere in the store.
TEST(DamagedTurnoutRepair, OneTurnoutIsRefusedAndNothingIsWritten) {
  for (const Damaged& c : Cases()) {
    SCOPED_TRACE(c.name);
    store::CurrentStoreScope scope;
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    std::vector<VsfRecord*> kept;
    VsfRecord* t = c.build(b, kept);
    const std::string before = testing_support::Bytes(s);
    std::string refusal;
    EXPECT_FALSE(editor::RepairTurnout(t, false, kNoHooks, &refusal));
    EXPECT_TRUE(testing_support::Bytes(s) == before) << "a refused repair writes nothing";
    EXPECT_NE(refusal.find("(nr " + std::to_string(store::SlotOf(t)) + ")"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(std::string(c.why)), std::string::npos) << refusal;
  }
}

// "Napraw wszystkie rozjazdy" on each damaged store with a whole turnout elsewhere: the whole one
// is repaired, the damaged one and the records around it stay byte for byte, no record is lost,
// no link comes to name a slot without a record, and the line names the damaged turnout.
TEST(DamagedTurnoutRepair, AllTurnoutsLeaveWhatIsNotWhole) {
  for (const Damaged& c : Cases()) {
    SCOPED_TRACE(c.name);
    store::CurrentStoreScope scope;
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    VsfRecord* whole = b.Turnout(6, P(0, 500), 0, false);
    whole->End2() = P(26, 500.3);  // off its template: the repair moves it
    std::vector<VsfRecord*> kept;
    VsfRecord* t = c.build(b, kept);
    std::vector<std::string> keptBytes;
    for (VsfRecord* r : kept) keptBytes.push_back(TurnoutSlotBytes(s, store::SlotOf(r)));
    const int records = Records(s);
    const std::vector<std::string> badBefore = LinksToNoRecord(s);
    const store::StorePoint wholeEnd2 = whole->End2();

    const editor::RepairAllResult result = editor::RepairAllTurnouts(s, kNoHooks);
    EXPECT_EQ(result.repaired, 1);
    EXPECT_FALSE(whole->End2() == wholeEnd2) << "the whole turnout is repaired";
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_TRUE(TurnoutSlotBytes(s, store::SlotOf(kept[i])) == keptBytes[i]) << "slot " << store::SlotOf(kept[i]);
    EXPECT_EQ(Records(s), records);
    EXPECT_EQ(LinksToNoRecord(s), badBefore);
    ASSERT_EQ(result.leftOut.size(), 1u);
    EXPECT_NE(result.leftOut[0].find("(nr " + std::to_string(store::SlotOf(t)) + ")"), std::string::npos);
    const std::string line = editor::RepairAllResultLine(result);
    EXPECT_EQ(line.rfind("Naprawione rozjazdy: 1", 0), 0u) << line;
    EXPECT_NE(line.find(result.leftOut[0]), std::string::npos) << line;
  }
}

// Neither a store without turnouts nor one whose only turnout is not whole is changed, though
// an arc in it is off its radius and a track carries a mark: the pass does not run, and the line
// says so, naming the turnout left out.
TEST(DamagedTurnoutRepair, StoreWithoutAWholeTurnoutIsLeftAsItIs) {
  for (bool damagedTurnout : {false, true}) {
    SCOPED_TRACE(damagedTurnout ? "a turnout that is not whole" : "no turnout");
    store::CurrentStoreScope scope;
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    VsfRecord* arc = b.Arc(P(0, 0), P(40, 8), M(100), true);
    arc->Control1().y = arc->Control1().y + M(0.5);  // drawn by hand
    VsfRecord* straight = b.Straight(P(40, 8), P(60, 12));
    b.Join(arc, 1, straight, 0);
    store::SetRecordMark(straight, 2);
    if (damagedTurnout) OneSlotTurnout(b, P(0, 50));
    const std::string before = testing_support::Bytes(s);
    bool started = false;
    const editor::RepairAllResult result =
        editor::RepairAllTurnouts(s, kNoHooks, {}, {}, [&] { started = true; });
    EXPECT_TRUE(testing_support::Bytes(s) == before) << "nothing changes";
    EXPECT_FALSE(started) << "the group marks are not cleared either";
    EXPECT_EQ(result.passes, 0);
    EXPECT_EQ(result.repaired, 0);
    const std::string line = editor::RepairAllResultLine(result);
    EXPECT_EQ(line.rfind(std::string("Napraw wszystkie rozjazdy: w magazynie nie ma rozjazdów"_cp), 0), 0u)
        << line;
    ASSERT_EQ(result.leftOut.size(), damagedTurnout ? 1u : 0u);
    if (damagedTurnout) {
      EXPECT_NE(line.find(result.leftOut[0]), std::string::npos) << line;
    }
  }
}

// A whole turnout the repair refuses (the second half of "Rpj 190-1:9", a template the store
// lacks) is left with nothing written, named, and not counted as repaired.
TEST(DamagedTurnoutRepair, RefusedWholeTurnoutIsNeitherWrittenNorCounted) {
  struct Code {
    const char* name;
    uint32_t word;
    std::string_view why;
  };
  for (const Code& code : {Code{"second half of Rpj", uint32_t(-42009), "Rpj 190-1:9"_cp},
                           Code{"template not in the store", 0x00001000u, "szablonu"_cp}}) {
    SCOPED_TRACE(code.name);
    store::CurrentStoreScope scope;
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    VsfRecord* whole = b.Turnout(6, P(0, 500), 0, false);
    VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
    (t + 1)->word108 = code.word;
    t->width1 = 0;  // a repair that went on would fill it in
    const std::string tBytes = TurnoutSlotBytes(s, store::SlotOf(t)),
                      branchBytes = TurnoutSlotBytes(s, store::SlotOf(t) + 1);
    const std::string before = testing_support::Bytes(s);
    std::string refusal;
    EXPECT_FALSE(editor::RepairTurnout(t, false, kNoHooks, &refusal));
    EXPECT_TRUE(testing_support::Bytes(s) == before) << "refused after writing";
    EXPECT_NE(refusal.find(std::string(code.why)), std::string::npos) << refusal;

    const editor::RepairAllResult result = editor::RepairAllTurnouts(s, kNoHooks);
    EXPECT_EQ(result.repaired, 1) << "only the whole one with a template";
    ASSERT_EQ(result.leftOut.size(), 1u);
    EXPECT_NE(result.leftOut[0].find("(nr " + std::to_string(store::SlotOf(t)) + ")"), std::string::npos);
    EXPECT_EQ(t->width1, 0);
    EXPECT_TRUE(TurnoutSlotBytes(s, store::SlotOf(t) + 1) == branchBytes);
    EXPECT_EQ(TurnoutSlotBytes(s, store::SlotOf(t)).substr(2), tBytes.substr(2)) << "only its work mark may change";
    (void)whole;
  }
}

// The other turnout tools that write a turnout's branch ("Napraw tylko nazwy krzyżowych", "Dosuń
// rozjazd punktem 4", "Dosuń podwojny jednostronny") leave a record that is not whole as it is too.
TEST(DamagedTurnoutRepair, OtherTurnoutToolsLeaveWhatIsNotWhole) {
  for (const Damaged& c : Cases()) {
    SCOPED_TRACE(c.name);
    store::CurrentStoreScope scope;
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    std::vector<VsfRecord*> kept;
    VsfRecord* t = c.build(b, kept);
    const std::string before = testing_support::Bytes(s);
    const editor::CrossingNamesResult names = editor::FixCrossingNames(s, kNoHooks);
    EXPECT_EQ(names.namesFixed, 0);
    // The damaged turnout is named with its reason, not skipped without a word.
    ASSERT_FALSE(names.leftOut.empty());
    EXPECT_NE(editor::CrossingNamesResultLine(names).find(names.leftOut.front()), std::string::npos);
    EXPECT_FALSE(editor::PushTurnoutToBranchNeighbour(t));
    EXPECT_EQ(editor::FitOneSidedDoubleSwitch(t), nullptr);
    EXPECT_TRUE(testing_support::Bytes(s) == before);
  }
}

// Many damaged turnouts, as a store damaged by an older program holds them: every record stays,
// the line counts them all and names the first few.
TEST(DamagedTurnoutRepair, ManyDamagedTurnoutsAreCountedAndTheFirstNamed) {
  store::CurrentStoreScope scope;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  b.Turnout(6, P(0, -500), 0, false);
  for (int i = 0; i < 32; ++i) {
    VsfRecord* t = OneSlotTurnout(b, P(0, 50.0 * i));
    b.Straight(t->End2(), P(60, 50.0 * i));
  }
  const int records = Records(s);
  const editor::RepairAllResult result = editor::RepairAllTurnouts(s, kNoHooks);
  EXPECT_EQ(Records(s), records);
  EXPECT_EQ(result.repaired, 1);
  ASSERT_EQ(result.leftOut.size(), 32u);
  const std::string line = editor::RepairAllResultLine(result);
  EXPECT_NE(line.find(std::string("pominięte: 32 ("_cp) + result.leftOut[0]), std::string::npos) << line;
  EXPECT_NE(line.find(result.leftOut[4]), std::string::npos) << line;
  EXPECT_EQ(line.find(result.leftOut[5]), std::string::npos) << line;
  EXPECT_NE(line.find("i 27 innych)"), std::string::npos) << line;
}
