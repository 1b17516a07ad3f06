#pragma once
// SymInclude: the statement "include <file> <parameter> ... end". It keeps the file name and the
// parameters, finds the file through the loaded scenery, expands it into its own children (each
// include holds its own parsed copy, since parameters differ), reads a position and heading from
// the parameters of includes whose names follow known rules, classifies it by its file name
// (poles, gates, signals, trees, crossings, chainage posts ...) and writes itself back.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symfile.h"
#include "scenery/Symschema.h"

class SymTraction;

// Map units per metre of the 2D map of a text scenery (1000 at start; the viewer sets it).
extern double MapScale;

// Include kinds (SymInclude::kind).
namespace symkind {
enum : uint8_t {
  Signal = 0xA0,       // SS, ZS, SK, ZK, SZ
  Indicator = 0xA1,    // PS, TK, TS
  BlockSignal = 0xA2,  // SBL
  Shunting = 0xA3,     // MS, MK
  Sign = 0xA4,         // WE, WT, W8, W11 ...
  W4 = 0xA5,
  W9 = 0xA6,  // W9, D1, W27
  W6 = 0xA7,  // W6, W28
  Resonator = 0xA8,
  Pole = 0xA9,     // "tr/" folder
  ArmPole = 0xAA,  // "tra/" folder
  Tree = 0xAB,     // GRAS, TREE
  Drive = 0xAC,    // point drives and the like; category 4
  Other = 0xAD,
  Forest = 0xAE,
  Crossing = 0xAF,      // 1G, 2G, PRZEJAZD
  ChainagePost = 0xB0,  // SLHM
  Text = 0xB1,          // VSFTEXT
  BufferStop = 0xB2,    // KOZIOL
  W5 = 0xB3,
  WK = 0xB4,
  NameBoard = 0xB5,
  Hidden = 0xB6,  // made by tools; written as nothing
  ToolMade = 0xB7,  // arc parameters for the export; written as nothing too
};
}

class SymInclude : public SymPack {
 public:
  explicit SymInclude(SymPack* owner);
  // Clears the slot of the track it is attached to and the links of the spans that name it as a
  // pole.
  ~SymInclude() override;

  // What only poles, the catenary's links and labelled includes hold, and the words of an include
  // that could not leave them in its source text (see Word). Most includes are none of these, so
  // the block is made when one of its values is first set to something.
  struct Extra {
    SymItem* span = nullptr;  // the catenary span resting on this pole
    // The spans that name this include as a pole at an end (kept by SymTraction::SetPole).
    std::vector<SymTraction*> linkedSpans;
    double arm = 0, secondArm = 0;
    SymPoint anchor;
    std::string label;  // chainage of a chainage post, text of a "VSFTEXT" include
    SymEntries words;   // the include's own words, when they are not read from its source
  };
  // Where the include stands and what it is attached to, once set by a tool, a pass or the map.
  // An include read from a text finds its position and heading in its own words until then (an
  // include of a scenery stands there as written, and most are never moved).
  struct Place {
    SymPoint position;
    double angle = 0;
    SymItem* track = nullptr;
    int32_t number = 0;
    bool placed = false;  // position and angle hold the values (else the words give them)
    int32_t points[5][2] = {};
  };

  SymFile* file = nullptr;
  uint8_t kind = symkind::Other;
  // The expanded file holds two or more includes (outside nested includes).
  bool branches = false;

 private:
  // Beside the fields above, in the padding after them.
  uint16_t count_ : 14 = 0;
  // The first word of the position the words give (1 for poles, 2 for the others), 0 for none.
  uint16_t placeFrom_ : 2 = 0;
  // One past the offset of the first word in the source's text; 0 when the words are the
  // include's own (in the side block).
  uint32_t wordsAt_ = 0;

 public:
  // The words: 0 the file name as written, 1.. the parameters. An include read from a text whose
  // words stand in it as they are (no parameters put in place, no word added) reads them from there
  // and keeps none of its own: the file name is repeated in every such line of a scenery.
  int Count() const { return count_; }
  // Word `i` ("" outside 0..Count()-1); valid until the words change.
  std::string_view Word(int i) const;
  // Every word into `out` (room for kMaxEntries + 1); how many.
  int Words(std::string_view* out) const;
  // The words as one list (a copy).
  SymEntries WordList() const;
  // Replaces the words (does not mark the include changed).
  void SetWords(const std::vector<std::string>& words);
  void SetWords(std::initializer_list<std::string_view> words);

  // Where the include stands (0 for those whose kind reads no position), its heading in degrees,
  // kept in [0, 360) by every turn.
  SymPoint Position() const;
  void SetPosition(const SymPoint& p);
  double Angle() const;
  void SetAngle(double a);
  // The track a signal-like include is attached to.
  SymItem* Track() const { return place_ ? place_->track : nullptr; }
  void SetTrack(SymItem* t) {
    if (t || place_) EditPlace().track = t;
  }
  // Gate width, size in thousandths, or which track end (by kind).
  int32_t Number() const { return place_ ? place_->number : 0; }
  void SetNumber(int32_t n) {
    if (n != 0 || place_) EditPlace().number = n;
  }
  // The map points UpdateGeometry made: 0 the include, 1..4 the arm or pole outline.
  const int32_t* MapPoint(int i) const { return place_ ? place_->points[i] : kNoPlace.points[i]; }
  void SetMapPoint(int i, int32_t u, int32_t v) {
    Place& pl = EditPlace();
    pl.points[i][0] = u;
    pl.points[i][1] = v;
  }

