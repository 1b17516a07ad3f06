#pragma once
// 3DS files, both ways: a text model written as a 3DS drawing (one mesh object and one
// keyframer node per submodel), and a reader that walks the chunks of a drawing's first object.
// The reader never leaves its buffer nor a chunk's parent, whatever the lengths in the file say.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class SymMesh;
class SymModel;

// The distinct vertices of one submodel: each stored once, indices 0, 1, 2 ... in order of
// insertion. Equality is exact on the single-precision values.
class VertexList {
 public:
  struct Vertex {
    float x, y, z, u, v;
  };
  int Find(float x, float y, float z, float u, float v) const;
  int Add(float x, float y, float z, float u, float v);
  const std::vector<Vertex>& Items() const { return items_; }

 private:
  struct KeyHash {
    size_t operator()(const Vertex& k) const;
  };
  struct KeyEqual {
    bool operator()(const Vertex& a, const Vertex& b) const;
  };
  std::vector<Vertex> items_;
  std::unordered_map<Vertex, int, KeyHash, KeyEqual> index_;
};

// Writes one 0x4000 object chunk of the submodel (vertices in model space; the submodel itself
// is not changed) and returns its length; 0 with a reason when its counts do not fit a 3DS file.
uint32_t Write3dsObject(const SymMesh& mesh, std::string& out, std::string* error = nullptr);
// Writes one 0xB002 keyframer node and returns its length.
uint32_t Write3dsNode(const SymMesh& mesh, std::string& out, int nodeId);
// The whole model as a 3DS file's bytes; gives short exchange names to submodels with names over
// 10 characters. False (nothing to write) with a reason when a submodel has more than 65535
// distinct vertices or faces.
bool Model3dsBytes(SymModel& model, std::string& out, std::string* error = nullptr);
// Writes the model as a 3DS file (created or replaced).
bool SaveModelAs3ds(SymModel& model, const std::string& fileName, std::string* error = nullptr);

class File3ds {
 public:
  // A chunk: where it starts and the end of its parent, which it may not pass.
  struct Chunk {
    size_t at = SIZE_MAX;
    size_t limit = 0;
    explicit operator bool() const { return at != SIZE_MAX; }
  };

  // Reads the whole file; false with a reason when it cannot be read.
  bool LoadFromFile(const std::string& fileName, std::string* error = nullptr);
  void LoadFromBytes(std::string bytes);

  // The first 0x4000 object of the first 0x3D3D editor chunk of the main chunk, or none.
  Chunk FirstObject() const;
  uint16_t ChunkId(Chunk c) const;
  // The chunk's end: its start plus its length, cut at its parent's end.
  size_t ChunkEnd(Chunk c) const;
  // The chunk after it within the same parent, or none (also for a length below 6).
  Chunk NextChunk(Chunk c) const;
  // The first chunk inside 0x4D4D, 0x3D3D, 0x4100 (after the header) and 0x4000 (after its
  // name); none for other ids.
  Chunk FirstSubChunk(Chunk c) const;
  // The 16-bit count of a 0x4110 or 0x4120 chunk; 0 otherwise.
  int ItemCount(Chunk c) const;
  bool VertexAt(Chunk c, int i, float xyz[3]) const;
  bool FaceAt(Chunk c, int i, uint16_t face[4]) const;

 private:
  Chunk At(size_t at, size_t limit) const;
  uint16_t Word(size_t at) const;
  uint32_t Dword(size_t at) const;
  std::string data_;
};

// The point, face and axis chunks of a drawing's first object, as the import reads them
// (the last of each met in the object). Each is none when missing.
struct Object3dsParts {
  File3ds::Chunk points, faces, axes;
};
Object3dsParts FindObjectParts(const File3ds& file);
// The faces of the first object as road tracks of a scenery text (two tracks a face: a to b,
// b to c); false when the object lacks its points, faces or axes. A road with a point that is not
// writable (NaN, an infinity, 1e30) is left out and counted in `skipped`.
bool FacesAsRoads(const File3ds& file, std::string& text, int* skipped = nullptr);
