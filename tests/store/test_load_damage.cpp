// The load of a damaged store: every kind of damage it can see is counted and told once, no byte
// read is changed, and a save with no edit writes back what was read. The damage is generated
// over the sample stores: every link word of every record (from the one link table) cleared,
// naming its own record, the header slot, a slot past the end, closing a ring of two or of three
// records, left one-sided; and every cut inside the last two records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Linktable.h"
#include "store/Upgrade.h"
#include "support/DamagedSamples.h"
#include "support/LinkDamage.h"
#include "support/TestSupport.h"

using namespace store;

namespace load_damage_test {

using testing_support::SampleStoreFile;
using testing_support::StoreFile;

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(bytes[at + size_t(k)]);
  return v;
}
void SetU32(std::string& bytes, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(v >> (8 * k));
}
int32_t HeaderVersion(const std::string& bytes) { return int32_t(U32(bytes, 8)); }

// A link word of the sound store: its record, the slot of the record holding it, the offset
// there, its role and its place in the file.
struct StoreWord {
  int record;
  int part;
  int offset;
  LinkRole role;
  size_t at;  // byte offset in the file
  uint32_t value;
  uint16_t kind;
};

// Every link word of the sound store (the link table on the store as loaded) that lies inside the
// file's whole slots.
std::vector<StoreWord> LinkWords(const std::string& bytes) {
  std::vector<StoreWord> out;
  BinManager s;
  if (s.LoadFromBytes(bytes.data(), bytes.size()) != VsfLoad::Loaded) return out;
  const size_t slots = bytes.size() / kSlotBytes;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    for (const LinkField& f : LinkFieldsOf(r)) {
      const size_t at = (size_t(n) + size_t(f.slot)) * kSlotBytes + size_t(f.offset);
      if ((size_t(n) + size_t(f.slot)) >= slots) continue;
      const uint32_t value = U32(bytes, at);
      // A turnout's type is a built-in code where its top byte is 0xFF: no link.
      if (f.slot == 1 && f.offset == 108 && (value >> 24) == 0xFF) continue;
      out.push_back({n, f.slot, f.offset, f.role, at, value, r->kind});
    }
  });
  return out;
}

// A damaged copy of a sample store and whether the damage is of a kind the load must see.
struct Variant {
  std::string label;
  std::string bytes;
  bool visible;
  bool endWord = false;  // an end link was damaged
};

// The end links of record n in the file that name another record: (byte offset, value).
std::vector<std::pair<size_t, uint32_t>> EndLinksOf(const std::vector<StoreWord>& words, int n) {
  std::vector<std::pair<size_t, uint32_t>> out;
  for (const StoreWord& w : words)
    if (w.record == n && w.role == LinkRole::End && w.value >= kSlotBytes && int(w.value / kSlotBytes) != n &&
        !(w.part == 1 && w.offset == 12))
      out.push_back({w.at, w.value});
  return out;
}

// Whether some end link word of record `holder` names record `target`.
bool EndLinks(const std::vector<StoreWord>& words, int holder, int target) {
  for (const StoreWord& w : words)
    if (w.record == holder && w.role == LinkRole::End && int(w.value / kSlotBytes) == target) return true;
  return false;
}

