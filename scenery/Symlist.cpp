#include "scenery/Symlist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/Text1250.h"
#include "scenery/Symarena.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symclass.h"

namespace {
// Holes are squeezed out once they outnumber the live entries (and are not few), so the slot
// array stays within twice the live size at an amortised constant cost per removal.
constexpr int kCompactMinimum = 4096;

// How far from a statement's start its key is looked for in its source: a name is one of its
// first words.
constexpr size_t kSourceWindow = 128;
constexpr uint32_t kSourceMost = 0xFF;  // offset and length of a key kept in the source

// Guards the making of an index when first asked (rare: once per list and kind).
std::mutex& IndexGuard() {
  static std::mutex guard;
  return guard;
}

std::string_view NamePart(std::string_view text) { return text.substr(0, text.find('=')); }

}  // namespace

void SymList::Prefault(void* block, size_t bytes) { symarena::MakePresent(block, bytes); }

uint32_t SymList::Chars::Add(std::string_view text) {
  char length[10];
  size_t lengthBytes = 0;
  for (uint64_t n = text.size();; n >>= 7) {
    length[lengthBytes++] = static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
    if (n <= 0x7F) break;
  }
  const size_t need = lengthBytes + text.size();
  char* at;
  uint32_t place;
  if (need > kBlockMost / 4) {
    // A block of its own; the open block stays open for the short texts after it.
    if (blocks_.size() >= kBlockMost) throw std::length_error("SymList: too many texts");
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(need));
    at = blocks_.back().get();
    Prefault(at, need);
    place = static_cast<uint32_t>(blocks_.size() - 1) << kBlockBits;
  } else {
    if (blocks_.empty() || capacity_ - used_ < need) {
      if (blocks_.size() >= kBlockMost) throw std::length_error("SymList: too many texts");
      uint32_t size = capacity_ ? std::min(2 * capacity_, kBlockMost) : 256;
      while (size < need) size *= 2;
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      open_ = static_cast<uint32_t>(blocks_.size() - 1);
      used_ = 0;
      capacity_ = size;
      present_ = nullptr;
    }
    at = blocks_[open_].get() + used_;
    // The open block's pages are made present a few at a time ahead of the texts (a block made
    // present whole would hold pages that the list's last texts never reach).
    if (at + need > present_) {
      constexpr uintptr_t kPage = 4096, kAhead = 4 * kPage;
      char* const blockEnd = blocks_[open_].get() + capacity_;
      char* const from = std::max(present_, at);
      char* const to = std::min(
          blockEnd, reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(at + need) + kAhead) & ~(kPage - 1)));
      if (to > from) Prefault(from, static_cast<size_t>(to - from));
      present_ = std::max(to, at + need);
    }
    place = open_ << kBlockBits | used_;
    used_ += static_cast<uint32_t>(need);
  }
  std::memcpy(at, length, lengthBytes);
  if (!text.empty()) std::memcpy(at + lengthBytes, text.data(), text.size());
  return place;
}

std::string_view SymList::Chars::At(uint32_t place) const {
  const char* at = blocks_[place >> kBlockBits].get() + (place & (kBlockMost - 1));
  uint64_t size = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    size |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) break;
  }
  return {at, static_cast<size_t>(size)};
}

void SymList::Chars::clear() {
  blocks_.clear();
  open_ = used_ = capacity_ = 0;
  present_ = nullptr;
}

void SymList::Chars::swap(Chars& other) {
  blocks_.swap(other.blocks_);
  std::swap(open_, other.open_);
  std::swap(used_, other.used_);
  std::swap(capacity_, other.capacity_);
  std::swap(present_, other.present_);
}

