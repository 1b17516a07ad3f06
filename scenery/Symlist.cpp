#include "scenery/Symlist.h"

#include <cstdint>

#include "platform/Text1250.h"
#include "scenery/Symclass.h"

namespace {
const std::string kEmpty;
// Holes are squeezed out once they outnumber the live entries (and are not few), so the slot
// array stays within twice the live size at an amortised constant cost per removal.
constexpr int kCompactMinimum = 4096;
}  // namespace

uint64_t SymList::TextHash(std::string_view text) { return plat::NoCaseHash1250{}(text); }

uint64_t SymList::ObjectHash(const SymItem* object) { return reinterpret_cast<uintptr_t>(object); }

namespace {

// Where a key's probe begins: text hashes are spread already, addresses are mixed first.
size_t Start(uint64_t key, bool address, size_t mask) {
  if (address) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
  }
  return static_cast<size_t>(key) & mask;
}

std::string_view NamePart(std::string_view text) { return text.substr(0, text.find('=')); }

}  // namespace

bool SymList::Holds(const Bucket& b, KeyKind kind, uint64_t h, std::string_view key) const {
  if (b.head < 0 || b.key != h) return false;
  switch (kind) {
    case KeyKind::Text:
      return plat::EqualNoCase1250(slots_[b.head].text, key);
    case KeyKind::Name:
      return plat::EqualNoCase1250(NamePart(slots_[b.head].text), key);
    default:
      return true;
  }
}

int32_t SymList::Find(const Table& t, KeyKind kind, uint64_t h, std::string_view key) const {
  if (t.buckets.empty()) return -1;
  const size_t mask = t.buckets.size() - 1;
  for (size_t i = Start(h, kind == KeyKind::Object, mask);; i = (i + 1) & mask) {
    const Bucket& b = t.buckets[i];
    if (b.head == kFree) return -1;
    if (Holds(b, kind, h, key)) return static_cast<int32_t>(i);
  }
}

SymList::Bucket& SymList::FindOrMake(Table& t, KeyKind kind, uint64_t h, std::string_view key) {
  if ((t.used + 1) * 4 > t.buckets.size() * 3) Regrow(t, kind);
  const size_t mask = t.buckets.size() - 1;
  size_t vacated = SIZE_MAX;
  for (size_t i = Start(h, kind == KeyKind::Object, mask);; i = (i + 1) & mask) {
    Bucket& b = t.buckets[i];
    if (b.head == kGone) {
      if (vacated == SIZE_MAX) vacated = i;
      continue;
    }
    if (b.head == kFree) {
      Bucket& made = vacated != SIZE_MAX ? t.buckets[vacated] : b;
      if (vacated == SIZE_MAX) ++t.used;
      made = Bucket{h, kFree, -1};  // Link gives it its first slot
      return made;
    }
    if (Holds(b, kind, h, key)) return b;
  }
}

void SymList::Regrow(Table& t, KeyKind kind) {
  size_t keys = 0;
  for (const Bucket& b : t.buckets) keys += b.head >= 0;
  size_t size = 16;
  while (size < 2 * (keys + 1)) size *= 2;
  std::vector<Bucket> old(size);
  old.swap(t.buckets);
  t.used = static_cast<uint32_t>(keys);
  const size_t mask = size - 1;
  for (const Bucket& b : old) {
    if (b.head < 0) continue;
    size_t i = Start(b.key, kind == KeyKind::Object, mask);
    while (t.buckets[i].head != kFree) i = (i + 1) & mask;
    t.buckets[i] = b;
  }
}

void SymList::Link(std::vector<Entry>& slots, Bucket& chain, int32_t slot, int32_t Entry::*next) {
  if (chain.head < 0) {
    chain.head = chain.tail = slot;
    return;
  }
  slots[chain.tail].*next = slot;
  chain.tail = slot;
}

int SymList::Add(std::string_view text, SymItem* object) {
  const auto slot = static_cast<int32_t>(slots_.size());
  slots_.push_back(Entry{std::string(text), object});
  // The keys come from the stored copy: `text` may be an entry of this list (a caller copying one),
  // which the growth of the slot array has just moved.
  const std::string& stored = slots_.back().text;
  Link(slots_, FindOrMake(byText_, KeyKind::Text, TextHash(stored), stored), slot, &Entry::nextText);
  if (auto eq = stored.find('='); eq != std::string::npos) {
    const std::string_view name = std::string_view(stored).substr(0, eq);
    Link(slots_, FindOrMake(byName_, KeyKind::Name, TextHash(name), name), slot, &Entry::nextName);
  }
  if (object) {
    if (objectsIndexed_)
      Link(slots_, FindOrMake(byObject_, KeyKind::Object, ObjectHash(object), {}), slot, &Entry::nextObject);
    if (indexId_ >= 0) object->SetIndexList(indexId_);
  }
  ++live_;
  if (holes_) {
    // Fenwick node for the new slot: its own 1 plus the live count of the range it covers.
    const auto i = static_cast<int32_t>(slots_.size());
    auto prefix = [&](int32_t k) {
      int32_t sum = 0;
      for (; k > 0; k -= k & -k) sum += ranks_[k];
      return sum;
    };
    ranks_.push_back(1 + prefix(i - 1) - prefix(i - (i & -i)));
  }
  return live_ - 1;
}

