#pragma once
// Triangle nodes: "node ... triangles <texture> <vertex> end <vertex> end ... <vertex> endtri" and
// the strip and fan kinds. Besides reading and writing they give the 2D map of the viewer its
// drawing values and offer the viewer's two terrain edits: splitting a triangle through the middle
// of an edge, and where an edge crosses a kilometre grid line.
#include <memory>
#include <utility>
#include <vector>

#include "scenery/Symnode.h"

class SymTriangles : public SymNode {
 public:
  explicit SymTriangles(SymPack* owner) : SymNode(owner) {}

  SymTexture texture;
  int32_t cursor = 0;  // the schema's vertex index while reading or writing
  int32_t first = 0;   // the first vertex written
  // The viewer's mark of a node to be corrected (0 or 1), drawn red; memory only, never written.
  uint8_t BadMark = 0;
  // As many vertices as the text gives (no shared working array, no fixed limit).
  SymVertices vertices;
  SymPoint centre;          // the mean of the vertices
  int32_t mapRect[4] = {};  // left, top, right, bottom in map units
  // The viewer's map values (UpdateGeometry makes them; a loaded node has none until drawn).
  struct View {
    std::vector<std::pair<int32_t, int32_t>> drawingPoints;
    std::pair<int32_t, int32_t> centrePoint{0, 0}, normalArrow{0, 0};
    SymPoint meanNormal;
  };
  const View* Drawing() const { return view_.get(); }
  View* Drawing() { return view_.get(); }

  int32_t Count() const { return static_cast<int32_t>(vertices.size()); }
  uint8_t TypeId() const override { return symtype::Triangles; }
  void Position(SymPoint& p) const override { p = centre; }
  int Category() const override { return 4; }
  std::string EndKeyword() const override { return "endtri"; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
  // A node of fewer than three vertices draws no surface: it is kept as an error item.
  uint8_t Check() override { return Count() < 3 ? '8' : SymNode::Check(); }
  void Transform(const SymTransform& t) override;
  void UpdateGeometry() override;
  // Splits a triangle of three vertices through the middle of edge k (0: vertices 1-2, 1: 0-2,
  // 2: 0-1); the new "triangles" node follows this one. Null for any other node.
  SymTriangles* SplitTriangle(int edge);
  // Splits a triangle of three vertices where edge k crosses a kilometre grid line; 0 when split,
  // -1 when not.
  int DivideInTwo(int edge);

 private:
  SymTriangles* NewHalf();
  void AddAfter(SymTriangles* half);

  std::unique_ptr<View> view_;
};

class SymTriangle_Strip : public SymTriangles {
 public:
  explicit SymTriangle_Strip(SymPack* owner) : SymTriangles(owner) {}
  uint8_t TypeId() const override { return symtype::TriangleStrip; }
};

class SymTriangle_Fan : public SymTriangles {
 public:
  explicit SymTriangle_Fan(SymPack* owner) : SymTriangles(owner) {}
  uint8_t TypeId() const override { return symtype::TriangleFan; }
};
