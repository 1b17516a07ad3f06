/*
 * Decides what a property dialog shows for one store record and writes its edits back.
 * BuildChainList walks the end links to a chain's start, then lists forwards, giving entries that
 * carry the record's ID and kind; ProperEntryRecord turns such an entry back into a record, or
 * null once the kind has changed. ChooseTabs picks the pages from group, layer and kind. The
 * setters change the record in place, and those that can refuse answer with a message or false. A
 * typed name passes ObjectNameRefusal before it is stored, while TypedNameEdit holds the old text
 * across keystrokes so that it can be put back.
 */
#include "editor/Propercore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "scenery/Symword.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr std::string_view kPostPrefix = "słup="_cp;
constexpr std::string_view kIdTooFar = "Kilometraż poza zakresem (do 2147 km)."_cp;
constexpr std::string_view kNotAKind = "Kod typu musi mieć postać 0x i cztery cyfry szesnastkowe."_cp;
constexpr std::string_view kKindZero = "Kod 0x0000 zwolniłby rekord, do którego prowadzą połączenia."_cp;
constexpr std::string_view kTurnoutOneSlot = "Rozjazd potrzebuje dwóch rekordów, a obiekt ma jeden."_cp;

// A record the walks may step onto: the first slot of a live record.
bool Walkable(const VsfRecord* r) { return r && r->count >= 1 && r->kind != store::kKindFree; }

// The link of `r` in the walking direction (flag set: end 2).
uint32_t LinkToward(const VsfRecord* r, uint8_t flag) { return flag ? r->end2Link : r->end1Link; }

// A road over two slots. The walks of BuildChainList stop in front of one unless it is the shown
// record itself.
bool IsJunctionRoad(const VsfRecord* r) { return store::IsRoad(r) && r->count >= 2; }

// Records met by a walk, marked by slot: a chain of many thousand records is listed without a
// hash lookup per step.
class Marks {
 public:
  Marks() : bits_(store::CurrentStore ? size_t(store::CurrentStore->SlotCount()) + 1 : 64, false) {}
  // False when the record was marked already.
  bool Insert(uint32_t id) {
    const size_t slot = id / store::kSlotBytes;
    // The slot may lie beyond the size taken at construction. Adding half the current size keeps
    // repeated growth cheap, and the new bits start as false.
    if (slot >= bits_.size()) bits_.resize(slot + 1 + bits_.size() / 2);
    if (bits_[slot]) return false;
    bits_[slot] = true;
    return true;
  }
  bool Has(uint32_t id) const {
    const size_t slot = id / store::kSlotBytes;
    return slot < bits_.size() && bits_[slot];
  }

 private:
  std::vector<bool> bits_;
};

}  // namespace

// Looks the record up by ID and leaves the stored pointer alone. The whole kind is compared, so an
// edit that changes it (SetFix80, SetFix40, ApplyKindText, CopyLayerOnwards) makes the entry stale
// until the list is built again.
VsfRecord* ProperEntryRecord(const ChainEntry& e) {
  VsfRecord* r = store::RecordById(e.id);
  if (!Walkable(r) || r->kind != e.kind) return nullptr;
  return r;
}

bool PassesSectionFilter(const VsfRecord* r, int filter) {
  switch (filter) {
    case 1:
      return r->kind & 0x40;
    case 2:
      return r->kind & 0x80;
    case 3:
      return r->kind & 3;
    default:
      return true;
  }
}

void EntryTextInto(VsfRecord* r, bool crossSectionChain, std::string& out) {
  if (store::HasCurveGeometry(r) || store::IsPole(r)) {
    out = store::DescribeObject(r);
  } else {
    // The label of a record without curve or pole details: its text, "none" for an empty name
    // (what DescribeObject gives), built without the intermediate copies.
    out = store::GetObjectText(r);
    // A text holding just a remark has no name either: "//abc" is shown as "none//abc".
    if (out.empty() || out.compare(0, 2, "//") == 0) out.insert(0, "none");
  }
  // Comes last so that '@' stands before "none" as well: a locked record without a name reads
  // "@none".
  if (!crossSectionChain && (r->flags & 0x40)) out.insert(out.begin(), '@');
}

std::string EntryText(VsfRecord* r, bool crossSectionChain) {
  std::string text;
  EntryTextInto(r, crossSectionChain, text);
  return text;
}

std::vector<ChainEntry> BuildChainList(VsfRecord* shown, int sectionFilter) {
  std::vector<ChainEntry> list;
  BuildChainList(shown, sectionFilter, list);
  return list;
}

