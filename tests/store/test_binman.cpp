#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/EditorState.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Storewatch.h"
#include "store/Storewide.h"
#include "support/DamagedSamples.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

std::string Image(const BinManager& s, const std::filesystem::path& file) {
  std::string error;
  EXPECT_TRUE(s.SaveToFile(file, &error)) << error;
  return ReadFile(file);
}

// A header slot of a store as it stands in a file.
std::string HeaderBytes(int version, const char* cs, int eastKm, int northKm) {
  std::string h(128, '\0');
  auto* hdr = reinterpret_cast<VsfHeader*>(h.data());
  hdr->count = 1;
  hdr->kind = kKindBoundary;
  hdr->version = version;
  std::memcpy(hdr->coordinateSystem, cs, std::min<size_t>(std::strlen(cs), 8));
  hdr->SetOriginKm(eastKm, northKm);
  return h;
}

std::string SlotBytes(const VsfRecord& r) { return std::string(reinterpret_cast<const char*>(&r), 128); }

VsfRecord Blank(uint16_t kind) {
  VsfRecord r;
  std::memset(&r, 0, sizeof r);
  r.count = 1;
  r.kind = kind;
  return r;
}

}  // namespace

TEST(BinManager, NewStoreIsOneHeaderSlotOfVersion16) {
  ScratchDir dir;
  BinManager s;
  std::string bytes = Image(s, dir / "new.vsf");
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(reinterpret_cast<const VsfHeader*>(bytes.data())->version, 16);
  VsfRecord* r = s.Allocate(0x1000, 1, false);
  EXPECT_EQ(s.Header()->version, 16);
  EXPECT_EQ(Image(s, dir / "first.vsf").substr(0, 128), bytes);
  ClearSlot(r);  // a freed slot stays counted and is saved as zeros
  EXPECT_EQ(s.SlotCount(), 2);
  bytes = Image(s, dir / "one.vsf");
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes.substr(128), std::string(128, '\0'));
  s.Clear();
  EXPECT_EQ(s.SlotCount(), 0);
  EXPECT_EQ(s.LastBlock(), -1);
}

TEST(BinManager, AddressingById) {
  BinManager s;
  VsfRecord* a = s.Allocate(0x4001, 1, false);
  EXPECT_EQ(RecordById(0), nullptr);
  EXPECT_EQ(RecordById(127), nullptr);
  EXPECT_EQ(RecordById(128), a);
  EXPECT_EQ(RecordById(129), a);
  EXPECT_EQ(IdOfRecord(a), 128u);
  EXPECT_EQ(IdOfPointer(a->Bytes() + 12), 140u);
  int outside = 0;
  EXPECT_EQ(IdOfPointer(&outside), 0u);
  EXPECT_EQ(s.SlotAt(-1), nullptr);
  EXPECT_EQ(s.SlotAt(1 << 20), nullptr);
  EXPECT_EQ(a->count, 1);
  EXPECT_EQ(a->kind, 0x4001);
}

TEST(BinManager, FreedPlacesAreRefilledByGroup) {
  BinManager s;
  VsfRecord* t1 = s.Allocate(0x4001, 1, false);
  s.Allocate(0x4001, 1, false);
  ClearSlot(t1);
  VsfRecord* t2 = s.Allocate(0x4001, 1, false);  // group 4 without reuse: appended
  EXPECT_EQ(SlotOf(t2), 3);
  VsfRecord* p = s.Allocate(0x1000, 1, false);  // a point refills the freed slot
  EXPECT_EQ(p, t1);
  VsfRecord* text = s.Allocate(kKindAppendedText, 1, true);
  EXPECT_EQ(SlotOf(text), 4);
  ClearSlot(s.SlotAt(2));
  VsfRecord* appended = s.Allocate(kKindAppendedText, 1, true);  // never a freed place
  EXPECT_EQ(SlotOf(appended), 5);
  VsfRecord* reused = s.Allocate(0x4001, 1, true);
  EXPECT_EQ(SlotOf(reused), 2);
}

