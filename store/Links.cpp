#include "store/Links.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Linktable.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace store {

namespace {

constexpr uint32_t kIdMask = ~uint32_t(0x7F);

bool IsLineTurnout(const VsfRecord* r) { return (r->kind & 0xC018) == 0x4010; }

// A turnout of groups 4 to 7 keeps a copy of its end-1 link in its second slot.
void RefreshTurnoutCopy(VsfRecord* r) {
  if (VsfRecord* second = r && IsLineTurnout(r) ? BranchSlot(r) : nullptr) second->end1Link = r->end1Link.Get();
}

}  // namespace

LeU32* BackLinkWord(VsfRecord* t, uint32_t code) {
  if (!t) return nullptr;
  switch (code & 0x7F) {
    case 0:
      return &t->end1Link;
    case 1:
      return &t->end2Link;
    case 3:
      // Only a record that really has a second slot has a branch word.
      if (VsfRecord* second = BranchSlot(t)) return &second->end2Link;
      return nullptr;
    default:
      return nullptr;
  }
}

VsfRecord* NeighbourByDirection(const VsfRecord* r, uint8_t& flag) {
  if (!r) return nullptr;
  if (flag) {
    uint32_t l = r->end2Link;
    if (l < 128) return nullptr;
    if (l & 1) flag = !flag;
    return RecordById(l);
  }
  uint32_t l = r->end1Link;
  if (l < 128) return nullptr;
  if (!(l & 1)) flag = !flag;
  return RecordById(l);
}

void DetachEnds(VsfRecord* r, int flags) {
  if (!r) return;
  if (flags == -1) r->nameLink = 0;
  auto detach = [r](LeU32& link) {
    if (link < 128) return;
    VsfRecord* nb = RecordById(link);
    if (nb && nb->Layer() == r->Layer()) {
      if (LeU32* back = BackLinkWord(nb, link & 0x7F)) *back = 0;
      if ((link & 0x7F) == 0) RefreshTurnoutCopy(nb);
    }
    link = 0;
  };
  if (flags & 1) detach(r->end1Link);
  if (flags & 2) detach(r->end2Link);
}

void DetachEndsFull(VsfRecord* r, int flags) {
  if (!r) return;
  DetachEnds(r, flags);
  if ((flags & 3) == 3 && r->Layer() != 0x70) {
    r->baseLink = 0;
    r->offset = 0;
  }
  VsfRecord* second = (r->kind & 0x18) == 0x10 && (flags & 8) ? BranchSlot(r) : nullptr;
  if (second) {
    second->end1Link = r->end1Link.Get();
    DetachEnds(second, flags);
    if ((flags & 3) == 3) {
      second->baseLink = 0;
      second->SetU32At(124, 0);
    }
  }
}

int ConnectEnd(VsfRecord* r, int end, VsfRecord* t, uint32_t link) {
  if (!r) return 0;
  if (link < 128) link += IdOfPointer(t);
  int back = -1;
  switch (end) {
    case 0:
      DetachEnds(r, 1);
      if (t) {
        r->end1Link = link;
        back = 0;
      }
      RefreshTurnoutCopy(r);
      break;
    case 1:
      DetachEnds(r, 2);
      if (t) {
        r->end2Link = link;
        back = 1;
      }
      break;
    case 3:
      if (VsfRecord* second = t ? BranchSlot(r) : nullptr) {
        second->end2Link = link;
        back = 3;
      }
      break;
    default:
      return 0;
  }
  if (!t || back < 0 || t->Layer() != r->Layer()) return 0;
  LeU32* word = BackLinkWord(t, link & 0x7F);
  if (!word) return 0;
  uint32_t old = *word;
  uint32_t self = IdOfRecord(r);
  *word = self + uint32_t(back);
  if ((link & 0x7F) == 0) RefreshTurnoutCopy(t);
  if (old != 0 && (old & kIdMask) != self) {
    // The record the word named before must not keep a link to t.
    VsfRecord* was = RecordById(old);
    if (LeU32* stale = BackLinkWord(was, old & 0x7F)) {
      *stale = 0;
      if ((old & 0x7F) == 0) RefreshTurnoutCopy(was);
    }
  }
  return 0;
}

int ConnectEndById(VsfRecord* r, int end, uint32_t link) {
  return ConnectEnd(r, end, RecordById(link), link);
}

void DetachLineEnds(VsfRecord* r) {
  if (IsLineKind(r)) DetachEndsFull(r, -1);
}

int ConnectLineEnd(VsfRecord* r, int end, uint32_t link) {
  return IsLineKind(r) ? ConnectEndById(r, end, link) : 0;
}

void InsertAfter(VsfRecord* a, VsfRecord* n) {
  if (!a || !n) return;
  VsfRecord* b = NeighbourAtEnd(a);
  n->end2Link = a->end2Link.Get();
  a->end2Link = IdOfRecord(n);
  n->end1Link = IdOfRecord(a) + 1;
  if (b) b->end1Link = IdOfRecord(n) + 1;
}

