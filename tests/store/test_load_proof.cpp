// The load proves each record before the store trusts it: a count that does not fit its kind or
// runs over the next record, a kind no record has, an end link to a record of a kind that end may
// not join, and the header's kind where no appended store begins are each named for what they
// are; such a record is kept byte for byte, no pass writes it, and neither its slots nor the slots
// its links name are handed out; the walk reads on behind it. A file ending inside a slot keeps
// that slot's bytes, and they never become a record in the store.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Linktable.h"
#include "store/Storewide.h"
#include "support/DamagedSamples.h"
#include "support/StoreBuilder.h"

using namespace store;

namespace load_proof_test {

using testing_support::SampleStoreFile;
using testing_support::StoreFile;

void SetU32(std::string& bytes, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(v >> (8 * k));
}

bool Current(const StoreFile& f) {
  return f.bytes.size() >= kSlotBytes && AsHeader(reinterpret_cast<const VsfRecord*>(f.bytes.data()))->version == kVsfVersionCurrent;
}

// Each record of a store by first slot: its bytes.
std::map<int, std::string> Records(const BinManager& s) { return testing_support::StoreRecords(s); }

// Each sample store of the current version as read, sound, with its records; `damage(f, sound,
// records)` damages it and checks what it damaged.
template <typename Damage>
void EachSoundSample(Damage damage) {
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    if (!Current(f)) continue;
    CurrentStoreScope keep;
    BinManager sound;
    if (sound.LoadFromBytes(f.bytes.data(), f.bytes.size()) != VsfLoad::Loaded) {
      ADD_FAILURE() << f.name << " does not load";
      continue;
    }
    damage(f, sound, Records(sound));
  }
}

// Every record of every sample store of two slots that has a record behind it: its count set to
// 127. The store holds every other record as the sound store does; the notice names that one
// record as of a wrong count (not as cut at the end); the bytes are saved back as read; a pass over
// the whole store does not write it.
TEST(LoadProof, AWrongCountInTheMiddleHidesNoRecordBehindIt) {
  int checked = 0;
  EachSoundSample([&](const StoreFile& f, const BinManager& sound, const std::map<int, std::string>& all) {
    for (const auto& [n, bytes] : all) {
      if (bytes.size() != 2 * kSlotBytes || n + 2 >= sound.SlotCount()) continue;
      SCOPED_TRACE(f.name + " nr " + std::to_string(n));
      std::string damaged = f.bytes;
      damaged[size_t(n) * kSlotBytes] = 127;
      BinManager s;
      ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
      std::map<int, std::string> expected = all;
      expected.erase(n);
      const std::map<int, std::string> held = Records(s);
      for (const auto& [m, b] : expected) {
        auto it = held.find(m);
        EXPECT_TRUE(it != held.end() && it->second == b) << "record nr " << m << " lost or changed";
      }
      EXPECT_EQ(s.Damage().wrongCount, std::vector<int>{n}) << s.LoadNotice();
      EXPECT_TRUE(s.Damage().cut.empty()) << s.LoadNotice();
      EXPECT_NE(s.LoadNotice().find(std::string("z błędną liczbą slotów: nr "_cp) + std::to_string(n)),
                std::string::npos)
          << s.LoadNotice();
      EXPECT_EQ(s.LoadNotice().find("ucięte"_cp), std::string::npos) << s.LoadNotice();
      EXPECT_TRUE(s.SaveToBytes() == damaged) << "not saved back as read";
      // A pass over every record: the names handed on, every record shifted.
      CurrentStore = &s;
      PropagateNames();
      ShiftRecordsBy(1, 8192, -8192, true);
      const std::string saved = s.SaveToBytes();
      EXPECT_TRUE(saved.substr(size_t(n) * kSlotBytes, 2 * kSlotBytes) ==
                  damaged.substr(size_t(n) * kSlotBytes, 2 * kSlotBytes))
          << "a store-wide pass wrote the record the load could not prove";
      ++checked;
    }
  });
  EXPECT_GT(checked, 5);
}

