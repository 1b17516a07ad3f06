#pragma once
// The editor's 128-byte record: byte layout, kind codes, layers and the small codecs kept inside
// records. The memory image of a slot is the VSF file's image of it: every multi-byte field is
// stored little-endian whatever the host, so a store is saved and loaded as plain bytes.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace store {

// A little-endian field of type T, byte-aligned. Reads and writes are explicit byte-order
// conversions (a plain load on little-endian hosts).
template <typename T>
struct LittleEndian {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  using Raw = std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>;
  unsigned char b[sizeof(T)];

  LittleEndian() = default;
  constexpr LittleEndian(T v) { Set(v); }  // NOLINT: a field takes its value type implicitly

  constexpr T Get() const {
    Raw r = 0;
    for (size_t i = 0; i < sizeof(T); ++i) r |= Raw(b[i]) << (8 * i);
    return std::bit_cast<T>(r);
  }
  constexpr void Set(T v) {
    Raw r = std::bit_cast<Raw>(v);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(r >> (8 * i));
  }
  constexpr operator T() const { return Get(); }  // NOLINT
  constexpr LittleEndian& operator=(T v) {
    Set(v);
    return *this;
  }
  // Integer fields wrap as the file's 32-bit arithmetic does, whatever a damaged file holds.
  constexpr LittleEndian& operator+=(T v) {
    if constexpr (std::is_integral_v<T>)
      return *this = T(Raw(Raw(Get()) + Raw(v)));
    else
      return *this = T(Get() + v);
  }
  constexpr LittleEndian& operator-=(T v) {
    if constexpr (std::is_integral_v<T>)
      return *this = T(Raw(Raw(Get()) - Raw(v)));
    else
      return *this = T(Get() - v);
  }
  constexpr LittleEndian& operator|=(T v) requires std::is_integral_v<T> { return *this = T(Get() | v); }
  constexpr LittleEndian& operator&=(T v) requires std::is_integral_v<T> { return *this = T(Get() & v); }
  constexpr LittleEndian& operator^=(T v) requires std::is_integral_v<T> { return *this = T(Get() ^ v); }
};

using LeU16 = LittleEndian<uint16_t>;
using LeI16 = LittleEndian<int16_t>;
using LeU32 = LittleEndian<uint32_t>;
using LeI32 = LittleEndian<int32_t>;
using LeF32 = LittleEndian<float>;

// A point of the store: x east, y north, z height, in units of 1/8192 m.
struct StorePoint {
  LeI32 x, y, z;
};
static_assert(sizeof(StorePoint) == 12 && alignof(StorePoint) == 1);

inline StorePoint MakePoint(int32_t x, int32_t y, int32_t z = 0) { return StorePoint{x, y, z}; }
inline bool operator==(const StorePoint& a, const StorePoint& b) {
  return a.x.Get() == b.x.Get() && a.y.Get() == b.y.Get() && a.z.Get() == b.z.Get();
}

// Units of the store's coordinates.
inline constexpr double kUnitsPerMetre = 8192.0;
inline constexpr double kMetresPerUnit = 1.0 / 8192.0;  // 0.0001220703125
inline constexpr double kMmPerUnit = 1000.0 / 8192.0;   // 0.1220703125
inline constexpr double kUnitsPerMm = 8.192;
inline constexpr int kSlotBytes = 128;

// Indexes of the four points of a line record.
enum PointIndex { kEnd1 = 0, kControl1 = 1, kControl2 = 2, kEnd2 = 3 };

// One 128-byte slot (the first slot of a record, a second slot, or a free slot).
struct VsfRecord {
  int8_t count;          // 0: slots of the record in its first slot, 0 elsewhere
  uint8_t flags;         // 1: bits 0-5 record mark, bit 6 per-kind flag, bit 7 reserved
  LeU16 kind;            // 2
  LeU32 nameLink;        // 4
  LeI32 value;           // 8
  LeU32 end1Link;        // 12
  LeU32 end2Link;        // 16
  StorePoint points[4];  // 20: end 1, control 1, control 2, end 2
  LeU32 baseLink;        // 68
  LeI32 offset;          // 72
  union {                // 76: length in units, or a direction angle on direction lines and objects
    LeI32 length;
    LeF32 angle;
  };
  LeU32 word80;        // 80
  LeU32 word84;        // 84
  LeU32 word88;        // 88
  LeU16 width1;        // 92
  LeU16 width2;        // 94
  LeU32 word96;        // 96
  LeU32 word100;       // 100
  int8_t end1Byte;     // 104
  int8_t end2Byte;     // 105
  uint8_t limit;       // 106: speed limit, compact code, 255 none
  uint8_t radiusCode;  // 107: vertical curve radius, decade-size code
  LeU32 word108;       // 108
  LeU32 word112;       // 112
  LeU32 word116;       // 116
  LeU32 word120;       // 120
  LeF32 fixedAngle;    // 124

  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
  StorePoint& End1() { return points[kEnd1]; }
  StorePoint& Control1() { return points[kControl1]; }
  StorePoint& Control2() { return points[kControl2]; }
  StorePoint& End2() { return points[kEnd2]; }
  // The slot behind this one: the second slot of a two-slot record (records never straddle a
  // block, so it is contiguous in memory).
  VsfRecord* Next() { return this + 1; }
  const VsfRecord* Next() const { return this + 1; }

