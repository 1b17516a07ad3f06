#include "scenery/Symclass.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "scenery/Symarena.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symregistry.h"

SymSceneryHooks SceneryHooks;
SymScenery* CurrentScenery = nullptr;

// Every statement object carries this base: the short sceneries are nearly all statements.
static_assert(sizeof(SymItem) <= 40);
// The flag word holds every flag symflag names.
static_assert(symflag::Inherited < (1u << 17) && symflag::ErrorMask < (1u << 17));

void* SymItem::operator new(std::size_t size) { return symarena::Allocate(size); }

void SymItem::operator delete(SymItem* item, std::destroying_delete_t, std::size_t size) {
  const bool fromChunk = item->marks_ & kFromChunk;
  item->~SymItem();
  symarena::Free(item, size, fromChunk);
}

void SymItem::operator delete(void* block, std::size_t size) {
  // A block whose object never reached SymItem's constructor is still unclaimed; otherwise the
  // base part was built (and has just been destroyed) and its mark still lies in the block.
  int fromChunk = symarena::Claim(block);
  if (fromChunk < 0) fromChunk = (static_cast<SymItem*>(block)->marks_ & kFromChunk) != 0;
  symarena::Free(block, size, fromChunk != 0);
}

// What few objects have: comment texts, lists beyond the usual ones, a line-break count too large
// for the object's field. Side blocks are shared by every thread (a threaded load makes remarks
// on its workers and a statement may die on any thread): the table is split into parts, each
// with its own lock, so that workers seldom wait on each other. Nodes stay where they are while
// the table grows, so a text handed out stays valid until its object dies.
struct SymItem::Side {
  std::string comment;
  std::string trailing;
  SymBuffer* source = nullptr;  // the object's chosen source (sourceMark_ kSourceChosen)
  uint64_t lists = 0;
  int32_t breaks = 0;
  uint32_t end = 0, read = 0;  // offsets of the span's end and of the read end, when far
  void* node = nullptr;         // SymPack::TreeNode
  Extra* extra = nullptr;       // owned

  Side() = default;
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  ~Side() { delete extra; }
};

namespace {

uint64_t MixAddress(const SymItem* item) {
  uint64_t key = reinterpret_cast<uintptr_t>(item);
  key ^= key >> 29;
  key *= 0xBF58476D1CE4E5B9ull;
  return key ^ (key >> 32);
}

// One part of the table: open addressing on the object's address (one cache miss to find or
// make an entry, where a node per entry costs several).
struct SidePart {
  struct Slot {
    const SymItem* item;  // null: free; kVacated: its entry was taken out
    SymItem::Side* side;
  };
  static inline const auto* const kVacated = reinterpret_cast<const SymItem*>(uintptr_t{1});

  std::mutex guard;
  std::vector<Slot> slots;  // a power of two in size, or empty
  size_t used = 0;          // slots not free (live and vacated)

