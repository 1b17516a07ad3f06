#pragma once
// Statements of a text scenery: SymItem, the base of every statement, and SymPack, a statement
// that owns an ordered list of child statements (files, expanded includes, train sets, origin
// blocks). Items of one list are chained through their next link; an item owns the items that
// follow it, so a pack owns its children through its first child.
//
// The loaded scenery (SymScenery, Symscenery.h) is not defined here. Items only need three of its
// services: counting statements alive, dropping a destroyed statement from its per-type index and
// finding referenced files. It installs them in `SymSceneryHooks`; `CurrentScenery` (defined in
// Symclass.cpp) points at the scenery being worked on, or is null.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "scenery/Sympoint.h"

class SymItem;
class SymPack;
class SymBuffer;
class SymScenery;  // Symscenery.h
struct SymField;   // Symschema.h

// A reading position inside a buffer's text (SymBuffer keeps the bytes; positions stay valid as
// long as the buffer's text is not replaced).
using SymPos = const char*;

// Flag bits of SymItem::flags.
namespace symflag {
constexpr uint32_t ErrorMask = 0xFF;      // low byte: error or check code
constexpr uint32_t Active = 0x100;        // live text; clear when read inside a "//" comment
constexpr uint32_t Modified = 0x200;      // rebuild from the fields instead of copying the span
constexpr uint32_t OwnsSource = 0x400;    // destroys its source buffer with itself
// The moved set ("Przesuwane"): tools limited to the entries added to the group act on these.
constexpr uint32_t Moved = 0x1000;
constexpr uint32_t Converted = 0x2000;    // writes nothing
constexpr uint32_t InOrigin = 0x4000;     // stands in an "origin" block
constexpr uint32_t InTrainSet = 0x10000;  // stands in a "trainset" block
constexpr uint32_t Inherited = 0x1C000;   // taken over from the owner at construction
}  // namespace symflag

// Type ids (SymItem::TypeId). Ids 0..38 select the per-type lists of a loaded scenery.
namespace symtype {
enum : uint8_t {
  Item = 0,
  Pack = 1,
  File = 2,
  Remark = 3,
  Scenery = 4,
  Error = 5,
  Node = 5,
  Track = 6,
  Traction = 7,
  PowerSource = 8,
  Dynamic = 9,
  Model = 10,
  Terrain = 11,
  Triangles = 12,
  TriangleStrip = 13,
  TriangleFan = 14,
  Lines = 15,
  LineStrip = 16,
  LineLoop = 17,
  MemCell = 18,
  EventLauncher = 19,
  Sound = 20,
  Event = 21,
  TrainSet = 22,
  Include = 23,
  Origin = 24,
  Rotate = 25,
  Description = 26,
  Camera = 27,
  Time = 28,
  Sky = 29,
  FirstInit = 30,
  Config = 31,
  Unknown = 32,
  IncludeFile = 33,
  Texture = 34,
  ModelFile = 35,
  TextFile = 36,
  SoundFile = 37,
  VehicleFile = 38,
  Atmo = 0x80,
  Light = 0x81,
};
constexpr int ListCount = 39;
}  // namespace symtype

// Where statements are written: the file writer of the loaded scenery, or a text in memory.
class SymStream {
 public:
  virtual ~SymStream() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// A stream into a text.
class SymStringStream : public SymStream {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// A statement that a "//$r" remark hides on its own line: what it writes goes out on that one
// line, its inner line breaks turned into blanks and the line ends after it kept. The simulator
// reads the whole line as a comment; a statement rebuilt over several lines would leave all but
// the first of them live.
class SymOneLineStream : public SymStream {
 public:
  explicit SymOneLineStream(SymStream& out) : out_(out) {}
  ~SymOneLineStream() override { Finish(); }
  void Write(std::string_view bytes) override { text_.append(bytes); }
  void Finish();

