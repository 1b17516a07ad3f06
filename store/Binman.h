#pragma once
// The editor's record store: fixed 128-byte slots in blocks that never move, addressed by slot
// number and by ID (slot number x 128; the low 7 bits carry an end code in link words).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/Binclass.h"
#include "store/Vsfheader.h"

namespace store {

struct EditorState;

// The slots an edit was handed, each as it was before the edit could write it: while a log is set
// on a store, the store copies every slot the first time it hands it out (SlotAt, RecordAt,
// SecondSlotOf, the passes over slots, Allocate), so that an undo puts back exactly what the edit
// could have written, whatever it wrote, at the cost of a copy of those slots. A pointer taken
// before the log was set is not seen: an edit takes its records from the store under the log.
class SlotLog {
 public:
  struct Kept {
    int slot;
    VsfRecord* at;
    VsfRecord before;
  };
  std::span<const Kept> Entries() const { return {kept_.get(), size_}; }
  // The slot's bytes before it was first handed out; none when it was not handed out.
  const VsfRecord* Before(int slot) const {
    const int i = Find(slot);
    return i < 0 ? nullptr : &kept_[size_t(i)].before;
  }
  bool Holds(int slot) const { return Find(slot) >= 0; }
  // Copies the slot unless it is held already.
  void Keep(int slot, VsfRecord* at) {
    if (Find(slot) < 0) Add(slot, at, at);
  }
  // Takes a slot with bytes kept elsewhere (an inner log handing its slots on); unless held.
  void KeepAs(int slot, VsfRecord* at, const VsfRecord& before) {
    if (Find(slot) < 0) Add(slot, at, &before);
  }
  // Forgets every slot kept: the stamps of this round no longer count, nothing is cleared.
  void Clear() {
    size_ = 0;
    if (++round_ == 0) {
      std::fill(marks_.begin(), marks_.end(), Mark{});
      round_ = 1;
    }
  }

 private:
  // Each slot number kept in this round is stamped with the round and the place of its copy, so
  // that the store's hand-outs ask the log in one look whatever it holds.
  struct Mark {
    uint32_t round = 0;
    uint32_t index = 0;
  };
  int Find(int slot) const {
    if (slot < 0 || size_t(slot) >= marks_.size()) return -1;
    const Mark m = marks_[size_t(slot)];
    return m.round == round_ ? int(m.index) : -1;
  }
  // Out of line, so that a hand-out stays small where it is inlined; the room grows apart, so
  // that a copy saves no registers.
  void Add(int slot, VsfRecord* at, const VsfRecord* before);
  // Room for one more copy, and a mark for `slot`.
  [[gnu::noinline]] void MakeRoom(size_t slot);
  // The copies, in the order kept; their room is not cleared before a copy fills it.
  std::unique_ptr<Kept[]> kept_;
  size_t size_ = 0, capacity_ = 0;
  std::vector<Mark> marks_;  // by slot number, up to the highest slot kept so far
  uint32_t round_ = 1;
};

// What the last load found wrong in the file, kind by kind: for links, the number of link words
// (over the one link table) and the first slots of the records holding them, ascending, each once.
// The load keeps every byte it read; this is what the store's users stay away from and tell.
struct LoadDamage {
  struct Links {
    int words = 0;
    std::vector<int> records;
    bool Any() const { return words > 0; }
  };
  Links emptySlot;  // naming a free slot or a slot inside another record, within the file
  Links pastEnd;    // naming a slot past the file's end
  Links self;       // naming the record itself
  Links header;     // naming slot 0, the header (a word of 1 to 127: an end code with no ID)
  // End links that go round two or three records where one of their joints is no real joint
  // (the linked ends lie apart): each record of such a ring.
  Links ring;
  // End links to a record of the same layer whose word for that end names another record or none
  // (a line's joint); in chains of other kinds, links that no end of the target names back.
  Links oneSided;
  std::vector<int> cut;              // records counting more slots than the file holds behind them
  // Records the load could not prove, each set aside whole (see BinManager::UnprovenRecords), by
  // what is wrong with it: a count that does not fit its kind or runs over the next record's first
  // slot; a kind no record has; an end link naming a record of a kind that end may not join; the
  // header's kind where no appended store begins.
  std::vector<int> wrongCount;
  std::vector<int> unknownKind;
  std::vector<int> wrongLinkKind;
  std::vector<int> headerKind;
  std::vector<int> oneSlotTurnouts;  // track turnouts without their branch slot
  // Records of a file of the current version that the load's repair pass of that version changed
  // (a turnout's profile link taken from its first slot, a count, a curve's side bit): the only
  // bytes a load of such a file writes; told so that a save that writes them is no surprise.
  std::vector<int> repaired;
  // Free slots whose count ran over a record's first slot or past the file's last whole slot (a
  // free run covers the slots behind it, and every pass steps over them): the count is cut there,
  // so that the record is read and walked alike and no record appended later is covered; the save
  // writes the cut count.
  std::vector<int> freeRunCut;
  // Bytes of a slot the file ends inside (0: the file ends at a slot's end): kept for the save.
  int partialSlotBytes = 0;
  bool Any() const {
    return emptySlot.Any() || pastEnd.Any() || self.Any() || header.Any() || ring.Any() || oneSided.Any() ||
           !cut.empty() || !headerKind.empty() || !oneSlotTurnouts.empty() || !repaired.empty() ||
           partialSlotBytes > 0 || !wrongCount.empty() || !unknownKind.empty() || !wrongLinkKind.empty() ||
           !freeRunCut.empty();
  }
};

// Outcome of reading a VSF file.
enum class VsfLoad {
  Loaded,   // the store holds the file
  Missing,  // no such file: the store is unchanged
  Failed,   // unreadable, damaged or of a version not handled: the store is unchanged
};

class BinManager {
 public:
  static constexpr int kBlockSlots = 512;
  static constexpr int kMaxRecordSlots = 127;
  // Files beyond this many slots (4 GiB) are refused rather than allocated.
  static constexpr int64_t kMaxFileSlots = int64_t(1) << 25;

