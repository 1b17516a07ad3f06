#include "scenery/Symarena.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SYMARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYMARENA_ASAN 1
#endif
#endif
#ifdef SYMARENA_ASAN
#include <sanitizer/asan_interface.h>
#define SYMARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SYMARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SYMARENA_POISON(p, n) ((void)(p), (void)(n))
#define SYMARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace symarena {
namespace {

// One large page: the chunk's memory comes in with one fault instead of one per small page (the
// faults, not the zeroing, were most of what fresh memory cost the load), and a scenery of a
// gigabyte of statements still needs few mappings. The part of an open chunk not yet used costs
// no memory until its page comes in.
constexpr size_t kChunkSize = size_t{1} << 21;
// A thread bumps through a piece of a chunk at a time, and the threads of a load take their pieces
// from one chunk: a chunk for each thread left each of them a large page partly used, which
// the threaded load's peak paid for every thread.
constexpr size_t kPiece = size_t{256} << 10;
// Larger objects (none of the statements is near this) take plain memory.
constexpr size_t kLargest = kPiece / 4;
constexpr size_t kGrain = alignof(void*) > alignof(double) ? alignof(void*) : alignof(double);
// Blocks handed out whose objects have not yet claimed them: a few nest when one statement's
// constructor arguments make another statement.
constexpr int kPendingMax = 8;

// The count rises this much for each thread that holds a piece of the chunk, so that frees on
// other threads never reach zero before every such thread has moved on; a thread moving on takes
// off the bias less the blocks it handed out. (Far above the blocks a chunk holds, and still many
// threads' worth below the count's limit.)
constexpr int64_t kOpenBias = int64_t{1} << 40;

struct alignas(64) ChunkHead {
  std::atomic<int64_t> live{kOpenBias};
  // Under carveGuard: where the next piece starts, and the threads holding a piece.
  char* carved = nullptr;
  int holders = 1;
};
constexpr size_t kHead = sizeof(ChunkHead);

std::atomic<size_t> chunksAlive{0};

// The chunk pieces are taken from while a thread holds a piece of it.
std::mutex carveGuard;
ChunkHead* carving = nullptr;

// Chunks are mapped from the system, not taken from the heap: an aligned block of the heap's
// allocator leaves the rest of a twice as large block behind it, which the process then holds.
void* MapChunk() {
#if defined(__unix__)
  void* raw = mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kChunkSize - 1) & ~(uintptr_t{kChunkSize} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + kChunkSize, rawEnd = start + 2 * kChunkSize;
  if (rawEnd > tail) munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(aligned), kChunkSize, MADV_HUGEPAGE);  // a hint: may be refused
#endif
  return reinterpret_cast<void*>(aligned);
#else
  return ::operator new(kChunkSize, std::align_val_t{kChunkSize});
#endif
}

void UnmapChunk(void* chunk) {
#if defined(__unix__)
  munmap(chunk, kChunkSize);
#else
  ::operator delete(chunk, std::align_val_t{kChunkSize});
#endif
}

// Chunks whose objects all died are kept for the next load, as the heap keeps freed blocks: a
// fresh mapping costs a page fault for every page the next load fills. Only a few: a load that
// needs fewer would hold the rest resident for nothing.
constexpr size_t kSpareMax = 4;
std::mutex spareGuard;
std::vector<void*>& Spare() {
  static auto* spare = new std::vector<void*>;  // never destroyed: threads may end after main
  return *spare;
}

void* TakeChunk() {
  {
    std::lock_guard<std::mutex> lock(spareGuard);
    std::vector<void*>& spare = Spare();
    if (!spare.empty()) {
      void* chunk = spare.back();
      spare.pop_back();
      return chunk;
    }
  }
  return MapChunk();
}

void DropChunk(ChunkHead* chunk) {
  SYMARENA_UNPOISON(chunk, kChunkSize);
  chunk->~ChunkHead();
  chunksAlive.fetch_sub(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(spareGuard);
    std::vector<void*>& spare = Spare();
    if (spare.size() < kSpareMax) {
      spare.push_back(chunk);
      return;
    }
  }
  UnmapChunk(chunk);
}

