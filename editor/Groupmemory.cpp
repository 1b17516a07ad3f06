#include "editor/Groupmemory.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include "editor/Nametable.h"
#include "editor/Switchcare.h"
#include "platform/Cp1250Literal.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Linkcopy.h"
#include "store/Linktable.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr int kPointOffsets[4] = {20, 32, 44, 56};

bool Marked2(const VsfRecord& r) { return (r.flags & 3) == 2; }

ToolOutcome Caption(std::string text) {
  ToolOutcome o;
  o.caption = std::move(text);
  return o;
}

ToolOutcome Refuse(std::string_view text) {
  ToolOutcome o;
  o.refusal = std::string(text);
  return o;
}

ToolOutcome Failed() { return Refuse("Operacja nie powiodła się (brak pamięci); plik pozostał bez zmian."_cp); }

// The name of a track (what store::GetObjectName gives) when the track keeps it in its own bytes,
// as a view of them; a view of nothing when it is kept elsewhere (a text record, a compact code).
std::string_view TrackNameInPlace(const VsfRecord* r) {
  std::string_view text;
  if (!store::CurveTextInPlace(r, text)) return {};
  // The name ends at the first "//".
  if (const size_t cut = text.find("//"); cut != std::string_view::npos) text = text.substr(0, cut);
  return text.empty() ? std::string_view("none") : text;
}

// The link fields of placed objects, asked of the link table once for each combination of what
// the table reads of such a record (its kind, whether its count gives it a second slot, whether
// word 108 holds a link): an add settles a hundred thousand objects of a few kinds.
class PlacedLinkFields {
 public:
  const std::vector<store::LinkField>& Of(const VsfRecord* r) {
    const uint32_t w = r->word108;
    const bool link108 = w >= 128 && (w & 0x7F) == 0;
    const uint32_t key = uint32_t(r->kind.Get()) << 2 | (r->count >= 2 ? 2u : 0u) | (link108 ? 1u : 0u);
    auto [it, fresh] = lists_.try_emplace(key);
    if (fresh) it->second = store::LinkFieldsOf(r);
    return it->second;
  }

 private:
  std::unordered_map<uint32_t, std::vector<store::LinkField>> lists_;
};

bool Fits(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

// Lines of the store by the cell of their end 1, so "the first line of this kind whose ends lie
// near these points" looks at a few cells, not the whole store.
class EndIndex {
 public:
  void Add(VsfRecord* r, int slot) {
    cells_[Key(r->kind, Cell(r->points[0].x), Cell(r->points[0].y))].push_back({slot, r});
  }
  // The lowest-slot record of `kind` whose end 1 and end 2 lie within `reach` of a and b.
  VsfRecord* First(uint16_t kind, int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t reach) const {
    const int64_t cx = Cell(ax), cy = Cell(ay);
    const Entry* best = nullptr;
    for (int64_t i = cx - 1; i <= cx + 1; ++i)
      for (int64_t j = cy - 1; j <= cy + 1; ++j) {
        auto it = cells_.find(Key(kind, i, j));
        if (it == cells_.end()) continue;
        for (const Entry& e : it->second) {
          if (best && e.slot >= best->slot) continue;
          if (Near(e.record->points[0], ax, ay, reach) && Near(e.record->points[3], bx, by, reach)) best = &e;
        }
      }
    return best ? best->record : nullptr;
  }

 private:
  struct Entry {
    int slot;
    VsfRecord* record;
  };
  static bool Near(const store::StorePoint& p, int64_t x, int64_t y, int64_t reach) {
    const double ddx = double(p.x.Get() - x), ddy = double(p.y.Get() - y);
    return ddx * ddx + ddy * ddy <= double(reach) * double(reach);
  }
  static int64_t Cell(int64_t v) { return v >= 0 ? v / 8192 : -((-v + 8191) / 8192); }
  static uint64_t Key(uint16_t kind, int64_t i, int64_t j) {
    return (uint64_t(kind) << 48) ^ (uint64_t(i & 0xFFFFFF) << 24) ^ uint64_t(j & 0xFFFFFF);
  }
  std::unordered_map<uint64_t, std::vector<Entry>> cells_;
};

}  // namespace