// A record that cannot be proven keeps its slots and the slots its links name: no new record takes
// them, however many are made.
TEST(LoadProof, NoSlotOfAnUnprovenRecordOrNamedByItIsHandedOut) {
  const StoreFile& f = SampleStoreFile("rozjazdy.vsf");
  CurrentStoreScope keep;
  BinManager sound;
  ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
  int turnout = 0;
  testing_support::EachStoreRecord(sound, [&](int n, const VsfRecord* r) {
    if (!turnout && IsTrackSwitch(r) && r->count == 2 && n + 3 < sound.SlotCount()) turnout = n;
  });
  ASSERT_GT(turnout, 0);
  std::string damaged = f.bytes;
  damaged[size_t(turnout) * kSlotBytes] = 127;
  // Its end 2 names a slot past the store: that slot is kept free as well.
  const uint32_t past = uint32_t(sound.SlotCount() + 3);
  SetU32(damaged, size_t(turnout) * kSlotBytes + 16, past * kSlotBytes);
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
  ASSERT_EQ(s.UnprovenRecords().size(), 1u);
  EXPECT_TRUE(s.IsUnprovenSlot(turnout));
  EXPECT_TRUE(s.IsUnprovenSlot(turnout + 1));
  EXPECT_FALSE(s.IsUnprovenSlot(turnout + 2));
  EXPECT_TRUE(s.IsNamedFreeSlot(turnout));
  EXPECT_TRUE(s.IsNamedFreeSlot(turnout + 1));
  EXPECT_TRUE(s.IsNamedFreeSlot(past));
  std::set<int> taken;
  for (int i = 0; i < 40; ++i) {
    for (const uint16_t kind : {uint16_t(0x1000), uint16_t(0x2040), uint16_t(0x4001)}) {
      taken.insert(SlotOf(s.Allocate(kind, 1, true)));
    }
    VsfRecord* two = s.Allocate(0x4010, 2, true);
    taken.insert(SlotOf(two));
    taken.insert(SlotOf(two) + 1);
  }
  for (int t : {turnout, turnout + 1, int(past)}) EXPECT_EQ(taken.count(t), 0u) << "slot " << t << " handed out";
  // The file keeps the record where it stood.
  const std::string saved = s.SaveToBytes();
  EXPECT_TRUE(saved.substr(size_t(turnout) * kSlotBytes, 2 * kSlotBytes) ==
              damaged.substr(size_t(turnout) * kSlotBytes, 2 * kSlotBytes));
}

