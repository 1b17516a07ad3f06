#include "editor/Naming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "common/Funkcje.h"
#include "editor/Nametable.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"

using store::VsfRecord;

namespace editor {

namespace {

using NameSet = std::unordered_set<std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250>;

bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

ToolOutcome Refuse(std::string_view text) {
  ToolOutcome o;
  o.refusal = std::string(text);
  return o;
}

// A list file of the root: its text when it exists; false with a reason when it exists but
// cannot be read.
constexpr uint64_t kMaxListBytes = 64u << 20;
bool ReadList(const std::string& file, std::string& text, std::string& why) {
  text.clear();
  const auto path = plat::Root().ResolveUser(file);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  return plat::ReadWholeFile(path, text, &why, kMaxListBytes);
}

std::string NameOf(VsfRecord* r) {
  std::string name = store::GetObjectText(r);
  return name == "none" ? std::string() : name;
}

}  // namespace

// ---- list files ----

void NameList::Parse(std::string_view text) {
  lines_.clear();
  first_.clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(at, end - at));
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    Index(lines_.size() - 1);
  }
}

void NameList::Index(size_t line) {
  const std::string& l = lines_[line];
  const size_t eq = l.find('=');
  if (eq == std::string::npos) return;
  first_.emplace(l.substr(0, eq), line);
}

bool NameList::Has(std::string_view key) const { return first_.find(key) != first_.end(); }

std::string NameList::Value(std::string_view key) const {
  auto it = first_.find(key);
  if (it == first_.end()) return {};
  const std::string& l = lines_[it->second];
  return l.substr(l.find('=') + 1);
}

bool NameList::Add(std::string_view key, std::string_view value) {
  auto bad = [](std::string_view t) { return t.find_first_of("=\r\n") != std::string_view::npos; };
  if (key.empty() || bad(key) || value.find_first_of("\r\n") != std::string_view::npos) return false;
  std::string line(key);
  line += '=';
  line += value;
  lines_.push_back(std::move(line));
  Index(lines_.size() - 1);
  return true;
}

std::string NameList::Text() const {
  std::vector<const std::string*> order;
  order.reserve(lines_.size());
  for (const std::string& l : lines_) order.push_back(&l);
  std::stable_sort(order.begin(), order.end(),
                   [](const std::string* a, const std::string* b) { return plat::CompareNoCase1250(*a, *b) < 0; });
  std::string out;
  for (const std::string* l : order) out.append(*l).append("\r\n");
  return out;
}

const std::vector<std::string>& NonUniqueSignNames() {
  static const std::vector<std::string> names = {
      "D0",  "D1",   "D6_",  "balisa", "rezonator", "W11_", "W11p_", "W12", "W13", "W14", "W15l", "W15p",
      "W16", "W27_", "W27a_", "W28_",  "W3",        "W31",  "W32_",  "W6",  "W6a", "W7",  "W8_",  "W9",
      "We1", "We2",  "We3",  "We4a",   "We4b",      "We4c", "We8a",  "We8b", "We8c", "We9a", "We9b"};
  return names;
}

std::string NormaliseLinePrefix(std::string name) {
  if (name.starts_with("lk")) name[0] = 'L', name[1] = 'K';
  if (!name.starts_with("LK")) return name;
  size_t i = 2;
  while (i < name.size() && Digit(name[i])) ++i;
  // "LK" and digits only: nothing follows the number, so nothing is made "_".
  if (i >= name.size()) return name;
  if (name[i] == '-')
    name[i] = '_';
  else if (name[i] != '_')
    name.insert(i, 1, '_');
  return name;
}

// ---- unique names ----