 private:
  SymStream& out_;
  std::string text_;
};

class SymItem;
// Whether `item` is a "//$r" remark with the statement after it on the same line.
bool HidesNextOnItsLine(const SymItem* item);
// `item`'s text after `before` (the item written just before it, or null): on one line when
// `before` hides it and it was changed (unchanged it writes the bytes it was read from).
void WriteItemAfter(SymStream& out, const SymItem& item, const SymItem* before);

// Services of the loaded scenery that items call; Symscenery.cpp installs them. Every hook may be
// null (nothing is counted, indexed or looked up then).
struct SymSceneryHooks {
  // A statement object was created / is being destroyed while `scenery` is current. The destroyed
  // item's type id can no longer be asked (its class part is gone): the hook gets the bit set of
  // the per-type lists the item was entered in (bit n: list n), however it got there.
  void (*itemCreated)(SymScenery& scenery) = nullptr;
  void (*itemDestroyed)(SymScenery& scenery, SymItem& item, uint64_t indexLists) = nullptr;
  // SymScenery::FindOrLoadFile: the file object of a referenced file (kind 33..38, or 4), or null.
  SymItem* (*findOrLoadFile)(SymScenery& scenery, SymItem* referrer, int kind, bool include,
                             std::string_view name) = nullptr;
};
extern SymSceneryHooks SceneryHooks;
extern SymScenery* CurrentScenery;

// Base of every statement. Virtual operations keep the order of the original slots; defaults as
// noted.
class SymItem {
 public:
  explicit SymItem(SymPack* owner);
  virtual ~SymItem();
  SymItem(const SymItem&) = delete;
  SymItem& operator=(const SymItem&) = delete;

  // Statements made while a text is parsed come from the parsing thread's chunks (Symarena.h),
  // the rest from plain memory. The object remembers which, so that deleting it, on any thread,
  // gives the block back where it came from. A class derived from SymItem must have SymItem as its
  // first base (the object's address is the block's).
  static void* operator new(std::size_t size);
  static void operator delete(SymItem* item, std::destroying_delete_t, std::size_t size);
  // Used only when a constructor throws.
  static void operator delete(void* block, std::size_t size);

  // --- state (public: readers, the parser and the tools set these directly; the small fields
  // stand together at the end so the object packs) ---

  // The buffer the statement was read from; null when built in memory. Nearly every statement
  // reads from the buffer its owners read their children from (the file, the scenery's own text,
  // the file of the include it stands in), so the object keeps no pointer for it: it keeps only
  // whether it reads from there, from nowhere, from itself (a buffer), or from a buffer of its
  // own choosing, which the side block then holds (a statement moved to another pack keeps the
  // buffer it was read from).
  SymBuffer* Source() const;
  // Whether the item reads the text of its owner and that owner is a buffer reading itself: then
  // Source() is the owner (the usual case, answered without a call).
  inline bool ReadsOwnerAsBuffer() const;
  void SetSource(SymBuffer* buffer);
  // Whether the object is a buffer that reads its own text (its source is itself).
  bool ReadsItself() const { return sourceMark_ == kSourceSelf; }
  // Whether the object keeps a buffer of its own choosing (any other reads from itself, from
  // nowhere, or from what its owners give it).
  bool ChoseSource() const { return sourceMark_ == kSourceChosen; }
  // The buffer the children of this object read from unless they keep another: a buffer's own
  // text, the file an include expands; for other objects, their own source.
  SymBuffer* ChildSource() const;
  // Keeps the source the object has now as its own, whatever becomes of its owners (a statement
  // taken out of its pack, whose pack may go before it does).
  void KeepSource();

  // The span of the statement's source text. Positions lie in `source`'s text and are kept as
  // offsets into it: they read null without a source, and one set outside that text reads null.
  SymPos SpanBegin() const { return At(spanBegin_); }
  SymPos SpanEnd() const { return At(Unpack(spanLength_, kFarEnd)); }
  // Where the statement's own words end (its closing word and the comment on that line). A
  // rebuilt statement is followed by the source bytes from here to the span's end, so the words
  // the parser skipped after it and the line ends are kept as read. Null: nothing to keep.
  SymPos ReadEnd() const { return At(Unpack(readLength_, kFarRead)); }
  // The statement's start in its source text and the text's end, with one look-up of the source;
  // false without them. Words a statement keeps as places from its start are read from here.
  bool SpanText(SymPos& begin, SymPos& end) const;
  void SetSpanBegin(SymPos p);
  void SetSpanEnd(SymPos p) { spanLength_ = Pack(OffsetOf(p), kFarEnd); }
  void SetReadEnd(SymPos p) { readLength_ = Pack(OffsetOf(p), kFarRead); }
  // The same for a caller that knows the object's source (`source` is Source()): the parser sets
  // every statement's span as it reads, and finding the source anew costs a walk up the owners
  // each time.
  // (The short ones are defined in Symbuffer.h, which their callers include.)
  inline SymPos SpanBeginIn(const SymBuffer& source) const;
  void SetSpanBeginIn(const SymBuffer& source, SymPos p);
  inline void SetSpanEndIn(const SymBuffer& source, SymPos p);
  inline void SetReadEndIn(const SymBuffer& source, SymPos p);