  // An empty store whose first block will hold `sizeHint` slots (rounded up to 512). Makes
  // itself CurrentStore.
  explicit BinManager(int sizeHint = 0);
  ~BinManager();
  BinManager(const BinManager&) = delete;
  BinManager& operator=(const BinManager&) = delete;

  // Frees every block; the store is empty again and the editor's pointers into it are cleared.
  void Clear();
  // A new record of `slots` slots (clamped to 1..127), zero but for count and kind. Groups 0-3
  // refill freed places; others only with `reuse`; kind 0x2222 always appends. A freed place is
  // walked as before once it is filled (a free slot counting the slots behind it is stepped over).
  // Never null.
  VsfRecord* Allocate(uint16_t kind, int slots, bool reuse);
  // While set, every slot handed out is kept in `log` before it can be written (see SlotLog);
  // an allocation keeps its slots as they were before it, free. Gives the log it replaces.
  SlotLog* LogSlots(SlotLog* log) {
    SlotLog* was = slotLog_;
    slotLog_ = log;
    return was;
  }
  SlotLog* SlotLogInUse() const { return slotLog_; }
  // For a pass that reads with the log set aside and writes a few of the slots it read: keeps
  // `slot` in `log` before the pass writes it.
  void KeepBeforeWrite(SlotLog* log, VsfRecord* slot) const {
    if (log) log->Keep(int(IdOfAddress(slot) / kSlotBytes), slot);
  }
  // Both free-slot hints back to 1; slots written directly behind the counted ones are counted.
  void ResetHints();
  // Takes the slot count back to `slots` (at least the header) when every slot from there to
  // the end is free, so that an operation undone after appending saves what it found: the
  // slots go back to zero and the free-slot hints to 1; blocks opened meanwhile stay, empty,
  // for the next appends. False, with nothing changed, when a slot above is in use.
  bool TakeBackSlots(int slots);
  // Gives a one-slot record `r` the free slot behind it (in its block) as its second slot: kind
  // written, count 2, the slot counted in and kept in the log. False, with nothing changed, when
  // r counts other than one slot, the slot behind is in use, counts slots behind it, lies in
  // another block, or is named by a link (see NamedFreeSlots). The one hand-out beside Allocate.
  bool TakeSlotBehind(VsfRecord* r);
  // Slots that a link of the loaded file names but that held no record when it was read (free,
  // past the file's end, or inside another record), those that a record cut at the file's end
  // counts past it, and the place of a partial slot the file ended with, in ascending order: never
  // handed out while the store lives, so that no new record becomes what the damaged link meant
  // or part of the cut record. Cleared by Clear.
  const std::vector<int>& NamedFreeSlots() const { return namedFree_; }
  bool IsNamedFreeSlot(int64_t n) const {
    return !namedFree_.empty() && std::binary_search(namedFree_.begin(), namedFree_.end(), n);
  }
  // A record the load could not prove (see LoadDamage): its slots as read, set aside. In the store
  // its slots are free and stay so (never handed out, nor the slots its links name), so that no
  // pass, command or copy reads, writes or follows it; a save writes these bytes back where they
  // stood. Ascending by first slot.
  struct KeptRecord {
    int first = 0;
    int slotCount = 0;
    std::string bytes;  // slots x 128 bytes
  };
  const std::vector<KeptRecord>& UnprovenRecords() const { return unproven_; }
  // The slot a file ended inside (its bytes kept apart, the slot free and never handed out); -1 when
  // the file ended at a slot's end.
  int PartialSlot() const { return tail_.empty() ? -1 : tailSlot_; }
  // Whether slot n is one of a record the load could not prove.
  bool IsUnprovenSlot(int64_t n) const;
  // Whether the boundary record at slot n is taken as the header of an appended store: its shape,
  // and, in a file being read, the links behind it, which must name their records counted from it.
  bool TakesAsAppendedHeader(int n) const;
  // The damage the last load found (see LoadDamage), each kind with its count and first records,
  // Windows-1250, for the window that opened the file to show once; empty for a sound file.
  const std::string& LoadNotice() const { return loadNotice_; }
  // The same damage counted kind by kind; empty for a sound file. Cleared by Clear.
  const LoadDamage& Damage() const { return damage_; }
  // A pass that has read every slot tells where the search of Allocate for a free slot would
  // first stop (the first slot from 1, stepping by the records' counts, whose kind is free; none:
  // SlotCount()), so that the next allocation of one slot reads them not once more.
  void NoteFirstFreeSlot(int slot) {
    if (slot > singleSlotHint_) singleSlotHint_ = std::min(slot, slotsInUse_);
  }
  // Slot n, or none outside the allocated blocks.
  VsfRecord* SlotAt(int64_t n) const {
    VsfRecord* r = Slot(n);
    if (slotLog_ && r) slotLog_->Keep(int(n), r);
    return r;
  }
  // The slot named by an ID (the low 7 bits are ignored).
  VsfRecord* RecordAt(uint32_t id) const { return SlotAt(id / kSlotBytes); }
  // Slot n for reading alone: not kept in the log, so an edit under a guard copies no record it
  // only looks at. Const, so that nothing is written through it; an edit that goes on to write
  // the record takes it again by SlotAt. None outside the allocated blocks.
  const VsfRecord* ReadSlotAt(int64_t n) const { return Slot(n); }
  // The ID of the slot holding `address` plus the offset inside it; 0 outside the store.
  uint32_t IdOfAddress(const void* address) const;
  // The slot behind r when r lies in this store, counts two slots or more and that slot is in the
  // same block; none when r lies elsewhere, counts one slot or ends its block.
  VsfRecord* SecondSlotOf(const VsfRecord* r) const;
  // The same for the slot with ID `id` (found by IdOfAddress; 0 the header).
  VsfRecord* SecondSlotOfId(uint32_t id) const;
  // The slot behind the slot with ID `id` in the same block, whatever the count says: only for
  // the upgrades of files older than counts, which decide the counts by the kinds.
  VsfRecord* UncountedSlotBehindId(uint32_t id) const;
  // Slots in use, header included; passes visit slots 1 to SlotCount() - 1.
  int SlotCount() const { return slotsInUse_; }
  // Visits every slot from 1 whose count is 1 or more (a record's first slot), up to the first
  // slot outside the allocated blocks.
  template <typename Visit>
  void EachCountedSlot(Visit visit) const {
    for (int n = 1; n < SlotCount(); ++n) {
      VsfRecord* r = SlotAt(n);
      if (!r) break;
      if (r->count >= 1) visit(r);
    }
  }
  // Visits slots 1 to SlotCount() - 1 in order as (slot number, slot), counted or not, up to the
  // first slot outside the allocated blocks: each block is found once and its slots are walked by
  // pointer, and both lines of a slot a few slots ahead are fetched so as to stay out of the outer
  // caches (a pass over a hundred megabytes would otherwise push out the tables it looks names up
  // in). For the store-wide passes.
  template <typename Visit>
  void EachSlotByBlock(Visit visit) const {
    const int total = SlotCount();
    for (int n = 1; n < total;) {
      VsfRecord* r = SlotAt(n);
      int b, i;
      if (!r || !Locate(n, b, i)) return;
      const int size = b == 0 ? FirstBlockSlots() : kBlockSlots;
      const int end = int(std::min<int64_t>(total, int64_t(n) + (size - i)));
      for (; n < end; ++n, ++r) {
        __builtin_prefetch(r + 8, 0, 0);
        __builtin_prefetch(reinterpret_cast<const char*>(r + 8) + 64, 0, 0);
        if (slotLog_) slotLog_->Keep(n, r);
        visit(n, r);
      }
    }
  }

