// Every store-wide command and geometry tool of the editor on damaged stores: the sample's stores
// cut after every slot, with single bytes changed (a fixed seed), and with one link word damaged
// (every record, every word of the link table, seven kinds of damage). A damaged store comes out
// of every command no worse than it went in: no record lost; no record changed that the result
// does not account for; no closed joint opened (each joint known from both of its records); no
// damaged link word copied into another record or word, no new link to a slot without a record,
// and no slot that such a link names given to a new record; the saved file reads back as the
// store is in memory; and the command's writes, kept by the store's slot log, put back leave the
// store as it was, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "EditorSample.h"
#include "editor/Addobject.h"
#include "editor/Edfiles.h"
#include "editor/Feditor.h"
#include "editor/Gradeline.h"
#include "editor/Groupmemory.h"
#include "editor/Segmentedit.h"
#include "editor/Storeops.h"
#include "editor/Turnouts.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "support/DamagedSamples.h"
#include "support/LinkDamage.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace damaged_commands {

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::DamagedVariant;

// What a command did, as its result tells it.
struct Result {
  std::string line;      // the result line (or caption, or refusal) the window shows
  bool nothing = false;  // the result says nothing was changed
  std::string savedFile;  // the version a save wrote to "vsfdata"
};

Result Done(std::string line) { return Result{std::move(line), false, {}}; }
Result Nothing(std::string line) { return Result{std::move(line), true, {}}; }

struct Command {
  const char* name;
  // Kinds the command works on: a record of such a kind may change when the result says
  // something changed, and so may a record linked to one that changed or was made.
  std::function<bool(uint16_t kind)> works;
  // Prepares the store as a user would before the command (marks a path); may do nothing.
  std::function<void(store::BinManager&)> prepare;
  // Runs the command on the store (current) once for each target it returns; `target` is -1 for
  // store-wide commands. `focus` is the damaged record of a variant with a link damaged (0 for
  // the others): a tool on the selection is run on it where it can be.
  std::function<std::vector<int>(store::BinManager&, int focus)> targets;
  std::function<Result(store::BinManager&, int target)> run;
  // The sample's stores give the command no work on some tables (no track longer than a split
  // makes): it is not required to change any of them.
  bool mayFindNoWork = false;
  // The byte of a record the command makes where it writes a link to its target of its own (a new
  // object stands on the selected track by its name link); -1 none. Such a word is made, not copied,
  // whatever the target's own word at that byte held.
  int linksTargetAt = -1;
};

const editor::TurnoutRepairHooks kNoHooks{};

bool IsTurnoutKind(uint16_t kind) { return (kind & 0x18) == 0x10 && (kind >> 12) >= 4 && (kind >> 12) <= 7; }
bool IsNameKind(uint16_t kind) { return (kind >> 12) == 2; }

std::vector<int> StoreWide(store::BinManager&, int) { return {-1}; }

// Track turnouts of the store as loaded, by slot: the one-switch repair is tried on each.
std::vector<int> TurnoutSlots(store::BinManager& s, int) {
  std::vector<int> out;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    if (store::KindIsTrackSwitch(r->kind)) out.push_back(n);
  });
  return out;
}

// The first plain straight track of the store (the selection "Dodaj nowy obiekt" works from).
std::vector<int> FirstStraight(store::BinManager& s, int = 0) {
  int found = 0;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    if (!found && r->Layer() == 0x40 && (r->kind & 0x1F) == 0x01) found = n;
  });
  return found ? std::vector<int>{found} : std::vector<int>{};
}

// "Utwórz niweletę kopując ścieżkę toru" is run on a marked path that starts at a straight track
// named by a gradeline that ends there, both standing on a direction line: the first straight
// track whose name link names a gradeline, the gradeline's end 2 let go, both put on the first
// direction line, and every track without a name link marked.
void MarkGradelinePath(store::BinManager& s) {
  int line = 0;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    if (!line && r->Layer() == 0x70) line = n;
  });
  if (!line) return;
  bool first = true;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord*) {
    VsfRecord* r = s.SlotAt(n);
    if (r->Group() != 4 || (r->kind & 0x18) == 0x18) return;
    if (r->nameLink < 128) {
      store::SetRecordMark(r, 2);
      return;
    }
    VsfRecord* g = store::NameRecordOf(r);
    if (!first || (r->kind & 7) != 1 || !store::IsLevelLine(g) || g->count < 1) return;
    first = false;
    store::SetRecordMark(r, 2);
    store::DetachEnds(g, 2);
    r->baseLink = uint32_t(line) * store::kSlotBytes;
    g->baseLink = uint32_t(line) * store::kSlotBytes;
  });
}

// The damaged record when `fits` takes it, else the first record of the store that it takes.
std::vector<int> FocusOrFirst(store::BinManager& s, int focus,
                              const std::function<bool(const VsfRecord*)>& fits) {
  if (focus > 0 && fits(s.ReadSlotAt(focus))) return {focus};
  int found = 0;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    if (!found && fits(r)) found = n;
  });
  return found ? std::vector<int>{found} : std::vector<int>{};
}