void GroupMemory::Clear() {
  remembered_.clear();
  trackNames_ = NameTable();
  recordNames_ = NameTable();
  rememberedTracks_.clear();
  rememberedNameRecords_.clear();
  rememberedObjects_.clear();
  objectMin_[0] = objectMin_[1] = 0;
  objectMax_[0] = objectMax_[1] = -1;
  slots_.clear();
  second_.clear();
  names_.clear();
  texts_.clear();
}

void GroupMemory::Settle(VsfRecord* r, int s, std::initializer_list<int> handled, bool clearOthers) const {
  bool text = false;
  store::EachLink(r, [&](VsfRecord* slot, int o, store::LinkRole) {
    const int at = slot == r ? o : o + 128;
    if (std::find(handled.begin(), handled.end(), at) != handled.end()) return;
    if (at == 108) {
      text = true;
      slot->SetU32At(o, 0);
    } else if (clearOthers) {
      slot->SetU32At(o, 0);
    }
  });
  if (!text) return;
  if (auto it = texts_.find(s); it != texts_.end()) store::SetCurveText(r, it->second);
}

bool GroupMemory::Remembered(int s) const {
  return s > 0 && s < MemoryCount() && slots_[size_t(s)].count >= 1 && Marked2(slots_[size_t(s)]);
}

bool GroupMemory::HasSecondSlot(int s) const { return s > 0 && s < MemoryCount() && second_[size_t(s)]; }

void GroupMemory::Copy(const store::BinManager& store) {
  Clear();
  const int n = store.SlotCount();
  slots_.resize(size_t(std::max(n, 0)));
  second_.assign(slots_.size(), 0);
  names_.assign(slots_.size(), std::string());
  for (int s = 0; s < n; ++s) {
    const VsfRecord* r = store.SlotAt(s);
    VsfRecord& c = slots_[size_t(s)];
    if (!r) {
      std::memset(&c, 0, sizeof c);
      continue;
    }
    std::memcpy(&c, r, sizeof c);
    // A record whose second slot would lie past its block (a damaged file) is taken as one slot.
    if (s > 0 && r->count > 1 && store.SecondSlotOf(r)) second_[size_t(s)] = 1;
  }
}

namespace {

std::string NameRecordKey(uint16_t kind, const std::string& name) { return std::to_string(kind) + '|' + name; }

}  // namespace

void GroupMemory::KeepNames(const store::BinManager& store) {
  remembered_.clear();
  rememberedTracks_.clear();
  rememberedNameRecords_.clear();
  rememberedObjects_.clear();
  objectMin_[0] = objectMin_[1] = std::numeric_limits<int64_t>::max();
  objectMax_[0] = objectMax_[1] = std::numeric_limits<int64_t>::min();
  auto extend = [this](int axis, int64_t v) {
    objectMin_[axis] = std::min(objectMin_[axis], v);
    objectMax_[axis] = std::max(objectMax_[axis], v);
  };
  for (int s = 1; s < MemoryCount(); ++s) {
    const VsfRecord& c = slots_[size_t(s)];
    if (!Remembered(s)) continue;
    remembered_.push_back(s);
    if (store::IsPathSegment(&c) || store::IsNameRecord(&c) || store::HasCurveGeometry(&c))
      names_[size_t(s)] = store::GetObjectName(store.SlotAt(s));
    if (store::IsPathSegment(&c)) {
      rememberedTracks_.push_back({s, 0});
    }
    if (store::IsNameRecord(&c)) {
      const std::string key = NameRecordKey(c.kind, names_[size_t(s)]);
      rememberedNameRecords_.push_back({s, *recordNames_.TryAdd(key, uint32_t(recordNames_.Size())).first});
    }
    if (store::IsPlacedObject(&c)) {
      rememberedObjects_.push_back(s);
      const bool second = c.count > 1 && HasSecondSlot(s) && s + 1 < MemoryCount();
      const VsfRecord* const both[2] = {&c, second ? &slots_[size_t(s) + 1] : nullptr};
      for (const VsfRecord* p : both)
        if (p)
          for (const store::StorePoint& q : p->points) extend(0, q.x.Get()), extend(1, q.y.Get());
      if (store::IsPointObject(&c)) extend(0, c.I32At(92)), extend(1, c.I32At(96));
    }
    const uint32_t w = c.word108, t = w / 128;
    if (w >= 128 && (w & 127) == 0 && t < uint32_t(MemoryCount()) && slots_[t].count >= 1 &&
        slots_[t].kind == store::kKindText)
      texts_[s] = store::ReadNameText(&slots_[t]);
  }
  // The table of track names made at its final size: grown name by name it would end up to four
  // times as big, and an add looks up every track of the store in it.
  trackNames_ = NameTable(NameCase::Exact, rememberedTracks_.size());
  for (Named& t : rememberedTracks_) t.name = *trackNames_.TryAdd(names_[size_t(t.slot)], uint32_t(trackNames_.Size())).first;
}