void BuildChainList(VsfRecord* shown, int sectionFilter, std::vector<ChainEntry>& list) {
  // The entries already in `list` are written over, so a list built again keeps its storage.
  size_t used = 0;
  // Hands out the next entry with its record, ID and kind set, and returns its text for the caller
  // to fill. The reference must be used before the next call, because emplace_back may move the
  // entries.
  auto next_entry = [&list, &used](VsfRecord* r, uint32_t id) -> std::string& {
    if (used == list.size()) list.emplace_back();
    ChainEntry& e = list[used++];
    e.record = r, e.id = id, e.kind = r->kind;
    return e.text;
  };
  // Cuts off entries left from a longer earlier list, so each way out of the function has to go
  // through it.
  auto finish = [&list, &used] { list.resize(used); };
  if (!shown) return finish();
  const uint32_t shownId = store::IdOfRecord(shown);
  const int group = shown->Group();
  if (group == 3 || group == 1) {
    next_entry(shown, shownId) = store::GetObjectText(shown);
    return finish();
  }
  if (shown->Layer() == 0x70) {
    next_entry(shown, shownId) = store::DescribeObject(shown);
    return finish();
  }
  // The neighbour behind `link` of `cur` (whose ID is `curId`) when the walks may enter it: a
  // live record of the shown record's kind that links back, and no two-slot road but the shown.
  auto enter = [shown](VsfRecord* cur, uint32_t curId, uint32_t link, uint8_t& flag) -> VsfRecord* {
    // The flag goes in as the direction out of `cur` and is taken by reference; the walks then use
    // it as the direction for leaving the neighbour.
    VsfRecord* nb = store::NeighbourByDirection(cur, flag);
    if (!Walkable(nb)) return nullptr;
    // The low 7 bits of a link are an end code, which selects the word of the neighbour that must
    // point back; the remaining bits are a record ID.
    const store::LeU32* back = store::BackLinkWord(nb, link & 0x7F);
    if (!back || (back->Get() & ~0x7Fu) != curId) return nullptr;
    if (!store::LinksMatch(nb, shown) || (IsJunctionRoad(nb) && nb != shown)) return nullptr;
    return nb;
  };

  // Backwards through end 1 to the chain's start. Records met before end the walk, so a lasso
  // read from a file cannot loop.
  VsfRecord* cur = shown;
  uint32_t curId = shownId, leftId = 0;
  uint8_t flag = 0;
  bool ring = false;
  Marks met;
  met.Insert(shownId);
  for (;;) {
    const uint32_t link = LinkToward(cur, flag);
    // Below 128 the ID part is zero, so there is no link. An end code of 2 or more is a branch:
    // 0x0581 leads on to end code 1 of record 0x0580, while 0x0582 stops the walk.
    if (link < 128 || (link & 0x7F) >= 2) break;
    uint8_t next = flag;
    VsfRecord* nb = enter(cur, curId, link, next);
    const uint32_t nbId = link & ~0x7Fu;
    // Stepping straight back to the record just left would make the walk swing between two
    // records.
    if (!nb || nbId == leftId) break;
    if (nb == shown) {
      // The chain closed on itself, so it has no start of its own. The listing begins at the shown
      // record, and flag 0, flipped below, sends it out through end 2.
      cur = shown, curId = shownId, flag = 0, ring = true;
      break;
    }
    if (!met.Insert(nbId)) break;
    leftId = curId;
    cur = nb, curId = nbId, flag = next;
  }

  // Forwards from there, in the other direction.
  const bool sections = shown->Layer() == 0x72;
  // The flag pointed away from the chain, past its start; flipped, it leads back towards the shown
  // record. If no backward step was made, 0 becomes 1 and the walk leaves through end 2.
  flag = !flag;
  // A fresh set is needed, since `met` already holds the records of the backward walk, which are
  // now to be listed.
  Marks listed;
  // The mark is set before the filter is asked, so a cross section left out of the list still ends
  // the walk when it is met again.
  auto list_one = [&](VsfRecord* r, uint32_t id) {
    listed.Insert(id);
    if (!sections)
      EntryTextInto(r, false, next_entry(r, id));
    else if (r == shown || PassesSectionFilter(r, sectionFilter))
      EntryTextInto(r, true, next_entry(r, id));
  };
  list_one(cur, curId);
  for (;;) {
    const uint32_t link = LinkToward(cur, flag);
    if (link < 128 || (link & 0x7F) >= 2) break;
    uint8_t next = flag;
    VsfRecord* nb = enter(cur, curId, link, next);
    const uint32_t nbId = link & ~0x7Fu;
    if (!nb || listed.Has(nbId) || (ring && nb == shown)) break;
    list_one(nb, nbId);
    cur = nb, curId = nbId, flag = next;
  }
  finish();
}