void ReverseSegment(VsfRecord* r) {
  if (!r) return;
  std::swap(r->points[kEnd1], r->points[kEnd2]);
  std::swap(r->points[kControl1], r->points[kControl2]);
  uint32_t e1 = r->end1Link, e2 = r->end2Link;
  r->end1Link = e2, r->end2Link = e1;
  r->value = int32_t(0u - uint32_t(r->value.Get()));
  if (r->kind & 0x02) r->kind ^= 0x0001;
  int8_t b104 = r->end1Byte, b105 = r->end2Byte;
  r->end1Byte = int8_t(-b105), r->end2Byte = int8_t(-b104);
  uint32_t self = IdOfRecord(r);
  auto fixBack = [self](uint32_t link, uint32_t code) {
    if (link < 128) return;
    LeU32* back = BackLinkWord(RecordById(link), link & 0x7F);
    if (back && (*back & kIdMask) == self) *back = self + code;
  };
  fixBack(r->end1Link, 0);
  fixBack(r->end2Link, 1);
  RefreshTurnoutCopy(r);
  if (IsPathSegment(r)) {
    uint32_t w = r->word96;
    r->word96 = r->word100.Get();
    r->word100 = w;
  }
  if (r->Layer() == 0x5F) {
    uint16_t a = r->U16At(116), b = r->U16At(118), c = r->U16At(120), d = r->U16At(122);
    r->SetU16At(116, d), r->SetU16At(118, c), r->SetU16At(120, b), r->SetU16At(122, a);
  }
}

int AssignLevelLine(VsfRecord* r, VsfRecord* g) {
  if (!r || !g || g->Layer() != 0x71) return -1;
  uint32_t self = IdOfRecord(r);
  r->nameLink = IdOfRecord(g);
  int32_t s = SameChordDirection(r, g) ? 1 : -1;
  bool nonNegative = r->value >= 0;
  if (nonNegative == (s > 0)) {
    if (r->value == 0) r->value = s;
    return 0;
  }
  auto negate = [s](LeI32& v) { v = v == 0 ? s : int32_t(0u - uint32_t(v.Get())); };
  negate(r->value);
  int flipped = 0;
  BinManager* store = CurrentStore;
  for (int n = 1; store && n < store->SlotCount(); ++n) {
    VsfRecord* o = store->SlotAt(n);
    if (!o) break;
    if (o->count < 1 || !IsPlacedObject(o) || (o->nameLink & kIdMask) != self) continue;
    o->SetU16At(80, uint16_t(-o->I16At(80)));
    negate(o->value);
    o->flags &= uint8_t(~0x40);
    ++flipped;
  }
  return flipped;
}

