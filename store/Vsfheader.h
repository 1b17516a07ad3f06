#pragma once
// Slot 0 of a store: the VSF file's header.
#include <string>

#include "store/Binclass.h"

namespace store {

// Format version of stores this program creates; 17 is read unchanged, 18 and above are read as
// 17 with two fields exchanged. Older versions need the upgrade chain.
inline constexpr int kVsfVersionCurrent = 16;
inline constexpr int kVsfVersionAccepted = 17;

struct VsfHeader {
  int8_t count;                  // 0: 1 in files of version 13 and above
  uint8_t flags;                 // 1
  LeU16 kind;                    // 2: 0x0001, so an appended header reads as a boundary record
  LeU32 workTime;                // 4: seconds of editing
  LeI32 version;                 // 8
  LeU32 configurationBits;       // 12
  unsigned char reserved16[4];   // 16
  LeI32 viewX;                   // 20
  LeI32 viewY;                   // 24
  LeI32 zoom;                    // 28: low 5 bits used
  LeI32 extentMin[2];            // 32
  unsigned char reserved40[4];   // 40
  LeI32 extentMax[2];            // 44
  unsigned char reserved52[4];   // 52
  char coordinateSystem[8];      // 56: "PUWG1992"
  LeU32 origin;                  // 64: bits 0-15 km east (unsigned), 16-31 km north (signed)
  unsigned char reserved68[60];  // 68

  int OriginEastKm() const { return int(origin.Get() & 0xFFFF); }
  int OriginNorthKm() const { return int(int32_t(origin.Get()) >> 16); }
  void SetOriginKm(int eastKm, int northKm) { origin = uint32_t(eastKm & 0xFFFF) | uint32_t(northKm) << 16; }
};

static_assert(sizeof(VsfHeader) == 128 && alignof(VsfHeader) == 1);
static_assert(std::is_trivially_copyable_v<VsfHeader> && std::is_standard_layout_v<VsfHeader>);
static_assert(offsetof(VsfHeader, workTime) == 4 && offsetof(VsfHeader, version) == 8);
static_assert(offsetof(VsfHeader, configurationBits) == 12 && offsetof(VsfHeader, viewX) == 20);
static_assert(offsetof(VsfHeader, viewY) == 24 && offsetof(VsfHeader, zoom) == 28);
static_assert(offsetof(VsfHeader, extentMin) == 32 && offsetof(VsfHeader, extentMax) == 44);
static_assert(offsetof(VsfHeader, coordinateSystem) == 56 && offsetof(VsfHeader, origin) == 64);

inline VsfHeader* AsHeader(VsfRecord* slot) { return reinterpret_cast<VsfHeader*>(slot); }
inline const VsfHeader* AsHeader(const VsfRecord* slot) { return reinterpret_cast<const VsfHeader*>(slot); }

// The coordinate-system name of the current store's header (its 8 characters, up to the first
// NUL of a shorter name); "PUWG1992" without a current store.
std::string CoordinateSystemName();

}  // namespace store