// A pole whose end link names a track: poles join poles, so the load cannot prove it; it is named,
// kept as read, and its slots are no record in the store.
TEST(LoadProof, AnEndLinkToARecordOfAnotherKindIsTold) {
  int checked = 0;
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    if (!Current(f)) continue;
    CurrentStoreScope keep;
    BinManager sound;
    ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
    int pole = 0, track = 0;
    testing_support::EachStoreRecord(sound, [&](int n, const VsfRecord* r) {
      if (!pole && IsPole(r)) pole = n;
      if (!track && r->Group() == 4) track = n;
    });
    if (!pole || !track) continue;
    SCOPED_TRACE(f.name);
    std::string damaged = f.bytes;
    SetU32(damaged, size_t(pole) * kSlotBytes + 16, uint32_t(track) * kSlotBytes);
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
    EXPECT_EQ(s.Damage().wrongLinkKind, std::vector<int>{pole}) << s.LoadNotice();
    EXPECT_NE(s.LoadNotice().find(std::string("z łączem końca do rekordu innego rodzaju: nr "_cp) + std::to_string(pole)),
              std::string::npos)
        << s.LoadNotice();
    EXPECT_FALSE(testing_support::HoldsRecord(s, pole));
    EXPECT_TRUE(s.SaveToBytes() == damaged) << "not saved back as read";
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// A pole anchored to a gantry ("Zakotwicz": the pole's end names the gantry, the gantry's second
// slot names the pole back) is a sound link: the store saved and read again holds both records,
// with no notice. Either end of the pole, either layer of gantry, and a pole anchored to a pole.
TEST(LoadProof, APoleAnchoredToAGantryIsSound) {
  struct Case {
    uint16_t target;
    bool poleEnd1;
  };
  const Case cases[] = {{0xA801, false}, {0xA801, true}, {0xA901, false}, {0xA901, true}, {0x8001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + (c.poleEnd1 ? " end 1" : " end 2"));
    CurrentStoreScope keep;
    BinManager s;
    testing_support::StoreBuilder b(s);
    b.Straight(testing_support::P(0, 0), testing_support::P(50, 0));
    VsfRecord* pole = CreateRecord(0x8001, 2, false);
    VsfRecord* gantry = CreateRecord(c.target, 2, false);
    ASSERT_TRUE(pole && gantry);
    pole->points[1] = testing_support::P(10, 5);
    gantry->points[1] = testing_support::P(12, 5);
    VsfRecord* second = s.SecondSlotOf(gantry);
    ASSERT_TRUE(second);
    const uint32_t poleId = IdOfRecord(pole), gantryId = IdOfRecord(gantry);
    if (c.poleEnd1) {
      pole->end1Link = gantryId + 3;
      second->end2Link = poleId;
    } else {
      pole->end2Link = gantryId + 2;
      second->end1Link = poleId + 1;
    }
    const int poleNr = int(SlotOf(pole)), gantryNr = int(SlotOf(gantry));
    const std::string bytes = s.SaveToBytes();
    BinManager read;
    ASSERT_EQ(read.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
    EXPECT_EQ(read.LoadNotice(), "");
    EXPECT_TRUE(read.Damage().wrongLinkKind.empty()) << read.LoadNotice();
    EXPECT_TRUE(testing_support::HoldsRecord(read, poleNr));
    EXPECT_TRUE(testing_support::HoldsRecord(read, gantryNr));
    EXPECT_TRUE(read.SaveToBytes() == bytes);
  }
}

// A free slot counts the slots of its run, and the store-wide passes step over the run by that
// count. Every record of one slot of every sample store with records behind it, freed with a count
// of 127 (a free run over the rest of the store): the run ends at the record behind it, which the
// passes then reach as the load did, every record behind is held, the notice names the free slot,
// and the save writes its count cut. A sound run of two free slots is no damage.
TEST(LoadProof, AFreeRunThatCountsOverARecordEndsAtIt) {
  int checked = 0;
  EachSoundSample([&](const StoreFile& f, const BinManager&, const std::map<int, std::string>& all) {
    for (const auto& [n, bytes] : all) {
      if (bytes.size() != kSlotBytes || !all.count(n + 1)) continue;
      SCOPED_TRACE(f.name + " nr " + std::to_string(n));
      std::string damaged = f.bytes;
      damaged[size_t(n) * kSlotBytes] = 127;
      damaged[size_t(n) * kSlotBytes + 2] = damaged[size_t(n) * kSlotBytes + 3] = 0;
      BinManager s;
      ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
      EXPECT_EQ(s.Damage().freeRunCut, std::vector<int>{n}) << s.LoadNotice();
      EXPECT_NE(s.LoadNotice().find("Wolne sloty"), std::string::npos) << s.LoadNotice();
      // A pass as the store-wide commands walk: each slot stepped by its count, free ones too.
      const std::set<int> walked = testing_support::RecordsWalkedByCounts(s);
      for (const auto& [m, b] : all) {
        if (m == n) continue;
        EXPECT_TRUE(walked.count(m)) << "record nr " << m << " hidden from the passes";
      }
      std::string expected = damaged;
      expected[size_t(n) * kSlotBytes] = 1;
      EXPECT_TRUE(s.SaveToBytes() == expected) << "the cut count alone differs from the file";
      ++checked;
    }
  });
  EXPECT_GT(checked, 20);
  // A run of two free slots as a store frees a record of two: sound.
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  const std::map<int, std::string> all = [&] {
    BinManager s;
    s.LoadFromBytes(f.bytes.data(), f.bytes.size());
    return Records(s);
  }();
  for (const auto& [n, bytes] : all) {
    if (bytes.size() != 2 * kSlotBytes) continue;
    std::string freed = f.bytes;
    for (size_t k = 0; k < 2 * kSlotBytes; ++k) freed[size_t(n) * kSlotBytes + k] = 0;
    freed[size_t(n) * kSlotBytes] = 2;
    CurrentStoreScope keep;
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(freed.data(), freed.size()), VsfLoad::Loaded);
    EXPECT_TRUE(s.Damage().freeRunCut.empty()) << s.LoadNotice();
    EXPECT_TRUE(s.SaveToBytes() == freed);
    break;
  }
}

// A free run at the end of a file that counts past its last whole slot, the file ending inside a
// slot: the run ends at the file's last whole slot, so that it covers neither the partial slot nor
// the records appended behind it; saved and read back, the store holds them all and tells nothing
// of a free run again.
TEST(LoadProof, AFreeRunEndsAtTheFilesLastWholeSlot) {
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  ASSERT_TRUE(Current(f));
  for (const bool partial : {false, true}) {
    SCOPED_TRACE(partial ? "a partial slot behind" : "whole slots");
    // A free slot behind the sample's records, counting forty.
    std::string damaged = f.bytes;
    const size_t last = damaged.size() / kSlotBytes;
    damaged += std::string(kSlotBytes, '\0');
    damaged[last * kSlotBytes] = 40;
    if (partial) damaged += std::string("\x01\x00\x01\x40", 4) + std::string(41, 'x');
    CurrentStoreScope keep;
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
    EXPECT_EQ(s.Damage().freeRunCut, std::vector<int>{int(last)}) << s.LoadNotice();
    EXPECT_TRUE(s.Damage().cut.empty()) << s.LoadNotice();
    CurrentStore = &s;
    std::vector<int> made;
    for (int k = 0; k < 3; ++k) made.push_back(SlotOf(s.Allocate(0x4001, 1, false)));
    const std::string saved = s.SaveToBytes();
    BinManager back;
    ASSERT_EQ(back.LoadFromBytes(saved.data(), saved.size()), VsfLoad::Loaded);
    EXPECT_TRUE(back.Damage().freeRunCut.empty()) << back.LoadNotice();
    for (int n : made) EXPECT_TRUE(testing_support::HoldsRecord(back, n)) << "record nr " << n;
  }
}

// Every sample store is sound: it opens with no notice and nothing set aside.
TEST(LoadProof, EverySampleStoreOpensWithNoNotice) {
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    SCOPED_TRACE(f.name);
    CurrentStoreScope keep;
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
    EXPECT_EQ(s.LoadNotice(), "");
    EXPECT_TRUE(s.Damage().wrongLinkKind.empty());
  }
}