ToolOutcome UniqueNames(store::BinManager& s, bool roads, const UniqueNameOptions& options, const CellContext& grid,
                        int* changed) {
  if (changed) *changed = 0;
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    auto wanted = [roads](const VsfRecord* r) {
      return !(r->kind & 0x08) && (roads ? store::IsRoad(r) : store::IsTrack(r));
    };
    auto isTurnout = [](const VsfRecord* r) { return (r->kind & 0x10) != 0; };
    auto suffixLetter = [](const std::string& n) { return !n.empty() && n.back() >= 'a' && n.back() <= 'd'; };
    NameTable taken(NameCase::Ignored);
    int count = 0;
    const bool cellsUsed = options.withCellCode && grid.Loaded();
    // One pass: a name is kept by the first record that bears it unless a turnout anywhere in
    // the store bears it with a suffix letter. The table keeps with each name the slot of the
    // record keeping it (0: none, as for a turnout's name without its letter); a turnout met
    // later takes the name from its keeper, which joins the flagged in its slot's place.
    std::vector<std::pair<int, VsfRecord*>> flagged, late;
    struct Waiting {
      VsfRecord* record = nullptr;
      int slot = 0;
      std::string name;
    };
    store::CurveTextRoom room;
    constexpr size_t kWindow = 8;
    Waiting window[kWindow];
    size_t first = 0, pending = 0;
    // One lookup: a name not yet taken is taken by the insert that finds it free.
    auto take = [&] {
      Waiting& w = window[first];
      const bool kept = w.name.empty() ? options.unnamedOk : taken.TryAdd(w.name, uint32_t(w.slot)).second;
      if (!kept) flagged.emplace_back(w.slot, w.record);
      first = (first + 1) % kWindow;
      --pending;
    };
    s.EachSlotByBlock([&](int n, VsfRecord* r) {
      if (r->count < 1 || !wanted(r)) return;
      // Read where the record keeps it: a copy compared at once waits for its own stores.
      std::string name;
      std::string_view text;
      if (!store::CurveTextInPlace(r, text, &room)) {
        name = store::GetCurveText(r);
        text = name;
      }
      if (text == "none")
        name.clear();
      else if (name.empty())
        name.assign(text);
      if (!roads && isTurnout(r) && suffixLetter(name)) {
        auto [keeper, added] = taken.TryAdd(std::string_view(name).substr(0, name.size() - 1), 0);
        if (!added && *keeper != 0) {
          late.emplace_back(int(*keeper), s.SlotAt(*keeper));
          *keeper = 0;
        }
      }
      if (options.withCellCode && !name.empty() && Lower(name[0]) && cellsUsed)
        if (const int id = grid.IdUnder(r->points[0])) {
          const std::string prefix = CellPrefix(id);
          const size_t u = name.find('_') + 1;
          if ((u == 3 || u == 4) && name.size() > u && name.compare(0, u, prefix) != 0 &&
              static_cast<unsigned char>(name[u]) > '9') {
            name = prefix + name.substr(u);
            edit.Rename(r, name);
            ++count;
          }
        }
      if (store::RecordMark(r) != 0) {
        edit.Touch(r);
        store::SetRecordMark(r, 0);
      }
      // The names wait a few records in the window, their places in the table fetched meanwhile,
      // and are taken in slot order as they leave it.
      if (pending == kWindow) take();
      Waiting& w = window[(first + pending++) % kWindow];
      w.record = r;
      w.slot = n;
      w.name.swap(name);
      if (!w.name.empty()) taken.Prefetch(taken.HashOf(w.name));
    });
    while (pending > 0) take();
    if (!late.empty()) {
      std::sort(late.begin(), late.end());
      std::vector<std::pair<int, VsfRecord*>> all;
      all.reserve(flagged.size() + late.size());
      std::merge(flagged.begin(), flagged.end(), late.begin(), late.end(), std::back_inserter(all));
      flagged.swap(all);
    }
    int switchCounter = 1001, segmentCounter = 1;
    // With the cell option the counters restart for every record; where a run of candidates
    // is known to be taken (the set only grows), the next search starts behind it.
    std::unordered_map<std::string, int> nextFree;
    for (const auto& entry : flagged) {
      VsfRecord* const r = entry.second;
      const bool turnout = isTurnout(r);
      std::string old = store::GetCurveText(r);
      std::string suffix = turnout && suffixLetter(old) ? old.substr(old.size() - 1) : std::string();
      std::string prefix;
      if (options.withCellCode && cellsUsed) {
        const int id = grid.IdUnder(r->points[0]);
        prefix = id ? CellPrefix(id) : std::string("aaa_");
      }
      const std::string head = turnout ? (options.withCellCode ? "" : "z") : roads ? "d" : "t";
      int* counter = turnout ? &switchCounter : &segmentCounter;
      int local = 0;
      std::string memoKey;
      if (options.withCellCode) {
        memoKey = prefix + '\n' + head + '\n' + suffix + (turnout ? "\nz" : "\nt");
        auto it = nextFree.find(memoKey);
        local = it != nextFree.end() ? it->second : turnout ? 1001 : 1;
        counter = &local;
      }
      std::string candidate;
      do {
        candidate = prefix + head + std::to_string(*counter) + suffix;
        ++*counter;
      } while (taken.Contains(candidate));
      if (options.withCellCode) nextFree[memoKey] = local;
      // The next record of this kind most likely tries the next number: its place in the table
      // is fetched while this one is renamed.
      taken.Prefetch(taken.HashOf(prefix + head + std::to_string(*counter) + suffix));
      edit.Rename(r, candidate, true);
      ++count;
      if (options.withCellCode) taken.Add(candidate);
    }
    if (changed) *changed = count;
    ToolOutcome o;
    o.caption = std::string("Zmienionych nazw: "_cp) + std::to_string(count);
    return o;
  });
}

