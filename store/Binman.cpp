#include "store/Binman.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Cp1250Literal.h"
#include "platform/ErrorText.h"
#include "platform/FileIo.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Storewatch.h"
#include "store/Storewide.h"
#include "store/Upgrade.h"

namespace store {

BinManager* CurrentStore = nullptr;
bool RepaintNeeded = true;
double StoreOriginX = 0.0, StoreOriginY = 0.0;
store::EditorState* CurrentEditorState = nullptr;

namespace {

// Every store alive, so a slot can be asked of the store that really holds it.
std::vector<const BinManager*>& LiveStores() {
  static std::vector<const BinManager*> stores;
  return stores;
}

int RoundUpToBlock(int64_t slots) {
  return int((slots + BinManager::kBlockSlots - 1) / BinManager::kBlockSlots * BinManager::kBlockSlots);
}

}  // namespace

BinManager::BinManager(int sizeHint) : blocks_(512, nullptr) {
  firstBlockSlots_ = sizeHint > 0 ? RoundUpToBlock(std::min<int64_t>(sizeHint, kMaxFileSlots)) : 0;
  CurrentStore = this;
  LiveStores().push_back(this);
}

BinManager::~BinManager() {
  Clear();
  EndStoreWatches(this);
  std::erase(LiveStores(), this);
  // A store destroyed while still current would leave CurrentStore dangling.
  if (CurrentStore == this) CurrentStore = nullptr;
}

VsfRecord* BinManager::NewBlock(size_t slots) {
  // calloc: big blocks come as fresh zero pages, so loading does not pay for clearing them.
  void* p = std::calloc(slots, sizeof(VsfRecord));
  if (!p) throw std::bad_alloc();
  return static_cast<VsfRecord*>(p);
}

void BinManager::FreeBlock(VsfRecord* block) { std::free(block); }

void BinManager::Clear() {
  if (CurrentSettingsRecord && IdOfAddress(CurrentSettingsRecord) != 0) CurrentSettingsRecord = nullptr;
  for (int b = lastBlock_; b >= 0; --b) {
    if (b < int(blocks_.size()) && blocks_[b]) {
      FreeBlock(blocks_[b]);
      blocks_[b] = nullptr;
    }
  }
  firstBlockSlots_ = 0;
  lastBlock_ = -1;
  slotsInUse_ = 0;
  singleSlotHint_ = doubleSlotHint_ = 1;
  blockIndex_.clear();
  namedFree_.clear();
  loadNotice_.clear();
  damage_ = LoadDamage{};
  tail_.clear();
  tailSlot_ = 0;
  tailInSlot_ = false;
  partialRead_ = 0;
  unproven_.clear();
  heldFree_.clear();
  provenHeaders_.clear();
  headersProven_ = false;
  if (CurrentEditorState) CurrentEditorState->ForgetStorePointers();
  TellStoreWatches(this);
}

void BinManager::Grow() { blocks_.resize(blocks_.size() * 4, nullptr); }

void SlotLog::Add(int slot, VsfRecord* at, const VsfRecord* before) {
  if (slot < 0) return;
  if (size_ == capacity_ || size_t(slot) >= marks_.size()) [[unlikely]]
    MakeRoom(size_t(slot));
  marks_[size_t(slot)] = Mark{round_, uint32_t(size_)};
  Kept& k = kept_[size_++];
  k.slot = slot;
  k.at = at;
  std::memcpy(static_cast<void*>(&k.before), before, sizeof(VsfRecord));
}

void SlotLog::MakeRoom(size_t slot) {
  if (size_ == capacity_) {
    const size_t grown = capacity_ == 0 ? 16 : capacity_ * 2;
    std::unique_ptr<Kept[]> room(new Kept[grown]);  // left uninitialised: each is filled as kept
    if (size_) std::memcpy(static_cast<void*>(room.get()), kept_.get(), size_ * sizeof(Kept));
    kept_ = std::move(room);
    capacity_ = grown;
  }
  if (slot >= marks_.size()) marks_.resize(std::max(slot + 1, marks_.size() * 2));
}

uint32_t BinManager::IdOfAddress(const void* address) const {
  auto a = reinterpret_cast<uintptr_t>(address);
  // The first block holds a loaded file whole: most records are found there without a search.
  if (!blocks_.empty() && blocks_[0]) {
    const auto first = reinterpret_cast<uintptr_t>(blocks_[0]);
    if (a >= first && a - first < uintptr_t(firstBlockSlots_) * kSlotBytes) {
      const uintptr_t off = a - first;
      return off > uintptr_t(UINT32_MAX) ? 0 : uint32_t(off);
    }
  }
  auto it = std::upper_bound(blockIndex_.begin(), blockIndex_.end(), std::make_pair(a, INT_MAX));
  if (it == blockIndex_.begin()) return 0;
  --it;
  int b = it->second;
  uintptr_t off = a - it->first;
  if (off >= uintptr_t(BlockSize(b)) * kSlotBytes) return 0;
  int64_t first = b == 0 ? 0 : firstBlockSlots_ + int64_t(b - 1) * kBlockSlots;
  int64_t id = first * kSlotBytes + int64_t(off);
  return id > int64_t(UINT32_MAX) ? 0 : uint32_t(id);
}

VsfRecord* BinManager::SecondSlotOf(const VsfRecord* r) const {
  const uint32_t id = IdOfAddress(r);
  if (id == 0 && r != Slot(0)) return nullptr;
  return SecondSlotOfId(id);
}

VsfRecord* BinManager::SecondSlotOfId(uint32_t id) const {
  // Only a record that counts the slot behind as its own has it: a kind that reads as two slots on
  // a record of one (a damaged count or kind) would otherwise write into the next record.
  const VsfRecord* head = ReadSlotAt(id / kSlotBytes);
  return head && head->count >= 2 ? UncountedSlotBehindId(id) : nullptr;
}

VsfRecord* BinManager::UncountedSlotBehindId(uint32_t id) const {
  const int64_t n = id / kSlotBytes;
  int b, i;
  if (!Locate(n, b, i) || b > lastBlock_ || b >= int(blocks_.size()) || !blocks_[b] || i + 1 >= BlockSize(b))
    return nullptr;
  VsfRecord* second = blocks_[b] + i + 1;
  if (slotLog_) slotLog_->Keep(int(n) + 1, second);
  return second;
}

void BinManager::InstallBlock(int b, VsfRecord* block) {
  while (b >= int(blocks_.size())) Grow();
  blocks_[b] = block;
  lastBlock_ = std::max(lastBlock_, b);
  auto entry = std::make_pair(reinterpret_cast<uintptr_t>(block), b);
  blockIndex_.insert(std::upper_bound(blockIndex_.begin(), blockIndex_.end(), entry), entry);
}

void BinManager::EnsureBlock0() {
  if (lastBlock_ >= 0 && blocks_[0]) return;
  firstBlockSlots_ = std::max(firstBlockSlots_, kBlockSlots);
  InstallBlock(0, NewBlock(size_t(firstBlockSlots_)));
  slotsInUse_ = 1;
  singleSlotHint_ = doubleSlotHint_ = 1;
  VsfHeader* h = Header();
  // The header a version-13-and-later file carries: one slot of kind 0x0001.
  h->count = 1;
  h->kind = kKindBoundary;
  h->version = kVsfVersionCurrent;
}

bool BinManager::RunIsNamed(int64_t first, int slots) const {
  if (namedFree_.empty()) return false;
  auto it = std::lower_bound(namedFree_.begin(), namedFree_.end(), first);
  return it != namedFree_.end() && *it < first + slots;
}

VsfRecord* BinManager::Append(int slots) {
  int64_t start = slotsInUse_;
  int b, i;
  for (;;) {
    if (start + slots + kBlockSlots > INT_MAX) throw std::bad_alloc();
    Locate(start, b, i);
    if (i + slots > BlockSize(b)) {
      // A record never straddles two blocks: the rest of this block stays as counted free slots
      // (zero in the file) and the record opens the next block.
      start += BlockSize(b) - i;
      continue;
    }
    // A slot a damaged link names stays free (counted, zero in the file): the record goes behind.
    auto named = std::lower_bound(namedFree_.begin(), namedFree_.end(), start);
    if (named != namedFree_.end() && *named < start + slots) {
      start = int64_t(*named) + 1;
      continue;
    }
    break;
  }
  if (b >= int(blocks_.size()) || !blocks_[b]) InstallBlock(b, NewBlock(size_t(BlockSize(b))));
  if (!tail_.empty() && !tailInSlot_ && start + slots > tailSlot_) {
    // The partial slot the file ended with becomes a counted slot, free and reserved, so that no
    // record is put there and no pass takes its bytes for a record: the save writes them where
    // they stood (see WriteSlots).
    tailInSlot_ = true;
  }
  slotsInUse_ = int(start + slots);
  return blocks_[b] + i;
}

VsfRecord* BinManager::Allocate(uint16_t kind, int slots, bool reuse) {
  EnsureBlock0();
  slots = std::clamp(slots, 1, kMaxRecordSlots);
  VsfRecord* r = nullptr;
  bool mayReuse = kind != kKindAppendedText && ((kind & 0xF000) < 0x4000 || reuse);
  if (mayReuse && slots == 1 && singleSlotHint_ < slotsInUse_) {
    int d = singleSlotHint_;
    singleSlotHint_ = slotsInUse_;
    // Block by block, by pointer inside one: the first search after a load reads every slot.
    while (d < slotsInUse_ && !r) {
      int b, i;
      if (!Locate(d, b, i) || b > lastBlock_ || b >= int(blocks_.size()) || !blocks_[b]) break;
      VsfRecord* const block = blocks_[b];
      const int size = BlockSize(b);
      while (i < size && d < slotsInUse_) {
        const VsfRecord* s = block + i;
        // Each step waits for the count it reads: the slots a little ahead (most records take
        // one) are asked of memory meanwhile.
        if (i + 16 < size) __builtin_prefetch(s + 16);
        // A free slot counting more than itself (a damaged file's) covers the slots behind it:
        // given out with a count of one, it would let the passes walk into them and take their
        // bytes for records, which may in turn count over (and hide) the records behind.
        if (s->kind == kKindFree && s->count <= 1 && !IsNamedFreeSlot(d)) {
          r = block + i;
          singleSlotHint_ = d;
          break;
        }
        const int step = s->count > 0 ? s->count : 1;
        i += step;
        d += step;
      }
    }
  } else if (mayReuse && slots == 2 && doubleSlotHint_ < slotsInUse_ - 1) {
    int f = doubleSlotHint_;
    doubleSlotHint_ = slotsInUse_;
    while (f <= slotsInUse_ - 2) {
      VsfRecord* s = Slot(f);
      if (!s) break;
      int b, i;
      Locate(f, b, i);
      // (The two slots are walked alike before and after: one free run of two, or two free
      // slots of their own.)
      const bool walkedAlike = s[0].count == 2 || (s[0].count <= 1 && s[1].count <= 1);
      if (i + 2 <= BlockSize(b) && s[0].kind == kKindFree && s[1].kind == kKindFree && walkedAlike &&
          !RunIsNamed(f, 2)) {
        r = s;
        doubleSlotHint_ = f;
        break;
      }
      f += s->count > 0 ? s->count : 1;
    }
  }
  if (!r) r = Append(slots);
  if (slotLog_) {
    // Kept as they were, free: an undo frees what the edit made.
    const int first = int(IdOfAddress(r) / kSlotBytes);
    for (int s = 0; s < slots; ++s) slotLog_->Keep(first + s, r + s);
  }
  std::memset(static_cast<void*>(r), 0, size_t(slots) * kSlotBytes);
  for (int s = 0; s < slots; ++s) r[s].kind = kind;
  r->count = int8_t(slots);
  return r;
}

void BinManager::ResetHints() {
  singleSlotHint_ = doubleSlotHint_ = 1;
  for (;;) {
    VsfRecord* s = Slot(slotsInUse_);
    if (!s || s->kind == kKindFree) break;
    ++slotsInUse_;
  }
}

bool BinManager::TakeBackSlots(int slots) {
  if (lastBlock_ < 0 || !blocks_[0]) return slots <= 0;
  slots = std::max(slots, 1);
  if (slots >= slotsInUse_) return slots == slotsInUse_;
  // The partial slot of the file, counted since an append passed it, goes back to standing apart.
  const bool tailBack = tailInSlot_ && slots <= tailSlot_;
  for (int n = slots; n < slotsInUse_; ++n) {
    const VsfRecord* s = Slot(n);
    if (tailBack && n == tailSlot_) continue;
    if (s && s->kind != kKindFree) return false;
  }
  for (int n = slots; n < slotsInUse_; ++n)
    if (VsfRecord* s = Slot(n)) std::memset(static_cast<void*>(s), 0, kSlotBytes);
  if (tailBack) tailInSlot_ = false;
  slotsInUse_ = slots;
  ResetHints();
  return true;
}

bool BinManager::TakeSlotBehind(VsfRecord* r) {
  if (!r || r->count != 1 || r->kind == kKindFree) return false;
  const uint32_t id = IdOfAddress(r);
  if (id == 0 || id % kSlotBytes != 0) return false;
  const int64_t n = int64_t(id / kSlotBytes) + 1;
  int b, i;
  if (!Locate(n, b, i) || i == 0 || b > lastBlock_ || b >= int(blocks_.size()) || !blocks_[b]) return false;
  VsfRecord* behind = blocks_[b] + i;
  // (A free slot counting more than itself covers the slots behind it: see Allocate.)
  if (behind != r + 1 || behind->kind != kKindFree || behind->count > 1 || IsNamedFreeSlot(n)) return false;
  if (slotLog_) {
    slotLog_->Keep(int(n - 1), r);
    slotLog_->Keep(int(n), behind);
  }
  std::memset(static_cast<void*>(behind), 0, kSlotBytes);
  behind->kind = r->kind;
  r->count = 2;
  if (n >= slotsInUse_) slotsInUse_ = int(n + 1);
  return true;
}

template <typename Write>
bool BinManager::WriteSlots(Write write) const {
  if (lastBlock_ < 0 || !blocks_[0]) {
    // A store that was never allocated into is saved as the header a first allocation makes.
    VsfRecord header{};
    std::memset(static_cast<void*>(&header), 0, sizeof header);
    AsHeader(&header)->count = 1;
    AsHeader(&header)->kind = kKindBoundary;
    AsHeader(&header)->version = kVsfVersionCurrent;
    return write(&header, sizeof header);
  }
  // What stands apart from the slots in memory goes back where it was read: the records the load
  // could not prove, and the partial slot the file ended with once records were appended behind it.
  struct Patch {
    int64_t first;
    const char* bytes;
    size_t size;
  };
  std::vector<Patch> patches;
  std::string tailSlot;
  for (const KeptRecord& k : unproven_) patches.push_back({k.first, k.bytes.data(), k.bytes.size()});
  if (!tail_.empty() && tailInSlot_ && tailSlot_ < slotsInUse_) {
    tailSlot = tail_;
    tailSlot.resize(kSlotBytes, '\0');
    patches.push_back({tailSlot_, tailSlot.data(), tailSlot.size()});
  }
  std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.first < b.first; });
  auto patch = patches.begin();
  int64_t at = 0;  // the next slot to write
  // Chunks of at most 1 MiB: the writer buffers what it is given, and a loaded store's first
  // block can be hundreds of megabytes.
  auto slots = [&](const VsfRecord* first, int64_t from, size_t count) {
    constexpr size_t kChunk = 8192;
    const int64_t end = from + int64_t(count);
    while (at < end) {
      while (patch != patches.end() && patch->first + int64_t(patch->size / kSlotBytes) <= at) ++patch;
      if (patch != patches.end() && patch->first <= at) {
        const int64_t patchEnd = std::min(end, patch->first + int64_t(patch->size / kSlotBytes));
        if (!write(patch->bytes + size_t(at - patch->first) * kSlotBytes, size_t(patchEnd - at) * kSlotBytes))
          return false;
        at = patchEnd;
        continue;
      }
      int64_t stop = std::min<int64_t>(end, at + int64_t(kChunk));
      if (patch != patches.end()) stop = std::min(stop, patch->first);
      if (!write(first + (at - from), size_t(stop - at) * kSlotBytes)) return false;
      at = stop;
    }
    return true;
  };
  bool ok = slots(blocks_[0], 0, size_t(std::min(firstBlockSlots_, slotsInUse_)));
  for (int b = 1; ok && b <= lastBlock_; ++b) {
    if (!blocks_[b]) continue;
    // Blocks behind the counted slots (opened by appends that were taken back) write nothing.
    const int64_t used = int64_t(slotsInUse_) - firstBlockSlots_ - int64_t(kBlockSlots) * (b - 1);
    at = firstBlockSlots_ + int64_t(kBlockSlots) * (b - 1);
    ok = slots(blocks_[b], at, size_t(std::clamp<int64_t>(used, 0, kBlockSlots)));
  }
  // The partial slot the file ended with, where it stood: what was read is written back.
  if (ok && !tail_.empty() && !tailInSlot_ && tailSlot_ == slotsInUse_) ok = write(tail_.data(), tail_.size());
  return ok;
}

