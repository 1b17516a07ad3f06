#pragma once
// Nodes: "node <max range> <min range> <name> <kind> ... <closing word>". SymNode holds the header
// and is the base of one class per kind; CreateNodeByKind reads the header and makes the object
// of the kind, whose schema then reads the rest.
#include <string>
#include <string_view>

#include "scenery/Symschema.h"

class SymNode : public SymItem {
 public:
  explicit SymNode(SymPack* owner) : SymItem(owner) {}

  int32_t mapRect[4] = {};  // left, top, right, bottom in map units
  double maxRange = 0, minRange = 0;
  std::string name;
  SymPoint centre;

  std::string Name() const override { return name; }
  std::string ToText() const override;
  void WriteTo(SymStream& out) const override;
  // Sets the name and moves the node's key in the scenery's index of its type.
  virtual void Rename(std::string_view newName);
  // The node's reference point (its centre unless the kind has a position of its own).
  virtual void Position(SymPoint& p) const { p = centre; }

  // "node <max> <min> <name> <kind> " as a changed node is written.
  std::string HeadText() const;
};

// Reads the header after the word "node" and makes the node of its kind; null for a kind this
// system does not read (its words are then skipped as unknown words).
SymItem* CreateNodeByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment);