  uint8_t Layer() const { return uint8_t(kind.Get() >> 8); }
  uint8_t Group() const { return uint8_t(kind.Get() >> 12); }
  uint8_t LowKind() const { return uint8_t(kind.Get()); }

  // Little-endian access by byte offset, for the per-kind words the layout names only by offset.
  uint32_t U32At(int offset) const;
  int32_t I32At(int offset) const { return int32_t(U32At(offset)); }
  void SetU32At(int offset, uint32_t v);
  uint16_t U16At(int offset) const;
  int16_t I16At(int offset) const { return int16_t(U16At(offset)); }
  void SetU16At(int offset, uint16_t v);
  float F32At(int offset) const { return std::bit_cast<float>(U32At(offset)); }
  void SetF32At(int offset, float v) { SetU32At(offset, std::bit_cast<uint32_t>(v)); }
};

// The file format is exactly this layout.
static_assert(sizeof(VsfRecord) == 128 && alignof(VsfRecord) == 1);
static_assert(std::is_trivially_copyable_v<VsfRecord> && std::is_standard_layout_v<VsfRecord>);
static_assert(offsetof(VsfRecord, kind) == 2 && offsetof(VsfRecord, nameLink) == 4);
static_assert(offsetof(VsfRecord, value) == 8 && offsetof(VsfRecord, end1Link) == 12);
static_assert(offsetof(VsfRecord, end2Link) == 16 && offsetof(VsfRecord, points) == 20);
static_assert(offsetof(VsfRecord, baseLink) == 68 && offsetof(VsfRecord, offset) == 72);
static_assert(offsetof(VsfRecord, length) == 76 && offsetof(VsfRecord, word80) == 80);
static_assert(offsetof(VsfRecord, word84) == 84 && offsetof(VsfRecord, word88) == 88);
static_assert(offsetof(VsfRecord, width1) == 92 && offsetof(VsfRecord, width2) == 94);
static_assert(offsetof(VsfRecord, word96) == 96 && offsetof(VsfRecord, word100) == 100);
static_assert(offsetof(VsfRecord, end1Byte) == 104 && offsetof(VsfRecord, end2Byte) == 105);
static_assert(offsetof(VsfRecord, limit) == 106 && offsetof(VsfRecord, radiusCode) == 107);
static_assert(offsetof(VsfRecord, word108) == 108 && offsetof(VsfRecord, word112) == 112);
static_assert(offsetof(VsfRecord, word116) == 116 && offsetof(VsfRecord, word120) == 120);
static_assert(offsetof(VsfRecord, fixedAngle) == 124);

