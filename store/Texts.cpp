#include "store/Texts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Funkcje.h"
#include "store/EditorState.h"
#include "platform/Checkedfs.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"

namespace store {

namespace {

constexpr int kNameLengthByte = 52;
constexpr int kNameTextStart = 53;

bool IsTextRecord(const VsfRecord* r) { return r && (r->Group() == 2 || r->Layer() == 0x01); }

int NameTextMax(const VsfRecord* r) { return r->kind == kKindSceneryName ? 67 : 75; }

int InlineMax(const VsfRecord* r) {
  if (r->Layer() == 0x5F) return 7;  // the platform words from 116 must stay
  if (r->kind & 0x40) return 15;     // the fixed angle at 124 must stay
  return 19;
}

bool IsPlateSymbol(int c) {
  return c == '#' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '|' || c == '}';
}

// "n" exactly as the decimal form of an integer 0..2^24-1 (what bits 8-31 can hold).
bool ExactDecimal(std::string_view s, uint32_t& n) {
  if (s.empty() || s.size() > 8 || (s.size() > 1 && s[0] == '0')) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v > 0xFFFFFF) return false;
  n = v;
  return true;
}

std::string Decimal(uint32_t v) { return std::to_string(v); }

bool AppendRenamedLog(std::string_view oldText, std::string_view newText) {
  auto path = plat::Root().Resolve("renamed.txt");
  std::error_code ec;
  if (!path) return false;
  std::string line;
  line.append(oldText).append("=").append(newText).append("\r\n");
  // A failed append (a full disk, the size limit) leaves the log as it was, not half a line.
  return plat::AppendToFile(*path, line, ec);
}

// Renames held by a RenameLogHold, one entry per record of a store, in the order first renamed.
// A store-wide rename holds hundreds of thousands: each entry is 16 bytes, and its log line
// ("old=new" and CR LF) is written at once into one arena, the lines one after another in the
// order of the entries, so that the log is written from the arena as it stands. A record renamed
// again keeps its line; its latest text is kept beside it (rarely needed), and the log is then
// made line by line.
struct HeldRename {
  uint64_t at;      // where its line starts in the arena
  int32_t slot;
  uint16_t oldLength;
  uint16_t table;   // its store's table in HeldIndex
};
struct HeldRenames {
  std::vector<HeldRename> entries;
  std::string lines;
  std::unordered_map<uint32_t, std::string> latest;  // by entry: its text since the line was made
  // The new text of entry i as its line holds it.
  std::string_view LineText(size_t i) const {
    const HeldRename& h = entries[i];
    const size_t end = i + 1 < entries.size() ? entries[i + 1].at : lines.size();
    const size_t from = h.at + h.oldLength + 1;
    return std::string_view(lines).substr(from, end - 2 - from);
  }
};
int renameHolds = 0;
HeldRenames& Held() {
  static HeldRenames held;
  return held;
}
// Where each held record's entry lies, by slot, one table for each store renamed under the
// hold (rarely more than one), so a store-wide rename finds it with one read instead of a hash
// lookup. The tables keep their size between operations; a drop resets only the slots it held.
struct HeldTable {
  const BinManager* owner;
  std::vector<int32_t> entry;  // -1: not held
};
std::vector<HeldTable>& HeldIndex() {
  static std::vector<HeldTable> tables;
  return tables;
}
// None for a slot no table can hold.
int32_t* HeldEntry(const BinManager* owner, int slot, uint16_t& table) {
  if (slot < 0) return nullptr;
  auto& tables = HeldIndex();
  auto it = std::find_if(tables.begin(), tables.end(), [owner](const HeldTable& t) { return t.owner == owner; });
  if (it == tables.end()) {
    if (tables.size() > UINT16_MAX) return nullptr;
    it = tables.insert(tables.end(), HeldTable{owner, {}});
  }
  table = uint16_t(it - tables.begin());
  if (size_t(slot) >= it->entry.size()) {
    size_t want = std::max(size_t(slot) + 1, it->entry.size() * 2);
    if (owner) want = std::max(want, size_t(owner->SlotCount()));
    it->entry.resize(want, -1);
  }
  return &it->entry[size_t(slot)];
}

// Holds the rename of the record in `slot` of the current store from `old` to `text`; false
// when it cannot be held (it is then logged at once).
bool HoldRename(int slot, std::string_view old, std::string_view text, bool renamed) {
  HeldRenames& held = Held();
  uint16_t table = 0;
  int32_t* entry = HeldEntry(CurrentStore, slot, table);
  if (entry && *entry >= 0) {
    // A name typed key by key passes through empty and partial texts: the entry follows it to
    // the end.
    const uint32_t i = uint32_t(*entry);
    if (auto it = held.latest.find(i); it != held.latest.end())
      it->second.assign(text);
    else if (held.LineText(i) != text)
      held.latest.emplace(i, std::string(text));
    return true;
  }
  // An entry is made only from a text that a rename is logged from.
  if (!renamed) return true;
  if (!entry || old.size() > UINT16_MAX || held.entries.size() >= size_t(INT32_MAX)) return false;
  *entry = int32_t(held.entries.size());
  held.entries.push_back({held.lines.size(), slot, uint16_t(old.size()), table});
  held.lines.append(old).append("=").append(text).append("\r\n");
  return true;
}

// The slots the editor state's list of renamed objects holds, kept beside it; rebuilt whenever
// the list is not the one (or not of the size) it was built for.
bool ListedAsRenamed(std::vector<RenamedObject>& list, int slot) {
  static const void *builtFor = nullptr, *builtData = nullptr;
  static size_t builtSize = 0;
  static std::unordered_set<int> slots;
  if (builtFor != &list || builtData != list.data() || builtSize != list.size()) {
    slots.clear();
    for (const RenamedObject& e : list) slots.insert(e.slot);
  }
  const bool listed = !slots.insert(slot).second;
  if (!listed) list.push_back({std::string(), slot});
  builtFor = &list, builtData = list.data(), builtSize = list.size();
  return listed;
}

std::string CrossSectionText(VsfRecord* r) {
  std::string t = plat::FormatFloat("0.0##", r->value * 0.001);
  if (r->kind & 0x40) t += "XY";
  if (r->kind & 0x80) t += "Z=" + plat::FormatFloat("0.###", r->I32At(52) / 8192.0);
  if ((r->kind & 0x24) == 0x20) t += "-" + GetCurveText(r);
  return t;
}

std::string CurveText(VsfRecord* r, int depth);

// Set while a name is read for a message (GetObjectNameAsIs): a stale text link stays.
thread_local bool tLeaveStaleLinks = false;

std::string ObjectText(VsfRecord* r, int depth) {
  if (!r) return "fail";
  int g = r->Group(), l = r->Layer();
  switch (g) {
    case 2:
      return ReadNameText(r);
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
      return CurveText(r, depth);
    case 8:
      return GetPlateText(r);
    case 0:
    case 7:
    case 10:
      if (l == 0x01) return ReadNameText(r);
      if (l == 0x70 || l == 0x71 || l == 0x77 || l == 0x78 || l == 0x79 || l == 0x7D || l == 0xA0 ||
          l == 0xA1 || (l >= 0xA3 && l <= 0xA7) || (l >= 0xAA && l <= 0xAF))
        return CurveText(r, depth);
      if (l == 0xA8 || l == 0xA9) return (r->word108 & 0x7F) > 19 ? GetPlateText(r) : CurveText(r, depth);
      if (l == 0x73 || l == 0x74) return "none";
      if (l == 0x72) return CrossSectionText(r);
      break;
    default:
      break;
  }
  if (r->kind != kKindFree) return ">" + Decimal(IdOfRecord(r) / kSlotBytes);
  return "fail";
}

std::string CurveText(VsfRecord* r, int depth) {
  uint32_t w = r->word108;
  if (w == 0 || r->count < 1) return "none";
  if ((w & 0x7F) == 0) {
    VsfRecord* t = RecordById(w);
    if (t && t->kind == kKindText) return ReadNameText(t);
    // A template's own text; a template naming a template further is not followed.
    if (t && t->Layer() == 0x77) return depth > 0 || t == r ? "none" : ObjectText(t, depth + 1);
    if (!tLeaveStaleLinks) r->word108 = 0;  // a stale link to a text record is dropped
    return "none";
  }
  const unsigned char* b = r->Bytes();
  if (b[108] <= 19) return std::string(reinterpret_cast<const char*>(b + 109), b[108]);
  if (b[108] & 0x80) return CompactNameText(w);
  return std::string(1, char(b[108])) + Decimal(w >> 8);
}

bool IsNone(std::string_view t) { return t.size() == 4 && t[0] == 'n' && t[1] == 'o' && t[2] == 'n' && t[3] == 'e'; }

// The curve text of a line, signal or vehicle set, and the rename logged (or held) when there was
// a name before. `old` may lie in the record's own bytes: everything that reads it comes before
// the text is set.
bool SetCurveTextLogged(VsfRecord* r, std::string_view old, std::string_view text) {
  const bool renamed = !(old.empty() || IsNone(old) || old[0] == '#' || old == text);
  const bool held = renameHolds > 0 && HoldRename(SlotOf(r), old, text, renamed);
  bool logged = true;
  if (renamed) {
    logged = held || AppendRenamedLog(old, text);
    if (CurrentEditorState && CurrentEditorState->renamedObjects) {
      auto& list = *CurrentEditorState->renamedObjects;
      if (!ListedAsRenamed(list, SlotOf(r))) list.back().oldText = old;
    }
  }
  SetCurveText(r, text);
  return logged;
}

}  // namespace

