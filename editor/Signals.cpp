/*
 * Walks the current store slot by slot to list signals, tie a signal or other placed object to a
 * track, find signs without a pole, and change the offsets or types of signals in one pass.
 * Records refer to each other by ID: nameLink leads to the track, baseLink to the pole, word84 to
 * the file record, and a value under 128 is no link. The type rules rest on the low three bits of
 * a record's kind and on the file text read by FileNameOf. The tools write straight into the
 * records, and the larger ones answer with a SignalOutcome that tells the window what to select,
 * show or repaint.
 */
#include "editor/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr int kNameLengthByte = 52, kNameTextStart = 53;
constexpr int32_t kAssignReach = 4096000;  // 500 m in store units
constexpr std::string_view kCountsCaption = "Liczba obiektów typu 3: "_cp;

bool IsObjectStart(const VsfRecord* r) { return r && r->count >= 1; }

}  // namespace

std::string_view NameTextOf(const VsfRecord* f) {
  if (!f || !store::IsNameRecord(f)) return {};
  // The stored length is capped, so a damaged one cannot carry the view past byte 128 (53 + 75);
  // scenery names stop 8 bytes earlier.
  const size_t most = f->kind == store::kKindSceneryName ? 67 : 75;
  const size_t n = std::min<size_t>(f->Bytes()[kNameLengthByte], most);
  return {reinterpret_cast<const char*>(f->Bytes() + kNameTextStart), n};
}