  // Writes slots 0 to SlotCount() - 1 through a temporary file and a rename: a failed save keeps
  // the old file. False with a reason in `error` on failure.
  bool SaveToFile(const std::filesystem::path& file, std::string* error = nullptr) const;
  // The bytes SaveToFile writes.
  std::string SaveToBytes() const;
  // Reads a VSF file, brings it to the current version and joins appended stores. A damaged
  // or unsupported file leaves the store as it was and gives the reason in `error`.
  VsfLoad LoadFromFile(const std::filesystem::path& file, std::string* error = nullptr);
  // Loads a VSF image from memory (the bytes of a file), as LoadFromFile does.
  VsfLoad LoadFromBytes(const void* data, size_t size, std::string* error = nullptr);
  // Appends the other store's slots 1..n-1 as this store's slots 2..n (see the shifted export).
  void CopyShiftedFrom(const BinManager& other);

  // Set to all ones by the constructor and by every load; each user of the store clears its own
  // bit once it has taken note of new contents.
  uint32_t changeWord = 0xFFFFFFFFu;

  VsfHeader* Header() const { return blocks_.empty() || !blocks_[0] ? nullptr : AsHeader(blocks_[0]); }
  int BlockCapacity() const { return int(blocks_.size()); }
  int FirstBlockSlots() const { return firstBlockSlots_; }
  int LastBlock() const { return lastBlock_; }
  // Slot n's block and its index there; false when n is outside the slot space.
  bool Locate(int64_t n, int& block, int& index) const {
    block = 0, index = 0;
    if (n < 0) return false;
    if (n < firstBlockSlots_) {
      block = 0, index = int(n);
      return true;
    }
    const int64_t b = (n - firstBlockSlots_) / kBlockSlots + 1;
    if (b > INT32_MAX) return false;
    block = int(b), index = int((n - firstBlockSlots_) % kBlockSlots);
    return true;
  }

