/*
 * Builds the bytes of a store file in slots of 128 bytes: a plausible header, then random records
 * whose kind, count and links are overwritten with values in realistic ranges. The bytes depend
 * only on the seed and the slot count, so a failing case can be repeated.
 */
#include "support/Nonsense.h"

#include <climits>
#include <cstring>

#include "store/Binclass.h"
#include "store/Vsfheader.h"

using namespace store;

namespace testing_support {

std::string NonsenseStore(uint32_t seed, int slots) {
  std::string bytes(128, '\0');
  auto* h = reinterpret_cast<VsfHeader*>(bytes.data());
  h->count = 1;
  h->kind = kKindBoundary;
  h->version = 16 + int(seed % 4);
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->SetOriginKm(500, 300);
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  static const uint16_t kKinds[] = {
      0x0001, 0x0002, 0x0140, 0x1000, 0x2000, 0x2002, 0x2020, 0x2040, 0x2072, 0x3000, 0x4001, 0x4003, 0x4010,
      0x4018, 0x4045, 0x5F01, 0x7001, 0x7101, 0x7103, 0x7220, 0x72E0, 0x7300, 0x7401, 0x7710, 0x8000, 0x9003,
      0xA600, 0xA800, 0xB000, 0x0000, 0x4002, 0x4006, 0x4007, 0x4011, 0x4013, 0x4004, 0x7401, 0x7403, 0x7791,
      0x4102, 0x7280, 0x72A0, 0x7300, 0x7281, 0x8080, 0x9081, 0xA4C0, 0xA580, 0xA900, 0xA6C0};
  // Template codes that name nothing, a template, or (as IDs) any record at all.
  static const int32_t kCodes[] = {-42009, -41566, -8800, -6092, 0, 1, 127, int32_t(0xFF00A000), INT32_MIN};
  for (int i = 0; i < slots; ++i) {
    VsfRecord r;
    auto* raw = reinterpret_cast<unsigned char*>(&r);
    for (int b = 0; b < 128; b += 4) {
      uint32_t v = next();
      std::memcpy(raw + b, &v, 4);
    }
    r.kind = kKinds[next() % (sizeof kKinds / sizeof kKinds[0])];
    r.count = int8_t(next() % 4);
    // The file has slots + 1 slots with the header, so for 10 the links drawn reach slot 13, three
    // past the last. Their low seven bits vary too, which mixes the end codes.
    uint32_t linkRange = uint32_t(slots + 4) * 128;
    for (int off : {4, 12, 16, 68, 84, 88, 96, 100, 108})
      if (next() % 3) r.SetU32At(off, next() % linkRange);
    if (next() % 2) r.Bytes()[108] = uint8_t(next() % 24);
    // Comes after the draw of byte 108, as it replaces the whole word there.
    if (next() % 4 == 0) r.SetU32At(108, uint32_t(kCodes[next() % (sizeof kCodes / sizeof kCodes[0])]));
    // The header takes slot 0, so record i lies in slot i + 1.
    if (next() % 8 == 0) r.baseLink = uint32_t(i + 1) * 128 + (next() % 4);  // its own base
    bytes.append(reinterpret_cast<const char*>(&r), 128);
  }
  return bytes;
}

}  // namespace testing_support