TEST(BinManager, FailedSearchParksTheHintUntilASlotIsFreed) {
  BinManager s;
  for (int i = 0; i < 10; ++i) s.Allocate(0x1000, 1, false);
  ClearSlot(s.SlotAt(3));
  EXPECT_EQ(SlotOf(s.Allocate(0x1000, 1, false)), 3);
  EXPECT_EQ(SlotOf(s.Allocate(0x1000, 1, false)), 11);  // nothing free: appended
  // A slot zeroed behind the hint without ClearSlot is not found until the hints are reset.
  std::memset(static_cast<void*>(s.SlotAt(5)), 0, 128);
  EXPECT_EQ(SlotOf(s.Allocate(0x1000, 1, false)), 12);
  ClearSlot(s.SlotAt(7));
  EXPECT_EQ(SlotOf(s.Allocate(0x1000, 1, false)), 5);
}

TEST(BinManager, RecordsNeverStraddleBlocks) {
  BinManager s(512);
  while (s.SlotCount() < 511) s.Allocate(0x1000, 1, false);
  ASSERT_EQ(s.SlotCount(), 511);
  // One slot left in block 0: a two-slot record opens block 1 instead.
  VsfRecord* t = s.Allocate(0x4010, 2, false);
  EXPECT_EQ(SlotOf(t), 512);
  EXPECT_EQ(s.SlotCount(), 514);
  EXPECT_EQ(s.LastBlock(), 1);
  EXPECT_EQ(s.SlotAt(513), t + 1);
  // Free slots 510 and 511 (across no boundary) and 511 + 512 (across one): a two-slot search
  // must not take 511 with 512.
  ClearSlot(s.SlotAt(510));
  VsfRecord* pair = s.Allocate(0x1000, 2, false);
  EXPECT_EQ(SlotOf(pair), 510);
  EXPECT_EQ(SlotOf(pair + 1), 511);
  // Freed slot 511 next to 512 of the next block is no place for a pair.
  BinManager u(512);
  while (u.SlotCount() < 512) u.Allocate(0x1000, 1, false);
  u.Allocate(0x1000, 1, false);  // slot 512 in block 1
  ClearSlot(u.SlotAt(511));
  ClearSlot(u.SlotAt(512));
  VsfRecord* q = u.Allocate(0x2000, 2, false);
  EXPECT_EQ(SlotOf(q), 513);
}

// An undone operation gives back the slots it appended: the count, the saved file and the next
// allocations are as if it had never run, even where it opened blocks; a slot still in use above
// the count keeps them all.
TEST(BinManager, AppendedSlotsAreTakenBackWhenAllAreFree) {
  ScratchDir dir;
  BinManager s(512);
  while (s.SlotCount() < 508) s.Allocate(0x1000, 1, false);
  ClearSlot(s.SlotAt(100));
  s.Allocate(0x1000, 1, false);  // refills 100: the single-slot hint stands behind it
  const int count = s.SlotCount();
  const std::string before = Image(s, dir / "before.vsf");
  std::vector<VsfRecord*> made;
  for (int i = 0; i < 700; ++i) made.push_back(s.Allocate(0x4010, 1 + i % 2, false));
  ASSERT_GE(s.LastBlock(), 2);
  VsfRecord* kept = made[650];
  for (VsfRecord* r : made) {
    if (r == kept) continue;
    if (r->count > 1) ClearSlot(r + 1);
    ClearSlot(r);
  }
  const int grown = s.SlotCount();
  EXPECT_FALSE(s.TakeBackSlots(count)) << "a record above the count stays";
  EXPECT_EQ(s.SlotCount(), grown);
  ClearSlot(kept);
  VsfRecord* last = s.SlotAt(grown - 1);
  last->value = 7;  // a free slot's leftover bytes are no record
  ASSERT_TRUE(s.TakeBackSlots(count));
  EXPECT_EQ(s.SlotCount(), count);
  EXPECT_EQ(last->value, 0) << "given back empty";
  EXPECT_EQ(Image(s, dir / "after.vsf"), before);
  EXPECT_TRUE(s.TakeBackSlots(count));
  EXPECT_FALSE(s.TakeBackSlots(count + 1));

  // A freed slot below the count is found again, and the appends run on in the kept blocks.
  ClearSlot(s.SlotAt(200));
  EXPECT_EQ(SlotOf(s.Allocate(0x1000, 1, false)), 200);
  EXPECT_EQ(SlotOf(s.Allocate(0x1000, 1, false)), count);
  while (s.SlotCount() < grown) s.Allocate(0x4010, 2, false);
  EXPECT_EQ(Image(s, dir / "regrown.vsf").size(), size_t(s.SlotCount()) * 128);

  // A store never allocated into has nothing to take back; its first record, taken back, leaves
  // the header the empty store saves.
  BinManager e;
  const std::string empty = Image(e, dir / "empty.vsf");
  EXPECT_TRUE(e.TakeBackSlots(0));
  ClearSlot(e.Allocate(0x1000, 1, false));
  ASSERT_TRUE(e.TakeBackSlots(0));
  EXPECT_EQ(e.SlotCount(), 1);
  EXPECT_EQ(Image(e, dir / "empty2.vsf"), empty);
}