  // The slot of `item`, or null.
  Slot* Find(const SymItem* item) {
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    for (size_t i = MixAddress(item) & mask;; i = (i + 1) & mask) {
      if (slots[i].item == item) return &slots[i];
      if (!slots[i].item) return nullptr;
    }
  }
  // The side block of `item`: the one it has, else `made` (which the part then owns).
  SymItem::Side* FindOrAdd(const SymItem* item, SymItem::Side* made) {
    if (Slot* slot = Find(item)) return slot->side;
    if ((used + 1) * 4 > slots.size() * 3) Regrow();
    const size_t mask = slots.size() - 1;
    size_t i = MixAddress(item) & mask;
    while (slots[i].item && slots[i].item != kVacated) i = (i + 1) & mask;
    used += !slots[i].item;
    slots[i] = {item, made};
    return made;
  }
  SymItem::Side* Take(const SymItem* item) {
    Slot* slot = Find(item);
    if (!slot) return nullptr;
    slot->item = kVacated;
    return slot->side;
  }
  void Regrow() {
    size_t live = 0;
    for (const Slot& s : slots) live += s.item && s.item != kVacated;
    size_t size = 64;
    while (size < 2 * (live + 1)) size *= 2;
    std::vector<Slot> old(size, Slot{nullptr, nullptr});
    old.swap(slots);
    used = live;
    const size_t mask = size - 1;
    for (const Slot& s : old) {
      if (!s.item || s.item == kVacated) continue;
      size_t i = MixAddress(s.item) & mask;
      while (slots[i].item) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
};

constexpr size_t kSideParts = 32;

// A reader builds a remark's text line by line: the side block touched last on this thread is
// kept at hand. Dropping any block moves the epoch on, so a block kept at hand is never taken for
// the block of a later object at the same address.
std::atomic<uint64_t> sideEpoch{0};
struct LastSide {
  const SymItem* item;
  SymItem::Side* side;
  uint64_t epoch;
};
constinit thread_local LastSide lastSide{};

void KeepAtHand(const SymItem* item, SymItem::Side* side, uint64_t epoch) { lastSide = {item, side, epoch}; }

SidePart& SidePartOf(const SymItem* item) {
  // Never destroyed: objects may die after main returns (thread-local chunks, static sceneries).
  static auto* parts = new SidePart[kSideParts];
  return parts[(MixAddress(item) >> 40) % kSideParts];
}

}  // namespace

SymItem::SymItem(SymPack* owner) : owner_(owner) {
  if (symarena::Claim(this) > 0) marks_ = kFromChunk;
  if (owner) flags = owner->flags & symflag::Inherited;
  if (CurrentScenery && SceneryHooks.itemCreated) SceneryHooks.itemCreated(*CurrentScenery);
}

SymItem::~SymItem() {
  // The tail is destroyed here one item at a time (each unlinked before it dies), so a list of any
  // length never nests destructors.
  while (next_) {
    SymItem* item = next_;
    next_ = item->next_;
    item->next_ = nullptr;
    delete item;
  }
  if (CurrentScenery && SceneryHooks.itemDestroyed)
    SceneryHooks.itemDestroyed(*CurrentScenery, *this, IndexLists());
  ForgetInExpansion(this);
  if (flags & symflag::OwnsSource) {
    SymBuffer* own = Source();
    sourceMark_ = kSourceNone;
    if (own && own != static_cast<const void*>(this)) delete own;
  }
  if (marks_ & kHasSide) {
    Side* side = nullptr;
    {
      SidePart& part = SidePartOf(this);
      std::lock_guard<std::mutex> lock(part.guard);
      sideEpoch.fetch_add(1, std::memory_order_relaxed);
      side = part.Take(this);
    }
    delete side;
  }
}

SymBuffer* SymItem::Source() const {
  switch (sourceMark_) {
    case kSourceOwners: {
      // Nearly always the owner is the buffer itself, which reads its own text; else mostly it
      // gives its children's buffer itself (an include its file, a copy of a text the file's).
      if (owner_ && owner_->sourceMark_ == kSourceSelf) return static_cast<SymBuffer*>(owner_);
      SymBuffer* buffer = nullptr;
      if (owner_ && owner_->OwnChildSource(buffer)) return buffer;
      return OwnersSource();
    }
    case kSourceNone:
      return nullptr;
    case kSourceSelf:
      return static_cast<SymBuffer*>(const_cast<SymItem*>(this));
    default:
      return ChosenSource();
  }
}

SymBuffer* SymItem::SideSource() const {
  const Side* side = FindSide();
  return side ? side->source : nullptr;
}

SymBuffer* SymItem::OwnersSourceWithin(int steps) const {
  // A loop up the owners, not a recursion: origin blocks nest as deep as the text makes them.
  const SymItem* item = this;
  for (;; --steps) {
    if (steps == 0) return kSourceTooFar;
    const SymItem* owner = item->owner_;
    if (!owner) return nullptr;
    // Only a buffer reads itself, and its children read from it: the usual owner is answered
    // without asking it.
    if (owner->sourceMark_ == kSourceSelf) return static_cast<SymBuffer*>(const_cast<SymItem*>(owner));
    SymBuffer* buffer = nullptr;
    if (owner->OwnChildSource(buffer)) return buffer;
    switch (owner->sourceMark_) {
      case kSourceOwners:
        item = owner;
        continue;
      case kSourceNone:
        return nullptr;
      default:
        return owner->ChosenSource();
    }
  }
}

SymBuffer* SymItem::ChildSource() const {
  SymBuffer* buffer = nullptr;
  return OwnChildSource(buffer) ? buffer : Source();
}

void SymItem::SetSource(SymBuffer* buffer) {
  // The usual call, for each statement read: the buffer is the owner, which reads itself.
  if (owner_ && owner_->sourceMark_ == kSourceSelf && buffer == static_cast<SymBuffer*>(owner_) &&
      buffer != static_cast<const void*>(this) && sourceMark_ != kSourceChosen) {
    sourceMark_ = kSourceOwners;
    return;
  }
  uint32_t mark = kSourceChosen;
  if (!buffer)
    mark = kSourceNone;
  else if (buffer == static_cast<const void*>(this))
    mark = kSourceSelf;
  else if (owner_ && owner_->sourceMark_ == kSourceSelf ? buffer == static_cast<SymBuffer*>(owner_)
                                                          : buffer == OwnersSourceWithin(kMostSourceSteps))
    mark = kSourceOwners;
  if (mark == kSourceChosen)
    MakeSide().source = buffer;
  else if (sourceMark_ == kSourceChosen)
    if (Side* side = FindSide()) side->source = nullptr;
  sourceMark_ = mark;
}

void SymItem::BeginReadIn(SymBuffer& buffer, bool inComment) {
  // The usual statement reads from the buffer that owns it, which reads itself: its source is
  // then its owner's (as SetSource finds, without the call).
  if (owner_ == static_cast<SymPack*>(&buffer) && owner_->sourceMark_ == kSourceSelf &&
      sourceMark_ != kSourceChosen && static_cast<SymItem*>(&buffer) != this)
    sourceMark_ = kSourceOwners;
  else
    SetSource(&buffer);
  if (line == 0) line = buffer.line;
  if (!spanBegin_) {
    // As SetSpanBeginIn, for a statement that has no span yet (nor its ends).
    if (!spanLength_ && !readLength_)
      spanBegin_ = OffsetIn(buffer, buffer.TokenStart());
    else
      SetSpanBeginIn(buffer, buffer.TokenStart());
  } else if (!SpanBeginIn(buffer)) {
    SetSpanBeginIn(buffer, buffer.TokenStart());
  }
  SetActive(!inComment);
}

void SymItem::KeepSource() {
  if (sourceMark_ != kSourceOwners) return;
  SymBuffer* buffer = OwnersSource();
  if (!buffer) {
    sourceMark_ = kSourceNone;
  } else if (buffer == static_cast<const void*>(this)) {
    sourceMark_ = kSourceSelf;
  } else {
    MakeSide().source = buffer;
    sourceMark_ = kSourceChosen;
  }
}

void SymItem::ChangeOwner(SymPack* owner) {
  if (sourceMark_ == kSourceOwners) {
    SymBuffer* had = nullptr;
    if (owner_ && owner_->sourceMark_ == kSourceSelf)
      had = static_cast<SymBuffer*>(owner_);
    else if (!owner_ || !owner_->OwnChildSource(had))
      had = OwnersSource();
    owner_ = owner;
    // The new owner nearly always answers at once (a buffer, or an include giving its file: the
    // statements of an included file move under the include); the walk up is asked otherwise.
    SymBuffer* now = nullptr;
    if (owner && owner->sourceMark_ == kSourceSelf)
      now = static_cast<SymBuffer*>(owner);
    else if (!owner || !owner->OwnChildSource(now))
      now = OwnersSourceWithin(kMostSourceSteps);
    if (had != now) SetSource(had);
  } else {
    owner_ = owner;
    // A buffer chosen that the new owners give anyway is theirs again.
    if (sourceMark_ == kSourceChosen) SetSource(ChosenSource());
  }
}

SymItem::Side& SymItem::MakeSide() {
  if (Side* side = FindSide()) return *side;
  auto made = std::make_unique<Side>();
  SidePart& part = SidePartOf(this);
  uint64_t epoch;
  {
    std::lock_guard<std::mutex> lock(part.guard);
    epoch = sideEpoch.load(std::memory_order_relaxed);
    Side* side = part.FindOrAdd(this, made.get());
    if (side == made.get()) made.release();
    KeepAtHand(this, side, epoch);
  }
  marks_ |= kHasSide;
  return *lastSide.side;
}

namespace {
// The side block of `item` from its part of the table, kept at hand (FindSide when the one at hand
// is another's).
[[gnu::noinline]] SymItem::Side* FindSideInTable(const SymItem* item) {
  SidePart& part = SidePartOf(item);
  std::lock_guard<std::mutex> lock(part.guard);
  const SidePart::Slot* slot = part.Find(item);
  if (!slot) return nullptr;
  KeepAtHand(item, slot->side, sideEpoch.load(std::memory_order_relaxed));
  return slot->side;
}
}  // namespace

// Short, to be inlined where it is asked: the block at hand answers most questions (a buffer's
// chosen source, asked for each statement read from it).
SymItem::Side* SymItem::FindSide() const {
  if (!(marks_ & kHasSide)) return nullptr;
  const LastSide& last = lastSide;
  if (last.item == this && last.epoch == sideEpoch.load(std::memory_order_acquire)) return last.side;
  return FindSideInTable(this);
}

namespace {
const std::string kNoText;
}  // namespace

std::string_view SymItem::Comment() const {
  std::string_view own;
  if (OwnComment(own)) return own;
  const Side* side = FindSide();
  return side ? std::string_view(side->comment) : std::string_view();
}

const std::string& SymItem::Trailing() const {
  const Side* side = FindSide();
  return side ? side->trailing : kNoText;
}

void SymItem::SetIndexList(int list) {
  if (list < 0 || list >= 64) return;
  if (listed_ == kNoList && list != static_cast<int>(kNoList)) {
    listed_ = static_cast<uint32_t>(list);
  } else if (static_cast<int>(listed_) != list) {
    if (list == symtype::File)
      marks_ |= kInFileList;
    else
      MakeSide().lists |= uint64_t{1} << list;
  }
}

uint64_t SymItem::IndexLists() const {
  uint64_t lists = listed_ != kNoList ? uint64_t{1} << listed_ : 0;
  if (marks_ & kInFileList) lists |= uint64_t{1} << symtype::File;
  if (!(marks_ & kHasSide)) return lists;  // asked of every item that dies: most have no side block
  if (const Side* side = FindSide()) lists |= side->lists;
  return lists;
}

void SymItem::AttachNode(void* node) {
  if (Side* side = node ? &MakeSide() : FindSide()) side->node = node;
}

void* SymItem::AttachedNode() const {
  const Side* side = FindSide();
  return side ? side->node : nullptr;
}

SymItem::Extra* SymItem::FindExtra() const {
  const Side* side = FindSide();
  return side ? side->extra : nullptr;
}

void SymItem::SetExtra(Extra* made) {
  Side* side = made ? &MakeSide() : FindSide();
  if (!side) return;
  delete side->extra;
  side->extra = made;
}

int SymItem::FarLineBreaks() const {
  const Side* side = FindSide();
  return side ? side->breaks : 0;
}

void SymItem::SetFarLineBreaks(int breaks) {
  MakeSide().breaks = breaks;
  lineBreaks_ = kFarBreaks;
}

void SymItem::SetSpanBegin(SymPos p) {
  // The ends are kept from the start: they are taken whole before it moves and kept anew.
  const uint32_t end = Unpack(spanLength_, kFarEnd), read = Unpack(readLength_, kFarRead);
  spanBegin_ = OffsetOf(p);
  spanLength_ = Pack(end, kFarEnd);
  readLength_ = Pack(read, kFarRead);
}

void SymItem::SetSpanBeginIn(const SymBuffer& source, SymPos p) {
  // As SetSpanBegin. Most statements have neither end yet when their start is set.
  if (!spanLength_ && !readLength_) {
    spanBegin_ = OffsetIn(source, p);
    return;
  }
  const uint32_t end = Unpack(spanLength_, kFarEnd), read = Unpack(readLength_, kFarRead);
  spanBegin_ = OffsetIn(source, p);
  spanLength_ = Pack(end, kFarEnd);
  readLength_ = Pack(read, kFarRead);
}

uint16_t SymItem::PackFar(uint32_t offset, Far which) {
  Side& side = MakeSide();
  (which == kFarEnd ? side.end : side.read) = offset;
  return kFarLength;
}

uint32_t SymItem::FarOffset(Far which) const {
  const Side* side = FindSide();
  return side ? (which == kFarEnd ? side->end : side->read) : 0;
}

// A position outside the source's text (or one that a replaced text no longer holds) reads as
// none rather than as a pointer into freed or foreign bytes.
namespace {
// Source(), with its usual case taken here: asked for every span and offset of every statement.
inline const SymBuffer* SourceOf(const SymItem& item) {
  return item.ReadsOwnerAsBuffer() ? static_cast<const SymBuffer*>(item.Owner()) : item.Source();
}
}  // namespace

bool SymItem::SpanText(SymPos& begin, SymPos& end) const {
  const SymBuffer* source = SourceOf(*this);
  if (!source || spanBegin_ == 0 || spanBegin_ - 1 > source->TextSize()) return false;
  begin = source->TextBegin() + (spanBegin_ - 1);
  end = source->TextEnd();
  return true;
}

SymPos SymItem::At(uint32_t offset) const {
  if (!offset) return nullptr;
  const SymBuffer* source = SourceOf(*this);
  return source ? AtIn(*source, offset) : nullptr;
}

uint32_t SymItem::OffsetOf(SymPos p) const {
  if (!p) return 0;
  const SymBuffer* source = SourceOf(*this);
  return source ? OffsetIn(*source, p) : 0;
}


std::string& SymItem::MutableComment() {
  if (std::string* home = EditOwnComment()) return *home;
  return MakeSide().comment;
}

std::string& SymItem::MutableTrailing() { return MakeSide().trailing; }

// An empty text makes no block: an item without notes reads the same as one with empty notes.
void SymItem::SetComment(std::string text) {
  if (std::string* home = EditOwnComment()) {
    *home = std::move(text);
    return;
  }
  if (Side* side = text.empty() ? FindSide() : &MakeSide()) side->comment = std::move(text);
}

void SymItem::SetTrailing(std::string text) {
  // Most statements have no trailing text and no side block: nothing to look up.
  if (text.empty() && !(marks_ & kHasSide)) return;
  if (Side* side = text.empty() ? FindSide() : &MakeSide()) side->trailing = std::move(text);
}

void SymItem::Origin(SymPoint& p) {
  // A loop, not a recursion: blocks may nest as deep as the text makes them.
  p.Clear();
  for (const SymItem* item = this; item; item = item->owner_) {
    if (SymPoint o; item->OriginOffset(o)) p.Add(o);
    if (!(item->flags & symflag::InOrigin)) break;
  }
}

std::string SymItem::FileName() const {
  const SymBuffer* source = Source();
  if (!source || source == static_cast<const void*>(this)) return "none";
  return source->FileName();
}

std::string SymItem::OwnerName() const {
  if (!owner_) return "Scenery";
  const SymBuffer* source = owner_->Source();
  if (!source) return "unknown";
  return source->FileName();
}

bool SymItem::TakeCommentLine(SymBuffer&, std::string_view, SymPos&, SymItem*&) { return false; }

int SymItem::TextLength() const {
  const SymPos begin = SpanBegin(), end = SpanEnd();
  if (begin && end && end > begin) return static_cast<int>(end - begin);
  return 0;
}

std::string_view SymItem::SourceSpan() const {
  const int n = TextLength();
  return n > 0 ? std::string_view(SpanBegin(), static_cast<size_t>(n)) : std::string_view();
}

void SymItem::WriteRest(SymStream& out, int fewest) const {
  const int lineBreaks = LineBreaks();
  const int breaks = lineBreaks > fewest ? lineBreaks : fewest;
  const SymPos readEnd = ReadEnd(), textEnd = SpanEnd();
  if (!readEnd || !textEnd || readEnd < SpanBegin() || readEnd >= textEnd) {
    for (int i = 0; i < breaks; ++i) out.Write("\r\n");
    return;
  }
  const std::string_view rest(readEnd, static_cast<size_t>(textEnd - readEnd));
  size_t blank = 0;
  int feeds = 0;
  while (blank < rest.size() && (static_cast<unsigned char>(rest[blank]) <= 32 || rest[blank] == ';'))
    feeds += rest[blank++] == '\n';
  // The blanks as read, unless a tool set other line breaks (SetState). An include file's reader
  // may stop past the "\r" of the line end after the closing word: it goes out with its "\n".
  if (feeds == lineBreaks) {
    if (rest.front() == '\n' && readEnd > SpanBegin() && readEnd[-1] == '\r') out.Write("\r");
    out.Write(rest);
    return;
  }
  for (int i = 0; i < breaks; ++i) out.Write("\r\n");
  out.Write(rest.substr(blank));
}

void SymItem::SetState(int breaks) {
  SetLineBreaks(breaks);
  MarkModified();
}

void SymItem::MarkModified() {
  flags |= symflag::Modified;
  SymBuffer* source = Source();
  if (source && source != static_cast<const void*>(this)) source->flags |= symflag::Modified;
}

void SymItem::MarkConverted() {
  MarkModified();
  flags &= ~symflag::Active;
  flags |= symflag::Converted;
}

void SymItem::AddComment(std::string_view text) {
  std::string t;
  if (text.substr(0, 2) != "//") t = "//";
  t += text;
  if (Comment().empty()) {
    SetComment(std::move(t));
  } else {
    if (Comment().find(t) != std::string::npos) return;
    std::string& comment = MutableComment();
    comment += "\r\n";
    comment += t;
  }
  MarkModified();
}

SymItem* SymItem::Detach() {
  SymItem* n = next_;
  next_ = nullptr;
  return n;
}

SymItem* SymItem::UnlinkNext() {
  SymItem* n = next_;
  if (!n) return nullptr;
  next_ = n->next_;
  n->next_ = nullptr;
  return n;
}

void SymItem::DeleteFollowing() {
  SymItem* n = next_;
  next_ = nullptr;
  delete n;  // its destructor takes the rest of the chain without recursion
}

SymItem* SymItem::Last() {
  SymItem* p = this;
  while (p->next_) p = p->next_;
  return p;
}

SymItem* SymItem::AppendToChain(SymItem* item) {
  if (!item) return nullptr;
  SymItem* last = Last();
  last->next_ = item;
  item->SetOwner(last->owner_);
  return item;
}

void SymItem::InsertChain(SymItem* start, SymItem* chain, SymItem* before) {
  if (!start || !chain) return;
  SymItem* p = start;
  if (before) {
    while (p->next_ && p->next_ != before) p = p->next_;
  }
  SymItem* follower = p->next_;
  p->next_ = chain;
  chain->Last()->next_ = follower;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A child that destroys the buffer its list was read from (SymPack::TakeChildren) hands that duty
// to a statement of the list still reading from the same text when it leaves the list; otherwise
// deleting it would free the text under the statements that remain.
void PassSourceOwnership(SymItem& leaving, SymItem* list) {
  if (!(leaving.flags & symflag::OwnsSource)) return;
  SymBuffer* source = leaving.Source();
  if (!source) return;
  for (SymItem* c = list; c; c = c->Next()) {
    if (c != &leaving && c != source && c->Source() == source) {
      c->flags |= symflag::OwnsSource;
      leaving.flags &= ~symflag::OwnsSource;
      return;
    }
  }
}

}  // namespace

SymPack::SymPack(SymPack* owner) : SymItem(owner) {}

SymPack::~SymPack() { SymPack::Clear(); }

int SymPack::ExpandIncludes(uint8_t flag) {
  ExpandIncludesFrom(*this, flag);
  return 0;
}

int SymPack::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  ParseBody(*buffer, pos, inComment);
  return 0;
}

bool SymPack::ParseBody(SymBuffer& buffer, SymPos& pos, bool inComment) {
  // Every text is read through here (a scenery's files, includes expanded at once, worker parses).
  const symarena::Scope fromChunks;
  if (SymBodyParser parser = StatementParser()) return parser(*this, buffer, pos, inComment);
  return true;
}

void SymOneLineStream::Finish() {
  if (text_.empty()) return;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t end = text_.size();
  while (end > 0 && blank(text_[end - 1])) --end;
  std::string line;
  line.reserve(text_.size());
  for (size_t i = 0; i < end;) {
    if (!blank(text_[i])) {
      line.push_back(text_[i++]);
      continue;
    }
    const size_t b = i;
    bool breaks = false;
    while (i < end && blank(text_[i])) breaks |= text_[i++] == '\n';
    if (breaks)
      line.push_back(' ');
    else
      line.append(text_, b, i - b);
  }
  line.append(text_, end, std::string::npos);
  out_.Write(line);
  text_.clear();
}

bool HidesNextOnItsLine(const SymItem* item) {
  return item && item->TypeId() == symtype::Remark && item->LineBreaks() == 0 && item->Comment() == "//$r ";
}

void WriteItemAfter(SymStream& out, const SymItem& item, const SymItem* before) {
  if (HidesNextOnItsLine(before) && item.IsModified()) {
    SymOneLineStream line(out);
    item.WriteTo(line);
    return;
  }
  item.WriteTo(out);
}

void SymPack::WriteChildren(SymStream& out) const {
  const SymItem* before = nullptr;
  for (const SymItem* c = firstChild; c; before = c, c = c->Next()) WriteItemAfter(out, *c, before);
}

void SymPack::WriteChildrenFiltered(SymStream& out, int filter) const {
  const SymItem* before = nullptr;
  for (const SymItem* c = firstChild; c; before = c, c = c->Next()) {
    const uint8_t t = c->TypeId();
    if (t == symtype::Time && (filter & 2)) continue;
    if (t == symtype::Sky && (filter & 8)) continue;
    WriteItemAfter(out, *c, before);
  }
}

namespace {

// The children of `item` taken out of it (null when it has none).
SymItem* TakeChildrenOut(SymItem* item) {
  if (!item->FirstChild()) return nullptr;
  SymPack* pack = item->AsPack();
  if (!pack) return nullptr;
  SymItem* children = pack->firstChild;
  pack->firstChild = nullptr;
  pack->appendHint = nullptr;
  return children;
}

}  // namespace

void SymPack::Clear() {
  SymItem* first = firstChild;
  firstChild = nullptr;
  appendHint = nullptr;
  if (!first) return;
  // Every item lets go of its links while all of them still stand (see CutLinks).
  {
    std::vector<SymItem*> chains{first};
    while (!chains.empty()) {
      SymItem* c = chains.back();
      chains.pop_back();
      for (; c; c = c->Next()) {
        c->CutLinks();
        if (c->FirstChild())
          if (SymPack* pack = c->AsPack()) chains.push_back(pack->firstChild);
      }
    }
  }
  // Items go in the order their destructors would take them (an item's children, then the items
  // after it, then the item itself), but the packs being taken down wait on this list instead of
  // in nested destructors, so any depth costs no stack.
  enum class Stage : uint8_t { Chain, Followers, Delete };
  struct Step {
    SymItem* item;
    Stage stage;
  };
  std::vector<Step> steps{{first, Stage::Chain}};
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    SymItem* item = step.item;
    switch (step.stage) {
      case Stage::Chain: {
        SymItem* followers = item->Detach();
        steps.push_back({item, Stage::Delete});
        if (followers) steps.push_back({followers, Stage::Followers});
        if (SymItem* children = TakeChildrenOut(item)) steps.push_back({children, Stage::Chain});
        break;
      }
      case Stage::Followers: {
        SymItem* rest = item->Detach();
        if (rest) steps.push_back({rest, Stage::Followers});
        steps.push_back({item, Stage::Delete});
        if (SymItem* children = TakeChildrenOut(item)) steps.push_back({children, Stage::Chain});
        break;
      }
      case Stage::Delete:
        delete item;
        break;
    }
  }
}

