// The link table: a record of every kind with every link word set, deleted under and relocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

using namespace store;

namespace {

struct Word {
  int slot;
  int offset;
};

// One row per record kind: its kind, its slots and the words that link (end links aside).
struct KindRow {
  const char* what;
  uint16_t kind;
  int slots;
  std::vector<Word> links;
  std::vector<std::pair<int, uint32_t>> setup = {};  // plain words the kind needs (offset, value)
};

const std::vector<KindRow>& Rows() {
  static const std::vector<KindRow> rows = {
      {"point", 0x1000, 1, {{0, 4}, {0, 80}, {0, 84}, {0, 88}, {0, 92}, {0, 96}, {0, 100}, {0, 104}}},
      {"triangle", 0x3000, 1, {{0, 4}, {0, 68}, {0, 72}, {0, 76}, {0, 80}}},
      {"track", 0x4001, 1, {{0, 4}, {0, 68}, {0, 80}, {0, 84}, {0, 88}, {0, 96}, {0, 100}, {0, 108}}},
      {"road", 0x5001, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 96}, {0, 100}, {0, 108}}},
      {"turnout",
       0x4011,
       2,
       {{0, 4},
        {0, 68},
        {0, 80},
        {0, 84},
        {0, 88},
        {0, 96},
        {0, 100},
        {1, 4},
        {1, 68},
        {1, 84},
        {1, 88},
        {1, 96},
        {1, 100},
        {1, 108}}},
      {"direction line", 0x7001, 1, {{0, 4}, {0, 68}}},
      {"grade line bound to tracks", 0x7181, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 108}}},
      {"cross section", 0x7200, 1, {{0, 4}, {0, 68}, {0, 80}, {0, 84}}},
      {"stitch", 0x7300, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 92}}, {{80, 2}}},
      {"stitch with a long list",
       0x7300,
       1,
       {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 120}, {0, 124}},
       {{80, 40}}},
      {"forest wall", 0x7900, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 108}}},
      {"pole", 0x8000, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 92}, {0, 108}}},
      {"double pole",
       0x8000,
       2,
       {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 92}, {1, 4}, {1, 68}, {1, 84}, {1, 88}, {1, 92}}},
      {"signal", 0x9001, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 96}, {0, 108}}},
      {"point object", 0xA000, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 108}}},
      {"vehicle", 0xB000, 1, {{0, 4}, {0, 68}, {0, 84}, {0, 88}, {0, 108}}},
      {"cross-section template set", 0x2C72, 1, {{0, 4}, {0, 24}, {0, 28}}},
  };
  return rows;
}

// Makes the row's record with every link word naming `target` (end code 0).
VsfRecord* Make(BinManager& s, const KindRow& row, uint32_t target) {
  VsfRecord* r = s.Allocate(row.kind, row.slots, false);
  r->count = int8_t(row.slots);
  if (row.slots == 2) r[1].kind = uint16_t(row.kind | 0x08);
  for (auto [offset, value] : row.setup) r->SetU32At(offset, value);
  for (const Word& w : row.links) r[w.slot].SetU32At(w.offset, target);
  return r;
}

}  // namespace

TEST(LinkTable, ListsEveryLinkWordOfEveryKind) {
  BinManager s;
  CurrentStoreScope keep;
  CurrentStore = &s;
  for (const KindRow& row : Rows()) {
    VsfRecord* r = Make(s, row, 0x1000 * 128);
    std::vector<std::pair<int, int>> listed;
    for (const LinkField& f : LinkFieldsOf(r))
      if (f.offset != 12 && f.offset != 16) listed.emplace_back(f.slot, f.offset);
    for (const Word& w : row.links)
      EXPECT_NE(std::find(listed.begin(), listed.end(), std::make_pair(w.slot, w.offset)), listed.end())
          << row.what << " word " << w.slot << ":" << w.offset;
  }
  // Words that hold codes instead of links are left out.
  VsfRecord* line = s.Allocate(0x7001, 1, false);
  line->nameLink = uint32_t(-5);  // a tile-set code
  VsfRecord* track = s.Allocate(0x4001, 1, false);
  track->word108 = 0x1234500 | 0x33;  // an inline plate text
  VsfRecord* turnout = s.Allocate(0x4011, 2, false);
  turnout[1].word108 = uint32_t(-8800);  // a built-in template code
  int seen = 0;
  for (VsfRecord* r : {line, track, turnout}) EachLink(r, [&](VsfRecord*, int, LinkRole) { ++seen; });
  EXPECT_EQ(seen, 0);
}