ToolOutcome GroupMemory::RememberObjects(const store::BinManager& store) {
  Copy(store);
  const int count = MemoryCount();
  auto live = [&](uint32_t link) -> VsfRecord* {
    const uint32_t s = link / 128;
    if (link < 128 || s >= uint32_t(count) || slots_[s].count < 1) return nullptr;
    return &slots_[s];
  };
  std::vector<int> flagged;
  for (int s = 1; s < count; ++s) {
    const VsfRecord& c = slots_[size_t(s)];
    if (c.count < 1 || !store::IsPlacedObject(&c)) continue;
    const VsfRecord* parent = live(c.nameLink);
    if (parent && store::IsPathSegment(parent) && Marked2(*parent)) flagged.push_back(s);
  }
  for (int s : flagged) slots_[size_t(s)].flags |= 2;
  for (int s = 1; s < count; ++s) {
    VsfRecord& c = slots_[size_t(s)];
    if (c.count < 1 || !store::IsPlacedObject(&c) || !Marked2(c)) continue;
    for (uint32_t link : {c.word84.Get(), c.word88.Get()})
      if (VsfRecord* f = live(link); f && store::IsNameRecord(f)) f->flags |= 2;
  }
  const int n = int(flagged.size());
  if (n > 0) kind_ = kObjects;
  KeepNames(store);
  return Caption(std::string("Zapamiętane obiekty: "_cp) + std::to_string(n));
}

ToolOutcome GroupMemory::RememberGradeline(const store::BinManager& store) {
  Copy(store);
  const int count = MemoryCount();
  auto marked = [&](uint32_t link) {
    const uint32_t s = link / 128;
    return link >= 128 && s < uint32_t(count) && slots_[s].count >= 1 && Marked2(slots_[s]);
  };
  // Decided on the marks as they were, so that the order of the slots does not matter.
  std::vector<int> flagged;
  for (int s = 1; s < count; ++s) {
    const VsfRecord& c = slots_[size_t(s)];
    if (c.count < 1) continue;
    if (store::IsLevelLine(&c) && Marked2(c))
      flagged.push_back(s);
    else if (store::IsCrossSection(&c) && (Marked2(c) || marked(c.nameLink) || marked(c.end2Link)))
      flagged.push_back(s);
  }
  for (int s : flagged) slots_[size_t(s)].flags |= 2;
  const int n = int(flagged.size());
  if (n > 0) kind_ = kGradeline;
  KeepNames(store);
  return Caption(std::string("Zapamiętane obiekty: "_cp) + std::to_string(n));
}

ToolOutcome GroupMemory::RememberDirections(const store::BinManager& store) {
  Copy(store);
  const int count = MemoryCount();
  std::vector<int> bases;
  for (int s = 1; s < count; ++s) {
    const VsfRecord& c = slots_[size_t(s)];
    if (c.count < 1 || !store::HasCurveGeometry(&c) || !Marked2(c)) continue;
    const uint32_t b = c.baseLink / 128;
    if (c.baseLink < 128 || b >= uint32_t(count) || slots_[b].count < 1 || !store::IsInLayer(&slots_[b], 0x70))
      continue;
    bases.push_back(int(b));
  }
  for (int b : bases) slots_[size_t(b)].flags |= 2;
  const int n = int(bases.size());
  if (n > 0) kind_ = kDirections;
  KeepNames(store);
  return Caption(std::string("Zapamiętane powiązania: "_cp) + std::to_string(n));
}

bool GroupMemory::ComputeShift(const store::BinManager& store, Shift& shift, std::string& refusal) const {
  if (!HasMemory() || MemoryCount() < 1) {
    refusal = std::string("Nie ma zapamiętanych obiektów"_cp);
    return false;
  }
  const auto* then = reinterpret_cast<const store::VsfHeader*>(&slots_[0]);
  const store::VsfHeader* now = store.Header();
  const int64_t nowEast = now ? now->OriginEastKm() : 0, nowNorth = now ? now->OriginNorthKm() : 0;
  shift.dx = (int64_t(then->OriginEastKm()) - nowEast) * 1000 * 8192;
  shift.dy = (int64_t(then->OriginNorthKm()) - nowNorth) * 1000 * 8192;
  return true;
}

