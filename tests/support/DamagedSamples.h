#pragma once
// The sample's stores damaged as files get damaged: cut short at every slot, and with single
// bytes changed (a fixed seed); and what the damaged-store checks compare: the records of a store,
// its bytes, and the link words that name a slot holding no record.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/Binman.h"
#include "store/Linktable.h"
#include "support/TestSupport.h"

namespace testing_support {

struct StoreFile {
  std::string name;
  std::string bytes;
};

// Every VSF file of sample/vsfdata, by name.
inline const std::vector<StoreFile>& SampleStoreFiles() {
  static const std::vector<StoreFile> files = [] {
    std::vector<StoreFile> out;
    for (const auto& e : std::filesystem::directory_iterator(SourceDir() / "sample" / "vsfdata")) {
      std::string name = e.path().filename().string();
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      if (e.is_regular_file() && ext == ".vsf") out.push_back({name, ReadFile(e.path())});
    }
    std::sort(out.begin(), out.end(), [](const StoreFile& a, const StoreFile& b) { return a.name < b.name; });
    return out;
  }();
  return files;
}

struct DamagedVariant {
  std::string label;  // "rozjazdy.vsf cut at 896", "przyklad.vsf byte 1234 = 0x5a"
  std::string bytes;
};

// The sample store of that name; none, an empty file (which no load takes), when there is none.
inline const StoreFile& SampleStoreFile(const std::string& name) {
  for (const StoreFile& f : SampleStoreFiles())
    if (f.name == name) return f;
  static const StoreFile none;
  return none;
}

// Each sample store cut after every whole slot from the first record on (a cut inside a slot
// loads as the cut before it: the load keeps whole slots).
inline std::vector<DamagedVariant> SampleCuts() {
  std::vector<DamagedVariant> out;
  for (const StoreFile& f : SampleStoreFiles())
    for (size_t end = 2 * 128; end < f.bytes.size(); end += 128)
      out.push_back({f.name + " cut at " + std::to_string(end), f.bytes.substr(0, end)});
  return out;
}

// Each sample store cut inside every slot from the first record on: after its count, its count and
// kind, its first word, its first points, half of it and all but its last byte. With the cuts at
// every slot boundary (SampleCuts) these are the cuts of the generated table.
inline std::vector<DamagedVariant> SampleCutsInsideSlots() {
  std::vector<DamagedVariant> out;
  for (const StoreFile& f : SampleStoreFiles())
    for (size_t slot = 128; slot + 128 <= f.bytes.size(); slot += 128)
      for (const size_t inside : {size_t(1), size_t(3), size_t(4), size_t(20), size_t(64), size_t(127)})
        out.push_back({f.name + " cut at " + std::to_string(slot + inside), f.bytes.substr(0, slot + inside)});
  return out;
}

// A sample store with one word of one record damaged: the store, the record, and the bytes.
struct WordDamage {
  DamagedVariant variant;
  int record = 0;
};

// Every word of every slot of every record of every sample store (the record's walk as the store
// reads it), damaged two ways: all bits set (a count of -1 and a kind no record has, in the first
// word), and a value that reads as sound where it stands (the first word: the count 127, the kind
// kept; every other word: a link to the slot two behind the record, end 2). Those whose running
// number `keep` takes.
template <typename Keep>
std::vector<WordDamage> SampleWordDamage(Keep keep) {
  std::vector<WordDamage> out;
  size_t number = 0;
  for (const StoreFile& f : SampleStoreFiles()) {
    store::CurrentStoreScope scope;
    store::BinManager s;
    if (s.LoadFromBytes(f.bytes.data(), f.bytes.size()) != store::VsfLoad::Loaded) continue;
    const size_t whole = f.bytes.size() / store::kSlotBytes;
    std::vector<std::pair<int, int>> records;  // first slot, slots
    EachStoreRecord(s, [&](int n, const store::VsfRecord* r) { records.push_back({n, std::max<int>(r->count, 1)}); });
    for (const auto& [n, size] : records)
      for (int part = 0; part < size && size_t(n + part) < whole; ++part)
        for (int word = 0; word < 32; ++word)
          for (int way = 0; way < 2; ++way) {
            if (!keep(number++)) continue;
            const size_t at = size_t(n + part) * store::kSlotBytes + size_t(word) * 4;
            uint32_t v = 0xFFFFFFFFu;
            if (way == 1) {
              const uint32_t was = uint32_t(uint8_t(f.bytes[at])) | uint32_t(uint8_t(f.bytes[at + 1])) << 8 |
                                   uint32_t(uint8_t(f.bytes[at + 2])) << 16 | uint32_t(uint8_t(f.bytes[at + 3])) << 24;
              v = word == 0 ? (was & ~0xFFu) | 0x7Fu : uint32_t(n + 2) * store::kSlotBytes + 1;
            }
            WordDamage d{{f.name + " nr " + std::to_string(n) + " +" + std::to_string(part * 128 + word * 4) + " = " +
                              std::to_string(v),
                          f.bytes},
                         n};
            for (int k = 0; k < 4; ++k) d.variant.bytes[at + size_t(k)] = char(v >> (8 * k));
            if (d.variant.bytes == f.bytes) continue;
            out.push_back(std::move(d));
          }
  }
  return out;
}

// A small generator of its own, so that the variants are the same on every library.
struct SplitMix {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }
};