TEST(BinManager, RecordsStayInPlaceWhileTheStoreGrows) {
  BinManager s;
  VsfRecord* first = s.Allocate(0x4001, 1, false);
  first->value = 42;
  for (int i = 0; i < 5000; ++i) s.Allocate(0x4001, 1 + i % 3, false);
  EXPECT_EQ(RecordById(128), first);
  EXPECT_EQ(first->value, 42);
  EXPECT_GT(s.LastBlock(), 8);
  EXPECT_GE(s.BlockCapacity(), 512);
}

TEST(BinManager, SaveLoadRoundTripIsByteExact) {
  ScratchDir dir;
  for (int count : {3, 511, 512, 1024, 1536, 3000}) {
    BinManager s(512);
    for (int i = 1; s.SlotCount() < count; ++i) {
      VsfRecord* r = s.Allocate(uint16_t(i % 7 == 0 ? 0x4010 : 0x1000), i % 7 == 0 ? 2 : 1, false);
      r->value = i;
      r->points[0].x = i * 3;
    }
    std::string a = Image(s, dir / "a.vsf");
    EXPECT_EQ(a.size(), size_t(s.SlotCount()) * 128) << count;
    BinManager t;
    std::string error;
    ASSERT_EQ(t.LoadFromFile(dir / "a.vsf", &error), VsfLoad::Loaded) << error;
    EXPECT_EQ(t.SlotCount(), s.SlotCount());
    EXPECT_EQ(Image(t, dir / "b.vsf"), a) << count;
    EXPECT_GE(t.FirstBlockSlots() - t.SlotCount(), 512);
    EXPECT_LT(t.FirstBlockSlots() - t.SlotCount(), 1024);
  }
}

TEST(BinManager, LastBlockExactlyFullSavesAllSlots) {
  ScratchDir dir;
  BinManager s(512);
  while (s.SlotCount() < 1024) s.Allocate(0x1000, 1, false);
  EXPECT_EQ((s.SlotCount() - s.FirstBlockSlots()) % 512, 0);
  std::string a = Image(s, dir / "full.vsf");
  EXPECT_EQ(a.size(), 1024u * 128);
  BinManager t;
  ASSERT_EQ(t.LoadFromFile(dir / "full.vsf"), VsfLoad::Loaded);
  EXPECT_EQ(t.SlotCount(), 1024);
}

TEST(BinManager, PartialTailSlotIsIgnored) {
  ScratchDir dir;
  VsfRecord r = Blank(0x1000);
  WriteFile(dir / "tail.vsf", HeaderBytes(16, "PUWG1992", 500, 300) + SlotBytes(r) + std::string(77, 'x'));
  BinManager s;
  ASSERT_EQ(s.LoadFromFile(dir / "tail.vsf"), VsfLoad::Loaded);
  EXPECT_EQ(s.SlotCount(), 2);
  EXPECT_DOUBLE_EQ(StoreOriginX, 500000.0);
  EXPECT_DOUBLE_EQ(StoreOriginY, 300000.0);
}

