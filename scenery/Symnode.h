#pragma once
// Nodes: "node <max range> <min range> <name> <kind> ... <closing word>". SymNode holds the header
// and is the base of one class per kind; CreateNodeByKind reads the header and makes the object
// of the kind, whose schema then reads the rest.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symschema.h"

class SymNode : public SymItem {
 public:
  explicit SymNode(SymPack* owner) : SymItem(owner) {}

  // The kinds drawn on the map answer their box there (MapRect: left, top, right, bottom in map
  // units); most nodes of a scenery are cells and launchers, which the map does not draw.
  SymNumber maxRange, minRange;
  ~SymNode() override;

  // The node's name (a track's, a cell's, a model's; "none" for many models).
  std::string_view NodeName() const;
  // Sets the name alone (Rename also marks the node changed and moves its key in the index).
  void SetNodeName(std::string_view word);

  // Final, so that the view below always answers the same name.
  std::string Name() const final { return std::string(NodeName()); }
  bool NameInPlace(std::string_view& name) const final {
    name = NodeName();
    return true;
  }
  std::string ToText() const override;
  void WriteTo(SymStream& out) const override;
  // Sets the name and moves the node's key in the scenery's index of its type.
  virtual void Rename(std::string_view newName);
  // The node's reference point (the scene's origin unless the kind has a position of its own).
  virtual void Position(SymPoint& p) const { p = SymPoint(); }

  // "node <max> <min> <name> <kind> " as a changed node is written.
  std::string HeadText() const;

 private:
  // The name in 8 bytes. A name read by the plain tokeniser stands in the source as read, so
  // only where is kept (kPlace: the offset from the span's start from bit 8, 32 bits, and the
  // length from bit 40, 16 bits); a short one that does not (an include's, with its parameters
  // put in place, or one a tool set) stands inside (kInside: the length from bit 2, the bytes
  // from the second byte); a longer one in a block of its own (the block's address: its length,
  // 32 bits, then its bytes). 0: an empty name.
  uint64_t name_ = 0;
  static constexpr uint64_t kKindMask = 3, kPlace = 1, kInside = 2;
  // Keeps the name as its place when it stands in the source's text (`begin`, the span's start,
  // to `end`); false (nothing changed) when it does not.
  bool KeepNameAsRead(std::string_view word, SymPos begin, SymPos end);
  void FreeName();
  friend SymItem* CreateNodeByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment);
};

// A node placed at one point (sound, event launcher, memory cell, model, power source).
class SymPlacedNode : public SymNode {
 public:
  explicit SymPlacedNode(SymPack* owner) : SymNode(owner) {}
  SymNumberPoint position;
  void Position(SymPoint& p) const override { p = position; }
  // Moves the position and marks the node changed.
  void Transform(const SymTransform& t) override;

 protected:
  // The position's single map point, as a map rectangle, from the position, the origin blocks
  // around the node and MapScale as they stand now (a point costs less to work out when asked
  // than 16 bytes in each of the many models).
  std::array<int32_t, 4> MapPoint() const;
};

