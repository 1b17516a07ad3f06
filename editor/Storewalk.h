#pragma once
// A pass over every slot of a store for the store-wide operations that read a hundred megabytes
// and look things up in tables as they go.
#include <algorithm>
#include <cstdint>

#include "store/Binman.h"

namespace editor {

// Visits slots 1 to SlotCount() - 1 in order as (slot number, slot), by pointer inside each
// block, up to the first slot outside the allocated blocks. Both lines of a slot a few slots
// ahead are fetched so as to stay out of the outer caches: the pass would otherwise push out
// the tables it looks names up in.
template <typename Visit>
void EachSlotByBlock(const store::BinManager& store, Visit visit) {
  const int total = store.SlotCount();
  for (int n = 1; n < total;) {
    store::VsfRecord* r = store.SlotAt(n);
    int b, i;
    if (!r || !store.Locate(n, b, i)) return;
    const int size = b == 0 ? store.FirstBlockSlots() : store::BinManager::kBlockSlots;
    const int end = int(std::min<int64_t>(total, int64_t(n) + (size - i)));
    for (; n < end; ++n, ++r) {
      __builtin_prefetch(r + 8, 0, 0);
      __builtin_prefetch(reinterpret_cast<const char*>(r + 8) + 64, 0, 0);
      visit(n, r);
    }
  }
}

}  // namespace editor