void SetRecordText(VsfRecord* r, std::string_view text) {
  if (!IsTextRecord(r)) return;
  int max = NameTextMax(r);
  int end = r->kind == kKindSceneryName ? 120 : 128;
  size_t n = std::min(text.size(), size_t(max));
  unsigned char* b = r->Bytes();
  b[kNameLengthByte] = uint8_t(n);
  std::memcpy(b + kNameTextStart, text.data(), n);
  std::memset(b + kNameTextStart + n, 0, size_t(end) - kNameTextStart - n);
}

std::string ReadNameText(const VsfRecord* r) {
  if (!IsTextRecord(r)) return "none";
  size_t n = std::min<size_t>(r->Bytes()[kNameLengthByte], size_t(NameTextMax(r)));
  return std::string(reinterpret_cast<const char*>(r->Bytes() + kNameTextStart), n);
}

std::string GetObjectText(VsfRecord* r) { return ObjectText(r, 0); }

std::string GetObjectTextWithKind(VsfRecord* r, int code) {
  std::string t = GetObjectText(r);
  if (!r) return t;
  bool match = code >= 256 ? r->kind == code : r->Layer() == code;
  if (match) return t;
  char hex[16];
  std::snprintf(hex, sizeof hex, "[0x%04X]", unsigned(r->kind.Get()));
  return hex + t;
}

