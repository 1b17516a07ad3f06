/*
 * Pins down the 128-byte store record from the outside: where its fields lie in memory, how its
 * packed codes turn into numbers, and which kinds the predicates accept. Each test builds its own
 * zeroed records on the stack, so none needs a store. Many checks run over tables of edge values,
 * with the code or kind streamed into the failure message. The layer names are the exception to
 * this isolation: they live in a shared table, which one test overwrites and then rebuilds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/Cp1250Literal.h"
#include "store/Binclass.h"

using namespace store;

namespace {
// Zeroing the whole struct first gives the bytes no test sets a known value, which the raw offset
// checks rely on. A count of 1 marks the record as filling a single slot.
VsfRecord Rec(uint16_t kind) {
  VsfRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = kind;
  r.count = 1;
  return r;
}
}  // namespace

// Writes through named fields and reads back through raw offsets, so a moved or resized field
// fails here. Kind 0x4711 must show 0x11 at byte 2 and 0x47 at byte 3.
TEST(RecordLayout, FieldsAreLittleEndianAtTheirOffsets) {
  VsfRecord r = Rec(0x4711);
  r.nameLink = 0x11223344u;
  r.points[kEnd2].y = -2;
  r.width2 = 0xABCD;
  r.fixedAngle = 1.0f;
  const unsigned char* b = r.Bytes();
  EXPECT_EQ(b[2], 0x11);
  EXPECT_EQ(b[3], 0x47);
  EXPECT_EQ(b[4], 0x44);
  EXPECT_EQ(b[7], 0x11);
  EXPECT_EQ(r.U32At(60), 0xFFFFFFFEu);  // end 2 y at 56 + 4
  EXPECT_EQ(b[94], 0xCD);
  EXPECT_EQ(b[95], 0xAB);
  EXPECT_EQ(r.U32At(124), 0x3F800000u);
  // The reverse direction: a write by offset must arrive in the named field. Only two bytes are
  // written, hence the mask on the low half.
  r.SetU16At(116, 0x1234);
  EXPECT_EQ(r.word116 & 0xFFFF, 0x1234u);
}

// Codes up to 160 stand for themselves; above that each code is worth five units, so 255 decodes
// to 160 + 95 * 5 = 635. Encoding loses detail: 161 falls back to 160, while 162 already goes up
// to 165.
TEST(RecordCodecs, CompactValues) {
  struct {
    int value;
    int code;
    int decoded;
  } rows[] = {{0, 0, 0}, {160, 160, 160}, {161, 160, 160}, {162, 161, 165}, {634, 255, 635}, {635, 255, 635}};
  for (auto& row : rows) {
    EXPECT_EQ(EncodeCompactValue(row.value), row.code) << row.value;
    EXPECT_EQ(DecodeCompactValue(uint8_t(row.code)), row.decoded) << row.value;
  }
  EXPECT_EQ(DecodeCompactValue(161), 165);
  VsfRecord r = Rec(0x4001);
  // In the limit byte 255 reads as -1, not as 635. Lowering must treat it as no limit at all,
  // since a plain minimum against -1 would never accept 200.
  r.limit = 255;
  EXPECT_EQ(ReadCompactLimit(&r), -1);
  LowerCompactLimit(&r, 200);
  EXPECT_EQ(r.limit, EncodeCompactValue(200));
  LowerCompactLimit(&r, 300);  // larger than the present limit: kept
  EXPECT_EQ(r.limit, EncodeCompactValue(200));
  WriteCompactLimit(&r, -3);
  EXPECT_EQ(r.limit, 255);
}

TEST(RecordCodecs, DecadeSizes) {
  struct {
    int code, size;
  } decode[] = {{99, 0}, {100, 100}, {119, 290}, {120, 300}, {219, 95000}, {229, 100000}, {230, 0}};
  for (auto& row : decode) EXPECT_EQ(DecodeDecadeSize(row.code), row.size) << row.code;
  // Ten times the size is 40 codes further: 1000 gives 140, 10000 gives 180. The sign is dropped,
  // so -250 gives 100 + 150 / 10 = 115.
  struct {
    double size;
    int code;
  } encode[] = {{1000, 140},
                {10000, 180},
                {-250, 115},
                {0.5, 0},
                {50, 77},
                {100, 100},
                {100001, 77},
                {100000, 220},
                // A size computed from degenerate geometry is no number: the byte stays.
                {std::nan(""), 77},
                {-std::numeric_limits<double>::infinity(), 77}};
  for (auto& row : encode) {
    // 77 is a marker: rows that expect it prove the encoder left the byte alone.
    uint8_t code = 77;
    EncodeDecadeSize(code, row.size);
    EXPECT_EQ(code, row.code) << row.size;
  }
  // Every code of the table survives a round trip through its size.
  for (int code = 100; code <= 220; ++code) {
    uint8_t c = 0;
    EncodeDecadeSize(c, DecodeDecadeSize(code));
    // Sizes are compared, not codes, because codes are not unique: 229 decodes to 100000, yet
    // 100000 encodes to 220.
    EXPECT_EQ(DecodeDecadeSize(c), DecodeDecadeSize(code)) << code;
  }
}

// The rows pair accepted kinds with near misses, often one hex digit apart, such as 0x7220 and
// 0x7224.
TEST(RecordKinds, Predicates) {
  struct {
    uint16_t kind;
    bool (*pred)(const VsfRecord*);
    bool expected;
  } rows[] = {
      {0x4010, IsTrackSwitch, true},
      {0x4711, IsTrackSwitch, true},
      {0x4018, IsTrackSwitch, false},
      {0x5010, IsTrackSwitch, false},
      {0x4001, IsStraightSegment, true},
      {0x4003, IsStraightSegment, false},
      {0x7001, IsStraightSegment, true},
      {0x7201, IsStraightSegment, false},
      {0x7011, IsStraightSegment, false},
      {0x7181, IsLevelLineMarked, true},
      {0x7101, IsStraightLevelLineOrWall, true},
      {0x7901, IsStraightLevelLineOrWall, true},
      {0x7220, IsCrossSectionHalf, true},
      {0x7224, IsCrossSectionHalf, false},
      {0x7280, IsCrossSectionFree, false},
      {0x7200, IsCrossSectionFree, true},
      {0x7101, HasCurveGeometry, true},
      {0x7201, HasCurveGeometry, false},
      {0x6F00, HasCurveGeometry, true},
      {0xC500, IsSceneryObject, true},
      {0xDF00, IsSceneryObject, true},
      {0xE000, IsSceneryObject, false},
      {0x4003, IsCurveKind, true},
      {0x7203, IsCurveKind, false},
      {0x7803, IsCurveKind, true},
      {0x4010, IsStraightOrTurnout, true},
      {0x7101, IsStraightOrTurnout, true},
      {0x7201, IsStraightOrTurnout, false},
      {0x4001, IsPlainStraight, true},
      {0x4021, IsPlainStraight, false},
      {0x7901, IsPlainStraight, true},
  };
  for (auto& row : rows) {
    VsfRecord r = Rec(row.kind);
    EXPECT_EQ(row.pred(&r), row.expected) << std::hex << row.kind;
    // Every predicate in the table must answer false for null, so callers may pass a link that
    // leads nowhere.
    EXPECT_FALSE(row.pred(nullptr));
  }
  VsfRecord sig = Rec(0x9003);
  EXPECT_TRUE(IsSignalOfType(&sig, 3));
  // -1 asks for a signal of whatever type.
  EXPECT_TRUE(IsSignalOfType(&sig, -1));
  EXPECT_FALSE(IsSignalOfType(&sig, 2));
}

// How much of the kind counts depends on its group: 0x5000 matches 0x5312 on the first digit
// alone, 0x4001 fails against 0x4101 on the second, and 0x2004 fails against 0x2005 on the last.
TEST(RecordKinds, KindsMatchByGroup) {
  VsfRecord road = Rec(0x5000);
  EXPECT_TRUE(KindsMatch(&road, 0x5312));
  VsfRecord track = Rec(0x4001);
  EXPECT_FALSE(KindsMatch(&track, 0x4101));
  EXPECT_TRUE(KindsMatch(&track, 0x4013));
  VsfRecord name = Rec(0x2004);
  EXPECT_FALSE(KindsMatch(&name, 0x2005));
  EXPECT_TRUE(LinksMatch(&track, &track));
}

TEST(RecordLayers, StylesCategoriesAndNames) {
  VsfRecord straight = Rec(0x4001), arc = Rec(0x4003), tpl = Rec(0x7710);
  EXPECT_EQ(LayerStyleOf(&straight), 0x11);
  EXPECT_EQ(LayerStyleOf(&arc), 0x12);
  EXPECT_EQ(LayerStyleOf(&tpl), 0);
  EXPECT_TRUE(HasLineStyle(&straight));
  EXPECT_EQ(LayerAttributes[0x82] >> 28, 0u);
  EXPECT_EQ(LayerAttributes[0x84] >> 28, 2u);
  // The category sits in the top four bits and the shift binds before the OR, so this is
  // 0x5000001C.
  EXPECT_EQ(LayerAttributes[0xB0], 0x1Cu | 5u << 28);
  EXPECT_EQ(LayerAttributes[0xA5], 0x1Du | 1u << 28);
  // A name record of layer 0x20 serving layer 0x40 looks up the category of layer 0x40.
  VsfRecord name = Rec(0x2004);
  EXPECT_EQ(LayerCategoryOf(&name, 0), 1);
  VsfRecord pole = Rec(0x8000);
  EXPECT_EQ(LayerCategoryOf(&pole, 1), 1);
  EXPECT_EQ(GaugeOfLayer(0x48), 1435);
  EXPECT_EQ(GaugeOfLayer(0x4A), 1000);
  EXPECT_EQ(GaugeOfLayer(0x47), 1668);
  EXPECT_EQ(LayerNames[0x4B], "Tory 0x4B");  // built before anyone asks
  // A rebuild must replace a name changed by hand, not just fill empty entries.
  LayerNames[0x4B] = "Moja";
  BuildLayerNames();
  EXPECT_EQ(LayerNames[0x4B], "Tory 0x4B");
  EXPECT_EQ(LayerNames[0x0C], "Pomocnicze 0x0C");
  EXPECT_EQ(LayerNames[0x40], "Kolej 1435mm");
  EXPECT_EQ(LayerNames[0x79], "Ściany (lasu)"_cp);
}

TEST(RecordMarks, KeepReservedBitsAndSecondSlot) {
  VsfRecord pair[2];
  std::memset(pair, 0, sizeof pair);
  pair[0].kind = 0x4010;
  pair[0].count = 2;
  pair[0].flags = 0xC0;
  int counter = 0;
  // The top two flag bits are not part of the mark: 0xC0 with mark 0x45 becomes 0xC5, which reads
  // back as 5.
  SetRecordMarkCounted(&pair[0], 0x45, &counter);
  EXPECT_EQ(pair[0].flags, 0xC5);
  EXPECT_EQ(RecordMark(&pair[0]), 5);
  EXPECT_EQ(counter, 1);
  // The second slot still has flags 0 here, so 0xC7 shows that it takes over the first slot's
  // upper bits along with the mark.
  SetRecordMarkBoth(&pair[0], 7);
  EXPECT_EQ(pair[1].flags, 0xC7);
  ClearRecordMark(&pair[0]);
  EXPECT_EQ(pair[0].flags, 0xC0);
  EXPECT_EQ(pair[1].flags, 0xC0);
  // A record whose kind reads as two slots but whose count says one: the slot behind is another
  // record's, and its flags stay.
  pair[0].count = 1;
  // Differs from the first slot's 0xC0, so flags copied over by mistake would still show after the
  // clear.
  pair[1].flags = 0x40;
  SetRecordMarkBoth(&pair[0], 3);
  ClearRecordMark(&pair[0]);
  EXPECT_EQ(pair[1].flags, 0x40);
}

// Overflow of a plain signed int is undefined in C++, so the integer field itself has to supply
// the wraparound. The float field adds normally; 1.5, 1.0 and 2.5 are exact in binary, which
// allows an exact comparison.
TEST(RecordLayout, IntegerFieldsWrap) {
  VsfRecord r;
  std::memset(&r, 0, sizeof r);
  r.value = INT32_MAX;
  r.value += 1;
  EXPECT_EQ(r.value, INT32_MIN);
  r.value -= 1;
  EXPECT_EQ(r.value, INT32_MAX);
  r.angle = 1.5f;
  r.angle += 1.0f;
  EXPECT_EQ(r.angle, 2.5f);
}