 private:
  // Slot n without keeping it in the log: the store's own passes over its free slots.
  VsfRecord* Slot(int64_t n) const {
    int b, i;
    if (!Locate(n, b, i) || b > lastBlock_ || b >= int(blocks_.size()) || !blocks_[b]) return nullptr;
    return blocks_[b] + i;
  }
  VsfRecord* NewBlock(size_t slots);
  void InstallBlock(int b, VsfRecord* block);
  // Hands write(bytes, size) what a save writes, in order; false when a write failed.
  template <typename Write>
  bool WriteSlots(Write write) const;
  // Takes a block read from a file as the store's contents and brings them up to date; `tail`
  // holds the bytes of a partial slot behind them.
  void Adopt(VsfRecord* block, int firstBlockSlots, int slots, std::string tail);
  // After the upgrade of a load: counts what is damaged (Damage, LoadNotice) without changing a
  // byte, and notes the slots that links name without a record and those that records cut short
  // at the file's end claim (NamedFreeSlots).
  // `repaired`: the records the repair pass of the current version changed (LoadDamage::repaired).
  void NoteDamage(std::vector<int> repaired = {});
  // Proves every record of a file just read (store/Loadproof.cpp): kind, count, the slots up to
  // the next record and the kinds its end links name. A record not proven is set aside (see
  // UnprovenRecords) and the walk reads on from the next record's first slot. `joined`: the
  // appended stores were joined already (an older version, upgraded first); `repairs`: the repair
  // pass of the current version follows, which gives a record of one slot its count.
  void ProveRecords(bool joined, bool repairs);
  // Cuts the count of the free slot n where its run would cover a record (or a slot the repair
  // makes one) or run past the file's last whole slot; told in the damage. For the proof, and
  // before the upgrade of an older file with counts (whose joining of appended stores steps over
  // a free run by its count).
  void CutFreeRun(int n);
  void CutFreeRuns();
  void SetAside(int first, int slots, uint32_t base);
  bool LinksCountFrom(int n) const;
  // Whether any of slots [first, first + slots) is named by a link (see NamedFreeSlots).
  bool RunIsNamed(int64_t first, int slots) const;
  void FreeBlock(VsfRecord* block);
  void Grow();
  void EnsureBlock0();
  VsfRecord* Append(int slots);
  int BlockSize(int block) const { return block == 0 ? firstBlockSlots_ : kBlockSlots; }