bool Splittable(const VsfRecord* r) {
  return r && r->count >= 1 && !(r->kind & 0x10) &&
         (store::IsPathSegment(r) || store::IsLevelLine(r) || store::IsForestWall(r));
}
bool Swappable(const VsfRecord* r) {
  return r && r->count >= 1 && store::HasLineStyle(r) && r->Group() >= 4 && r->Group() <= 7 &&
         (r->kind & 0x18) != 0x18;
}

Result Geometry(const editor::GeometryOutcome& o, const std::string& done) {
  if (o.refusal && !o.changed) return Nothing(*o.refusal);
  if (!o.changed) return Nothing(o.caption ? *o.caption : std::string("nic nie zmieniono"));
  std::string line = o.caption ? *o.caption : done;
  if (o.refusal) line += "; " + *o.refusal;
  return Done(line);
}

Result Tool(const editor::ToolOutcome& o) {
  if (o.Refused()) return Nothing(o.refusal);
  return Done(o.caption);
}

Result AddObject(store::BinManager& s, int target, int row) {
  editor::AddObjectTool tool;
  tool.row = row;
  tool.selected = s.SlotAt(target);
  tool.editId = "";
  VsfRecord* made = tool.Add();
  if (!made) return Nothing(tool.refusal.empty() ? "nic nie dodano" : tool.refusal);
  return Done(tool.result);
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"Napraw wszystkie rozjazdy", IsTurnoutKind, nullptr, StoreWide,
       [](store::BinManager& s, int) {
         const editor::RepairAllResult r = editor::RepairAllTurnouts(s, kNoHooks);
         return Result{editor::RepairAllResultLine(r),
                       r.repaired == 0 && r.deferred == 0 && r.tracksFitted == 0 && r.branchBases == 0 &&
                           r.tracksDeferred == 0,
                       {}};
       }},
      {"Napraw rozjazd", IsTurnoutKind, nullptr, TurnoutSlots,
       [](store::BinManager& s, int target) {
         const editor::TurnoutRepairOutcome o = editor::RepairTurnoutGuarded(s.SlotAt(target), false, kNoHooks);
         if (o.end != editor::TurnoutRepairEnd::Repaired) return Nothing(o.why);
         return Done("naprawiono " + editor::TurnoutLabel(s.SlotAt(target)));
       }},
      {"Napraw tylko nazwy krzyżowych", [](uint16_t k) { return IsNameKind(k) || IsTurnoutKind(k); }, nullptr,
       StoreWide,
       [](store::BinManager& s, int) {
         const editor::CrossingNamesResult r = editor::FixCrossingNames(s, kNoHooks);
         return Result{editor::CrossingNamesResultLine(r), r.namesFixed == 0 && r.repaired == 0, {}};
       }},
      {"Aktualizuj W28", [](uint16_t k) { return IsNameKind(k) || (k >> 8) == 0x90; }, nullptr, StoreWide,
       [](store::BinManager& s, int) { return Tool(editor::UpdateW28Signs(s)); }},
      {"Utwórz niweletę kopując ścieżkę toru",
       [](uint16_t k) { return (k >> 8) == 0x71 || (k >> 12) == 7 || ((k >> 12) >= 4 && (k >> 12) <= 6); },
       MarkGradelinePath, StoreWide,
       [](store::BinManager&, int) { return Tool(editor::GradelineFromTrackPath()); }},
      {"Dodaj nowy obiekt: tor", [](uint16_t k) { return (k >> 12) == 4; }, nullptr, FirstStraight,
       [](store::BinManager& s, int target) { return AddObject(s, target, 0); }},
      {"Dodaj nowy obiekt: sygnał", [](uint16_t k) { return (k >> 12) == 9 || IsNameKind(k); }, nullptr,
       FirstStraight, [](store::BinManager& s, int target) { return AddObject(s, target, 6); }, false, 4},
      {"Dodaj nowy obiekt: obiekt z obrysem", [](uint16_t k) { return (k >> 12) == 0xA || IsNameKind(k); },
       nullptr, FirstStraight, [](store::BinManager& s, int target) { return AddObject(s, target, 8); }, false, 4},
      {"Podziel", [](uint16_t k) { return (k >> 12) >= 4 && (k >> 12) <= 7; }, nullptr,
       [](store::BinManager& s, int focus) { return FocusOrFirst(s, focus, Splittable); },
       [](store::BinManager& s, int target) {
         editor::GeometryOutcome o;
         VsfRecord* second = editor::SplitSelected(s.SlotAt(target), &o);
         if (!second) return Nothing(o.refusal ? *o.refusal : std::string("nie podzielono"));
         return Geometry(o, "podzielono nr " + std::to_string(target));
       }},
      {"Podziel za długie tory", [](uint16_t k) { return (k >> 12) >= 4 && (k >> 12) <= 7; }, nullptr,
       StoreWide, [](store::BinManager&, int) { return Geometry(editor::DivideLongTracks(), "podzielono"); },
       true},
      {"Zamień prosty/łuk", [](uint16_t k) { return (k >> 12) >= 4 && (k >> 12) <= 7; }, nullptr,
       [](store::BinManager& s, int focus) { return FocusOrFirst(s, focus, Swappable); },
       [](store::BinManager& s, int target) {
         return Geometry(editor::SwapStraightArc(s.SlotAt(target), editor::GeometryHooks{}),
                         "zamieniono nr " + std::to_string(target));
       }},
      {"Dodaj zapamiętaną niweletę", [](uint16_t k) { return (k >> 8) == 0x71 || (k >> 8) == 0x72; },
       [](store::BinManager& s) {
         testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
           if (store::IsLevelLine(r)) store::SetRecordMark(s.SlotAt(n), 2);
         });
       },
       StoreWide,
       [](store::BinManager& s, int) {
         editor::GroupMemory memory;
         memory.RememberGradeline(s);
         return Tool(memory.AddGradeline(s));
       }},
      {"Zapisz", [](uint16_t k) { return k == store::kKindStatistics; }, nullptr, StoreWide,
       [](store::BinManager& s, int) {
         editor::EditorFiles files;
         const store::VsfHeader* h = s.Header();
         const editor::SaveOutcome out =
             files.SaveVersion(s, "Uszkodzony.VSF", "", nullptr, h->viewX.Get(), h->viewY.Get(), h->zoom.Get());
         if (!out.saved) return Nothing(out.error);
         return Result{"zapisano " + out.fileName, false, out.fileName};
       }},
  };
  return commands;
}

