#include "store/Storewatch.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store {

namespace {

// The watches and clearings of each store, beside the stores: a store knows nothing of windows.
struct Followers {
  uint64_t generation = 0;
  std::vector<StoreWatch*> watches;
};

// Both are made once and never destroyed: a store may outlive every other static (a static store
// of a tool ends after a table made later would have gone), and its destructor still tells them.
std::mutex& TableLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

std::unordered_map<const BinManager*, Followers>& Table() {
  static auto* const table = new std::unordered_map<const BinManager*, Followers>;
  return *table;
}

bool Follows(const BinManager* store, StoreWatch* w) {
  const auto it = Table().find(store);
  return it != Table().end() && std::find(it->second.watches.begin(), it->second.watches.end(), w) !=
                                    it->second.watches.end();
}

}  // namespace

StoreWatch::StoreWatch(std::function<void()> onReplaced) : onReplaced_(std::move(onReplaced)) {}

StoreWatch::~StoreWatch() { Follow(nullptr); }

void StoreWatch::Follow(BinManager* store) {
  std::lock_guard<std::mutex> hold(TableLock());
  if (store == store_) return;
  if (store_) {
    auto it = Table().find(store_);
    if (it != Table().end()) std::erase(it->second.watches, this);
  }
  store_ = store;
  if (store_) Table()[store_].watches.push_back(this);
}

uint64_t StoreGeneration(const BinManager* store) {
  std::lock_guard<std::mutex> hold(TableLock());
  const auto it = Table().find(store);
  return it == Table().end() ? 0 : it->second.generation;
}

void TellStoreWatches(const BinManager* store) {
  std::vector<StoreWatch*> told;
  {
    std::lock_guard<std::mutex> hold(TableLock());
    Followers& f = Table()[store];
    ++f.generation;
    told = f.watches;
  }
  // A watch told may stop following, or end another watch: each is looked up again first.
  for (StoreWatch* w : told) {
    std::function<void()> tell;
    {
      std::lock_guard<std::mutex> hold(TableLock());
      if (Follows(store, w)) tell = w->onReplaced_;
    }
    if (tell) tell();
  }
}

void EndStoreWatches(const BinManager* store) {
  std::lock_guard<std::mutex> hold(TableLock());
  if (auto it = Table().find(store); it != Table().end()) {
    for (StoreWatch* w : it->second.watches) w->store_ = nullptr;
    Table().erase(it);
  }
}

}  // namespace store