std::vector<Variant> LinkVariants(const StoreFile& f) {
  std::vector<Variant> out;
  const std::vector<StoreWord> words = LinkWords(f.bytes);
  const uint32_t slots = uint32_t(f.bytes.size() / kSlotBytes);
  auto add = [&](const StoreWord& w, const char* what, uint32_t value, bool visible) {
    if (value == w.value) return;
    Variant v{f.name + " record " + std::to_string(w.record) + " word " + std::to_string(w.part) + ":" +
                  std::to_string(w.offset) + " " + what,
              f.bytes, visible, w.role == LinkRole::End};
    SetU32(v.bytes, w.at, value);
    out.push_back(std::move(v));
  };
  for (const StoreWord& w : words) {
    // StoreWord 108 holds a link only with its low 7 bits clear: a code there makes it no link.
    const uint32_t code = w.offset == 108 ? 0 : w.value & 0x7F;
    const bool end = w.role == LinkRole::End && !(w.part == 1 && w.offset == 12);
    const int target = int(w.value / kSlotBytes);
    // A cleared end link leaves the joint known from the other side alone.
    add(w, "cleared", 0, end && w.value >= kSlotBytes && EndLinks(words, target, w.record));
    // (A turnout's second slot takes its profile link from the first where its own names no name
    // record: the repair of the current version at every load, told as such.)
    add(w, "to itself", uint32_t(w.record) * kSlotBytes + code, true);
    if (w.role == LinkRole::End || w.role == LinkRole::Base)
      add(w, "to the header", code ? code : 1, w.offset != 108);
    add(w, "past the end", (slots + 3) * kSlotBytes + code, true);
    if (!end || w.value < kSlotBytes) continue;
    // A ring of two: this end names the record the other end names. Of three: the record that
    // one names at its own other end.
    for (const auto& [at, other] : EndLinksOf(words, w.record)) {
      if (at == w.at) continue;
      add(w, "ring of two", other, true);
      for (const auto& [far, next] : EndLinksOf(words, int(other / kSlotBytes)))
        if (int(next / kSlotBytes) != w.record) add(w, "ring of three", next, true);
    }
    // One-sided: the target's end links that name this record are cleared.
    Variant one{f.name + " record " + std::to_string(w.record) + " word " + std::to_string(w.part) + ":" +
                    std::to_string(w.offset) + " one-sided",
                f.bytes, false, true};
    for (const StoreWord& back : words)
      if (back.record == target && back.role == LinkRole::End && int(back.value / kSlotBytes) == w.record) {
        SetU32(one.bytes, back.at, 0);
        one.visible = true;
      }
    if (one.visible) out.push_back(std::move(one));
  }
  return out;
}

// Every cut of the file at each byte of its last two records (the sound file's records from the
// one before the last). Visible when the cut leaves a record with slots past the end, or a link
// naming a slot past it.
std::vector<Variant> CutVariants(const StoreFile& f) {
  std::vector<Variant> out;
  BinManager s;
  if (s.LoadFromBytes(f.bytes.data(), f.bytes.size()) != VsfLoad::Loaded) return out;
  std::vector<int> firsts;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord*) { firsts.push_back(n); });
  if (firsts.size() < 2) return out;
  const std::vector<StoreWord> words = LinkWords(f.bytes);
  const size_t from = size_t(firsts[firsts.size() - 2]) * kSlotBytes;
  for (size_t end = from; end < f.bytes.size(); ++end) {
    const int64_t kept = int64_t(end / kSlotBytes);
    bool visible = false;
    testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
      if (n < kept && n + r->count > kept) visible = true;
    });
    for (const StoreWord& w : words)
      if (w.record < kept && int64_t(w.part) + w.record < kept && w.value >= kSlotBytes &&
          int64_t(w.value / kSlotBytes) >= kept)
        visible = true;
    out.push_back({f.name + " cut at " + std::to_string(end), f.bytes.substr(0, end), visible});
  }
  return out;
}

}  // namespace load_damage_test

using namespace load_damage_test;

