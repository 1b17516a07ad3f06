// The proof a load makes of each record of a file before the store trusts it: its kind is one a
// record has, its count fits its kind and the slots up to the next record's first slot, and its
// end links name records of the kinds that end may join. A record that fails is set aside whole,
// byte for byte, and the walk reads on from the next first slot, so that one damaged count hides
// no record behind it.
#include <algorithm>
#include <cstring>

#include "store/Binman.h"
#include "store/Linktable.h"
#include "store/Upgrade.h"

namespace store {

namespace {

// Versions are counted one by one from 0: a header word far beyond any written is no version.
constexpr int kMaxHeaderVersion = 255;

// The shape of the header of a store appended behind another: one slot of a version that carries
// the header's kind, its coordinate-system name letters of plain ASCII padded with NULs (empty in
// a store that was only ever allocated into).
bool HasAppendedHeaderShape(const VsfRecord* r) {
  const VsfHeader* h = AsHeader(r);
  if (h->count != 1 || h->kind != kKindBoundary) return false;
  if (h->version < int(VsfVersion::HeaderKind) || h->version > kMaxHeaderVersion) return false;
  bool padding = false;
  for (char c : h->coordinateSystem) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0)
      padding = true;
    else if (padding || u < 0x20 || u > 0x7E)
      return false;
  }
  return true;
}

bool IsContinuationKind(uint16_t kind) {
  const int group = kind >> 12;
  return group >= 4 && group <= 7 && (kind & 0x18) == 0x18;
}

// Whether a slot begins a record of its own: a count, a kind, and not the second slot of a turnout
// or template (which never stands by itself, whatever its count).
bool IsHead(const VsfRecord* r) { return r && r->count >= 1 && r->kind != kKindFree && !IsContinuationKind(r->kind); }

}  // namespace

int MaxSlotsOfKind(uint16_t kind) {
  const int group = kind >> 12, layer = kind >> 8;
  const bool two = (group >= 4 && group <= 7 && (kind & 0xC018) == 0x4010) || layer == 0x77 || group == 8 ||
                   layer == 0xA8 || layer == 0xA9;
  return two ? 2 : 1;
}

bool KindIsKnown(uint16_t kind) {
  const int group = kind >> 12;
  if (group == 0) return kind == kKindBoundary || kind == kKindStatistics || (kind >> 8) == 0x01;
  return group <= 14;
}

bool BinManager::IsUnprovenSlot(int64_t n) const {
  if (unproven_.empty()) return false;
  auto it = std::upper_bound(unproven_.begin(), unproven_.end(), n,
                             [](int64_t x, const KeptRecord& k) { return x < k.first; });
  if (it == unproven_.begin()) return false;
  --it;
  return n < int64_t(it->first) + it->slotCount;
}