bool BinManager::SaveToFile(const std::filesystem::path& file, std::string* error) const {
  plat::AtomicFileWriter out(file);
  bool ok = out.IsOpen();
  if (ok) ok = WriteSlots([&out](const void* bytes, size_t size) { return out.Write(bytes, size); });
  if (ok) ok = out.Commit();
  if (!ok) {
    if (error) *error = out.Error().empty() ? std::string("Nie można zapisać pliku VSF"_cp) : out.Error();
    out.Abort();
  }
  return ok;
}

std::string BinManager::SaveToBytes() const {
  std::string out;
  WriteSlots([&out](const void* bytes, size_t size) {
    out.append(static_cast<const char*>(bytes), size);
    return true;
  });
  return out;
}

namespace {

// The block a file is read into. A file too big for the memory at hand is refused with a
// message, as a damaged one is, instead of ending the program.
VsfRecord* NewLoadBlock(int slots, std::string* error) {
  void* p = std::calloc(size_t(slots), sizeof(VsfRecord));
  if (!p && error) *error = "Za mało pamięci na wczytanie pliku VSF"_cp;
  return static_cast<VsfRecord*>(p);
}

}  // namespace

void BinManager::Adopt(VsfRecord* block, int firstBlockSlots, int slots, std::string tail) {
  Clear();
  firstBlockSlots_ = firstBlockSlots;
  InstallBlock(0, block);
  slotsInUse_ = slots;
  tailSlot_ = slots;
  partialRead_ = int(tail.size());
  loading_ = true;
  // A file of the layout of the current version is proven as read, before its repair and joining
  // passes write anything; an older one once it is brought to that layout.
  const VsfHeader* read = Header();
  const bool current = read && !IsNameAtOffset4(read) && read->version == kVsfVersionCurrent;
  const bool provenFirst = read && !IsNameAtOffset4(read) && read->version >= kVsfVersionCurrent &&
                           read->version <= kVsfVersionAccepted;
  if (provenFirst) ProveRecords(false, current);
  // An older file with counts: its free runs are cut before its upgrade joins its appended stores
  // (stepping over a run by its count), so that a record a run covered is joined as the others.
  else if (read && !IsNameAtOffset4(read) && read->version >= int(VsfVersion::HeaderKind))
    CutFreeRuns();
  namedFree_ = heldFree_;
  // The upgrade may append records: none may take a slot that a record cut at the end claims.
  if (const VsfHeader* h = Header(); h && h->version >= int(VsfVersion::HeaderKind))
    for (int n = 1; n < slotsInUse_;) {
      const VsfRecord* r = Slot(n);
      if (!r) break;
      for (int k = slotsInUse_; k < n + r->count; ++k) namedFree_.push_back(k);
      n += r->count > 0 ? r->count : 1;
    }
  std::sort(namedFree_.begin(), namedFree_.end());
  namedFree_.erase(std::unique(namedFree_.begin(), namedFree_.end()), namedFree_.end());
  // The joining pass and the settings work on CurrentStore: this store, while it loads.
  CurrentStoreScope keep;
  CurrentStore = this;
  // A file of the current version is kept as read but for what its repair pass changes: that is
  // told with the damage.
  std::vector<int> repaired;
  UpgradeVsf(*this, nullptr, current ? &repaired : nullptr);
  if (!provenFirst) ProveRecords(true, false);
  loading_ = false;
  // The partial slot is kept for the save unless the upgrade appended records in its place (an
  // older file is written anew in the current version all the same): the file's whole slots are
  // read alike whatever part of a slot follows them.
  if (slotsInUse_ == slots && provenFirst) tail_ = std::move(tail);
  // Before anything more is allocated: no slot a damaged link names may be handed out.
  NoteDamage(std::move(repaired));
  LoadOptionsRecord(-1);
  changeWord = 0xFFFFFFFFu;
}

