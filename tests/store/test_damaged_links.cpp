// Stores read from damaged files (the sample's stores cut short and with bytes changed): the load
// tells the damage once, no slot that a link names without a record is ever handed out, and
// what is saved reads back as it was in memory.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "support/DamagedSamples.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::DamagedVariant;

namespace {

std::string Cut(const char* file, size_t bytes) {
  for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
    if (f.name == file) return f.bytes.substr(0, bytes);
  ADD_FAILURE() << "no sample store " << file;
  return {};
}

// The slots the store's links name without a record.
std::set<int64_t> NamedEmptySlots(BinManager& s) {
  std::set<int64_t> out;
  for (const testing_support::DanglingLink& l : testing_support::DanglingLinks(s)) out.insert(l.word / kSlotBytes);
  return out;
}

std::vector<DamagedVariant> AllVariants(int changes) {
  std::vector<DamagedVariant> all = testing_support::SampleCuts();
  for (DamagedVariant& v : testing_support::SampleByteChanges(changes, 0x5EED0001)) all.push_back(std::move(v));
  return all;
}

// Records of the kinds the editor's commands make: lines, names, turnouts, statistics, objects.
struct Made {
  uint16_t kind;
  int slots;
  bool reuse;
};
const Made kMade[] = {{0x4001, 1, false}, {0x2040, 1, false}, {0x4091, 2, false}, {kKindStatistics, 1, false},
                      {0xA001, 1, true},  {0x7101, 1, false}, {0x4011, 2, true},  {0x9001, 1, false}};

}  // namespace

TEST(DamagedStoreLinks, TheLoadTellsLinksToSlotsWithoutARecord) {
  // rozjazdy.vsf cut at 896 bytes: the track in slot 6 names slot 7 at its end 2, past the cut.
  BinManager s;
  const std::string bytes = Cut("rozjazdy.vsf", 896);
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  EXPECT_EQ(s.NamedFreeSlots(), std::vector<int>{7});
  EXPECT_NE(s.LoadNotice().find("bez rekordu: 1 (w rekordach nr 6)"), std::string::npos) << s.LoadNotice();
  // rozjazdy.vsf cut at 1152 bytes: turnout z7b in slot 8 has one slot of its two in the file; it
  // keeps its count, and is told as a record cut at the file's end.
  const std::string turnout = Cut("rozjazdy.vsf", 1152);
  ASSERT_EQ(s.LoadFromBytes(turnout.data(), turnout.size()), VsfLoad::Loaded);
  EXPECT_NE(s.LoadNotice().find(std::string("Rekordy ucięte na końcu pliku: nr 8"_cp)), std::string::npos)
      << s.LoadNotice();
  // A sound store is told nothing; every sample store is sound.
  for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles()) {
    ASSERT_EQ(s.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded) << f.name;
    EXPECT_EQ(s.LoadNotice(), "") << f.name;
    EXPECT_TRUE(s.NamedFreeSlots().empty()) << f.name;
  }
}

TEST(DamagedStoreLinks, NoSlotALinkNamesIsHandedOut) {
  testing_support::ScratchDir dir;
  int damaged = 0;
  for (const DamagedVariant& v : AllVariants(300)) {
    BinManager s;
    if (s.LoadFromBytes(v.bytes.data(), v.bytes.size()) != VsfLoad::Loaded) continue;
    const std::vector<testing_support::DanglingLink> before = testing_support::DanglingLinks(s);
    const std::set<int64_t> named = NamedEmptySlots(s);
    if (!named.empty()) {
      ++damaged;
      EXPECT_NE(s.LoadNotice(), "") << v.label;
    }
    // Records of every size and kind, refilling freed places and appended, twice over; a slot
    // taken behind a one-slot record as its second.
    for (int round = 0; round < 2; ++round)
      for (const Made& m : kMade) {
        VsfRecord* r = s.Allocate(m.kind, m.slots, m.reuse);
        const int64_t slot = IdOfPointer(r) / kSlotBytes;
        for (int k = 0; k < m.slots; ++k)
          EXPECT_FALSE(named.count(slot + k)) << v.label << ": slot " << slot + k << " handed out";
      }
    for (int64_t n : named)
      if (n >= 1 && n < s.SlotCount())
        if (VsfRecord* r = s.SlotAt(n - 1); r && r->count == 1 && r->kind != kKindFree) {
          EXPECT_FALSE(s.TakeSlotBehind(r)) << v.label << ": slot " << n;
        }
    // Every link that named no record names none still.
    EXPECT_EQ(testing_support::DanglingLinks(s), before) << v.label;
  }
  EXPECT_GT(damaged, 20);
}