std::string GetObjectName(VsfRecord* r) {
  std::string t = GetObjectText(r);
  size_t p = t.find("//");
  if (p != std::string::npos) t.resize(p);
  return t.empty() ? "none" : t;
}

std::string GetObjectNameAsIs(VsfRecord* r) {
  const bool was = tLeaveStaleLinks;
  tLeaveStaleLinks = true;
  std::string name = GetObjectName(r);
  tLeaveStaleLinks = was;
  return name;
}

std::string TextAfterEquals(VsfRecord* r) {
  std::string t = GetObjectText(r);
  size_t p = t.find('=');
  return p == std::string::npos ? t : t.substr(p + 1);
}

std::string DescribeObject(VsfRecord* r) {
  std::string t = GetObjectText(r);
  size_t p = t.find("//");
  std::string n = p == std::string::npos ? t : t.substr(0, p);
  std::string c = p == std::string::npos ? "" : t.substr(p);
  if (n.empty()) n = "none";
  std::string add;
  if (r && HasCurveGeometry(r)) {
    auto check = [&](uint32_t link, const StorePoint& own, const char* xy, const char* z) {
      VsfRecord* nb = RecordById(link);
      uint32_t code = link & 0x7F;
      if (!nb || !LinksMatch(nb, r) || code > 1) return;
      const StorePoint& theirs = nb->points[code == 0 ? kEnd1 : kEnd2];
      if (theirs.x != own.x || theirs.y != own.y) add += xy;
      if (theirs.z != own.z) add += z;
    };
    check(r->end1Link, r->End1(), " XY1!", " Z1!");
    check(r->end2Link, r->End2(), " XY2!", " Z2!");
    switch (r->kind & 7) {
      case 0:
        add += " B !!!";
        break;
      case 2:
      case 3:
        add += " R=" + plat::FormatFloat("0.###", r->offset / 8192.0);
        break;
      case 6:
      case 7:
        add += " P:" + plat::FormatFloat("0.###", r->offset / 8192.0);
        break;
      default:
        break;
    }
  } else if (IsPole(r)) {
    if (n == "none") n = "-";
    if (VsfRecord* type = RecordById(r->word84)) add += " " + GetObjectName(type);
  }
  return n + add + c;
}

