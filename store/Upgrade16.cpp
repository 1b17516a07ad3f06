// The repair pass of version 16: counts, kinds and values that editors of that version left
// wrong are put right, on every store of version 16 (upgraded ones too).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Text1250.h"
#include "store/Binpoint.h"
#include "store/Reshape.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

namespace {

// The kinds of two slots: one rule with the proof of the load (MaxSlotsOfKind).
bool IsTwoSlotKind(uint16_t kind) { return MaxSlotsOfKind(kind) == 2; }

// The slot behind r when the record can take it: in the same block and inside the store.
VsfRecord* SlotBehind(BinManager& s, VsfRecord* r, int n) {
  return n + 1 < s.SlotCount() ? UncountedSlotBehind(r) : nullptr;
}

// A record of more slots than the file holds behind it: the file was cut inside it. It keeps the
// count it was read with, so that a save writes back what was read (the load tells it as damage).
bool CutByTheEnd(BinManager& s, const VsfRecord* r, int n) { return r->count > 1 && n + r->count > s.SlotCount(); }

// The count a slot has once this pass has been over it (its own rules, not those of a record
// before it): a track turnout's continuation none, other kinds that never take two slots one.
// What the pass decides from a slot behind must not depend on whether it got there yet: read
// again, the store would be repaired otherwise (a slot counted one when the record before it was
// repaired, none when it was read back, is taken as its second half only the second time).
int CountOnceRepaired(const VsfRecord* r) {
  if (r->kind == kKindFree) return r->count;
  if (r->Group() == 4 && (r->kind & 0x18) == 0x18) return 0;
  if (!IsTwoSlotKind(r->kind)) return 1;
  return r->count;
}

// The slot behind a two-slot record when it is the record's second slot: none when it starts a
// record of its own (a count of one or more on a kind that is no such second slot), or when it is
// free and the record counts one slot. A record cut to one slot (a damaged file's) stays one slot
// when a record is written behind it later or the slot behind it is freed: what is behind is never
// read back as its second half. A record of two slots whose second is empty keeps it.
VsfRecord* SecondHalfBehind(BinManager& s, VsfRecord* r, int n, uint16_t mask, uint16_t secondKind) {
  VsfRecord* second = SlotBehind(s, r, n);
  // A record the load set aside behind it is no second half: it began a record of its own.
  if (!second || s.IsUnprovenSlot(n + 1)) return nullptr;
  if (second->kind == kKindFree) return r->count == 2 ? second : nullptr;
  if (CountOnceRepaired(second) >= 1 && (second->kind & mask) != secondKind) return nullptr;
  return second;
}

void SetCurveTypeBySide(VsfRecord* r) {
  int32_t y = r->End2().y;
  r->kind = uint16_t((r->kind & ~7) | (y == 0 ? 1 : y > 0 ? 2 : 3));
}

void RepairTemplate(BinManager& s, VsfRecord* r, int n) {
  if (CutByTheEnd(s, r, n)) return;
  VsfRecord* second = SecondHalfBehind(s, r, n, 0xFF18, 0x7718);
  r->count = second ? 2 : 1;
  if (!second) return;
  if (second->End2().y < 0) {
    if (r->End2().y >= 0) {
      std::swap(r->points, second->points);
    } else {
      for (VsfRecord* slot : {r, second})
        for (StorePoint& p : slot->points)
          p.y = int32_t(0u - uint32_t(p.y.Get()));  // wraps, as the file's arithmetic
    }
  }
  SetCurveTypeBySide(r);
  SetCurveTypeBySide(second);
}

void RepairTrack(BinManager& s, VsfRecord* r, int n) {
  if ((r->kind & 0x18) == 0x18) {
    r->count = 0;  // a turnout's continuation
    return;
  }
  if ((r->kind & 0x18) != 0x10) {
    r->count = 1;
    return;
  }
  if (CutByTheEnd(s, r, n)) return;
  VsfRecord* second = SecondHalfBehind(s, r, n, 0xF018, 0x4018);
  r->count = second ? 2 : 1;
  if (!second) return;
  uint32_t w = second->word84;
  VsfRecord* named = LinkedRecord(s, w);
  if (w > 127 && (!named || named->Layer() != 0x20)) second->word84 = r->word84.Get();
  uint32_t length = second->word108;
  // A length in millimetres kept as an unsigned 17-bit number behind 0xFF.
  if (length >= 0xFF000000u && length <= 0xFF01FFFFu) second->word108 = uint32_t(-int32_t(length & 0x1FFFF));
}

void RepairPole(BinManager& s, VsfRecord* r, int n) {
  if (r->count >= 2 && !SlotBehind(s, r, n) && !CutByTheEnd(s, r, n)) r->count = 1;
  if (r->count == 1) {
    VsfRecord* next = SlotBehind(s, r, n);
    if (next && next->count == 1 && next->Group() == 8 && next->Control1() == r->Control1() &&
        NameTextOf(LinkedRecord(s, r->word84)).find("kotwa") != std::string::npos &&
        NameTextOf(LinkedRecord(s, next->word84)).find("zwis") == std::string::npos) {
      r->count = 2;  // an anchor pole: two slots
      next->count = 0;
    }
  }
  if (r->count == 0) {
    VsfRecord* before = n > 1 ? s.SlotAt(n - 1) : nullptr;
    if (!before || !IsPole(before) || UncountedSlotBehind(before) != r) r->kind = kKindFree;
  }
}

void RepairName(VsfRecord* r) {
  uint16_t kind = r->kind;
  std::string name = plat::LowerCase1250(NameTextOf(r));
  if ((kind == 0x2104 || (kind >= 0x2140 && kind <= 0x214F)) && r->U32At(44) == 0) {
    if (name.find("tpbps-new2") != std::string::npos)
      r->SetU32At(44, 0xC5D5E5);
    else if (name.find("tpd-455-2") != std::string::npos)
      r->SetU32At(44, 0x175798);
    else if (name.find("tpbps-new3") != std::string::npos)
      r->SetU32At(44, 0x8BABCB);
  } else if (kind == 0x2172) {
    if (r->U32At(20) == 0) r->SetU32At(20, 5000);
    if (r->U32At(24) == 0) r->SetU32At(24, 5000);
  } else if (kind == 0x20A8 || kind == 0x20A9) {
    if (r->U32At(24) == 0) r->SetU32At(24, 200);
  } else if ((kind == 0x2080 || kind == 0x2081) && (r->U32At(20) == 0 || r->U32At(24) == 0) &&
             name.find("zwis") != std::string::npos) {
    r->SetU32At(24, 120);
    r->SetU32At(20, 200);
  }
}

// Rules by kind; the first that applies.
void RepairRecord(BinManager& s, VsfRecord* r, int n) {
  const uint16_t kind = r->kind;
  const int layer = r->Layer(), group = r->Group();
  if (layer == 0x70 && r->baseLink == 0) {
    if (r->F32At(80) != 0 && r->nameLink != 0) {
      r->baseLink = r->nameLink.Get();
      r->nameLink = 0;
    }
    if (!std::isfinite(r->F32At(80))) r->SetF32At(80, 0.0f);
  } else if ((kind & 0xFFA4) == 0x72A0) {
    r->SetU32At(104, 0);
  } else if (layer == 0x74) {
    uint16_t v = r->U16At(116);
    if ((v < 1000 || v > 10000) && v != 0xFFFF) r->SetU16At(116, 1500);
  } else if (layer == 0x75) {
    r->kind = uint16_t(0x7900 | (kind & 0xFF));
  } else if (group == 2 && r->LowKind() == 0x75) {
    r->kind = uint16_t((kind & 0xFF00) | 0x79);
  } else if (layer == 0x30) {
    // The extent reaches every corner in x and in y (end 1 is the centroid).
    int64_t v = r->value;
    for (int p = kControl1; p <= kEnd2; ++p) {
      v = std::max<int64_t>(v, std::llabs(int64_t(r->points[p].x) - r->End1().x));
      v = std::max<int64_t>(v, std::llabs(int64_t(r->points[p].y) - r->End1().y));
    }
    r->value = int32_t(std::min<int64_t>(v, INT32_MAX));
  } else if ((kind & 0xFF18) == 0x7710) {
    RepairTemplate(s, r, n);
  } else if (group == 4) {
    RepairTrack(s, r, n);
  } else if (group == 8) {
    RepairPole(s, r, n);
  } else if (kind == 0x2072) {
  } else if (group == 2) {
    RepairName(r);
  } else if (layer == 0x90 && r->U32At(104) == 0x5080) {
    r->SetU32At(104, 0x265D);
  } else if (IsCrossSectionMarked(r) && r->U16At(72) < 10) {
    r->SetU16At(72, 1000);
  }
}

}  // namespace