// Slots a result line names ("nr 12").
std::set<int> NamedInLine(const std::string& line) {
  std::set<int> out;
  for (size_t at = line.find("nr "); at != std::string::npos; at = line.find("nr ", at + 3)) {
    size_t end = at + 3;
    int n = 0;
    bool digits = false;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') n = n * 10 + (line[end++] - '0'), digits = true;
    if (digits) out.insert(n);
  }
  return out;
}

// Every slot a record's link words name (the one link table).
std::set<int> LinkTargets(store::BinManager& s, int slot) {
  std::set<int> out;
  VsfRecord* r = s.SlotAt(slot);
  if (!r || r->count < 1 || r->kind == store::kKindFree) return out;
  store::EachLink(r, [&](VsfRecord* w, int offset, store::LinkRole) { out.insert(int(w->U32At(offset) / store::kSlotBytes)); });
  return out;
}

// Every nonzero word of every link field (the one link table) of the store: (record, slot inside
// it, offset) -> the word and the field's role.
using WordAt = std::tuple<int, int, int>;
struct HeldWord {
  uint32_t word;
  store::LinkRole role;
};
std::map<WordAt, HeldWord> LinkWords(const store::BinManager& s) {
  std::map<WordAt, HeldWord> out;
  testing_support::EachStoreRecord(s, [&](int n, const VsfRecord* r) {
    for (const store::LinkField& f : store::LinkFieldsOf(r)) {
      const VsfRecord* slot = n + f.slot < s.SlotCount() ? s.ReadSlotAt(n + f.slot) : nullptr;
      if (!slot || (f.slot == 1 && f.offset == 108 && (slot->U32At(108) >> 24) == 0xFF)) continue;
      if (const uint32_t w = slot->U32At(f.offset)) out[{n, f.slot, f.offset}] = {w, f.role};
    }
  });
  return out;
}

// Whether a link word held at `at` is damaged where it stands: an end link to the header slot (an
// end code alone; other fields may hold small codes), a link to its own record, or to a slot
// holding no record.
bool DamagedWord(const store::BinManager& s, const WordAt& at, const HeldWord& h) {
  if (h.word < uint32_t(store::kSlotBytes)) return h.role == store::LinkRole::End;
  const int64_t target = h.word / store::kSlotBytes;
  return target == std::get<0>(at) || !testing_support::HoldsRecord(s, target);
}