std::string_view FileNameOf(const VsfRecord* obj) {
  if (!obj || obj->word84 < 128) return {};
  return NameTextOf(store::RecordById(obj->word84));
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  // Only the text is folded to lower case, so a capital letter in the needle never matches:
  // "TOP1.inc" contains "top", but nothing contains "TOP".
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

VsfRecord* MakeFileRecord(uint16_t kind, std::string_view text) {
  VsfRecord* f = store::CreateRecord(kind, 1, true);
  if (!f) return nullptr;
  store::SetRecordText(f, text);
  store::LinkIntoChain(f, f);
  return f;
}

std::string SignalItemText(VsfRecord* s) {
  // The "=" is there for a loose signal too: "A" on track "1" with base "12" gives "A=1 [12]", and
  // loose without a base just "A=".
  std::string text = store::GetObjectText(s) + "=";
  VsfRecord* t = store::NameRecordOf(s);
  if (store::IsPathSegment(t)) text += store::GetObjectText(t);
  if (VsfRecord* base = store::BaseRecordOf(s)) text += " [" + store::GetObjectText(base) + "]";
  return text;
}

std::vector<SignalListItem> SignalList(bool onlyLoose) {
  std::vector<SignalListItem> list;
  FillSignalList(onlyLoose, list);
  return list;
}

void FillSignalList(bool onlyLoose, std::vector<SignalListItem>& list) {
  list.clear();
  store::BinManager* st = store::CurrentStore;
  if (!st) return;
  for (int n = 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    if (!IsObjectStart(r) || r->Layer() != 0x90) continue;
    // Done before the onlyLoose test, so tied signals at height 0 are reshaped even when they do
    // not enter the list.
    if (r->Control1().z == 0) store::ReshapeObject(r, 0);
    VsfRecord* t = store::NameRecordOf(r);
    const bool tied = store::IsPathSegment(t);
    if (onlyLoose && tied) continue;
    list.push_back({SignalItemText(r), r});
  }
}

VsfRecord* NearestPathSegment(const VsfRecord* obj) {
  store::BinManager* st = store::CurrentStore;
  if (!obj || !st) return nullptr;
  const store::StorePoint& p = obj->points[1];
  VsfRecord* best = nullptr;
  int64_t bestD = kAssignReach;
  for (int n = 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    if (!IsObjectStart(r) || !store::IsPathSegment(r)) continue;
    for (const store::StorePoint& q : r->points) {
      // Widened to 64 bits because the difference of two 32-bit coordinates can overflow. An
      // offset of 3 m by 4 m counts as 7 m (57344 units), not 5 m.
      const int64_t d = std::llabs(int64_t(q.x) - p.x) + std::llabs(int64_t(q.y) - p.y);
      if (d < bestD) bestD = d, best = r;
    }
  }
  return best;
}

SignalOutcome AssignToTrack(VsfRecord* point, VsfRecord* selected, VsfRecord* listed,
                            std::string* trackText) {
  SignalOutcome o;
  if (!point) return o;
  // The track found here is also returned in `line`, so the window selects it. A pole still at
  // lateral offset 0 gets 2.7 m and 5.25 m; one already offset keeps its values.
  if (!selected) {
    selected = NearestPathSegment(point);
    if (!selected) return o;
    o.line = selected;
    if (store::IsPole(point) && LateralOffset(point) == 0) {
      SetLateralOffset(point, 2700);
      SetVerticalOffset(point, 5250);
      point->kind |= 0xC0;
      o.changed = true;
    }
  }
  if (!store::IsPathSegment(selected)) return o;
  const uint32_t id = store::IdOfRecord(selected);
  if (id < 128) return o;
  if (!store::IsSignalOfType(point, -1)) {
    if (store::IsPlacedObject(point)) {
      // On layer 0xA5 the first call fills nameLink and a later one baseLink, so such an object
      // can hold two tracks; other objects have their one track link replaced.
      if (point->Layer() == 0xA5 && point->nameLink >= 128)
        point->baseLink = id;
      else
        point->nameLink = id;
      store::ReshapeObject(point, 0);
      o.changed = true;
    }
    o.point = point;
    o.layerTag = store::IsPole(point) ? kLayerItemTraction : kLayerItemObjects;
    o.repaint = true;
    return o;
  }
  VsfRecord* target = store::IsSignalOfType(listed, -1) ? listed : point;
  if (target->nameLink == id) return o;
  // Only a first tie sets the default place 2.5 m beside the track; a signal moved to another
  // track keeps its offsets.
  if (target->nameLink == 0) {
    SetLateralOffset(target, 2500);
    SetVerticalOffset(target, 0);
    target->kind |= 0xC0;
  }
  target->nameLink = id;
  if (trackText) *trackText = store::GetObjectText(selected);
  if (store::PointDistance2D(target->points[1], selected->points[1]) > kAssignReach)
    target->points[1] = selected->points[1];
  o.point = target;
  o.layerTag = kLayerItemSignals;
  o.repaint = true;
  o.changed = true;
  return o;
}

int NextUngluedSign(int from) {
  store::BinManager* st = store::CurrentStore;
  if (!st) return 0;
  // Counting in 64 bits keeps `from` + 1 from overflowing at INT_MAX, and a negative `from` starts
  // at slot 1. Passing the last result back in steps on to the next sign.
  for (int64_t n = int64_t(std::max(from, 0)) + 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    if (!IsObjectStart(r) || (r->kind & 0xF004) != 0x9000 || r->baseLink >= 128) continue;
    if ((r->kind & 7) == 2 && FileNameOf(r).find("rezonator") != std::string_view::npos) continue;
    return int(n);
  }
  return 0;
}

int OffsetRule225() {
  store::BinManager* st = store::CurrentStore;
  if (!st) return 0;
  int changed = 0;
  for (int n = 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    // Signals lowered to -780 here are passed over on the next run, while those left at 0 are
    // handled again.
    if (!IsObjectStart(r) || !store::IsSignalOfType(r, -1) || VerticalOffset(r) != 0) continue;
    const std::string_view file = FileNameOf(r);
    const int lateral = LateralOffset(r);
    if ((r->kind & 7) == 7) {
      if (std::abs(lateral) != 2500) SetLateralOffset(r, 2500);
      SetVerticalOffset(r, -780);
    } else if (file.find("rezonator") != std::string_view::npos ||
               file.find("wk") != std::string_view::npos) {
      SetLateralOffset(r, 0);
      SetVerticalOffset(r, 0);
    } else {
      // A lateral offset of 2500 to either side stays and another value becomes 2250, so 2700 with
      // height 0 turns into 2250 and -780. Type 7 above falls back to 2500 instead.
      if (std::abs(lateral) != 2500) SetLateralOffset(r, 2250);
      SetVerticalOffset(r, -780);
    }
    r->flags &= uint8_t(~0x40);
    r->kind |= 0xC0;
    store::ReshapeObject(r, 0);
    ++changed;
  }
  return changed;
}

namespace {

bool IsLevelCrossingSignal(const VsfRecord* r) {
  const std::string_view file = FileNameOf(r);
  return ContainsNoCase(file, "top") || ContainsNoCase(file, "tsosp");
}

}  // namespace

// The first pass only counts, so the second decides on the state before any change. Types 3 and 4
// trade places only when no type 4 signal is a TOP yet; TOP signals of type 6 become type 4.
SignalOutcome RenumberLevelCrossings() {
  SignalOutcome o;
  store::BinManager* st = store::CurrentStore;
  if (!st) return o;
  int count3 = 0, count4 = 0, top4 = 0, top6 = 0;
  for (int n = 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    if (!IsObjectStart(r) || !store::IsSignalOfType(r, -1)) continue;
    const int type = r->kind & 7;
    if (type == 3) ++count3;
    if (type == 4) ++count4, top4 += IsLevelCrossingSignal(r);
    if (type == 6 && IsLevelCrossingSignal(r)) ++top6;
  }
  if (top6 == 0) {
    o.caption = "Brak TOP do zmiany typu";
    return o;
  }
  // A file or texture record shared by several signals changes once, not once per signal.
  std::unordered_set<const VsfRecord*> done;
  // Flips the type in bits 9..11 of a linked file record if it carries the expected one: 0x2690
  // (type 3) ^ 0xE00 gives 0x2890 (type 4). Without `done`, a type 4 signal sharing that record
  // would match it afterwards and flip it back.
  auto toggle = [&done](uint32_t link, uint16_t mask, uint16_t match, uint16_t flip) {
    VsfRecord* f = link >= 128 ? store::RecordById(link) : nullptr;
    if (!f || !store::IsNameRecord(f) || (f->kind & mask) != match || done.count(f)) return;
    f->kind ^= flip;
    done.insert(f);
  };
  for (int n = 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    if (!IsObjectStart(r) || !store::IsSignalOfType(r, -1)) continue;
    const int type = r->kind & 7;
    const uint32_t file = r->word84, texture = r->word88;
    if (type == 3 && top4 == 0) {
      // XOR with 7 turns 3 into 4 and 4 into 3; XOR with 2 below turns 6 into 4. `type` was read
      // before, so a signal is not changed twice.
      r->kind ^= 7;
      toggle(file, 0xFE00, 0x2600, 0xE00), toggle(texture, 0xFE00, 0x2600, 0xE00);
    } else if (type == 4 && top4 == 0) {
      r->kind ^= 7;
      toggle(file, 0x2E00, 0x2800, 0xE00), toggle(texture, 0x2E00, 0x2800, 0xE00);
    } else if (type == 6 && IsLevelCrossingSignal(r)) {
      r->kind ^= 2;
      toggle(file, 0x2E00, 0x2C00, 0x400), toggle(texture, 0x2E00, 0x2C00, 0x400);
    }
  }
  // The numbers come from the first pass and so tell the types before the change.
  o.caption = std::string(kCountsCaption) + std::to_string(count3) + ", typu 4: " + std::to_string(count4) +
              ", TOP typu 6: " + std::to_string(top6);
  o.changed = true;
  return o;
}

}  // namespace editor