// The links behind a boundary record, up to the next one, as evidence that they count from it:
// end links that name a record which names them back when counted from the boundary, against
// those that do so when counted from the file's start; with as many either way, links naming a
// record's first slot are weighed alike.
bool BinManager::LinksCountFrom(int n) const {
  const int total = slotsInUse_;
  int backFrom = 0, backPlain = 0, headFrom = 0, headPlain = 0;
  auto endWord = [this, total](int64_t t, uint32_t code) -> const VsfRecord* {
    const VsfRecord* target = t >= 1 && t < total ? Slot(t) : nullptr;
    if (!IsHead(target)) return nullptr;
    if (code < 2) return target;
    return code < 4 && target->count >= 2 && t + 1 < total ? Slot(t + 1) : nullptr;
  };
  int seen = 0;
  for (int m = n + 1; m < total && seen < 4096;) {
    const VsfRecord* r = Slot(m);
    if (!r) break;
    if (r->kind == kKindBoundary && r->count == 1) break;
    const int step = r->count > 0 ? r->count : 1;
    if (IsHead(r)) {
      ++seen;
      for (const LinkField& f : LinkFieldsOf(r)) {
        if (m + f.slot >= total) continue;
        const VsfRecord* slot = Slot(m + f.slot);
        const uint32_t w = slot->U32At(f.offset);
        if (w < kSlotBytes) continue;
        const int64_t t = w / kSlotBytes;
        for (int from = 0; from < 2; ++from) {
          const int64_t at = t + (from ? n : 0);
          const VsfRecord* target = at < total ? Slot(at) : nullptr;
          if (IsHead(target)) ++(from ? headFrom : headPlain);
          if (f.role != LinkRole::End) continue;
          const VsfRecord* back = endWord(at, w & 0x7F);
          if (!back) continue;
          const uint32_t b = back->U32At((w & 0x7F) % 2 ? 16 : 12);
          if (b / kSlotBytes + uint32_t(from ? n : 0) == uint32_t(m)) ++(from ? backFrom : backPlain);
        }
      }
    }
    m += step;
  }
  if (backFrom != backPlain) return backFrom > backPlain;
  if (headFrom != headPlain) return headFrom > headPlain;
  // As many either way (two copies of one store, or links that fit both by chance): a header as a
  // store writes it, its reserved words zero, whose links fit the part behind as well or which
  // names a coordinate system.
  const auto* bytes = reinterpret_cast<const unsigned char*>(Slot(n));
  auto zero = [bytes](int from, int to) {
    for (int i = from; i < to; ++i)
      if (bytes[i]) return false;
    return true;
  };
  if (!zero(16, 20) || !zero(40, 44) || !zero(52, 56) || !zero(68, kSlotBytes)) return false;
  return headFrom > 0 || bytes[56] != 0;
}

bool BinManager::TakesAsAppendedHeader(int n) const {
  const VsfRecord* r = n >= 1 && n < slotsInUse_ ? Slot(n) : nullptr;
  if (!r || !HasAppendedHeaderShape(r)) return false;
  if (headersProven_) return std::binary_search(provenHeaders_.begin(), provenHeaders_.end(), n);
  return !loading_ || LinksCountFrom(n);
}

void BinManager::SetAside(int first, int slots, uint32_t base) {
  // The bytes as they stand in the file (a record's slots lie together in its block): kept apart,
  // no record of the store.
  KeptRecord k{first, slots, std::string(reinterpret_cast<const char*>(Slot(first)), size_t(slots) * kSlotBytes)};
  // The slots its links name (counted from the store it was appended in) stay free as well: a new
  // record there would be what the record meant, should it be mended by hand.
  const VsfRecord* r = Slot(first);
  for (const LinkField& f : LinkFieldsOf(r)) {
    if (f.slot >= slots) continue;
    const uint32_t w = Slot(first + f.slot)->U32At(f.offset);
    if (w < kSlotBytes) continue;
    const int64_t t = int64_t(w / kSlotBytes) + base / kSlotBytes;
    if (t < int64_t(kMaxFileSlots)) heldFree_.push_back(int(t));
  }
  for (int s = 0; s < slots; ++s) heldFree_.push_back(first + s);
  std::memset(static_cast<void*>(Slot(first)), 0, size_t(slots) * kSlotBytes);
  unproven_.push_back(std::move(k));
}

// A free run counts the slots behind it, and the passes step over them all: a count that runs over
// a record's first slot would hide that record (and the rest of the run) from every pass while the
// load reads it. The run ends at the first slot of a kind (a record, a slot of no count the repair
// makes one of, a second slot standing by itself, which the repair judges as it would behind a free
// slot of its own: a store frees every slot of a record with no count, so a run is a damaged
// file's); and at the file's last whole slot, so that it covers neither a partial slot the file
// ends with nor the records a command appends behind (which a save would hide from the next load).
void BinManager::CutFreeRun(int n) {
  VsfRecord* r = Slot(n);
  if (!r || r->kind != kKindFree || r->count <= 1) return;
  int run = std::min<int>(r->count, slotsInUse_ - n);
  for (int k = 1; k < run; ++k)
    if (Slot(n + k)->kind != kKindFree) run = k;
  if (run < r->count) {
    r->count = int8_t(run);
    damage_.freeRunCut.push_back(n);
  }
}

