#include "scenery/Symload.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#include "platform/Text1250.h"
#include "scenery/Symarena.h"
#include "scenery/Symfile.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"

namespace {

// From this size on a block comes from the loads' own region: beyond what a worker's heap keeps
// well, and below what the recordings and readied parses of a large file take.
constexpr size_t kRegionFrom = size_t{64} << 10;
// Address space only: a page of it costs memory once touched.
constexpr size_t kRegionBytes = size_t{1} << 30;
// Block sizes: powers of two from kRegionFrom to kRegionBytes / 2.
constexpr int kClasses = 15;
// Files from this size on have their recording's room made at once.
constexpr size_t kReserveFrom = size_t{256} << 10;

// Large blocks in one region of their own, by powers of two, a block given back kept for the next
// of its size. A worker's heap serves even large blocks from its free end: the recordings grown
// there and the readied parses kept every worker's heap grown, resident, for the whole load.
// Mapping each block apart gave it back at once, but stalled every thread of the load on the
// process's memory map each time.
struct Region {
  std::mutex guard;
  std::atomic<char*> base{nullptr};  // read unguarded by a free that may be of the heap
  bool refused = false;              // the system would not reserve it: blocks from the heap
  size_t used = 0;                   // handed out from the start, never lowered while blocks live
  size_t live = 0;
  // Blocks given back, by size: those in `free` still hold their pages, those in `trimmed` gave
  // them back to the system (see SymLoadTrim) and fault them in again when used.
  std::vector<void*> free[kClasses];
  std::vector<void*> trimmed[kClasses];
  size_t freeBytes = 0;  // in `free`
  bool Holds(const void* block) const {
    const char* b = base.load(std::memory_order_relaxed);
    return b && block >= b && static_cast<const char*>(block) < b + kRegionBytes;
  }
};
Region& TheRegion() {
  static auto* region = new Region;  // never destroyed: workers may free after main ends
  return *region;
}

int ClassOf(size_t size) { return std::countr_zero(size) - std::countr_zero(kRegionFrom); }

}  // namespace

void* SymLoadMemory(size_t bytes) {
#if defined(__unix__)
  if (bytes >= kRegionFrom && bytes <= kRegionBytes / 2) {
    const size_t size = std::bit_ceil(bytes);
    const int c = ClassOf(size);
    Region& r = TheRegion();
    std::lock_guard<std::mutex> lock(r.guard);
    char* base = r.base.load(std::memory_order_relaxed);
    if (!base && !r.refused) {
      void* m = ::mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (m == MAP_FAILED) {
        r.refused = true;
      } else {
        base = static_cast<char*>(m);
        r.base.store(base, std::memory_order_relaxed);
      }
    }
    if (c < kClasses && !r.free[c].empty()) {
      void* block = r.free[c].back();
      r.free[c].pop_back();
      r.freeBytes -= size;
      ++r.live;
      return block;
    }
    if (c < kClasses && !r.trimmed[c].empty()) {
      void* block = r.trimmed[c].back();
      r.trimmed[c].pop_back();
      ++r.live;
      return block;
    }
    if (base && r.used + size <= kRegionBytes) {
      void* block = base + r.used;
      r.used += size;
      ++r.live;
      return block;
    }
  }
#endif
  return ::operator new(bytes);
}

void SymLoadFree(void* block, size_t bytes) {
  Region& r = TheRegion();
  if (bytes >= kRegionFrom && r.Holds(block)) {
    std::lock_guard<std::mutex> lock(r.guard);
    --r.live;
    try {
      const size_t size = std::bit_ceil(bytes);
      r.free[ClassOf(size)].push_back(block);
      r.freeBytes += size;
    } catch (...) {
      // Not kept for reuse: the region holds it until the loads are over.
    }
    return;
  }
  ::operator delete(block);
}

void SymLoadTrim() {
#if defined(__unix__)
  Region& r = TheRegion();
  std::lock_guard<std::mutex> lock(r.guard);
  if (r.freeBytes == 0) return;
  // The blocks given back in one go are mostly neighbours (handed out one after another from the
  // region's start): a run of them is given back by one call, as each call stops every thread of
  // the process to flush its address cache.
  struct Span {
    char* at;
    size_t bytes;
  };
  std::vector<Span> spans;
  try {
    size_t blocks = 0;
    for (int c = 0; c < kClasses; ++c) {
      blocks += r.free[c].size();
      r.trimmed[c].reserve(r.trimmed[c].size() + r.free[c].size());
    }
    spans.reserve(blocks);
  } catch (...) {
    return;  // kept with their pages: still reused
  }
  for (int c = 0; c < kClasses; ++c) {
    for (void* block : r.free[c]) {
      spans.push_back({static_cast<char*>(block), kRegionFrom << c});
      r.trimmed[c].push_back(block);
    }
    r.free[c].clear();
  }
  r.freeBytes = 0;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
  for (size_t i = 0; i < spans.size();) {
    char* const from = spans[i].at;
    char* to = from + spans[i].bytes;
    for (++i; i < spans.size() && spans[i].at == to; ++i) to += spans[i].bytes;
    ::madvise(from, static_cast<size_t>(to - from), MADV_DONTNEED);
  }
#endif
}

void SymLoadRelease() {
#if defined(__unix__)
  Region& r = TheRegion();
  std::lock_guard<std::mutex> lock(r.guard);
  // Another load may still use it.
  char* base = r.base.load(std::memory_order_relaxed);
  if (!base || r.live != 0) return;
  ::munmap(base, kRegionBytes);
  r.base.store(nullptr, std::memory_order_relaxed);
  r.used = 0;
  r.freeBytes = 0;
  for (auto& f : r.free) f.clear();
  for (auto& f : r.trimmed) f.clear();
#endif
}

namespace {

// The pages of fresh blocks are made present in one call (symarena::MakePresent): a fault for each
// page as it is first written cost more on the workers, which fill fresh blocks of the region all
// the time.
using symarena::MakePresent;

thread_local SymLoadRecord* recording = nullptr;
thread_local SymParallelLoad* runningLoad = nullptr;
thread_local SymMainTextLoad* mainTextLoad = nullptr;

// Workers at most: beyond this the walk's thread, which replays every parse, is the bottleneck.
constexpr unsigned kMostThreads = 8;

// The statements a parse made, counted in its recording, join the scenery's count. Done on the
// walk's thread as it takes or drops the parse: the count lies beside what the walk changes in the
// scenery all the time, and every worker adding to it as each parse ended fought the walk for it.
void SettleCount(SymLoadRecord& record) {
  if (record.itemsMade != 0 && CurrentScenery)
    CurrentScenery->itemCount.fetch_add(record.itemsMade, std::memory_order_relaxed);
  record.itemsMade = 0;
}

// The includes and origin blocks among a parse's statements, in their order. Most small files
// hold one (a signal's block) or none: it stands in the list itself, and only more take a block
// of their own. (A block for each of a large file's thousands of small includes was taken on a
// worker and given back on another thread, each time under the lock of the heap it came from.)
class WalkList {
 public:
  WalkList() = default;
  WalkList(const WalkList&) = delete;
  WalkList& operator=(const WalkList&) = delete;
  ~WalkList() { delete[] many_; }
  void push_back(SymItem* item) {
    if (count_ == 0) {
      one_ = item;
    } else {
      if (count_ >= room_) Grow();
      many_[count_] = item;
    }
    ++count_;
  }
  SymItem* const* begin() const { return many_ ? many_ : &one_; }
  SymItem* const* end() const { return begin() + count_; }
  size_t size() const { return count_; }