bool GroupMemory::ShiftFits(int s, int points, bool second, const Shift& shift) const {
  const VsfRecord& c = slots_[size_t(s)];
  for (int i = 0; i < points; ++i)
    if (!Fits(c.points[i].x.Get() + shift.dx) || !Fits(c.points[i].y.Get() + shift.dy)) return false;
  if (second && s + 1 < MemoryCount()) {
    const VsfRecord& d = slots_[size_t(s) + 1];
    for (int i = 0; i < points; ++i)
      if (!Fits(d.points[i].x.Get() + shift.dx) || !Fits(d.points[i].y.Get() + shift.dy)) return false;
  }
  return true;
}

bool GroupMemory::ObjectsFit(const Shift& shift) const {
  if (rememberedObjects_.empty()) return true;
  return Fits(objectMin_[0] + shift.dx) && Fits(objectMax_[0] + shift.dx) && Fits(objectMin_[1] + shift.dy) &&
         Fits(objectMax_[1] + shift.dy);
}

uint32_t GroupMemory::Remap(uint32_t word, const std::vector<uint32_t>& map) const {
  const uint32_t s = word / 128;
  // A link past the copy names nothing that was remembered: no link.
  if (s >= map.size()) return 0;
  return map[s] | (word & 127);
}

namespace {

const char* kOutOfRange = "Przesunięte punkty wyszłyby poza zakres współrzędnych pliku; nic nie dodano."_cp.data();

void ShiftPoints(VsfRecord* r, int64_t dx, int64_t dy) {
  for (int o : kPointOffsets) {
    r->SetU32At(o, uint32_t(int32_t(r->I32At(o) + dx)));
    r->SetU32At(o + 4, uint32_t(int32_t(r->I32At(o + 4) + dy)));
  }
}

// A new record of the copy's kind holding the copy's first slot (and second with `second`); its
// own slot count is what was allocated.
VsfRecord* MakeCopy(store::BinManager& store, StoreUndo& undo, const VsfRecord& c, const VsfRecord* second) {
  const int wanted = second ? std::clamp<int>(c.count, 2, store::BinManager::kMaxRecordSlots) : 1;
  VsfRecord* r = store.Allocate(c.kind, wanted, false);
  if (!r) throw std::bad_alloc();
  undo.Made(r);
  const int8_t kept = r->count;
  std::memcpy(r, &c, sizeof c);
  r->count = kept;
  if (second) {
    VsfRecord* n = store.SecondSlotOf(r);
    if (!n) throw std::bad_alloc();
    std::memcpy(n, second, sizeof *second);
    n->count = 0;
  }
  return r;
}

}  // namespace