// One command on one damaged store; the faults found, each "store: command: what broke".
// Returns whether the command changed the store (as its result says). `scratch` holds "vsfdata".
bool RunOne(const DamagedVariant& v, const Command& c, int target, const fs::path& scratch,
            std::vector<std::string>& faults) {
  store::BinManager s;
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  if (s.LoadFromBytes(v.bytes.data(), v.bytes.size()) != store::VsfLoad::Loaded) return false;
  if (c.prepare) c.prepare(s);
  const std::string where = v.label + ": " + c.name + (target > 0 ? " (nr " + std::to_string(target) + ")" : "") + ": ";
  auto fault = [&](const std::string& what) { faults.push_back(where + what); };

  const std::string image = testing_support::StoreImage(s);
  const std::map<int, std::string> before = testing_support::StoreRecords(s);
  const std::vector<testing_support::DanglingLink> dangling = testing_support::DanglingLinks(s);
  std::map<int, std::set<int>> linksBefore;
  for (const auto& [slot, bytes] : before) linksBefore[slot] = LinkTargets(s, slot);
  const std::map<WordAt, HeldWord> wordsBefore = LinkWords(s);
  // The words that named their own record: copied into another record (a split's half, a copy),
  // they name a record all the same, but not the one they meant.
  // Kept with the word's place in its record: a copy puts it in the same word of another record.
  // (An end link naming a record is the joints' to check: the same word is a sound link elsewhere.)
  // A word that another record held soundly in the same place (a track's base, its attached
  // object) may be handed on soundly; it is not counted.
  std::set<std::tuple<uint32_t, int, int>> selfBefore, soundBefore;
  for (const auto& [at, h] : wordsBefore)
    if (h.word >= uint32_t(store::kSlotBytes) && int64_t(h.word / store::kSlotBytes) == std::get<0>(at))
      selfBefore.insert({h.word, std::get<1>(at), std::get<2>(at)});
    else
      soundBefore.insert({h.word, std::get<1>(at), std::get<2>(at)});
  for (const auto& w : soundBefore) selfBefore.erase(w);
  store::JointGuard joints(s);
  Result result;
  {
    // The store's own undo: every slot the command is handed is kept as it was.
    store::LocalJointGuard undo(s);
    result = c.run(s, target);
    store::CurrentStore = &s;
    s.LogSlots(nullptr);  // the checks below read without keeping

    const std::map<int, std::string> after = testing_support::StoreRecords(s);
    // No record lost.
    for (const auto& [slot, bytes] : before)
      if (!after.count(slot)) fault("record nr " + std::to_string(slot) + " lost");
    // No record changed or made that the result does not account for.
    std::set<int> changed, made;
    for (const auto& [slot, bytes] : after) {
      auto b = before.find(slot);
      if (b == before.end())
        made.insert(slot);
      else if (b->second != bytes)
        changed.insert(slot);
    }
    if (result.nothing && (!changed.empty() || !made.empty())) {
      std::string bytes;
      if (!changed.empty()) {
        const std::string& was = before.at(*changed.begin());
        const std::string now = after.at(*changed.begin());
        for (size_t i = 0; i < std::min(was.size(), now.size()); ++i)
          if (was[i] != now[i]) bytes += (bytes.empty() ? "" : ",") + std::to_string(i);
      }
      fault("the result \"" + result.line + "\" says nothing changed, but " + std::to_string(changed.size()) +
            " records changed (first nr " + std::to_string(changed.empty() ? 0 : *changed.begin()) +
            ", bytes " + bytes + ") and " + std::to_string(made.size()) + " were made");
    }
    const std::set<int> named = NamedInLine(result.line);
    auto accounted = [&](int slot) {
      if (named.count(slot) || made.count(slot)) return true;
      const VsfRecord* r = s.ReadSlotAt(slot);
      const uint16_t kindBefore = uint16_t(uint8_t(before.at(slot)[2]) | uint8_t(before.at(slot)[3]) << 8);
      if (c.works(kindBefore) || (r && c.works(r->kind))) return true;
      return false;
    };
    if (!result.nothing) {
      // The records the result accounts for: those it names, those made, those of the kinds the
      // command works on; then, along links (either way, before or after the command), every
      // changed record joined to them through changed records (a chain re-fitted from a turnout).
      std::map<int, std::set<int>> joined;
      for (const auto& [slot, targets] : linksBefore)
        for (int t : targets) joined[slot].insert(t), joined[t].insert(slot);
      for (const auto& [slot, bytes] : after)
        for (int t : LinkTargets(s, slot)) joined[slot].insert(t), joined[t].insert(slot);
      std::set<int> reached;
      std::vector<int> work;
      for (int slot : made) reached.insert(slot), work.push_back(slot);
      for (int slot : changed)
        if (accounted(slot) && reached.insert(slot).second) work.push_back(slot);
      while (!work.empty()) {
        const int slot = work.back();
        work.pop_back();
        for (int t : joined[slot])
          if (changed.count(t) && reached.insert(t).second) work.push_back(t);
      }
      for (int slot : changed) {
        if (reached.count(slot)) continue;
        // Which bytes changed, for the report.
        const std::string& was = before.at(slot);
        const std::string now = after.at(slot);
        std::string bytes;
        for (size_t i = 0; i < std::min(was.size(), now.size()); ++i)
          if (was[i] != now[i]) bytes += (bytes.empty() ? "" : ",") + std::to_string(i);
        const VsfRecord* r = s.ReadSlotAt(slot);
        char kind[16];
        std::snprintf(kind, sizeof kind, "0x%04X", unsigned(r->kind));
        fault("record nr " + std::to_string(slot) + " (kind " + kind + (r->baseLink >= 128 ? ", on a base" : "") +
              ") changed (bytes " + bytes + "); the result \"" + result.line + "\" names it not");
      }
    }
    // No damaged link word copied into another record or offset, and none made: every damaged
    // word after the command stood where it stands before it.
    for (const auto& [at, h] : LinkWords(s)) {
      auto was = wordsBefore.find(at);
      if (was != wordsBefore.end() && was->second.word == h.word) continue;
      if (made.count(std::get<0>(at)) && std::get<1>(at) == 0 && std::get<2>(at) == c.linksTargetAt &&
          int64_t(h.word / store::kSlotBytes) == target)
        continue;
      if (DamagedWord(s, at, h) ||
          (h.role != store::LinkRole::End && selfBefore.count({h.word, std::get<1>(at), std::get<2>(at)})))
        fault("damaged link word " + std::to_string(h.word) + " written into record nr " +
              std::to_string(std::get<0>(at)) + " +" +
              std::to_string(std::get<1>(at) * 128 + std::get<2>(at)) + " (result \"" + result.line + "\")");
    }
    // No closed joint opened.
    if (std::optional<store::Joint> torn = joints.FirstTorn())
      fault("joint opened: " + store::DescribeJoint(s, *torn, torn->gap));
    // No new link to a slot without a record; no such slot taken by a record.
    const std::vector<testing_support::DanglingLink> now = testing_support::DanglingLinks(s);
    for (const testing_support::DanglingLink& l : now)
      if (!std::binary_search(dangling.begin(), dangling.end(), l))
        fault("new link to a slot without a record: record nr " + std::to_string(l.holder) + " +" +
              std::to_string(l.offset) + " -> slot " + std::to_string(l.word / store::kSlotBytes));
    for (const testing_support::DanglingLink& l : dangling) {
      const VsfRecord* holder = s.ReadSlotAt(l.holder + l.part);
      if (holder && holder->U32At(l.offset) == l.word && testing_support::HoldsRecord(s, l.word / store::kSlotBytes))
        fault("slot " + std::to_string(l.word / store::kSlotBytes) + ", named by record nr " +
              std::to_string(l.holder) + " without a record, now holds one");
    }
    // The saved file reads back as the store is in memory: the file the save wrote, or else the
    // bytes a save writes (slots 0 to SlotCount() - 1), read as a load reads them.
    {
      // What a save writes: the slots in memory, the records the load could not prove where they
      // were read (no command wrote them: their bytes are the file's).
      const std::string image = testing_support::StoreFileImage(s);
      std::string file = s.SaveToBytes();
      if (!result.savedFile.empty()) file = testing_support::ReadFile(scratch / "vsfdata" / result.savedFile);
      if (file != s.SaveToBytes() || file.compare(0, image.size(), image) != 0)
        fault("the save wrote other bytes than the store holds");
      // A file of the current version is read as it stands: a record the load set aside is saved
      // as the file held it.
      const bool asRead = v.bytes.size() >= 12 && uint8_t(v.bytes[8]) == store::kVsfVersionCurrent && !v.bytes[9] &&
                          !v.bytes[10] && !v.bytes[11];
      for (const store::BinManager::KeptRecord& k : s.UnprovenRecords())
        if (file.compare(size_t(k.first) * store::kSlotBytes, k.bytes.size(), k.bytes) != 0 ||
            (asRead && v.bytes.compare(size_t(k.first) * store::kSlotBytes, k.bytes.size(), k.bytes) != 0))
          fault("record nr " + std::to_string(k.first) + ", not proven at opening, saved otherwise than read");
      std::string error;
      store::CurrentStoreScope inner;
      store::BinManager back;
      if (back.LoadFromBytes(file.data(), file.size(), &error) != store::VsfLoad::Loaded) {
        fault("the saved file does not load: " + error);
      } else {
        // What the store held reads back: its slots, and the records the load set aside where
        // they were. The bytes of a slot the file ended inside, written whole once records were
        // appended behind it, are read back as a slot like any other, and a record set aside may be
        // proven from them.
        std::string again = testing_support::StoreFileImage(back);
        std::string expected = image;
        // Left out of the comparison: the slot a file ended inside once records were appended behind
        // it (its bytes are written whole, and what they read as is the reading's to judge), and the
        // records the reading repairs (the repair of the current version, named in its notice).
        const int partial = s.PartialSlot();
        const bool grownPast = partial >= 0 && s.SlotCount() > partial;
        std::set<int> repairedBack;
        for (int n : back.Damage().repaired) repairedBack.insert(n), repairedBack.insert(n + 1);
        auto blank = [&](int slot) {
          for (std::string* img : {&again, &expected})
            if (img->size() >= size_t(slot + 1) * store::kSlotBytes)
              img->replace(size_t(slot) * store::kSlotBytes, store::kSlotBytes, std::string(store::kSlotBytes, '\0'));
        };
        if (grownPast) blank(partial);
        for (int n : repairedBack) blank(n);
        const std::map<int, std::string> held = testing_support::StoreRecords(s), readBack = testing_support::StoreRecords(back);
        if (!grownPast) {
          for (const auto& [slot, bytes] : readBack)
            if (!s.IsUnprovenSlot(slot) && !repairedBack.count(slot) && (!held.count(slot) || held.at(slot) != bytes))
              fault("record nr " + std::to_string(slot) + " reads back otherwise than the store held it");
          for (const auto& [slot, bytes] : held)
            if (!readBack.count(slot)) fault("record nr " + std::to_string(slot) + " does not read back");
        }
        if (again != expected) {
          size_t n = 0;
          while (n < std::min(again.size(), expected.size()) && again[n] == expected[n]) ++n;
          fault("the saved file reads back otherwise from slot " + std::to_string(n / store::kSlotBytes) +
                " byte " + std::to_string(n % store::kSlotBytes) + " (" + std::to_string(uint8_t(image[n])) +
                " read as " + std::to_string(n < again.size() ? uint8_t(again[n]) : 0) + ")" + " (slots " +
                std::to_string(image.size() / store::kSlotBytes) + " in memory, " +
                std::to_string(again.size() / store::kSlotBytes) + " read back)");
        }
      }
    }
    store::CurrentStore = &s;
    undo.Restore();
  }
  if (testing_support::StoreImage(s) != image) fault("the undo does not restore the store byte for byte");
  return !result.nothing;
}