 private:
  void Grow() {
    if (room_ > UINT32_MAX / 2) throw std::length_error("WalkList");
    const uint32_t room = room_ == 0 ? 8 : room_ * 2;
    auto* made = new SymItem*[room];
    std::copy(begin(), end(), made);
    delete[] many_;
    many_ = made;
    room_ = room;
  }
  SymItem* one_ = nullptr;
  SymItem** many_ = nullptr;
  uint32_t count_ = 0, room_ = 0;  // room_: of `many_` (0 while the one stands in `one_`)
};

// Packed: a large file's thousands of includes have a job each, in one block made beside its parse.
struct Job {
  SymInclude* include = nullptr;  // null for a parse ahead of the include's statement
  SymFile* file = nullptr;
  SymFile* copy = nullptr;  // reads the file's text in place; owned by the job until taken
  // Once the parse for an include is over, the copy goes: its statements (the include's already)
  // wait here, with what the file takes over from the copy.
  SymItem* first = nullptr;
  const char* word = nullptr;  // a parse ahead: where its include's words stand in the text
  // The include's, copied whole: the file reads them in place. (A nested parse reads them from
  // the include itself.)
  SymEntries words;
  const char* text = nullptr;
  size_t size = 0;
  SymLoadRecord record;
  // What the walk's thread would otherwise find by going over every statement read again, found
  // by the worker while they are still in its cache: the includes and origin blocks among them,
  // in their order (and, below, whether they hold two includes).
  WalkList walkChildren;
  // The includes of the file read here, their files parsed by the same worker right after it
  // (and by the walk while it waits): offered by the walk only once it had taken this parse,
  // most of them were parsed by the walk itself or handed over one by one, which cost it more
  // than the parse of them.
  std::vector<std::shared_ptr<Job>> nestedJobs;
  // Set under the guard once the nested parses are made ready (nestedReady): from then on the
  // worker and the walk take the next of them by the count.
  std::atomic<size_t> nextNested{0};
  uint32_t inherited = 0;  // the marks the include gives the items read
  int32_t line = 0;
  int highest = 0;
  // Flags the parse gave the file's copy (a track split while read marks its file changed): the
  // file takes them when the walk takes the parse, as a parse of the file itself leaves them.
  uint32_t fileFlags = 0;
  enum class State : uint8_t { Queued, Running, Done, Taken } state = State::Queued;
  uint8_t flag = 1;             // the walk's flag when it offered the include
  bool withParameters = false;  // the file is an include file that takes parameters
  // The file was never read: the worker reads it (nothing else touches it until the job is
  // done), and the text and size above are known from then on.
  bool readsFile = false;
  bool big = false;      // a file from the scenery's hand-over size up, in a batch of its own
  bool counted = false;  // run by a worker and not yet taken: counts against the parses ahead
  bool branches = false;
  // Made by the worker that parsed the file of the include that holds it, not offered by the walk.
  bool nested = false;
  bool nestedReady = false;

  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  // The walk settles the count of every parse it takes or drops; one that went another way is
  // counted here.
  ~Job() { SettleCount(record); }
};

static_assert(sizeof(Job) <= 256, "a job grew beyond four cache lines");

// The jobs readied for includes, by include, in one open table: a large file's thousands of
// includes are each put in, looked up and taken out by the walk, and a node made and freed for
// each (std::unordered_map) cost the walk's thread more than the lookups. Includes made one
// after another lie side by side, and so do their slots here.
class JobTable {
 public:
  bool empty() const { return live_ == 0; }
  std::shared_ptr<Job>* Find(const SymItem* item) {
    if (live_ == 0 || Key(item) <= kGone) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Index(item, mask);; i = (i + 1) & mask) {
      if (slots_[i].key == Key(item)) return &slots_[i].job;
      if (slots_[i].key == kEmpty) return nullptr;
    }
  }
  bool Contains(const SymItem* item) const { return const_cast<JobTable*>(this)->Find(item) != nullptr; }
  // Brings the item's slot into the cache ahead of a look-up.
  void Prefetch(const SymItem* item) const {
    if (live_ != 0) __builtin_prefetch(&slots_[Index(item, slots_.size() - 1)]);
  }
  // False (and the job left with the caller) when the item has one already (or is no item).
  bool Put(const SymItem* item, std::shared_ptr<Job>& job) {
    if (Key(item) <= kGone || Find(item)) return false;
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = Index(item, mask);
    while (slots_[i].key != kEmpty && slots_[i].key != kGone) i = (i + 1) & mask;
    if (slots_[i].key == kEmpty) ++used_;
    slots_[i].key = Key(item);
    slots_[i].job = std::move(job);
    ++live_;
    return true;
  }
  // Takes the job out of its slot (found by Find).
  std::shared_ptr<Job> Take(std::shared_ptr<Job>* at) {
    Slot& slot =
        slots_[static_cast<size_t>(reinterpret_cast<char*>(at) - reinterpret_cast<char*>(slots_.data())) /
               sizeof(Slot)];
    slot.key = kGone;
    --live_;
    return std::move(slot.job);
  }
  // Every job, the table left empty.
  std::vector<std::shared_ptr<Job>> TakeAll() {
    std::vector<std::shared_ptr<Job>> all;
    all.reserve(live_);
    for (Slot& slot : slots_)
      if (slot.key != kEmpty && slot.key != kGone) all.push_back(std::move(slot.job));
    slots_.clear();
    used_ = live_ = 0;
    return all;
  }

 private:
  // The key and its job side by side: a look-up misses the cache once, not twice.
  struct Slot {
    uintptr_t key = kEmpty;
    std::shared_ptr<Job> job;
  };
  static constexpr uintptr_t kEmpty = 0, kGone = 1;  // no item lies at these addresses
  static uintptr_t Key(const SymItem* item) { return reinterpret_cast<uintptr_t>(item); }
  static size_t Index(const SymItem* item, size_t mask) {
    const uintptr_t k = Key(item);
    return static_cast<size_t>((k >> 4) ^ (k >> 21)) & mask;
  }
  void Grow() {
    // Room for four times the live jobs: the gone slots (every job taken leaves one) are
    // dropped. Where the table has that room already, it is squeezed where it stands: a large
    // file's includes fill it with gone slots file after file, and a new table each time cost
    // the walk a page fault for each of its pages.
    size_t n = 64;
    while (n < live_ * 4 + 4) n *= 2;
    std::vector<Slot> old;
    if (n <= slots_.size()) {
      old.reserve(live_);
      for (Slot& slot : slots_)
        if (slot.key != kEmpty && slot.key != kGone) old.push_back(std::move(slot));
      for (Slot& slot : slots_) slot.key = kEmpty;
    } else {
      old.resize(n);
      old.swap(slots_);
    }
    const size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
      if (slot.key == kEmpty || slot.key == kGone) continue;
      size_t j = Index(reinterpret_cast<const SymItem*>(slot.key), mask);
      while (slots_[j].key != kEmpty) j = (j + 1) & mask;
      slots_[j] = std::move(slot);
    }
    used_ = live_;
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;  // slots not empty, the gone ones too
  size_t live_ = 0;
};

// The texts of small include files the walk has read, as it read them, for the workers that
// parse the includes of a file they parsed.
struct ReadTexts {
  std::mutex guard;
  std::unordered_map<const SymFile*, std::pair<const char*, size_t>> byFile;
};

// Jobs handed to a worker at once: the files of small includes go many to a batch, since the
// handing over costs more than parsing one of them.
using Batch = std::vector<std::shared_ptr<Job>>;
constexpr size_t kMostInBatch = 64;

// Every statement below `first` (and its followers) that reads from `from` reads from `to`: the
// children of `from` read from `to` through it, the few that keep `from` as their own are told.
// (Only a statement that chose its buffer can keep `from`: one that reads from its owners reads
// from `to` now, since no buffer or include stands between it and `from`; asking every statement
// its source went up its owners for each.)
void MoveSources(SymItem* first, SymBuffer* from, SymBuffer* to) {
  from->SetSource(to);
  // The thread's own, kept: a list made for each parse grew once or twice, copying, for the few
  // levels of a small file.
  thread_local std::vector<SymItem*> lists;
  lists.assign(1, first);
  while (!lists.empty()) {
    SymItem* c = lists.back();
    if (!c) {
      lists.pop_back();
      continue;
    }
    lists.back() = c->Next();
    if (c->ChoseSource() && c->Source() == from) c->SetSource(to);
    if (SymItem* child = c->FirstChild()) lists.push_back(child);
  }
}