TEST(BinManager, DamagedOrUnsupportedFilesKeepTheStore) {
  ScratchDir dir;
  std::string negative = HeaderBytes(-3, "PUWG1992", 0, 0);
  std::string notVsf(4096, '\xA7');
  std::string badKind = HeaderBytes(16, "PUWG1992", 0, 0);
  badKind[2] = 5;
  struct {
    const char* name;
    std::string bytes;
    std::string_view words;
  } rows[] = {
      {"empty.vsf", "", "krótki"_cp},       {"short.vsf", std::string(100, '\0'), "krótki"_cp},
      {"negative.vsf", negative, "wersja"}, {"junk.vsf", notVsf, "VSF"},
      {"kind.vsf", badKind, "nagłówek"_cp},
  };
  for (auto& row : rows) {
    WriteFile(dir / row.name, row.bytes);
    BinManager s;
    VsfRecord* keep = s.Allocate(0x4001, 1, false);
    keep->value = 7;
    std::string error;
    EXPECT_EQ(s.LoadFromFile(dir / row.name, &error), VsfLoad::Failed) << row.name;
    EXPECT_NE(error.find(row.words), std::string::npos) << row.name << ": " << error;
    EXPECT_EQ(RecordById(128), keep);
    EXPECT_EQ(keep->value, 7);
  }
  BinManager s;
  s.Allocate(0x4001, 1, false);
  EXPECT_EQ(s.LoadFromFile(dir / "missing.vsf"), VsfLoad::Missing);
  EXPECT_EQ(s.SlotCount(), 2);
  std::string error;
  EXPECT_EQ(s.LoadFromFile(dir.path(), &error), VsfLoad::Failed);  // a folder
}

TEST(BinManager, NonsenseRecordsLoadWithoutHarm) {
  // Random record bytes behind a valid header: counts, kinds and links of any value.
  std::string bytes = HeaderBytes(16, "PUWG1992", 1, 2);
  uint32_t seed = 12345;
  for (int i = 0; i < 128 * 300; ++i) {
    seed = seed * 1103515245 + 12345;
    bytes.push_back(char(seed >> 16));
  }
  for (int i = 1; i < 300; i += 37) bytes[i * 128 + 2] = 1, bytes[i * 128 + 3] = 0;  // boundaries
  BinManager s;
  std::string error;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), VsfLoad::Loaded) << error;
  EXPECT_EQ(s.SlotCount(), 301);
}

TEST(BinManager, SaveFailureKeepsTheOldFile) {
  ScratchDir dir;
  BinManager s;
  s.Allocate(0x4001, 1, false);
  ASSERT_TRUE(s.SaveToFile(dir / "keep.vsf"));
  std::string before = ReadFile(dir / "keep.vsf");
  s.Allocate(0x4001, 1, false);
  std::string error;
  EXPECT_FALSE(s.SaveToFile(dir / "no" / "such" / "folder.vsf", &error));
  EXPECT_FALSE(error.empty());
  // The rename cannot replace a non-empty folder: the save fails and the folder stays.
  WriteFile(dir / "busy.vsf" / "inside.txt", "x");
  EXPECT_FALSE(s.SaveToFile(dir / "busy.vsf"));
  EXPECT_EQ(ReadFile(dir / "busy.vsf" / "inside.txt"), "x");
  if (::geteuid() != 0) {
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(s.SaveToFile(dir / "keep.vsf"));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  }
  EXPECT_EQ(ReadFile(dir / "keep.vsf"), before);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 2);  // no temporary file left behind
}

TEST(BinManager, Version18AndAboveExchangeNameLinkAndValue) {
  VsfRecord r = Blank(0x4001);
  r.nameLink = 0x100;
  r.value = -5;
  std::string bytes = HeaderBytes(20, "PUWG1992", 0, 0) + SlotBytes(r);
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  EXPECT_EQ(s.Header()->version, 17);
  EXPECT_EQ(s.SlotAt(1)->nameLink, uint32_t(-5));
  EXPECT_EQ(s.SlotAt(1)->value, 0x100);
  EXPECT_EQ(s.Header()->count, 1);
}