uint32_t SymList::TextHash(std::string_view text) {
  const uint64_t h = plat::NoCaseHash1250{}(text);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t SymList::ObjectHash(const SymItem* object) {
  // Addresses share their low bits (alignment) and their high ones: mixed before they are cut.
  uint64_t key = reinterpret_cast<uintptr_t>(object);
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return static_cast<uint32_t>(key);
}

int32_t& SymList::Next(KeyKind kind, int32_t slot) const {
  switch (kind) {
    case KeyKind::Text:
      return nextText_[slot];
    case KeyKind::Name:
      return nextName_[slot];
    default:
      return nextObject_[slot];
  }
}

bool SymList::Holds(const Bucket& b, KeyKind kind, uint32_t h, std::string_view key,
                    const SymItem* object) const {
  if (b.tail < 0 || b.hash != h) return false;
  // A removed entry keeps its object for this.
  if (kind == KeyKind::Object) return ObjectIn(Next(kind, b.tail)) == object;
  // The text of a removed entry is not read (its object may be gone): the first live one keys the
  // chain, and a chain left with none frees its bucket.
  const int32_t first = LiveHead(const_cast<Bucket&>(b), kind);
  if (first < 0) return false;
  const std::string_view text = Text(first);
  return plat::EqualNoCase1250(kind == KeyKind::Text ? text : NamePart(text), key);
}

int32_t SymList::Find(const Table& t, KeyKind kind, uint32_t h, std::string_view key,
                      const SymItem* object) const {
  if (t.buckets.empty()) return -1;
  const size_t mask = t.buckets.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Bucket& b = t.buckets[i];
    if (b.tail == kFree) return -1;
    if (Holds(b, kind, h, key, object)) return static_cast<int32_t>(i);
  }
}

SymList::Bucket& SymList::FindOrMake(Table& t, KeyKind kind, uint32_t h, std::string_view key,
                                     const SymItem* object) {
  if ((t.used + 1) * 4 > t.buckets.size() * 3) Regrow(t);
  const size_t mask = t.buckets.size() - 1;
  size_t vacated = SIZE_MAX;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Bucket& b = t.buckets[i];
    if (b.tail == kGone) {
      if (vacated == SIZE_MAX) vacated = i;
      continue;
    }
    if (b.tail == kFree) {
      Bucket& made = vacated != SIZE_MAX ? t.buckets[vacated] : b;
      if (vacated == SIZE_MAX) ++t.used;
      made = Bucket{h, kFree};  // Link gives it its first slot
      return made;
    }
    if (Holds(b, kind, h, key, object)) return b;
  }
}

void SymList::Regrow(Table& t) {
  size_t keys = 0;
  for (const Bucket& b : t.buckets) keys += b.tail >= 0;
  size_t size = 16;
  while (size < 2 * (keys + 1)) size *= 2;
  std::vector<Bucket> old(size);
  old.swap(t.buckets);
  t.used = static_cast<uint32_t>(keys);
  const size_t mask = size - 1;
  for (const Bucket& b : old) {
    if (b.tail < 0) continue;
    size_t i = b.hash & mask;
    while (t.buckets[i].tail != kFree) i = (i + 1) & mask;
    t.buckets[i] = b;
  }
}

void SymList::Link(KeyKind kind, Bucket& chain, int32_t slot) {
  if (chain.tail < 0) {
    Next(kind, slot) = slot;
  } else {
    Next(kind, slot) = Next(kind, chain.tail);
    Next(kind, chain.tail) = slot;
  }
  chain.tail = slot;
}

namespace {

// Where `text` stands near the start of the object's source (offset << 8 | length), or 0; `last`
// is where the last text found stood. Inlined into Add, which a scenery calls for hundreds of
// thousands of statements.
[[gnu::always_inline]] inline uint32_t FindInSource(const SymItem& object, std::string_view text,
                                                    uint16_t& last) {
  if (text.empty() || text.size() > kSourceMost) return 0;
  const char* const begin = object.SpanBegin();
  if (!begin) return 0;
  // A source text is followed by a NUL (SymText): the bytes looked at end there at the latest.
  // Statements of one kind mostly have their name at the same place: tried first, looking for the
  // NUL only as far as the name there would reach.
  const size_t guess = last;
  if (const size_t reach = guess + text.size();
      reach <= kSourceWindow && !std::memchr(begin, 0, reach) &&
      std::memcmp(begin + guess, text.data(), text.size()) == 0)
    return static_cast<uint32_t>(guess) << 8 | static_cast<uint32_t>(text.size());
  const std::string_view near(begin, strnlen(begin, kSourceWindow));
  const size_t at = near.find(text);
  if (at == std::string_view::npos || at > kSourceMost) return 0;
  last = static_cast<uint16_t>(at);
  return static_cast<uint32_t>(at) << 8 | static_cast<uint32_t>(text.size());
}

}  // namespace

