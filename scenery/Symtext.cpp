#include "scenery/Symtext.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Texts from this size on get mapped memory of their own.
constexpr size_t kMapFrom = kLargePage;

}  // namespace

const char SymText::kNoBytes[1] = {'\0'};

char* SymText::Allocate(size_t n) {
  Release();
  if (n == 0) return nullptr;
  if (n >= kMapFrom) {
    // One large page more than needed, so that the start can be moved to a large-page boundary;
    // the unused head and tail are given back at once.
    const size_t want = n + 1;
    const size_t span = want + kLargePage;
    void* m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) {
      const auto base = reinterpret_cast<uintptr_t>(m);
      const uintptr_t start = (base + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
      const size_t pageSize = 4096;
      const size_t length = (want + pageSize - 1) & ~(pageSize - 1);
      if (start > base) ::munmap(m, start - base);
      const uintptr_t end = base + span;
      if (end > start + length) ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
      // Only whole large pages: the tail stays in small pages and costs no more than it holds.
      const size_t whole = want & ~(kLargePage - 1);
#ifdef MADV_HUGEPAGE
      if (whole) ::madvise(reinterpret_cast<void*>(start), whole, MADV_HUGEPAGE);
#endif
      data_ = reinterpret_cast<char*>(start);
      mapped_ = length;
    }
  }
  if (!data_) {
    data_ = static_cast<char*>(std::malloc(n + 1));
    if (!data_) return nullptr;
  }
  size_ = n;
  data_[n] = '\0';
  return data_;
}

bool SymText::Assign(const char* bytes, size_t n) {
  if (!bytes || n == 0) {
    Release();
    return true;
  }
  // The bytes may lie in this text: they are copied before it is given back.
  SymText copy;
  char* p = copy.Allocate(n);
  if (!p) return false;
  std::memcpy(p, bytes, n);
  Release();
  data_ = std::exchange(copy.data_, nullptr);
  size_ = std::exchange(copy.size_, 0);
  mapped_ = std::exchange(copy.mapped_, 0);
  return true;
}

void SymText::Truncate(size_t n) {
  if (n >= size_) return;
  size_ = n;
  data_[n] = '\0';
}

void SymText::PrepareHeap() {
#ifdef MADV_HUGEPAGE
  static std::mutex guard;
  static uintptr_t marked = 0;  // the main heap's end at the last call
  std::lock_guard<std::mutex> lock(guard);
  // Only the main heap, which grows at the program break, is prepared; the heaps of other threads
  // grow in small steps of their own and are left as they are.
  void* probe = std::malloc(64);
  const auto at = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
  if (end == static_cast<uintptr_t>(-1) || at > end) return;
  static const bool padded = ::mallopt(M_TOP_PAD, static_cast<int>(16 * kLargePage)) != 0;
  (void)padded;
  if (marked == 0 || end < marked) marked = at & ~uintptr_t{4095};
  if (end > marked) {
    ::madvise(reinterpret_cast<void*>(marked), end - marked, MADV_HUGEPAGE);
    marked = end;
  }
#endif
}

void SymText::Borrow(const char* bytes, size_t n) {
  Release();
  if (!bytes || n == 0) return;
  data_ = const_cast<char*>(bytes);
  size_ = n;
  borrowed_ = true;
}

void SymText::Release() {
  if (data_ && !borrowed_) {
    if (mapped_)
      ::munmap(data_, mapped_);
    else
      std::free(data_);
  }
  data_ = nullptr;
  size_ = mapped_ = 0;
  borrowed_ = false;
}
