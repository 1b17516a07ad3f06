/*
 * Turns a loaded model into 3DS bytes and reads 3DS files back chunk by chunk. Model3dsBytes
 * settles the exchange names first, then writes one object per submodel into the editor part and
 * one node per submodel into the keyframer part, patching container lengths as they close. The
 * reader keeps the file's bytes in data_; a Chunk is an offset plus the end of what encloses it,
 * so loading another file makes earlier Chunks meaningless. An empty Chunk means none and passes
 * through the lookups, which lets them be chained. FacesAsRoads uses the reader to write the first
 * object's faces as track text.
 */
#include "stock/File3ds.h"

#include <bit>
#include <cstring>
#include <unordered_set>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "stock/Symmodel.h"

namespace {

constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

void Word(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Dword(std::string& out, uint32_t v) {
  Word(out, v & 0xFFFF);
  Word(out, v >> 16);
}
void Float(std::string& out, float f) { Dword(out, std::bit_cast<uint32_t>(f)); }
// A chunk header is 6 bytes, a 16-bit id and a 32-bit length, low byte first. The length counts
// the header too, which is why the sizes passed in are 6 more than the data that follows.
void Chunk(std::string& out, uint16_t id, uint32_t length) {
  Word(out, id);
  Dword(out, length);
}
// Starts a container chunk whose length is patched when it is complete.
size_t Open(std::string& out, uint16_t id) {
  const size_t at = out.size();
  Chunk(out, id, 0);
  return at;
}
// The length runs from the header at `at` to the present end of `out`, so everything inside the
// chunk must be written before this call. It goes over the four bytes behind the 16-bit id.
uint32_t Close(std::string& out, size_t at) {
  const uint32_t length = static_cast<uint32_t>(out.size() - at);
  for (int i = 0; i < 4; ++i) out[at + 2 + i] = static_cast<char>(length >> (8 * i) & 0xFF);
  return length;
}
void Name(std::string& out, const std::string& name) {
  out += name;
  out.push_back('\0');
}

float Key(float f) { return f == 0.0f ? 0.0f : f; }  // -0 and 0 are one value

}  // namespace

// Hashes through Key because KeyEqual holds -0 and 0 equal, and equal keys must have equal hashes.
size_t VertexList::KeyHash::operator()(const Vertex& k) const {
  size_t h = 0;
  for (float f : {k.x, k.y, k.z, k.u, k.v}) h = h * 1000003u ^ std::bit_cast<uint32_t>(Key(f));
  return h;
}

bool VertexList::KeyEqual::operator()(const Vertex& a, const Vertex& b) const {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v;
}

// A vertex with a NaN coordinate equals nothing, not even itself, so it is not found again and
// gets a new entry each time.
int VertexList::Find(float x, float y, float z, float u, float v) const {
  auto it = index_.find(Vertex{x, y, z, u, v});
  return it == index_.end() ? -1 : it->second;
}

// Does not look for an equal vertex; callers ask Find first. The returned index is the position in
// the written vertex chunk, so entries must keep their order.
int VertexList::Add(float x, float y, float z, float u, float v) {
  const int index = static_cast<int>(items_.size());
  items_.push_back(Vertex{x, y, z, u, v});
  index_.emplace(items_.back(), index);
  return index;
}

// Returns the length of the object chunk, or 0 on failure; a written chunk has at least its
// header, so 0 is unambiguous. Both limits are checked before the first byte goes out, so a
// failure leaves `out` as it was. A mesh whose vertexCount is 0 still gets an object with its
// matrix, but no vertex, mapping or face chunks.
uint32_t Write3dsObject(const SymMesh& mesh, std::string& out, std::string* error) {
  VertexList table;
  std::vector<uint16_t> faces;
  faces.reserve(mesh.triangles.size() * 4);
  if (mesh.vertexCount != 0) {
    // The face chunk stores its count in 16 bits.
    if (mesh.triangles.size() > 65535) {
      if (error)
        *error = std::string("Submodel "_cp) + mesh.name +
                 std::string(" ma ponad 65535 trójkątów: 3DS ich nie pomieści"_cp);
      return 0;
    }
    for (const TriangleRecord& t : mesh.triangles) {
      for (const SymPoint5& v : t.v) {
        // The vertex in model space: through the submodel's transform and each ancestor's.
        // Copies only; the loaded model keeps its own coordinates.
        SymPoint p = v.p;
        for (const SymMesh* m = &mesh; m; m = m->parent) TransformPoint(p, m->m);
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y), z = static_cast<float>(p.z);
        const float u = static_cast<float>(v.a), w = static_cast<float>(v.b);
        // The lookup uses the values already narrowed to float, so corners that differ only beyond
        // float precision share one entry. Texture coordinates are part of the key: one position
        // with two mappings gives two vertices.
        int index = table.Find(x, y, z, u, w);
        if (index < 0) index = table.Add(x, y, z, u, w);
        if (index > 65535) {
          if (error)
            *error = std::string("Submodel "_cp) + mesh.name +
                     std::string(" ma ponad 65535 wierzchołków: 3DS ich nie pomieści"_cp);
          return 0;
        }
        faces.push_back(static_cast<uint16_t>(index));
      }
      // Each face takes four words, three vertex indices and this flag word, so the face count
      // further down is faces.size() / 4.
      faces.push_back(0x0015);
    }
  }
  const size_t object = Open(out, 0x4000);
  Name(out, mesh.exchangeName);
  const size_t trimesh = Open(out, 0x4100);
  const auto& items = table.Items();
  const uint32_t n = static_cast<uint32_t>(items.size());
  if (mesh.vertexCount != 0) {
    // 6 header bytes, 2 for the count and 12 per vertex: 4 vertices give 56.
    Chunk(out, 0x4110, n * 12 + 8);
    Word(out, n);
    for (const auto& v : items) {
      Float(out, v.x);
      Float(out, v.y);
      Float(out, v.z);
    }
  }
  // 54 is the header plus 12 floats. The elements m[3], m[7], m[11] and m[15] are not written.
  Chunk(out, 0x4160, 54);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) Float(out, static_cast<float>(mesh.m[r * 4 + c]));
  if (mesh.vertexCount != 0) {
    Chunk(out, 0x4140, n * 8 + 8);
    Word(out, n);
    for (const auto& v : items) {
      Float(out, v.u);
      Float(out, v.v);
    }
    const uint32_t f = static_cast<uint32_t>(faces.size() / 4);
    Chunk(out, 0x4120, f * 8 + 8);
    Word(out, f);
    for (uint16_t w : faces) Word(out, w);
  }
  Close(out, trimesh);
  return Close(out, object);
}