void SymPack::TakeChildrenFrom(SymPack& other) {
  if (&other == this) return;
  Clear();
  firstChild = other.firstChild;
  other.firstChild = nullptr;
  other.appendHint = nullptr;
  for (SymItem* c = firstChild; c; c = c->Next()) c->SetOwner(this);
  MarkModified();
}

void SymPack::Append(SymItem* item) {
  MarkModified();
  if (!item) return;
  if (!firstChild)
    firstChild = item;
  else
    firstChild->AppendToChain(item);
}

bool SymPack::Load(bool parse) {
  SymBuffer* source = Source();
  if (source && source != static_cast<const void*>(this) && source->HasText()) {
    SymPos p = source->TextBegin();
    line = 1;
    if (parse) ParseBody(*source, p, false);
  }
  return true;
}

int SymPack::SortPassByX(int typeId) {
  int count = 0;
  SymItem* p = firstChild;
  auto nextTyped = [typeId](SymItem* from, SymItem*& before) -> SymItem* {
    before = from;
    for (SymItem* q = from->Next(); q; q = q->Next()) {
      if (q->TypeId() == typeId) return q;
      before = q;
    }
    return nullptr;
  };
  // A typed head has no item before it to relink: it is compared here, every later one below.
  if (p && p->TypeId() == typeId) {
    SymItem* x = nullptr;
    if (SymItem* b = nextTyped(p, x)) {
      SymItem* y = nullptr;
      SymItem* c = nextTyped(b, y);
      if (p->FirstPointX() > b->FirstPointX()) {
        // A..X, B..Y, C  becomes  B..Y, A..X, C
        firstChild = b;
        x->SetNext(c);
        y->SetNext(p);
        ++count;
        p = c;
      }
    }
  }
  while (p) {
    SymItem* a = p->Next();
    if (!a || a->TypeId() != typeId) {
      p = p->Next();
      continue;
    }
    SymItem* x = nullptr;
    SymItem* b = nextTyped(a, x);
    if (!b) break;
    SymItem* y = nullptr;
    SymItem* c = nextTyped(b, y);
    if (a->FirstPointX() > b->FirstPointX()) {
      // p, A..X, B..Y, C  becomes  p, B..Y, A..X, C
      p->SetNext(b);
      x->SetNext(c);
      y->SetNext(a);
      ++count;
      p = c;  // the pass goes on after C, so C is not compared with A again
      continue;
    }
    p = p->Next();
  }
  return count;
}

