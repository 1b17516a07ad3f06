#pragma once
// Large short-lived buffers (a whole file read in, the nodes of a parsed tree, a table held for
// lookups). From 2 MiB up they are placed on 2 MiB boundaries and offered to the kernel for huge
// pages: a buffer of a hundred megabytes then costs some fifty page faults instead of tens of
// thousands, which on a virtual machine is most of the time spent reading it. The bytes are not
// cleared.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace largeblock {

constexpr size_t kHugePage = size_t(2) << 20;

struct Free {
  void operator()(char* p) const { std::free(p); }
};
using Ptr = std::unique_ptr<char[], Free>;

// Null when the memory is not there.
inline Ptr Allocate(size_t bytes) {
  if (bytes < kHugePage) return Ptr(static_cast<char*>(std::malloc(bytes ? bytes : 1)));
  const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
  if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return Ptr(static_cast<char*>(p));
}

}  // namespace largeblock
