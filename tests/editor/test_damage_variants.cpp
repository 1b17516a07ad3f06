// Commands on sample stores with one link word damaged, case by case: the repairs know a joint
// that only the neighbour still links and leave the turnout as it is, saying so; a split, a swap
// of a turnout's routes and an added remembered gradeline copy no damaged link into another record
// or word and name the one they left.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/Arcs.h"
#include "editor/Groupmemory.h"
#include "editor/Segmentedit.h"
#include "editor/Turnouts.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "support/DamagedSamples.h"

namespace damage_variants {

using store::VsfRecord;

const editor::TurnoutRepairHooks kNoHooks{};

// A sample store loaded and made current.
struct Loaded {
  store::CurrentStoreScope scope;
  store::BinManager s;
  explicit Loaded(const std::string& name) {
    for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
      if (f.name == name) {
        EXPECT_EQ(s.LoadFromBytes(f.bytes.data(), f.bytes.size()), store::VsfLoad::Loaded) << name;
      }
    store::CurrentStore = &s;
  }
  std::string Image() const { return testing_support::StoreImage(s); }
};

// The repairs of "Napraw wszystkie rozjazdy", "Napraw tylko nazwy krzyżowych" and the one guarded
// repair, each on a fresh copy of the store; `damage` changes the copy first.
struct Repair {
  const char* name;
  std::string (*run)(store::BinManager&, int turnout);
};
const Repair kRepairs[] = {
    {"all", [](store::BinManager& s,
               int) { return editor::RepairAllResultLine(editor::RepairAllTurnouts(s, kNoHooks)); }},
    {"crossing names",
     [](store::BinManager& s, int) {
       return editor::CrossingNamesResultLine(editor::FixCrossingNames(s, kNoHooks));
     }},
    {"one",
     [](store::BinManager& s, int) {
       // Each turnout of the store in turn, as a user would select and repair them.
       std::vector<int> turnouts;
       testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
         if (store::IsTrackSwitch(r)) turnouts.push_back(n);
       });
       std::string lines;
       for (int t : turnouts) {
         const editor::TurnoutRepairOutcome o = editor::RepairTurnoutGuarded(s.SlotAt(t), false, kNoHooks);
         lines += (o.end == editor::TurnoutRepairEnd::Repaired ? std::string("naprawiono") : o.why) + "\n";
       }
       return lines;
     }},
};

// Joints that only the neighbour still links: a record's own end link cleared, pointed at the
// record itself or at the header slot. No repair opens such a joint (measured from both sides).
TEST(DamagedLinkRepairs, AJointOnlyTheNeighbourLinksIsKept) {
  struct Case {
    const char* store;
    int record;
    int offset;  // the damaged word of the record (its first slot)
    uint32_t word;
  };
  const Case cases[] = {
      {"przyklad.vsf", 5, 12, 0},         {"przyklad.vsf", 5, 16, 0},  {"przyklad.vsf", 5, 12, 5 * 128 + 1},
      {"rozjazdy.vsf", 10, 12, 10 * 128}, {"rozjazdy.vsf", 10, 16, 1}, {"szukaj.vsf", 11, 12, 0},
  };
  for (const Case& c : cases)
    for (const Repair& r : kRepairs) {
      SCOPED_TRACE(std::string(c.store) + " nr " + std::to_string(c.record) + " +" +
                   std::to_string(c.offset) + " = " + std::to_string(c.word) + ", repair " + r.name);
      Loaded l(c.store);
      VsfRecord* t = l.s.SlotAt(c.record);
      ASSERT_TRUE(t && t->count >= 1 && t->Group() >= 4 && t->Group() <= 7);
      t->SetU32At(c.offset, c.word);
      store::JointGuard joints(l.s);
      const std::string line = r.run(l.s, c.record);
      store::CurrentStore = &l.s;
      const std::optional<store::Joint> torn = joints.FirstTorn();
      EXPECT_FALSE(torn.has_value()) << "opened: " << store::DescribeJoint(l.s, *torn, torn->gap) << "\n"
                                     << line;
    }
}