TEST(LoadDamage, EveryVariantIsToldKeptAndSavedBackAsRead) {
  int variants = 0, told = 0;
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    const bool upgraded = HeaderVersion(f.bytes) != kVsfVersionCurrent;
    std::vector<Variant> all = LinkVariants(f);
    // The upgrade of an older file sets attached links anew (profiles, surfaces): there only the
    // damage of end links and cuts is left for the load to tell.
    if (upgraded)
      for (Variant& v : all)
        if (!v.endWord) v.visible = false;
    for (Variant& v : CutVariants(f)) all.push_back(std::move(v));
    for (const Variant& v : all) {
      ++variants;
      BinManager s;
      std::string error;
      ASSERT_EQ(s.LoadFromBytes(v.bytes.data(), v.bytes.size(), &error), VsfLoad::Loaded) << v.label << ": " << error;
      if (v.visible) {
        EXPECT_NE(s.LoadNotice(), "") << v.label;
        EXPECT_TRUE(s.Damage().Any()) << v.label;
      }
      if (!s.LoadNotice().empty()) ++told;
      // (The records the load could not prove where they were read.)
      const std::string image = testing_support::StoreFileImage(s);
      if (!upgraded) {
        // Every byte read is in memory as it was read.
        const size_t whole = v.bytes.size() / kSlotBytes * kSlotBytes;
        ASSERT_EQ(image.size(), whole) << v.label;
        for (size_t i = 0; i < whole; ++i)
          if (image[i] != v.bytes[i] && !testing_support::RepairedAtLoad(s, i)) {
            ADD_FAILURE() << v.label << ": byte " << i << " (slot " << i / kSlotBytes << ", offset " << i % kSlotBytes
                          << ") changed by the load";
            break;
          }
      }
      // A save with no edit writes back what was read (as memory holds it), the partial slot too.
      const std::string saved = s.SaveToBytes();
      if (!upgraded) {
        EXPECT_EQ(saved, image + v.bytes.substr(image.size())) << v.label;
      } else {
        // An upgrade that appended records took the partial slot into memory.
        EXPECT_EQ(saved.substr(0, image.size()), image) << v.label;
        EXPECT_LT(saved.size(), image.size() + kSlotBytes) << v.label;
      }
      // And reads back as it was loaded: the load changes nothing of what it wrote itself.
      BinManager back;
      ASSERT_EQ(back.LoadFromBytes(saved.data(), saved.size()), VsfLoad::Loaded) << v.label;
      const std::string again = testing_support::StoreFileImage(back);
      ASSERT_EQ(again.size(), image.size()) << v.label;
      for (size_t n = 0; n < image.size() / kSlotBytes; ++n)
        EXPECT_EQ(again.substr(n * kSlotBytes, kSlotBytes), image.substr(n * kSlotBytes, kSlotBytes))
            << v.label << ": slot " << n << " reads back otherwise";
      // Told alike, but for the repairs: made once, the second read finds none to make.
      EXPECT_TRUE(back.Damage().repaired.empty()) << v.label << ": " << back.LoadNotice();
      if (s.Damage().repaired.empty()) {
        EXPECT_EQ(back.LoadNotice(), s.LoadNotice()) << v.label;
      }
    }
  }
  EXPECT_GT(variants, 5000);
  EXPECT_GT(told, 1000);
}

TEST(LoadDamage, ALoadOfWhatALoadMadeChangesNothing) {
  // The repair of the current version brings a store to what it repairs no further: a damaged
  // store read, saved and read again is what the first read made of it.
  int checked = 0;
  std::vector<testing_support::DamagedVariant> all;
  {
    // The version-12 sample with the kind of slot 5 made a turnout template's: the slot behind it
    // is counted one by the upgrade and none by the repair of the track turnout it belongs to.
    testing_support::DamagedVariant v{"PRZYKLAD_V12.VSF 643=119", SampleStoreFile("PRZYKLAD_V12.VSF").bytes};
    v.bytes[643] = char(119);
    all.push_back(std::move(v));
    // Up to six bytes changed at once.
    testing_support::SplitMix mix{0x10AD0164};
    const auto& files = testing_support::SampleStoreFiles();
    for (int i = 0; i < 30000; ++i) {
      const StoreFile& f = files[mix.Below(uint32_t(files.size()))];
      testing_support::DamagedVariant v{f.name, f.bytes};
      const int changes = 1 + int(mix.Below(6));
      for (int k = 0; k < changes; ++k) {
        const size_t at = 128 + mix.Below(uint32_t(f.bytes.size() - 128));
        v.bytes[at] = char(mix.Below(256));
        v.label += " " + std::to_string(at) + "=" + std::to_string(uint8_t(v.bytes[at]));
      }
      all.push_back(std::move(v));
    }
  }
  for (const testing_support::DamagedVariant& v : all) {
    BinManager s;
    if (s.LoadFromBytes(v.bytes.data(), v.bytes.size()) != VsfLoad::Loaded) continue;
    const std::string image = testing_support::StoreImage(s);
    BinManager back;
    ASSERT_EQ(back.LoadFromBytes(image.data(), image.size()), VsfLoad::Loaded) << v.label;
    const std::string again = testing_support::StoreImage(back);
    ++checked;
    if (again == image) continue;
    ASSERT_EQ(again.size(), image.size()) << v.label;
    for (size_t i = 0; i < image.size(); ++i)
      if (again[i] != image[i]) {
        ADD_FAILURE() << v.label << ": slot " << i / kSlotBytes << " offset " << i % kSlotBytes << " reads back "
                      << int(uint8_t(again[i])) << " for " << int(uint8_t(image[i]));
        break;
      }
  }
  EXPECT_GT(checked, 1000);
}