inline uint32_t SymList::PlaceInSource(const SymItem& object, std::string_view text) {
  return FindInSource(object, text, lastInSource_);
}

uint32_t SymList::SourcePlace(const SymItem& object, std::string_view text, uint16_t& lastInSource) {
  return FindInSource(object, text, lastInSource);
}

std::string_view SymList::SourceText(int32_t slot) const {
  const SymItem* object = ObjectIn(slot);
  const auto place = static_cast<uint32_t>(objects_[slot] >> kPlaceShift);
  const SymBuffer* source = object->Source();
  const char* begin = object->SpanBegin();
  const size_t at = place >> 8, size = place & kSourceMost;
  // The source text does not change while the statement lives; a source lost since reads empty.
  if (!source || !begin || static_cast<size_t>(source->TextEnd() - begin) < at + size) return {};
  return {begin + at, size};
}

// Inlined into Add: a scenery adds hundreds of thousands of entries one by one.
[[gnu::always_inline]] inline int SymList::AddSlot(std::string_view text, uint32_t place, uintptr_t objectBits,
                                                   Marking marking) {
  const auto slot = objects_.size();
  if (!(objectBits & kInSource)) {
    if (!textsKept_) {
      // The first text of its own: the entries before it (texts in their sources) get slots too.
      for (int32_t before = 0; before < slot; ++before) texts_.push_back(0);
      textsKept_ = true;
    }
    texts_.push_back(place);
  } else if (textsKept_) {
    texts_.push_back(0);
  }
  objects_.push_back(objectBits);
  SymItem* object = ObjectOfBits(objectBits);
  if (textsIndexed_) {
    nextText_.push_back(-1);
    Link(KeyKind::Text, FindOrMake(byText_, KeyKind::Text, TextHash(text), text, nullptr), slot);
  }
  if (namesIndexed_) {
    nextName_.push_back(-1);
    if (auto eq = text.find('='); eq != std::string_view::npos) {
      const std::string_view name = text.substr(0, eq);
      Link(KeyKind::Name, FindOrMake(byName_, KeyKind::Name, TextHash(name), name, nullptr), slot);
    }
  }
  if (objectsIndexed_) nextObject_.push_back(-1);
  if (object) {
    if (objectsIndexed_)
      Link(KeyKind::Object, FindOrMake(byObject_, KeyKind::Object, ObjectHash(object), {}, object), slot);
    if (indexId_ >= 0 && marking == kMark) object->SetIndexList(indexId_);
  }
  ++live_;
  if (holes_) {
    // Fenwick node for the new slot: its own 1 plus the live count of the range it covers.
    const auto i = SlotCount();
    auto prefix = [&](int32_t k) {
      int32_t sum = 0;
      for (; k > 0; k -= k & -k) sum += ranks_[k];
      return sum;
    };
    ranks_.push_back(1 + prefix(i - 1) - prefix(i - (i & -i)));
  }
  return live_ - 1;
}

int SymList::Add(std::string_view text, SymItem* object, Marking marking) {
  // The text may be one of this list's own: its blocks never move while texts are added.
  const auto address = reinterpret_cast<uintptr_t>(object);
  if (keysFromSources_ && object && (address & ~kAddressBits) == 0)
    if (const uint32_t place = PlaceInSource(*object, text); place != 0)
      return AddSlot(text, 0, address | kInSource | uintptr_t{place} << kPlaceShift, marking);
  return AddSlot(text, chars_.Add(text), reinterpret_cast<uintptr_t>(object), marking);
}