  // Attached comment lines (a remark's own text) and what followed the closing word on its line.
  // Few statements have either, so both live in a side block made when the first of them is set
  // (kept apart from the object, so that the many without them carry no pointer for them); the
  // readers answer an empty text without one. The texts stay where they are until the object dies
  // or its comment is changed (a remark's text may be its source bytes).
  std::string_view Comment() const;
  const std::string& Trailing() const;
  std::string& MutableComment();
  std::string& MutableTrailing();
  void SetComment(std::string text);
  void SetTrailing(std::string text);
  // SetTrailing(""), asked at the end of nearly every statement read: without a side block there
  // is nothing to clear.
  void ClearTrailing() {
    if (marks_ & kHasSide) SetTrailing(std::string());
  }

  // --- virtual operations ---
  // The offset of the origin blocks around the item (its own, for a block), walked outward.
  virtual void Origin(SymPoint& p);
  // The offset an origin block adds into `p`; false (and `p` left alone) for every other item.
  virtual bool OriginOffset(SymPoint&) const { return false; }
  virtual int ExpandIncludes(uint8_t flag) { return 0; }
  virtual uint8_t TypeId() const { return symtype::Item; }
  virtual std::string Name() const { return "item"; }
  // The name as a view into what the statement keeps (no copy), where it keeps it whole; false
  // where only Name() makes it. Asked by the index, which enters every statement under its name.
  virtual bool NameInPlace(std::string_view& /*name*/) const { return false; }
  virtual std::string FileName() const;
  virtual std::string OwnerName() const;
  // Reads the statement's parameters after its keyword; 0 when read, 1 without a buffer, else the
  // schema code that failed.
  virtual int Parse(SymBuffer* buffer, SymPos& pos, bool inComment);
  // One entry of the parameter schema (Symschema.h); default '^'.
  virtual char ParamSchema(int& index, SymField& field, int& aux);
  // Checks (and may repair) the statement after reading or after a change of its geometry; the
  // error code, 0 when sound.
  virtual uint8_t Check() { return static_cast<uint8_t>(flags & symflag::ErrorMask); }
  virtual int Category() const { return 2; }
  // A comment line offered by the parser to continue this item. `made` may receive a new item
  // that the parser then adds (the scenery's "//$" directives).
  virtual bool TakeCommentLine(SymBuffer& buffer, std::string_view marker, SymPos& pos, SymItem*& made);
  virtual int TextLength() const;
  virtual std::string Text() const { return ToText(); }
  virtual SymItem* FirstChild() const { return nullptr; }
  // The item as a pack (null for every other item): what dynamic_cast<SymPack*> gives, without the
  // search through the class tree.
  virtual SymPack* AsPack() { return nullptr; }
  // Drops the item's links to other statements, and theirs back to it. A pack taken down whole
  // asks every item first, while all of them still stand: a link one way only (A to B, B not back
  // to A) would otherwise be followed from A after B is gone.
  virtual void CutLinks() {}
  virtual std::string ToText() const;
  virtual void WriteTo(SymStream& out) const;
  // Writes a statement marked changed that was read from a text (an active one, not a block nor
  // a vehicle, which keep their own bytes their own way): its bytes as read while its fields write
  // what a statement of its kind read from those bytes writes, so a mark that changed no field
  // changes no byte; else from its fields. False, writing nothing, for any other statement and
  // while the statement is being written from its fields here. Every WriteTo that writes a marked
  // statement from its fields asks this first. The bytes are read again only now, for the
  // statements marked: a load keeps no second copy of anything.
  bool WriteMarked(SymStream& out) const;
  virtual void WriteChildren(SymStream& out) const {}
  virtual void WriteChildrenFiltered(SymStream& out, int filter) const {}
  virtual std::string XmlText() const { return ""; }
  // The line export; `counter` numbers the exported elements and is advanced for each.
  virtual std::string ExportLine(int32_t& counter) const { return ""; }
  virtual void Transform(const SymTransform& t) {}
  virtual void UpdateGeometry() {}
  virtual int ErrorCode() const { return static_cast<int>(flags & symflag::ErrorMask); }
  // The tree-view node of the launcher's structure tree (opaque here).
  virtual bool AttachTreeNode(void* node) { return false; }
  virtual void SetState(int breaks);
  virtual void MarkModified();
  virtual std::string EndKeyword() const { return ""; }
  // The x of the item's first point, for the reordering pass of SymPack::SortPassByX (tracks).
  virtual double FirstPointX() const { return 0; }