// Statements that read a texture name the buffer they are read from: the file, not its copy.
void NameFileForCopy(Job& job) {
  for (SymLoadOp& op : job.record.ops)
    if (op.item == job.copy) {
      op.item = job.file;
      // Its key is looked for again, in the file's source.
      if (op.kind == SymLoadOp::IndexPlaced) {
        op.kind = SymLoadOp::Index;
        op.size &= 0xFF;
      }
    }
  if (!job.record.Registers().empty())
    for (SymLoadRegister& r : job.record.EditRegisters())
      if (r.owner == job.copy) r.owner = job.file;
}

// A worker's file objects that read a text in place, kept from one parse to the next while the
// worker runs: one made and destroyed for each small include file (with the side block that
// names the file it reads for) cost the worker about as much as the parse of the file itself.
// Only a copy whose statements are gone comes back here; a copy taken stays the job's until the
// job gives it back or deletes it.
class CopyPool {
 public:
  CopyPool() = default;
  CopyPool(const CopyPool&) = delete;
  CopyPool& operator=(const CopyPool&) = delete;
  ~CopyPool() {
    // They die as statements of a parse that records nothing, as every copy does.
    SymLoadRecord* was = recording;
    SymLoadRecord none;
    recording = &none;
    delete plain_;
    delete withParameters_;
    recording = was;
  }

  // A copy to read `file`'s text, as a new one made for it would stand: its flags as made, its
  // name the file's, no parameters met. It counts where a new one would count (the parse's
  // recording), as the copy's end counts when it comes back.
  SymFile* Take(const SymFile& file, bool withParameters) {
    SymFile*& kept = withParameters ? withParameters_ : plain_;
    SymFile* copy = std::exchange(kept, nullptr);
    if (!copy) {
      // Made, and destroyed with the pool, as a statement of a parse that records nothing.
      SymLoadRecord* was = recording;
      SymLoadRecord none;
      recording = &none;
      try {
        copy = withParameters ? new SymIncFile(nullptr, file.fileName, true) : new SymFile(nullptr, file.fileName, true);
      } catch (...) {
        recording = was;
        throw;
      }
      recording = was;
      (withParameters ? withParametersFlags_ : plainFlags_) = copy->flags;
      copy->unregistered = true;
    } else {
      copy->fileName.assign(file.fileName);
      copy->flags = withParameters ? withParametersFlags_ : plainFlags_;
      if (withParameters) static_cast<SymIncFile*>(copy)->ResetHighestParameter();
    }
    if (CurrentScenery && SceneryHooks.itemCreated) SceneryHooks.itemCreated(*CurrentScenery);
    return copy;
  }

  // Takes back a copy whose statements are gone; false when it is not one this pool can keep
  // (the caller deletes it then).
  bool Give(SymFile* copy) {
    if (copy->firstChild || copy->Next() || copy->Owner()) return false;
    const bool withParameters = typeid(*copy) == typeid(SymIncFile);
    if (!withParameters && typeid(*copy) != typeid(SymFile)) return false;
    SymFile*& slot = withParameters ? withParameters_ : plain_;
    if (slot) return false;
    slot = copy;
    return true;
  }

 private:
  SymFile* plain_ = nullptr;
  SymFile* withParameters_ = nullptr;
  uint32_t plainFlags_ = 0;
  uint32_t withParametersFlags_ = 0;
};

// The pool of the worker running on this thread (none on the walk's thread: its copies are made
// and destroyed as they are needed).
thread_local CopyPool* copyPool = nullptr;

// The statements of the job's parse, in the file's place (the copy's), and the copy gone: it
// held them, and kept the memory of a file object, until the walk took them.
void Release(Job& job) {
  job.first = job.copy->firstChild;
  job.copy->firstChild = nullptr;
  job.copy->appendHint = nullptr;
  job.line = job.copy->line;
  if (job.withParameters) job.highest = static_cast<SymIncFile*>(job.copy)->HighestParameter();
  NameFileForCopy(job);
  // The copy dies as a statement of a parse that records nothing (or goes back to the worker,
  // which reads its next file with it, and counts as if it died).
  SymLoadRecord* was = recording;
  SymLoadRecord none;
  recording = &none;
  if (copyPool && copyPool->Give(job.copy)) {
    if (CurrentScenery && SceneryHooks.itemDestroyed) --none.itemsMade;
  } else {
    delete job.copy;
  }
  job.copy = nullptr;
  recording = was;
  job.record.itemsMade += none.itemsMade;
}

// The statements of a job that nobody takes.
void DeleteStatements(Job& job) {
  if (job.copy) {
    delete job.copy;
    job.copy = nullptr;
  }
  if (SymItem* first = std::exchange(job.first, nullptr)) {
    // A pack that is no statement of the scenery takes them down, in the order and without the
    // depth of nested destructors that a pack's end keeps.
    SymFile holder(nullptr, std::string_view(), false);
    holder.unregistered = true;
    holder.firstChild = first;
  }
}

// Parses the copy as the file's own Load parses the file, recording what the statements ask;
// then readies the statements to be taken over as the include's children.
void Run(Job& job) {
  recording = &job.record;
  try {
    if (job.readsFile) {
      if (!job.file->ReadAhead()) {
        job.record.Drop();
        recording = nullptr;
        return;
      }
      job.text = job.file->TextBegin();
      job.size = job.file->TextSize();
    }
    if (copyPool) {
      job.copy = copyPool->Take(*job.file, job.withParameters);
    } else {
      if (job.withParameters)
        job.copy = new SymIncFile(nullptr, job.file->fileName, true);
      else
        job.copy = new SymFile(nullptr, job.file->fileName, true);
      job.copy->unregistered = true;
    }
    job.copy->ShareText(*job.file);
    if (job.copy->TextBegin() != job.text || job.copy->TextSize() != job.size) job.record.Drop();
    job.copy->flags = (job.copy->flags & ~symflag::Inherited) | job.inherited;
    auto* withParameters = job.withParameters ? static_cast<SymIncFile*>(job.copy) : nullptr;
    std::string_view few[SymInclude::kMaxEntries + 1];
    std::vector<std::string_view> many;
    if (withParameters && job.nested) {
      // The include is a statement of the parse that readied this one, not yet taken by the walk:
      // nothing changes its words while they are read here.
      const SymInclude& include = *job.include;
      std::string_view* entries = few;
      if (include.Count() > static_cast<int>(std::size(few))) {
        many.resize(static_cast<size_t>(include.Count()));
        entries = many.data();
      }
      withParameters->SetParameters(entries, include.Words(entries));
    } else if (withParameters) {
      const int most = static_cast<int>(std::size(few));
      const int n = job.words.Views(few, most);
      std::string_view* entries = few;
      if (n > most) {
        many.resize(static_cast<size_t>(n));
        job.words.Views(many.data(), n);
        entries = many.data();
      }
      withParameters->SetParameters(entries, n);
    }
    if (!job.record.dropped) {
      // A large file's recording in one block, not in one of each size it grows through: room
      // for a statement every hundred bytes or so, with a key of up to twelve bytes (a file of
      // short statements filled room for eight and grew, copying), most of it never touched where
      // there are fewer.
      if (job.size >= kReserveFrom) {
        job.record.ops.reserve(job.size / 96);
        job.record.keys.reserve(job.size / 8);
      }
      job.copy->StartReading();
      SymPos pos = job.copy->TextBegin();
      const uint32_t flagsBefore = job.copy->flags;
      job.copy->ParseBody(*job.copy, pos, false);
      job.copy->SetTokenStart(job.copy->TextEnd() - 1);
      job.fileFlags = job.copy->flags & ~flagsBefore;
    }
    if (withParameters) withParameters->SetParameters(nullptr, 0);
    if (!job.record.dropped) {
      // As SymInclude::Load leaves them once taken: owned by the include, reading from the file.
      SymItem* first = job.copy->firstChild;
      MoveSources(first, job.copy, job.file);
      for (SymItem* c = first; c; c = c->Next()) {
        if (job.include) c->SetOwner(job.include);
        const uint8_t t = c->TypeId();
        if (t == symtype::Include || t == symtype::Origin) job.walkChildren.push_back(c);
      }
      job.branches = HoldsTwoIncludes(first);
      if (job.include) Release(job);
    }
    job.words = {};
    job.record.Fit();
  } catch (...) {
    // Out of memory on a worker: the walk's thread reads the file again and meets it there.
    job.record.Drop();
  }
  recording = nullptr;
}