void BinManager::CutFreeRuns() {
  for (int n = 1; n < slotsInUse_; ++n) CutFreeRun(n);
}

void BinManager::ProveRecords(bool joined, bool repairs) {
  LoadDamage& d = damage_;
  const int total = slotsInUse_;
  // First: counts and kinds, record by record from slot 1.
  struct Aside {
    int first, slots;
    uint32_t base;
  };
  std::vector<Aside> aside;
  std::vector<std::pair<int, int>> records;  // (first slot, slots) of the records that stay
  std::vector<std::pair<int, uint32_t>> bases;  // (first slot of a part, the part's base ID)
  uint32_t base = 0;
  bases.push_back({1, 0});
  // A proven record's slots: its count, no more than its kind takes, and not over a record behind
  // it (which the repair then takes apart).
  auto step = [this, total](int n, const VsfRecord* r) {
    const int slots = std::clamp<int>(r->count, 1, MaxSlotsOfKind(r->kind));
    return slots == 2 && n + 1 < total && IsHead(Slot(n + 1)) ? 1 : slots;
  };
  records.reserve(size_t(total));
  for (int n = 1; n < total;) {
    const VsfRecord* r = Slot(n);
    if (!r) break;
    // The slots a little ahead are asked of memory meanwhile: the walk reads a store just read.
    __builtin_prefetch(r + 16);
    // Free slots, and the second slot of a turnout or template standing by itself (the repair of the
    // current version gives it the count of a second slot), are stepped over.
    if (r->kind == kKindFree || IsContinuationKind(r->kind)) {
      if (r->kind == kKindFree && r->count > 1) CutFreeRun(n);
      ++n;
      continue;
    }
    const uint16_t kind = r->kind;
    const int count = r->count;
    const int most = MaxSlotsOfKind(kind);
    std::vector<int>* why = nullptr;
    if (!KindIsKnown(kind)) {
      why = &d.unknownKind;
    } else if (count < 1) {
      // A slot of a kind but of no count, outside every record: a pole's the repair would free; any
      // other the repair makes a record of (with the slot behind, a turnout's or template's second
      // slot), so its links are judged as that record's; without the repair it is left as it is.
      if ((kind >> 12) == 8) {
        why = &d.wrongCount;
      } else {
        int slots = 1;
        if (most == 2 && n + 1 < total && !IsHead(Slot(n + 1)) && (Slot(n + 1)->kind >> 8) == (kind >> 8)) slots = 2;
        if (repairs) records.push_back({n, slots});
        n += repairs ? slots : 1;
        continue;
      }
    } else if (kind == kKindBoundary) {
      if (!joined && HasAppendedHeaderShape(r) && LinksCountFrom(n)) {
        provenHeaders_.push_back(n);
        base = uint32_t(n) * kSlotBytes;
        bases.push_back({n + 1, base});
        ++n;
        continue;
      }
      why = &d.headerKind;
    } else if (!joined && partialRead_ > 0 && n + count > total && count <= most) {
      // A record the file cut inside a slot: the slot it ends in is kept apart, so the store would
      // hold a record whose last slot is no part of it.
      why = &d.cut;
    } else if (most == 1) {
      // The repair of the current version gives a record of one slot its count; without it a
      // count that runs over the next record's first slot hides it.
      if (!repairs)
        for (int k = 1; k < count && n + k < total && !why; ++k)
          if (IsHead(Slot(n + k))) why = &d.wrongCount;
    } else if (count > most) {
      why = &d.wrongCount;
    } else if (count == 2 && n + 1 < total) {
      const VsfRecord* second = Slot(n + 1);
      const bool turnoutOrTemplate = (kind >> 12) != 8 && (kind >> 12) != 10;
      if (IsHead(second)) {
        // The repair takes a turnout or a template whose slot behind begins a record for one of
        // one slot; a pole or a gate would keep it.
        if (!(repairs && turnoutOrTemplate)) why = &d.wrongCount;
      } else if (second->kind != kKindFree) {
        // Its second slot: of the record's layer, a second slot by its count or its kind.
        const bool fits = (second->kind >> 8) == (kind >> 8) && (second->count < 1 || IsContinuationKind(second->kind));
        if (!fits) why = &d.wrongCount;
      }
    }
    if (!why) {
      records.push_back({n, step(n, r)});
      n += step(n, r);
      continue;
    }
    // The record reaches up to the next first slot, no further than its count (one slot at least).
    int slots = 1;
    while (n + slots < total && slots < count && !IsHead(Slot(n + slots))) ++slots;
    why->push_back(n);
    if (why == &d.cut)
      for (int k = total; k < n + count; ++k) heldFree_.push_back(k);
    aside.push_back({n, slots, base});
    n += slots;
  }
  headersProven_ = !joined;
  // Then the end links of the records proven so far: each must name a record of a kind it may join.
  auto partBase = [&bases](int n) {
    auto it = std::upper_bound(bases.begin(), bases.end(), std::make_pair(n, UINT32_MAX));
    return it == bases.begin() ? 0u : std::prev(it)->second;
  };
  // The kind of each record that stays, by its first slot (kNone: none, kHeader: an appended
  // store's header): the kinds the end links name are looked up here, not in the slots all over
  // the store.
  constexpr uint32_t kNone = 0, kHeader = 1, kKindOf = 0x10000;
  std::vector<uint32_t> kindAt(size_t(total), kNone);
  for (const auto& [n, size] : records) {
    const uint16_t k = Slot(n)->kind;
    kindAt[size_t(n)] = k == kKindBoundary ? kHeader : kKindOf | k;
  }
  std::vector<Aside> wrongLinks;
  std::vector<LinkField> fields;
  for (const auto& [n, size] : records) {
    const VsfRecord* r = Slot(n);
    __builtin_prefetch(r + 16);
    if (r->kind == kKindBoundary) continue;
    // Judged with the count the record keeps (the repair's, where it gives one).
    VsfRecord judged;
    if (r->count != size) {
      judged = *r;
      judged.count = int8_t(size);
    }
    const uint32_t b = partBase(n);
    bool wrong = false;
    LinkFieldsInto(r->count != size ? &judged : r, fields);
    for (const LinkField& f : fields) {
      if (f.role != LinkRole::End || n + f.slot >= total) continue;
      const uint32_t w = (f.slot ? Slot(n + f.slot) : r)->U32At(f.offset);
      if (w < kSlotBytes) continue;
      const int64_t t = int64_t(w / kSlotBytes) + b / kSlotBytes;
      if (t >= total) continue;
      const uint32_t k = kindAt[size_t(t)];
      if (k == kNone || k == kHeader) continue;
      if (!EndLinkMayName(r->kind, uint16_t(k))) wrong = true;
    }
    if (wrong) {
      d.wrongLinkKind.push_back(n);
      wrongLinks.push_back({n, size, b});
    }
  }
  aside.insert(aside.end(), wrongLinks.begin(), wrongLinks.end());
  std::sort(aside.begin(), aside.end(), [](const Aside& x, const Aside& y) { return x.first < y.first; });
  for (const Aside& a : aside) SetAside(a.first, std::min(a.slots, total - a.first), a.base);
  std::sort(heldFree_.begin(), heldFree_.end());
  heldFree_.erase(std::unique(heldFree_.begin(), heldFree_.end()), heldFree_.end());
}

}  // namespace store