void SymPack::Insert(SymItem* item, SymItem* before) {
  if (!item) return;
  if (!firstChild || before == firstChild) {
    item->Last()->SetNext(firstChild);
    firstChild = item;
  } else if (before) {
    SymItem::InsertChain(firstChild, item, before);
  } else {
    firstChild->AppendToChain(item);
  }
  MarkModified();
}

SymItem* SymPack::Remove(SymItem* child) {
  if (!firstChild) return nullptr;
  MarkModified();
  if (!child) return nullptr;
  if (child == firstChild) {
    firstChild = child->Detach();
  } else {
    SymItem* p = firstChild;
    while (p->Next() && p->Next() != child) p = p->Next();
    if (!p->Next()) return child;  // not in the list: the list stays as it was
    p->UnlinkNext();
  }
  if (appendHint == child) appendHint = nullptr;
  child->KeepSource();
  PassSourceOwnership(*child, firstChild);
  return child;
}

SymItem* SymPack::Delete(SymItem* child) {
  if (!firstChild || !child) return nullptr;
  SymItem* result = nullptr;
  if (child == firstChild) {
    firstChild = child->Detach();
    result = firstChild;
  } else {
    SymItem* p = firstChild;
    while (p->Next() && p->Next() != child) p = p->Next();
    if (!p->Next()) return nullptr;
    p->UnlinkNext();
    result = p->Next();
  }
  if (appendHint == child) appendHint = nullptr;
  PassSourceOwnership(*child, firstChild);
  delete child;
  MarkModified();
  return result;
}