// A kind no record has, anywhere in the store: named, kept, the records behind it read.
TEST(LoadProof, AnUnknownKindIsToldAndKept) {
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  CurrentStoreScope keep;
  BinManager sound;
  ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
  const std::map<int, std::string> all = Records(sound);
  int n = 0;
  for (const auto& [m, b] : all)
    if (!n && b.size() == kSlotBytes && m > 5) n = m;
  ASSERT_GT(n, 0);
  std::string damaged = f.bytes;
  damaged[size_t(n) * kSlotBytes + 3] = char(0xF3);
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
  EXPECT_EQ(s.Damage().unknownKind, std::vector<int>{n}) << s.LoadNotice();
  EXPECT_NE(s.LoadNotice().find(std::string("nieznanego rodzaju: nr "_cp) + std::to_string(n)), std::string::npos);
  EXPECT_TRUE(s.SaveToBytes() == damaged) << "not saved back as read";
}

// A point object whose kind was damaged into the header's, its value a version and its end 2 zero
// (so the bytes read as a header with no coordinate system): no store is appended there, so it is
// neither freed nor are the links behind it moved; it is named.
TEST(LoadProof, ARecordThatReadsLikeAnAppendedHeaderIsNoneUnlessItsLinksSaySo) {
  int checked = 0;
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    if (!Current(f)) continue;
    CurrentStoreScope keep;
    BinManager sound;
    ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
    std::vector<int> objects;
    testing_support::EachStoreRecord(sound, [&](int n, const VsfRecord* r) {
      if (r->count == 1 && r->Group() >= 8 && n + 2 < sound.SlotCount()) objects.push_back(n);
    });
    for (int n : objects) {
      SCOPED_TRACE(f.name + " nr " + std::to_string(n));
      std::string damaged = f.bytes;
      const size_t at = size_t(n) * kSlotBytes;
      damaged[at + 2] = 1, damaged[at + 3] = 0;
      SetU32(damaged, at + 8, 16);
      for (int k = 56; k < 64; ++k) damaged[at + size_t(k)] = 0;
      BinManager s;
      ASSERT_EQ(s.LoadFromBytes(damaged.data(), damaged.size()), VsfLoad::Loaded);
      EXPECT_EQ(s.Damage().headerKind, std::vector<int>{n}) << s.LoadNotice();
      EXPECT_TRUE(s.SaveToBytes() == damaged) << "not saved back as read";
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

// A file that ends inside a slot whose bytes read as a record with an end link: the records a
// command appends leave that slot free in the store (no record, no pass sees its bytes), take
// neither it nor the slot its link names, and the save writes its bytes where they stood.
TEST(LoadProof, APartialSlotNeverBecomesARecord) {
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  CurrentStoreScope keep;
  BinManager sound;
  ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
  int track = 0;
  testing_support::EachStoreRecord(sound, [&](int n, const VsfRecord* r) {
    if (!track && r->count == 1 && r->Group() == 4) track = n;
  });
  ASSERT_GT(track, 0);
  // The track's first 40 bytes as a partial slot behind the file, its end 2 naming two slots on.
  const int tail = sound.SlotCount();
  std::string partial = f.bytes.substr(size_t(track) * kSlotBytes, 40);
  SetU32(partial, 16, uint32_t(tail + 2) * kSlotBytes);
  const std::string file = f.bytes + partial;
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(file.data(), file.size()), VsfLoad::Loaded);
  CurrentStore = &s;
  std::set<int> made;
  for (int i = 0; i < 6; ++i) made.insert(SlotOf(s.Allocate(0x4001, 1, false)));
  EXPECT_EQ(made.count(tail), 0u);
  EXPECT_EQ(made.count(tail + 2), 0u) << "a new record took the slot the partial slot's link names";
  EXPECT_FALSE(testing_support::HoldsRecord(s, tail));
  EXPECT_EQ(s.ReadSlotAt(tail)->kind, kKindFree);
  const std::string saved = s.SaveToBytes();
  EXPECT_TRUE(saved.substr(size_t(tail) * kSlotBytes, partial.size()) == partial);
}

}  // namespace load_proof_test