TEST(BinManager, AppendedStoresAreRelocatedAndShifted) {
  // Part A: header + track + point. Part B (origin 2 km east): header + track linked to its
  // point + point + statistics record.
  VsfRecord ta = Blank(0x4001), pa = Blank(0x1000);
  ta.End1().x = 100;
  VsfRecord tb = Blank(0x4001), pb = Blank(0x1000), st = Blank(kKindStatistics);
  tb.word84 = 2 * 128;  // B's slot 2 (an end link would name a line)
  tb.nameLink = 5;            // "none": stays
  tb.End1().x = 10;
  pb.End1().x = 20;
  pb.word80 = 128;
  for (const char* other : {"PUWG1992", "OTHER   "}) {
    std::string a = HeaderBytes(16, "PUWG1992", 400, 300) + SlotBytes(ta) + SlotBytes(pa);
    std::string b = HeaderBytes(16, other, 402, 300) + SlotBytes(tb) + SlotBytes(pb) + SlotBytes(st);
    std::string joined = a + b;
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(joined.data(), joined.size()), VsfLoad::Loaded);
    bool same = other[0] == 'P';
    int32_t shift = same ? 2000 * 8192 : 0;
    EXPECT_EQ(s.SlotAt(3)->kind, 0);  // the boundary is a free slot
    EXPECT_EQ(s.SlotAt(1)->End1().x, 100);
    VsfRecord* t = s.SlotAt(4);
    EXPECT_EQ(t->word84, 5u * 128);
    EXPECT_EQ(t->nameLink, 5u);
    EXPECT_EQ(t->End1().x, 10 + shift);
    EXPECT_EQ(s.SlotAt(5)->End1().x, 20 + shift);
    EXPECT_EQ(s.SlotAt(5)->word80, 128u + 384);
    EXPECT_EQ(s.SlotAt(6)->kind, 0);  // statistics of the appended part dropped
  }
}

TEST(BinManager, CopyShiftedFromThenUpgradeKeepsWorldPositions) {
  BinManager src;
  VsfRecord* a = src.Allocate(0x4001, 1, false);
  VsfRecord* b = src.Allocate(0x4001, 1, false);
  a->end2Link = IdOfRecord(b);
  b->end1Link = IdOfRecord(a) + 1;
  a->End1().x = 8192;
  VsfHeader* h = src.Header();
  ASSERT_NE(h, nullptr);
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->SetOriginKm(500, 400);
  {
    CurrentStoreScope keep;
    BinManager dst(src.SlotCount() + 1);
    VsfRecord* boundary = dst.Allocate(kKindBoundary, 1, false);
    std::memcpy(static_cast<void*>(dst.Header()), src.Header(), 128);
    std::memcpy(static_cast<void*>(boundary), src.Header(), 128);
    dst.Header()->SetOriginKm(499, 400);
    dst.CopyShiftedFrom(src);
    EXPECT_EQ(dst.SlotCount(), 4);
    ASSERT_TRUE(UpgradeVsf(dst));
    EXPECT_EQ(dst.SlotAt(2)->end2Link, 3u * 128);
    EXPECT_EQ(dst.SlotAt(3)->end1Link, 2u * 128 + 1);
    EXPECT_EQ(dst.SlotAt(2)->End1().x, 8192 + 1000 * 8192);
    EXPECT_EQ(dst.SlotAt(1)->kind, 0);
  }
  EXPECT_EQ(CurrentStore, &src);
}

TEST(BinManager, ClearForgetsEditorPointers) {
  store::EditorState state;
  CurrentEditorState = &state;
  BinManager s;
  state.Selected = s.Allocate(0x4001, 1, false);
  state.LocateTarget = state.Selected;
  s.Clear();
  EXPECT_EQ(state.Selected, nullptr);
  EXPECT_EQ(state.LocateTarget, nullptr);
  CurrentEditorState = nullptr;
}