TEST(LoadDamage, AStoreCutInItsLastRecordOpensToldAndSavesBackWhatWasRead) {
  // przyklad.vsf ends with a two-slot record in slots 69 and 70: cut inside its second slot, and
  // at the boundary between its slots.
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  ASSERT_EQ(f.bytes.size(), 9088u);
  testing_support::ScratchDir dir;
  for (size_t end : {size_t(9000), size_t(8960)}) {
    const std::string bytes = f.bytes.substr(0, end);
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded) << end;
    EXPECT_EQ(s.Damage().cut, std::vector<int>{69}) << end;
    if (end % kSlotBytes == 0) {
      EXPECT_EQ(s.SlotAt(69)->count, 2) << end;
    } else {
      // Cut inside its second slot, which the store keeps apart: the record is set aside whole.
      EXPECT_TRUE(s.IsUnprovenSlot(69)) << end;
      EXPECT_FALSE(testing_support::HoldsRecord(s, 69)) << end;
    }
    EXPECT_NE(s.LoadNotice().find(std::string("Rekordy ucięte na końcu pliku: nr 69"_cp)), std::string::npos)
        << end << ": " << s.LoadNotice();
    // "Zapisz zmiany" with no edit: the file as it was read, byte for byte.
    const auto file = dir / "cut.vsf";
    ASSERT_TRUE(s.SaveToFile(file)) << end;
    EXPECT_EQ(testing_support::ReadFile(file), bytes) << end;
    // Read from the file too, the partial slot is kept.
    BinManager fromFile;
    ASSERT_EQ(fromFile.LoadFromFile(file), VsfLoad::Loaded) << end;
    EXPECT_EQ(fromFile.SaveToBytes(), bytes) << end;
    EXPECT_EQ(fromFile.LoadNotice(), s.LoadNotice()) << end;
    // A record appended behind: the claimed slot stays free, the partial slot's bytes stand in it.
    const int slots = s.SlotCount();
    s.Allocate(0x4001, 1, false);
    const std::string grown = s.SaveToBytes();
    // Taken back (an undo of the append), the store saves what was read again.
    BinManager undone;
    ASSERT_EQ(undone.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded) << end;
    VsfRecord* made = undone.Allocate(0x4001, 1, false);
    std::memset(static_cast<void*>(made), 0, kSlotBytes);  // the undo puts its slot back, free
    ASSERT_TRUE(undone.TakeBackSlots(slots)) << end;
    EXPECT_EQ(undone.SaveToBytes(), bytes) << end;
    EXPECT_EQ(grown.substr(0, end), bytes) << end;
    EXPECT_EQ(grown.size() % kSlotBytes, 0u) << end;
    BinManager back;
    ASSERT_EQ(back.LoadFromBytes(grown.data(), grown.size()), VsfLoad::Loaded) << end;
    EXPECT_EQ(back.SaveToBytes(), grown) << end;
    EXPECT_EQ(back.SlotAt(69)->count, 2) << end;
  }
}