bool SetObjectText(VsfRecord* r, std::string_view text) {
  if (!r) return true;
  int g = r->Group(), l = r->Layer();
  if (g == 8 || (g == 10 && (l == 0xA8 || l == 0xA9) && text.find('/') == std::string_view::npos)) {
    SetPlateText(r, text);
    return true;
  }
  if (g == 7) {
    if (l == 0x70 || l == 0x71 || l == 0x78 || l == 0x79 || l == 0x7D) {
      SetCurveText(r, text);
    } else if (l == 0x72 && IsCrossSectionHalf(r)) {
      while (!text.empty() && text.back() == '^') text.remove_suffix(1);
      SetCurveText(r, text);
    }
    return true;
  }
  if (g == 2 || l == 0x01) {
    SetRecordText(r, text);
    return true;
  }
  if (g == 0 || g == 1 || g == 3 || g >= 12) return true;
  const std::string old = GetCurveText(r);
  return SetCurveTextLogged(r, old, text);
}

bool SetObjectTextFrom(VsfRecord* r, std::string_view oldText, std::string_view text) {
  // Only where the object text is the curve text itself is the caller's reading of it used.
  if (!IsPathSegment(r) && !IsSignalOfType(r, -1) && !IsVehicle(r)) return SetObjectText(r, text);
  return SetCurveTextLogged(r, oldText, text);
}

RenameLogHold::RenameLogHold() { ++renameHolds; }
RenameLogHold::~RenameLogHold() { --renameHolds; }

bool FlushHeldRenames() {
  // The entries go whatever happens below; the lists keep their memory for the next operation,
  // whose renames then land on warm pages.
  struct Drop {
    ~Drop() { DropHeldRenames(); }
  } drop;
  const HeldRenames& held = Held();
  // The arena is the log as it stands unless a record was renamed again; then the lines are made
  // anew, without those renamed back to where they started.
  std::string remade;
  std::string_view lines = held.lines;
  if (!held.latest.empty()) {
    remade.reserve(held.lines.size());
    for (size_t i = 0; i < held.entries.size(); ++i) {
      const HeldRename& h = held.entries[i];
      const std::string_view old = std::string_view(held.lines).substr(h.at, h.oldLength);
      auto it = held.latest.find(uint32_t(i));
      const std::string_view now = it != held.latest.end() ? std::string_view(it->second) : held.LineText(i);
      if (old != now) remade.append(old).append("=").append(now).append("\r\n");
    }
    lines = remade;
  }
  if (lines.empty()) return true;
  auto path = plat::Root().Resolve("renamed.txt");
  std::error_code ec;
  if (!path) return false;
  // One append of all the lines: the log is opened once however many records were renamed, and a
  // failed append leaves it as it was.
  return plat::AppendToFile(*path, lines, ec);
}