// A window that follows a store is told whenever its contents go: a clear, a load (which
// replaces them), the store's end; a watch that stopped, or followed another store, is not.
TEST(BinManager, WatchesAreToldWhenTheContentsGo) {
  ScratchDir dir;
  std::string saved;
  {
    BinManager source;
    source.Allocate(0x4001, 1, false);
    ASSERT_TRUE(source.SaveToFile(dir / "a.vsf", &saved)) << saved;
  }
  auto s = std::make_unique<BinManager>();
  BinManager other;
  int told = 0, toldOther = 0, toldLate = 0;
  StoreWatch watch([&] { ++told; });
  StoreWatch late([&] { ++toldLate; });
  StoreWatch stopsItself([&] { ++toldOther; });
  watch.Follow(s.get());
  stopsItself.Follow(s.get());
  // One that stops following while told, and lets go of another watch, disturbs nobody.
  StoreWatch* lateWatch = &late;
  StoreWatch stopper([&] { lateWatch->Follow(nullptr); });
  stopper.Follow(s.get());
  late.Follow(s.get());

  const uint64_t first = StoreGeneration(s.get());
  s->Allocate(0x4001, 1, false);
  EXPECT_EQ(told, 0);  // edits are not a replacement
  EXPECT_EQ(s->LoadFromFile(dir / "a.vsf"), VsfLoad::Loaded);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(toldLate, 0);
  EXPECT_EQ(StoreGeneration(s.get()), first + 1);
  // A load that fails keeps the contents, and tells nobody.
  WriteFile(dir / "bad.vsf", "short");
  EXPECT_EQ(s->LoadFromFile(dir / "bad.vsf"), VsfLoad::Failed);
  EXPECT_EQ(told, 1);
  stopsItself.Follow(&other);
  s->Clear();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(toldOther, 1);  // told once, for the store it followed then
  s.reset();
  EXPECT_EQ(told, 3);
  EXPECT_EQ(watch.Store(), nullptr);  // let go of the store that went
  other.Clear();
  EXPECT_EQ(toldOther, 2);
}

TEST(BinManager, ResetHintsCountsRecordsWrittenBehind) {
  BinManager s;
  s.Allocate(0x1000, 1, false);
  VsfRecord* behind = s.SlotAt(2);
  ASSERT_NE(behind, nullptr);
  behind->kind = 0x1000;
  behind->count = 1;
  s.ResetHints();
  EXPECT_EQ(s.SlotCount(), 3);
}

TEST(BinManager, DestroyedCurrentStoreDoesNotDangle) {
  auto* s = new BinManager;
  delete s;
  EXPECT_EQ(CurrentStore, nullptr);
  EXPECT_EQ(CurrentHeader(), nullptr);
  EXPECT_EQ(CoordinateSystemName(), "PUWG1992");
  EXPECT_EQ(RecordById(128), nullptr);
  EXPECT_EQ(RecordCount(), 0);
}

TEST(StoreOptions, NewestSettingsRecordIsLoaded) {
  BinManager s;
  for (int key : {0, 3, 3, -5}) {
    VsfRecord* r = s.Allocate(kKindSettings, 1, false);
    r->value = key;
    r->SetU32At(20, 0x100u + uint32_t(SlotOf(r)));
  }
  OptionWords[0] = kDefaultOptionWord0;
  LoadOptionsRecord(-1);
  EXPECT_EQ(CurrentSettingsRecord, s.SlotAt(2));
  EXPECT_EQ(OptionWords[0], 0x102u);
  LoadOptionsRecord(0);
  EXPECT_EQ(CurrentSettingsRecord, s.SlotAt(1));
  LoadOptionsRecord(7);
  EXPECT_EQ(CurrentSettingsRecord, nullptr);
  EXPECT_EQ(OptionWords[0], 0x101u);
  OptionWords[0] = kDefaultOptionWord0;
}

TEST(BinManager, SecondSlotsStayInsideTheirBlock) {
  BinManager s(512);
  while (s.SlotCount() < 511) s.Allocate(0x1000, 1, false);
  VsfRecord* last = s.Allocate(0x1000, 1, false);  // slot 511, the last of block 0
  ASSERT_EQ(SlotOf(last), 511);
  s.Allocate(0x1000, 1, false);  // slot 512 opens block 1
  // A damaged kind and count that claim a second slot find none behind the block's end.
  last->kind = 0x4010;
  last->count = 2;
  EXPECT_EQ(SecondSlot(last), nullptr);
  SetRecordMarkBoth(last, 5);
  RelocateRecordIds(last, 128);
  EXPECT_EQ(RecordMark(last), 5);
  VsfRecord* pair = s.Allocate(0x4010, 2, false);
  EXPECT_EQ(SecondSlot(pair), pair + 1);
  // Addresses find their IDs in every block.
  for (int n : {1, 511, 512, 513, 514}) {
    VsfRecord* slot = s.SlotAt(n);
    ASSERT_NE(slot, nullptr) << n;
    EXPECT_EQ(IdOfPointer(slot), uint32_t(n) * 128) << n;
  }
}