// Plain data, so that reaching it costs no initialisation check on the hot path; the thread's end
// is watched by a separate object made when the thread opens its first chunk.
struct ThreadState {
  ChunkHead* open;
  char* next;
  char* end;
  int64_t handedOut;  // blocks handed out from `open`
  int scopes;
  int pending;
  // Blocks handed out whose objects have not yet asked where they lie; the low bit is set for a
  // chunk's block (blocks are at least pointer-aligned).
  uintptr_t pendingBlocks[kPendingMax];
};
constinit thread_local ThreadState state{};

char* ChunkEnd(ChunkHead* chunk) { return reinterpret_cast<char*>(chunk) + kChunkSize; }
char* ChunkStart(ChunkHead* chunk) { return reinterpret_cast<char*>(chunk) + kHead; }

// Under carveGuard: the next piece of the chunk for the thread, when it holds `size` bytes.
bool Carve(ChunkHead* chunk, ThreadState& s, size_t size) {
  char* end = ChunkEnd(chunk);
  if (static_cast<size_t>(end - chunk->carved) < size) return false;
  s.next = chunk->carved;
  s.end = static_cast<size_t>(end - s.next) < kPiece ? end : s.next + kPiece;
  chunk->carved = s.end;
  return true;
}

void Close() {
  ThreadState& s = state;
  if (!s.open) return;
  const int64_t bias = kOpenBias - s.handedOut;
  ChunkHead* chunk = s.open;
  {
    std::lock_guard<std::mutex> lock(carveGuard);
    // The unused end of the piece carved last goes back to the chunk.
    if (chunk->carved == s.end) chunk->carved = s.next;
    // A chunk nobody holds a piece of is carved no more: it goes with its last object.
    if (--chunk->holders == 0 && carving == chunk) carving = nullptr;
  }
  s.open = nullptr;
  s.next = s.end = nullptr;
  s.handedOut = 0;
  if (chunk->live.fetch_sub(bias, std::memory_order_acq_rel) == bias) DropChunk(chunk);
}

struct ThreadEnd {
  ~ThreadEnd() { Close(); }
};

// A piece of `size` bytes at least: from the chunk the threads take pieces from, else from a new
// one. Made under the guard: threads that found the chunk used up at once would each begin one,
// and leave all but the last of them with one piece taken.
void Open(size_t size) {
  static thread_local ThreadEnd watch;
  (void)watch;
  ThreadState& s = state;
  std::lock_guard<std::mutex> lock(carveGuard);
  if (ChunkHead* chunk = carving; chunk && Carve(chunk, s, size)) {
    ++chunk->holders;
    chunk->live.fetch_add(kOpenBias, std::memory_order_relaxed);
    s.open = chunk;
    s.handedOut = 0;
    return;
  }
  void* memory = TakeChunk();
  chunksAlive.fetch_add(1, std::memory_order_relaxed);
  ChunkHead* chunk = new (memory) ChunkHead;
  SYMARENA_POISON(static_cast<char*>(memory) + kHead, kChunkSize - kHead);
  chunk->carved = ChunkStart(chunk);
  Carve(chunk, s, size);
  // The chunk used up is left to the threads still holding its pieces.
  carving = chunk;
  s.open = chunk;
  s.handedOut = 0;
}

// The next piece of the thread's chunk, while the threads still take pieces from it.
bool Renew(ThreadState& s, size_t size) {
  std::lock_guard<std::mutex> lock(carveGuard);
  return carving == s.open && Carve(s.open, s, size);
}

// With none of its objects alive and no other thread holding a piece of it, nobody else can touch
// the chunk's count: it is used again from its start.
bool Rewind(ThreadState& s) {
  std::lock_guard<std::mutex> lock(carveGuard);
  ChunkHead* chunk = s.open;
  if (carving != chunk || chunk->holders != 1 ||
      chunk->live.load(std::memory_order_acquire) != kOpenBias - s.handedOut)
    return false;
  SYMARENA_POISON(ChunkStart(chunk), static_cast<size_t>(chunk->carved - ChunkStart(chunk)));
  chunk->carved = ChunkStart(chunk);
  Carve(chunk, s, 0);
  chunk->live.store(kOpenBias, std::memory_order_relaxed);
  s.handedOut = 0;
  return true;
}

bool AllDied(const ThreadState& s) {
  return s.open && s.open->live.load(std::memory_order_acquire) == kOpenBias - s.handedOut;
}

}  // namespace