  std::vector<VsfRecord*> blocks_;  // the block table; its size is BlockCapacity
  // Blocks by address, so an address finds its slot without visiting every block.
  std::vector<std::pair<uintptr_t, int>> blockIndex_;
  int firstBlockSlots_ = 0;
  int lastBlock_ = -1;
  int slotsInUse_ = 0;
  int singleSlotHint_ = 1;
  int doubleSlotHint_ = 1;
  SlotLog* slotLog_ = nullptr;
  std::vector<int> namedFree_;  // ascending
  std::string loadNotice_;
  LoadDamage damage_;
  // The bytes of a partial slot at the end of the file read (none, or 1 to 127) and the slot they
  // began: kept so that a save writes back what was read. A save of that many slots writes them
  // behind; a record appended behind the file takes them into that slot first (see Append).
  std::string tail_;
  int tailSlot_ = 0;
  bool tailInSlot_ = false;
  int partialRead_ = 0;  // bytes of the slot the file ended inside, as read (kept or not)  // the bytes stand in slot tailSlot_, counted (an append passed it)

  std::vector<KeptRecord> unproven_;
  std::vector<int> heldFree_;       // ascending: slots of unproven_ and those their links name
  std::vector<int> provenHeaders_;  // ascending: appended stores' headers proven by ProveRecords
  bool headersProven_ = false;      // ProveRecords judged the boundary records already
  bool loading_ = false;            // a file is being read: boundary records need links to prove them

  friend class StoreTestAccess;
};

// Process-wide state of the store.
extern BinManager* CurrentStore;
extern bool RepaintNeeded;
extern double StoreOriginX, StoreOriginY;  // metres, east and north
// The editor window's state while it is open; none otherwise.
extern EditorState* CurrentEditorState;

// Free record functions on CurrentStore.
VsfRecord* CreateRecord(uint16_t kind, int slots, bool reuse);
// Asked many times by every edit that follows links: kept inline.
inline VsfRecord* RecordById(uint32_t id) {
  if (id < 128 || !CurrentStore) return nullptr;
  return CurrentStore->RecordAt(id);
}
// The same for reading alone (see BinManager::ReadSlotAt).
inline const VsfRecord* ReadRecordById(uint32_t id) {
  if (id < 128 || !CurrentStore) return nullptr;
  return CurrentStore->ReadSlotAt(id / kSlotBytes);
}
VsfHeader* CurrentHeader();
uint32_t IdOfPointer(const void* address);
inline uint32_t IdOfRecord(const VsfRecord* r) { return IdOfPointer(r); }
inline int SlotOf(const VsfRecord* r) { return int(IdOfPointer(r) / kSlotBytes); }
void ClearSlot(VsfRecord* slot);
int RecordCount();
inline VsfRecord* BaseRecordOf(const VsfRecord* r) { return r ? RecordById(r->baseLink) : nullptr; }
VsfRecord* NameRecordOf(const VsfRecord* r);
// The slot behind r, asked of the store that holds r (CurrentStore or any other live store;
// r + 1 for a record outside every store, such as a built-in template): the second slot of a
// record whose count says it has one. None for a record of one slot and at the end of a block,
// so a kind that claims two slots where the count says one never writes into the next record,
// another block or past a store's memory.
VsfRecord* SecondSlot(VsfRecord* r);
// The slot behind r as SecondSlot finds it, whatever r's count: only for the upgrades of files
// older than counts (and the repair that decides a count), which read two-slot records by kind.
VsfRecord* UncountedSlotBehind(VsfRecord* r);
// The second slot of a record whose count says it has one; none otherwise.
VsfRecord* BranchSlot(const VsfRecord* r);
void RelocateRecordIds(VsfRecord* r, uint32_t delta);
// Most slots a record of `kind` takes: 2 for track turnouts of groups 4 to 7, turnout templates,
// poles and gates, 1 for every other kind.
int MaxSlotsOfKind(uint16_t kind);
// Whether `kind` is one a record has: the boundary, statistics and layer-colour kinds of group 0,
// and groups 1 to 14.
bool KindIsKnown(uint16_t kind);

// Brings a store that was just read or assembled to the current version, then joins appended
// stores and sets StoreOriginX/Y. False, with a reason, for versions it cannot bring forward;
// the store is then left as read. `repaired`, when given, receives the first slots of the records
// the repair pass of the current version changed (see RepairVersion16).
bool UpgradeVsf(BinManager& store, std::string* error = nullptr, std::vector<int>* repaired = nullptr);
// The joining pass over boundary records, and the store origin (part of every upgrade).
void JoinAppendedStores(BinManager& store);

// Saves CurrentStore and restores it when the scope ends: for code that builds a temporary store.
class CurrentStoreScope {
 public:
  CurrentStoreScope() : saved_(CurrentStore) {}
  ~CurrentStoreScope() { CurrentStore = saved_; }
  CurrentStoreScope(const CurrentStoreScope&) = delete;
  CurrentStoreScope& operator=(const CurrentStoreScope&) = delete;

 private:
  BinManager* saved_;
};

}  // namespace store