namespace {

// "nr 6, 12, 40" of the first slots, "i N innych" past them.
std::string SlotList(const std::vector<int>& slots) {
  constexpr size_t kShown = 12;
  std::string text;
  for (size_t k = 0; k < slots.size() && k < kShown; ++k) text += (k ? ", " : "nr ") + std::to_string(slots[k]);
  if (slots.size() > kShown) text += " i " + std::to_string(slots.size() - kShown) + std::string(" innych"_cp);
  return text;
}

}  // namespace

namespace {

void NoteLink(LoadDamage::Links& links, int record) {
  ++links.words;
  links.records.push_back(record);
}

void SortRecords(std::vector<int>& records) {
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
}

// "N (w rekordach nr 6, 12)" of a kind of damaged link.
std::string LinksText(const LoadDamage::Links& links) {
  return std::to_string(links.words) + " (w rekordach " + SlotList(links.records) + ")";
}

// The end code by which a record's own end link word is named from the other side: end 1 and end
// 2 of its first slot, end 1 and end 2 (the branch) of its second; -1 for a turnout's copy of its
// end-1 link, which no record names.
int OwnEndCode(const VsfRecord* r, int part, int offset) {
  if (part == 1 && offset == 12 && (r->Group() >= 4 && r->Group() <= 7) && (r->kind & 0x18) == 0x10) return -1;
  return part * 2 + (offset == 16 ? 1 : 0);
}

// Whether the end link `word` of record `r` (first slot n, own end code `code`) to `target`, a
// record of its layer, is named back. A line (groups 4 to 7) makes a joint: the very end the word
// names must name this record's end, so that a joint whose one side was cleared, turned into a
// ring or pointed elsewhere is told. Chains of other kinds (poles, name records) are taken as
// linked back from any of the target's ends: older editors name the wrong end of the record
// before in them, and such a chain is sound all the same.
bool NamedBack(const VsfRecord* r, int n, int code, VsfRecord* target, uint32_t word) {
  if (r->Group() >= 4 && r->Group() <= 7) {
    const uint32_t named = word & 0x7F;
    // End 1 and end 2 of the first slot, of the second (a turnout's branch, a template's chain);
    // a code past those names no end.
    const VsfRecord* slot = named < 2 ? target : named < 4 && target->count >= 2 ? SecondSlot(target) : nullptr;
    if (!slot) return false;
    const uint32_t back = slot->U32At(named % 2 ? 16 : 12);
    return back / kSlotBytes == uint32_t(n) && int(back & 0x7F) == code;
  }
  bool back = false;
  EachLink(target, [&](VsfRecord* ts, int to, LinkRole tr) {
    if (tr == LinkRole::End && ts->U32At(to) / kSlotBytes == uint32_t(n) &&
        OwnEndCode(target, int(ts - target), to) >= 0)
      back = true;
  });
  return back;
}

}  // namespace