TEST(LoadDamage, EachKindIsCountedWithItsRecords) {
  // rozjazdy.vsf: tracks and turnouts of one layer, linked end to end.
  const StoreFile& f = SampleStoreFile("rozjazdy.vsf");
  const std::vector<StoreWord> words = LinkWords(f.bytes);
  // A record with both end links set to others of its layer, linked back from both.
  const StoreWord* e1 = nullptr;
  const StoreWord* e2 = nullptr;
  for (const StoreWord& w : words) {
    if (w.part != 0 || w.role != LinkRole::End || w.value < kSlotBytes) continue;
    if (w.offset == 12 && EndLinks(words, int(w.value / kSlotBytes), w.record)) {
      for (const StoreWord& o : words)
        if (o.record == w.record && o.part == 0 && o.offset == 16 && o.value >= kSlotBytes &&
            EndLinks(words, int(o.value / kSlotBytes), w.record))
          e1 = &w, e2 = &o;
    }
    if (e1) break;
  }
  ASSERT_TRUE(e1 && e2);
  const int n = e1->record, a = int(e1->value / kSlotBytes), b = int(e2->value / kSlotBytes);
  const uint32_t slots = uint32_t(f.bytes.size() / kSlotBytes);
  struct Row {
    const char* what;
    std::function<void(std::string&)> damage;
    std::function<const std::vector<int>&(const LoadDamage&)> records;
    std::vector<int> expected;
    std::string_view text;
  };
  auto links = [](LoadDamage::Links LoadDamage::*k) {
    return [k](const LoadDamage& d) -> const std::vector<int>& { return (d.*k).records; };
  };
  const Row rows[] = {
      {"to itself", [&](std::string& x) { SetU32(x, e1->at, uint32_t(n) * kSlotBytes); },
       links(&LoadDamage::self), {n}, "Łącza rekordów do nich samych: 1 (w rekordach nr "_cp},
      {"to the header", [&](std::string& x) { SetU32(x, e1->at, 1); }, links(&LoadDamage::header), {n},
       "Łącza do slotu nagłówka: 1 (w rekordach nr "_cp},
      {"past the end", [&](std::string& x) { SetU32(x, e1->at, (slots + 9) * kSlotBytes); },
       links(&LoadDamage::pastEnd), {n}, "w tym za końcem pliku: 1"_cp},
      {"to an empty slot", [&](std::string& x) { x += std::string(kSlotBytes, '\0'); SetU32(x, e1->at, slots * kSlotBytes); },
       links(&LoadDamage::emptySlot), {n}, "Łącza do slotów bez rekordu: 1 (w rekordach nr "_cp},
      // End 1 names the record end 2 names: the end lies nowhere near it.
      {"ring of two", [&](std::string& x) { SetU32(x, e1->at, e2->value); }, links(&LoadDamage::ring), {n},
       "pierścień dwóch lub trzech rekordów bez złącza: nr "_cp},
      // The neighbour at end 1 no longer names this record: the link stands on one side.
      {"one-sided", [&](std::string& x) {
         for (const StoreWord& w : words)
           if (w.record == a && w.role == LinkRole::End && int(w.value / kSlotBytes) == n) SetU32(x, w.at, 0);
       },
       links(&LoadDamage::oneSided), {n}, "Złącza połączone tylko z jednej strony: 1 (w rekordach nr "_cp},
      {"header kind", [&](std::string& x) { x[size_t(b) * kSlotBytes + 2] = 1, x[size_t(b) * kSlotBytes + 3] = 0; },
       [](const LoadDamage& d) -> const std::vector<int>& { return d.headerKind; }, {b},
       "rodzaju nagłówka w środku pliku (zachowane): nr "_cp},
  };
  for (const Row& row : rows) {
    std::string bytes = f.bytes;
    row.damage(bytes);
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded) << row.what;
    EXPECT_EQ(row.records(s.Damage()), row.expected) << row.what << ": " << s.LoadNotice();
    EXPECT_NE(s.LoadNotice().find(row.text), std::string::npos)
        << row.what << ": " << s.LoadNotice();
    // Told once: the text begins once.
    EXPECT_EQ(s.LoadNotice().find("Plik jest uszkodzony."), 0u) << row.what;
    EXPECT_EQ(s.LoadNotice().find("Plik jest uszkodzony.", 1), std::string::npos) << row.what;
    // Kept as read.
    EXPECT_EQ(s.SaveToBytes(), bytes) << row.what;
  }
}