ToolOutcome UniqueSignalNames(store::BinManager& s) {
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    NameTable taken(NameCase::Ignored);
    std::vector<std::pair<VsfRecord*, std::string>> flagged;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsSignalOfType(r, -1) || (r->kind & 7) == 0) return;
      if (store::RecordMark(r) != 0) {
        edit.Touch(r);
        store::SetRecordMark(r, 0);
      }
      std::string name = NameOf(r);
      if (!name.empty() && taken.Add(name)) return;
      flagged.emplace_back(r, std::move(name));
    });
    NameTable nextFree(NameCase::Ignored);
    for (auto& [r, name] : flagged) {
      const size_t hash = name.find('#');
      const std::string base = hash != std::string::npos ? name.substr(0, hash + 1) : name + "#";
      uint32_t& n = *nextFree.TryAdd(base, 1).first;
      std::string candidate;
      do candidate = base + std::to_string(n++);
      while (taken.Contains(candidate));
      taken.Add(candidate);
      edit.Rename(r, candidate);
    }
    return ToolOutcome{};
  });
}

// ---- list files ----

ToolOutcome SyncIcons(store::BinManager& s, const std::string& listFile) {
  std::string text, why;
  if (!ReadList(listFile, text, why)) return Refuse(why);
  NameList list;
  list.Parse(text);
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    s.EachCountedSlot([&](VsfRecord* r) {
      if ((r->kind & 0xF1F0) != 0x2090) return;
      const std::string name = store::GetObjectName(r);
      const uint16_t code = r->U16At(28);
      if ((code & 0xFF) == 0 || (code & 0xFF) == 0xFF) {
        if (!list.Has(name)) return;
        const std::string v = list.Value(name);
        int value = 0;
        std::string_view digits = v;
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
          digits.remove_prefix(2), base = 16;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        if (ec != std::errc() || end != digits.data() + digits.size() || value < 0 || value > 0xFFFF) value = 0;
        if (value == code) return;
        edit.Touch(r);
        r->SetU16At(28, uint16_t(value));
      } else if (!list.Has(name) && ((code >> 8) & 0xF0)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", unsigned(code));
        list.Add(name, hex);
      }
    });
    std::string error;
    if (!plat::WriteFileAtomic(plat::Root().ResolveUser(listFile), list.Text(), &error)) return Refuse(error);
    return ToolOutcome{};
  });
}