// The includes the walk will come to among the statements of the parent's file (at its level and
// in origin blocks, as the walk looks for them), readied to be parsed ahead when the walk has
// read their files already and they are small. The walk decides, as it comes to each, whether it
// takes the parse made ahead or loads the file itself.
void PrepareNested(Job& parent, ReadTexts& texts, size_t fromBytes) {
  struct Found {
    SymInclude* include;
    SymFile* file;
    std::pair<const char*, size_t> text;
  };
  // The thread's own lists, kept from file to file: made for each, a large file's thousands of
  // includes grew them step by step, copying, into fresh memory.
  thread_local std::vector<Found> found;
  thread_local std::vector<SymItem*> lists;
  found.clear();
  lists.assign(std::make_reverse_iterator(parent.walkChildren.end()),
               std::make_reverse_iterator(parent.walkChildren.begin()));
  // Most includes of a file name one file over and over (a signal, a pole): its text is looked
  // up once.
  const SymFile* lastFile = nullptr;
  std::pair<const char*, size_t> lastText{nullptr, 0};
  while (!lists.empty()) {
    SymItem* c = lists.back();
    lists.pop_back();
    if (c->TypeId() == symtype::Origin) {
      // Its includes and blocks next, in their order.
      const size_t at = lists.size();
      for (SymItem* i = c->FirstChild(); i; i = i->Next())
        if (i->TypeId() == symtype::Include || i->TypeId() == symtype::Origin) lists.push_back(i);
      std::reverse(lists.begin() + static_cast<std::ptrdiff_t>(at), lists.end());
      continue;
    }
    if (c->TypeId() != symtype::Include || typeid(*c) != typeid(SymInclude)) continue;
    auto* inc = static_cast<SymInclude*>(c);
    SymFile* file = inc->file;
    if (!inc->IsActive() || !file || file == parent.file || (!parent.flag && inc->Count() > 2)) continue;
    const std::type_info& kind = typeid(*file);
    if (kind != typeid(SymFile) && kind != typeid(SymIncFile)) continue;
    if (file != lastFile) {
      lastFile = file;
      lastText = {nullptr, 0};
      std::lock_guard<std::mutex> lock(texts.guard);
      if (auto it = texts.byFile.find(file); it != texts.byFile.end()) lastText = it->second;
    }
    if (!lastText.first || lastText.second >= fromBytes) continue;
    found.push_back({inc, file, lastText});
  }
  if (found.empty()) return;
  // In blocks of one size: the parses of a large file's includes wait by the thousand until the
  // walk takes them, and one by one they kept the worker's heap grown long after the walk took
  // them; a block this large has memory of its own and gives it back whole. One block for them
  // all, of the size of each file's includes, was seldom of a size given back before: nearly
  // every block was fresh memory, each of its pages a fault. Blocks of one size are taken again
  // as the walk frees those of the files it passed.
  const size_t n = found.size();
  constexpr size_t kBlockJobs = std::max<size_t>(1, kRegionFrom / sizeof(Job));
  const bool firstInit = parent.record.firstInitAtStart || parent.record.madeFirstInit;
  parent.nestedJobs.reserve(n);
  for (size_t from = 0; from < n; from += kBlockJobs) {
    const size_t m = std::min(kBlockJobs, n - from);
    // The last block of a large file's is of the same size too (its room beyond the jobs is never
    // touched); the few includes of a small file come from the heap.
    const size_t bytes = (n >= kBlockJobs ? kBlockJobs : m) * sizeof(Job);
    Job* jobs = static_cast<Job*>(SymLoadMemory(bytes));
    MakePresent(jobs, m * sizeof(Job));
    for (size_t i = 0; i < m; ++i) new (jobs + i) Job;  // nothrow: empty members
    const std::shared_ptr<Job[]> block(jobs, [m, bytes](Job* p) {
      for (size_t i = m; i-- > 0;) p[i].~Job();
      SymLoadFree(p, bytes);
    });
    for (size_t i = 0; i < m; ++i) {
      Job& job = block[i];
      const Found& f = found[from + i];
      job.include = f.include;
      job.file = f.file;
      job.withParameters = typeid(*job.file) == typeid(SymIncFile);
      job.inherited = f.include->flags & symflag::Inherited;
      job.text = f.text.first;
      job.size = f.text.second;
      job.record.firstInitAtStart = firstInit;
      job.flag = parent.flag;
      job.nested = true;
      parent.nestedJobs.emplace_back(block, &job);
    }
  }
}

// Whether nested files of the parent wait for a thread to parse them.
bool NestedLeft(const Job& parent) {
  return parent.nestedReady && parent.nextNested.load(std::memory_order_relaxed) < parent.nestedJobs.size();
}

// Parses the next nested file of the parent not yet taken by another thread; false when none is
// left.
bool RunOneNested(Job& parent) {
  const size_t at = parent.nextNested.fetch_add(1, std::memory_order_relaxed);
  if (at >= parent.nestedJobs.size()) return false;
  Job& job = *parent.nestedJobs[at];
  // The next job was last touched when the jobs were readied, thousands of statements ago:
  // fetched while this one is parsed. (Its include is not: reading the job for it stalled here.)
  if (at + 1 < parent.nestedJobs.size()) __builtin_prefetch(parent.nestedJobs[at + 1].get());
  Run(job);
  // Seen by the walk once the parent is done (the guard orders it), or run by the walk itself.
  job.state = Job::State::Done;
  return true;
}

}  // namespace

namespace {

// A large recording (a large file's, its room made at once) is written from its start on: the
// pages a little ahead of the end are made present in one call as the end comes near them, not
// one fault at a time. (The room beyond what the parse fills is left alone.)
constexpr size_t kPresentStep = size_t{16} << 10;
void MakePresent(const void* block, size_t used, size_t room) {
  // (A step at or beyond the room's end, where the room is about to grow, is left alone.)
  if (used % kPresentStep != 0 || used > room || room - used < kPresentStep) return;
  char* const at = const_cast<char*>(static_cast<const char*>(block)) + used;
  if (reinterpret_cast<uintptr_t>(at) % 4096 != 0) return;  // a block from the heap: faults in as written
  MakePresent(at, kPresentStep);
}

}  // namespace

void SymLoadOps::MakeRoom(size_t room) {
  if (room > UINT32_MAX) throw std::length_error("SymLoadOps");
  auto* made = static_cast<SymLoadOp*>(SymLoadMemory(room * sizeof(SymLoadOp)));
  std::copy(begin(), end(), made);
  Free();
  many_ = made;
  room_ = static_cast<uint32_t>(room);
}

void SymLoadOps::Free() {
  if (many_) SymLoadFree(many_, room_ * sizeof(SymLoadOp));
  many_ = nullptr;
  room_ = 0;
}

void SymLoadOps::shrink_to_fit() {
  if (!many_ || room_ == size_) return;
  if (size_ <= 1) {
    const SymLoadOp kept = size_ ? many_[0] : SymLoadOp();
    Free();
    one_ = kept;
    return;
  }
  auto* made = static_cast<SymLoadOp*>(SymLoadMemory(size_ * sizeof(SymLoadOp)));
  std::copy(begin(), end(), made);
  Free();
  many_ = made;
  room_ = size_;
}

const std::vector<SymLoadRegister>& SymLoadRecord::Registers() const {
  static const std::vector<SymLoadRegister> none;
  return registers_ ? *registers_ : none;
}