TEST(LoadDamage, ARecordOfTheHeadersKindInTheMiddleIsKeptAndLinksStayPut) {
  // Each record of each current-version sample store given the header's kind: no appended store
  // begins there, so nothing is freed, relocated or shifted.
  int checked = 0;
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    if (HeaderVersion(f.bytes) != kVsfVersionCurrent) continue;
    BinManager sound;
    ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
    std::vector<int> firsts;
    testing_support::EachStoreRecord(sound, [&](int n, const VsfRecord* r) {
      if (r->count == 1) firsts.push_back(n);
    });
    for (int n : firsts) {
      std::string bytes = f.bytes;
      bytes[size_t(n) * kSlotBytes + 2] = 1;
      bytes[size_t(n) * kSlotBytes + 3] = 0;
      BinManager s;
      ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
      EXPECT_EQ(s.SaveToBytes(), bytes) << f.name << " slot " << n;
      EXPECT_EQ(s.Damage().headerKind, std::vector<int>{n}) << f.name << " slot " << n;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  // A real appended store is joined still: the store's own header appended behind it.
  const StoreFile& f = SampleStoreFile("rozjazdy.vsf");
  const std::string joined = f.bytes + f.bytes;
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(joined.data(), joined.size()), VsfLoad::Loaded);
  const int boundary = int(f.bytes.size() / kSlotBytes);
  EXPECT_EQ(s.SlotAt(boundary)->kind, kKindFree);
  EXPECT_TRUE(s.Damage().headerKind.empty()) << s.LoadNotice();
}

TEST(LoadDamage, EveryGeneratedLinkDamageThatBreaksALinkRuleIsTold) {
  // Every variant of the generator the damaged-store table of the editor samples (every link word
  // of every record of every sample store, seven ways), each one: the damage a reader of the bytes
  // can see (a joint of two lines named back by another end or not at all, a link to itself, to
  // the header slot, past the end, to a slot without a record) is told at opening, and a file of
  // the current version is held as read but for the repairs the notice names.
  const std::vector<testing_support::LinkDamageVariant> all =
      testing_support::SampleLinkDamage([](size_t) { return true; });
  std::map<std::string, int> visible;
  for (const testing_support::LinkDamageVariant& m : all) {
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(m.variant.bytes.data(), m.variant.bytes.size()), VsfLoad::Loaded) << m.variant.label;
    if (m.visible) {
      ++visible[testing_support::LinkDamageName(m.kind)];
      EXPECT_NE(s.LoadNotice(), "") << m.variant.label << ": the damage is not told";
    }
    if (m.fromFile) {
      const size_t at = testing_support::FirstByteNotAsRead(s, m.variant.bytes);
      EXPECT_EQ(at, std::string::npos) << m.variant.label << ": slot " << at / kSlotBytes << " offset "
                                       << at % kSlotBytes << " changed by the load; " << s.LoadNotice();
    }
  }
  // Every kind of damage is among those the load must tell.
  for (testing_support::LinkDamageKind k : testing_support::kLinkDamageKinds)
    EXPECT_GT(visible[testing_support::LinkDamageName(k)], 100) << testing_support::LinkDamageName(k);
  // The sample stores themselves are sound: none opens with a notice.
  for (const StoreFile& f : testing_support::SampleStoreFiles()) {
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded) << f.name;
    EXPECT_EQ(s.LoadNotice(), "") << f.name;
  }
}

