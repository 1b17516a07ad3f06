// Damaged sample stores through a command: the input picks a sample store, damages it (any byte,
// a word, a record's count or kind, a link word pointed anywhere, several at once, a cut at any
// byte), loads it, runs one store-wide command or geometry tool on it, saves and reads it back.
// What must hold whatever the damage:
// - every record a plain walk of the file's first slots finds (stepping over a free slot alone,
//   whatever its count) is in the store, or the notice at opening names it;
// - a record the load could not prove is saved as the file held it, whatever the command did;
// - no slot that a link of the file names without a record, nor one of an unproven record or one
//   its links name, holds a record the command made;
// - no joint known from both of its records is opened;
// - a command whose result says it changed nothing changed no byte;
// - a save with no edit writes the file's bytes (a file of the current version, its repairs at
//   load aside), and what a save writes reads back as the store held it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "editor/Addobject.h"
#include "editor/Cellops.h"
#include "editor/Faultsearch.h"
#include "editor/Gradeline.h"
#include "editor/Groupmemory.h"
#include "editor/Naming.h"
#include "editor/Segmentedit.h"
#include "editor/Storeops.h"
#include "editor/Turnouts.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Linktable.h"
#include "support/DamagedSamples.h"

using store::VsfRecord;

namespace {

// The input read as a stream of bytes; past its end, zeros.
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24; }
  uint32_t Below(uint32_t n) { return n ? (Byte() << 8 | Byte()) % n : 0; }
};

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4 && at + size_t(k) < b.size(); ++k) b[at + size_t(k)] = char(v >> (8 * k));
}

// The file damaged as the input says; the header slot is left as it is (a damaged header is the
// upgrade's to refuse or read, and the store tests hold it).
std::string Damage(const std::string& sound, Reader& in) {
  std::string b = sound;
  const int damages = 1 + int(in.Byte() % 4);
  for (int d = 0; d < damages && b.size() > 2 * store::kSlotBytes; ++d) {
    const uint32_t slots = uint32_t(b.size() / store::kSlotBytes);
    const uint32_t slot = 1 + in.Below(slots - 1);
    const size_t first = size_t(slot) * store::kSlotBytes;
    switch (in.Byte() % 7) {
      case 0:  // any byte
        b[first + in.Below(store::kSlotBytes)] = char(in.Byte());
        break;
      case 1:  // any word
        Put32(b, first + 4 * in.Below(32), in.Word());
        break;
      case 2:  // the count
        b[first] = char(in.Byte());
        break;
      case 3:  // the kind
        b[first + 2] = char(in.Byte()), b[first + 3] = char(in.Byte());
        break;
      case 4:  // a word pointed at a slot of the store or near it, with an end code
        Put32(b, first + 4 * in.Below(32), in.Below(slots + 8) * store::kSlotBytes + (in.Byte() & 3));
        break;
      case 5:  // the end links, the name and the base link, cleared
        Put32(b, first + 4 * (1 + in.Below(4)), 0);
        break;
      default:  // a cut at any byte behind the header
        b.resize(std::max<size_t>(store::kSlotBytes, first + in.Below(store::kSlotBytes)));
        break;
    }
  }
  return b;
}

// What a command tells: its line, and whether it says nothing was changed.
struct Told {
  std::string line;
  bool nothing = false;
};

Told FromTool(const editor::ToolOutcome& o) { return {o.Refused() ? o.refusal : o.caption, o.Refused()}; }
Told FromGeometry(const editor::GeometryOutcome& o) {
  return {o.caption ? *o.caption : (o.refusal ? *o.refusal : std::string()), !o.changed};
}

// The first record of the store (from slot `from` on, wrapping) that `fits` takes; 0 none.
int Pick(store::BinManager& s, uint32_t from, const std::function<bool(const VsfRecord*)>& fits) {
  std::vector<int> all;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    if (fits(r)) all.push_back(n);
  });
  return all.empty() ? 0 : all[from % all.size()];
}

const editor::TurnoutRepairHooks kNoHooks{};