uint32_t Write3dsNode(const SymMesh& mesh, std::string& out, int nodeId) {
  const size_t node = Open(out, 0xB002);
  Chunk(out, 0xB030, 8);
  Word(out, static_cast<uint32_t>(nodeId));
  // 13 is the 6-byte header, the name's closing zero and the three words after it.
  Chunk(out, 0xB010, static_cast<uint32_t>(mesh.exchangeName.size() + 13));
  Name(out, mesh.exchangeName);
  Word(out, 0x4000);
  Word(out, 0);
  Word(out, static_cast<uint16_t>(mesh.level));
  Chunk(out, 0xB013, 18);
  // These are the bits of the float -0.0, three times.
  for (int i = 0; i < 3; ++i) Dword(out, 0x80000000u);
  // Writes 26 bytes with the chunk header: the track's header and the start of its single key at
  // frame 0. The length passed in must add the key's floats: 26 + 12 = 38 for three, 26 + 16 = 42
  // for four.
  auto trackHead = [&](uint16_t id, uint32_t length) {
    Chunk(out, id, length);
    Word(out, 0);
    out.append(8, '\0');
    Dword(out, 1);
    Dword(out, 0);
    Word(out, 0);
  };
  trackHead(0xB020, 38);
  Float(out, static_cast<float>(mesh.m[12]));
  Float(out, static_cast<float>(mesh.m[13]));
  Float(out, static_cast<float>(mesh.m[14]));
  trackHead(0xB021, 42);
  for (int i = 0; i < 4; ++i) Float(out, 0.0f);
  trackHead(0xB022, 38);
  for (int i = 0; i < 3; ++i) Float(out, 1.0f);
  return Close(out, node);
}