std::vector<SymLoadRegister>& SymLoadRecord::EditRegisters() {
  if (!registers_) registers_ = std::make_unique<std::vector<SymLoadRegister>>();
  return *registers_;
}

void SymLoadRecord::Add(const SymLoadOp& op) {
  if (ops.capacity() * sizeof(SymLoadOp) >= kRegionFrom)
    MakePresent(ops.data(), ops.size() * sizeof(SymLoadOp), ops.capacity() * sizeof(SymLoadOp));
  ops.push_back(op);
  if (lookups_ && !lookups_->namedSet.empty()) lookups_->namedSet.insert(op.item);
}

void SymLoadRecord::AddIndex(int list, std::string_view key, SymItem& item, bool fromSource) {
  // Beyond what an op can say (a key of 16 MB, 4 GB of keys): the walk reads the file itself.
  if (key.size() >= (size_t{1} << 24) || keys.size() + key.size() > UINT32_MAX) {
    Drop();
    return;
  }
  SymLoadOp op;
  op.kind = SymLoadOp::Index;
  op.list = static_cast<uint32_t>(list);
  op.item = &item;
  op.at = static_cast<uint32_t>(keys.size());
  op.size = static_cast<uint32_t>(key.size());
  if (fromSource && !key.empty() && key.size() <= 0xFF) {
    // Where each list's last key stood, as the list keeps it for its own look-ups.
    thread_local uint16_t lastInSource[64];
    const uint32_t place = SymList::SourcePlace(item, key, lastInSource[op.list]);
    op.kind = SymLoadOp::IndexPlaced;
    op.size = place != 0 ? (place | 0x10000) : static_cast<uint32_t>(key.size());
  }
  if (keys.capacity() >= kRegionFrom) {
    // The step of the keys' room that their end moves into.
    const size_t before = keys.size() / kPresentStep, after = (keys.size() + key.size()) / kPresentStep;
    if (keys.empty() || after != before) MakePresent(keys.data(), after * kPresentStep, keys.capacity());
  }
  keys += key;
  Add(op);
}

void SymLoadRecord::AddRegister(SymItem* referrer, const SymLoadRegister& entry) {
  SymLoadOp op;
  op.kind = SymLoadOp::Register;
  op.item = referrer;
  std::vector<SymLoadRegister>& registers = EditRegisters();
  if (registers.size() >= UINT32_MAX) {
    Drop();
    return;
  }
  op.at = static_cast<uint32_t>(registers.size());
  registers.push_back(entry);
  Add(op);
}

void SymLoadRecord::AddPush(SymItem& include, uint8_t flag) {
  SymLoadOp op;
  op.kind = SymLoadOp::Push;
  op.item = &include;
  op.at = flag;
  Add(op);
}

bool SymLoadRecord::Names(const SymItem* item) {
  if (!item) return false;
  if (!lookups_ || lookups_->namedSet.empty()) {
    if (ops.size() <= 16) {
      for (const SymLoadOp& op : ops)
        if (op.item == item) return true;
      return false;
    }
    for (const SymLoadOp& op : ops) MadeLookups().namedSet.insert(op.item);
  }
  return lookups_->namedSet.count(item) != 0;
}

std::unique_ptr<SymLoadRecord::Lookups>& SymLoadRecord::SpareLookups() {
  thread_local std::unique_ptr<Lookups> spare;
  return spare;
}

void SymLoadRecord::Fit() {
  // The files asked for are looked up no more: a recording made ahead waits with only what the
  // replay reads. Their room goes to the thread's next parse, unless it grew beyond a few (it is
  // kept until the thread ends: the walk's thread keeps it for good).
  if (std::unique_ptr<Lookups>& spare = SpareLookups();
      lookups_ && !spare && lookups_->namedSet.empty() && lookups_->filesMap.empty() &&
      lookups_->files.capacity() <= 16 && lookups_->key.capacity() <= 256) {
    lookups_->files.clear();
    lookups_->key.clear();
    spare = std::move(lookups_);
  }
  lookups_.reset();
  // A large block holds no memory where it was never touched: a copy would only touch more.
  if (ops.capacity() > ops.size() + ops.size() / 8 + 64 && ops.capacity() * sizeof(SymLoadOp) < kRegionFrom)
    ops.shrink_to_fit();
  if (keys.capacity() > keys.size() + keys.size() / 8 + 256 && keys.capacity() < kRegionFrom)
    keys.shrink_to_fit();
}

SymFile* SymLoadRecord::FileFor(const std::string& key) {
  if (!lookups_) return nullptr;
  if (!lookups_->filesMap.empty()) {
    auto it = lookups_->filesMap.find(key);
    return it == lookups_->filesMap.end() ? nullptr : it->second;
  }
  for (const auto& [k, f] : lookups_->files)
    if (k == key) return f;
  return nullptr;
}

void SymLoadRecord::KeepFile(const std::string& key, SymFile* file) {
  Lookups& l = MadeLookups();
  if (!l.filesMap.empty()) {
    l.filesMap.emplace(key, file);
    return;
  }
  l.files.emplace_back(key, file);
  if (l.files.size() > 16) {
    for (auto& [k, f] : l.files) l.filesMap.emplace(std::move(k), f);
    l.files.clear();
    l.files.shrink_to_fit();
  }
}

SymLoadRecord* RecordingLoad() { return recording; }
SymParallelLoad* RunningParallelLoad() { return runningLoad; }
void SetRunningParallelLoad(SymParallelLoad* load) { runningLoad = load; }

struct SymParallelLoad::Impl {
  // The walk's own copies, for the parses it runs itself while it waits (the workers keep theirs
  // while they run).
  CopyPool walkCopies;
  struct WalkCopies {
    CopyPool* was;
    explicit WalkCopies(Impl& d) : was(std::exchange(copyPool, &d.walkCopies)) {}
    ~WalkCopies() { copyPool = was; }
  };

  SymScenery* scenery = nullptr;
  unsigned wanted = 0;  // workers to start with the first parse queued
  std::mutex guard;
  std::condition_variable work, done;
  // The walk goes depth first: the batches offered last, for the children of the item it has
  // just visited, are the ones it needs first, and stand at the front.
  std::deque<Batch> queue;
  bool stop = false;
  std::vector<std::thread> workers;
  // Touched by the walk's thread alone: the jobs by include; the batch being filled with the files
  // of small includes and the batches offered since the last Flush, in their order.
  JobTable jobs;
  // The jobs that read their file, by file: until such a job is done, the walk's thread leaves
  // that file alone.
  std::unordered_map<const SymItem*, std::shared_ptr<Job>> reading;
  // The parses ahead of the scenery's own text, by file, and how far that text was looked over.
  std::unordered_map<const SymItem*, std::shared_ptr<Job>> ahead;
  const char* aheadFrom = nullptr;
  const char* aheadPassed = nullptr;  // the end of the include expanded last from that text
  Batch open;
  size_t openBytes = 0;
  std::vector<Batch> offered;
  // Jobs done with, freed by the next worker to take a batch or done with a large file: their
  // recordings were made on the workers' heaps, and freeing them one by one on the walk's thread
  // was a tenth of its time.
  // A bunch is handed over whole, under the guard: its jobs moved one by one into a list the
  // workers had not yet taken held the guard while the walk stored into cold memory. The lists
  // come back emptied, for the walk to fill again (made by the walk and freed by a worker, each
  // took the lock of the walk's heap).
  Batch retired;               // the walk's, handed over in bunches
  std::vector<Batch> spent;    // under the guard
  std::vector<Batch> emptied;  // under the guard
  static constexpr size_t kRetireBunch = 64;
  static constexpr size_t kMostEmptied = 4;
  // The small files the walk has read, for the workers; and, the walk's own, which of them it
  // has handed over there.
  ReadTexts texts;
  std::unordered_set<const SymItem*> published;
  // Under the guard: the jobs whose nested files are being parsed, in the order they were readied.
  std::vector<std::shared_ptr<Job>> nesting;