void BinManager::NoteDamage(std::vector<int> repaired) {
  namedFree_ = heldFree_;
  loadNotice_.clear();
  LoadDamage proof = std::move(damage_);
  damage_ = LoadDamage{};
  LoadDamage& d = damage_;
  d.wrongCount = std::move(proof.wrongCount);
  d.unknownKind = std::move(proof.unknownKind);
  d.wrongLinkKind = std::move(proof.wrongLinkKind);
  d.headerKind = std::move(proof.headerKind);
  d.cut = std::move(proof.cut);
  d.freeRunCut = std::move(proof.freeRunCut);
  std::sort(d.freeRunCut.begin(), d.freeRunCut.end());
  d.freeRunCut.erase(std::unique(d.freeRunCut.begin(), d.freeRunCut.end()), d.freeRunCut.end());
  d.repaired = std::move(repaired);
  // A record that counts more slots than the file holds behind it (the file cut inside it) keeps
  // its count, and the slots it claims past the end are never handed out while it counts them: a
  // record appended there would be read back as part of it.
  for (int n = 1; n < slotsInUse_;) {
    const VsfRecord* r = Slot(n);
    if (!r) break;
    if (r->count > 1 && n + r->count > slotsInUse_) {
      for (int k = slotsInUse_; k < n + r->count; ++k) namedFree_.push_back(k);
      d.cut.push_back(n);
    }
    n += r->count > 0 ? r->count : 1;
  }
  // The partial slot behind the file's whole slots keeps its bytes for the save: no record there.
  if (!tail_.empty()) namedFree_.push_back(tailSlot_);
  d.partialSlotBytes = partialRead_;
  // A record whose first slot the file cut short: its count is read, and the slots it claims stay
  // free too, so that a record appended behind is not read back as part of it.
  if (const int claimed = tail_.empty() ? 0 : int(static_cast<int8_t>(tail_[0])); claimed > 1)
    for (int k = 1; k < claimed; ++k) namedFree_.push_back(tailSlot_ + k);
  // Nor do the slots that the link words it holds whole name: a record put there would be what the
  // cut record meant.
  if (!tail_.empty()) {
    VsfRecord part{};
    std::memset(static_cast<void*>(&part), 0, sizeof part);
    std::memcpy(static_cast<void*>(&part), tail_.data(), tail_.size());
    for (const LinkField& f : LinkFieldsOf(&part)) {
      if (f.slot != 0 || size_t(f.offset) + 4 > tail_.size()) continue;
      const uint32_t w = part.U32At(f.offset);
      if (w >= kSlotBytes && int64_t(w / kSlotBytes) < kMaxFileSlots) namedFree_.push_back(int(w / kSlotBytes));
    }
  }
  auto holdsRecord = [this](int64_t t) {
    const VsfRecord* target = t >= 1 && t < slotsInUse_ ? Slot(t) : nullptr;
    return target && target->kind != kKindFree && target->count >= 1;
  };
  // The end links of each record that name another record of its layer: (own code, link word).
  struct EndLink {
    int code;
    uint32_t word;
  };
  std::vector<EndLink> ends;
  auto joined = [](VsfRecord* a, int code, VsfRecord* b, uint32_t word) {
    // A real joint: the two ends lie together. An end that has no point (a code naming no end)
    // cannot be measured and is taken as joined.
    const StorePoint* p = code == 2 ? nullptr : PointAtEnd(a, uint32_t(code));
    const StorePoint* q = PointAtEnd(b, word & 0x7F);
    if (!p || !q) return true;
    const double dx = double(p->x) - double(q->x), dy = double(p->y) - double(q->y);
    return dx * dx + dy * dy <= kTouchUnits * kTouchUnits;
  };
  for (int n = 1; n < slotsInUse_;) {
    VsfRecord* r = Slot(n);
    if (!r) break;
    const int step = r->count > 0 ? r->count : 1;
    if (r->count >= 1 && r->kind != kKindFree) {
      // The header's kind left in the middle: no appended store's header (those the joining pass
      // took), kept as read.
      if ((r->kind & 0xF018) == 0x4010 && r->count == 1) d.oneSlotTurnouts.push_back(n);
      // End and base links of 1 to 127: slot 0, the header, with an end code. (Other words of the
      // table hold small numbers of their own where they link nothing: the link rules read them as none.)
      for (const LinkField& f : LinkFieldsOf(r)) {
        if (f.role != LinkRole::End && f.role != LinkRole::Base) continue;
        const VsfRecord* slot = f.slot == 0 ? r : (n + f.slot < slotsInUse_ ? Slot(n + f.slot) : nullptr);
        if (!slot || (f.slot > 0 && slot != r + f.slot)) continue;
        const uint32_t w = slot->U32At(f.offset);
        if (w >= 1 && w < kSlotBytes) NoteLink(d.header, n);
      }
      ends.clear();
      EachLink(r, [&](VsfRecord* slot, int offset, LinkRole role) {
        const uint32_t w = slot->U32At(offset);
        const int64_t t = w / kSlotBytes;
        if (t >= n && t < n + step) {
          NoteLink(d.self, n);
          return;
        }
        if (t >= slotsInUse_) {
          NoteLink(d.pastEnd, n);
          namedFree_.push_back(int(t));
          return;
        }
        if (!holdsRecord(t)) {
          NoteLink(d.emptySlot, n);
          namedFree_.push_back(int(t));
          return;
        }
        if (role != LinkRole::End) return;
        const int code = OwnEndCode(r, int(slot - r), offset);
        VsfRecord* target = Slot(t);
        if (code < 0 || target->Layer() != r->Layer()) return;
        ends.push_back({code, w});
        if (!NamedBack(r, n, code, target, w)) NoteLink(d.oneSided, n);
      });
      // Rings of two or three records: two ends of this record naming one record, or two records
      // that its ends name naming each other; told when one of those links joins no real joint.
      for (size_t i = 0; i < ends.size(); ++i)
        for (size_t j = i + 1; j < ends.size(); ++j) {
          VsfRecord* x = Slot(ends[i].word / kSlotBytes);
          VsfRecord* y = Slot(ends[j].word / kSlotBytes);
          bool ring = false;
          bool real = joined(r, ends[i].code, x, ends[i].word) && joined(r, ends[j].code, y, ends[j].word);
          if (x == y) {
            ring = true;
          } else {
            EachLink(x, [&](VsfRecord* slot, int offset, LinkRole role) {
              const uint32_t w = slot->U32At(offset);
              if (role != LinkRole::End || Slot(w / kSlotBytes) != y) return;
              const int code = OwnEndCode(x, int(slot - x), offset);
              if (code < 0) return;
              ring = true;
              if (!joined(x, code, y, w)) real = false;
            });
          }
          if (ring && !real) NoteLink(d.ring, n);
        }
    }
    n += step;
  }
  for (std::vector<int>* v : {&d.emptySlot.records, &d.pastEnd.records, &d.self.records, &d.header.records,
                              &d.ring.records, &d.oneSided.records, &d.headerKind, &d.oneSlotTurnouts})
    SortRecords(*v);
  d.ring.words = int(d.ring.records.size());
  std::sort(namedFree_.begin(), namedFree_.end());
  namedFree_.erase(std::unique(namedFree_.begin(), namedFree_.end()), namedFree_.end());
  if (!d.Any()) return;
  std::string text(std::string_view("Plik jest uszkodzony."_cp));
  if (d.emptySlot.Any() || d.pastEnd.Any()) {
    LoadDamage::Links none = d.emptySlot;
    none.words += d.pastEnd.words;
    none.records.insert(none.records.end(), d.pastEnd.records.begin(), d.pastEnd.records.end());
    SortRecords(none.records);
    text += std::string(" Łącza do slotów bez rekordu: "_cp) + LinksText(none);
    if (d.pastEnd.Any()) text += std::string(", w tym za końcem pliku: "_cp) + std::to_string(d.pastEnd.words);
    text += std::string("; tych slotów nie zajmą nowe rekordy."_cp);
  }
  if (d.self.Any()) text += std::string(" Łącza rekordów do nich samych: "_cp) + LinksText(d.self) + ".";
  if (d.header.Any()) text += std::string(" Łącza do slotu nagłówka: "_cp) + LinksText(d.header) + ".";
  if (d.ring.Any())
    text += std::string(" Łącza zamknięte w pierścień dwóch lub trzech rekordów bez złącza: "_cp) +
            SlotList(d.ring.records) + ".";
  if (d.oneSided.Any())
    text += std::string(" Złącza połączone tylko z jednej strony: "_cp) + LinksText(d.oneSided) + ".";
  if (!d.cut.empty())
    text += std::string(" Rekordy ucięte na końcu pliku: "_cp) + SlotList(d.cut) +
            std::string(" (ich brakujących slotów nie zajmą nowe rekordy)."_cp);
  if (d.partialSlotBytes > 0)
    text += std::string(" Plik kończy się niepełnym slotem nr "_cp) + std::to_string(tailSlot_) + " (" +
            std::to_string(d.partialSlotBytes) + " z " + std::to_string(kSlotBytes) +
            (tail_.empty() ? std::string(" bajtów; uaktualniony plik zapisze się bez nich)."_cp)
                           : std::string(" bajtów; zapis zachowa te bajty, slotu nie zajmą nowe rekordy)."_cp));
  if (!d.wrongCount.empty() || !d.unknownKind.empty() || !d.wrongLinkKind.empty() || !d.headerKind.empty()) {
    text += std::string(" Rekordy niepotwierdzone przy wczytaniu:"_cp);
    const char* sep = " ";
    auto part = [&](const std::vector<int>& v, std::string_view what) {
      if (v.empty()) return;
      text += sep + std::string(what) + SlotList(v);
      sep = "; ";
    };
    part(d.wrongCount, "z błędną liczbą slotów: "_cp);
    part(d.unknownKind, "nieznanego rodzaju: "_cp);
    part(d.wrongLinkKind, "z łączem końca do rekordu innego rodzaju: "_cp);
    part(d.headerKind, "rodzaju nagłówka w środku pliku (zachowane): "_cp);
    text += std::string(". Zapis zachowa je bez zmian; żadne polecenie ich nie zmieni ani nie skopiuje, a ich slotów "
                        "i slotów, które wskazują ich łącza, nie zajmą nowe rekordy."_cp);
  }
  if (!d.oneSlotTurnouts.empty())
    text += std::string(" Rozjazdy bez slotu odgałęzienia: "_cp) + SlotList(d.oneSlotTurnouts) + ".";
  if (!d.repaired.empty())
    text += std::string(" Rekordy poprawione przy wczytaniu (zapis zapisze je poprawione): "_cp) +
            SlotList(d.repaired) + ".";
  if (!d.freeRunCut.empty())
    text += std::string(" Wolne sloty liczące za sobą rekordy lub sloty za końcem pliku (liczba slotów skrócona do "
                        "pierwszego rekordu lub końca pliku; zapis zapisze ją skróconą): "_cp) +
            SlotList(d.freeRunCut) + ".";
  loadNotice_ = std::move(text);
}