// Takes the model non-const because cut names are stored in its submodels' exchangeName. Objects
// and nodes both take their name from there, so this must be settled before either is written.
bool Model3dsBytes(SymModel& model, std::string& out, std::string* error) {
  out.clear();
  const size_t main = Open(out, 0x4D4D);
  Chunk(out, 0x0002, 10);
  Dword(out, 3);
  const size_t editor = Open(out, 0x3D3D);
  Chunk(out, 0x3D3E, 10);
  Dword(out, 3);
  Chunk(out, 0x0100, 10);
  Float(out, 1.0f);

  // Exchange names: 3DS keeps 10 characters of a name; longer names are cut and kept apart by
  // their tenth character.
  std::unordered_set<std::string> used;
  for (SymMesh* mesh : model.SubmodelNameList()) {
    if (mesh->name.size() <= 10) {
      used.insert(mesh->name);
      continue;
    }
    std::string shortName = mesh->name.substr(0, 10);
    static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // "Wheel_left_front" becomes "Wheel_left"; if that is taken, "Wheel_lef0" is tried, then
    // "Wheel_lef1" and so on.
    for (size_t i = 0; used.count(shortName) && i < kDigits.size(); ++i) shortName[9] = kDigits[i];
    used.insert(shortName);
    mesh->exchangeName = shortName;
  }
  for (SymMesh* mesh : model.SubmodelNameList())
    if (!Write3dsObject(*mesh, out, error)) {
      // Drops the objects already written, so a failure does not leave half a file in `out`.
      out.clear();
      return false;
    }
  Close(out, editor);
  const size_t keyframer = Open(out, 0xB000);
  Chunk(out, 0xB00A, 21);
  Word(out, 5);
  Name(out, "MAXSCENE");
  Dword(out, 100);
  Chunk(out, 0xB008, 14);
  Dword(out, 0);
  Dword(out, 100);
  Chunk(out, 0xB009, 10);
  Dword(out, 0);
  int id = 0;
  // Nodes are numbered from 0 in the same order as the objects above.
  for (SymMesh* mesh : model.SubmodelNameList()) Write3dsNode(*mesh, out, id++);
  Close(out, keyframer);
  Close(out, main);
  return true;
}

// The bytes are complete before the file is touched, so a model that does not fit 3DS leaves an
// existing file alone.
bool SaveModelAs3ds(SymModel& model, const std::string& fileName, std::string* error) {
  std::string bytes;
  if (!Model3dsBytes(model, bytes, error)) return false;
  return plat::WriteFileAtomic(plat::Root().ResolveUser(fileName), bytes, error);
}

// Reads into a local string first; when reading fails, the file loaded before stays in place.
bool File3ds::LoadFromFile(const std::string& fileName, std::string* error) {
  std::string bytes;
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(fileName), bytes, error, kMaxFileBytes)) return false;
  data_ = std::move(bytes);
  return true;
}

void File3ds::LoadFromBytes(std::string bytes) { data_ = std::move(bytes); }

// Reading past the end gives 0 instead of failing. The bytes go through uint8_t so that values
// from 0x80 up are not sign-extended into the high byte.
uint16_t File3ds::Word(size_t at) const {
  if (at + 2 > data_.size()) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(data_[at]) | static_cast<uint8_t>(data_[at + 1]) << 8);
}

uint32_t File3ds::Dword(size_t at) const { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }

// Gives a Chunk only when a whole header fits before `limit` and the stored length is at least 6.
// That minimum makes NextChunk move forward. A length running past the limit is accepted here and
// cut by ChunkEnd. Testing `at > limit` first keeps the unsigned subtraction from wrapping.
File3ds::Chunk File3ds::At(size_t at, size_t limit) const {
  limit = std::min(limit, data_.size());
  if (at > limit || limit - at < 6 || Dword(at + 2) < 6) return {};
  return Chunk{at, limit};
}

uint16_t File3ds::ChunkId(Chunk c) const { return c ? Word(c.at) : 0; }

size_t File3ds::ChunkEnd(Chunk c) const {
  if (!c) return 0;
  const uint64_t end = uint64_t{c.at} + Dword(c.at + 2);
  return end > c.limit ? c.limit : static_cast<size_t>(end);
}

// The sibling inherits the same limit, so the walk stays inside the parent. The sum is 64-bit so
// that a huge stored length cannot wrap round to an earlier offset.
File3ds::Chunk File3ds::NextChunk(Chunk c) const {
  if (!c) return {};
  const uint64_t next = uint64_t{c.at} + Dword(c.at + 2);
  if (next >= c.limit) return {};
  return At(static_cast<size_t>(next), c.limit);
}

File3ds::Chunk File3ds::FirstSubChunk(Chunk c) const {
  const size_t end = ChunkEnd(c);
  switch (ChunkId(c)) {
    case 0x4D4D:
    case 0x3D3D:
    case 0x4100:
      return At(c.at + 6, end);
    // An object's name stands between its header and its children: with the name "box" they start
    // at c.at + 10. A name without a closing zero inside the chunk gives no children.
    case 0x4000: {
      size_t p = c.at + 6;
      while (p < end && data_[p] != '\0') ++p;
      return p < end ? At(p + 1, end) : Chunk{};
    }
    default:
      return {};
  }
}

// This is the count the file states, not checked against the chunk's size; VertexAt and FaceAt
// check each item's bytes themselves.
int File3ds::ItemCount(Chunk c) const {
  const uint16_t id = ChunkId(c);
  if ((id != 0x4110 && id != 0x4120) || ChunkEnd(c) < c.at + 8) return 0;
  return Word(c.at + 6);
}

