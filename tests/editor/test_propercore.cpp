// The property dialog's plain rules: the chain list, the page choice and the common fields.
#include <gtest/gtest.h>

#include "editor/Propercore.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"

using editor::ChainEntry;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

class ProperCore : public ::testing::Test {
 protected:
  store::CurrentStoreScope scope;
  store::BinManager bin;
  testing_support::StoreBuilder build{bin};

  static std::vector<VsfRecord*> Records(const std::vector<ChainEntry>& list) {
    std::vector<VsfRecord*> out;
    for (const ChainEntry& e : list) out.push_back(e.record);
    return out;
  }
};

TEST_F(ProperCore, ARingListsEverySegmentOnceStartingWithTheShownOne) {
  const std::vector<VsfRecord*> ring = build.Run(4, P(0, 0), 0x4001, true);
  EXPECT_EQ(Records(editor::BuildChainList(ring[2])),
            (std::vector<VsfRecord*>{ring[2], ring[3], ring[0], ring[1]}));
  // An open run lists from its start whichever record is shown.
  const std::vector<VsfRecord*> run = build.Run(3, P(0, 100));
  EXPECT_EQ(Records(editor::BuildChainList(run[1])), run);
  EXPECT_EQ(Records(editor::BuildChainList(run[2])), run);
}

TEST_F(ProperCore, TheListEndsAtBranchesJunctionsOneWayLinksAndOtherKinds) {
  // A run whose middle record links to a turnout's branch (end code 3) at its end 2.
  const std::vector<VsfRecord*> run = build.Run(2, P(0, 0));
  VsfRecord* turnout = build.Turnout(6, P(100, 0), 0, false);
  VsfRecord* after = build.Straight(P(200, 0), P(220, 0));
  build.Join(run[1], 1, turnout, 3);
  after->end1Link = store::IdOfRecord(run[1]) | 3;  // a link to the branch from the other side
  EXPECT_EQ(Records(editor::BuildChainList(run[0])), run);
  EXPECT_EQ(Records(editor::BuildChainList(run[1])), run);

  // A two-slot road ends the list unless it is shown itself.
  VsfRecord* r1 = build.Straight(P(0, 300), P(20, 300), 0x5001);
  VsfRecord* junction = build.RoadJunction(P(20, 300), P(40, 300));
  VsfRecord* r2 = build.Straight(P(40, 300), P(60, 300), 0x5001);
  build.Chain({r1, junction, r2});
  EXPECT_EQ(Records(editor::BuildChainList(r1)), (std::vector<VsfRecord*>{r1}));
  EXPECT_EQ(Records(editor::BuildChainList(junction)), (std::vector<VsfRecord*>{r1, junction, r2}));

  // A neighbour that does not link back ends the list on that side.
  VsfRecord* a = build.Straight(P(0, 500), P(20, 500));
  VsfRecord* b = build.Straight(P(20, 500), P(40, 500));
  build.OneWay(a, 1, b, 0);
  EXPECT_EQ(Records(editor::BuildChainList(a)), (std::vector<VsfRecord*>{a}));
  EXPECT_EQ(Records(editor::BuildChainList(b)), (std::vector<VsfRecord*>{b}));

  // A track joined to a road is not pulled into the road's list.
  VsfRecord* road = build.Straight(P(0, 700), P(20, 700), 0x5001);
  VsfRecord* track = build.Straight(P(20, 700), P(40, 700), 0x4001);
  build.Join(road, 1, track, 0);
  EXPECT_EQ(Records(editor::BuildChainList(road)), (std::vector<VsfRecord*>{road}));
}

TEST_F(ProperCore, EntriesShowTheLockAndTheNoneLabel) {
  const std::vector<VsfRecord*> run = build.Run(2, P(0, 0));
  run[1]->flags |= 0x40;
  const std::vector<ChainEntry> list = editor::BuildChainList(run[0]);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].text, "@" + store::DescribeObject(run[1]));
  EXPECT_EQ(list[0].text, store::DescribeObject(run[0]));
  // Name records of one kind are one chain; an empty text is listed as "none".
  VsfRecord* n1 = build.NameRecord(0x2040, "rail1");
  VsfRecord* n2 = build.NameRecord(0x2040, "");
  build.NameRecord(0x2140, "ballast");
  const std::vector<ChainEntry> names = editor::BuildChainList(n2);
  EXPECT_EQ(Records(names), (std::vector<VsfRecord*>{n1, n2}));
  EXPECT_EQ(names[1].text, "none");
  // Points, triangles and direction lines stand alone.
  VsfRecord* line = build.DirectionLine(P(0, 0), P(0, 100));
  EXPECT_EQ(editor::BuildChainList(line).size(), 1u);
  VsfRecord* point = bin.Allocate(0x1001, 1, false);
  point->end1Link = store::IdOfRecord(n1);
  EXPECT_EQ(editor::BuildChainList(point).size(), 1u);
}