ToolOutcome GroupMemory::AddObjects(store::BinManager& store) {
  Shift sh;
  std::string refusal;
  if (!ComputeShift(store, sh, refusal)) return Caption(refusal);
  const int count = MemoryCount();
  if (!ObjectsFit(sh)) return Refuse(std::string_view(kOutOfRange));
  // The first track and the first name record of the store for each remembered name, in slot
  // order; names the memory does not hold are passed over.
  std::vector<uint32_t> firstTrack(trackNames_.Size(), 0), firstRecord(recordNames_.Size(), 0);
  if (!firstTrack.empty() || !firstRecord.empty()) {
    // The store's tracks and name records are listed in slot order with their names' hashes,
    // then looked up: a lookup made during the pass over a hundred megabytes waits for memory
    // the pass keeps busy, while after it the tables are at hand. A track's name is read in place
    // when the track keeps it in its own bytes (nothing changes the store until the lookups are
    // done), other names are kept aside.
    std::vector<Seen>& seen = seen_;
    seen.clear();
    std::deque<std::string> aside;
    store.EachSlotByBlock([&](int n, VsfRecord* r) {
      if (r->count < 1) return;
      const bool track = store::IsPathSegment(r);
      if (!track && !store::IsNameRecord(r)) return;
      std::string_view key = track ? TrackNameInPlace(r) : std::string_view();
      if (key.data() == nullptr)
        key = aside.emplace_back(track ? store::GetObjectName(r) : NameRecordKey(r->kind, store::GetObjectName(r)));
      // An ID has its low 7 bits clear: the lowest tells a track.
      seen.push_back({0, key.data(), uint32_t(key.size()), uint32_t(n) * store::kSlotBytes | (track ? 1u : 0u)});
    });
    // Each name is hashed and its place in its table fetched some names ahead.
    constexpr size_t kAhead = 16;
    auto hashAhead = [&](size_t i) {
      Seen& e = seen[i];
      const NameTable& table = e.id & 1 ? trackNames_ : recordNames_;
      e.hash = table.HashOf({e.name, e.length});
      table.Prefetch(e.hash);
    };
    for (size_t i = 0; i < std::min(kAhead, seen.size()); ++i) hashAhead(i);
    for (size_t i = 0; i < seen.size(); ++i) {
      if (i + kAhead < seen.size()) hashAhead(i + kAhead);
      const Seen& e = seen[i];
      const bool track = e.id & 1;
      if (const uint32_t* k = (track ? trackNames_ : recordNames_).FindHashed({e.name, e.length}, e.hash)) {
        uint32_t& id = (track ? firstTrack : firstRecord)[*k];
        if (id == 0) id = e.id & ~1u;
      }
    }
  }
  // Kept between adds: a fresh map the size of the copy would be as many fresh pages.
  std::vector<uint32_t>& map = map_;
  map.assign(size_t(count), 0);
  std::vector<std::pair<int, VsfRecord*>> madeNames, madeObjects;
  StoreUndo undo(store);
  try {
    for (const Named& t : rememberedTracks_) map[size_t(t.slot)] = firstTrack[t.name];
    for (const Named& n : rememberedNameRecords_) {
      const int s = n.slot;
      if (const uint32_t id = firstRecord[n.name]) {
        map[size_t(s)] = id;
        continue;
      }
      VsfRecord* r = MakeCopy(store, undo, slots_[size_t(s)], nullptr);
      r->end1Link = 0;
      r->end2Link = 0;
      map[size_t(s)] = store::IdOfRecord(r);
      madeNames.emplace_back(s, r);
    }
    madeObjects.reserve(rememberedObjects_.size());
    for (int s : rememberedObjects_) {
      const VsfRecord& c = slots_[size_t(s)];
      const bool two = c.count > 1 && HasSecondSlot(s);
      VsfRecord* r = MakeCopy(store, undo, c, two ? &slots_[size_t(s) + 1] : nullptr);
      ShiftPoints(r, sh.dx, sh.dy);
      if (two) ShiftPoints(store.SecondSlotOf(r), sh.dx, sh.dy);
      if (store::IsPointObject(&c)) {
        r->SetU32At(92, uint32_t(int32_t(c.I32At(92) + sh.dx)));
        r->SetU32At(96, uint32_t(int32_t(c.I32At(96) + sh.dy)));
      }
      const uint32_t parent = c.nameLink / 128;
      r->nameLink = parent < uint32_t(count) ? map[parent] : 0;
      map[size_t(s)] = store::IdOfRecord(r);
      madeObjects.emplace_back(s, r);
    }
    PlacedLinkFields fields;
    for (auto [s, r] : madeObjects) {
      const bool two = r->count > 1;
      VsfRecord* second = two ? store.SecondSlotOf(r) : nullptr;
      auto remap = [&](VsfRecord* slot, int o) {
        if (uint32_t w = slot->U32At(o)) slot->SetU32At(o, Remap(w, map));
      };
      remap(r, 12);
      remap(r, 16);
      if (second) {
        remap(second, 12);
        remap(second, 16);
      }
      remap(r, 68);
      remap(r, 84);
      remap(r, 88);
      // Settle(r, s, {4, 12, 16, 140, 144, 68, 84, 88}), with the fields listed once per kind.
      bool text = false;
      for (const store::LinkField& f : fields.Of(r)) {
        VsfRecord* slot = f.slot == 0 ? r : f.slot == 1 ? second : nullptr;
        if (!slot || (f.slot == 1 && f.offset == 108 && (slot->U32At(108) >> 24) == 0xFF) || slot->U32At(f.offset) < 128)
          continue;
        const int at = f.slot == 0 ? f.offset : f.offset + 128;
        if (at == 4 || at == 12 || at == 16 || at == 140 || at == 144 || at == 68 || at == 84 || at == 88) continue;
        if (at == 108) text = true;
        slot->SetU32At(f.offset, 0);
      }
      if (text)
        if (auto it = texts_.find(s); it != texts_.end()) store::SetCurveText(r, it->second);
    }
    // A name record made anew keeps no link of the remembered store: each word names what its
    // target became here, or nothing.
    for (auto [s, r] : madeNames)
      store::EachLink(r, [&](VsfRecord* slot, int o, store::LinkRole) { slot->SetU32At(o, Remap(slot->U32At(o), map)); });
  } catch (const std::bad_alloc&) {
    undo.Restore();
    return Failed();
  }
  ToolOutcome o;
  o.repaint = true;
  o.caption = std::string("Dodano obiektów: "_cp) + std::to_string(madeObjects.size()) + ", nowych nazw: " +
              std::to_string(madeNames.size());
  return o;
}

