#pragma once
// Nodes: "node <max range> <min range> <name> <kind> ... <closing word>". SymNode holds the header
// and is the base of one class per kind; CreateNodeByKind reads the header and makes the object
// of the kind, whose schema then reads the rest.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symschema.h"

class SymNode : public SymItem {
 public:
  explicit SymNode(SymPack* owner) : SymItem(owner) {}

  // The kinds drawn on the map keep their box there (mapRect: left, top, right, bottom in map
  // units); most nodes of a scenery are cells and launchers, which the map does not draw.
  SymNumber maxRange, minRange;
  SymString name;

  std::string Name() const override { return name.str(); }
  std::string ToText() const override;
  void WriteTo(SymStream& out) const override;
  // Sets the name and moves the node's key in the scenery's index of its type.
  virtual void Rename(std::string_view newName);
  // The node's reference point (the scene's origin unless the kind has a position of its own).
  virtual void Position(SymPoint& p) const { p = SymPoint(); }

  // "node <max> <min> <name> <kind> " as a changed node is written.
  std::string HeadText() const;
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
  // The position's single map point, as a map rectangle.
  void MapPoint(int32_t (&mapRect)[4]);
};

class SymNodeSound : public SymPlacedNode {
 public:
  explicit SymNodeSound(SymPack* owner) : SymPlacedNode(owner) {}
  SymItem* soundFile = nullptr;
  int32_t mapRect[4] = {};
  uint8_t TypeId() const override { return symtype::Sound; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void UpdateGeometry() override { MapPoint(mapRect); }
};

class SymMemCell : public SymPlacedNode {
 public:
  explicit SymMemCell(SymPack* owner) : SymPlacedNode(owner) {}
  SymMemory value;
  SymString trackName;
  uint8_t TypeId() const override { return symtype::MemCell; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymEventLauncher : public SymPlacedNode {
 public:
  explicit SymEventLauncher(SymPack* owner) : SymPlacedNode(owner) {}
  SymNumber radius;
  SymMemory conditionValue;
  int16_t number = 0;
  bool hasCondition = false;  // read with "condition <cell> <value> end" (or a tool set a cell)

  std::string_view Key() const { return words_[kKey]; }
  std::string_view FirstEvent() const { return words_[kFirstEvent]; }
  std::string_view SecondEvent() const { return words_[kSecondEvent]; }
  // Empty: the launcher ends with "end".
  std::string_view ConditionCell() const { return words_[kConditionCell]; }
  void SetKey(std::string_view word) { SetWord(kKey, word); }
  void SetFirstEvent(std::string_view word) { SetWord(kFirstEvent, word); }
  void SetSecondEvent(std::string_view word) { SetWord(kSecondEvent, word); }
  void SetConditionCell(std::string_view word) { SetWord(kConditionCell, word); }

  uint8_t TypeId() const override { return symtype::EventLauncher; }
  char ParamSchema(int& index, SymField& field, int& aux) override;

 private:
  enum { kKey, kFirstEvent, kSecondEvent, kConditionCell, kWords };
  void SetWord(int i, std::string_view word) {
    words_.resize(kWords);
    words_.Set(i, word);
  }
  SymEntries words_;  // the key, the two events and the condition's cell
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
  SymNumber angle;
  SymString modelFile, texture;
  int32_t mapRect[4] = {};
  // The light values, as many as the text gives; most models have none, so the list is made when
  // the first one is read or set.
  const std::vector<double>& Lights() const { return lights_ ? *lights_ : kNoLights; }
  std::vector<double>& EditLights() {
    if (!lights_) lights_ = std::make_unique<std::vector<double>>();
    return *lights_;
  }
  uint8_t TypeId() const override { return symtype::Model; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void Transform(const SymTransform& t) override;
  void UpdateGeometry() override { MapPoint(mapRect); }

 private:
  static const std::vector<double> kNoLights;
  std::unique_ptr<std::vector<double>> lights_;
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