TEST_F(ProperCore, TheSectionFilterKeepsTheShownSection) {
  std::vector<VsfRecord*> sections;
  for (uint16_t kind : {0x7201, 0x7200, 0x7202, 0x7240, 0x7200}) {
    VsfRecord* s = bin.Allocate(kind, 1, false);
    sections.push_back(s);
  }
  build.Chain(sections);
  EXPECT_EQ(editor::BuildChainList(sections[1], 0).size(), 5u);
  EXPECT_EQ(Records(editor::BuildChainList(sections[1], 3)),
            (std::vector<VsfRecord*>{sections[0], sections[1], sections[2]}));
  EXPECT_EQ(Records(editor::BuildChainList(sections[0], 1)),
            (std::vector<VsfRecord*>{sections[0], sections[3]}));
  // Locked sections are listed without the "@".
  sections[4]->flags |= 0x40;
  EXPECT_EQ(editor::BuildChainList(sections[4]).back().text, store::DescribeObject(sections[4]));
}

TEST_F(ProperCore, DamagedLinksEndTheWalks) {
  const std::vector<VsfRecord*> run = build.Run(4, P(0, 0));
  // A lasso: the last record's end 2 names the second one, whose end 1 names the first.
  run[3]->end2Link = store::IdOfRecord(run[1]);
  EXPECT_EQ(Records(editor::BuildChainList(run[3])), run);
  // Links to itself, to a free slot, past the store, and end codes up to 127.
  VsfRecord* self = build.Straight(P(0, 50), P(20, 50));
  self->end1Link = store::IdOfRecord(self) | 1;
  self->end2Link = store::IdOfRecord(self);
  EXPECT_EQ(editor::BuildChainList(self).size(), 1u);
  VsfRecord* loose = build.Straight(P(0, 60), P(20, 60));
  loose->end1Link = 0x7FFFFF80u;
  loose->end2Link = uint32_t(bin.SlotCount() + 3) * 128;
  EXPECT_EQ(editor::BuildChainList(loose).size(), 1u);
  loose->end2Link = store::IdOfRecord(run[0]) | 127;
  EXPECT_EQ(editor::BuildChainList(loose).size(), 1u);
  // The layer copy on the lasso stops at a record met before.
  EXPECT_EQ(editor::CopyLayerOnwards(run[0]), 3);
}

TEST_F(ProperCore, PagesFollowTheKind) {
  struct Case {
    uint16_t kind;
    editor::OuterPage outer;
    editor::InnerPage inner;
    bool wires;
  };
  using O = editor::OuterPage;
  using I = editor::InnerPage;
  for (const Case& c : {Case{0x2040, O::File, I::Unchanged, false}, Case{0x4001, O::Line, I::RRR, false},
                        Case{0x6F03, O::Line, I::RRR, false}, Case{0x7201, O::Line, I::Section, false},
                        Case{0x7901, O::Line, I::Stitch, false}, Case{0x7301, O::Line, I::Stitch, false},
                        Case{0x7401, O::Line, I::ArcInfo, false}, Case{0x7101, O::Line, I::Path, false},
                        Case{0x8A01, O::Line, I::Sign, true}, Case{0x9001, O::Line, I::Sign, false},
                        Case{0xB001, O::Line, I::Sign, false}, Case{0x7001, O::Line, I::Points, false},
                        Case{0xC001, O::Line, I::Points, false}, Case{0x3001, O::Unchanged, I::Points, false},
                        Case{0x1001, O::Unchanged, I::Unchanged, false}}) {
    VsfRecord* r = bin.Allocate(c.kind, 1, false);
    const editor::TabChoice t = editor::ChooseTabs(r);
    EXPECT_EQ(t.outer, c.outer) << std::hex << c.kind;
    EXPECT_EQ(t.inner, c.inner) << std::hex << c.kind;
    EXPECT_EQ(t.wires, c.wires) << std::hex << c.kind;
  }
}

TEST_F(ProperCore, TheKindCodeIsAppliedOnlyWhenItCanStand) {
  VsfRecord* r = build.Straight(P(0, 0), P(20, 0));
  EXPECT_EQ(editor::ApplyKindText(r, "0x40A1"), "");
  EXPECT_EQ(r->kind, 0x40A1);
  for (std::string_view refused : {"0x40A", "0x40G1", "0x0000", "0x4011", "40A100", "0x40A1 "}) {
    EXPECT_NE(editor::ApplyKindText(r, refused), "") << refused;
    EXPECT_EQ(r->kind, 0x40A1) << refused;
  }
  // A record of two slots may become a turnout.
  VsfRecord* two = bin.Allocate(0x4001, 2, false);
  EXPECT_EQ(editor::ApplyKindText(two, "0x4011"), "");
}