int EntryIndexOf(const std::vector<ChainEntry>& list, const VsfRecord* r) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].record == r) return int(i);
  return -1;
}

// The tests run from special to general and the first match decides the inner page. A null record,
// or a group that no branch takes, leaves both pages Unchanged.
TabChoice ChooseTabs(const VsfRecord* r) {
  TabChoice c;
  if (!r) return c;
  const int group = r->Group(), layer = r->Layer();
  if (group == 2) {
    c.outer = OuterPage::File;
    return c;
  }
  if (group == 3) {
    c.inner = InnerPage::Points;
    c.fillPoints = true;
    return c;
  }
  if (group < 4 || group > 13) return c;
  c.outer = OuterPage::Line;
  c.wires = group == 8;
  // Tested on the whole kind before the layers, so these kinds get the RRR page whatever their
  // group.
  if (r->kind >= 0x4000 && r->kind <= 0x6FFF)
    c.inner = InnerPage::RRR;
  else if (layer == 0x72)
    c.inner = InnerPage::Section;
  else if (layer == 0x79 || layer == 0x73)
    c.inner = InnerPage::Stitch;
  else if (layer == 0x74)
    c.inner = InnerPage::ArcInfo;
  else if (layer == 0x71)
    c.inner = InnerPage::Path;
  else if (group >= 8 && group <= 11)
    c.inner = InnerPage::Sign;
  else {
    // The fallback page for the remaining records of groups 4 to 13; its grid is filled at once
    // just for layer 0x70.
    c.inner = InnerPage::Points;
    c.fillPoints = layer == 0x70;
  }
  return c;
}

Refusal SetChainageId(VsfRecord* r, double metres) {
  if (!r) return {};
  // Rounds to the nearest millimetre, halves upwards: 12.3456 m gives 12345.6, then 12346.
  const double mm = std::floor(metres * 1000 + 0.5);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // check must come before the cast, which is undefined for values outside int32_t.
  if (!(mm >= double(INT32_MIN) && mm <= double(INT32_MAX))) return std::string(kIdTooFar);
  r->value = int32_t(mm);
  return {};
}

void SetFix80(VsfRecord* r, bool on) {
  if (!r) return;
  if (on)
    r->kind |= 0x80;
  else
    r->kind &= uint16_t(~0x80);
}

void SetFix40(VsfRecord* r, bool on) {
  if (!r) return;
  if (on) {
    r->kind |= 0x40;
  } else {
    r->kind &= uint16_t(~0x40);
    if (store::HasCurveGeometry(r)) r->baseLink = 0;
  }
}

// The prefix takes 5 bytes in Windows-1250. "słup=12+34.5" has its sign at 7, so km is 12, m is
// 34.5 and mm becomes 12034500; with '-' it would be 11965500. On false, mm is left as it was.
bool PostChainageOfName(std::string_view text, int32_t& mm) {
  if (text.substr(0, kPostPrefix.size()) != kPostPrefix) return false;
  size_t sign = text.find('+');
  // A '-' is looked for just when the text has no '+' anywhere.
  if (sign == std::string_view::npos) sign = text.find('-');
  // The sign must stand behind the prefix and at least two characters of kilometres.
  if (sign == std::string_view::npos || sign < 7) return false;
  const double km = TextToFloat(text.substr(kPostPrefix.size(), sign - kPostPrefix.size()));
  // The sign is part of the number read, so "-34.5" comes out negative.
  const double m = TextToFloat(text.substr(sign));
  // The negated comparisons turn away NaN as well. With km above 0 and m above -100 the result
  // cannot fall below the int32_t range, so the upper bound is the one tested afterwards.
  if (!(km > 0) || !(std::fabs(m) < 100)) return false;
  const double value = std::floor((km * 1000 + m) * 1000 + 0.5);
  if (value > double(INT32_MAX)) return false;
  mm = int32_t(value);
  return true;
}

// The typed name as it is stored: trimmed, without '^'.
static std::string StoredNameText(std::string_view typed) {
  std::string text(typed);
  // Goes before the trimming, so that blanks which stood next to a '^' at either end are trimmed
  // too: "^ tor" becomes "tor".
  text.erase(std::remove(text.begin(), text.end(), '^'), text.end());
  // Counts control characters such as tabs as blank. Without the cast, Windows-1250 letters above
  // 0x7F could be negative chars and would be trimmed away.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t lead = 0;
  while (lead < text.size() && blank(text[lead])) ++lead;
  text.erase(0, lead);
  return text;
}

