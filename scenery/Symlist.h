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
// text of the first entry that has it, compared without case.
#include <cstdint>
#include <string>
#include <string_view>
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

  // Entry at a position (0 <= position < Count()).
  const std::string& TextAt(int position) const;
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
  struct Entry {
    std::string text;  // kept after removal until the slots are squeezed: a chain's key
    SymItem* object = nullptr;
    int32_t nextText = -1, nextName = -1;  // next slot with the same key
    mutable int32_t nextObject = -1;       // (the object index is made when first asked)
    bool live = true;
  };
  // One key of a hash table (open addressing): the key's hash (for objects the address itself)
  // and the first and last slot of the entries that share it, in the order added.
  struct Bucket {
    uint64_t key = 0;
    int32_t head = kFree, tail = -1;
  };
  static constexpr int32_t kFree = -1, kGone = -2;  // `head` of an empty / a vacated bucket
  enum class KeyKind : uint8_t { Text, Name, Object };
  struct Table {
    std::vector<Bucket> buckets;  // a power of two in size, or empty
    uint32_t used = 0;            // buckets not free (live and vacated)
  };

  static uint64_t TextHash(std::string_view text);
  static uint64_t ObjectHash(const SymItem* object);
  // Whether bucket `b` of a table of this kind holds `key` (hash `h`; for objects the address).
  bool Holds(const Bucket& b, KeyKind kind, uint64_t h, std::string_view key) const;
  // The bucket of a key, or -1.
  int32_t Find(const Table& t, KeyKind kind, uint64_t h, std::string_view key) const;
  // The bucket of a key, made (with no slot) when absent.
  Bucket& FindOrMake(Table& t, KeyKind kind, uint64_t h, std::string_view key);
  static void Regrow(Table& t, KeyKind kind);
  static void Link(std::vector<Entry>& slots, Bucket& chain, int32_t slot, int32_t Entry::*next);
  int32_t FirstLive(Table& t, KeyKind kind, std::string_view key, int32_t Entry::*next) const;
  int32_t FirstLiveSlotOf(const SymItem* object) const;
  // Makes the index by object from the entries (a loading scenery adds hundreds of thousands of
  // entries and asks for none by object; a removal or a look-up by object asks for it).
  void IndexObjects() const;
  int32_t SlotOf(int position) const;  // position -> slot
  int RankOf(int32_t slot) const;      // slot -> position
  void KillSlot(int32_t slot);
  void BuildRanks() const;
  void Compact();

  std::vector<Entry> slots_;
  mutable Table byText_, byName_, byObject_;
  mutable bool objectsIndexed_ = false;
  int live_ = 0;
  // A Fenwick tree over the live flags, kept only while the list has holes.
  mutable std::vector<int32_t> ranks_;
  bool holes_ = false;
  int8_t indexId_ = -1;
};
