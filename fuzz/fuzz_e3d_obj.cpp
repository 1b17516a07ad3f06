// E3D models to OBJ: any bytes, no read outside them; the text grows with the vertices the file
// holds, never more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "stock/E3dobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string obj;
  E3dToObj(data, size, obj);
  // Eight numbers a vertex of at most 50 characters each, one face line every third vertex.
  FUZZ_CHECK(obj.size() <= size / 32 * 480 + 64);
  return 0;
}