Scope::Scope() {
  ThreadState& s = state;
  // A chunk whose every object has died already (a tool that loads and drops texts one after the
  // other) is used again from its start rather than left for a new one.
  if (s.scopes++ == 0 && s.handedOut && AllDied(s)) Rewind(s);
}

Scope::~Scope() { --state.scopes; }

namespace {

[[gnu::noinline]] void* PlainBlock(ThreadState& s, size_t size) {
  void* block = ::operator new(size);
  // Without room to note it the block still reads as plain memory, as long as its object is built.
  if (s.pending < kPendingMax) s.pendingBlocks[s.pending++] = reinterpret_cast<uintptr_t>(block);
  return block;
}

// Room for `size` bytes when the thread's piece has run out. Apart from Allocate, which then
// keeps its few registers for the usual block.
[[gnu::noinline]] void Refill(ThreadState& s, size_t size) {
  if (!s.open || !((AllDied(s) && Rewind(s)) || Renew(s, size))) {
    Close();
    Open(size);
  }
}

}  // namespace

namespace {

// Allocate for every block but the usual one (no scope, no room to note the block, a size the
// chunks do not serve, a piece used up).
[[gnu::noinline]] void* AllocateOther(size_t size) {
  ThreadState& s = state;
  if (s.scopes <= 0 || s.pending >= kPendingMax) return PlainBlock(s, size);
  const size_t asked = size;
  size = (size + kGrain - 1) & ~(kGrain - 1);
  if (size == 0 || size > kLargest) return PlainBlock(s, asked);
  if (static_cast<size_t>(s.end - s.next) < size) Refill(s, size);
  char* block = s.next;
  s.next += size;
  ++s.handedOut;
  s.pendingBlocks[s.pending++] = reinterpret_cast<uintptr_t>(block) | 1;
  SYMARENA_UNPOISON(block, size);
  return block;
}

// Claim for a block that is not the one handed out last.
[[gnu::noinline]] int ClaimOther(const void* block) {
  ThreadState& s = state;
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  for (int i = s.pending - 1; i >= 0; --i)
    if ((s.pendingBlocks[i] & ~uintptr_t{1}) == address) {
      const int fromChunk = static_cast<int>(s.pendingBlocks[i] & 1);
      s.pendingBlocks[i] = s.pendingBlocks[--s.pending];
      return fromChunk;
    }
  return -1;
}

}  // namespace

void MakePresent(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  if (bytes < 2 * kPage) return;
  const auto begin = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

void* Allocate(size_t size) {
  // The usual block, from the thread's piece, with few registers kept: one for each statement
  // object a load makes.
  ThreadState& s = state;
  const size_t rounded = (size + kGrain - 1) & ~(kGrain - 1);
  if (s.scopes > 0 && s.pending < kPendingMax && rounded - 1 < kLargest &&
      static_cast<size_t>(s.end - s.next) >= rounded) {
    char* block = s.next;
    s.next = block + rounded;
    ++s.handedOut;
    s.pendingBlocks[s.pending++] = reinterpret_cast<uintptr_t>(block) | 1;
    SYMARENA_UNPOISON(block, rounded);
    return block;
  }
  return AllocateOther(size);
}

void Free(void* block, size_t size, bool fromChunk) {
  if (!fromChunk) {
    ::operator delete(block);
    return;
  }
  SYMARENA_POISON(block, (size + kGrain - 1) & ~(kGrain - 1));
  (void)size;
  auto* chunk =
      reinterpret_cast<ChunkHead*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kChunkSize} - 1));
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) DropChunk(chunk);
}

int Claim(const void* block) {
  // Nearly always the object claims the block handed out last.
  ThreadState& s = state;
  const int top = s.pending - 1;
  if (top >= 0 && (s.pendingBlocks[top] & ~uintptr_t{1}) == reinterpret_cast<uintptr_t>(block)) {
    s.pending = top;
    return static_cast<int>(s.pendingBlocks[top] & 1);
  }
  return ClaimOther(block);
}

size_t ChunksAlive() { return chunksAlive.load(std::memory_order_relaxed); }

size_t HeldBytes() {
  size_t unused = static_cast<size_t>(state.end - state.next);
  {
    std::lock_guard<std::mutex> lock(carveGuard);
    if (carving) unused += static_cast<size_t>(ChunkEnd(carving) - carving->carved);
  }
  return ChunksAlive() * kChunkSize - unused;
}

void CloseThreadChunk() { Close(); }

}  // namespace symarena
