// Free runs at load: a free slot counts the slots of its run, and the store-wide passes step over
// the run by that count, so the load cuts a run where it would cover a record. A record a run
// covered in an older file is joined with its appended store as the others are; a second slot
// standing by itself behind a run is repaired and told as it is behind a free slot of one; a store
// our own program freed records of reads back with no run cut.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Links.h"
#include "support/DamagedSamples.h"
#include "support/OldStoreFile.h"

using namespace store;

namespace free_runs_test {

using testing_support::OldFile;
using testing_support::SampleStoreFile;
using testing_support::StoreFile;

// Slots that begin records as a per-slot pass (EachCountedSlot) sees them.
std::set<int> Counted(const BinManager& s) {
  std::set<int> out;
  for (int m = 1; m < s.SlotCount(); ++m) {
    const VsfRecord* r = s.ReadSlotAt(m);
    if (r && r->count >= 1 && r->kind != kKindFree) out.insert(m);
  }
  return out;
}

// Two version-14 stores, the second appended behind the first; in the second a free run of three
// slots counts over a track and its profile name. The load cuts the run at the track (and tells
// it); the track, now a record of the store, must name its own profile (relocated by the part's
// base) and stand where its part's origin puts it, as the same track does without the run.
TEST(FreeRuns, ARecordARunCoveredInAnOlderFileIsJoinedAsTheOthers) {
  for (int version : {14, 15, 16}) {
    SCOPED_TRACE(version);
    for (bool run : {false, true}) {
      SCOPED_TRACE(run ? "with the free run" : "without");
      OldFile a(version);
      int ta = a.Add(0x4001);
      a[ta].End2() = StorePoint{8192, 0, 0};
      a.Add(0x4001);
      const int na = a.AddName(0x2040, "inny");  // slot 3: what the link names unrelocated
      OldFile b(version);
      int free = b.Add(0x0000);
      b[free].count = run ? 3 : 0;
      int tb = b.Add(0x4001);
      int nb = b.AddName(0x2040, "tor");
      b[tb].word84 = uint32_t(nb) * 128;
      b[tb].End1() = StorePoint{0, 0, 0};
      b[tb].End2() = StorePoint{8192, 0, 0};
      std::string second = b.Bytes();
      second[64] = char(502 & 0xFF), second[65] = char(502 >> 8);  // 502 km east
      const std::string bytes = a.Bytes() + second;
      CurrentStoreScope keep;
      BinManager s;
      std::string error;
      ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), VsfLoad::Loaded) << error;
      CurrentStore = &s;
      const int base = 4;  // a: header, two tracks, a name; then b's header
      const int joinedTrack = base + 0 + tb;
      VsfRecord* t = s.SlotAt(joinedTrack);
      ASSERT_NE(t, nullptr);
      SCOPED_TRACE("notice: " + s.LoadNotice());
      EXPECT_EQ(t->kind, 0x4001);
      EXPECT_EQ(t->word84, uint32_t(base + nb) * 128) << "the track's profile link was not relocated";
      EXPECT_NE(t->word84, uint32_t(na) * 128) << "the track takes the profile of the first part";
      EXPECT_EQ(t->End1().x, 2000 * 8192) << "the track was not shifted by its part's origin";
    }
  }
}

// A free run of two over the second slot of a turnout or template standing by itself, of no count,
// one or two: the run ends at it, and whatever the repair makes of it, no record is hidden from
// the passes that step by counts.
TEST(FreeRuns, ARunOverASecondSlotStandingByItselfHidesNothing) {
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  CurrentStoreScope keep;
  BinManager sound;
  ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
  const std::map<int, std::string> all = testing_support::StoreRecords(sound);
  int n = 0;
  for (const auto& [m, bytes] : all)
    if (bytes.size() == kSlotBytes && all.count(m + 1) && all.at(m + 1).size() == kSlotBytes && all.count(m + 2)) {
      n = m;
      break;
    }
  ASSERT_GT(n, 0);
  for (int count : {0, 1, 2})
  for (uint16_t kind : {uint16_t(0x7718), uint16_t(0x5018), uint16_t(0x6019), uint16_t(0x4018)}) {
    SCOPED_TRACE(std::to_string(kind) + " count " + std::to_string(count));
    std::string damaged = f.bytes;
    for (size_t k = 0; k < kSlotBytes; ++k) damaged[size_t(n) * kSlotBytes + k] = 0;
    damaged[size_t(n) * kSlotBytes] = 2;  // a free run of two over slot n + 1
    damaged[size_t(n + 1) * kSlotBytes] = char(count);
    damaged[size_t(n + 1) * kSlotBytes + 2] = char(kind & 0xFF);
    damaged[size_t(n + 1) * kSlotBytes + 3] = char(kind >> 8);
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
    const VsfRecord* behind = s.ReadSlotAt(n + 1);
    SCOPED_TRACE("slot behind the run: count " + std::to_string(behind->count) + " notice: " + s.LoadNotice());
    const std::set<int> walked = testing_support::RecordsWalkedByCounts(s), counted = Counted(s);
    for (int m : counted) EXPECT_TRUE(walked.count(m)) << "record nr " << m << " hidden from the passes";
  }
}

