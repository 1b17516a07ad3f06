#include "scenery/Symstring.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// One shared word: its references, then its bytes with a closing zero. A word's entry lives while
// some SymString points at it, so a long session (or a fuzzer feeding ever new names) does not
// keep every word it ever met.
struct Entry {
  std::atomic<uint32_t> references{1};
  uint32_t size = 0;
  uint8_t shard = 0;
  alignas(std::max_align_t) char bytes[1] = {};
};

Entry* EntryOf(const char* bytes) {
  return reinterpret_cast<Entry*>(const_cast<char*>(bytes) - offsetof(Entry, bytes));
}

// The words are short and the track shapes 56 bytes: eight bytes a step, mixed by multiplying.
size_t HashBytes(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  std::memcpy(&w, s.data() + i, s.size() - i);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

struct WordHash {
  size_t operator()(std::string_view s) const { return HashBytes(s); }
};

// Parsers on several threads look words up at once: the words are spread over shards, each with
// its own lock, and a lookup holds its shard's lock only for the table's probe.
struct Shard {
  std::mutex lock;
  std::unordered_map<std::string_view, Entry*, WordHash> words;  // keys are views into the entries' bytes
};
constexpr size_t kShards = 64;

Shard* Shards() {
  // Never destroyed: words held by other static objects may go after this file's statics.
  static Shard* shards = new Shard[kShards];
  return shards;
}

// The words this thread shared last, each holding a reference of its own and a few spare ones to
// hand out: a scenery repeats a few words (and track shapes) over and over, and a hit here takes
// no lock and, while spares last, touches no count that the parsers on other threads also touch.
struct RecentWords {
  static constexpr size_t kSlots = 256;
  static constexpr uint32_t kSpares = 64;
  Entry* slots[kSlots] = {};
  uint32_t spares[kSlots] = {};
  ~RecentWords();
};

// Gives back `n` references to the entry at once (the last of them under the shard's lock, as
// DropReference does).
void DropReferences(Entry* entry, uint32_t n);

}  // namespace

RecentWords::~RecentWords() {
  for (size_t i = 0; i < kSlots; ++i)
    if (Entry* e = slots[i]) DropReferences(e, 1 + spares[i]), slots[i] = nullptr, spares[i] = 0;
}

const char* SymString::AcquireShared(std::string_view s) {
  if (s.size() > UINT32_MAX) throw std::length_error("SymString");
  const size_t hash = HashBytes(s);
  thread_local RecentWords recent;
  const size_t slot = hash % RecentWords::kSlots;
  Entry*& cached = recent.slots[slot];
  uint32_t& spares = recent.spares[slot];
  if (cached && cached->size == s.size() && std::memcmp(cached->bytes, s.data(), s.size()) == 0) {
    if (spares == 0) {
      cached->references.fetch_add(RecentWords::kSpares, std::memory_order_relaxed);
      spares = RecentWords::kSpares;
    }
    --spares;
    return cached->bytes;
  }
  const uint32_t shardNumber = static_cast<uint32_t>((hash >> 7) % kShards);
  Shard& shard = Shards()[shardNumber];
  Entry* entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(shard.lock);
    auto found = shard.words.find(s);
    if (found != shard.words.end()) {
      entry = found->second;
      entry->references.fetch_add(2, std::memory_order_relaxed);  // the caller's and the cache's
    } else {
      void* block = std::aligned_alloc(alignof(Entry), (offsetof(Entry, bytes) + s.size() + alignof(Entry)) /
                                                           alignof(Entry) * alignof(Entry));
      if (!block) throw std::bad_alloc();
      entry = new (block) Entry;
      entry->references.store(2, std::memory_order_relaxed);
      entry->size = static_cast<uint32_t>(s.size());
      entry->shard = static_cast<uint8_t>(shardNumber);
      std::memcpy(entry->bytes, s.data(), s.size());
      entry->bytes[s.size()] = 0;
      shard.words.emplace(std::string_view(entry->bytes, s.size()), entry);
    }
  }
  // Out of the lock: the word given back may live in the same shard.
  Entry* old = cached;
  const uint32_t oldSpares = spares;
  cached = entry;
  spares = 0;
  if (old) DropReferences(old, 1 + oldSpares);
  return entry->bytes;
}

SymString SymString::Shared(std::string_view s) {
  if (s.size() <= kInline) return SymString(s);
  SymString word;
  const char* p = AcquireShared(s);
  const uint32_t n = static_cast<uint32_t>(s.size());
  std::memcpy(word.bytes_, &p, sizeof p);
  std::memcpy(word.bytes_ + sizeof p, &n, sizeof n);
  word.bytes_[kTag] = static_cast<char>(kShared);
  return word;
}

void SymString::AddReference(const char* bytes) {
  EntryOf(bytes)->references.fetch_add(1, std::memory_order_relaxed);
}

void SymString::DropReference(const char* bytes) { DropReferences(EntryOf(bytes), 1); }

namespace {

// A count only reaches zero under the shard's lock, and the entry leaves the table in the same
// hold: a lookup (which counts under the lock) never finds an entry on its way out.
void DropReferences(Entry* entry, uint32_t n) {
  uint32_t count = entry->references.load(std::memory_order_relaxed);
  while (count > n)
    if (entry->references.compare_exchange_weak(count, count - n, std::memory_order_acq_rel,
                                                std::memory_order_relaxed))
      return;
  Shard& shard = Shards()[entry->shard];
  std::lock_guard<std::mutex> hold(shard.lock);
  if (entry->references.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  shard.words.erase(std::string_view(entry->bytes, entry->size));
  entry->~Entry();
  std::free(entry);
}

}  // namespace