TEST_F(ProperCore, PostNamesSetTheChainageOfCrossSections) {
  VsfRecord* section = bin.Allocate(0x7201, 1, false);
  section->value = 777;
  EXPECT_TRUE(editor::StoreTypedName(section, " słup=12.3+45 ^"_cp));
  EXPECT_EQ(section->value, 12345000);
  EXPECT_FALSE(editor::StoreTypedName(section, "słup=0+10"_cp));
  EXPECT_EQ(section->value, 12345000);
  EXPECT_TRUE(editor::StoreTypedName(section, "słup=12.3-45"_cp));
  EXPECT_EQ(section->value, 12255000);
  EXPECT_FALSE(editor::StoreTypedName(section, "słup=12.3+145"_cp));
  // Other records only take the name.
  VsfRecord* track = build.Straight(P(0, 0), P(20, 0));
  track->value = 5;
  EXPECT_FALSE(editor::StoreTypedName(track, "słup=12.3+45"_cp));
  EXPECT_EQ(track->value, 5);
}

TEST_F(ProperCore, FieldsRefuseWhatTheirWordsCannotHold) {
  VsfRecord* r = build.Straight(P(0, 0), P(20, 0));
  EXPECT_EQ(editor::SetChainageId(r, 2147483.6), "");
  EXPECT_EQ(r->value, 2147483600);
  EXPECT_NE(editor::SetChainageId(r, 2147484), "");
  EXPECT_NE(editor::SetChainageId(r, -2147484), "");
  EXPECT_EQ(r->value, 2147483600);
  // Clearing the second lock drops the base link of a line.
  r->baseLink = 128 * 3;
  editor::SetFix40(r, true);
  EXPECT_EQ(r->kind & 0x40, 0x40);
  editor::SetFix40(r, false);
  EXPECT_EQ(r->baseLink, 0u);
  editor::SetFix80(r, true);
  EXPECT_EQ(r->kind & 0x80, 0x80);
  // "Obiekt nadrzędny": 7 bits; junk and wider numbers change nothing instead of storing 0 or
  // wrapping 200 to 72.
  VsfRecord* o = bin.Allocate(0xA000, 1, false);
  o->nameLink = 128 * 5 + 3;
  EXPECT_TRUE(editor::SetParentNumber(o, "7", 0));
  EXPECT_EQ(o->nameLink, 128u * 5 + 7);
  for (const char* junk : {"abc", "", "1e999", "nan", "6O", "200", "-1", "1.5"}) {
    EXPECT_FALSE(editor::SetParentNumber(o, junk, 0)) << junk;
    EXPECT_EQ(o->nameLink, 128u * 5 + 7) << junk;
  }
}

TEST_F(ProperCore, TheLayerCopyStopsAtTheShownRecordOfARing) {
  const std::vector<VsfRecord*> ring = build.Run(4, P(0, 0), 0x4101, true);
  ring[0]->kind = 0x4201;
  EXPECT_EQ(editor::CopyLayerOnwards(ring[0]), 3);
  for (VsfRecord* r : ring) EXPECT_EQ(r->Layer(), 0x42);
  // All of one layer: nothing more to copy, and the walk comes back to the shown record.
  EXPECT_EQ(editor::CopyLayerOnwards(ring[0]), 3);
}

TEST_F(ProperCore, ChosenFilesAreKeptRelativeToTheirFolder) {
  EXPECT_EQ(editor::RelativeFileText("/sim/Textures/Tory/Szyna.TGA", 1, "/sim"), "Tory/Szyna.TGA");
  EXPECT_EQ(editor::RelativeFileText("/sim/scenery/a/b.inc", 2, "/sim/"), "a/b.inc");
  EXPECT_EQ(editor::RelativeFileText("/home/user/sim/models/x.t3d", 4, "/sim"), "");
  EXPECT_EQ(editor::RelativeFileText("/sim/textures/../../etc/passwd", 1, "/sim"), "");
  EXPECT_EQ(editor::RelativeFileText("/sim/dynamic/en57/en57.fiz", 5, "/sim"), "en57/en57.fiz");
  EXPECT_EQ(editor::RelativeFileText("/sim/textures/a.tga", 2, "/sim"), "");
  EXPECT_EQ(editor::FileFilterOfCategory(3), "Include files with mask (*.inc)|*.inc");
  EXPECT_EQ(editor::FileFilterOfCategory(0), "");
}

TEST_F(ProperCore, NonsenseStoresListAndChooseWithoutHarm) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 300);
    store::BinManager damaged;
    if (damaged.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) continue;
    store::CurrentStore = &damaged;
    const int used = damaged.SlotCount();
    for (int n = 1; n < used; ++n) {
      VsfRecord* r = damaged.SlotAt(n);
      if (!r) break;
      const std::vector<ChainEntry> list = editor::BuildChainList(r, 3);
      EXPECT_LE(list.size(), size_t(used));
      editor::ChooseTabs(r);
      editor::CopyLayerOnwards(r);
    }
    store::CurrentStore = &bin;
  }
}

}  // namespace