  SymItem* Span() const { return extra_ ? extra_->span : nullptr; }
  void SetSpan(SymItem* s) {
    if (s || extra_) EditExtra().span = s;
  }
  const std::vector<SymTraction*>& LinkedSpans() const { return extra_ ? extra_->linkedSpans : kNoExtra.linkedSpans; }
  std::vector<SymTraction*>& EditLinkedSpans() { return EditExtra().linkedSpans; }
  double Arm() const { return extra_ ? extra_->arm : 0; }
  void SetArm(double a) {
    if (a != 0 || extra_) EditExtra().arm = a;
  }
  double SecondArm() const { return extra_ ? extra_->secondArm : 0; }
  void SetSecondArm(double a) {
    if (a != 0 || extra_) EditExtra().secondArm = a;
  }
  const SymPoint& Anchor() const { return extra_ ? extra_->anchor : kNoExtra.anchor; }
  void SetAnchor(const SymPoint& p) {
    if (extra_ || !(p == kNoExtra.anchor)) EditExtra().anchor = p;
  }
  const std::string& Label() const { return extra_ ? extra_->label : kNoExtra.label; }
  void SetLabel(std::string text) {
    if (extra_ || !text.empty()) EditExtra().label = std::move(text);
  }
  bool HasExtra() const { return extra_ != nullptr; }
  bool HasPlace() const { return place_ != nullptr; }
  // Whether the words are read from the source text (none kept by the include itself).
  bool WordsInSource() const { return wordsAt_ != 0; }
  // Where the words stand in the source text, or null.
  const char* WordsBegin() const;

  int ExpandIncludes(uint8_t flag) override;
  uint8_t TypeId() const override { return symtype::Include; }
  // The registered name of the included file, or "none".
  std::string Name() const override;
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  int Category() const override { return kind == symkind::Drive ? 4 : 2; }
  std::string ToText() const override;
  void WriteTo(SymStream& out) const override;
  // The expanded statements as the include's parameters made them (never "(pN)").
  void WriteChildrenFiltered(SymStream& out, int filter) const override;
  void Transform(const SymTransform& t) override;
  void UpdateGeometry() override;
  // Expands the file into the children; true when it did.
  bool Load(bool parse = true) override;
  virtual void MoveTo(const SymPoint& p);
  virtual void ConvertPoleKind(std::string_view newName, float distance);

  std::string GetParameter(int index) const;
  void SetParameterCount(int n);
  void SetParameter(int index, std::string_view text);

  // Parameters beyond which an include without "end" fails: the file name and 19 parameters.
  static constexpr int kMaxEntries = 20;

 protected:
  // The expanded statements read from the file.
  bool OwnChildSource(SymBuffer*& buffer) const override {
    buffer = file;
    return true;
  }

 private:
  friend void ExpandIncludesFrom(SymItem& root, uint8_t flag);
  // Expands this include's file when the flag and the skip list let it; whether the walk goes
  // on into the children.
  bool ExpandOwn(uint8_t flag);
  std::string Rebuilt() const;
  // From the words just read, whose first (the file name as written) is `name`.
  void ReadKindValues(std::string_view name);
  bool Refused(const char* reason) const;
  Extra& EditExtra() {
    if (!extra_) extra_ = std::make_unique<Extra>();
    return *extra_;
  }
  Place& EditPlace();
  // Keeps the position and heading the words give in the place block, so that they stay as read
  // while the words change.
  void KeepPlace();
  // The position and heading are read from the words from `first` on.
  void PlaceFromWords(int first);
  static constexpr int kMostWords = (1 << 14) - 1;
  // The words as the include's own, so that one of them can change: the position and heading
  // that the words gave are kept as they were read.
  SymEntries& OwnWords();

  static const Extra kNoExtra;
  static const Place kNoPlace;
  std::unique_ptr<Extra> extra_;
  std::unique_ptr<Place> place_;
};

// Nested includes expanded inside one another beyond these depths stay unexpanded (and are
// reported). A chain of files, each including the next, costs one file a level and may run deep;
// a file that includes two or more others multiplies what lies below it, so only so many of those
// may stand above an include. No scenery needs more; files whose names grow from level to level,
// or that include each other twice over, would otherwise expand without end.
inline constexpr int kMaxIncludeDepth = 1000;
inline constexpr int kMaxIncludeBranching = 16;

// Writes `item` as the statement it now stands for: an item read from an include file with
// parameters is rebuilt from its fields, so the values, not "(pN)", reach the output.
void WriteWithValues(const SymItem& item, SymStream& out, int filter);