// A split takes no damaged link into its second half: the record keeps it, and the result names it.
TEST(DamagedLinkCopies, ASplitLeavesADamagedLinkWithTheRecord) {
  Loaded l("przyklad.vsf");
  int track = 0;
  testing_support::EachStoreRecord(l.s, [&](int n, const VsfRecord* r) {
    if (!track && r->Layer() == 0x40 && (r->kind & 0x1F) == 0x01) track = n;
  });
  ASSERT_GT(track, 0);
  struct Word {
    int offset;
    uint32_t value;
  };
  const uint32_t past = uint32_t(l.s.SlotCount() + 700) * store::kSlotBytes;
  for (const Word w : {Word{4, past}, Word{4, uint32_t(track) * 128}, Word{84, past}, Word{68, 1}}) {
    SCOPED_TRACE("+" + std::to_string(w.offset) + " = " + std::to_string(w.value));
    Loaded fresh("przyklad.vsf");
    fresh.s.SlotAt(track)->SetU32At(w.offset, w.value);
    editor::GeometryOutcome out;
    VsfRecord* half = editor::SplitSelected(fresh.s.SlotAt(track), &out);
    ASSERT_NE(half, nullptr) << (out.refusal ? *out.refusal : std::string());
    EXPECT_EQ(half->U32At(w.offset), 0u) << "the half took the damaged link";
    EXPECT_EQ(fresh.s.SlotAt(track)->U32At(w.offset), w.value) << "the record keeps it";
    ASSERT_TRUE(out.caption.has_value());
    EXPECT_NE(out.caption->find("nr " + std::to_string(track) + " +" + std::to_string(w.offset)),
              std::string::npos)
        << *out.caption;
  }
}

// A turnout whose route end links are swapped keeps them when one is damaged: nothing is written
// and the refusal names the word.
TEST(DamagedLinkCopies, ASwapOfRoutesRefusesADamagedEndLink) {
  for (const uint32_t bad : {uint32_t(1), uint32_t(5 * 128 + 1), uint32_t(9000 * 128)}) {
    SCOPED_TRACE(bad);
    Loaded l("przyklad.vsf");
    VsfRecord* t = l.s.SlotAt(5);
    ASSERT_TRUE(store::IsTrackSwitch(t));
    t->baseLink = 0;
    l.s.SecondSlotOf(t)->end2Link = bad;
    const std::string before = l.Image();
    const editor::GeometryOutcome out = editor::SwapStraightArc(l.s.SlotAt(5), editor::GeometryHooks{});
    EXPECT_FALSE(out.changed);
    ASSERT_TRUE(out.refusal.has_value());
    EXPECT_NE(out.refusal->find("nr 5 +144"), std::string::npos) << *out.refusal;
    EXPECT_EQ(l.Image(), before);
  }
}

// A remembered gradeline whose name link names itself or the header slot is added without it.
TEST(DamagedLinkCopies, AnAddedGradelineCopiesNoDamagedLink) {
  Loaded l("przyklad.vsf");
  std::vector<int> lines;
  testing_support::EachStoreRecord(l.s, [&](int n, const VsfRecord* r) {
    if (store::IsLevelLine(r)) lines.push_back(n);
  });
  ASSERT_FALSE(lines.empty());
  const int g = lines.front();
  for (int n : lines) store::SetRecordMark(l.s.SlotAt(n), 2);
  l.s.SlotAt(g)->nameLink = uint32_t(g) * store::kSlotBytes;
  editor::GroupMemory memory;
  memory.RememberGradeline(l.s);
  const int slotsBefore = l.s.SlotCount();
  const editor::ToolOutcome o = memory.AddGradeline(l.s);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_NE(o.caption.find("nr " + std::to_string(g) + " +4"), std::string::npos) << o.caption;
  for (int n = slotsBefore; n < l.s.SlotCount(); ++n) {
    const VsfRecord* r = l.s.ReadSlotAt(n);
    if (!r || r->count < 1) continue;
    EXPECT_NE(r->nameLink.Get() / store::kSlotBytes, uint32_t(n)) << "a copy names itself: nr " << n;
    EXPECT_FALSE(r->nameLink.Get() > 0 && r->nameLink.Get() < 128) << "nr " << n;
  }
}