void DropHeldRenames() {
  HeldRenames& held = Held();
  auto& tables = HeldIndex();
  for (const HeldRename& h : held.entries)
    if (h.table < tables.size() && size_t(h.slot) < tables[h.table].entry.size())
      tables[h.table].entry[size_t(h.slot)] = -1;
  // A table of a store no longer renamed under a hold goes: its address may be a new store's.
  if (tables.size() > 1) tables.erase(tables.begin(), tables.end() - 1);
  held.entries.clear();
  held.lines.clear();
  held.latest.clear();
}

uint32_t CompactNameCode(std::string_view t) {
  if (t.size() < 5) return 0;
  auto u = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  if (u(0) < 0x41 || u(0) > 0x5F || u(1) < 0x40 || u(1) > 0x5F || u(2) < 0x5F || u(3) < 0x61 || u(3) > 0x7E ||
      u(4) < '1' || u(4) > '9')
    return 0;
  // The third character is not kept (it reads back as "_"), nor anything behind the numbers:
  // only texts that read back unchanged take the code, so no name loses characters.
  if (t[2] != '_') return 0;
  std::string_view rest = t.substr(4);
  size_t dot = rest.find('.');
  uint32_t first = 0, second = 0;
  if (!ExactDecimal(rest.substr(0, dot), first) || first == 0 || first > 1023) return 0;
  if (dot != std::string_view::npos) {
    if (!ExactDecimal(rest.substr(dot + 1), second) || second == 0 || second > 63) return 0;
  }
  uint32_t c1 = u(1) & 31;
  return 0x80u | (u(0) & 31) | (c1 & 3) << 5 | (c1 >> 2) << 8 | (u(3) & 31u) << 11 | second << 16 |
         first << 22;
}

std::string CompactNameText(uint32_t w) {
  std::string t;
  t += char(0x40 + (w & 31));
  t += char(0x40 + ((w >> 5) & 3) + ((w >> 8) & 7) * 4);
  t += '_';
  t += char(0x60 + ((w >> 11) & 31));
  t += Decimal(w >> 22);
  if ((w >> 16) & 63) t += "." + Decimal((w >> 16) & 63);
  return t;
}

std::string GetCurveText(VsfRecord* r) { return r ? CurveText(r, 0) : "none"; }

bool CurveTextInPlace(const VsfRecord* r, std::string_view& text, CurveTextRoom* room) {
  if (!r) return false;
  const uint32_t w = r->word108;
  if (w == 0 || r->count < 1) {
    text = "none";
    return true;
  }
  const unsigned char* b = r->Bytes();
  if ((w & 0x7F) == 0 || (b[108] & 0x80)) return false;
  if (b[108] <= 19) {
    text = std::string_view(reinterpret_cast<const char*>(b + 109), b[108]);
    return true;
  }
  // A character and a number (at most eight digits), as CurveText makes them.
  if (!room) return false;
  room->bytes[0] = char(b[108]);
  const auto [end, ec] = std::to_chars(room->bytes + 1, room->bytes + sizeof room->bytes, w >> 8);
  if (ec != std::errc()) return false;
  text = std::string_view(room->bytes, size_t(end - room->bytes));
  return true;
}

void SetCurveText(VsfRecord* r, std::string_view t) {
  if (!r || r->count < 1) return;
  uint32_t w = r->word108;
  if (w != 0 && (w & 0x7F) == 0) {
    VsfRecord* textRec = RecordById(w);
    if (textRec && textRec->kind == kKindText) {
      if (!t.empty()) {
        SetObjectText(textRec, t);
        return;
      }
      if (textRec->value != 0) {
        textRec->value -= 1;
      } else {
        DeleteRecord(textRec);
      }
      r->word108 = 0;
    }
  }
  int max = InlineMax(r);
  std::memset(r->Bytes() + 108, 0, size_t(max) + 1);
  if (uint32_t code = CompactNameCode(t)) {
    r->word108 = code;
    return;
  }
  uint32_t n;
  auto c0 = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
  if (t.size() >= 2 && c0 >= 0x20 && c0 <= 0x7E && ExactDecimal(t.substr(1), n)) {
    r->word108 = c0 + 256u * n;
    return;
  }
  if (int(t.size()) > max) {
    VsfRecord* textRec = CreateRecord(kKindText, 1, false);  // blocks never move: r stays valid
    if (!textRec) return;
    SetObjectText(textRec, t);
    r->word108 = IdOfRecord(textRec);
    return;
  }
  r->Bytes()[108] = uint8_t(t.size());
  std::memcpy(r->Bytes() + 109, t.data(), t.size());
}