inline uint32_t VsfRecord::U32At(int o) const {
  const unsigned char* p = Bytes() + o;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void VsfRecord::SetU32At(int o, uint32_t v) {
  unsigned char* p = Bytes() + o;
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
inline uint16_t VsfRecord::U16At(int o) const {
  const unsigned char* p = Bytes() + o;
  return uint16_t(p[0] | p[1] << 8);
}
inline void VsfRecord::SetU16At(int o, uint16_t v) {
  unsigned char* p = Bytes() + o;
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

// Special kinds.
inline constexpr uint16_t kKindFree = 0x0000;
inline constexpr uint16_t kKindBoundary = 0x0001;
inline constexpr uint16_t kKindStatistics = 0x0002;
inline constexpr uint16_t kKindSceneryName = 0x2000;
inline constexpr uint16_t kKindSettings = 0x2002;
inline constexpr uint16_t kKindText = 0x2020;
inline constexpr uint16_t kKindAppendedText = 0x2222;

// Layer and group names, filled once at start (BuildLayerNames); the editor's layer
// configuration may change the texts. Windows-1250.
extern std::array<std::string, 256> LayerNames;
extern std::array<std::string, 16> GroupNames;
// Fills both tables with the built-in texts (done once at start; again to undo user changes).
void BuildLayerNames();

// Drawing style (bits 0-5) and name-file category (bits 28-31) of every layer.
extern const std::array<uint32_t, 256> LayerAttributes;

// Track gauge in millimetres by the layer's low 3 bits.
int GaugeOfLayer(int layer);

// Layer helpers.
int LayerStyleOf(const VsfRecord* r);
bool HasLineStyle(const VsfRecord* r);
int LayerCategoryOf(const VsfRecord* r, int subLayer);

// Record marks (flag bits 0-5).
inline int RecordMark(const VsfRecord* r) { return r ? r->flags & 0x3F : 0; }
inline void SetRecordMark(VsfRecord* r, int mark) {
  if (r) r->flags = uint8_t((r->flags & 0xC0) | (mark & 0x3F));
}
void SetRecordMarkCounted(VsfRecord* r, int mark, int* counter);
void SetRecordMarkBoth(VsfRecord* r, int mark);
void ClearRecordMark(VsfRecord* r);

// Byte codecs kept inside records.
int DecodeCompactValue(uint8_t code);
uint8_t EncodeCompactValue(int value);
int ReadCompactLimit(const VsfRecord* r);
void WriteCompactLimit(VsfRecord* r, int value);
void LowerCompactLimit(VsfRecord* r, int value);
int DecodeDecadeSize(int code);
void EncodeDecadeSize(uint8_t& code, double size);
void ZeroTriple(StorePoint& p);

// Kind predicates. Each takes a record (none answers false). Those a pass over a whole store asks
// of every record are inline.
bool IsInLayer(const VsfRecord* r, int layer);
inline bool IsNameRecord(const VsfRecord* r) { return r && r->Group() == 2; }
bool IsTriangle(const VsfRecord* r);
bool IsLineKind(const VsfRecord* r);
inline bool IsPathSegment(const VsfRecord* r) { return r && r->Group() >= 4 && r->Group() <= 6; }
bool IsTrack(const VsfRecord* r);
bool IsRoad(const VsfRecord* r);
bool IsSceneryObject(const VsfRecord* r);
// On a bare kind code, for callers that hold no record.
inline bool KindHasCurveGeometry(uint16_t kind) {
  const int g = kind >> 12, l = kind >> 8;
  return (g >= 4 && g <= 6) || l == 0x71 || l == 0x78 || l == 0x79;
}
inline bool HasCurveGeometry(const VsfRecord* r) { return r && KindHasCurveGeometry(r->kind); }
inline bool IsStraightSegment(const VsfRecord* r) {
  if (!r) return false;
  const uint16_t k = r->kind;
  if (k < 0x4000) return false;
  if (k < 0x7000 && ((k & 0xF007) == 0x4001 || (k & 0xC01F) == 0x4001)) return true;
  return (k & 0xF61F) == 0x7001;
}
bool IsPlainStraight(const VsfRecord* r);
bool IsCurveKind(const VsfRecord* r);
bool IsStraightOrTurnout(const VsfRecord* r);
// On a bare kind code.
inline bool KindIsTrackSwitch(uint16_t kind) { return (kind & 0xF018) == 0x4010; }
inline bool IsTrackSwitch(const VsfRecord* r) { return r && KindIsTrackSwitch(r->kind); }
inline bool IsLevelLine(const VsfRecord* r) { return r && r->Layer() == 0x71; }
bool IsLevelLineOrWall(const VsfRecord* r);
bool IsForestWall(const VsfRecord* r);
bool IsStraightLevelLineOrWall(const VsfRecord* r);
bool IsLevelLineMarked(const VsfRecord* r);
bool IsCrossSection(const VsfRecord* r);
bool IsCrossSectionMarked(const VsfRecord* r);
bool IsCrossSectionFixed(const VsfRecord* r);
bool IsCrossSectionHalf(const VsfRecord* r);
bool IsCrossSectionFree(const VsfRecord* r);
bool IsLevelLineStitch(const VsfRecord* r);
bool IsCurveParams(const VsfRecord* r);
bool IsPlacedObject(const VsfRecord* r);
bool IsPole(const VsfRecord* r);
inline bool IsSignalOfType(const VsfRecord* r, int type) {
  return r && r->Group() == 9 && (type < 0 || (r->kind & 7) == type);
}
inline bool IsPointObject(const VsfRecord* r) { return r && r->Group() == 10; }
inline bool IsVehicle(const VsfRecord* r) { return r && r->Group() == 11; }
bool KindsMatch(const VsfRecord* r, uint16_t kind);
bool LinksMatch(const VsfRecord* a, const VsfRecord* b);

}  // namespace store