// A straight swapped for an arc where an end link names the straight itself: the link names no
// neighbour, so the arc keeps a chord, and what the swap stores reads back as stored (the load
// gives an arc the side its ends and handle show). A straight whose ends lie in one place is no
// arc at all: refused, nothing written.
TEST(DamagedLinkCopies, AnArcSwappedNextToASelfLinkReadsBackAsStored) {
  Loaded probe("przyklad.vsf");
  std::vector<int> straights;
  testing_support::EachStoreRecord(probe.s, [&](int n, const VsfRecord* r) {
    if (r->count == 1 && r->Group() == 4 && (r->kind & 0xF) == 1 && r->end1Link.Get() >= 128 &&
        r->end2Link.Get() >= 128)
      straights.push_back(n);
  });
  ASSERT_FALSE(straights.empty());
  int swapped = 0;
  for (const int n : straights)
    for (const uint32_t code : {0u, 1u}) {
      SCOPED_TRACE("nr " + std::to_string(n) + " end code " + std::to_string(code));
      Loaded l("przyklad.vsf");
      VsfRecord* t = l.s.SlotAt(n);
      t->end1Link = uint32_t(n) * store::kSlotBytes + code;
      const editor::GeometryOutcome out = editor::SwapStraightArc(t, editor::GeometryHooks{});
      if (!out.changed) continue;
      ++swapped;
      EXPECT_FALSE(t->End1().x == t->End2().x && t->End1().y == t->End2().y);
      const std::string saved = l.s.SaveToBytes();
      store::CurrentStoreScope scope;
      store::BinManager back;
      ASSERT_EQ(back.LoadFromBytes(saved.data(), saved.size()), store::VsfLoad::Loaded);
      EXPECT_EQ(back.SlotAt(n)->kind, t->kind);
    }
  EXPECT_GT(swapped, 0);

  Loaded l("przyklad.vsf");
  VsfRecord* t = l.s.SlotAt(straights.front());
  t->End2() = t->End1();
  const std::string before = l.Image();
  const editor::GeometryOutcome out = editor::SwapStraightArc(t, editor::GeometryHooks{});
  ASSERT_TRUE(out.refusal.has_value());
  EXPECT_NE(out.refusal->find("w jednym punkcie"), std::string::npos) << *out.refusal;
  EXPECT_EQ(l.Image(), before);
}

// An end link damaged to name a record of a kind that end may not join (a turnout's route naming a
// pole or a signal; a gradeline's end naming one) is damage like a link to nothing: the route swap
// refuses it and writes nothing, and an added gradeline does not carry it into its copy.
TEST(DamagedLinkCopies, AnEndLinkNamingAnotherKindIsNeitherSwappedNorCopied) {
  Loaded probe("przyklad.vsf");
  int other = 0;
  testing_support::EachStoreRecord(probe.s, [&](int n, const VsfRecord* r) {
    if (!other && r->Group() >= 8 && r->Group() <= 11 && r->Layer() != 0xA8 && r->Layer() != 0xA9) other = n;
  });
  ASSERT_NE(other, 0);
  {
    Loaded l("przyklad.vsf");
    VsfRecord* t = l.s.SlotAt(5);
    ASSERT_TRUE(store::IsTrackSwitch(t));
    t->baseLink = 0;
    l.s.SecondSlotOf(t)->end2Link = uint32_t(other) * store::kSlotBytes;
    const std::string before = l.Image();
    const editor::GeometryOutcome out = editor::SwapStraightArc(l.s.SlotAt(5), editor::GeometryHooks{});
    EXPECT_FALSE(out.changed);
    ASSERT_TRUE(out.refusal.has_value());
    EXPECT_NE(out.refusal->find("nr 5 +144"), std::string::npos) << *out.refusal;
    EXPECT_EQ(l.Image(), before);
  }
  Loaded l("przyklad.vsf");
  std::vector<int> lines;
  testing_support::EachStoreRecord(l.s, [&](int n, const VsfRecord* r) {
    if (store::IsLevelLine(r)) lines.push_back(n);
  });
  ASSERT_FALSE(lines.empty());
  const int g = lines.front();
  for (int n : lines) store::SetRecordMark(l.s.SlotAt(n), 2);
  l.s.SlotAt(g)->end2Link = uint32_t(other) * store::kSlotBytes;
  editor::GroupMemory memory;
  memory.RememberGradeline(l.s);
  const int slotsBefore = l.s.SlotCount();
  const editor::ToolOutcome o = memory.AddGradeline(l.s);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_NE(o.caption.find("nr " + std::to_string(g) + " +16"), std::string::npos) << o.caption;
  for (int n = slotsBefore; n < l.s.SlotCount(); ++n) {
    const VsfRecord* r = l.s.ReadSlotAt(n);
    if (!r || r->count < 1) continue;
    EXPECT_NE(r->end2Link.Get() / store::kSlotBytes, uint32_t(other)) << "nr " << n;
  }
}

}  // namespace damage_variants