void SetPlateText(VsfRecord* r, std::string_view t) {
  if (!r) return;
  if (t.empty() || t == "none") {
    r->word108 = 0;
    return;
  }
  auto c0 = static_cast<unsigned char>(t[0]);
  if (c0 < 0x20 || c0 == 0x7F) return;
  if (IsPlateSymbol(c0)) {
    uint32_t w = c0;
    std::string_view rest = t.substr(1);
    size_t sign = rest.find_last_of("+-");
    std::string_view before = sign == std::string_view::npos ? rest : rest.substr(0, sign);
    int32_t k = RoundToInt(TextToFloat(before) * 10);
    uint32_t km = k < 0 ? uint32_t(0) - uint32_t(k) : uint32_t(k);
    if (km > 16776) km %= 10000;
    w += km * 256000u;
    if (sign != std::string_view::npos) {
      int32_t o = RoundToInt(TextToFloat(rest.substr(sign)) * 10);
      if (o < 0) {
        w |= 0x80;
        o = int32_t(0u - uint32_t(o));
      }
      uint32_t off = uint32_t(o);
      if (off > 1000) off %= 1000;
      w += off * 256;
    }
    r->word108 = w;
    return;
  }
  uint32_t n;
  if (ExactDecimal(t.substr(1), n)) r->word108 = c0 + 256u * n;
}

std::string GetPlateText(const VsfRecord* r) {
  if (!r) return "none";
  uint32_t w = r->word108;
  if (w == 0) return "none";
  int symbol = int(w & 0x7F);
  uint32_t number = w >> 8;
  if (IsPlateSymbol(symbol)) {
    std::string t(1, char(symbol));
    if (number == 0) return t;
    t += plat::FormatFloat("0.0", (number / 1000) * 0.1);
    t += (w & 0x80) ? "-" : "+";
    t += plat::FormatFloat("0.0", (number % 1000) * 0.1);
    return t;
  }
  const unsigned char* b = r->Bytes();
  if (b[108] <= 3) return std::string(reinterpret_cast<const char*>(b + 109), b[108]);
  return std::string(1, char(symbol)) + Decimal(number);
}

std::string GetPlateKilometreText(VsfRecord* r) {
  if (!r) return "none";
  if (r->Bytes()[108] > 19) {
    uint32_t number = r->word108 >> 8;
    int64_t k = number != 0 ? int64_t(number / 1000) : int64_t(RoundToInt(r->value * 0.00001));
    return plat::FormatFloat("0.0", std::abs(double(k) * 0.1));
  }
  return GetObjectName(r);
}

std::string OtherLinkedObjectText(VsfRecord* r) {
  if (!r) return "none";
  VsfRecord* o = RecordById(r->U32At(104));
  return o ? GetObjectText(o) : "none";
}

int StripTextureExtensions() {
  BinManager* s = CurrentStore;
  if (!s) return 0;
  static const char* const kExtensions[] = {".MAT", ".DDS", ".TGA", ".BMP", ".TEX", ".JPG", ".PNG"};
  int changed = 0;
  for (int n = 1; n < s->SlotCount(); ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count < 0 || r->Group() != 2) continue;
    std::string upper = plat::UpperCase1250(GetObjectName(r));
    for (const char* ext : kExtensions) {
      size_t p = upper.find(ext);
      if (p == std::string::npos) continue;
      std::string text = ReadNameText(r);
      text.erase(p, 4);
      SetRecordText(r, text);
      ++changed;
      break;
    }
  }
  return changed;
}

}  // namespace store
