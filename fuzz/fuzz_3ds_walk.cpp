// 3DS drawings: the walk over the first object and the faces-to-roads import stay inside the
// buffer whatever the chunk lengths and counts say.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "stock/File3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  File3ds file;
  file.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  const Object3dsParts parts = FindObjectParts(file);
  for (File3ds::Chunk c : {parts.points, parts.faces, parts.axes}) {
    if (!c) continue;
    FUZZ_CHECK(c.at + 6 <= size && file.ChunkEnd(c) <= size);
  }
  float p[3];
  for (int i = 0; i < file.ItemCount(parts.points); ++i) file.VertexAt(parts.points, i, p);
  std::string roads;
  FacesAsRoads(file, roads);
  return 0;
}
