#include "store/Linktable.h"

#include <algorithm>
#include <deque>

namespace store {

namespace {

constexpr uint16_t kKindHeaderOrBoundary = 0x0001;
constexpr uint16_t kKindStatisticsRecord = 0x0002;

template <typename Sink>
void Add(Sink& out, int slot, std::initializer_list<int> offsets, LinkRole role) {
  for (int o : offsets) out(LinkField{slot, o, role});
}

// A word that holds either a link (low 7 bits clear) or an inline code or text.
bool HoldsLink108(uint32_t w) { return w >= 128 && (w & 0x7F) == 0; }

}  // namespace

namespace {

// Hands every link field of `r` to `out` as a LinkField: the one table, read by the passes that
// keep a list of them and by those that test each field as it comes.
template <typename Sink>
void VisitLinkFields(const VsfRecord* r, Sink&& out) {
  if (!r || r->count < 1) return;
  const uint16_t kind = r->kind;
  if (kind == kKindFree || kind == kKindHeaderOrBoundary || kind == kKindStatisticsRecord) return;
  const int group = kind >> 12, layer = kind >> 8;
  // A second slot claimed by the kind but not by the count is no part of the record.
  const bool twoSlots = r->count >= 2;

  Add(out, 0, {12, 16}, LinkRole::End);
  // A direction line keeps its tile-set code in the name word: negative, never an ID.
  if (!(layer == 0x70 && int32_t(r->nameLink.Get()) < 0)) Add(out, 0, {4}, LinkRole::Name);

  if ((KindHasCurveGeometry(kind) || (group >= 8 && group <= 11)) && HoldsLink108(r->word108))
    Add(out, 0, {108}, LinkRole::Attached);  // a text record or a template; else a plate code

  if (group == 1) {
    Add(out, 0, {80, 84, 88, 92, 96, 100, 104}, LinkRole::Attached);
  } else if (group == 2) {
    // A cross-section template set names its other grade lines.
    if (kind == 0x2C72) Add(out, 0, {24, 28}, LinkRole::Attached);
  } else if (group == 3) {
    Add(out, 0, {68, 72, 76, 80}, LinkRole::Attached);
  } else if (group >= 4 && group <= 6) {
    if ((kind & 0x18) == 0x18) return;  // a turnout's continuation slot read by itself
    Add(out, 0, {68}, LinkRole::Base);
    Add(out, 0, {84, 88, 96, 100}, LinkRole::Attached);
    if (group == 4) Add(out, 0, {80}, LinkRole::Attached);  // the isolated section
    if ((kind & 0x18) == 0x10 && twoSlots) {
      Add(out, 1, {12, 16}, LinkRole::End);  // the end-1 copy and the branch
      Add(out, 1, {4}, LinkRole::Name);
      Add(out, 1, {68}, LinkRole::Base);
      Add(out, 1, {84, 88, 96, 100}, LinkRole::Attached);
      // The turnout type: a template record's ID, unless a built-in code (top byte 0xFF).
      out(LinkField{1, 108, LinkRole::Attached});
    }
  } else if (group == 7) {
    if ((kind & 0x18) == 0x18) return;
    Add(out, 0, {68}, LinkRole::Base);
    switch (layer) {
      case 0x71:  // grade lines; a track-bound one names its first and last track record
        if ((kind & 0x87) == 0x81) Add(out, 0, {84, 88}, LinkRole::Attached);
        break;
      case 0x72:  // cross sections: the orientation line, the name and the surface definition
        Add(out, 0, {80, 84}, LinkRole::Attached);
        break;
      case 0x73: {  // stitches: the second point, the surface, then a list of further points
        Add(out, 0, {84}, LinkRole::Attached);
        // The list runs on in the record's first slot only: words further on would overlap the
        // count and kind of the slot behind it.
        const int n = int(std::min<uint32_t>(r->word80, (kSlotBytes - 88) / 4));
        for (int i = 0; i < n; ++i) out(LinkField{0, 88 + 4 * i, LinkRole::Attached});
        break;
      }
      case 0x79:  // forest walls
        Add(out, 0, {84}, LinkRole::Attached);
        break;
      case 0x77:  // turnout templates: only their chain, and the branch in the second slot
        if (twoSlots) Add(out, 1, {12, 16}, LinkRole::End);
        break;
      default:
        break;
    }
  } else if (group >= 8 && group <= 11) {
    Add(out, 0, {68}, LinkRole::Base);
    Add(out, 0, {84, 88}, LinkRole::Attached);
    if (group == 8) Add(out, 0, {92}, LinkRole::Attached);  // the include hung on the pole
    if (group == 9) Add(out, 0, {96}, LinkRole::Attached);  // the signal a repeater repeats
    if (group == 8 && twoSlots) {
      // The second pole of a double pole: a wire chain of its own, the rest copied from the first.
      Add(out, 1, {12, 16}, LinkRole::End);
      Add(out, 1, {4}, LinkRole::Name);
      Add(out, 1, {68}, LinkRole::Base);
      Add(out, 1, {84, 88, 92}, LinkRole::Attached);
    }
  } else if (group == 12 || group == 13) {
    Add(out, 0, {68}, LinkRole::Base);
  }
}

}  // namespace

// Fills `out` (emptied first): a pass over the whole store reuses one list instead of
// allocating one for each record.
static void FillLinkFields(const VsfRecord* r, std::vector<LinkField>& out) {
  out.clear();
  VisitLinkFields(r, [&out](const LinkField& f) { out.push_back(f); });
}

void LinkFieldsInto(const VsfRecord* r, std::vector<LinkField>& out) { FillLinkFields(r, out); }

std::vector<LinkField> LinkFieldsOf(const VsfRecord* r) {
  std::vector<LinkField> out;
  FillLinkFields(r, out);
  return out;
}

namespace {

// Word 108 of a turnout's second slot names a template only when it is no built-in code.
bool SkipsAsCode(const VsfRecord* slot, const LinkField& f) {
  return f.slot == 1 && f.offset == 108 && (slot->U32At(108) >> 24) == 0xFF;
}

template <typename Next, typename Visit>
void EachHeldLink(VsfRecord* r, Next next, Visit visit) {
  // One list per depth of nesting (a visit may walk the links of another record), kept.
  thread_local std::deque<std::vector<LinkField>> lists;
  thread_local size_t depth = 0;
  if (lists.size() <= depth) lists.emplace_back();
  std::vector<LinkField>& fields = lists[depth];
  FillLinkFields(r, fields);
  ++depth;
  struct Leave {
    size_t& d;
    ~Leave() { --d; }
  } leave{depth};
  for (const LinkField& f : fields) {
    VsfRecord* slot = r;
    for (int k = 0; k < f.slot && slot; ++k) slot = next(slot);
    if (!slot || SkipsAsCode(slot, f)) continue;
    if (slot->U32At(f.offset) >= 128) visit(slot, f);
  }
}

// Every slot that starts a record; a count damaged in a file hides none of the records behind it.
template <typename Visit>
void EachRecord(const BinManager& store, Visit visit) {
  store.EachCountedSlot(visit);
}

bool NamesSlots(uint32_t v, int first, int slots) {
  const int64_t s = int64_t(v / kSlotBytes);
  return s >= first && s < int64_t(first) + slots;
}

}  // namespace

void EachLink(VsfRecord* r, const std::function<void(VsfRecord*, int, LinkRole)>& visit) {
  if (!r) return;
  EachHeldLink(
      r, [](VsfRecord* s) { return SecondSlot(s); },
      [&](VsfRecord* slot, const LinkField& f) { visit(slot, f.offset, f.role); });
}

void RelocateLinks(VsfRecord* r, uint32_t delta) {
  EachLink(r, [delta](VsfRecord* slot, int offset, LinkRole) {
    slot->SetU32At(offset, slot->U32At(offset) + delta);
  });
}

int ClearLinksToSlots(BinManager& store, int first, int slots, uint32_t heir) {
  int changed = 0;
  slots = std::max(slots, 1);
  const VsfRecord* own = store.SlotAt(first);
  // Read with the store's log of an edit set aside; what is written is kept first.
  SlotLog* const log = store.LogSlots(nullptr);
  auto next = [&store](VsfRecord* s) { return store.SecondSlotOf(s); };
  EachRecord(store, [&](VsfRecord* o) {
    if (o == own) return;
    bool lostBase = false;
    EachHeldLink(o, next, [&](VsfRecord* s, const LinkField& f) {
      if (!NamesSlots(s->U32At(f.offset), first, slots)) return;
      store.KeepBeforeWrite(log, o);
      store.KeepBeforeWrite(log, s);
      s->SetU32At(f.offset, f.role == LinkRole::Name ? heir : 0u);
      if (f.role == LinkRole::Base && f.slot == 0) lostBase = true;
      ++changed;
    });
    if (lostBase) {
      // What stood on the base goes with it: the side chosen by it and the cant taken from it.
      if (o->kind & 1) o->kind = uint16_t(o->kind & ~4u);
      if (HasCurveGeometry(o)) o->end1Byte = 0, o->end2Byte = 0;
    }
  });
  store.LogSlots(log);
  return changed;
}

int ClearLinksToSlotSet(BinManager& store, const std::vector<bool>& freed,
                        const std::function<void(VsfRecord*)>& beforeChange) {
  int changed = 0;
  auto goes = [&freed](uint32_t v) {
    const size_t s = v / kSlotBytes;
    return s < freed.size() && freed[s];
  };
  // Slot by slot, each field tested as the table gives it: a cut frees half of a store of a
  // million records, and a list of fields made for each record would cost more than the tests.
  // Read with the store's log of an edit set aside; what is written is kept first.
  SlotLog* const log = store.LogSlots(nullptr);
  store.EachSlotByBlock([&](int n, VsfRecord* o) {
    if (o->count < 1 || (size_t(n) < freed.size() && freed[size_t(n)])) return;
    bool told = false, lostBase = false;
    VisitLinkFields(o, [&](const LinkField& f) {
      VsfRecord* s = o;
      for (int k = 0; k < f.slot && s; ++k) s = store.SecondSlotOf(s);
      if (!s || SkipsAsCode(s, f)) return;
      const uint32_t v = s->U32At(f.offset);
      if (v < 128 || !goes(v)) return;
      if (!told && beforeChange) beforeChange(o);
      told = true;
      store.KeepBeforeWrite(log, o);
      store.KeepBeforeWrite(log, s);
      s->SetU32At(f.offset, 0u);
      if (f.role == LinkRole::Base && f.slot == 0) lostBase = true;
      ++changed;
    });
    if (lostBase) {
      if (o->kind & 1) o->kind = uint16_t(o->kind & ~4u);
      if (HasCurveGeometry(o)) o->end1Byte = 0, o->end2Byte = 0;
    }
  });
  store.LogSlots(log);
  return changed;
}

bool EndLinkMayName(uint16_t holder, uint16_t target) {
  const int gh = holder >> 12, gt = target >> 12;
  const bool lineH = gh >= 4 && gh <= 7, lineT = gt >= 4 && gt <= 7;
  if (lineH || lineT) return lineH && lineT;
  const bool gantryH = (holder >> 8) == 0xA8 || (holder >> 8) == 0xA9;
  const bool gantryT = (target >> 8) == 0xA8 || (target >> 8) == 0xA9;
  if ((gh == 8 && gantryT) || (gantryH && gt == 8)) return true;
  return gh == gt;
}

std::vector<LinkHolder> LinksToSlots(const BinManager& store, int first, int slots) {
  std::vector<LinkHolder> out;
  slots = std::max(slots, 1);
  auto next = [&store](VsfRecord* s) { return store.SecondSlotOf(s); };
  EachRecord(store, [&](VsfRecord* o) {
    EachHeldLink(o, next, [&](VsfRecord* s, const LinkField& f) {
      if (NamesSlots(s->U32At(f.offset), first, slots)) out.push_back({o, s, f.offset, f.role});
    });
  });
  return out;
}

int ClearLinksToNothing(const BinManager& store, VsfRecord* r) {
  if (!r) return 0;
  int cleared = 0;
  auto next = [&store](VsfRecord* s) { return store.SecondSlotOf(s); };
  EachHeldLink(r, next, [&](VsfRecord* s, const LinkField& f) {
    const int64_t n = s->U32At(f.offset) / kSlotBytes;
    const VsfRecord* t = n < store.SlotCount() ? store.ReadSlotAt(n) : nullptr;
    if (t && t->kind != kKindFree && t->count >= 1) return;
    store.KeepBeforeWrite(store.SlotLogInUse(), s);
    s->SetU32At(f.offset, 0u);
    ++cleared;
  });
  return cleared;
}

}  // namespace store