Refusal ObjectNameRefusal(const VsfRecord* r, std::string_view field, std::string_view text) {
  // Other records' texts hold the editor's own settings ("słup=…", "przejazd;Z=…") or include
  // templates with their parameters, which are not written as one word.
  if (!store::IsPathSegment(r)) return {};
  // What follows "//" is the record's own remark, kept in the store and never exported.
  return SceneryWordRefusal(field, text.substr(0, text.find("//")));
}

Refusal TypedNameRefusal(const VsfRecord* r, std::string_view typed) {
  return ObjectNameRefusal(r, kNameField, StoredNameText(typed));
}

// False covers a refused name as well as one stored without a chainage, so a caller that must tell
// them apart asks TypedNameRefusal first, as TypedNameEdit::Typed does.
bool StoreTypedName(VsfRecord* r, std::string_view typed) {
  if (!r || !TypedNameRefusal(r, typed).empty()) return false;
  const std::string text = StoredNameText(typed);
  store::SetObjectText(r, text);
  int32_t mm = 0;
  if (!store::IsCrossSection(r) || !PostChainageOfName(text, mm)) return false;
  r->value = mm;
  return true;
}

// Runs at each key but takes the old text just at the first one for a record; later keys must not
// overwrite it with what was typed meanwhile.
void TypedNameEdit::Begin(VsfRecord* r) {
  if (record_ == r) return;
  before_ = store::GetObjectText(r);
  record_ = r;
}

// Skips the write when the old text is still in place.
void TypedNameEdit::PutBack(VsfRecord* r) const {
  if (store::GetObjectText(r) != before_) store::SetObjectText(r, before_);
}

bool TypedNameEdit::Typed(VsfRecord* r, std::string_view typed) {
  if (!r) return false;
  Begin(r);
  if (!TypedNameRefusal(r, typed).empty()) {
    PutBack(r);
    return false;
  }
  return StoreTypedName(r, typed);
}

// Unlike Typed, this neither trims the text, nor drops '^', nor reads a chainage from it.
void TypedNameEdit::TypedInBox(VsfRecord* r, std::string_view field, std::string_view text) {
  if (!r) return;
  Begin(r);
  if (!ObjectNameRefusal(r, field, text).empty())
    PutBack(r);
  else
    store::SetObjectText(r, text);
}

Refusal ApplyKindText(VsfRecord* r, std::string_view text) {
  if (!r) return {};
  if (text.size() != 6 || text.substr(0, 2) != "0x") return std::string(kNotAKind);
  unsigned kind = 0;
  for (char c : text.substr(2)) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
    if (d < 0) return std::string(kNotAKind);
    // Four digits are guaranteed by the length test, so the value stays within 16 bits: "0x7180"
    // grows through 0x7, 0x71 and 0x718 to 0x7180.
    kind = kind * 16 + unsigned(d);
  }
  if (kind == 0) return std::string(kKindZero);
  if (store::KindIsTrackSwitch(uint16_t(kind)) && r->count < 2) return std::string(kTurnoutOneSlot);
  // The refusals all lie above this line, so a refused text leaves the record untouched.
  r->kind = uint16_t(kind);
  if (r->Layer() == 0x5F) {
    // Platform records keep their name where the new kind keeps it.
    const std::string name = store::GetObjectText(r);
    store::SetObjectText(r, name);
    r->word116 = 0;
    r->word120 = 0;
  }
  return {};
}

int CopyLayerOnwards(VsfRecord* shown) {
  if (!shown) return 0;
  uint8_t flag = 1;
  VsfRecord* cur = store::NeighbourByDirection(shown, flag);
  if (!Walkable(cur)) return 0;
  // Read before the loop, because the loop overwrites the layer of the record it came from.
  const uint8_t layer = cur->Layer();
  const uint8_t wanted = shown->Layer();
  int changed = 0;
  Marks met;
  // The set of met records is needed when both layers are equal: a rewritten record then still
  // matches, and a loop that bypasses the shown record would not end.
  while (Walkable(cur) && cur->Layer() == layer && cur != shown && met.Insert(store::IdOfRecord(cur))) {
    // The layer is the high byte of the kind and the low byte stays: 0x4083 with layer 0x42
    // becomes 0x4283.
    cur->kind = uint16_t((cur->kind & 0xFF) | wanted << 8);
    if (store::IsTrackSwitch(cur) && cur->count >= 2)
      if (VsfRecord* second = store::SecondSlot(cur))
        second->kind = uint16_t((second->kind & 0xFF) | wanted << 8);
    ++changed;
    cur = store::NeighbourByDirection(cur, flag);
  }
  return changed;
}

