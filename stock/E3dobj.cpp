#include "stock/E3dobj.h"

#include <bit>
#include <cstring>

#include "platform/Numbers.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}
float Real(const uint8_t* p) { return std::bit_cast<float>(Le32(p)); }

void Line(std::string& obj, const char* head, const uint8_t* p, int count) {
  obj += head;
  for (int i = 0; i < count; ++i) {
    obj += ' ';
    plat::AppendFloat(obj, "0.########", Real(p + 4 * i));
  }
  obj += "\r\n";
}

}  // namespace

bool E3dToObj(const uint8_t* data, size_t size, std::string& obj, int* skipped) {
  if (skipped) *skipped = 0;
  if (size < 8 || std::memcmp(data, "E3D0", 4) != 0) return false;
  // A triangle with a number that cannot be written is left out whole: the faces count their
  // vertices back from themselves, so the others keep theirs.
  plat::NumberSink sink;
  size_t triangleStart = obj.size();
  // The first chunk holds all others: its contents are walked, its length is not trusted.
  size_t at = 8;
  while (size - at >= 8) {
    const uint8_t* head = data + at;
    const uint32_t length = Le32(head + 4);
    if (length < 8 || length > size - at) break;
    if (std::memcmp(head, "VNT0", 4) == 0) {
      const size_t vertices = (length - 8) / 32;
      for (size_t i = 0; i < vertices; ++i) {
        if (i % 3 == 0) {
          sink.Mark();
          triangleStart = obj.size();
        }
        const uint8_t* v = head + 8 + 32 * i;
        Line(obj, "v", v, 3);
        Line(obj, "vn", v + 12, 3);
        Line(obj, "vt", v + 24, 2);
        if ((i % 3 == 2 || i + 1 == vertices) && sink.EntrySpoiled()) {
          obj.resize(triangleStart);
          if (skipped) ++*skipped;
        } else if (i % 3 == 2) {
          obj += "f -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n";
        }
      }
    }
    at += length;
  }
  return true;
}