ToolOutcome GroupMemory::AddGradeline(store::BinManager& store) {
  Shift sh;
  std::string refusal;
  if (!ComputeShift(store, sh, refusal)) return Caption(refusal);
  const int count = MemoryCount();
  auto chosen = [&](int s) {
    const VsfRecord& c = slots_[size_t(s)];
    return Remembered(s) && (store::IsCrossSection(&c) || store::IsLevelLine(&c));
  };
  for (int s = 1; s < count; ++s)
    if (chosen(s) && !ShiftFits(s, 4, false, sh)) return Refuse(std::string_view(kOutOfRange));
  std::vector<uint32_t> map(size_t(count), 0);
  std::vector<std::pair<int, VsfRecord*>> made;
  StoreUndo undo(store);
  try {
    for (int s = 1; s < count; ++s) {
      if (!chosen(s)) continue;
      VsfRecord* r = MakeCopy(store, undo, slots_[size_t(s)], nullptr);
      ShiftPoints(r, sh.dx, sh.dy);
      map[size_t(s)] = store::IdOfRecord(r);
      made.emplace_back(s, r);
    }
  } catch (const std::bad_alloc&) {
    undo.Restore();
    return Failed();
  }
  // A damaged link of a remembered record (to the header slot, to the record itself, to a slot
  // holding no record) is not carried into its copy: the copy gets none there, and it is named.
  std::vector<store::LinkLeft> left;
  // An end link naming a record of a kind that end may not join is damage too.
  auto damaged = [&](int s, uint32_t w, int at) {
    const uint32_t t = w / 128;
    if (w < 128 || t == uint32_t(s) || t >= uint32_t(count) || slots_[t].count < 1 ||
        slots_[t].kind == store::kKindFree)
      return true;
    return (at == 12 || at == 16) && !store::EndLinkMayName(slots_[size_t(s)].kind, slots_[t].kind);
  };
  for (auto [s, r] : made) {
    const VsfRecord& c = slots_[size_t(s)];
    std::vector<int> words = {4, 12, 16};
    if (store::IsSceneryObject(&c)) words.push_back(68);
    if (store::IsCrossSection(&c)) words.insert(words.end(), {84, 80});
    for (int o : words)
      if (uint32_t w = c.U32At(o)) {
        const bool bad = damaged(s, w, o);
        if (bad) left.push_back({s, o, w});
        // A link to a record not copied is none (not an end code alone, which names the header).
        const uint32_t to = bad ? 0u : Remap(w, map);
        r->SetU32At(o, to < 128 ? 0u : to);
      }
    Settle(r, s, {4, 12, 16, 68, 80, 84});
  }
  ToolOutcome o;
  o.repaint = true;
  o.caption =
      std::string("Dodanych obiektów: "_cp) + std::to_string(made.size()) + store::LinksLeftText(left);
  return o;
}