void RepairVersion16(BinManager& s, std::vector<int>* repaired) {
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    // The rules write the record's own slot and the one behind it (a second half, the next slot
    // an anchor pole takes): both are compared afterwards.
    VsfRecord* const behind = repaired ? SlotBehind(s, r, n) : nullptr;
    VsfRecord was[2];
    if (repaired) {
      was[0] = *r;
      if (behind) was[1] = *behind;
    }
    // A second slot reached here stands by itself (the one behind its record is stepped over
    // below): the count of a second slot, as the load's proof reads it, never a record of its own.
    const int group = r->kind >> 12;
    if (group >= 4 && group <= 7 && (r->kind & 0x18) == 0x18)
      r->count = 0;
    else if (r->kind != kKindFree && !IsTwoSlotKind(r->kind))
      r->count = 1;
    RepairRecord(s, r, n);
    if (r->count == 1 && HasCurveGeometry(r)) SetCurveSideBit(r);
    if (repaired && (std::memcmp(&was[0], r, kSlotBytes) != 0 ||
                     (behind && std::memcmp(&was[1], behind, kSlotBytes) != 0)))
      repaired->push_back(n);
    // The second slot of a two-slot record carries the record's kind: read on its own it
    // would become a turnout, template or pole of its own.
    // (A free slot's count is its run's: the slots of the run are each judged.)
    if (r->count == 2 && r->kind != kKindFree) ++n;
  }
}

}  // namespace store
