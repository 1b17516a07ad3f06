#pragma once
// StoreWatch: tells its owner when the contents of the store it follows go. A store's records are
// freed when it is cleared, when a load replaces them (the editor's "open" loads another file into
// its one store) and when the store ends; an ID then names another record, or none. A window that
// keeps record pointers, record IDs (list items, combo boxes) or a request about records follows
// the store and, when told, lets them go, refreshes from the new contents or closes.
#include <cstdint>
#include <functional>

namespace store {

class BinManager;

class StoreWatch {
 public:
  explicit StoreWatch(std::function<void()> onReplaced);
  ~StoreWatch();
  StoreWatch(const StoreWatch&) = delete;
  StoreWatch& operator=(const StoreWatch&) = delete;
  // Follows `store` from now on (none: no store); the one followed before is let go. A watch lets
  // go of a store that ends by itself. It is told on the thread that clears the store.
  void Follow(BinManager* store);
  BinManager* Store() const { return store_; }

 private:
  friend void TellStoreWatches(const BinManager* store);
  friend void EndStoreWatches(const BinManager* store);
  BinManager* store_ = nullptr;
  std::function<void()> onReplaced_;
};

// How many times the store's contents went (each clear, so each load): a holder of IDs that keeps
// the number it saw knows whether they still name records of the same contents.
uint64_t StoreGeneration(const BinManager* store);
// Called by the store after its blocks were freed: every watch of it is told.
void TellStoreWatches(const BinManager* store);
// Called by the store's destructor after its last clearing: its watches let go of it.
void EndStoreWatches(const BinManager* store);

}  // namespace store