bool File3ds::VertexAt(Chunk c, int i, float xyz[3]) const {
  if (ChunkId(c) != 0x4110 || i < 0 || i >= ItemCount(c)) return false;
  const size_t at = c.at + 8 + 12 * static_cast<size_t>(i);
  if (at + 12 > ChunkEnd(c)) return false;
  for (int k = 0; k < 3; ++k) xyz[k] = std::bit_cast<float>(Dword(at + 4 * k));
  return true;
}

bool File3ds::FaceAt(Chunk c, int i, uint16_t face[4]) const {
  if (ChunkId(c) != 0x4120 || i < 0 || i >= ItemCount(c)) return false;
  const size_t at = c.at + 8 + 8 * static_cast<size_t>(i);
  if (at + 8 > ChunkEnd(c)) return false;
  for (int k = 0; k < 4; ++k) face[k] = Word(at + 2 * k);
  return true;
}

// Goes from the main chunk to its first editor chunk and to the first object in that, passing over
// other siblings on both levels.
File3ds::Chunk File3ds::FirstObject() const {
  Chunk main = At(0, data_.size());
  if (ChunkId(main) != 0x4D4D) return {};
  Chunk c = FirstSubChunk(main);
  while (c && ChunkId(c) != 0x3D3D) c = NextChunk(c);
  if (!c) return {};
  c = FirstSubChunk(c);
  while (c && ChunkId(c) != 0x4000) c = NextChunk(c);
  return c;
}

// Walks the object depth first, with `open` holding the containers to return to. Only 0x4100 is
// entered. If a kind of chunk occurs twice, the later one wins.
Object3dsParts FindObjectParts(const File3ds& file) {
  Object3dsParts parts;
  std::vector<File3ds::Chunk> open;
  File3ds::Chunk c = file.FirstSubChunk(file.FirstObject());
  // Every step moves on by at least one chunk header, so the walk ends within the file.
  while (true) {
    if (!c) {
      if (open.empty()) break;
      c = file.NextChunk(open.back());
      open.pop_back();
      continue;
    }
    switch (file.ChunkId(c)) {
      case 0x4100:
        open.push_back(c);
        c = file.FirstSubChunk(c);
        continue;
      case 0x4110:
        parts.points = c;
        break;
      case 0x4120:
        parts.faces = c;
        break;
      case 0x4160:
        parts.axes = c;
        break;
    }
    c = file.NextChunk(c);
  }
  return parts;
}

// False when the first object lacks points, faces or axes; the axes need only be present, their
// values are not used. An object with no faces gives true and an empty text.
bool FacesAsRoads(const File3ds& file, std::string& text, int* skipped) {
  text.clear();
  if (skipped) *skipped = 0;
  plat::NumberSink sink;
  const Object3dsParts parts = FindObjectParts(file);
  if (!parts.points || !parts.faces || !parts.axes) return false;
  const int points = file.ItemCount(parts.points);
  const int faces = file.ItemCount(parts.faces);
  // The point (3, 5, 2) becomes x = -5 and z = -3; its third coordinate is dropped, as the track
  // is written at height 0.
  auto position = [&](int i, std::string& x, std::string& z) {
    float p[3] = {0, 0, 0};
    file.VertexAt(parts.points, i, p);
    x = plat::FormatFloat("0.###", -static_cast<double>(p[1]));
    z = plat::FormatFloat("0.###", -static_cast<double>(p[0]));
  };
  auto track = [&](int from, int to) {
    std::string x1, z1, x2, z2;
    // The mark must precede both positions, since EntrySpoiled judges the numbers formatted after
    // it.
    sink.Mark();
    position(from, x1, z1);
    position(to, x2, z2);
    if (sink.EntrySpoiled()) {  // a road with a number that cannot be written is left out
      if (skipped) ++*skipped;
      return;
    }
    text += "node -1 0 none track road 61 1.435 0.85 -1 15 0 flat vis\r\n";
    text += "tex1.bmp 6.8 tex2.bmp 0.68 0 0\r\n";
    text += x1 + " 0 " + z1 + " 0\r\n0 0 0\r\n0 0 0\r\n" + x2 + " 0 " + z2 + " 0\r\n0\r\nendtrack\r\n\r\n";
  };
  for (int i = 0; i < faces; ++i) {
    uint16_t f[4];
    // The stated count may exceed the stored faces; the first one cut off ends the loop.
    if (!file.FaceAt(parts.faces, i, f)) break;
    // A face naming a missing point is passed over without being counted in `skipped`, which
    // counts roads.
    if (f[0] >= points || f[1] >= points || f[2] >= points) continue;
    // A face gives two roads, along its first and second edge; the edge back from the third corner
    // to the first gives none.
    track(f[0], f[1]);
    track(f[1], f[2]);
  }
  return true;
}