ToolOutcome FixW4Names(store::BinManager& s, const std::string& listFile) {
  std::string text, why;
  if (!ReadList(listFile, text, why)) return Refuse(why);
  NameList list;
  list.Parse(text);
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    s.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsSignalOfType(r, 1)) return;
      const std::string name = NameOf(r);
      const size_t h = name.find('#');
      if (h == std::string::npos || h < 1) return;
      const std::string key = name.substr(0, h);
      if (list.Has(key)) {
        const std::string value = list.Value(key);
        if (value.empty()) return;
        const std::string renamed = value + name.substr(h);
        if (renamed != name && renamed.size() <= 75) edit.Rename(r, renamed);
      } else {
        list.Add(key, "");
      }
    });
    std::string error;
    if (!plat::WriteFileAtomic(plat::Root().ResolveUser(listFile), list.Text(), &error)) return Refuse(error);
    return ToolOutcome{};
  });
}

// ---- signal spellings ----

namespace {

std::string RepeaterName(std::string name) {
  const size_t sp = plat::LowerCase1250(name).find("sp");
  if (sp == std::string::npos || sp < 4) return name;
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"_III_Sp", "_IIISp"}, {"_II_Sp", "_IISp"},   {"_I_Sp", "_ISp"},    {"_SpIII_", "_IIISp"},
      {"_SpII_", "_IISp"},   {"_SpI_", "_ISp"},     {"_IIISP_", "_IIISp"}, {"_IISP_", "_IISp"},
      {"_ISP_", "_ISp"},     {"_lllSP_", "_IIISp"}, {"_llSP_", "_IISp"},  {"_lSP_", "_ISp"},
      {"_ISp_", "_ISp"},     {"IISp_", "IISp"}};
  for (const auto& [from, to] : kReplacements) ReplaceInText(name, from, to);
  return name;
}

std::string BlockSignalName(std::string name) {
  const size_t underscore = name.find('_');
  const size_t dash = name.find('-');
  if (underscore != std::string::npos && dash < underscore) name[dash] = '_';
  if (name.starts_with("lk")) name[0] = 'L', name[1] = 'K';
  const size_t j = name.find('_');
  if (j == std::string::npos) return name;
  if (j >= 1 && j <= 3 && std::all_of(name.begin(), name.begin() + long(j), Digit)) return "LK" + name;
  if (j > 3 && name.starts_with("linia")) {
    const std::string_view between = std::string_view(name).substr(5, j - 5);
    long n = 0;
    auto [end, ec] = std::from_chars(between.data(), between.data() + between.size(), n);
    if (ec == std::errc() && end == between.data() + between.size() && n > 0)
      return "LK" + std::to_string(n) + name.substr(j);
  }
  return name;
}

}  // namespace

ToolOutcome FixRepeaterNames(store::BinManager& s) {
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    int count = 0;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsSignalOfType(r, -1)) return;
      const std::string name = NameOf(r);
      if (name.empty()) return;
      std::string renamed = name;
      switch (r->kind & 7) {
        case 4:
          renamed = NormaliseLinePrefix(name);
          break;
        case 6:
          renamed = RepeaterName(name);
          break;
        case 7:
          renamed = BlockSignalName(name);
          break;
        default:
          return;
      }
      if (renamed == name || renamed.size() > 75) return;
      edit.Rename(r, renamed);
      ++count;
    });
    ToolOutcome o;
    o.caption = std::string("Poprawionych nazw sygnalizatorów: "_cp) + std::to_string(count);
    return o;
  });
}

ToolOutcome AddLinePrefixesToTop(store::BinManager& s) {
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    int count = 0;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsSignalOfType(r, 4)) return;
      const std::string name = NameOf(r);
      if (name.empty()) return;
      std::string renamed;
      if (name.starts_with("lk") || name.starts_with("LK")) {
        renamed = NormaliseLinePrefix(name);
      } else {
        VsfRecord* track = store::NameRecordOf(r);
        if (!track || !store::IsTrack(track)) return;
        VsfRecord* line = store::NameRecordOf(track);
        // The walk along end 1 ends at a gradeline named "LK...", at the chain's end, or where a
        // closed chain comes back to a gradeline passed already: the sign then keeps its name.
        std::unordered_set<const VsfRecord*> passed;
        while (line && store::IsLevelLine(line) && !store::GetObjectText(line).starts_with("LK")) {
          if (!passed.insert(line).second) return;
          line = store::NeighbourAtStart(line);
        }
        if (!line || !store::IsLevelLine(line)) return;
        std::string g = store::GetObjectName(line);
        if (!g.starts_with("LK")) return;
        size_t cut = g.find('.');
        if (cut == std::string::npos) cut = g.find('-');
        if (cut == std::string::npos) cut = g.find('_');
        if (cut != std::string::npos) g.resize(cut);
        renamed = g + "_" + name;
      }
      if (renamed == name || renamed.size() > 75) return;
      edit.Rename(r, renamed);
      ++count;
    });
    ToolOutcome o;
    o.caption = std::string("Poprawionych nazw TOP: "_cp) + std::to_string(count);
    return o;
  });
}