ToolOutcome GroupMemory::AddDirections(store::BinManager& store) {
  Shift sh;
  std::string refusal;
  if (!ComputeShift(store, sh, refusal)) return Caption(refusal);
  const int count = MemoryCount();
  for (int s = 1; s < count; ++s)
    if (Remembered(s) && store::IsInLayer(&slots_[size_t(s)], 0x70) && !ShiftFits(s, 4, false, sh))
      return Refuse(std::string_view(kOutOfRange));
  std::unordered_map<std::string, uint32_t> byName;
  EndIndex byEnds;
  for (int n = 1; n < store.SlotCount(); ++n) {
    VsfRecord* r = store.SlotAt(n);
    if (!r) break;
    if (r->count < 1 || !store::HasCurveGeometry(r)) continue;
    byName.try_emplace(store::GetObjectName(r), store::IdOfRecord(r));
    byEnds.Add(r, n);
  }
  // A direction line may not carry curve geometry of its own kind table; it is indexed by its
  // ends all the same.
  for (int n = 1; n < store.SlotCount(); ++n) {
    VsfRecord* r = store.SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && store::IsInLayer(r, 0x70) && !store::HasCurveGeometry(r)) byEnds.Add(r, n);
  }
  std::vector<uint32_t> map(size_t(count), 0);
  std::vector<uint8_t> fresh(size_t(count), 0);
  std::vector<std::pair<int, VsfRecord*>> made;
  int glued = 0;
  StoreUndo undo(store);
  auto shifted = [&](const VsfRecord& c, int i, int64_t& x, int64_t& y) {
    x = c.points[i].x.Get() + sh.dx;
    y = c.points[i].y.Get() + sh.dy;
  };
  try {
    for (int s = 1; s < count; ++s) {
      const VsfRecord& c = slots_[size_t(s)];
      if (!Remembered(s) || !store::HasCurveGeometry(&c)) continue;
      if (auto it = byName.find(names_[size_t(s)]); it != byName.end()) {
        map[size_t(s)] = it->second;
        continue;
      }
      int64_t ax, ay, bx, by;
      shifted(c, 0, ax, ay);
      shifted(c, 3, bx, by);
      if (VsfRecord* m = byEnds.First(c.kind, ax, ay, bx, by, 4096)) map[size_t(s)] = store::IdOfRecord(m);
    }
    int fresher = 0;
    for (int s = 1; s < count; ++s) {
      const VsfRecord& c = slots_[size_t(s)];
      if (!Remembered(s) || !store::IsInLayer(&c, 0x70)) continue;
      int64_t ax, ay, bx, by;
      shifted(c, 0, ax, ay);
      shifted(c, 3, bx, by);
      if (VsfRecord* m = byEnds.First(c.kind, ax, ay, bx, by, 8192)) {
        map[size_t(s)] = store::IdOfRecord(m);
        continue;
      }
      VsfRecord* r = MakeCopy(store, undo, c, nullptr);
      ShiftPoints(r, sh.dx, sh.dy);
      map[size_t(s)] = store::IdOfRecord(r);
      fresh[size_t(s)] = 1;
      made.emplace_back(s, r);
      ++fresher;
    }
    for (int s = 1; s < count; ++s) {
      const VsfRecord& c = slots_[size_t(s)];
      if (!Remembered(s) || !store::HasCurveGeometry(&c) || c.baseLink == 0 || map[size_t(s)] == 0) continue;
      const uint32_t base = Remap(c.baseLink, map);
      // A base that came to nothing would leave the line hanging on no record: it stays as it is.
      if (base < 128) continue;
      VsfRecord* m = store.RecordAt(map[size_t(s)]);
      if (!m || m->count < 1) continue;
      undo.Touch(m);
      m->baseLink = base;
      m->offset = c.offset.Get();
      ++glued;
    }
    // A direction line made anew keeps no link of the remembered store: its name and base name
    // what they became here, its ends only lines made anew with it (so both ends agree).
    for (const auto& sr : made) {
      const auto s = sr.first;
      VsfRecord* const r = sr.second;  // plain names: the lambda below captures them
      store::EachLink(r, [&](VsfRecord* slot, int o, store::LinkRole role) {
        const uint32_t w = slot->U32At(o), t = w / 128;
        if (slot == r && o == 108) return;
        if (role == store::LinkRole::End && (t >= fresh.size() || !fresh[t]))
          slot->SetU32At(o, 0);
        else
          slot->SetU32At(o, Remap(w, map) >= 128 ? Remap(w, map) : 0);
      });
      Settle(r, s, {}, false);
    }
    ToolOutcome o;
    o.repaint = true;
    o.caption = std::string("Przyklejonych odcinków: "_cp) + std::to_string(glued) +
                std::string(", nowych linii kierunkowych: "_cp) + std::to_string(fresher);
    return o;
  } catch (const std::bad_alloc&) {
    undo.Restore();
    return Failed();
  }
}

}  // namespace editor