class SymNodeSound : public SymPlacedNode {
 public:
  explicit SymNodeSound(SymPack* owner) : SymPlacedNode(owner) {}
  SymItem* soundFile = nullptr;
  std::array<int32_t, 4> MapRect() const { return MapPoint(); }
  uint8_t TypeId() const override { return symtype::Sound; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymMemCell : public SymPlacedNode {
 public:
  explicit SymMemCell(SymPack* owner) : SymPlacedNode(owner) {}
  SymMemory value;
  SymString trackName;
  uint8_t TypeId() const override { return symtype::MemCell; }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymEventLauncher : public SymPlacedNode {
 public:
  explicit SymEventLauncher(SymPack* owner) : SymPlacedNode(owner) {}
  SymNumber radius;
  int16_t number = 0;
  bool hasCondition = false;  // read with "condition <cell> <value> end" (or a tool set a cell)

  // The value the condition's cell is compared with. Nearly every launcher has none or one with
  // every part unset ("* * *"): those are only marked; any other value is kept (in the side
  // block) when read or first asked to change.
  const SymMemory& ConditionValue() const;
  SymMemory& EditConditionValue();

  std::string_view Key() const { return Word(kKey); }
  std::string_view FirstEvent() const { return Word(kFirstEvent); }
  std::string_view SecondEvent() const { return Word(kSecondEvent); }
  // Empty: the launcher ends with "end".
  std::string_view ConditionCell() const { return Word(kConditionCell); }
  void SetKey(std::string_view word) { SetWord(kKey, word); }
  void SetFirstEvent(std::string_view word) { SetWord(kFirstEvent, word); }
  void SetSecondEvent(std::string_view word) { SetWord(kSecondEvent, word); }
  void SetConditionCell(std::string_view word) { SetWord(kConditionCell, word); }

  uint8_t TypeId() const override { return symtype::EventLauncher; }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;

 private:
  enum { kKey, kFirstEvent, kSecondEvent, kConditionCell, kWords };
  std::string_view Word(int i) const;
  void SetWord(int i, std::string_view word);
  // Keeps the words read (`read`, each begun at `at` in `source`, the launcher's source) as their
  // places in the text (see wordsAsRead_); false (nothing changed) when one of them does not
  // allow it.
  bool KeepWordsAsRead(const SymBuffer& source, const std::string_view (&read)[kWords],
                       const SymPos (&at)[kWords]);
  void OwnWords();
  SymEntries words_;  // the key, the two events and the condition's cell
  // The words stand in the source as read: `words_` then holds one entry, where each word stands
  // (two bytes of offset from the span's start and a byte of length, for each of the four).
  bool wordsAsRead_ = false;
  // Where the condition's value is: the empty value, the value with every part unset, or the
  // side block.
  enum : uint8_t { kNoValue, kUnsetValue, kKeptValue };
  uint8_t conditionForm_ = kNoValue;
  void TakeConditionValue(const SymMemory& value);
};

class SymPowerSource : public SymPlacedNode {
 public:
  explicit SymPowerSource(SymPack* owner) : SymPlacedNode(owner) {}
  int16_t first = 0;
  uint8_t second = 0;
  SymNumber third;
  int16_t fourth = 0;
  SymNumber fifth;
  int16_t sixth = 0, seventh = 0;
  uint8_t flagByte = 0;
  // How the statement closed: 1 "norecuperation end", 2 "section end", 3 "end"; written so again.
  uint8_t closing = 3;
  uint8_t TypeId() const override { return symtype::PowerSource; }
  int Category() const override { return 4; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

// "model" and "terrain" (read with the same schema, written as "model").
class SymNodeModel : public SymPlacedNode {
 public:
  explicit SymNodeModel(SymPack* owner) : SymPlacedNode(owner) {}
  ~SymNodeModel() override;
  SymNumber angle;
  // The model file and its texture. The models of a scenery repeat a few pairs of them over and
  // over, so a model holds the pair as one process-wide copy that the models alike share.
  std::string_view ModelFile() const;
  std::string_view Texture() const;
  void SetModelFile(std::string_view file) { SetLook(file, Texture()); }
  void SetTexture(std::string_view texture) { SetLook(ModelFile(), texture); }
  void SetLook(std::string_view file, std::string_view texture);
  std::array<int32_t, 4> MapRect() const { return MapPoint(); }
  // The light values, as many as the text gives; most models have none, so the list is made (in
  // the side block) when the first one is read or set.
  const std::vector<double>& Lights() const;
  std::vector<double>& EditLights();
  uint8_t TypeId() const override { return symtype::Model; }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void Transform(const SymTransform& t) override;

 private:
  // The shared pair: the two sizes (32 bits each), then the file's bytes and the texture's; null
  // for two empty words.
  const char* look_ = nullptr;
};

// "lines" and its two kinds; the points run up to "endline" and are written back with them.
class SymLines : public SymNode {
 public:
  explicit SymLines(SymPack* owner) : SymNode(owner) {}
  uint32_t colour = 0;
  double width = 0;
  int32_t pointCount = 0;
  std::vector<SymPoint> points;
  uint8_t TypeId() const override { return symtype::Lines; }
  int Category() const override { return 4; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymLine_Strip : public SymLines {
 public:
  explicit SymLine_Strip(SymPack* owner) : SymLines(owner) {}
  uint8_t TypeId() const override { return symtype::LineStrip; }
};

class SymLine_Loop : public SymLines {
 public:
  explicit SymLine_Loop(SymPack* owner) : SymLines(owner) {}
  uint8_t TypeId() const override { return symtype::LineLoop; }
};

// Reads the header after the word "node" and makes the node of its kind; null for a kind this
// system does not read (its words are then skipped as unknown words).
SymItem* CreateNodeByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment);