TEST(BinManager, SecondSlotIsAskedOfTheStoreHoldingTheRecord) {
  BinManager other(512);
  while (other.SlotCount() < 511) other.Allocate(0x1000, 1, false);
  VsfRecord* last = other.Allocate(0x4010, 1, false);  // slot 511: the end of other's only block
  last->count = 2;                                      // (damaged: the block ends behind it)
  ASSERT_EQ(other.SlotCount(), 512);
  VsfRecord* pair = other.Allocate(0x4010, 2, false);
  BinManager current;  // becomes CurrentStore; last and pair lie in another store
  current.Allocate(0x1000, 1, false);
  ASSERT_EQ(CurrentStore, &current);
  EXPECT_EQ(SecondSlot(last), nullptr);
  EXPECT_EQ(SecondSlot(pair), pair + 1);
  EXPECT_EQ(current.SecondSlotOf(pair), nullptr) << "not a record of this store";
  EXPECT_EQ(other.SecondSlotOf(pair), pair + 1);
  // A record outside every store (a built-in template) has its second slot behind it.
  VsfRecord loose[2] = {};
  EXPECT_EQ(SecondSlot(loose), nullptr) << "a record of one slot";
  loose[0].count = 2;
  EXPECT_EQ(SecondSlot(loose), loose + 1);
}

TEST(StoreShift, PointsAndTrianglesStopAtTheNextBoundary) {
  BinManager s;
  VsfRecord* point = s.Allocate(0x1000, 1, false);
  VsfRecord* track = s.Allocate(0x4001, 1, false);
  VsfRecord* boundary = s.Allocate(kKindBoundary, 1, false);
  VsfRecord* laterPoint = s.Allocate(0x1000, 1, false);
  VsfRecord* laterTrack = s.Allocate(0x4001, 1, false);
  VsfRecord* name = s.Allocate(0x2040, 1, false);
  for (VsfRecord* r : {point, track, laterPoint, laterTrack, name}) r->End1() = MakePoint(10, 20, 30);
  track->flags = 3;
  ShiftRecordsBy(1, 100, -5, true);
  EXPECT_EQ(point->End1(), MakePoint(110, 15, 30));
  EXPECT_EQ(track->End1(), MakePoint(110, 15, 30));
  EXPECT_EQ(RecordMark(track), 0);
  EXPECT_EQ(laterPoint->End1(), MakePoint(10, 20, 30));
  EXPECT_EQ(laterTrack->End1(), MakePoint(10, 20, 30));
  (void)boundary;
  // Without points and triangles the range runs to the end of the store.
  ShiftRecordsBy(1, 1, 1, false);
  EXPECT_EQ(point->End1(), MakePoint(110, 15, 30));
  EXPECT_EQ(laterTrack->End1(), MakePoint(11, 21, 30));
  EXPECT_EQ(name->End1(), MakePoint(10, 20, 30));  // names never move
}

TEST(StoreShift, NormalFormsFollowTheShift) {
  BinManager s;
  VsfRecord* dir = s.Allocate(0x7001, 1, false);
  dir->End1() = MakePoint(0, 100);
  dir->End2() = MakePoint(1000, 100);  // runs east: normal angle pi/2, distance 100
  VsfRecord* straight = s.Allocate(0x4001, 1, false);
  straight->End1() = MakePoint(0, 0);
  straight->End2() = MakePoint(0, 500);  // runs north
  straight->baseLink = IdOfRecord(dir);
  VsfRecord* parallel = s.Allocate(0x4001, 1, false);
  parallel->End1() = MakePoint(50, 0);
  parallel->End2() = MakePoint(50, 500);
  parallel->baseLink = IdOfRecord(straight);
  ShiftRecordsBy(1, 0, 1000, false);
  EXPECT_NEAR(dir->angle, 1.5707963f, 1e-6);
  EXPECT_EQ(dir->offset, 1100);
  EXPECT_EQ(RecordMark(dir), 0);  // a direction line base is not marked
  // The straight that is a base was marked and renewed (its own base is unmarked).
  EXPECT_EQ(RecordMark(straight), 0);
  EXPECT_NEAR(straight->fixedAngle, 0.0f, 1e-6);
  EXPECT_EQ(straight->offset, 0);
  EXPECT_TRUE(RepaintNeeded);
}