namespace {

bool LinkCrossSection(VsfRecord* r) {
  VsfRecord* g = RecordById(r->nameLink);
  if (!g) return false;
  // A chain cannot be longer than the store; a longer walk has met a loop.
  const int limit = std::min(kMaxChainSteps, CurrentStore ? CurrentStore->SlotCount() : 0);
  VsfRecord* f = g;
  for (int steps = 0;; ++steps) {
    if (steps >= limit) return false;
    VsfRecord* nb = NeighbourAtStart(f);
    if (!nb) break;
    if (nb == f) {
      f->end1Link = 0;
      break;
    }
    if (IsLevelLine(nb)) {
      f = nb;
      continue;
    }
    if (!IsCrossSection(nb)) f->end1Link = 0;
    break;
  }
  if (f->nameLink == 0) {
    f->nameLink = IdOfRecord(r);
    return true;
  }
  VsfRecord* s = RecordById(f->nameLink);
  if (s == r) return true;
  if (!s || s->Layer() != r->Layer() || s->value == r->value) return false;
  int32_t c = r->value;
  int steps = 0;
  if (s->value < c) {
    for (VsfRecord* next; (next = NeighbourAtEnd(s)) && next != r && next->value <= c;) {
      if (++steps > limit) return false;
      s = next;
    }
  } else {
    for (VsfRecord* prev; (prev = NeighbourAtStart(s)) && prev != r && prev->value >= c;) {
      if (++steps > limit) return false;
      s = prev;
    }
  }
  if (s->value < c) {
    VsfRecord* n = NeighbourAtEnd(s);
    ConnectEnd(r, 0, s, 1);
    ConnectEnd(r, 1, n, 0);
  } else {
    VsfRecord* n = NeighbourAtStart(s);
    ConnectEnd(r, 1, s, 0);
    ConnectEnd(r, 0, n, 1);
  }
  return true;
}

// Name chains: end 2 names the next record (code 0), end 1 the previous one (code 1).
void SetNext(VsfRecord* a, VsfRecord* b) {
  if (a) a->end2Link = b ? IdOfRecord(b) : 0;
  if (b) b->end1Link = a ? IdOfRecord(a) + 1 : 0;
}

bool SortNameChain(VsfRecord* x) {
  // A chain cannot be longer than the store; a longer walk has met a loop. Long chains are
  // legitimate: a store with tens of thousands of named objects keeps them in one chain.
  const int limit = CurrentStore ? CurrentStore->SlotCount() : 0;
  VsfRecord* first = x;
  for (int steps = 0; NeighbourAtStart(first); ++steps) {
    if (steps >= limit) return false;
    first = NeighbourAtStart(first);
  }
  // Only a chain whose links agree both ways is sorted; a damaged one is left as it is.
  std::vector<std::pair<std::string, VsfRecord*>> chain{{GetObjectText(first), first}};
  for (VsfRecord *a = first, *b = NeighbourAtEnd(a); b; a = b, b = NeighbourAtEnd(a)) {
    if (int(chain.size()) >= limit || NeighbourAtStart(b) != a) return false;
    chain.emplace_back(GetObjectText(b), b);
  }
  // Byte by byte, as unsigned bytes; equal texts keep their order.
  std::stable_sort(chain.begin(), chain.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  for (size_t i = 0; i + 1 < chain.size(); ++i) SetNext(chain[i].second, chain[i + 1].second);
  chain.front().second->end1Link = 0;
  chain.back().second->end2Link = 0;
  return true;
}

}  // namespace

bool LinkIntoChain(VsfRecord* r, VsfRecord* x) {
  if (!r) return false;
  if (IsCrossSection(r)) return LinkCrossSection(r);
  if (r->Layer() < 0x20 || r->Layer() > 0x2F) return false;
  BinManager* store = CurrentStore;
  if (!store) return false;
  if (x) {
    uint16_t k = r->kind;
    if (k == 0x2C72 || k == 0x2D72 || k == 0x2E72 || k == 0x2F72) return true;
    if (x->kind != k) return false;
    if (x->end1Link < 128 && x->end2Link < 128) {
      for (int n = 1; n < store->SlotCount(); ++n) {
        VsfRecord* y = store->SlotAt(n);
        if (!y) break;
        if (y == x || y->count < 1 || !LinksMatch(y, x)) continue;
        VsfRecord* after = NeighbourAtEnd(y);
        x->end2Link = y->end2Link.Get();
        x->end1Link = IdOfRecord(y) + 1;
        y->end2Link = IdOfRecord(x);
        if (after) after->end1Link = IdOfRecord(x) + 1;
        break;
      }
    }
    return SortNameChain(x);
  }
  // Chain every name record behind the previous one with the same low 12 bits, in slot order.
  std::array<VsfRecord*, 4096> last{};
  for (int n = 1; n < store->SlotCount(); ++n) {
    VsfRecord* y = store->SlotAt(n);
    if (!y) break;
    if (y->count < 1 || !IsNameRecord(y)) continue;
    int key = y->kind & 0x0FFF;
    if (key == 0xC72 || key == 0xD72 || key == 0xE72 || key == 0xF72) continue;
    VsfRecord* prev = last[key];
    y->end1Link = prev ? IdOfRecord(prev) + 1 : 0;
    y->end2Link = 0;
    if (prev) prev->end2Link = IdOfRecord(y);
    last[key] = y;
  }
  return true;
}

StorePoint* PointAtEnd(VsfRecord* r, uint32_t code) {
  switch (code & 0x7F) {
    case 0:
      return &r->End1();
    case 1:
      return &r->End2();
    case 3:
      if (VsfRecord* second = BranchSlot(r)) return &second->End2();
      return nullptr;
    default:
      return nullptr;
  }
}

VsfRecord* DeleteRecord(VsfRecord* r) {
  BinManager* store = CurrentStore;
  if (!r || !store) return nullptr;
  VsfRecord* n1 = NeighbourAtStart(r);
  VsfRecord* n2 = NeighbourAtEnd(r);
  // The neighbours close the gap only where their ends touch: a link across the hole would be a
  // torn joint that the next repair stretches a segment over. Otherwise both ends stay open.
  bool join = true;
  if (n1 && n2 && n1 != r && n2 != r) {
    const StorePoint* a = PointAtEnd(n1, r->end1Link);
    const StorePoint* b = PointAtEnd(n2, r->end2Link);
    join = a && b && PointDistanceSq2D(*a, *b) <= kTouchUnits * kTouchUnits;
  }
  if (join) {
    if (n1)
      ConnectLineEnd(n1, int(r->end1Link & 0x7F), r->end2Link);
    else if (n2)
      ConnectLineEnd(n2, int(r->end2Link & 0x7F), r->end1Link);
  }
  if (IsTrackSwitch(r)) DetachLineEnds(r);
  // n1 or n2 may have been the record itself in a damaged chain.
  if (n1 == r) n1 = nullptr;
  if (n2 == r) n2 = nullptr;
  const int slot = SlotOf(r);
  // Only the second slot goes with the record, and only when it lies in the record's block: a
  // count damaged in a file must neither reach past the block nor wipe the records behind it.
  int slots = 1;
  if (r->count > 1) {
    VsfRecord* second = SecondSlot(r);
    if (second) slots = 2;
    ClearSlot(second);
  }
  const uint32_t heir = n1 ? IdOfRecord(n1) : n2 ? IdOfRecord(n2) : 0;
  ClearLinksToSlots(*store, slot, slots, heir);
  ClearSlot(r);
  RepaintNeeded = true;
  if (n1 && !n2) return n1;
  return n2;
}

}  // namespace store
