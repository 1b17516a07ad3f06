#include "editor/Netrepairs.h"

#include <cmath>
#include <numbers>
#include <string>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Storewide.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr std::string_view kInfoText =
    "Wszelkie poprawki dla sieci trakcyjnej należy traktować\r\njako rozwiązania prowizoryczne. "
    "Tworzony jest docelowy system\r\nelastycznej obsługi sieci."_cp;
constexpr std::string_view kInfoCaption = "Trwa przebudowa sieci trakcyjnej"_cp;
constexpr std::string_view kLocksFlipped = "Zmieniono słupów: "_cp;
constexpr std::string_view kLocked = ", jest zablokowanych: ";
constexpr std::string_view kUnlocked = ", niezablokowanych: ";
constexpr std::string_view kLampsMoved = "Przełożono latarń: "_cp;
constexpr std::string_view kGantriesMoved = "Przełożono bramek: "_cp;
constexpr std::string_view kBracketsFixed = "Liczba zmienionych wysięgników krzyżowych: "_cp;
constexpr std::string_view kAnchorsFixed = "Liczba poprawionych kotwień: "_cp;
constexpr std::string_view kFaultyRecords = ", błędne rekordy: "_cp;
constexpr std::string_view kLinksCompleted = "Liczba poprawionych powiązań: "_cp;
constexpr std::string_view kDroppersGlued = "Przeliczonych zwisów: "_cp;

bool IsGantry(const VsfRecord* r) { return r && (r->Layer() == 0xA8 || r->Layer() == 0xA9); }

template <typename Visit>
void EachObject(Visit visit) {
  if (store::CurrentStore) store::CurrentStore->EachCountedSlot(visit);
}

void SetLayer(VsfRecord* r, int layer) { r->kind = uint16_t((layer << 8) | (r->kind & 0xFF)); }

VsfRecord* FileRecordOf(const VsfRecord* r) {
  VsfRecord* f = r->word84 >= 128 ? store::RecordById(r->word84) : nullptr;
  return store::IsNameRecord(f) ? f : nullptr;
}

// Splits a two-slot pole into two one-slot poles. The neighbours that named the second slot
// (slot index 1 in their link) name the new pole behind the first (ID + 128, end bit kept), as
// long as that slot holds an object; otherwise their link is cleared, since it names nothing.
void SplitInTwo(VsfRecord* pole, VsfRecord* second, bool secondAlways) {
  pole->count = 1;
  const bool becomesObject = secondAlways || second->Layer() != 0;
  if (becomesObject) second->count = 1;
  const uint32_t id = store::IdOfRecord(pole), newId = id + store::kSlotBytes;
  auto mend = [&](uint32_t link, bool atEnd2) {
    VsfRecord* nb = link >= 128 ? store::RecordById(link) : nullptr;
    if (!nb || nb == pole || nb == second) return;
    store::LeU32& back = atEnd2 ? nb->end2Link : nb->end1Link;
    const uint32_t old = back;
    if ((old & ~0x7Fu) != id || (old & 0x7E) != 2) return;
    back = becomesObject ? newId | (old & 1) : 0u;
  };
  mend(second->end1Link, true);
  mend(second->end2Link, false);
}

}  // namespace

std::string_view NetRepairsInfoText() { return kInfoText; }
std::string_view NetRepairsInfoCaption() { return kInfoCaption; }

SignalOutcome ResetPoleTypes() {
  SignalOutcome o;
  uint32_t file = 0, texture = 0;
  EachObject([&](VsfRecord* r) {
    if (r->Layer() == 0x80) {
      if (!file && r->word84 != 0) file = r->word84;
      if (!texture && r->word88 != 0) texture = r->word88;
      return;
    }
    if (r->Layer() != 0x8F) return;
    SetLayer(r, 0x80);
    if (file) r->word84 = file;
    if (texture) r->word88 = texture;
    if (!store::IsPathSegment(store::RecordById(r->nameLink))) r->nameLink = 0;
    if (!store::IsPole(store::RecordById(r->end1Link))) r->end1Link = 0;
    if (!store::IsPole(store::RecordById(r->end2Link))) r->end2Link = 0;
    o.changed = true;
  });
  o.repaint = true;
  return o;
}

SignalOutcome FlipWireHeightLock() {
  SignalOutcome o;
  int count = 0, locked = 0;
  EachObject([&](VsfRecord* r) {
    if (r->kind < 0x8000 || r->kind > 0x8FFF) return;
    r->kind ^= 0x40;
    ++count;
    locked += (r->kind & 0x40) != 0;
  });
  o.caption = std::string(kLocksFlipped) + std::to_string(count) + std::string(kLocked) +
              std::to_string(locked) + std::string(kUnlocked) + std::to_string(count - locked);
  o.changed = count > 0;
  return o;
}

SignalOutcome LampsToOwnLayer() {
  SignalOutcome o;
  int count = 0;
  VsfRecord* seen = nullptr;
  EachObject([&](VsfRecord* r) {
    if (r->Layer() != 0x80) return;
    VsfRecord* f = FileRecordOf(r);
    const std::string_view name = NameTextOf(f);
    if (name.find("lamp") == std::string_view::npos && name.find("wieza_oswiet") == std::string_view::npos)
      return;
    if (f->kind == 0x2080 || f->kind == 0x208F) seen = f;
    SetLayer(r, 0x8E);
    f->kind = uint16_t((f->kind & 0xFF00) | 0x8E);
    ++count;
  });
  // The file records changed kind: their chains are built again.
  if (seen) store::LinkIntoChain(seen, nullptr);
  o.caption = std::string(kLampsMoved) + std::to_string(count);
  o.changed = count > 0;
  return o;
}