Told Run(store::BinManager& s, uint32_t which, uint32_t pick) {
  auto line = [](const VsfRecord* r) { return r && r->Group() >= 4 && r->Group() <= 7 && (r->kind & 0x18) != 0x18; };
  switch (which % 13) {
    case 0: {
      const editor::RepairAllResult r = editor::RepairAllTurnouts(s, kNoHooks);
      return {editor::RepairAllResultLine(r), r.repaired == 0 && r.deferred == 0 && r.tracksFitted == 0 &&
                                                  r.branchBases == 0 && r.tracksDeferred == 0};
    }
    case 1: {
      const editor::CrossingNamesResult r = editor::FixCrossingNames(s, kNoHooks);
      return {editor::CrossingNamesResultLine(r), r.namesFixed == 0 && r.repaired == 0};
    }
    case 2:
      return FromTool(editor::UpdateW28Signs(s));
    case 3:
      return FromTool(editor::MarkWithoutBallast(s));
    case 4:
      return FromTool(editor::TracksToSeaLevel(s));
    case 5:
      return FromTool(editor::UniqueSignalNames(s));
    case 6:
      return FromTool(editor::RefreshSignalCodes(s));
    case 7: {
      const int t = Pick(s, pick, [](const VsfRecord* r) {
        return r->count >= 1 && !(r->kind & 0x10) &&
               (store::IsPathSegment(r) || store::IsLevelLine(r) || store::IsForestWall(r));
      });
      if (!t) return {"", true};
      editor::GeometryOutcome o;
      const VsfRecord* half = editor::SplitSelected(s.SlotAt(t), &o);
      Told told = FromGeometry(o);
      told.nothing = !half && !o.changed;
      return told;
    }
    case 8: {
      const int t = Pick(s, pick, [&](const VsfRecord* r) { return line(r) && store::HasLineStyle(r); });
      if (!t) return {"", true};
      return FromGeometry(editor::SwapStraightArc(s.SlotAt(t), editor::GeometryHooks{}));
    }
    case 9: {
      const int t = Pick(s, pick, [](const VsfRecord* r) { return r->Layer() == 0x40 && (r->kind & 0x1F) == 0x01; });
      if (!t) return {"", true};
      editor::AddObjectTool tool;
      const int rows[] = {0, 6, 8};
      tool.row = rows[pick % 3];
      tool.selected = s.SlotAt(t);
      tool.editId = "";
      const VsfRecord* made = tool.Add();
      return {made ? tool.result : tool.refusal, !made};
    }
    case 10:
      return FromGeometry(editor::DivideLongTracks());
    case 11: {
      const int t = Pick(s, pick, [](const VsfRecord* r) { return store::KindIsTrackSwitch(r->kind); });
      if (!t) return {"", true};
      const editor::TurnoutRepairOutcome o = editor::RepairTurnoutGuarded(s.SlotAt(t), false, kNoHooks);
      return {o.why, o.end != editor::TurnoutRepairEnd::Repaired};
    }
    default:
      return {"", true};  // no command: the save alone
  }
}