// `count` sample stores with one byte changed each, past the header (a changed header is
// refused or read as another version, which the upgrade tests cover), drawn from `seed`.
inline std::vector<DamagedVariant> SampleByteChanges(int count, uint64_t seed) {
  const std::vector<StoreFile>& files = SampleStoreFiles();
  std::vector<DamagedVariant> out;
  SplitMix mix{seed};
  while (int(out.size()) < count) {
    const StoreFile& f = files[mix.Below(uint32_t(files.size()))];
    if (f.bytes.size() <= 256) continue;
    const size_t at = 128 + mix.Below(uint32_t(f.bytes.size() - 128));
    const char value = char(mix.Below(256));
    if (f.bytes[at] == value) continue;
    DamagedVariant v{f.name + " byte " + std::to_string(at) + " = " + std::to_string(uint8_t(value)), f.bytes};
    v.bytes[at] = value;
    out.push_back(std::move(v));
  }
  return out;
}

// Whether slot n of the store holds the first slot of a record.
inline bool HoldsRecord(const store::BinManager& s, int64_t n) {
  const store::VsfRecord* t = n >= 1 && n < s.SlotCount() ? s.ReadSlotAt(n) : nullptr;
  return t && t->kind != store::kKindFree && t->count >= 1;
}

// A link word that names a slot without a record: the record holding it (its first slot), the
// word's slot inside the record and offset, and the word.
struct DanglingLink {
  int holder, part, offset;
  uint32_t word;
  bool operator<(const DanglingLink& o) const {
    return std::tie(holder, part, offset, word) < std::tie(o.holder, o.part, o.offset, o.word);
  }
  bool operator==(const DanglingLink& o) const = default;
};

// Calls visit(first slot, record) for each record of the store, walked as the passes walk them.
template <typename Visit>
void EachStoreRecord(const store::BinManager& s, Visit visit) {
  for (int n = 1; n < s.SlotCount();) {
    const store::VsfRecord* r = s.ReadSlotAt(n);
    if (!r) break;
    if (r->kind != store::kKindFree && r->count >= 1) visit(n, r);
    n += r->count > 1 ? r->count : 1;
  }
}

// Every link word of the store (over the one link table) naming a slot that holds no record.
inline std::vector<DanglingLink> DanglingLinks(store::BinManager& s) {
  std::vector<DanglingLink> out;
  store::CurrentStoreScope keep;
  store::CurrentStore = &s;
  store::SlotLog* const was = s.LogSlots(nullptr);
  EachStoreRecord(s, [&](int n, const store::VsfRecord* r) {
    store::VsfRecord* rw = const_cast<store::VsfRecord*>(r);
    store::EachLink(rw, [&](store::VsfRecord* slot, int offset, store::LinkRole) {
      const uint32_t word = slot->U32At(offset);
      if (!HoldsRecord(s, word / store::kSlotBytes)) out.push_back({n, int(slot - rw), offset, word});
    });
  });
  s.LogSlots(was);
  std::sort(out.begin(), out.end());
  return out;
}