// Deleting a name record leaves no word naming its slot, and a record made there later is
// adopted by nobody.
TEST(LinkTable, DeleteClearsEveryLinkToTheRecord) {
  BinManager s;
  CurrentStoreScope keep;
  CurrentStore = &s;
  VsfRecord* name = s.Allocate(0x2040, 1, false);
  const int nameSlot = SlotOf(name);
  std::vector<VsfRecord*> made;
  for (const KindRow& row : Rows()) made.push_back(Make(s, row, IdOfRecord(name)));
  DeleteRecord(name);
  EXPECT_TRUE(LinksToSlots(s, nameSlot, 1).empty());
  for (size_t i = 0; i < made.size(); ++i)
    for (const Word& w : Rows()[i].links)
      EXPECT_EQ(made[i][w.slot].U32At(w.offset), 0u)
          << Rows()[i].what << " word " << w.slot << ":" << w.offset;
  VsfRecord* newcomer = s.Allocate(0x2040, 1, false);
  ASSERT_EQ(SlotOf(newcomer), nameSlot);
  EXPECT_TRUE(LinksToSlots(s, nameSlot, 1).empty());
}

// Many records freed at once: one pass clears every word naming any of them, leaves the words
// of the freed records themselves, and tells of each record before its first change.
TEST(LinkTable, FreeingASetClearsEveryLinkToItsSlots) {
  BinManager s;
  CurrentStoreScope keep;
  CurrentStore = &s;
  VsfRecord* a = s.Allocate(0x2040, 1, false);
  VsfRecord* b = s.Allocate(0x2041, 1, false);
  VsfRecord* kept = s.Allocate(0x2042, 1, false);
  std::vector<VsfRecord*> toA, toB, toKept;
  for (const KindRow& row : Rows()) {
    toA.push_back(Make(s, row, IdOfRecord(a)));
    toB.push_back(Make(s, row, IdOfRecord(b)));
    toKept.push_back(Make(s, row, IdOfRecord(kept)));
    // Records without links between the rows: the holders lie in several blocks of the store.
    for (int i = 0; i < 100; ++i) s.Allocate(0x2040, 1, false);
  }
  ASSERT_GT(s.LastBlock(), 1);
  std::vector<bool> freed(size_t(s.SlotCount()), false);
  freed[size_t(SlotOf(a))] = freed[size_t(SlotOf(b))] = true;
  freed[size_t(SlotOf(toA[0]))] = true;  // a freed holder keeps its words
  const std::vector<LinkField> fieldsOfFirst = LinkFieldsOf(toA[0]);
  const uint32_t firstWord = fieldsOfFirst.empty() ? 0 : toA[0]->U32At(fieldsOfFirst[0].offset);
  std::vector<VsfRecord*> told;
  ClearLinksToSlotSet(s, freed, [&](VsfRecord* r) { told.push_back(r); });
  for (const LinkHolder& h : LinksToSlots(s, SlotOf(a), 1)) EXPECT_EQ(h.record, toA[0]);
  EXPECT_TRUE(LinksToSlots(s, SlotOf(b), 1).empty());
  EXPECT_FALSE(LinksToSlots(s, SlotOf(kept), 1).empty());
  if (!fieldsOfFirst.empty()) {
    EXPECT_EQ(toA[0]->U32At(fieldsOfFirst[0].offset), firstWord);
  }
  EXPECT_EQ(std::count(told.begin(), told.end(), toA[0]), 0);
  for (size_t i = 1; i < toA.size(); ++i) EXPECT_EQ(std::count(told.begin(), told.end(), toA[i]), 1) << i;
  EXPECT_EQ(std::count(told.begin(), told.end(), toKept[1]), 0);
}

// Two stores written one behind the other load as one: every link of the second part names its
// own part's record, none the first part's.
TEST(LinkTable, ConcatenatedStoresRelocateEveryLink) {
  testing_support::ScratchDir scratch;
  BinManager part;
  {
    CurrentStoreScope keep;
    CurrentStore = &part;
    VsfRecord* name = part.Allocate(0x2040, 1, false);
    for (const KindRow& row : Rows()) Make(part, row, IdOfRecord(name));
  }
  ASSERT_TRUE(part.SaveToFile(scratch / "part.vsf"));
  const std::string bytes = testing_support::ReadFile(scratch / "part.vsf");
  testing_support::WriteFile(scratch / "both.vsf", bytes + bytes);
  BinManager both;
  ASSERT_EQ(both.LoadFromFile(scratch / "both.vsf"), VsfLoad::Loaded);
  const int n = part.SlotCount();
  const uint32_t firstName = 1 * 128, secondName = uint32_t(n + 1) * 128;
  int slot = 2;
  for (const KindRow& row : Rows()) {
    VsfRecord* a = both.SlotAt(slot);
    VsfRecord* b = both.SlotAt(slot + n);
    ASSERT_EQ(a->kind, row.kind) << row.what;
    ASSERT_EQ(b->kind, row.kind) << row.what;
    for (const Word& w : row.links) {
      EXPECT_EQ(a[w.slot].U32At(w.offset), firstName) << row.what << " word " << w.slot << ":" << w.offset;
      EXPECT_EQ(b[w.slot].U32At(w.offset), secondName) << row.what << " word " << w.slot << ":" << w.offset;
    }
    slot += row.slots;
  }
}