bool CurrentVersion(const std::string& b) {
  return b.size() >= 12 && uint8_t(b[8]) == store::kVsfVersionCurrent && !b[9] && !b[10] && !b[11];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testing_support::SampleStoreFiles();
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const std::vector<testing_support::StoreFile>& samples = testing_support::SampleStoreFiles();
  if (samples.empty()) return 0;
  const std::string& sound = samples[in.Byte() % samples.size()].bytes;
  const std::string file = Damage(sound, in);
  const uint32_t which = in.Byte(), pick = in.Word();

  store::CurrentStoreScope scope;
  store::BinManager s;
  store::CurrentStore = &s;
  if (s.LoadFromBytes(file.data(), file.size()) != store::VsfLoad::Loaded) return 0;
  const bool asRead = CurrentVersion(file);
  const size_t whole = file.size() / store::kSlotBytes * store::kSlotBytes;

  // Every record a plain walk of the file's first slots finds: in the store, or named.
  if (asRead) {
    const std::string& notice = s.LoadNotice();
    for (size_t n = 1; n < whole / store::kSlotBytes;) {
      const auto count = int8_t(file[n * store::kSlotBytes]);
      const uint16_t kind = uint16_t(uint8_t(file[n * store::kSlotBytes + 2]) | uint8_t(file[n * store::kSlotBytes + 3]) << 8);
      const bool continuation = (kind >> 12) >= 4 && (kind >> 12) <= 7 && (kind & 0x18) == 0x18;
      if (count >= 1 && kind != store::kKindFree && !continuation && kind != store::kKindBoundary &&
          kind != store::kKindStatistics) {
        const bool held = testing_support::HoldsRecord(s, int64_t(n));
        // Named: in one of the notice's lists of records set aside (which shows twelve of each, and
        // how many more).
        bool named = false;
        const store::LoadDamage& d = s.Damage();
        for (const std::vector<int>* list : {&d.wrongCount, &d.unknownKind, &d.wrongLinkKind, &d.headerKind, &d.cut}) {
          auto at = std::find(list->begin(), list->end(), int(n));
          if (at != list->end() && (at - list->begin() < 12 || notice.find(" innych") != std::string::npos))
            named = s.IsUnprovenSlot(int64_t(n)) && !notice.empty();
        }
        if (!held && !named)
          std::fprintf(stderr, "record nr %zu (count %d, kind 0x%04X) found by a plain walk: %s\n", n, int(count),
                       unsigned(kind), notice.c_str());
        FUZZ_CHECK(held || named);
      }
      // (A free slot is stepped over alone: a free run's count that covers a record hides it from
      // no one.)
      n += size_t(count > 0 && kind != store::kKindFree ? count : 1);
    }
  }
  // An unedited save: the file's bytes, but for the repairs the load names.
  if (asRead) {
    // (The repair of the current version may write the records it names, and the slot behind each.)
    std::set<size_t> repaired;
    for (int n : s.Damage().repaired) repaired.insert(size_t(n)), repaired.insert(size_t(n) + 1);
    for (int n : s.Damage().freeRunCut) repaired.insert(size_t(n));
    const std::string image = testing_support::StoreFileImage(s);
    FUZZ_CHECK(image.size() == whole);
    for (size_t i = 0; i < whole; ++i)
      FUZZ_CHECK(image[i] == file[i] || repaired.count(i / store::kSlotBytes));
    for (const store::BinManager::KeptRecord& k : s.UnprovenRecords())
      FUZZ_CHECK(file.compare(size_t(k.first) * store::kSlotBytes, k.bytes.size(), k.bytes) == 0);
  }
  const std::vector<store::BinManager::KeptRecord> kept = s.UnprovenRecords();
  const std::vector<int> reserved = s.NamedFreeSlots();
  std::set<int> heldBefore;
  for (int n : reserved)
    if (testing_support::HoldsRecord(s, n)) heldBefore.insert(n);
  const std::map<int, std::string> recordsBefore = testing_support::StoreRecords(s);

  store::JointGuard joints(s);
  const Told told = Run(s, which, pick);
  store::CurrentStore = &s;

  // No joint opened; no reserved slot given a record; nothing changed where the result says so.
  if (const std::optional<store::Joint> torn = joints.FirstTorn())
    std::fprintf(stderr, "command %u opened a joint: %s (%s)\n", which % 13,
                 store::DescribeJoint(s, *torn, torn->gap).c_str(), told.line.c_str());
  FUZZ_CHECK(!joints.FirstTorn().has_value());
  for (int n : reserved) FUZZ_CHECK(heldBefore.count(n) || !testing_support::HoldsRecord(s, n));
  // (Records: a command may count a slot it appended and gave back.)
  const std::map<int, std::string> recordsAfter = testing_support::StoreRecords(s);
  if (told.nothing && recordsAfter != recordsBefore) {
    std::fprintf(stderr, "command %u said nothing changed: %s\n", which % 13, told.line.c_str());
    for (const auto& [n, bytes] : recordsAfter) {
      auto was = recordsBefore.find(n);
      if (was == recordsBefore.end()) {
        std::fprintf(stderr, "  record nr %d made\n", n);
        continue;
      }
      for (size_t i = 0; i < bytes.size() && i < was->second.size(); ++i)
        if (bytes[i] != was->second[i]) std::fprintf(stderr, "  record nr %d byte %zu: %u -> %u\n", n, i, unsigned(uint8_t(was->second[i])), unsigned(uint8_t(bytes[i])));
    }
  }
  if (told.nothing)
    for (const auto& [n, bytes] : recordsAfter) {
      auto was = recordsBefore.find(n);
      FUZZ_CHECK(was != recordsBefore.end() && was->second == bytes);
    }
  // No record lost.
  for (const auto& [n, bytes] : recordsBefore) FUZZ_CHECK(recordsAfter.count(n));
  // The unproven records go to the file as read.
  const std::string saved = s.SaveToBytes();
  for (const store::BinManager::KeptRecord& k : kept)
    FUZZ_CHECK(saved.compare(size_t(k.first) * store::kSlotBytes, k.bytes.size(), k.bytes) == 0);
  FUZZ_CHECK(s.UnprovenRecords().size() == kept.size());
  // Read back: what was saved is what the store holds.
  store::BinManager back;
  FUZZ_CHECK(back.LoadFromBytes(saved.data(), saved.size()) == store::VsfLoad::Loaded);
  if (asRead) {
    const std::string again = back.SaveToBytes();
    if (again != saved && back.Damage().repaired.empty()) {
      std::fprintf(stderr, "command %u: a save read back saves otherwise (%zu -> %zu bytes): %s\n", which % 13,
                   saved.size(), again.size(), back.LoadNotice().c_str());
      for (size_t i = 0; i < saved.size() && i < again.size(); ++i)
        if (saved[i] != again[i])
          std::fprintf(stderr, "  slot %zu byte %zu: %u -> %u\n", i / store::kSlotBytes, i % store::kSlotBytes,
                       unsigned(uint8_t(saved[i])), unsigned(uint8_t(again[i])));
    }
    FUZZ_CHECK(again == saved || !back.Damage().repaired.empty());
    const std::map<int, std::string> readBack = testing_support::StoreRecords(back);
    for (const auto& [n, bytes] : recordsAfter) {
      auto it = readBack.find(n);
      FUZZ_CHECK(it != readBack.end() || back.IsUnprovenSlot(n));
    }
  }
  return 0;
}