TEST(LoadDamage, AJointOfTwoLinesIsNamedBackByTheEndItNames) {
  // rozjazdy.vsf: two tracks joined end to end. The first names the second's end 1 (code 0); the
  // second's end 1 is turned to name the first's other end, as a ring of two does: the second
  // still names the first, but not the end that names it, so the joint stands on one side.
  const StoreFile& f = SampleStoreFile("rozjazdy.vsf");
  const std::vector<StoreWord> words = LinkWords(f.bytes);
  const StoreWord* a = nullptr;
  const StoreWord* back = nullptr;
  for (const StoreWord& w : words) {
    if (a || w.part != 0 || w.role != LinkRole::End || w.value < kSlotBytes || (w.kind & 0xF000) != 0x4000) continue;
    for (const StoreWord& o : words)
      if (o.record == int(w.value / kSlotBytes) && o.part == 0 && o.role == LinkRole::End &&
          o.offset == ((w.value & 0x7F) ? 16 : 12) &&
          o.value == uint32_t(w.record) * kSlotBytes + (w.offset == 16 ? 1 : 0))
        a = &w, back = &o;
  }
  ASSERT_TRUE(a && back);
  std::string bytes = f.bytes;
  SetU32(bytes, back->at, back->value ^ 1);  // the other end of the same record
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  EXPECT_NE(s.LoadNotice().find(std::string("Złącza połączone tylko z jednej strony: "_cp)), std::string::npos)
      << s.LoadNotice();
  EXPECT_EQ(s.SaveToBytes(), bytes);
}

TEST(LoadDamage, TheRepairOfTheCurrentVersionIsToldAndDoneOnce) {
  // A turnout's profile link in its second slot named its own record: the repair of version 16
  // takes the first slot's link, and the load names the record it put right. Saved and read
  // again, there is nothing more to repair or to tell.
  const StoreFile& f = SampleStoreFile("przyklad.vsf");
  BinManager sound;
  ASSERT_EQ(sound.LoadFromBytes(f.bytes.data(), f.bytes.size()), VsfLoad::Loaded);
  int turnout = 0;
  testing_support::EachStoreRecord(sound, [&](int n, const VsfRecord* r) {
    if (!turnout && r->count == 2 && (r->kind & 0xF018) == 0x4010) turnout = n;
  });
  ASSERT_GT(turnout, 0);
  std::string bytes = f.bytes;
  const size_t at = size_t(turnout + 1) * kSlotBytes + 84;
  SetU32(bytes, at, uint32_t(turnout) * kSlotBytes);
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  EXPECT_EQ(s.Damage().repaired, std::vector<int>{turnout});
  EXPECT_NE(s.LoadNotice().find(std::string("Rekordy poprawione przy wczytaniu"_cp) +
                                " (zapis zapisze je poprawione): nr " + std::to_string(turnout) + "."),
            std::string::npos)
      << s.LoadNotice();
  EXPECT_EQ(s.ReadSlotAt(turnout + 1)->word84.Get(), s.ReadSlotAt(turnout)->word84.Get());
  EXPECT_EQ(testing_support::FirstByteNotAsRead(s, bytes), std::string::npos);
  // The save writes what was read but the repaired word.
  const std::string saved = s.SaveToBytes();
  std::string expected = bytes;
  SetU32(expected, at, U32(bytes, size_t(turnout) * kSlotBytes + 84));
  EXPECT_TRUE(saved == expected);
  BinManager again;
  ASSERT_EQ(again.LoadFromBytes(saved.data(), saved.size()), VsfLoad::Loaded);
  EXPECT_EQ(again.LoadNotice(), "");
  EXPECT_EQ(again.SaveToBytes(), saved);
}