// Cases that still fail, kept out of the count until the command is mended: the store (the
// variant's label begins with it, "" for any), the command, what the fault says, and why it
// stands. Empty: every case passes. (The lines on a base that the repair of all fits were listed
// here until its result line named them.)
struct KnownFailure {
  const char* store;
  const char* command;
  const char* fault;
  const char* reason;
};
const std::vector<KnownFailure> kKnownFailures = {};

bool Known(const std::string& fault) {
  for (const KnownFailure& k : kKnownFailures)
    if (fault.rfind(k.store, 0) == 0 &&
        (fault.find(std::string(": ") + k.command + ": ") != std::string::npos ||
         fault.find(std::string(": ") + k.command + " (nr ") != std::string::npos) &&
        fault.find(k.fault) != std::string::npos)
      return true;
  return false;
}

// What a table knows of each variant beyond its bytes.
struct VariantFacts {
  int focus = 0;            // the damaged record, for the tools on a selection
  bool mustBeTold = false;  // the load can see the damage and must tell it
  // The file is of the current version: the store holds it byte for byte, but for the words the
  // repair pass of that version writes at every load, in records the notice names as
  // repaired (testing_support::RepairedAtLoad).
  bool readAsIs = false;
};

void RunTable(const std::vector<DamagedVariant>& variants, int minimumLoaded,
              const std::vector<VariantFacts>& facts = {}) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  fs::create_directories(dir.path() / "vsfdata");
  std::vector<std::string> faults;
  std::map<std::string, int> acted;  // by command: the runs that changed the store
  int loaded = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    const DamagedVariant& v = variants[i];
    const VariantFacts fact = i < facts.size() ? facts[i] : VariantFacts{};
    {
      store::CurrentStoreScope scope;
      store::BinManager probe;
      if (probe.LoadFromBytes(v.bytes.data(), v.bytes.size()) != store::VsfLoad::Loaded) continue;
      // The damage is told once at opening, and a save with no edit writes what was read.
      if (fact.mustBeTold && probe.LoadNotice().empty()) faults.push_back(v.label + ": opening: the damage is not told");
      if (fact.readAsIs) {
        const size_t at = testing_support::FirstByteNotAsRead(probe, v.bytes);
        if (at != std::string::npos)
          faults.push_back(v.label + ": opening: the store holds other bytes than the file (slot " +
                           std::to_string(at / store::kSlotBytes) + " byte " + std::to_string(at % store::kSlotBytes) +
                           ")");
      }
    }
    ++loaded;
    for (const Command& c : Commands()) {
      std::vector<int> targets;
      {
        store::CurrentStoreScope scope;
        store::BinManager probe;
        probe.LoadFromBytes(v.bytes.data(), v.bytes.size());
        targets = c.targets(probe, fact.focus);
      }
      for (int t : targets) acted[c.name] += RunOne(v, c, t, dir.path(), faults) ? 1 : 0;
    }
    // Versions written by the save pile up: the folder is emptied now and then.
    if (loaded % 64 == 0)
      for (const auto& e : fs::directory_iterator(dir.path() / "vsfdata")) fs::remove(e.path());
  }
  EXPECT_GE(loaded, minimumLoaded);
  // Each command did its work on some of the damaged stores, so that the checks saw it work.
  for (const Command& c : Commands())
    if (!c.mayFindNoWork) {
      EXPECT_GT(acted[c.name], 0) << c.name << " changed no store";
    }
  // Faults by command and kind (the words before the first number), each kind shown by its first
  // case and counted, so that a fault met on many cuts reads as one line.
  std::map<std::string, std::pair<std::string, int>> kinds;
  int known = 0;
  for (const std::string& f : faults) {
    if (Known(f)) {
      ++known;
      continue;
    }
    std::string key;
    for (char ch : f.substr(f.find(": ") + 2)) {
      if (ch == '"') break;  // the result line differs case by case
      if (ch >= '0' && ch <= '9') {
        if (key.empty() || key.back() != '#') key += '#';
      } else {
        key += ch;
      }
    }
    auto [it, added] = kinds.try_emplace(key, f, 0);
    ++it->second.second;
  }
  for (const auto& [key, first] : kinds) ADD_FAILURE() << first.second << " x " << key << "\n  first: " << first.first;
  EXPECT_TRUE(kinds.empty()) << "known faults left out: " << known;
}