// The store's slots 0 to SlotCount() - 1, byte for byte.
inline std::string StoreImage(const store::BinManager& s) {
  std::string out;
  out.reserve(size_t(s.SlotCount()) * store::kSlotBytes);
  for (int n = 0; n < s.SlotCount(); ++n) {
    const store::VsfRecord* r = s.ReadSlotAt(n);
    if (!r) break;
    out.append(reinterpret_cast<const char*>(r), store::kSlotBytes);
  }
  return out;
}

// The store's slots as a save writes them: the slots in memory, and the records the load could not
// prove put back where they were read (a partial slot the file ended with left out).
inline std::string StoreFileImage(const store::BinManager& s) {
  std::string out = s.SaveToBytes();
  out.resize(std::min(out.size(), size_t(s.SlotCount()) * store::kSlotBytes));
  return out;
}

// Each record by its first slot: the bytes of all its slots. A record cut at the store's end has
// the slots it counts past the end all the same (reserved and zero; counted, still zero, once a
// record is appended behind them), so that it reads alike before and after an append.
inline std::map<int, std::string> StoreRecords(const store::BinManager& s) {
  std::map<int, std::string> out;
  EachStoreRecord(s, [&](int n, const store::VsfRecord* r) {
    std::string& bytes = out[n];
    for (int k = 0; k < std::max<int>(r->count, 1); ++k) {
      const store::VsfRecord* slot = s.ReadSlotAt(int64_t(n) + k);
      if (!slot) break;
      bytes.append(reinterpret_cast<const char*>(slot), store::kSlotBytes);
    }
  });
  return out;
}

// The first slots of the records a store-wide pass reaches as the commands step: each slot by its
// count (a free run by its count too), a record where the count is one or more and the kind is one.
inline std::set<int> RecordsWalkedByCounts(const store::BinManager& s) {
  std::set<int> walked;
  for (int m = 1; m < s.SlotCount();) {
    const store::VsfRecord* r = s.ReadSlotAt(m);
    if (!r) break;
    if (r->count >= 1 && r->kind != store::kKindFree) walked.insert(m);
    m += r->count > 1 ? r->count : 1;
  }
  return walked;
}

// Whether byte `at` of a store's image is one that the load's repair of the current version may
// have written where the file held another: it lies in a record the load tells as repaired
// (LoadDamage::repaired) or in the slot behind one, and in a word that repair writes on a file of
// that version: a turnout's profile link in its second slot (taken from the first slot where it
// names no name record), a direction line's name and base links (the name taken as base), a
// curve's kind (its side bit, from the points).
inline bool RepairedAtLoad(const store::BinManager& s, size_t at) {
  const int64_t slot = int64_t(at / store::kSlotBytes);
  const int offset = int(at % store::kSlotBytes);
  const std::vector<int>& repaired = s.Damage().repaired;
  int64_t first = -1;
  for (int n : repaired)
    if (n == slot || n + 1 == slot) first = n;
  if (first < 0) return false;
  const store::VsfRecord* r = s.ReadSlotAt(first);
  if (!r) return false;
  if (slot == first + 1) return offset >= 84 && offset < 88 && r->count == 2 && (r->kind & 0xF018) == 0x4010;
  if (r->Layer() == 0x70 && ((offset >= 4 && offset < 8) || (offset >= 68 && offset < 72))) return true;
  return offset == 2 && store::HasCurveGeometry(r);
}

// The first byte of the file's whole slots that a store loaded from a file of the current version
// holds otherwise, the repairs the load tells (RepairedAtLoad) left aside; npos when it holds
// them all as read.
inline size_t FirstByteNotAsRead(const store::BinManager& s, const std::string& file) {
  const std::string image = StoreFileImage(s);
  const size_t whole = file.size() / store::kSlotBytes * store::kSlotBytes;
  if (image.size() != whole) return std::min(image.size(), whole);
  for (size_t i = 0; i < whole; ++i)
    if (image[i] != file[i] && !RepairedAtLoad(s, i)) return i;
  return std::string::npos;
}

}  // namespace testing_support