int32_t SymList::FirstLive(Table& t, KeyKind kind, std::string_view key, int32_t Entry::*next) const {
  const int32_t at = Find(t, kind, TextHash(key), key);
  if (at < 0) return -1;
  Bucket& b = t.buckets[static_cast<size_t>(at)];
  int32_t h = b.head;
  while (h >= 0 && !slots_[h].live) h = slots_[h].*next;
  if (h < 0) {
    b.head = kGone;
    return -1;
  }
  b.head = h;
  return h;
}

void SymList::IndexObjects() const {
  auto& self = const_cast<SymList&>(*this);
  for (int32_t slot = 0; slot < static_cast<int32_t>(slots_.size()); ++slot) {
    const Entry& e = slots_[slot];
    e.nextObject = -1;
    if (!e.live || !e.object) continue;
    Link(self.slots_, self.FindOrMake(byObject_, KeyKind::Object, ObjectHash(e.object), {}), slot,
         &Entry::nextObject);
  }
  objectsIndexed_ = true;
}

int32_t SymList::FirstLiveSlotOf(const SymItem* object) const {
  if (!object) return -1;
  if (!objectsIndexed_) IndexObjects();
  const int32_t at = Find(byObject_, KeyKind::Object, ObjectHash(object), {});
  if (at < 0) return -1;
  Bucket& b = byObject_.buckets[static_cast<size_t>(at)];
  int32_t h = b.head;
  while (h >= 0 && (!slots_[h].live || slots_[h].object != object)) h = slots_[h].nextObject;
  if (h < 0) {
    b.head = kGone;
    return -1;
  }
  b.head = h;
  return h;
}

void SymList::BuildRanks() const {
  const auto n = static_cast<int32_t>(slots_.size());
  ranks_.assign(n + 1, 0);
  for (int32_t i = 1; i <= n; ++i) {
    ranks_[i] += slots_[i - 1].live ? 1 : 0;
    int32_t j = i + (i & -i);
    if (j <= n) ranks_[j] += ranks_[i];
  }
}

int SymList::RankOf(int32_t slot) const {
  if (slot < 0) return -1;
  if (!holes_) return slot;
  int32_t s = 0;
  for (int32_t k = slot; k > 0; k -= k & -k) s += ranks_[k];
  return s;
}

int32_t SymList::SlotOf(int position) const {
  if (position < 0 || position >= live_) return -1;
  if (!holes_) return position;
  const auto n = static_cast<int32_t>(slots_.size());
  int32_t step = 1;
  while (step * 2 <= n) step *= 2;
  int32_t at = 0, rem = position + 1;
  for (; step > 0; step >>= 1) {
    if (at + step <= n && ranks_[at + step] < rem) {
      at += step;
      rem -= ranks_[at];
    }
  }
  return at;
}

int SymList::IndexOf(std::string_view text) const {
  return RankOf(FirstLive(byText_, KeyKind::Text, text, &Entry::nextText));
}

int SymList::IndexOfName(std::string_view name) const {
  return RankOf(FirstLive(byName_, KeyKind::Name, name, &Entry::nextName));
}

std::string SymList::ValueOf(std::string_view name) const {
  int32_t s = FirstLive(byName_, KeyKind::Name, name, &Entry::nextName);
  if (s < 0) return {};
  const std::string& t = slots_[s].text;
  return t.substr(t.find('=') + 1);
}

SymItem* SymList::ObjectOf(std::string_view text) const {
  int32_t s = FirstLive(byText_, KeyKind::Text, text, &Entry::nextText);
  return s < 0 ? nullptr : slots_[s].object;
}

SymItem* SymList::ObjectOfName(std::string_view name) const {
  int32_t s = FirstLive(byName_, KeyKind::Name, name, &Entry::nextName);
  return s < 0 ? nullptr : slots_[s].object;
}

int SymList::IndexOfObject(const SymItem* object) const { return RankOf(FirstLiveSlotOf(object)); }

const std::string& SymList::TextAt(int position) const {
  int32_t s = SlotOf(position);
  return s < 0 ? kEmpty : slots_[s].text;
}

SymItem* SymList::ObjectAt(int position) const {
  int32_t s = SlotOf(position);
  return s < 0 ? nullptr : slots_[s].object;
}

void SymList::KillSlot(int32_t slot) {
  Entry& e = slots_[slot];
  e.live = false;
  e.object = nullptr;  // the text stays: it may be the key of its chains
  --live_;
  if (!holes_) {
    holes_ = true;
    BuildRanks();
  } else {
    for (int32_t k = slot + 1; k < static_cast<int32_t>(ranks_.size()); k += k & -k) --ranks_[k];
  }
  const int dead = static_cast<int>(slots_.size()) - live_;
  if (dead > kCompactMinimum && dead > live_) Compact();
}

void SymList::Delete(int position) {
  int32_t s = SlotOf(position);
  if (s >= 0) KillSlot(s);
}

bool SymList::Rekey(SymItem* object, std::string_view text) {
  const std::string copy(text);  // `text` may be an entry of this list
  if (!RemoveObject(object)) return false;
  Add(copy, object);
  return true;
}

bool SymList::RemoveObject(const SymItem* object) {
  int32_t s = FirstLiveSlotOf(object);
  if (s < 0) return false;
  KillSlot(s);
  return true;
}

void SymList::Compact() {
  std::vector<Entry> old;
  old.swap(slots_);
  Clear();
  slots_.reserve(old.size() / 2 + 16);
  for (Entry& e : old)
    if (e.live) Add(e.text, e.object);
}

void SymList::Clear() {
  slots_.clear();
  byText_ = Table{};
  byName_ = Table{};
  byObject_ = Table{};
  objectsIndexed_ = false;
  ranks_.clear();
  holes_ = false;
  live_ = 0;
}