ToolOutcome MarkNonUniqueNames(store::BinManager& s, const std::vector<std::string>& nonUnique) {
  const NameSet listed(nonUnique.begin(), nonUnique.end());
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    int count = 0;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (r->Layer() != 0x90 || (r->kind & 7) >= 4) return;
      const std::string name = NameOf(r);
      if (name.empty() || name[0] == '#') return;
      const size_t u = name.find('_');
      if (!listed.count(name) && (u == std::string::npos || !listed.count(name.substr(0, u + 1)))) return;
      if (name.size() >= 75) return;
      edit.Rename(r, "#" + name);
      ++count;
    });
    ToolOutcome o;
    o.repaint = true;
    o.caption = std::string("Zmienionych nazw sygnałów (dodany #): "_cp) + std::to_string(count);
    return o;
  });
}

// ---- naming ranges ----

ToolOutcome UpdateNamingRanges(store::BinManager& s, const std::string& csvFile, std::string_view system,
                               int32_t originEastM, int32_t originNorthM) {
  std::string text, why;
  if (!csvFile.empty() && !ReadList(csvFile, text, why)) return Refuse(why);
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    s.EachCountedSlot([&](VsfRecord* r) {
      if (r->Layer() == 0xA7) edit.Free(r);
    });
    const int removed = edit.FreeMarked();
    int added = 0;
    const bool puwg = system == "PUWG1992";
    size_t at = 0;
    while (puwg && at < text.size()) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.find(',') == std::string::npos) continue;
      std::string name, kind, x, y, radius;
      size_t cursor = 0;
      NextCsvField(line, cursor, name);
      NextCsvField(line, cursor, kind);
      NextCsvField(line, cursor, x);
      NextCsvField(line, cursor, y);
      NextCsvField(line, cursor, radius);
      int code = -1;
      auto [kEnd, ec] = std::from_chars(kind.data(), kind.data() + kind.size(), code);
      if (ec != std::errc() || kEnd != kind.data() + kind.size()) code = -1;
      if (code != 1992) continue;
      // A place or radius that is no finite number within the store's reach makes no marker.
      const double ux = (TextToFloat(x) - originEastM) * 8192.0, uy = (TextToFloat(y) - originNorthM) * 8192.0;
      const double rm = TextToFloat(radius);
      constexpr double kReach = double(std::numeric_limits<int32_t>::max());
      if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(rm) || std::fabs(ux) > kReach ||
          std::fabs(uy) > kReach || std::fabs(rm) > 3.0e38)
        continue;
      VsfRecord* m = store::CreateRecord(0xA700, 1, true);
      if (!m) throw std::bad_alloc();
      edit.Made(m);
      edit.Rename(m, name.substr(0, std::min<size_t>(name.size(), 75)));
      m->points[1].x = store::RoundToInt(ux);
      m->points[1].y = store::RoundToInt(uy);
      m->SetF32At(100, float(rm));
      store::ReshapeObject(m, 0);
      ++added;
    }
    ToolOutcome o;
    o.repaint = added > 0 || removed > 0;
    o.caption = std::string("Zasięgów nazewnictwa dodano: "_cp) + std::to_string(added) + std::string(", usunięto: "_cp) +
                std::to_string(removed);
    return o;
  });
}

}  // namespace editor