// Stale entries are skipped through ProperEntryRecord. The entry texts keep their '@' until the
// list is built again.
int ClearIdLocks(const std::vector<ChainEntry>& list) {
  int n = 0;
  for (const ChainEntry& e : list)
    if (VsfRecord* r = ProperEntryRecord(e); r && store::IsPathSegment(r) && (r->flags & 0x40)) {
      r->flags &= uint8_t(~0x40);
      ++n;
    }
  return n;
}

void DeleteShownRecord(VsfRecord* r) {
  if (r) store::DeleteRecord(r);
}

const std::vector<std::string>& ParameterSignatures() {
  static const std::vector<std::string> items = {"default",  "NXYZA",  "NXYZABC", "NXYZABCT", "NXYZABCHV",
                                                 "NXYZADRT", "NXYZAM", "NXYZAMP", "NXYZAMT",  "NXYZAT",
                                                 "NXYZATD",  "TXYZA",  "TXYZABC", "TXYZADR",  "TXYZAVHSK",
                                                 "XYZA",     "XYZAB",  "XYZAT",   "XYZATVHSK"};
  return items;
}

bool HasSignatureList(const VsfRecord* r) {
  // The first mask accepts 0x2080 to 0x20BF. The second ignores bits 0x0E00, so 0x2290 and 0x2490
  // pass while 0x2190 does not.
  return r && ((r->kind & 0xFFC0) == 0x2080 || (r->kind & 0xF1F0) == 0x2090);
}

const NumberField& ParentNumberField() {
  // The low 7 bits of the link word.
  static const NumberField field{"Obiekt nadrzędny"_cp, 0, 127, false, {}, true};
  return field;
}

bool SetParentNumber(VsfRecord* r, std::string_view text, int items) {
  if (!r) return false;
  const std::optional<double> read = ReadNumberField(text, ParentNumberField());
  if (!read) return false;
  const long long n = static_cast<long long>(*read);
  if (store::IsPlacedObject(r)) {
    // Just the low 7 bits are replaced: 0x1234 with number 5 becomes 0x1205. The field's upper
    // limit of 127 keeps the number out of the bits above.
    r->nameLink = (r->nameLink & ~0x7Fu) | uint32_t(n);
    return true;
  }
  // Here the number is an item index and takes the whole word, so it must lie below `items`; with
  // no items nothing is written.
  if (r->Layer() == 0x20 && items > 0 && n < items) {
    r->nameLink = uint32_t(n);
    return true;
  }
  return false;
}

std::string FileFilterOfCategory(int category) {
  switch (category) {
    case 1:
      return "Texture files|*.tga;*.bmp;*.tex;*.dds;*.jpg;*.png;*.gif";
    case 2:
      return "Include files (*.inc)|*.inc;*.t3d;*.e3d";
    case 3:
      return "Include files with mask (*.inc)|*.inc";
    case 4:
      return "Model files (*.t3d)|*.t3d;*.e3d";
    case 5:
      return "FIZ files (*.fiz)|*.fiz;*.chk";
    default:
      return {};
  }
}

std::string RelativeFileText(std::string_view chosen, int category, std::string_view root) {
  const char* folder = category == 1                    ? "\\TEXTURES\\"
                       : category == 2 || category == 3 ? "\\SCENERY\\"
                       : category == 4                  ? "\\MODELS\\"
                       : category == 5                  ? "\\DYNAMIC\\"
                                                        : nullptr;
  if (!folder) return {};
  // Changes characters one for one, so a position in the canonical copy is the same position in
  // the chosen text.
  auto canonical = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      if (c == '/') c = '\\';
      c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
  };
  const std::string upper = canonical(chosen);
  std::string base = canonical(root);
  // The folder text brings its own leading backslash, so one at the end of the root would be
  // doubled and nothing would match.
  if (!base.empty() && base.back() == '\\') base.pop_back();
  base += folder;
  // Only a file inside the category's folder of this root is kept, and never one that climbs out.
  if (upper.compare(0, base.size(), base) != 0) return {};
  // Cut from the text as chosen, which keeps its letter case: "c:/sim/textures/tor/szyna.dds"
  // under root "C:\Sim\" in category 1 gives "tor/szyna.dds".
  std::string rest(chosen.substr(base.size()));
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // Runs after the separators are unified, so one spelling of each ".." pattern is enough.
  if (rest.empty() || rest.find("../") != std::string::npos || rest.find("/..") != std::string::npos ||
      rest == "..")
    return {};
  return rest;
}

}  // namespace editor
