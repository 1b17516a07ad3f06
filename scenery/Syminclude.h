#pragma once
// SymInclude: the statement "include <file> <parameter> ... end". It keeps the file name and the
// parameters, finds the file through the loaded scenery, expands it into its own children (each
// include holds its own parsed copy, since parameters differ), reads a position and heading from
// the parameters of includes whose names follow known rules, classifies it by its file name
// (poles, gates, signals, trees, crossings, chainage posts ...) and writes itself back.
#include <cstdint>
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
  ToolMade = 0xB7,
};
}

class SymInclude : public SymPack {
 public:
  explicit SymInclude(SymPack* owner);
  // Clears the slot of the track it is attached to and the links of the spans that name it as a
  // pole.
  ~SymInclude() override;

  // What only poles, the catenary's links and labelled includes hold. Most includes are none of
  // these, so the block is made when one of its values is first set to something.
  struct Extra {
    SymItem* span = nullptr;  // the catenary span resting on this pole
    // The spans that name this include as a pole at an end (kept by SymTraction::SetPole).
    std::vector<SymTraction*> linkedSpans;
    double arm = 0, secondArm = 0;
    SymPoint anchor;
    std::string label;  // chainage of a chainage post, text of a "VSFTEXT" include
  };

  // Entry 0 the file name as written, 1.. the parameters.
  SymEntries entries;
  SymFile* file = nullptr;
  uint8_t kind = symkind::Other;
  // The expanded file holds two or more includes (outside nested includes).
  bool branches = false;
  int32_t number = 0;  // gate width, size in thousandths, or which track end (by kind)
  SymPoint position;
  double angle = 0;          // degrees, kept in [0, 360) by every turn
  SymItem* track = nullptr;  // the track a signal-like include is attached to
  int32_t points[5][2] = {};

  int Count() const { return entries.size(); }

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

 private:
  friend void ExpandIncludesFrom(SymItem& root, uint8_t flag);
  // Expands this include's file when the flag and the skip list let it; whether the walk goes
  // on into the children.
  bool ExpandOwn(uint8_t flag);
  std::string Rebuilt() const;
  void ReadKindValues();
  bool Refused(const char* reason) const;
  Extra& EditExtra() {
    if (!extra_) extra_ = std::make_unique<Extra>();
    return *extra_;
  }

  static const Extra kNoExtra;
  std::unique_ptr<Extra> extra_;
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