TEST(DamagedStoreCommands, EveryCommandOnEveryCutOfTheSampleStores) {
  RunTable(testing_support::SampleCuts(), 400);
}

TEST(DamagedStoreCommands, EveryCommandOnSampleStoresWithAByteChanged) {
  RunTable(testing_support::SampleByteChanges(320, 0xB17E5EED), 300);
}

// "Dodaj nowy obiekt" from a track whose base link names the track itself and whose attached word
// names a slot past the store: the new track copies neither (a sound word it copies), the
// selection keeps both, and the result names the new record and each word left where it was.
TEST(DamagedStoreCommands, ANewTrackCopiesNoDamagedWordOfTheSelectionAndNamesEach) {
  store::BinManager s;
  store::CurrentStoreScope scope;
  testing_support::StoreBuilder build(s);
  store::CurrentStore = &s;
  VsfRecord* a = build.Straight(testing_support::P(0, 0), testing_support::P(50, 0));
  VsfRecord* other = build.Straight(testing_support::P(0, 10), testing_support::P(50, 10));
  const uint32_t self = store::IdOfRecord(a), sound = store::IdOfRecord(other);
  const uint32_t past = uint32_t(s.SlotCount() + 500) * store::kSlotBytes;
  a->baseLink = self;
  a->word84 = past;
  a->word88 = sound;
  editor::AddObjectTool tool;
  tool.row = 0;
  tool.selected = a;
  tool.side = editor::AddSide::P2;
  VsfRecord* b = tool.Add();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->baseLink, 0u);
  EXPECT_EQ(b->word84, 0u);
  EXPECT_EQ(b->word88, sound);
  EXPECT_EQ(a->baseLink, self);
  EXPECT_EQ(a->word84, past);
  const std::string n = std::to_string(store::SlotOf(a));
  const std::string& line = tool.result;
  EXPECT_EQ(line.rfind("Dodany obiekt: nr " + std::to_string(store::SlotOf(b)), 0), 0u) << line;
  EXPECT_NE(line.find(std::string("niepoprawne łącza nieskopiowane: 2"_cp)), std::string::npos) << line;
  EXPECT_NE(line.find("nr " + n + " +68: slot " + n), std::string::npos) << line;
  EXPECT_NE(line.find("nr " + n + " +84: slot " + std::to_string(past / store::kSlotBytes)), std::string::npos)
      << line;
}

