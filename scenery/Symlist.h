#pragma once
// SymList: the ordered text list with attached objects behind every name-keyed index of a loaded
// scenery. Texts compare without case (Windows-1250 letters folded); duplicates are kept in the
// order added and a look-up answers the first. Texts of the form name=value can also be found by
// their name part.
//
// A loaded scenery holds hundreds of thousands of entries and its statements remove themselves
// one by one when destroyed, so every look-up (by text, by name, by object) goes through a hash
// and removal leaves a hole instead of shifting the tail; positions stay dense for callers. The
// hash tables keep no node per entry and no folded copy of its text: a key is its hash and the
// text of the first entry that has it, compared without case. The texts themselves are packed in
// one character block per list: an entry is two words (its object and its text's place), not a
// string with its own heap block. Each hash table is made when a look-up first needs it.
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SymItem;

class SymList {
 public:
  SymList() = default;
  SymList(const SymList&) = delete;
  SymList& operator=(const SymList&) = delete;

  // Appends an entry; returns its position.
  int Add(std::string_view text, SymItem* object = nullptr);
  int Count() const { return live_; }
  bool Empty() const { return live_ == 0; }

  // Position of the first entry whose whole text equals `text` without case; -1 when none.
  int IndexOf(std::string_view text) const;
  // Position of the first entry "name=..." whose name part equals `name` without case; -1 when none.
  int IndexOfName(std::string_view name) const;
  // The part after '=' of the first entry with that name; "" when none.
  std::string ValueOf(std::string_view name) const;
  // The object of the first entry with that text / that name part; null when none (or no object).
  SymItem* ObjectOf(std::string_view text) const;
  SymItem* ObjectOfName(std::string_view name) const;
  // Position of the first entry holding `object`; -1 when none.
  int IndexOfObject(const SymItem* object) const;

  // Entry at a position (0 <= position < Count()); "" / null outside. The text is a copy: the
  // list keeps its texts packed together and may move them.
  std::string TextAt(int position) const;
  SymItem* ObjectAt(int position) const;

  // Makes the list per-type index `id` of a scenery: every object it takes records the id
  // (SymItem::SetIndexList), so a destroyed statement leaves the list whoever added it.
  void SetIndexId(int id) { indexId_ = static_cast<int8_t>(id); }

  void Delete(int position);
  // Gives the first entry holding `object` a new text (it moves to the end of the list); false
  // when no entry holds it.
  bool Rekey(SymItem* object, std::string_view text);
  // Deletes the first entry holding `object`; false when there is none.
  bool RemoveObject(const SymItem* object);
  void Clear();

 private:
  // An entry's text lives in `chars_`: `span` packs its offset (low 40 bits), its length (the next
  // 23 bits; kLongText when the length is kept as 8 bytes in front of the text) and, in the top
  // bit, that the entry was removed. A removed entry keeps its text until the slots are squeezed:
  // it may be the key of its chains.
  // (Left without initialisers: a block of slots is not written before the slots are used.)
  struct Entry {
    SymItem* object;
    uint64_t span;
  };
  // The slot array in blocks of 16, 32, 64 ... slots: it grows without moving what it holds (a
  // scenery's lists take hundreds of thousands of slots one by one while it loads).
  class Slots {
   public:
    Entry& operator[](int32_t i) const {
      const auto at = static_cast<uint32_t>(i) + kFirst;
      const int block = std::bit_width(at) - 1;
      return blocks_[block - kFirstBits][at - (uint32_t{1} << block)];
    }
    int32_t size() const { return size_; }
    void push_back(const Entry& e);
    void clear() {
      blocks_.clear();
      size_ = 0;
    }
    void swap(Slots& other) {
      blocks_.swap(other.blocks_);
      std::swap(size_, other.size_);
    }

   private:
    static constexpr int kFirstBits = 4;
    static constexpr uint32_t kFirst = 1u << kFirstBits;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    int32_t size_ = 0;
  };
  static constexpr uint64_t kOffsetBits = 40, kLengthBits = 23;
  static constexpr uint64_t kLongText = (uint64_t{1} << kLengthBits) - 1;
  static constexpr uint64_t kDead = uint64_t{1} << 63;
  // One key of a hash table (open addressing): 32 bits of the key's hash and the last slot of the
  // entries that share the key. Their chain is a ring in the order added (the last one links back
  // to the first), so the first is one step from the last and one index is enough.
  struct Bucket {
    uint32_t hash = 0;
    int32_t tail = kFree;
  };
  static constexpr int32_t kFree = -1, kGone = -2;  // `tail` of an empty / a vacated bucket
  enum class KeyKind : uint8_t { Text, Name, Object };
  struct Table {
    std::vector<Bucket> buckets;  // a power of two in size, or empty
    uint32_t used = 0;            // buckets not free (live and vacated)
  };

  static std::string_view TextIn(const std::string& chars, const Entry& e);
  std::string_view Text(const Entry& e) const { return TextIn(chars_, e); }
  static bool Live(const Entry& e) { return !(e.span & kDead); }
  static uint32_t TextHash(std::string_view text);
  static uint32_t ObjectHash(const SymItem* object);
  int32_t& Next(KeyKind kind, int32_t slot) const;
  // Whether bucket `b` of a table of this kind holds the key (hash `h`; `object` for objects).
  bool Holds(const Bucket& b, KeyKind kind, uint32_t h, std::string_view key, const SymItem* object) const;
  // The bucket of a key, or -1.
  int32_t Find(const Table& t, KeyKind kind, uint32_t h, std::string_view key, const SymItem* object) const;
  // The bucket of a key, made (with no slot) when absent.
  Bucket& FindOrMake(Table& t, KeyKind kind, uint32_t h, std::string_view key, const SymItem* object);
  static void Regrow(Table& t);
  void Link(KeyKind kind, Bucket& chain, int32_t slot);
  // The first live slot of a key's chain (removed ones in front of it leave the ring); -1 when none.
  int32_t FirstLive(Table& t, KeyKind kind, int32_t at) const;
  int32_t FirstLiveSlotOf(const SymItem* object) const;
  int32_t FirstLiveOfText(Table& t, KeyKind kind, std::string_view key) const;
  // Makes the index by text or by name from the entries when it is first asked: a loading scenery
  // adds hundreds of thousands of entries to lists that are looked up only later, or never.
  void IndexTexts(KeyKind kind) const;
  // Makes the index by object from the entries (a loading scenery adds hundreds of thousands of
  // entries and asks for none by object; a removal or a look-up by object asks for it).
  void IndexObjects() const;
  int32_t SlotOf(int position) const;  // position -> slot
  int RankOf(int32_t slot) const;      // slot -> position
  void KillSlot(int32_t slot);
  void BuildRanks() const;
  void Compact();

  Slots slots_;
  std::string chars_;  // the texts of the slots, one after another
  mutable Table byText_, byName_, byObject_;
  // Per slot, the next slot with the same key (see Bucket), once the index of that kind is made.
  mutable std::vector<int32_t> nextText_, nextName_, nextObject_;
  // Set once the index is made. Look-ups on several threads at once may find one not made yet:
  // the first of them makes it (under a lock), the others wait for it.
  mutable std::atomic<bool> objectsIndexed_{false}, textsIndexed_{false}, namesIndexed_{false};
  int live_ = 0;
  // A Fenwick tree over the live flags, kept only while the list has holes.
  mutable std::vector<int32_t> ranks_;
  bool holes_ = false;
  int8_t indexId_ = -1;
};