int SymList::AddInSource(std::string_view text, SymItem* object, uint32_t place, Marking marking) {
  const auto address = reinterpret_cast<uintptr_t>(object);
  if (keysFromSources_ && object && (address & ~kAddressBits) == 0 && place != 0)
    return AddSlot(text, 0, address | kInSource | uintptr_t{place} << kPlaceShift, marking);
  return AddSlot(text, chars_.Add(text), address, marking);
}

int32_t SymList::FirstLive(Table& t, KeyKind kind, int32_t at) const {
  return at < 0 ? -1 : LiveHead(t.buckets[static_cast<size_t>(at)], kind);
}

int32_t SymList::LiveHead(Bucket& b, KeyKind kind) const {
  for (;;) {
    const int32_t head = Next(kind, b.tail);
    if (Live(head)) return head;
    if (head == b.tail) {
      b.tail = kGone;
      return -1;
    }
    Next(kind, b.tail) = Next(kind, head);
  }
}

int32_t SymList::FirstLiveOfText(Table& t, KeyKind kind, std::string_view key) const {
  std::atomic<bool>& made = kind == KeyKind::Text ? textsIndexed_ : namesIndexed_;
  if (!made.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(IndexGuard());
    if (!made.load(std::memory_order_relaxed)) IndexTexts(kind);
  }
  return FirstLive(t, kind, Find(t, kind, TextHash(key), key, nullptr));
}

void SymList::IndexTexts(KeyKind kind) const {
  auto& self = const_cast<SymList&>(*this);
  Table& t = kind == KeyKind::Text ? byText_ : byName_;
  auto keyOf = [&](int32_t slot) {
    const std::string_view text = Text(slot);
    return kind == KeyKind::Text ? text : NamePart(text);
  };
  struct Key {
    uint32_t hash;
    int32_t slot;
  };
  (kind == KeyKind::Text ? nextText_ : nextName_).assign(static_cast<size_t>(SlotCount()), -1);
  std::vector<Key> keys;
  keys.reserve(static_cast<size_t>(live_));
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    if (!Live(slot)) continue;
    if (kind == KeyKind::Name && Text(slot).find('=') == std::string_view::npos) continue;
    keys.push_back(Key{TextHash(keyOf(slot)), slot});
  }
  size_t size = 16;
  while (size < 2 * (keys.size() + 1)) size *= 2;
  t.buckets.assign(size, Bucket{});
  t.used = 0;
  // Entered in the order of their buckets (a stable sort on the upper bits of the bucket keeps
  // equal keys in the order added): the table fills from one end to the other instead of taking a
  // cache miss for every key.
  int shift = 0;
  while ((size >> shift) > 4096) ++shift;
  if (shift > 0) {
    const size_t mask = size - 1;
    std::vector<uint32_t> starts((size >> shift) + 1, 0);
    for (const Key& k : keys) ++starts[((k.hash & mask) >> shift) + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    std::vector<Key> sorted(keys.size());
    for (const Key& k : keys) sorted[starts[(k.hash & mask) >> shift]++] = k;
    keys.swap(sorted);
  }
  for (const Key& k : keys) self.Link(kind, self.FindOrMake(t, kind, k.hash, keyOf(k.slot), nullptr), k.slot);
  (kind == KeyKind::Text ? textsIndexed_ : namesIndexed_).store(true, std::memory_order_release);
}

void SymList::IndexObjects() const {
  auto& self = const_cast<SymList&>(*this);
  nextObject_.assign(static_cast<size_t>(SlotCount()), -1);
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    SymItem* object = ObjectIn(slot);
    if (!Live(slot) || !object) continue;
    self.Link(KeyKind::Object, self.FindOrMake(byObject_, KeyKind::Object, ObjectHash(object), {}, object),
              slot);
  }
  objectsIndexed_.store(true, std::memory_order_release);
}