  // --- chain ---
  SymItem* Next() const { return next_; }
  SymPack* Owner() const { return owner_; }
  // The object keeps the source it had (spans stay in that text) wherever it moves.
  void SetOwner(SymPack* owner) {
    if (owner != owner_) ChangeOwner(owner);
  }
  void SetNext(SymItem* next) { next_ = next; }  // raw link; the caller keeps ownership straight
  SymItem* Detach();
  SymItem* UnlinkNext();
  void DeleteFollowing();
  SymItem* AppendToChain(SymItem* item);
  static void InsertChain(SymItem* start, SymItem* chain, SymItem* before);
  SymItem* Last();

  // --- other ---
  bool IsActive() const { return flags & symflag::Active; }
  bool IsModified() const { return flags & symflag::Modified; }
  bool IsConverted() const { return flags & symflag::Converted; }
  void SetActive(bool active) {
    if (active)
      flags |= symflag::Active;
    else
      flags &= ~symflag::Active;
  }
  // The start of a statement read from `buffer`: its source, line and span start from the
  // buffer's position, and whether it is live text (see SchemaReadBegin).
  void BeginReadIn(SymBuffer& buffer, bool inComment);
  void MarkConverted();
  void AddComment(std::string_view text);
  // The source text span as it was read (empty without one).
  std::string_view SourceSpan() const;
  // Records that the item stands in per-type list `list` (0..39) of CurrentScenery; every list
  // of a scenery does this when it takes the item, so the destructor can hand the set to
  // SceneryHooks.itemDestroyed and no list keeps a pointer to a destroyed item.
  void SetIndexList(int list);
  uint64_t IndexLists() const;

  // A statement class's own block beside the object (FindExtra).
  struct Extra {
    virtual ~Extra() = default;
  };

  // The line ends written after the statement when it is rebuilt (see WriteRest).
  int LineBreaks() const {
    return lineBreaks_ != kFarBreaks ? static_cast<int>(lineBreaks_) : FarLineBreaks();
  }
  void SetLineBreaks(int breaks) {
    if (breaks >= 0 && breaks < static_cast<int>(kFarBreaks))
      lineBreaks_ = static_cast<uint32_t>(breaks);
    else
      SetFarLineBreaks(breaks);
  }

 protected:
  // An object whose children read from a buffer other than its own source (a buffer, an include)
  // answers true with that buffer; the others answer false and their children read from their
  // source.
  virtual bool OwnChildSource(SymBuffer*& buffer) const { return false; }
  // The buffer kept in the side block as the object's chosen source (null without one): a buffer
  // that reads as another passes that one to its children.
  SymBuffer* ChosenSource() const { return sourceMark_ == kSourceChosen ? SideSource() : nullptr; }

  // A statement that keeps its comment text itself (a remark, whose text it is) answers true with
  // the text; the others keep it in the side block.
  virtual bool OwnComment(std::string_view& text) const { return false; }
  // The comment text to change, of a statement that keeps it itself; null for the others.
  virtual std::string* EditOwnComment() { return nullptr; }
  // The launcher's tree node of a pack (SymPack::AttachTreeNode), in the side block.
  void AttachNode(void* node);
  void* AttachedNode() const;
  // What a statement class keeps for the few objects that need it (a model's light values, an
  // event's condition), in the side block: null until set; the block owns it and destroys it with
  // the object. A class keeps one kind of extra.
  Extra* FindExtra() const;
  // Takes `made` (null drops the extra there is).
  void SetExtra(Extra* made);

  // Writes the line breaks after a rebuilt statement and the source bytes it did not read itself
  // (from ReadEnd() to SpanEnd()): the text between its closing word and the next statement.
  // The blanks before that text are kept as read unless a tool set other line breaks (at least
  // `fewest` of them are written then).
  void WriteRest(SymStream& out, int fewest = 1) const;

 public:
  struct Side;  // what few objects have (Symclass.cpp)