// The variants with a link damaged fall into shards by their running number: shard k of n holds
// those with number % n == k, so the n shards of one n hold every variant exactly once. The test
// program run whole takes shard 0 of 3, so that the table runs within a minute on one core;
// VARNOLET_LINK_DAMAGE_SHARD="k/n" names another ("all" is 0/1). CTest runs the other shards of 3
// as tests of their own, and the sanitizer build, where a shard of 3 takes several minutes, a
// smaller one (tests/editor/CMakeLists.txt).
struct LinkDamageShard {
  size_t index = 0, of = 3;
  bool operator==(const LinkDamageShard&) const = default;
};

// The shard asked for: 0 of 3 when none is; nothing for a value that names no shard.
std::optional<LinkDamageShard> ReadLinkDamageShard(const char* asked) {
  if (!asked || !*asked) return LinkDamageShard{};
  const std::string v = asked;
  if (v == "all") return LinkDamageShard{0, 1};
  const size_t slash = v.find('/');
  auto number = [](const std::string& t) -> std::optional<size_t> {
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return size_t(std::stoul(t));
  };
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<size_t> k = number(v.substr(0, slash)), n = number(v.substr(slash + 1));
  if (!k || !n || *n == 0 || *k >= *n) return std::nullopt;
  return LinkDamageShard{*k, *n};
}

TEST(DamagedStoreCommands, TheLinkDamageShardIsReadFromTheEnvironment) {
  using S = LinkDamageShard;
  EXPECT_EQ(ReadLinkDamageShard(nullptr), S{});
  EXPECT_EQ(ReadLinkDamageShard(""), (S{0, 3}));
  EXPECT_EQ(ReadLinkDamageShard("2/3"), (S{2, 3}));
  EXPECT_EQ(ReadLinkDamageShard("0/30"), (S{0, 30}));
  EXPECT_EQ(ReadLinkDamageShard("all"), (S{0, 1}));
  for (const char* wrong : {"3/3", "2", "-1/3", "1/0", " 1/3", "1/3 ", "x/3", "1/9999999"})
    EXPECT_EQ(ReadLinkDamageShard(wrong), std::nullopt) << wrong;
}