void SymPack::AppendChildrenOf(SymPack& other) {
  MarkModified();
  if (&other == this || !other.firstChild) return;
  SymItem* first = other.firstChild;
  other.firstChild = nullptr;
  other.appendHint = nullptr;
  if (!firstChild)
    firstChild = first;
  else
    (appendHint ? appendHint : firstChild)->Last()->SetNext(first);
  first->SetOwner(this);
  appendHint = first;
}

SymItem* SymPack::TakeChildren() {
  SymItem* first = firstChild;
  if (!first) return nullptr;
  firstChild = nullptr;
  appendHint = nullptr;
  // The statements taken still name this pack their owner, which may go before them.
  for (SymItem* c = first; c; c = c->Next()) c->KeepSource();
  first->flags |= symflag::OwnsSource;
  MarkModified();
  return first;
}

SymItem* SymPack::LastChild() const { return firstChild ? firstChild->Last() : nullptr; }

int SymPack::ChildCount() const {
  int n = 0;
  for (SymItem* c = firstChild; c; c = c->Next()) ++n;
  return n;
}

std::string_view KeywordAt(std::string_view list, int index) {
  if (index < 0 || list.empty()) return "ERROR";
  size_t start = 1;  // after the leading ';'
  for (int i = 0; i < index; ++i) {
    const size_t semi = list.find(';', start);
    if (semi == std::string_view::npos) return "ERROR";
    start = semi + 1;
  }
  const size_t end = list.find(';', start);
  if (end == std::string_view::npos || start >= list.size()) return "ERROR";
  return list.substr(start, end - start);
}