 private:
  // The object's side block (made when absent), or null when it has none.
  Side& MakeSide();
  Side* FindSide() const;
  int FarLineBreaks() const;
  void SetFarLineBreaks(int breaks);

  // The position at `offset` (one past the byte: 0 is none) in the source's text, and back.
  SymPos At(uint32_t offset) const;
  uint32_t OffsetOf(SymPos p) const;
  // The same in the text of `source`.
  static inline SymPos AtIn(const SymBuffer& source, uint32_t offset);
  static inline uint32_t OffsetIn(const SymBuffer& source, SymPos p);

  // The span's end and the read end are kept as their distance from the span's start (plus one;
  // 0 is none), which nearly always fits in 16 bits; a far one, or one of an object without a
  // start or reading its own text (a buffer moves its start with every word), stands whole in the
  // side block. The offset at a kept distance, and the distance to keep for an offset.
  enum Far : uint8_t { kFarEnd, kFarRead };
  uint32_t Unpack(uint16_t length, Far which) const {
    if (length == 0) return 0;
    return length != kFarLength ? spanBegin_ + length - 1 : FarOffset(which);
  }
  uint16_t Pack(uint32_t offset, Far which) {
    if (offset == 0) return 0;
    if (spanBegin_ != 0 && sourceMark_ != kSourceSelf && offset >= spanBegin_ && offset - spanBegin_ + 1 < kFarLength)
      return static_cast<uint16_t>(offset - spanBegin_ + 1);
    return PackFar(offset, which);
  }
  // Pack's far case: the offset stands whole in the side block.
  uint16_t PackFar(uint32_t offset, Far which);
  uint32_t FarOffset(Far which) const;

  static constexpr uint16_t kFarLength = UINT16_MAX;
  void ChangeOwner(SymPack* owner);
  // The source the owners give (see ChildSource), with the object's own choice left out.
  SymBuffer* OwnersSource() const { return OwnersSourceWithin(-1); }
  // The same, found within `steps` owners up (-1: however many it takes); kSourceTooFar when it
  // takes more. An object takes its owners' source only where they give it within
  // kMostSourceSteps, so that asking is cheap however deep blocks nest (the few objects deeper
  // down keep theirs in the side block, and those below them find it there).
  SymBuffer* OwnersSourceWithin(int steps) const;
  static constexpr int kMostSourceSteps = 8;
  static inline SymBuffer* const kSourceTooFar = reinterpret_cast<SymBuffer*>(uintptr_t{1});
  SymBuffer* SideSource() const;
  // Bits of marks_.
  static constexpr uint32_t kFromChunk = 1;   // the object lies in an arena chunk
  static constexpr uint32_t kHasSide = 2;     // a side block holds what did not fit in the object
  static constexpr uint32_t kInFileList = 4;  // entered in list symtype::File besides listed_
  static constexpr uint32_t kNoList = 63;     // listed_ of an object in no per-type list
  // lineBreaks_ of a count that does not fit in it (the side block has it).
  static constexpr uint32_t kFarBreaks = 15;
  // Values of sourceMark_: where Source() comes from.
  static constexpr uint32_t kSourceOwners = 0;  // the owners' (OwnersSource)
  static constexpr uint32_t kSourceNone = 1;    // none
  static constexpr uint32_t kSourceSelf = 2;    // the object itself
  static constexpr uint32_t kSourceChosen = 3;  // the side block's

  SymItem* next_ = nullptr;
  SymPack* owner_ = nullptr;

 public:
  // The flag bits (symflag) share a word with the marks below: a statement carries no more of
  // them than symflag names.
  uint32_t flags : 17 = 0;

 private:
  uint32_t marks_ : 3 = 0;
  uint32_t sourceMark_ : 2 = kSourceNone;
  // A statement stands in its own type's list (a file also in the list of files): the first list
  // it was entered in is kept here, the list of files as a bit, any further one in the side block.
  uint32_t listed_ : 6 = kNoList;
  uint32_t lineBreaks_ : 4 = 1;

 public:
  int32_t line = 0;  // 1-based line in the source; 0 when not set

 protected:
  // SymBuffer keeps its own span start with its token start (the buffer reads its own text).
  uint32_t spanBegin_ = 0;

 private:
  uint16_t spanLength_ = 0;
  uint16_t readLength_ = 0;
};

// A statement with an ordered list of children.
class SymPack : public SymItem {
 public:
  explicit SymPack(SymPack* owner);
  ~SymPack() override;