// The second slot of a turnout (of any group) or a template with a count of one standing by itself,
// behind a free slot of no count, of one, or a run of two: the repair of the current version gives
// it no count, as the load's proof reads it, and tells it in each case (the repair once took the
// run of two for a record of two and stepped over the slot, which kept its count: a record to the
// per-slot passes, hidden from those that step by counts).
TEST(FreeRuns, ATurnoutsSecondSlotWithACountBehindARunIsRepairedAndTold) {
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  for (int run : {0, 1, 2}) {
    for (uint16_t kind : {uint16_t(0x4018), uint16_t(0x5019), uint16_t(0x7718)}) {
      SCOPED_TRACE(std::to_string(kind) + " run " + std::to_string(run));
      std::string damaged = f.bytes;
      const int n = 1;
      for (size_t k = 0; k < kSlotBytes; ++k) damaged[size_t(n) * kSlotBytes + k] = 0;
      damaged[size_t(n) * kSlotBytes] = char(run);
      damaged[size_t(n + 1) * kSlotBytes] = 1;
      damaged[size_t(n + 1) * kSlotBytes + 2] = char(kind & 0xFF);
      damaged[size_t(n + 1) * kSlotBytes + 3] = char(kind >> 8);
      CurrentStoreScope keep;
      BinManager s;
      ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
      EXPECT_EQ(s.ReadSlotAt(n + 1)->count, 0) << "the repair did not reach the slot";
      EXPECT_FALSE(s.LoadNotice().empty()) << "a damaged store opened without a word";
      const std::set<int> walked = testing_support::RecordsWalkedByCounts(s), counted = Counted(s);
      for (int m : counted) EXPECT_TRUE(walked.count(m)) << "record nr " << m << " hidden from the passes";
    }
  }
}

// Our own program frees records: each record of the sample store deleted as the editor deletes
// it (DeleteRecord), one record of one or two slots allocated in its place, saved and read back:
// the store is sound, no free run is cut and nothing is told.
TEST(FreeRuns, AStoreOurProgramFreedIsReadBackSound) {
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  CurrentStoreScope keep;
  BinManager sound;
  ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
  ASSERT_TRUE(sound.LoadNotice().empty()) << sound.LoadNotice();
  const std::map<int, std::string> all = testing_support::StoreRecords(sound);
  int checked = 0;
  for (const auto& [n, bytes] : all) {
    for (int refill = 0; refill < 3; ++refill) {
      SCOPED_TRACE("nr " + std::to_string(n) + " refill " + std::to_string(refill));
      BinManager s;
      ASSERT_EQ(s.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
      CurrentStore = &s;
      VsfRecord* r = s.SlotAt(n);
      ASSERT_NE(r, nullptr);
      DeleteRecord(r);
      if (refill == 1) s.Allocate(0x2101, 1, true);
      if (refill == 2) s.Allocate(0x3001, 2, true);
      const std::string saved = s.SaveToBytes();
      BinManager back;
      ASSERT_EQ(back.LoadFromBytes(saved.data(), saved.size()), VsfLoad::Loaded);
      EXPECT_TRUE(back.Damage().freeRunCut.empty()) << back.LoadNotice();
      EXPECT_EQ(back.LoadNotice().find("Wolne sloty"), std::string::npos) << back.LoadNotice();
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace free_runs_test