SignalOutcome GantriesToOwnLayers() {
  SignalOutcome o;
  int count = 0;
  VsfRecord* seen[4] = {};  // by kind 0x20A0, 0x20A1, 0x20A8, 0x20A9
  EachObject([&](VsfRecord* r) {
    if (r->Layer() != 0xA0 && r->Layer() != 0xA1) return;
    VsfRecord* f = FileRecordOf(r);
    const std::string_view name = NameTextOf(f);
    const bool numbered = name.size() >= 3 && (name[0] == 'b' || name[0] == 'B') &&
                          (name[1] == 'r' || name[1] == 'R') && static_cast<unsigned char>(name[2]) <= '9';
    if (!ContainsNoCase(name, "bramka") && !numbered) return;
    SetLayer(r, r->Layer() + 8);
    const uint16_t k = f->kind;
    if (k == 0x20A0 || k == 0x20A1 || k == 0x20A8 || k == 0x20A9) seen[(k & 1) | ((k & 8) >> 2)] = f;
    f->kind |= 8;
    ++count;
  });
  for (VsfRecord* f : seen)
    if (f) store::LinkIntoChain(f, nullptr);
  o.caption = std::string(kGantriesMoved) + std::to_string(count);
  o.changed = count > 0;
  return o;
}

SignalOutcome RepairCrossBrackets() {
  SignalOutcome o;
  int count = 0;
  EachObject([&](VsfRecord* r) {
    if (!store::IsPole(r)) return;
    const std::string_view name = FileNameOf(r);
    if (name.empty()) return;
    int v = 0;
    if (ContainsNoCase(name, "krk"))
      v = -2100;
    else if (ContainsNoCase(name, "krs"))
      v = -2700;
    else if (ContainsNoCase(name, "krd"))
      v = -3300;
    else
      return;
    if (r->I16At(112) == v && r->I16At(120) == v) return;
    r->SetU16At(112, uint16_t(int16_t(v)));
    r->SetU16At(120, uint16_t(int16_t(v)));
    ++count;
  });
  o.caption = std::string(kBracketsFixed) + std::to_string(count);
  o.changed = count > 0;
  return o;
}

SignalOutcome RepairDoublePoleAnchoring() {
  SignalOutcome o;
  int repaired = 0, faulty = 0;
  VsfRecord* first = nullptr;
  EachObject([&](VsfRecord* r) {
    if (r->count != 2 || !store::IsPole(r)) return;
    VsfRecord* second = store::BranchSlot(r);
    if (!second) return;
    const std::string_view name = FileNameOf(r);
    if (second->Layer() != r->Layer()) {
      ++faulty;
      if (!first) {
        first = r;
        if (ContainsNoCase(name, "zwis"))
          SplitInTwo(r, second, false);
        else if (FileRecordOf(r) && second->Layer() == 0)
          SetLayer(second, r->Layer());
      } else if (second->Layer() == 0) {
        SetLayer(second, r->Layer());
      }
      o.changed = true;
    }
    if (r->count == 2) {
      second->value = r->value.Get();
      second->word108 = 0;
      second->baseLink = 0;
    }
    if (ContainsNoCase(name, "kotwa") && (second->I16At(112) != 0 || second->I16At(120) != 0)) {
      second->SetU16At(112, 0);
      second->SetU16At(120, 0);
      ++repaired;
      o.changed = true;
    }
  });
  if (first) o.point = first, o.repaint = true;
  o.caption = std::string(kAnchorsFixed) + std::to_string(repaired) + std::string(kFaultyRecords) +
              std::to_string(faulty);
  return o;
}

SignalOutcome CompleteTrackLinks() {
  SignalOutcome o;
  const int n = store::PropagateNames();
  o.caption = std::string(kLinksCompleted) + std::to_string(n);
  o.changed = n > 0;
  return o;
}

SignalOutcome SplitDoublePole(VsfRecord* pole) {
  SignalOutcome o;
  if (!pole || pole->count != 2 || !(store::IsPole(pole) || IsGantry(pole))) return o;
  VsfRecord* second = store::BranchSlot(pole);
  if (!second) return o;
  SplitInTwo(pole, second, true);
  second->Control1().x = int32_t(uint32_t(second->Control1().x.Get()) + 8192u);
  second->Control1().y = int32_t(uint32_t(second->Control1().y.Get()) + 8192u);
  o.repaint = o.changed = true;
  return o;
}

SignalOutcome GentlyGlueDroppers() {
  SignalOutcome o;
  int count = 0;
  EachObject([&](VsfRecord* r) {
    if (!store::IsPole(r) || r->baseLink < 128) return;
    VsfRecord* g = store::BaseRecordOf(r);
    if (!IsGantry(g) || g == r) return;
    const double a = g->angle;
    if (!std::isfinite(a)) return;
    store::StorePoint q = r->Control1();
    // The foot of the dropper on the beam, which runs across the gantry's heading.
    if (!store::IntersectNormalLines(q, r->Control1(), g->Control1(), a + std::numbers::pi / 2, a)) return;
    const int32_t d = store::PointDistance2D(q, r->Control1());
    if (d < 3 || d > 1638) return;
    r->Control1().x = q.x.Get();
    r->Control1().y = q.y.Get();
    store::ReshapeObject(r, 0);
    ++count;
  });
  o.caption = std::string(kDroppersGlued) + std::to_string(count);
  o.repaint = true;
  o.changed = count > 0;
  return o;
}

}  // namespace editor