namespace {

// A log reused round after round (one per guarded edit of a store-wide tool): a slot kept in an
// earlier round is copied anew, as it is now, the first time it is handed out in the next; within
// a round the first copy stays, however many slots are kept and however often each is handed out.
TEST(SlotLogRounds, EachRoundKeepsTheFirstCopyOfItsOwn) {
  BinManager s(64);
  std::vector<VsfRecord*> lines;
  for (int i = 0; i < 40; ++i) {
    VsfRecord* r = s.Allocate(0x4001, 1, false);
    r->End1() = MakePoint(i, 0, 0);
    lines.push_back(r);
  }
  const auto slotOf = [&](const VsfRecord* r) { return int(s.IdOfAddress(r) / kSlotBytes); };
  SlotLog log;
  for (int round = 0; round < 3; ++round) {
    log.Clear();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(log.Holds(slotOf(lines[0]))) << round;
    SlotLog* was = s.LogSlots(&log);
    for (VsfRecord* r : lines) {
      VsfRecord* handed = s.SlotAt(slotOf(r));
      const int32_t before = handed->End1().x;
      handed->End1().x = before + 1000;
      s.SlotAt(slotOf(r))->End1().x = before + 2000;  // handed out again: no second copy
      handed->End1().x = before;
    }
    s.LogSlots(was);
    ASSERT_EQ(log.Entries().size(), lines.size()) << round;
    for (VsfRecord* r : lines) {
      ASSERT_NE(log.Before(slotOf(r)), nullptr) << round;
      EXPECT_EQ(log.Before(slotOf(r))->points[0].x, r->End1().x) << round;
    }
    // What the next round finds is what this one left.
    for (VsfRecord* r : lines) r->End1().x = r->End1().x + 7;
  }
  EXPECT_FALSE(log.Holds(0));
  EXPECT_FALSE(log.Holds(1 << 20));
}

// A damaged file's free slot that counts the slots behind it hides them from every pass: a slot
// handed out there keeps the walk as it was, no record it stepped over brought into it and none
// behind lost (a hidden slot counting past them would swallow them).
TEST(BinManager, FreeRunsCountingSlotsBehindAreHandedOutOnlyWhole) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> free;  // (slot, count) made free
    int takes;                              // slots asked of Allocate; 0: the slot behind slot 2
  };
  const Case cases[] = {
      {"one slot from a run of two", {{2, 2}}, 1},
      {"two slots, the second a run of three", {{2, 1}, {3, 3}}, 2},
      {"two slots from a run of three", {{2, 3}, {3, 1}}, 2},
      {"the slot behind a record, a run of two", {{3, 2}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinManager made;
    for (int i = 0; i < 12; ++i) made.Allocate(0x4001, 1, false)->value = 100 + i;
    std::string file = made.SaveToBytes();
    int last = 0;
    for (const auto& [slot, count] : c.free) {
      file[size_t(slot) * kSlotBytes] = char(count);
      file[size_t(slot) * kSlotBytes + 2] = file[size_t(slot) * kSlotBytes + 3] = 0;
      last = std::max(last, slot + count);
    }
    // The slot behind the runs: a record's head counting over those behind it.
    file[size_t(last - 1) * kSlotBytes] = 6;
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(file.data(), file.size()), VsfLoad::Loaded);
    const std::map<int, std::string> before = testing_support::StoreRecords(s);
    int given = 0;
    if (c.takes > 0) {
      given = SlotOf(s.Allocate(0x1000, c.takes, true));
    } else if (s.TakeSlotBehind(s.SlotAt(2))) {
      given = 2;
    }
    const std::map<int, std::string> after = testing_support::StoreRecords(s);
    for (const auto& [n, bytes] : before) EXPECT_TRUE(after.count(n)) << "record nr " << n << " lost";
    for (const auto& [n, bytes] : after)
      EXPECT_TRUE(before.count(n) || n == given) << "record nr " << n << " brought in";
  }
}

}  // namespace
