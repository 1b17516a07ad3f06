#include "scenery/Symlist.h"

#include "platform/Text1250.h"
#include "scenery/Symclass.h"

namespace {
const std::string kEmpty;
// Holes are squeezed out once they outnumber the live entries (and are not few), so the slot
// array stays within twice the live size at an amortised constant cost per removal.
constexpr int kCompactMinimum = 4096;
}  // namespace

std::string SymList::Fold(std::string_view text) { return plat::UpperCase1250(text); }

void SymList::Link(std::vector<Entry>& slots, Chain& chain, int32_t slot, int32_t Entry::*next) {
  if (chain.head < 0) {
    chain.head = chain.tail = slot;
    return;
  }
  slots[chain.tail].*next = slot;
  chain.tail = slot;
}

int SymList::Add(std::string_view text, SymItem* object) {
  const auto slot = static_cast<int32_t>(slots_.size());
  slots_.push_back(Entry{std::string(text), object});
  // The keys come from the stored copy: `text` may be an entry of this list (a caller copying one),
  // which the growth of the slot array has just moved.
  const std::string& stored = slots_.back().text;
  Link(slots_, byText_[Fold(stored)], slot, &Entry::nextText);
  if (auto eq = stored.find('='); eq != std::string::npos)
    Link(slots_, byName_[Fold(std::string_view(stored).substr(0, eq))], slot, &Entry::nextName);
  if (object) {
    Link(slots_, byObject_[object], slot, &Entry::nextObject);
    if (indexId_ >= 0) object->SetIndexList(indexId_);
  }
  ++live_;
  if (holes_) {
    // Fenwick node for the new slot: its own 1 plus the live count of the range it covers.
    const auto i = static_cast<int32_t>(slots_.size());
    auto prefix = [&](int32_t k) {
      int32_t sum = 0;
      for (; k > 0; k -= k & -k) sum += ranks_[k];
      return sum;
    };
    ranks_.push_back(1 + prefix(i - 1) - prefix(i - (i & -i)));
  }
  return live_ - 1;
}

int32_t SymList::FirstLive(TextChains& map, std::string_view key, int32_t Entry::*next) const {
  auto it = map.find(Fold(key));
  if (it == map.end()) return -1;
  int32_t h = it->second.head;
  while (h >= 0 && !slots_[h].live) h = slots_[h].*next;
  if (h < 0) {
    map.erase(it);
    return -1;
  }
  it->second.head = h;
  return h;
}

int32_t SymList::FirstLiveSlotOf(const SymItem* object) const {
  if (!object) return -1;
  auto it = byObject_.find(object);
  if (it == byObject_.end()) return -1;
  int32_t h = it->second.head;
  while (h >= 0 && (!slots_[h].live || slots_[h].object != object)) h = slots_[h].nextObject;
  if (h < 0) {
    byObject_.erase(it);
    return -1;
  }
  it->second.head = h;
  return h;
}

void SymList::BuildRanks() const {
  const auto n = static_cast<int32_t>(slots_.size());
  ranks_.assign(n + 1, 0);
  for (int32_t i = 1; i <= n; ++i) {
    ranks_[i] += slots_[i - 1].live ? 1 : 0;
    int32_t j = i + (i & -i);
    if (j <= n) ranks_[j] += ranks_[i];
  }
}

int SymList::RankOf(int32_t slot) const {
  if (slot < 0) return -1;
  if (!holes_) return slot;
  int32_t s = 0;
  for (int32_t k = slot; k > 0; k -= k & -k) s += ranks_[k];
  return s;
}

int32_t SymList::SlotOf(int position) const {
  if (position < 0 || position >= live_) return -1;
  if (!holes_) return position;
  const auto n = static_cast<int32_t>(slots_.size());
  int32_t step = 1;
  while (step * 2 <= n) step *= 2;
  int32_t at = 0, rem = position + 1;
  for (; step > 0; step >>= 1) {
    if (at + step <= n && ranks_[at + step] < rem) {
      at += step;
      rem -= ranks_[at];
    }
  }
  return at;
}

int SymList::IndexOf(std::string_view text) const {
  return RankOf(FirstLive(byText_, text, &Entry::nextText));
}

int SymList::IndexOfName(std::string_view name) const {
  return RankOf(FirstLive(byName_, name, &Entry::nextName));
}

std::string SymList::ValueOf(std::string_view name) const {
  int32_t s = FirstLive(byName_, name, &Entry::nextName);
  if (s < 0) return {};
  const std::string& t = slots_[s].text;
  return t.substr(t.find('=') + 1);
}

SymItem* SymList::ObjectOf(std::string_view text) const {
  int32_t s = FirstLive(byText_, text, &Entry::nextText);
  return s < 0 ? nullptr : slots_[s].object;
}

SymItem* SymList::ObjectOfName(std::string_view name) const {
  int32_t s = FirstLive(byName_, name, &Entry::nextName);
  return s < 0 ? nullptr : slots_[s].object;
}

int SymList::IndexOfObject(const SymItem* object) const { return RankOf(FirstLiveSlotOf(object)); }

const std::string& SymList::TextAt(int position) const {
  int32_t s = SlotOf(position);
  return s < 0 ? kEmpty : slots_[s].text;
}

SymItem* SymList::ObjectAt(int position) const {
  int32_t s = SlotOf(position);
  return s < 0 ? nullptr : slots_[s].object;
}

void SymList::KillSlot(int32_t slot) {
  Entry& e = slots_[slot];
  e.live = false;
  e.object = nullptr;
  std::string().swap(e.text);
  --live_;
  if (!holes_) {
    holes_ = true;
    BuildRanks();
  } else {
    for (int32_t k = slot + 1; k < static_cast<int32_t>(ranks_.size()); k += k & -k) --ranks_[k];
  }
  const int dead = static_cast<int>(slots_.size()) - live_;
  if (dead > kCompactMinimum && dead > live_) Compact();
}

void SymList::Delete(int position) {
  int32_t s = SlotOf(position);
  if (s >= 0) KillSlot(s);
}

bool SymList::Rekey(SymItem* object, std::string_view text) {
  const std::string copy(text);  // `text` may be an entry of this list
  if (!RemoveObject(object)) return false;
  Add(copy, object);
  return true;
}

bool SymList::RemoveObject(const SymItem* object) {
  int32_t s = FirstLiveSlotOf(object);
  if (s < 0) return false;
  KillSlot(s);
  return true;
}

void SymList::Compact() {
  std::vector<Entry> old;
  old.swap(slots_);
  Clear();
  slots_.reserve(old.size() / 2 + 16);
  for (Entry& e : old)
    if (e.live) Add(e.text, e.object);
}

void SymList::Clear() {
  slots_.clear();
  byText_.clear();
  byName_.clear();
  byObject_.clear();
  ranks_.clear();
  holes_ = false;
  live_ = 0;
}