VsfLoad BinManager::LoadFromBytes(const void* data, size_t size, std::string* error) {
  int64_t slots = int64_t(size / kSlotBytes);
  if (slots < 1) {
    if (error) *error = "To nie jest plik VSF (plik jest za krótki)"_cp;
    return VsfLoad::Failed;
  }
  if (slots > kMaxFileSlots) {
    if (error) *error = "Plik VSF jest za duży"_cp;
    return VsfLoad::Failed;
  }
  if (!CheckVsfHeader(static_cast<const VsfHeader*>(data), error)) return VsfLoad::Failed;
  int first = RoundUpToBlock(slots + 512);  // 512 to 1023 spare slots behind the file
  VsfRecord* block = NewLoadBlock(first, error);
  if (!block) return VsfLoad::Failed;
  std::memcpy(static_cast<void*>(block), data, size_t(slots) * kSlotBytes);
  const size_t whole = size_t(slots) * kSlotBytes;
  Adopt(block, first, int(slots), std::string(static_cast<const char*>(data) + whole, size - whole));
  return VsfLoad::Loaded;
}

VsfLoad BinManager::LoadFromFile(const std::filesystem::path& file, std::string* error) {
  int fd = plat::OpenPlainFileForReading(file).Release();
  if (fd < 0) {
    if (errno == ENOENT) return VsfLoad::Missing;
    // A folder, FIFO, socket or device in the store's place is no store, as before the opening
    // refused it.
    if ((errno == ENODEV || errno == EISDIR) && error) {
      *error = "To nie jest plik VSF: " + plat::ShownPathName(file);
      return VsfLoad::Failed;
    }
    if (error)
      *error = std::string("Nie można otworzyć pliku "_cp) + plat::ShownPathName(file) + ": " +
               plat::SystemErrorText(errno);
    return VsfLoad::Failed;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "To nie jest plik VSF: " + plat::ShownPathName(file);
    return VsfLoad::Failed;
  }
  int64_t slots = int64_t(st.st_size) / kSlotBytes;
  if (slots < 1) {
    if (error) *error = "To nie jest plik VSF (plik jest za krótki)"_cp;
    return VsfLoad::Failed;
  }
  if (slots > kMaxFileSlots) {
    if (error) *error = "Plik VSF jest za duży"_cp;
    return VsfLoad::Failed;
  }
  // Read straight into the block the store will keep.
  int first = RoundUpToBlock(slots + 512);
  VsfRecord* block = NewLoadBlock(first, error);
  if (!block) return VsfLoad::Failed;
  // The whole slots and a partial one behind them (read into the spare slots, kept apart).
  size_t want = size_t(slots) * kSlotBytes + size_t(st.st_size) % kSlotBytes, got = 0;
  auto* dst = reinterpret_cast<char*>(block);
  while (got < want) {
    ssize_t n = ::read(fd, dst + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error)
        *error = std::string("Nie można odczytać pliku "_cp) + plat::ShownPathName(file) + ": " +
                 plat::SystemErrorText(errno);
      FreeBlock(block);
      return VsfLoad::Failed;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  slots = int64_t(got / kSlotBytes);  // a file cut short while reading keeps its whole slots
  if (slots < 1 || !CheckVsfHeader(AsHeader(block), error)) {
    if (slots < 1 && error) *error = "To nie jest plik VSF (plik jest za krótki)"_cp;
    FreeBlock(block);
    return VsfLoad::Failed;
  }
  const size_t whole = size_t(slots) * kSlotBytes;
  std::string tail(dst + whole, got - whole);
  std::memset(dst + whole, 0, got - whole);  // the spare slots stay zero
  Adopt(block, first, int(slots), std::move(tail));
  return VsfLoad::Loaded;
}

void BinManager::CopyShiftedFrom(const BinManager& other) {
  EnsureBlock0();
  int n = other.SlotCount();
  for (int s = 1; s < n; ++s) {
    // Slots are copied into whatever slot numbers follow; the caller sized this store for them.
    if (slotsInUse_ <= s + 1) {
      int b, i;
      Locate(s + 1, b, i);
      if (b >= int(blocks_.size()) || !blocks_[b]) InstallBlock(b, NewBlock(size_t(BlockSize(b))));
    }
    VsfRecord* dst = SlotAt(s + 1);
    const VsfRecord* src = other.SlotAt(s);
    if (dst && src) std::memcpy(static_cast<void*>(dst), src, kSlotBytes);
  }
  if (n > 1) slotsInUse_ += n - 1;
}

// ---- free functions on CurrentStore ----

VsfRecord* CreateRecord(uint16_t kind, int slots, bool reuse) {
  return CurrentStore ? CurrentStore->Allocate(kind, slots, reuse) : nullptr;
}

VsfHeader* CurrentHeader() { return CurrentStore ? CurrentStore->Header() : nullptr; }

uint32_t IdOfPointer(const void* address) { return CurrentStore ? CurrentStore->IdOfAddress(address) : 0; }

void ClearSlot(VsfRecord* slot) {
  if (!slot) return;
  if (CurrentStore) CurrentStore->ResetHints();
  std::memset(static_cast<void*>(slot), 0, kSlotBytes);
}

int RecordCount() { return CurrentStore ? CurrentStore->SlotCount() : 0; }

VsfRecord* SecondSlot(VsfRecord* r) { return r && r->count >= 2 ? UncountedSlotBehind(r) : nullptr; }

VsfRecord* UncountedSlotBehind(VsfRecord* r) {
  if (!r) return nullptr;
  // The ID is found once: the store that holds r answers from it.
  uint32_t id = 0;
  auto holds = [r, &id](const BinManager* s) {
    if (!s) return false;
    id = s->IdOfAddress(r);
    return id != 0 || static_cast<const void*>(r) == static_cast<const void*>(s->Header());
  };
  if (holds(CurrentStore)) return CurrentStore->UncountedSlotBehindId(id);
  for (const BinManager* s : LiveStores())
    if (holds(s)) return s->UncountedSlotBehindId(id);
  return r + 1;
}

VsfRecord* BranchSlot(const VsfRecord* r) {
  return r && r->count >= 2 ? SecondSlot(const_cast<VsfRecord*>(r)) : nullptr;
}

VsfRecord* NameRecordOf(const VsfRecord* r) {
  if (!r) return nullptr;
  if (r->Layer() == 0x70 && (r->nameLink & 0x80000000u)) return nullptr;
  return RecordById(r->nameLink);
}

void RelocateRecordIds(VsfRecord* r, uint32_t delta) { RelocateLinks(r, delta); }

std::string CoordinateSystemName() {
  const VsfHeader* h = CurrentHeader();
  if (!h) return "PUWG1992";
  // A shorter name is padded with NULs, which no text file written from it may carry.
  const std::string_view field(h->coordinateSystem, 8);
  return std::string(field.substr(0, field.find('\0')));
}

// ---- joining of appended stores (the last part of every upgrade) ----

namespace {

}  // namespace

void JoinAppendedStores(BinManager& s) {
  VsfHeader* h = s.Header();
  if (!h) return;
  CurrentStoreScope keep;
  CurrentStore = &s;
  StoreOriginX = h->OriginEastKm() * 1000.0;
  StoreOriginY = h->OriginNorthKm() * 1000.0;
  uint32_t base = 0;
  int64_t dx = 0, dy = 0;
  auto shift = [&] {
    // Whole metres to units; a nonsense origin wraps instead of overflowing.
    ShiftRecordsBy(int(base / kSlotBytes) + 1, int32_t(uint32_t(uint64_t(dx * 8192))),
                   int32_t(uint32_t(uint64_t(dy * 8192))), true);
  };
  for (int n = 1; n < s.SlotCount();) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    int step = r->count > 0 ? r->count : 1;
    uint16_t kind = r->kind;
    if (kind == kKindBoundary && s.TakesAsAppendedHeader(n)) {
      const VsfHeader* b = AsHeader(r);
      if (std::memcmp(b->coordinateSystem, h->coordinateSystem, 8) == 0) {
        if (dx != 0 || dy != 0) shift();
        base = uint32_t(n) * kSlotBytes;
        dx = int64_t(b->OriginEastKm() * 1000.0 - StoreOriginX);
        dy = int64_t(b->OriginNorthKm() * 1000.0 - StoreOriginY);
      } else {
        base = uint32_t(n) * kSlotBytes;
        dx = dy = 0;
      }
      r->kind = kKindFree;
    } else if (base != 0) {
      if (kind == kKindStatistics)
        r->kind = kKindFree;
      else
        RelocateRecordIds(r, base);
    }
    n += step;
  }
  if (dx != 0 || dy != 0) shift();
}

}  // namespace store