int32_t SymList::FirstLiveSlotOf(const SymItem* object) const {
  if (!object) return -1;
  if (!objectsIndexed_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(IndexGuard());
    if (!objectsIndexed_.load(std::memory_order_relaxed)) IndexObjects();
  }
  return FirstLive(byObject_, KeyKind::Object,
                   Find(byObject_, KeyKind::Object, ObjectHash(object), {}, object));
}

void SymList::BuildRanks() const {
  const auto n = SlotCount();
  ranks_.assign(static_cast<size_t>(n) + 1, 0);
  for (int32_t i = 1; i <= n; ++i) {
    ranks_[i] += Live(i - 1) ? 1 : 0;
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
  const auto n = SlotCount();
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
  return RankOf(FirstLiveOfText(byText_, KeyKind::Text, text));
}

int SymList::IndexOfName(std::string_view name) const {
  return RankOf(FirstLiveOfText(byName_, KeyKind::Name, name));
}

std::string SymList::ValueOf(std::string_view name) const {
  int32_t s = FirstLiveOfText(byName_, KeyKind::Name, name);
  if (s < 0) return {};
  const std::string_view t = Text(s);
  return std::string(t.substr(t.find('=') + 1));
}

SymItem* SymList::ObjectOf(std::string_view text) const {
  int32_t s = FirstLiveOfText(byText_, KeyKind::Text, text);
  return s < 0 ? nullptr : ObjectIn(s);
}

SymItem* SymList::ObjectOfName(std::string_view name) const {
  int32_t s = FirstLiveOfText(byName_, KeyKind::Name, name);
  return s < 0 ? nullptr : ObjectIn(s);
}

int SymList::IndexOfObject(const SymItem* object) const { return RankOf(FirstLiveSlotOf(object)); }

std::string SymList::TextAt(int position) const {
  int32_t s = SlotOf(position);
  return s < 0 ? std::string() : std::string(Text(s));
}

SymItem* SymList::ObjectAt(int position) const {
  // SlotOf's first answer in line: the tools walk whole lists by position, and a list with no
  // holes keeps each entry at its position.
  if (!holes_ && position >= 0 && position < live_) return ObjectIn(position);
  int32_t s = SlotOf(position);
  return s < 0 ? nullptr : ObjectIn(s);
}

uint64_t SymList::NewStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void SymList::KillSlot(int32_t slot) {
  stamp_ = NewStamp();
  // The object stays (the chain by object is keyed by it) until the slot leaves its chains.
  objects_[slot] |= kDead;
  --live_;
  if (!holes_) {
    holes_ = true;
    BuildRanks();
  } else {
    for (int32_t k = slot + 1; k < static_cast<int32_t>(ranks_.size()); k += k & -k) --ranks_[k];
  }
  const int dead = static_cast<int>(SlotCount()) - live_;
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
  Slots<uintptr_t> oldObjects;
  oldObjects.swap(objects_);
  Slots<uint32_t> oldTexts;
  oldTexts.swap(texts_);
  Chars oldChars;
  oldChars.swap(chars_);
  Clear();
  // Nothing is indexed after Clear: the slots are only copied (the objects are marked already).
  for (int32_t slot = 0; slot < oldObjects.size(); ++slot) {
    const uintptr_t bits = oldObjects[slot];
    if (bits & kDead) continue;
    AddSlot({}, bits & kInSource ? 0 : chars_.Add(oldChars.At(oldTexts[slot])), bits, kMarked);
  }
}

void SymList::Clear() {
  stamp_ = NewStamp();
  objects_.clear();
  texts_.clear();
  textsKept_ = false;
  chars_.clear();
  byText_ = Table{};
  byName_ = Table{};
  byObject_ = Table{};
  nextText_.clear();
  nextName_.clear();
  nextObject_.clear();
  objectsIndexed_ = false;
  textsIndexed_ = false;
  namesIndexed_ = false;
  ranks_.clear();
  holes_ = false;
  live_ = 0;
}