TEST(DamagedStoreLinks, WhatIsSavedReadsBackAsItWasInMemory) {
  testing_support::ScratchDir dir;
  const auto file = dir / "again.vsf";
  for (const DamagedVariant& v : AllVariants(300)) {
    BinManager s;
    if (s.LoadFromBytes(v.bytes.data(), v.bytes.size()) != VsfLoad::Loaded) continue;
    // What the editor's commands write behind the records of a damaged file: a drawn straight,
    // a turnout, a statistics record.
    for (const Made& m : kMade) s.Allocate(m.kind, m.slots, m.reuse);
    // What a save writes (slots 0 to SlotCount() - 1; the file itself below), read as a load does.
    const std::string memory = testing_support::StoreImage(s);
    std::string error;
    BinManager back;
    ASSERT_EQ(back.LoadFromBytes(memory.data(), memory.size(), &error), VsfLoad::Loaded) << v.label << ": " << error;
    const std::string again = testing_support::StoreImage(back);
    ASSERT_EQ(again.size(), memory.size()) << v.label;
    for (size_t n = 0; n < memory.size() / kSlotBytes; ++n)
      EXPECT_EQ(again.substr(n * kSlotBytes, kSlotBytes), memory.substr(n * kSlotBytes, kSlotBytes))
          << v.label << ": slot " << n << " reads back otherwise";
  }
  // The turnout cut at the end keeps the two slots it counts, the second of them reserved: the
  // straight appended goes behind it and stays its own record.
  BinManager s;
  const std::string bytes = Cut("rozjazdy.vsf", 1152);
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  ASSERT_EQ(s.SlotAt(8)->count, 2);
  VsfRecord* straight = s.Allocate(0x4001, 1, false);
  // Behind the reserved slots (the turnout's second and those its links name past the cut).
  const int at = int(IdOfPointer(straight) / kSlotBytes);
  ASSERT_GT(at, 9);
  ASSERT_FALSE(s.IsNamedFreeSlot(at));
  ASSERT_TRUE(s.SaveToFile(file));
  BinManager back;
  ASSERT_EQ(back.LoadFromFile(file), VsfLoad::Loaded);
  EXPECT_EQ(back.SlotAt(8)->count, 2);
  EXPECT_EQ(back.SlotAt(9)->kind, kKindFree);
  EXPECT_EQ(back.SlotAt(at)->count, 1);
  EXPECT_EQ(back.SlotAt(at)->kind, 0x4001);
  EXPECT_EQ(testing_support::StoreImage(back), testing_support::StoreImage(s));
  // The straight deleted again: the free slot behind the turnout is no second half of it either.
  CurrentStore = &s;
  ClearSlot(s.SlotAt(at));
  s.Allocate(0x4001, 1, false);  // appended behind the free slot
  ASSERT_EQ(s.SlotAt(at)->kind, kKindFree);
  ASSERT_TRUE(s.SaveToFile(file));
  BinManager again;
  ASSERT_EQ(again.LoadFromFile(file), VsfLoad::Loaded);
  EXPECT_EQ(again.SlotAt(8)->count, 2);
  EXPECT_EQ(testing_support::StoreImage(again), testing_support::StoreImage(s));
}

TEST(DamagedStoreLinks, ACutInsideASlotLoadsAsTheCutBeforeIt) {
  // A file cut inside a slot keeps its whole slots as the cut before it does, but for a record
  // the cut falls in.
  for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
    for (size_t end = 2 * kSlotBytes; end < f.bytes.size(); end += kSlotBytes) {
      BinManager whole;
      ASSERT_EQ(whole.LoadFromBytes(f.bytes.data(), end), VsfLoad::Loaded);
      const std::string image = testing_support::StoreImage(whole);
      for (size_t inside : {size_t(1), size_t(64), size_t(kSlotBytes - 1)}) {
        BinManager cut;
        ASSERT_EQ(cut.LoadFromBytes(f.bytes.data(), end + inside), VsfLoad::Loaded);
        // But for a record whose last slot the cut falls in: the load sets it aside whole, as it
        // would hold a record one of whose slots is kept apart.
        std::string expectedImage = image;
        for (const BinManager::KeptRecord& k : cut.UnprovenRecords()) {
          if (whole.IsUnprovenSlot(k.first)) continue;
          EXPECT_EQ(size_t(k.first + k.slotCount), end / kSlotBytes) << f.name << " cut at " << end + inside;
          expectedImage.replace(size_t(k.first) * kSlotBytes, k.bytes.size(), std::string(k.bytes.size(), '\0'));
        }
        EXPECT_EQ(testing_support::StoreImage(cut), expectedImage) << f.name << " cut at " << end + inside;
        // The notice is the one of the cut before it, and names the partial slot besides.
        const std::string partial = std::string(" Plik kończy się niepełnym slotem nr "_cp) +
                                    std::to_string(end / kSlotBytes) + " (" + std::to_string(inside) + " z 128";
        std::string notice = cut.LoadNotice();
        const size_t at = notice.find(partial);
        ASSERT_NE(at, std::string::npos) << f.name << " cut at " << end + inside << ": " << notice;
        notice.erase(at, notice.find(')', at) + 2 - at);
        const std::string expected = whole.LoadNotice().empty() ? std::string("Plik jest uszkodzony."_cp) : whole.LoadNotice();
        if (cut.UnprovenRecords().size() == whole.UnprovenRecords().size()) {
          EXPECT_EQ(notice, expected) << f.name << " cut at " << end + inside;
        } else {
          // The record the cut falls in is set aside and told as cut, its own links not judged.
          EXPECT_EQ(cut.Damage().cut, std::vector<int>{cut.UnprovenRecords().back().first}) << f.name;
          EXPECT_NE(notice.find("Rekordy ucięte na końcu pliku: nr "_cp), std::string::npos) << notice;
        }
      }
    }
}
