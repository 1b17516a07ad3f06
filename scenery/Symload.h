#pragma once
// The files of includes parsed side by side: while the expansion walk runs, the files of the
// includes it is about to expand are parsed on worker threads, each into a copy of its file that
// reads the file's text in place. What those statements ask of the scenery (index entries,
// referenced files, includes to expand at once) is recorded, not done; when the walk comes to the
// include, the recording is replayed and the statements taken over, so the scenery ends exactly
// as a load on one thread leaves it. A parse that met anything it cannot record is dropped and
// the file read again on the walk's thread.
//
// Internal to scenery/: the walk (Syminclude.cpp), the scenery (Symscenery.cpp) and the parser use
// it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SymItem;
class SymPack;
class SymFile;
class SymInclude;

// Large blocks of a parallel load (recordings, readied parses) from a region of their own, kept
// for reuse while loads run; small blocks from the heap.
void* SymLoadMemory(size_t bytes);
void SymLoadFree(void* block, size_t bytes);
// Gives the pages of the region's free blocks back to the system (their room is kept for reuse):
// once the workers run out of work, nothing is about to reuse them, and the load's peak would
// otherwise count them.
void SymLoadTrim();
// Gives the region back once no block of it lives (a parallel load's end).
void SymLoadRelease();
template <class T>
struct SymLoadAllocator {
  using value_type = T;
  SymLoadAllocator() = default;
  template <class U>
  SymLoadAllocator(const SymLoadAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(SymLoadMemory(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { SymLoadFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SymLoadAllocator<U>&) const {
    return true;
  }
};

// One thing a statement parsed on a worker asked of the scenery, replayed in order. A parse of a
// large file records one for nearly every statement, and the recordings of the files parsed
// ahead stand side by side until the walk takes them: kept small (its key and a file's entry
// apart, in the recording), they no longer outweigh the statements themselves.
struct SymLoadOp {
  // IndexPlaced: an Index whose key was looked for in the item's source on the worker (where the
  // statement was still in the cache; the replay, on the walk's thread that every threaded load
  // waits for, then leaves the item alone).
  enum Kind : uint8_t { Index, Register, Push, IndexPlaced };
  SymItem* item = nullptr;  // Index: the item; Register: the referrer; Push: the include
  // Index: where the key starts in the recording's keys; Register: the entry in its registers;
  // Push: the expansion flag.
  uint32_t at = 0;
  // Index: the key's length; IndexPlaced: the key's length, where it stands in the source and
  // whether it was found there (8, 8 and 1 bits).
  uint32_t size : 24;
  uint32_t kind : 2;
  uint32_t list : 6;  // Index: the per-type list
  SymLoadOp() : size(0), kind(Index), list(0) {}
};

// A file made on a worker and not yet in the registry, entered by the replay.
struct SymLoadRegister {
  SymFile* file = nullptr;
  SymPack* owner = nullptr;  // the referrer as a pack (the file's owner)
  uint32_t ownerFlags = 0;   // the marks the file takes over from its owner
};

// The ops of a recording, in order. Most parses on a worker are of small files that record one
// op (a signal's name): it stands in the list itself, and only more take a block (from
// SymLoadMemory). A block for each of a large file's thousands of small includes was taken on a
// worker and given back on another thread, each time under the lock of the heap it came from.
class SymLoadOps {
 public:
  SymLoadOps() = default;
  SymLoadOps(const SymLoadOps&) = delete;
  SymLoadOps& operator=(const SymLoadOps&) = delete;
  ~SymLoadOps() { Free(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return many_ ? room_ : 1; }
  SymLoadOp* data() { return many_ ? many_ : &one_; }
  const SymLoadOp* data() const { return many_ ? many_ : &one_; }
  SymLoadOp& operator[](size_t i) { return data()[i]; }
  const SymLoadOp& operator[](size_t i) const { return data()[i]; }
  SymLoadOp* begin() { return data(); }
  SymLoadOp* end() { return data() + size_; }
  const SymLoadOp* begin() const { return data(); }
  const SymLoadOp* end() const { return data() + size_; }

  void push_back(const SymLoadOp& op) {
    if (size_ == capacity()) MakeRoom(2 * capacity());
    data()[size_++] = op;
  }
  void reserve(size_t n) {
    if (n > capacity()) MakeRoom(n);
  }
  // Room for what it holds, no more (the one in place once it holds one at most).
  void shrink_to_fit();

 private:
  void MakeRoom(size_t room);
  void Free();
  SymLoadOp* many_ = nullptr;
  uint32_t size_ = 0, room_ = 0;  // room beyond 32 bits is refused (MakeRoom throws)
  SymLoadOp one_;
};

// The recording of one parse on a worker.
struct SymLoadRecord {
  SymLoadOps ops;
  std::basic_string<char, std::char_traits<char>, SymLoadAllocator<char>> keys;
  // The files the parse made (few parses make any: apart, made on first use).
  const std::vector<SymLoadRegister>& Registers() const;
  std::vector<SymLoadRegister>& EditRegisters();
  bool dropped = false;  // met something it cannot record
  // Whether the scenery held a "FirstInit" when the parse began, whether the parse made one, and
  // whether an include's reading depended on it.
  bool firstInitAtStart = false, madeFirstInit = false, askedFirstInit = false;
  // Statements made less those destroyed while the parse ran: the scenery's count takes them
  // when the parse ends.
  int32_t itemsMade = 0;
  // Where the parse spells the key of each file it asks for.
  std::string& LookupKey() { return MadeLookups().key; }

  void Drop() { dropped = true; }
  // `fromSource`: the list reads keys from their items' sources where they stand there.
  void AddIndex(int list, std::string_view key, SymItem& item, bool fromSource);
  void AddRegister(SymItem* referrer, const SymLoadRegister& entry);
  void AddPush(SymItem& include, uint8_t flag);
  std::string_view Key(const SymLoadOp& op) const {
    return std::string_view(keys).substr(op.at, op.kind == SymLoadOp::IndexPlaced ? op.size & 0xFF : op.size);
  }
  // IndexPlaced: the key's place in its item's source, as SymList::SourcePlace answered it.
  static uint32_t Place(const SymLoadOp& op) { return op.size & 0x10000 ? op.size & 0xFFFF : 0; }
  // Whether the recording names the item (an item of an op): one of them destroyed before the
  // replay cannot be replayed.
  bool Names(const SymItem* item);
  // The file found or made for the parse under a kind, include flag and name as asked (the
  // lookup key); null when there is none yet.
  SymFile* FileFor(const std::string& key);
  void KeepFile(const std::string& key, SymFile* file);
  // Gives back what the lists hold beyond their use, and the files the parse looked up, once the
  // parse is over.
  void Fit();

 private:
  void Add(const SymLoadOp& op);
  // Most parses on a worker are of small files that name a few items and files: plain lists,
  // searched by a set only once they grow (the named items) or an item dies while the parse
  // runs (the files). A set for each parse cost the walk's thread more to free than the replay
  // itself.
  // Apart, made on first use and gone with Fit: the recordings made ahead of the walk wait in
  // their thousands, most of them of a few statements.
  struct Lookups {
    std::unordered_set<const SymItem*> namedSet;
    std::vector<std::pair<std::string, SymFile*>> files;
    std::unordered_map<std::string, SymFile*> filesMap;
    std::string key;
  };
  std::unique_ptr<Lookups> lookups_;
  std::unique_ptr<std::vector<SymLoadRegister>> registers_;
  Lookups& MadeLookups() {
    if (!lookups_) {
      std::unique_ptr<Lookups>& spare = SpareLookups();
      lookups_ = spare ? std::move(spare) : std::make_unique<Lookups>();
    }
    return *lookups_;
  }
  // The thread's spare, emptied when the last parse on it was over: nearly every parse asks for
  // a file, and made them one by one.
  static std::unique_ptr<Lookups>& SpareLookups();
};

// The recording of the parse running on this thread; null on a thread that is not parsing for a
// parallel load (every other caller acts on the scenery at once).
SymLoadRecord* RecordingLoad();

// The workers of one expansion walk and the parses they made. Made by the walk that starts on a
// thread when the current scenery lets it use more than one; gone when the walk ends, taking the
// parses nobody took with it.
class SymParallelLoad {
 public:
  // Null when the load runs on one thread.
  static std::unique_ptr<SymParallelLoad> Start();
  ~SymParallelLoad();
  SymParallelLoad(const SymParallelLoad&) = delete;
  SymParallelLoad& operator=(const SymParallelLoad&) = delete;

  // Readies the parse of the include's file, which the walk will expand with its parameters (and
  // with `flag`). The files of small includes are parsed many to a worker's turn.
  void Offer(SymInclude& include, uint8_t flag);
  // Whether a parse for the include is readied already (offered, or made beside its file's).
  bool Readied(const SymInclude& include) const;
  // Brings what TakeInto looks up first for the item into the cache, ahead of its turn.
  void Prefetch(const SymItem* item) const;
  // Hands what was offered since the last call to the workers, ahead of what was offered before.
  void Flush();
  // Hands the parse made for the include to its file (its children, as the file's own Load
  // leaves them, but owned by the include already) with everything it recorded replayed, and
  // whether they hold two includes, and the includes and origin blocks among them in their order
  // (what the walk looks for next); false when there is none or it cannot be used, and the
  // caller loads the file itself.
  bool TakeInto(SymInclude& include, bool& branches, std::vector<SymItem*>& walkChildren);
  // An item dies: a parse queued for it goes.
  void Forget(const SymItem* item);
  // The walk's thread is about to touch the file: a worker reading it for a parse is awaited
  // first (or stopped before it starts).
  void Release(const SymFile* file);
  // While the scenery's own text is read, an include after "FirstInit" is expanded at once, each
  // as a walk of its own: the files of the includes without parameters that stand further on in
  // that text (found by their words, before they are read as statements) are parsed ahead. Such a
  // parse is taken by the include met there only when it names the same file with the same marks.
  void OfferAhead(const SymInclude& from);

  struct Impl;

 private:
  explicit SymParallelLoad(int workers);
  std::unique_ptr<Impl> impl_;
};

// Whether two or more includes stand among `first` and the items after it, inside blocks too but
// not inside expanded includes.
bool HoldsTwoIncludes(const SymItem* first);

// The parallel load shared by the walks of the includes expanded while a scenery's own text is
// read on this thread (made on first use; null when that load runs on one thread), kept while a
// SymMainTextLoad stands.
SymParallelLoad* MainTextLoad();
class SymMainTextLoad {
 public:
  SymMainTextLoad();
  ~SymMainTextLoad();
  SymMainTextLoad(const SymMainTextLoad&) = delete;
  SymMainTextLoad& operator=(const SymMainTextLoad&) = delete;

 private:
  SymMainTextLoad* outer_;
  bool started_ = false;
  std::unique_ptr<SymParallelLoad> load_;
  friend SymParallelLoad* MainTextLoad();
};

// The parallel load of the walk running on this thread, or null.
SymParallelLoad* RunningParallelLoad();
void SetRunningParallelLoad(SymParallelLoad* load);