  void Publish(const SymFile* file) {
    if (file->TextSize() >= scenery->parallelFromBytes || !published.insert(file).second) return;
    std::lock_guard<std::mutex> lock(texts.guard);
    texts.byFile[file] = {file->TextBegin(), file->TextSize()};
  }
  void Unpublish(const SymItem* item) {
    if (published.empty() || !published.erase(item)) return;
    std::lock_guard<std::mutex> lock(texts.guard);
    texts.byFile.erase(static_cast<const SymFile*>(item));
  }

  void Retire(std::shared_ptr<Job> job) {
    const bool big = job->big;
    // Room for a whole bunch at once: the list handed over leaves this one without room, and it
    // grew again step by step for every bunch.
    if (retired.capacity() < kRetireBunch) retired.reserve(kRetireBunch);
    retired.push_back(std::move(job));
    // A large file's parse is handed over at once: it holds large blocks.
    if (retired.size() < kRetireBunch && !big) return;
    {
      std::lock_guard<std::mutex> lock(guard);
      try {
        spent.push_back(std::move(retired));
      } catch (...) {
        return;  // kept by the walk for the next bunch
      }
      retired.clear();  // empty already, as a list moved from
      if (!emptied.empty()) {
        retired.swap(emptied.back());
        emptied.pop_back();
      }
    }
    work.notify_one();
  }
  // Frees the jobs of the bunches taken from `spent` and gives their lists back to the walk.
  void Free(std::vector<Batch>& freed) {
    if (freed.empty()) return;
    for (Batch& bunch : freed) bunch.clear();
    std::lock_guard<std::mutex> lock(guard);
    for (Batch& bunch : freed) {
      if (emptied.size() >= kMostEmptied) break;
      try {
        emptied.push_back(std::move(bunch));
      } catch (...) {
        break;
      }
    }
    freed.clear();
  }

  // Large files parsed by the workers and not yet taken. A worker free while the walk has
  // offered nothing new took the next large file, however far off, and the walk, coming to the
  // small files it offered next, found them still queued and parsed them itself: its time is the
  // load's. So a worker starts a large file only while few wait: one for each worker and two
  // more (a worker done before the walk took the file before its own no longer waits for that;
  // with only one more, the workers of a file of short statements stood idle a fifth of the
  // load, each time the walk was slow to take the next file); the small files the walk offers
  // go first. It also keeps the statements and recordings held ahead few.
  // The statements of the parses taken or dropped, not yet in the scenery's count: added in
  // bunches, since the count shares its place in memory with what the workers read of the
  // scenery, and every addition fetched it back.
  int64_t unsettled = 0;
  size_t unsettledParses = 0;
  static constexpr size_t kSettleBunch = 64;
  void Settle(SymLoadRecord& record) {
    if (record.itemsMade == 0) return;
    if (!scenery || scenery != CurrentScenery) {
      SettleCount(record);
      return;
    }
    unsettled += record.itemsMade;
    record.itemsMade = 0;
    if (++unsettledParses >= kSettleBunch) SettleAll();
  }
  void SettleAll() {
    if (unsettled != 0 && scenery && scenery == CurrentScenery)
      scenery->itemCount.fetch_add(static_cast<int32_t>(unsettled), std::memory_order_relaxed);
    unsettled = 0;
    unsettledParses = 0;
  }

  size_t bigAhead = 0;
  size_t MostAhead() const { return std::max(1u, wanted) + size_t{2}; }
  bool Startable(const Batch& batch) const {
    return batch.size() != 1 || !batch.front()->big || batch.front()->state != Job::State::Queued ||
           bigAhead < MostAhead();
  }
  // Under the guard: a job taken or dropped no longer counts ahead; true when a worker may now
  // start a large file.
  bool Uncount(Job& job) {
    if (!job.counted) return false;
    job.counted = false;
    return bigAhead-- == MostAhead();
  }

  void Work() {
    CopyPool copies;
    copyPool = &copies;
    struct Unset {
      ~Unset() { copyPool = nullptr; }
    } unset;
    for (;;) {
      Batch batch;
      std::vector<Batch> freed;
      bool idle = false;
      {
        std::unique_lock<std::mutex> lock(guard);
        // Jobs the walk is done with are freed by a worker with nothing else to do, too: at the
        // load's end they would otherwise stay, with the blocks they hold, until the load goes.
        work.wait(lock, [&] { return stop || !spent.empty() || (!queue.empty() && Startable(queue.front())); });
        if (stop) return;
        freed.swap(spent);
        if (!queue.empty() && Startable(queue.front())) {
          batch = std::move(queue.front());
          queue.pop_front();
        } else {
          idle = queue.empty();
        }
      }
      Free(freed);
      // Nothing queued: the large blocks given back are not about to be used again.
      if (idle) SymLoadTrim();
      for (const std::shared_ptr<Job>& job : batch) {
        {
          std::lock_guard<std::mutex> lock(guard);
          if (stop) return;
          if (job->state != Job::State::Queued) continue;
          job->state = Job::State::Running;
          if (job->big) {
            job->counted = true;
            ++bigAhead;
          }
        }
        Run(*job);
        if (job->include && !job->nested && !job->record.dropped) {
          // Out of memory here: the includes readied so far are parsed, and the walk offers the
          // others as it comes to them.
          try {
            PrepareNested(*job, texts, scenery->parallelFromBytes);
          } catch (...) {
          }
          if (!job->nestedJobs.empty()) {
            {
              std::lock_guard<std::mutex> lock(guard);
              job->nestedReady = true;
              try {
                nesting.push_back(job);
              } catch (...) {
                // The walk then helps with them only while it waits for this very job.
              }
            }
            done.notify_all();
            while (RunOneNested(*job)) {
            }
          }
        }
        {
          std::lock_guard<std::mutex> lock(guard);
          if (job->nestedReady) std::erase(nesting, job);
          job->state = Job::State::Done;
          // A large file is a long turn: what the walk took meanwhile (thousands of small
          // parses made beside a file's) is freed now, not once the next batch is taken.
          if (job->big) freed.swap(spent);
        }
        done.notify_all();
        Free(freed);
      }
    }
  }

  void Close() {
    if (open.empty()) return;
    offered.push_back(std::move(open));
    open.clear();
    openBytes = 0;
  }

  // Makes the job the walk's own: a queued one is taken back and run on this thread, a running
  // one awaited.
  void Claim(Job& job) {
    // A parse made beside its file's was done before that one was taken (by the walk, or by a
    // worker that let the guard go after it).
    if (job.nested && job.state == Job::State::Done) return;
    bool runHere = false, more = false;
    {
      std::unique_lock<std::mutex> lock(guard);
      if (job.state == Job::State::Queued) {
        job.state = Job::State::Taken;
        runHere = true;
      } else {
        // A wait the walk spends on the parses of included files beside the workers, one file at a
        // time: those of this job's includes first, else of the job readied first.
        std::shared_ptr<Job> help;
        const auto ready = [&] {
          if (job.state == Job::State::Done) return true;
          if (NestedLeft(job)) return true;
          for (const std::shared_ptr<Job>& j : nesting)
            if (NestedLeft(*j)) {
              help = j;
              return true;
            }
          return false;
        };
        for (;;) {
          help = nullptr;
          done.wait(lock, ready);
          if (job.state == Job::State::Done) break;
          lock.unlock();
          {
            const WalkCopies copies(*this);
            RunOneNested(help ? *help : job);
          }
          help = nullptr;
          lock.lock();
        }
        more = Uncount(job);
      }
    }
    if (more) work.notify_all();
    if (runHere) {
      const WalkCopies copies(*this);
      Run(job);
    }
  }

  // Ends a job without using it. Its statements are destroyed on this thread: nothing of the
  // scenery knows them. A file it read keeps the bytes read.
  void Discard(Job& job) {
    bool more = false;
    {
      std::unique_lock<std::mutex> lock(guard);
      if (job.state == Job::State::Queued) job.state = Job::State::Taken;
      done.wait(lock, [&] { return job.state != Job::State::Running; });
      more = Uncount(job);
    }
    if (more) work.notify_all();
    Settled(job);
    Settle(job.record);
    // The statements of the nested parses first: their includes are among the job's.
    for (const std::shared_ptr<Job>& nested : job.nestedJobs) {
      Settle(nested->record);
      DeleteStatements(*nested);
    }
    job.nestedJobs.clear();
    DeleteStatements(job);
  }

