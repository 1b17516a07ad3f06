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
// character blocks of the list that never move: an entry is its object and a 32-bit place of its
// text (12 bytes; 8 where the place fits beside the object), not a string with its own heap block. Each hash table is made when a look-up
// first needs it.
//
// A scenery's lists by statement name take texts that stand in the statement's own source text
// (which the scenery keeps as read, and which no edit changes): such an entry keeps only where in
// that text its key lies and copies nothing. The key stays the one given when the entry was made,
// whatever becomes of the statement's name fields, as a copied one would.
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

  // Appends an entry; returns its position. `kMarked`: the object was marked as this list's
  // already (SymItem::SetIndexList with this list's id), and is not touched here.
  enum Marking : bool { kMark = false, kMarked = true };
  int Add(std::string_view text, SymItem* object = nullptr, Marking marking = kMark);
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
  // Texts added with an object are looked for near the start of the object's source text and,
  // when found there, read back from it instead of copied (the lists by statement name: the name
  // is a word of the statement). Only for lists whose objects are real statements.
  void SetKeysFromSources(bool on) { keysFromSources_ = on; }
  bool KeysFromSources() const { return keysFromSources_; }
  // Where Add would find `text` near the start of the object's source (the offset << 8 | the
  // length), or 0 when it is not there; `guess` is where the last text stood in its source. For
  // a parse on another thread, which finds it while the statement is in its cache and hands it
  // to AddInSource.
  static uint32_t SourcePlace(const SymItem& object, std::string_view text, uint16_t& guess);
  // As Add, with the text's place in the object's source found by SourcePlace (0: not there).
  int AddInSource(std::string_view text, SymItem* object, uint32_t place, Marking marking = kMark);

  // Changes whenever an entry leaves the list (and is new for every list made): an answer found
  // while it stays the same still holds, as entries added later never come first.
  uint64_t Stamp() const { return stamp_; }

  void Delete(int position);
  // Gives the first entry holding `object` a new text (it moves to the end of the list); false
  // when no entry holds it.
  bool Rekey(SymItem* object, std::string_view text);
  // Deletes the first entry holding `object`; false when there is none.
  bool RemoveObject(const SymItem* object);
  void Clear();

 private:
  // An entry is kept in slot arrays: its object, whose low bits (objects are aligned) tell that the
  // entry was removed and that its text lies in the object's source, and the place of its text. A
  // text in the object's source is placed by the high 16 bits of the object's slot, which an
  // address leaves unused (the offset from the span's start, then the length, 8 bits each); one in
  // the character blocks, by its slot in `texts_`, an array the list keeps only once it holds such
  // a text. A removed entry keeps its object until the slots are squeezed, but its text is never
  // read again (its object may be gone): a chain is keyed by its first live entry, and the removed
  // ones in front of it leave the chain when a look-up passes.
  static constexpr uintptr_t kDead = 1, kInSource = 2, kMarks = kDead | kInSource;
  static constexpr int kPlaceShift = 48;
  static constexpr uintptr_t kAddressBits = (uintptr_t{1} << kPlaceShift) - 1;
  // Makes the whole pages within a stretch of a fresh block present in one call, where the system
  // can: a loading scenery fills its lists' blocks one after another, and a fault for each page as
  // it was first written cost about a fifth more.
  static void Prefault(void* block, size_t bytes);
  // A slot array in blocks that grow from 16 slots to kMost and then stay that size: it grows
  // without moving what it holds (a scenery's lists take hundreds of thousands of slots one by
  // one while it loads) and leaves at most one block's slack. Slots are left without
  // initialisers: a block is not written before its slots are used.
  template <class T>
  class Slots {
   public:
    T& operator[](int32_t i) const {
      const auto at = static_cast<uint32_t>(i) + kFirst;
      if (at < kSmallEnd) {
        const int block = std::bit_width(at) - 1;
        return blocks_[block - kFirstBits][at - (uint32_t{1} << block)];
      }
      const uint32_t past = at - kSmallEnd;
      return blocks_[kSmallBlocks + (past >> kMostBits)][past & (kMost - 1)];
    }
    int32_t size() const { return size_; }
    void push_back(const T& e) {
      if (tail_ == present_) Next();
      *tail_++ = e;
      --room_;
      ++size_;
    }
    void clear() {
      blocks_.clear();
      size_ = 0;
      tail_ = present_ = nullptr;
      room_ = 0;
    }
    void swap(Slots& other) {
      blocks_.swap(other.blocks_);
      std::swap(size_, other.size_);
      std::swap(tail_, other.tail_);
      std::swap(present_, other.present_);
      std::swap(room_, other.room_);
    }

   private:
    static constexpr int kFirstBits = 4, kMostBits = 12;
    static constexpr uint32_t kFirst = 1u << kFirstBits, kMost = 1u << kMostBits;
    // Blocks of 16, 32 ... kMost slots, then blocks of kMost.
    static constexpr int kSmallBlocks = kMostBits - kFirstBits + 1;
    static constexpr uint32_t kSmallEnd = 2 * kMost;
    // The next block, once the last one is full; and the block's pages a few ahead of the tail
    // made present (not the whole block: the pages the last slots never reach stay out).
    void Next() {
      if (room_ == 0) {
        const uint32_t at = static_cast<uint32_t>(size_) + kFirst;
        const uint32_t room = at < kSmallEnd ? at : kMost;
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(room));
        tail_ = blocks_.back().get();
        room_ = room;
      }
      constexpr uintptr_t kPage = 4096, kAhead = 4 * kPage;
      T* const end = tail_ + room_;
      const uintptr_t to = (reinterpret_cast<uintptr_t>(tail_) + kAhead) & ~(kPage - 1);
      present_ = to < reinterpret_cast<uintptr_t>(end) ? reinterpret_cast<T*>(to) : end;
      Prefault(tail_, static_cast<size_t>(present_ - tail_) * sizeof(T));
    }
    std::vector<std::unique_ptr<T[]>> blocks_;
    T* tail_ = nullptr;     // the next slot to fill, in the last block
    T* present_ = nullptr;  // the last block's pages are present up to here (at most its end)
    uint32_t room_ = 0;  // slots left there
    int32_t size_ = 0;
  };
  // The texts: each is its length (a variable-length number) and its bytes, in blocks of up to
  // 64 KiB that grow from a small first one; a text too long to share a block gets one of its
  // own. A place is the block's number in the high 16 bits and the offset in the low ones.
  class Chars {
   public:
    uint32_t Add(std::string_view text);
    std::string_view At(uint32_t place) const;
    void clear();
    void swap(Chars& other);

   private:
    static constexpr uint32_t kBlockBits = 16, kBlockMost = 1u << kBlockBits;
    std::vector<std::unique_ptr<char[]>> blocks_;
    uint32_t open_ = 0;                 // the block that takes short texts (the last one made for them)
    uint32_t used_ = 0, capacity_ = 0;  // of the open block
    char* present_ = nullptr;           // the open block's pages are present up to here
  };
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

  std::string_view Text(int32_t slot) const {
    return objects_[slot] & kInSource ? SourceText(slot) : chars_.At(texts_[slot]);
  }
  std::string_view SourceText(int32_t slot) const;
  // The place of `text` in the source of `object` (offset << 8 | length), or 0 when it is not there.
  uint32_t PlaceInSource(const SymItem& object, std::string_view text);
  // Appends a slot (text already placed) and links it in the indexes made so far.
  int AddSlot(std::string_view text, uint32_t place, uintptr_t objectBits, Marking marking);
  static SymItem* ObjectOfBits(uintptr_t bits) { return reinterpret_cast<SymItem*>(bits & kAddressBits & ~kMarks); }
  SymItem* ObjectIn(int32_t slot) const { return ObjectOfBits(objects_[slot]); }
  bool Live(int32_t slot) const { return !(objects_[slot] & kDead); }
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
  // The same for bucket `b`, which is vacated when its chain holds no live slot.
  int32_t LiveHead(Bucket& b, KeyKind kind) const;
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

  int32_t SlotCount() const { return objects_.size(); }
  Slots<uintptr_t> objects_;
  Slots<uint32_t> texts_;
  Chars chars_;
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
  bool keysFromSources_ = false;
  bool textsKept_ = false;  // whether `texts_` has a slot for every entry
  uint16_t lastInSource_ = 0;  // where the last key found in a source stood in it
  int8_t indexId_ = -1;
  static uint64_t NewStamp();
  uint64_t stamp_ = NewStamp();
};
