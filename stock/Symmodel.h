#pragma once
// Text 3-D model files (.t3d): a file object of type id 35 that reads itself into submodels.
// Each submodel names its parent, its kind, material, 4x4 transform and triangles. A model read
// and written without changes gives back its own text; submodels changed by the tools are
// written afresh as lines, deleted ones not at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scenery/Symfile.h"

// One triangle of a submodel: the number written before its vertices (kept as read), then three
// vertices of position and texture coordinates (p = x, y, z; a = u; b = v).
struct TriangleRecord {
  int32_t TriangleTag = 0;
  SymPoint5 v[3];
};

class SymMesh : public SymItem {
 public:
  explicit SymMesh(SymPack* owner);

  std::string commentText;  // the "//" lines met while the submodel was read, CR LF between
  SymMesh* parent = nullptr;
  SymMesh* nextSibling = nullptr;
  SymMesh* firstChild = nullptr;
  std::string kind;          // "Type:"
  std::string name;          // "Name:"
  std::string exchangeName;  // the name, or the short one given to it in a 3DS file
  bool animated = false;
  bool selfIllum = false;
  bool wire = false;
  double wireSize = 0;
  double opacity = 0;
  uint32_t ambient = 0, diffuse = 0, specular = 0;  // r + g*256 + b*65536
  std::string texture;                              // "Map:"
  double maxDistance = 0, minDistance = 0;
  double m[16];  // row-major; a point is a row vector, row 3 holds the translation
  double determinant = 1;
  double scale[3] = {0, 0, 0};
  int32_t vertexCount = 0;
  std::vector<TriangleRecord> triangles;  // vertexCount / 3 of them
  int16_t level = -1;                     // -1 top level, else the parent's level + 1
  bool linked = false;                    // placed in a chain (top level or under a parent)

  std::string Name() const override { return name; }
  int Category() const override { return 0; }
  void WriteTo(SymStream& out) const override;

  // Determinant and axis scales from the transform (the scales stay when m[15] is 0).
  void UpdateScale();
  // Moves the scaling of the transform's rows into the vertices and the direct children's
  // transforms, so the submodel's own rows become unit rows. False (nothing changed) when the
  // transform has no scaling, or m[15] or a row length is 0, which cannot be undone.
  bool BakeScale();
  // The submodel's lines as the writer gives them for a changed submodel.
  std::string Lines() const;
};

class SymModel : public SymFile {
 public:
  SymModel(SymPack* owner, std::string_view fileName, bool exists);
  ~SymModel() override;
  uint8_t TypeId() const override { return symtype::ModelFile; }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  void WriteTo(SymStream& out) const override;

  // Every finished submodel in reading order, looked up by name (first match).
  const std::vector<SymMesh*>& SubmodelNameList() const { return submodels_; }
  SymMesh* FindSubmodel(std::string_view name) const;
  // The submodel most recently linked as top level (the start of the top-level chain).
  SymMesh* Head() const { return head_; }

 private:
  void Finish(SymMesh* mesh, SymPos end);
  void LinkToParent(SymMesh* mesh, const std::string& parentName);
  std::vector<SymMesh*> submodels_;
  std::unordered_map<std::string, SymMesh*> firstByName_;  // namesakes: the first one read
  SymMesh* head_ = nullptr;
  SymItem* last_ = nullptr;
};

// Replaces x, y, z of the point by [x y z 1] x M.
void TransformPoint(SymPoint& p, const double* m);
// The red, green and blue bytes of a packed colour as three numbers with one blank between.
std::string FormatColorBytes(uint32_t colour);
// Writes the model to a file (created or replaced); false with a Polish reason on failure.
bool SaveModelToFile(const SymModel& model, const std::string& fileName, std::string* error = nullptr);
// The model's n-th submodel in reading order, or null.
SymMesh* ModelTextureAt(SymItem* modelFile, int n);