// Every record of every sample store, every link word of it (the one link table), damaged in
// each of the ways a file's links get damaged: cleared, to itself, to the header slot, past the
// end, into a ring of two or three records, to a record that does not link back; one shard of the
// variants (above).
TEST(DamagedStoreCommands, EveryCommandOnSampleStoresWithALinkDamaged) {
  const char* asked = std::getenv("VARNOLET_LINK_DAMAGE_SHARD");
  const std::optional<LinkDamageShard> shard = ReadLinkDamageShard(asked);
  ASSERT_TRUE(shard) << "VARNOLET_LINK_DAMAGE_SHARD=" << asked << " names no shard (k/n with k below n, or all)";
  const std::vector<testing_support::LinkDamageVariant> made = testing_support::SampleLinkDamage(
      [k = shard->index, of = shard->of](size_t n) { return n % of == k; });
  std::vector<DamagedVariant> variants;
  std::vector<VariantFacts> facts;
  std::set<std::string> kinds, stores;
  for (const testing_support::LinkDamageVariant& m : made) {
    variants.push_back(m.variant);
    kinds.insert(testing_support::LinkDamageName(m.kind));
    stores.insert(m.variant.label.substr(0, m.variant.label.find(' ')));
    VariantFacts f;
    f.focus = m.record;
    // Told where the damaged bytes break a rule of links a reader can check (a cleared end the
    // neighbour still names, a joint left named from one side, a link to itself, to the header,
    // past the end or to no record); a free end linked to another free end, or a one-way link to
    // a record of another layer, is sound by every rule and left untold.
    f.mustBeTold = m.visible;
    f.readAsIs = m.fromFile;
    facts.push_back(f);
  }
  EXPECT_EQ(kinds.size(), std::size(testing_support::kLinkDamageKinds));
  EXPECT_EQ(stores.size(), testing_support::SampleStoreFiles().size());
  RunTable(variants, int(variants.size()) * 9 / 10, facts);
}

// Every word of every record of every sample store damaged (SampleWordDamage) and every cut inside
// every slot, in shards by the variants' running number as the link-damage table: shard k of n of
// VARNOLET_WORD_DAMAGE_SHARD; the program run whole takes a small shard (0 of 200), and CTest runs
// the shards of 8 as tests of their own (tests/editor/CMakeLists.txt).
TEST(DamagedStoreCommands, EveryCommandOnSampleStoresWithAnyWordDamagedOrCutInsideASlot) {
  const char* asked = std::getenv("VARNOLET_WORD_DAMAGE_SHARD");
  const std::optional<LinkDamageShard> shard =
      asked && *asked ? ReadLinkDamageShard(asked) : std::optional<LinkDamageShard>(LinkDamageShard{0, 200});
  ASSERT_TRUE(shard) << "VARNOLET_WORD_DAMAGE_SHARD=" << asked << " names no shard (k/n with k below n, or all)";
  auto keep = [k = shard->index, of = shard->of](size_t n) { return n % of == k; };
  std::vector<DamagedVariant> variants;
  std::vector<VariantFacts> facts;
  for (testing_support::WordDamage& d : testing_support::SampleWordDamage(keep)) {
    variants.push_back(std::move(d.variant));
    VariantFacts f;
    f.focus = d.record;
    facts.push_back(f);
  }
  const std::vector<DamagedVariant> cuts = testing_support::SampleCutsInsideSlots();
  // The cuts follow the words in the running numbers: shard k takes those whose number past the
  // words' is k modulo n too.
  for (size_t i = 0; i < cuts.size(); ++i)
    if (keep(i)) variants.push_back(cuts[i]), facts.push_back(VariantFacts{});
  RunTable(variants, int(variants.size()) * 8 / 10, facts);
}

// The editor tells the damage of the file it opens, once, in its result line: how many links
// name slots without a record and which records hold them.
class DamagedStoreWindow : public editor_test::EditorSampleTest {};

TEST_F(DamagedStoreWindow, OpeningADamagedStoreTellsTheDamage) {
  TFEditor& w = Open();
  std::string cut;
  for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
    if (f.name == "rozjazdy.vsf") cut = f.bytes.substr(0, 896);
  testing_support::WriteFile(root_.path() / "vsfdata" / "uciety.vsf", cut);
  ASSERT_TRUE(w.OpenScenery("uciety.vsf"));
  EXPECT_NE(w.ResultLine().find(std::string("Łącza do slotów bez rekordu: 1 (w rekordach nr 6)"_cp)), std::string::npos)
      << w.ResultLine();
  // A sound file says nothing of damage.
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  EXPECT_EQ(w.ResultLine().find("uszkodzony"), std::string::npos) << w.ResultLine();
}

}  // namespace damaged_commands