  // The job no longer reads its file: the walk's thread may touch the file again.
  void Settled(const Job& job) {
    if (!job.readsFile) return;
    if (auto it = reading.find(job.file); it != reading.end() && it->second.get() == &job) reading.erase(it);
  }

  // The walk is about to load the file itself: a job still reading it is ended first (the file
  // then holds what it read, or was never touched).
  void Release(const SymItem* file) {
    auto it = reading.find(file);
    if (it == reading.end()) return;
    std::shared_ptr<Job> job = it->second;
    if (auto* j = jobs.Find(job->include); j && *j == job) jobs.Take(j);
    if (auto j = ahead.find(job->file); j != ahead.end() && j->second == job) ahead.erase(j);
    Discard(*job);
  }
};

std::unique_ptr<SymParallelLoad> SymParallelLoad::Start() {
  SymScenery* scenery = CurrentScenery;
  if (!scenery || !scenery->HasLists()) return nullptr;
  unsigned n = scenery->loadThreads > 0 ? static_cast<unsigned>(scenery->loadThreads)
                                        : std::max(1u, std::thread::hardware_concurrency());
  n = std::min(n, kMostThreads);
  if (n <= 1) return nullptr;
  std::unique_ptr<SymParallelLoad> load(new SymParallelLoad(static_cast<int>(n - 1)));
  load->impl_->scenery = scenery;
  return load;
}

SymParallelLoad::SymParallelLoad(int workers) : impl_(std::make_unique<Impl>()) {
  impl_->wanted = static_cast<unsigned>(workers);
}

SymParallelLoad::~SymParallelLoad() {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.guard);
    d.stop = true;
    for (auto& batch : d.queue)
      for (auto& job : batch)
        if (job->state == Job::State::Queued) job->state = Job::State::Taken;
    d.queue.clear();
  }
  d.open.clear();
  d.offered.clear();
  d.work.notify_all();
  for (std::thread& t : d.workers) t.join();
  d.spent.clear();
  d.emptied.clear();
  d.retired.clear();
  {
    std::vector<std::shared_ptr<Job>> left = d.jobs.TakeAll();
    for (const std::shared_ptr<Job>& job : left) d.Discard(*job);
  }
  auto ahead = std::move(d.ahead);
  d.ahead.clear();
  for (auto& [file, job] : ahead) d.Discard(*job);
  ahead.clear();
  if (d.scenery && d.scenery == CurrentScenery) d.scenery->DropPendingFiles();
  d.SettleAll();
  // The region of the large blocks, once no load uses it (the last of this load's jobs go with
  // its state).
  impl_.reset();
  SymLoadRelease();
}

void SymParallelLoad::Offer(SymInclude& include, uint8_t flag) {
  Impl& d = *impl_;
  if (d.scenery != CurrentScenery || d.jobs.Contains(&include)) return;
  SymFile* file = include.file;
  // Only the plain file classes: a class of its own may read in its own way.
  if (!file) return;
  const std::type_info& kind = typeid(*file);
  if (kind != typeid(SymFile) && kind != typeid(SymIncFile)) return;
  if (d.reading.count(file) || file->IsParsing() || file->firstChild) return;
  // A large file never read is read by the worker that parses it: reading it here held the
  // walk up for as long as copying it takes.
  bool readsFile = false;
  int64_t bytes = 0;
  if (!file->HasText() && !file->ReadText()) {
    bytes = file->BytesOnDisk();
    readsFile = bytes >= static_cast<int64_t>(std::max<size_t>(d.scenery->parallelFromBytes, 1));
  }
  if (!readsFile && !file->ReadAhead()) return;
  if (!readsFile) d.Publish(file);
  auto job = std::make_shared<Job>();
  job->include = &include;
  job->file = file;
  job->flag = flag;
  job->readsFile = readsFile;
  job->withParameters = kind == typeid(SymIncFile);
  job->inherited = include.flags & symflag::Inherited;
  if (job->withParameters) job->words = include.WordList();
  job->text = readsFile ? nullptr : file->TextBegin();
  job->size = readsFile ? static_cast<size_t>(bytes) : file->TextSize();
  job->record.firstInitAtStart = d.scenery->FirstInitSeen();
  {
    std::shared_ptr<Job> entry = job;
    d.jobs.Put(&include, entry);
  }
  if (readsFile) d.reading.emplace(file, job);
  job->big = job->size >= d.scenery->parallelFromBytes;
  if (job->big) {
    d.offered.push_back(Batch{std::move(job)});
    return;
  }
  d.openBytes += job->size;
  d.open.push_back(std::move(job));
  if (d.openBytes >= d.scenery->parallelFromBytes || d.open.size() >= kMostInBatch) d.Close();
}

bool SymParallelLoad::Readied(const SymInclude& include) const { return impl_->jobs.Contains(&include); }

void SymParallelLoad::Prefetch(const SymItem* item) const { impl_->jobs.Prefetch(item); }

void SymParallelLoad::Flush() {
  Impl& d = *impl_;
  d.Close();
  if (d.offered.empty()) return;
  const size_t batches = d.offered.size();
  {
    std::lock_guard<std::mutex> lock(d.guard);
    d.queue.insert(d.queue.begin(), std::make_move_iterator(d.offered.begin()),
                   std::make_move_iterator(d.offered.end()));
  }
  d.offered.clear();
  // A worker more for each batch, up to the number wanted.
  for (size_t more = std::min<size_t>(batches, d.wanted - std::min<size_t>(d.wanted, d.workers.size()));
       more > 0; --more) {
    try {
      d.workers.emplace_back([&d] { d.Work(); });
    } catch (...) {
      d.wanted = static_cast<unsigned>(d.workers.size());  // no more threads: the walk runs the rest
      break;
    }
  }
  if (batches > 1)
    d.work.notify_all();
  else
    d.work.notify_one();
}

bool SymParallelLoad::TakeInto(SymInclude& include, bool& branches, std::vector<SymItem*>& walkChildren) {
  Impl& d = *impl_;
  std::shared_ptr<Job> job;
  if (auto* at = d.jobs.Find(&include)) {
    job = d.jobs.Take(at);
  } else if (auto at = d.ahead.find(include.file); at != d.ahead.end()) {
    job = std::move(at->second);
    d.ahead.erase(at);
    // Parsed for the words found in the text: the include read there must be what they said.
    if (include.Count() != 1 || (include.flags & symflag::Inherited) != job->inherited ||
        typeid(*include.file) != typeid(SymFile)) {
      d.Discard(*job);
      d.Release(include.file);
      return false;
    }
  } else {
    d.Release(include.file);
    return false;
  }
  d.Claim(*job);
  d.Settled(*job);
  d.Settle(job->record);
  if ((include.flags & symflag::Inherited) != job->inherited) {
    d.Discard(*job);
    return false;
  }
  SymFile* file = job->file;
  const SymLoadRecord& r = job->record;
  const bool usable = !r.dropped && d.scenery == CurrentScenery && file == include.file &&
                      file->TextBegin() == job->text && file->TextSize() == job->size &&
                      file->ReadText() == job->text && !file->firstChild && !file->IsParsing() &&
                      !(r.askedFirstInit && r.firstInitAtStart != d.scenery->FirstInitSeen()) &&
                      d.scenery->CanReplay(r);
  if (!usable) {
    d.Discard(*job);
    return false;
  }
  // As the file's own Load leaves it: loaded, read to its end, its counters where the parse
  // left them; then what the statements asked, in their order; then the statements, which the
  // worker made the include's already.
  if (job->copy) {
    job->first = job->copy->firstChild;
    job->copy->firstChild = nullptr;
    job->copy->appendHint = nullptr;
    job->line = job->copy->line;
    if (job->withParameters) job->highest = static_cast<SymIncFile*>(job->copy)->HighestParameter();
    NameFileForCopy(*job);
  }
  file->loadState = SymFile::LoadState::Loaded;
  file->flags |= job->fileFlags;
  file->line = job->line;
  file->SetTokenStart(file->TextEnd() - 1);
  if (job->withParameters) static_cast<SymIncFile*>(file)->RaiseHighestParameter(job->highest);
  if (file != static_cast<SymBuffer*>(d.scenery)) d.scenery->NoteFileLoading(file);
  d.scenery->Replay(job->record);
  SymItem* first = std::exchange(job->first, nullptr);
  if (!job->include)
    for (SymItem* c = first; c; c = c->Next()) c->SetOwner(&include);
  file->firstChild = first;
  file->appendHint = nullptr;
  delete job->copy;
  job->copy = nullptr;
  branches = job->branches;
  // Copied into the walk's own list: the job's, made on a worker, goes with the job there (freed
  // on the walk's thread, every include's list took the lock of that worker's heap).
  walkChildren.assign(job->walkChildren.begin(), job->walkChildren.end());
  // The parses of its includes wait for the walk as if it had offered them.
  // A large file's thousands of them go in one after another: each slot fetched a few ahead.
  constexpr size_t kAhead = 8;
  std::vector<std::shared_ptr<Job>>& nestedJobs = job->nestedJobs;
  for (size_t i = 0; i < nestedJobs.size(); ++i) {
    if (i + kAhead < nestedJobs.size()) d.jobs.Prefetch(nestedJobs[i + kAhead]->include);
    std::shared_ptr<Job>& nested = nestedJobs[i];
    if (!d.jobs.Put(nested->include, nested)) d.Discard(*nested);
  }
  job->nestedJobs.clear();
  d.Retire(std::move(job));
  return true;
}

