#pragma once
// What the scenery targets may expect of a write-back: unchanged statements come back byte for
// byte, except vehicles, which the language always writes from their fields (the folder
// upper-cased, numbers in their own form).
#include <vector>

#include "scenery/Symclass.h"

namespace fuzz {

// Whether any statement below `first` (at any depth) is written from its fields although nothing
// changed it after reading: a vehicle (always so), or a statement its check repaired (a track
// straightened or split).
inline bool HoldsRewritten(const SymItem* first) {
  std::vector<const SymItem*> pending;
  for (const SymItem* c = first; c; c = c->Next()) pending.push_back(c);
  while (!pending.empty()) {
    const SymItem* c = pending.back();
    pending.pop_back();
    if (c->TypeId() == symtype::Dynamic || c->IsModified()) return true;
    if (auto* p = dynamic_cast<const SymPack*>(c))
      for (const SymItem* k = p->firstChild; k; k = k->Next()) pending.push_back(k);
  }
  return false;
}

}  // namespace fuzz