  SymItem* firstChild = nullptr;
  SymItem* appendHint = nullptr;
  // The node attached by AttachTreeNode (null when none); few packs have one, so it is kept in the
  // side block.
  void* TreeNode() const { return AttachedNode(); }

  int ExpandIncludes(uint8_t flag) override;
  uint8_t TypeId() const override { return symtype::Pack; }
  // The statement parser: reads statements from `buffer` at `pos` into the children until the text
  // ends or a closing keyword of an enclosing block comes (the parser installed with
  // SetStatementParser, Symregistry.h). Always true.
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  bool ParseBody(SymBuffer& buffer, SymPos& pos, bool inComment);
  SymItem* FirstChild() const override { return firstChild; }
  SymPack* AsPack() final { return this; }
  void WriteChildren(SymStream& out) const override;
  // Filter 2 leaves out "time" statements, 8 "sky" statements.
  void WriteChildrenFiltered(SymStream& out, int filter) const override;
  bool AttachTreeNode(void* node) override {
    AttachNode(node);
    return true;
  }

  // Blocks whose body the statement parser reads itself (origin blocks, train sets): blocks nest as
  // deep as the text makes them, so the parser keeps the open blocks on a list of its own instead
  // of calling itself once per level. It calls OpenBlock after the keyword, reads the body into
  // the block, then calls CloseBlock; each answers 0 or the failure code, as Parse does.
  virtual bool ReadsBody() const { return false; }
  virtual int OpenBlock(SymBuffer& buffer, SymPos& pos, bool inComment) { return 0; }
  virtual int CloseBlock(SymBuffer& buffer, SymPos& pos) { return 0; }
  // The head (up to and with its line end) and the closing word such a block is rebuilt with;
  // false when the block writes nothing. Nested blocks are written by the outermost one's
  // WriteAsBlock, level by level.
  virtual bool BlockText(std::string& head, std::string& closing) const { return false; }
  // Whether a block marked changed still has `head` (BlockText's) and the children it was read
  // with at both ends: it is then written as read around its children, as an unchanged one is.
  virtual bool HeadAsRead(const std::string& head) const { return false; }

  // Destroys the children (and everything below them, however deep, without a call per level).
  virtual void Clear();
  virtual void TakeChildrenFrom(SymPack& other);
  virtual void Append(SymItem* item);
  virtual bool Load(bool parse = true);
  virtual int SortPassByX(int typeId);
  // Writes every child into `fileName` (relative to the root, or a disk path chosen by the user)
  // through an atomic replace; false with the reason when it cannot be written (an existing file
  // is then left as it was).
  bool SaveChildrenToFile(const std::string& fileName, std::string* error = nullptr) const;

  void Insert(SymItem* item, SymItem* before);
  SymItem* Remove(SymItem* child);
  SymItem* Delete(SymItem* child);
  // Links the other pack's list after this pack's children and empties the other pack, so that
  // every item has one owner of its life.
  void AppendChildrenOf(SymPack& other);
  SymItem* TakeChildren();
  SymItem* LastChild() const;
  int ChildCount() const;

 protected:
  // Writes a block statement (train set, origin block): as read when nothing in it changed; as
  // read around its children when only children changed (each written as it now stands); rebuilt
  // from `head`, the children and `closing` when the block itself changed.
  // Blocks inside it are written the same way, without a call per level.
  void WriteAsBlock(SymStream& out, const std::string& head, std::string_view closing) const;
};

inline bool SymItem::ReadsOwnerAsBuffer() const {
  return sourceMark_ == kSourceOwners && owner_ && owner_->sourceMark_ == kSourceSelf;
}

// Expands the includes at and below `root` (Syminclude.cpp): an include loads its file when the
// flag lets it (SymItem::ExpandIncludes), and the walk goes on into includes and origin blocks,
// first child first, as deep as they nest, without a call per level. Called while such a walk
// runs on this thread (an include expanded at once while its file is read), it adds `root` to
// that walk instead.
void ExpandIncludesFrom(SymItem& root, uint8_t flag);
// Called as an item dies: takes it out of the walk running on this thread, if any.
void ForgetInExpansion(const SymItem* item);

// The word of a word list (";a;b;c;") at 0-based `index`; "ERROR" for a negative index or one
// beyond the list.
std::string_view KeywordAt(std::string_view list, int index);