void SymParallelLoad::Release(const SymFile* file) { impl_->Release(file); }

void SymParallelLoad::Forget(const SymItem* item) {
  Impl& d = *impl_;
  // A file that dies is first left by a worker reading it, and by the workers to come.
  if (!d.reading.empty()) d.Release(item);
  d.Unpublish(item);
  if (auto* at = d.jobs.Find(item)) {
    std::shared_ptr<Job> job = d.jobs.Take(at);
    d.Discard(*job);
  }
  if (!d.ahead.empty())
    if (auto it = d.ahead.find(item); it != d.ahead.end()) {
      std::shared_ptr<Job> job = std::move(it->second);
      d.ahead.erase(it);
      d.Discard(*job);
    }
}

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// As the scenery's reader tells tokens apart.
bool WordEnds(char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; }

// The next token at or after `p` (separators skipped).
std::string_view TokenAt(const char*& p, const char* end) {
  while (p < end && WordEnds(*p)) ++p;
  const char* s = p;
  while (p < end && !WordEnds(*p)) ++p;
  return std::string_view(s, static_cast<size_t>(p - s));
}

}  // namespace

void SymParallelLoad::OfferAhead(const SymInclude& from) {
  Impl& d = *impl_;
  SymScenery* scenery = d.scenery;
  if (!scenery || scenery != CurrentScenery || from.Source() != static_cast<SymBuffer*>(scenery) ||
      !scenery->HasText() || !from.ReadEnd())
    return;
  const char* end = scenery->TextEnd();
  // Words before the include expanded last were read as statements by now: a parse ahead for
  // words that no include took (in a comment, an include that was not expanded) is of no more
  // use. (This include, whose words lie before its end, is yet to take its own.)
  std::vector<std::shared_ptr<Job>> stale;
  for (auto it = d.ahead.begin(); it != d.ahead.end();) {
    if (it->second->word >= d.aheadPassed) {
      ++it;
      continue;
    }
    stale.push_back(std::move(it->second));
    it = d.ahead.erase(it);
  }
  for (const std::shared_ptr<Job>& job : stale) d.Discard(*job);
  d.aheadPassed = std::max(d.aheadPassed, from.ReadEnd());
  if (!d.aheadFrom || d.aheadFrom < from.ReadEnd()) d.aheadFrom = from.ReadEnd();
  // A few files in hand for each worker: the walk takes them in their order, and every parse made
  // ahead holds its statements and their recording until then.
  const size_t most = 2 * std::max(1u, d.wanted);
  constexpr std::string_view kWord = "include";
  while (d.ahead.size() < most && d.aheadFrom < end) {
    const std::string_view rest(d.aheadFrom, static_cast<size_t>(end - d.aheadFrom));
    const size_t found = rest.find(kWord);
    if (found == std::string_view::npos) {
      d.aheadFrom = end;
      break;
    }
    const char* word = d.aheadFrom + found;
    const char* p = word + kWord.size();
    d.aheadFrom = p;
    // The first word of its line, followed by a separator: "include <file> end".
    const char* b = word;
    while (b > scenery->TextBegin() && (b[-1] == ' ' || b[-1] == '\t')) --b;
    if ((b > scenery->TextBegin() && b[-1] != '\n') || p >= end ||
        !WordEnds(*p))
      continue;
    const std::string_view name = TokenAt(p, end);
    if (name.empty() || TokenAt(p, end) != "end") continue;
    d.aheadFrom = p;
    // Pole includes take words of their own (kinds that pad their parameters).
    if (StartsWith(name, "tr/") || StartsWith(name, "tr\\") || StartsWith(name, "tra/") ||
        StartsWith(name, "tra\\") || name.find("/tr/") != std::string_view::npos)
      continue;
    // The file as the include's statement will ask for it; made now, it enters the registry
    // when that statement names it, in the order of a load on one thread.
    SymLoadRecord asking;
    recording = &asking;
    SymFile* file = nullptr;
    try {
      file = SymScenery::FindOrLoadFile(scenery, nullptr, symtype::IncludeFile, false,
                                        "scenery\\" + plat::LowerCase1250(std::string(name)));
    } catch (...) {
      file = nullptr;
    }
    recording = nullptr;
    SettleCount(asking);
    if (!file || asking.dropped || d.ahead.count(file) || d.reading.count(file) || typeid(*file) != typeid(SymFile))
      continue;
    if (IncludeSkipList && IncludeSkipList->IndexOf(file->fileName) >= 0) continue;
    if (file->IsParsing() || file->firstChild) continue;
    // A large file never read is read by the worker that parses it, as the walk's offers are:
    // reading the files of the scenery's own text here was a tenth of the walk's time.
    bool readsFile = false;
    int64_t bytes = 0;
    if (!file->HasText() && !file->ReadText()) {
      bytes = file->BytesOnDisk();
      readsFile = bytes >= static_cast<int64_t>(std::max<size_t>(scenery->parallelFromBytes, 1));
    }
    if (!readsFile && !file->ReadAhead()) continue;
    auto job = std::make_shared<Job>();
    job->file = file;
    job->readsFile = readsFile;
    // The marks of a statement of the text's own level (one in a block takes other marks, and
    // its include reads the file itself).
    job->inherited = scenery->flags & symflag::Inherited;
    job->text = readsFile ? nullptr : file->TextBegin();
    job->size = readsFile ? static_cast<size_t>(bytes) : file->TextSize();
    job->record.firstInitAtStart = scenery->FirstInitSeen();
    job->big = true;
    job->word = word;
    d.ahead.emplace(file, job);
    if (readsFile) d.reading.emplace(file, job);
    d.offered.push_back(Batch{std::move(job)});
  }
  Flush();
}

SymParallelLoad* MainTextLoad() {
  SymMainTextLoad* holder = mainTextLoad;
  if (!holder) return nullptr;
  if (!holder->started_) {
    holder->started_ = true;
    holder->load_ = SymParallelLoad::Start();
  }
  return holder->load_.get();
}

SymMainTextLoad::SymMainTextLoad() : outer_(mainTextLoad) { mainTextLoad = this; }
SymMainTextLoad::~SymMainTextLoad() {
  load_.reset();
  mainTextLoad = outer_;
}
