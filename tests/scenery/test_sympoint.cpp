#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Numbers.h"
#include "scenery/Symnumberstore.h"
#include "scenery/Sympoint.h"
#include "scenery/Symschema.h"
#include "support/TestSupport.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(SymPoint, MeasuresAndRounding) {
  EXPECT_DOUBLE_EQ(RoundedDistance({0, 0, 0}, {27.1379, 0, 0.01}), 27.138);
  EXPECT_EQ(RoundedDistance({1, 2, 3}, {1, 2, 3}), 0);
  SymPoint p(1.23456, -1.23456, 0.00004);
  p.Round4();
  EXPECT_NEAR(p.x, 1.2346, 1e-12);
  EXPECT_NEAR(p.y, -1.2346, 1e-12);
  EXPECT_EQ(p.z, 0);
  EXPECT_DOUBLE_EQ(SymPoint(3, 4, 12).Length(), 13);
  EXPECT_DOUBLE_EQ(HorizontalDistance({0, 100, 0}, {3, -5, 4}), 5);
  EXPECT_DOUBLE_EQ(HypotXZ({3, 100, 4}), 5);
  SymPoint m;
  m.MidpointRounded({0, 0, 0}, {1.00003, 2, -1.00003});
  EXPECT_NEAR(m.x, 0.5, 1e-12);  // 0.500015 rounds to 0.5000
  EXPECT_NEAR(m.z, -0.5, 1e-12);
}

TEST(SymPoint, WithinDistanceIsStrict) {
  EXPECT_FALSE(WithinDistance2D({0, 0, 0}, {3, 9, 4}, 5));  // y ignored, distance exactly 5
  EXPECT_TRUE(WithinDistance2D({0, 0, 0}, {3, 9, 4}, 5.0001));
  EXPECT_FALSE(WithinDistance3D({0, 0, 0}, {0, 2, 0}, 2));
  EXPECT_TRUE(WithinDistance3D({0, 0, 0}, {0, 1.9, 0}, 2));
}

TEST(SymPoint, AngleCosine) {
  EXPECT_NEAR(AngleCosine({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), 0, 1e-12);
  EXPECT_NEAR(AngleCosine({0, 0, 0}, {1, 0, 0}, {-2, 0, 0}), -1, 1e-12);
  EXPECT_EQ(AngleCosine({1, 1, 1}, {1, 1, 1}, {0, 0, 1}), 0);  // no length on one side
}

TEST(SymPoint, HorizontalLines) {
  SymPoint out(7, 8, 9);
  EXPECT_FALSE(IntersectNormalFormLinesXZ(out, 0.3, 1, 0.3, 2));
  EXPECT_EQ(out, SymPoint(7, 8, 9));

  ASSERT_TRUE(IntersectLinesXZ(out, {0, 0, 0}, {10, 0, 0}, {5, 0, -5}, {5, 0, 5}));
  EXPECT_NEAR(out.x, 5, 1e-9);
  EXPECT_NEAR(out.z, 0, 1e-9);
  EXPECT_EQ(out.y, 8);  // only x and z are written

  EXPECT_FALSE(IntersectLinesXZ(out, {1, 0, 1}, {1, 5, 1}, {5, 0, -5}, {5, 0, 5}));
  EXPECT_FALSE(IntersectLinesXZ(out, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 1}));  // parallel

  // A quarter circle about (10, 0): tangent +z at (0, 0), tangent -x at (10, 10).
  ASSERT_TRUE(ArcCentreFromTangentsXZ(out, {0, 0, 0}, {0, 0, 4}, {10, 0, 10}, {7, 0, 10}));
  EXPECT_NEAR(out.x, 10, 1e-9);
  EXPECT_NEAR(out.z, 0, 1e-9);
  EXPECT_FALSE(ArcCentreFromTangentsXZ(out, {0, 0, 0}, {0, 3, 0}, {10, 0, 10}, {7, 0, 10}));   // no length
  EXPECT_FALSE(ArcCentreFromTangentsXZ(out, {0, 0, 0}, {0, 0, 4}, {10, 0, 10}, {10, 0, 12}));  // parallel

  SymPoint p(3, 7, 4);
  ASSERT_TRUE(ProjectOntoLine(p, {0, 0, 0}, {10, 0, 0}));
  EXPECT_NEAR(p.x, 3, 1e-9);
  EXPECT_EQ(p.y, 7);
  EXPECT_NEAR(p.z, 0, 1e-9);
  SymPoint q(1, 2, 3);
  EXPECT_FALSE(ProjectOntoLine(q, {4, 0, 4}, {4, 9, 4}));
  EXPECT_EQ(q, SymPoint(1, 2, 3));

  ASSERT_TRUE(IntersectLinesByAngle(out, {2, 0, 0}, 0, {0, 0, 3}, kPi / 2));
  EXPECT_NEAR(out.x, 2, 1e-9);
  EXPECT_NEAR(out.z, 3, 1e-9);
}

TEST(SymPoint, TransformMovesThenTurns) {
  SymPoint p(1, 2, 0);
  p.Transform(SymTransform(1, 0, 0, 1, 90, 0));
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_EQ(p.y, 2);
  EXPECT_NEAR(p.z, 2, 1e-12);

  SymPoint q(5, 6, 7);
  q.Transform(SymTransform());  // the default is no identity: cosine 0
  EXPECT_EQ(q, SymPoint(0, 6, 0));

  SymVertex v;
  v.x = 1, v.nx = 1, v.u = 0.25;
  TransformPlacement(v, SymTransform(0, 1, 0, 1, 90, 0));
  EXPECT_NEAR(v.x, 0, 1e-12);
  EXPECT_NEAR(v.z, 1, 1e-12);
  EXPECT_EQ(v.y, 1);
  EXPECT_NEAR(v.nx, 0, 1e-12);
  EXPECT_NEAR(v.nz, 1, 1e-12);
  EXPECT_EQ(v.u, 0.25);
}

TEST(SymPoint, VertexOperations) {
  SymVertex v;
  v.x = 1;
  PlaneNormal(v, {0, 0, 0}, {1, 0, 1});  // u = (1,0,0), w = (0,0,1)
  EXPECT_EQ(v.nx, 0);
  EXPECT_EQ(v.ny, -1);
  EXPECT_EQ(v.nz, 0);

  SymVertex a, b, m;
  a.x = 1.00001, b.x = 2;
  a.ny = 1, b.ny = 1;
  a.u = 0.1, b.u = 0.2;
  VertexMidpoint(m, a, b);
  EXPECT_NEAR(m.x, 1.5, 1e-12);
  EXPECT_NEAR(m.ny, 0.5, 1e-12);  // a quarter of the sum: direction kept, length halved
  EXPECT_NEAR(m.u, 0.15, 1e-12);
}

// The vertex list keeps decimals until a vertex comes as doubles, then holds every vertex in
// doubles with the same values; copies hold just their vertices.
TEST(SymPoint, VertexListKeepsItsValuesAcrossForms) {
  auto code = [](double v) {
    uint32_t c = 0xFFFFFFFF;
    EXPECT_TRUE(symdecimal::FromDouble(v, c)) << v;
    return c;
  };
  SymVertices list;
  for (int i = 0; i < 40; ++i) {
    const uint32_t codes[8] = {code(i * 0.5), code(-0.125), code(1234.567), 0,
                               code(1),       code(-0.0),   code(0.3),      code(i)};
    list.PushDecimals(codes);
  }
  ASSERT_TRUE(list.Decimal());
  EXPECT_EQ(list.size(), 40u);
  const SymVertices copy = list;
  EXPECT_EQ(copy.BlockBytes(), 40u * 32);
  EXPECT_EQ(list[7].x, 3.5);
  EXPECT_EQ(list[7].z, 1234.567);
  EXPECT_TRUE(std::signbit(list[7].nz));
  EXPECT_EQ(list.Position(39).x, 19.5);
  list.Set(3, SymVertex{0.1 + 0.2, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_FALSE(list.Decimal());
  EXPECT_EQ(list[3].x, 0.1 + 0.2);
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 3) continue;
    const SymVertex a = list[i], b = copy[i];
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
  }
  int n = 0;
  for (const SymVertex v : copy) n += v.u == 0.3;
  EXPECT_EQ(n, 40);
  SymVertices moved = std::move(list);
  EXPECT_EQ(moved.size(), 40u);
  moved.push_back(SymVertex{});
  const SymVertices exact = moved;
  EXPECT_EQ(exact.size(), 41u);
  EXPECT_EQ(exact.BlockBytes(), 41u * 64);

  // Doubles that have no 32-bit decimal; those that have one come back the same.
  uint32_t c;
  for (double v : {0.1 + 0.2, 1e-16, 134217728.0, std::nan(""), HUGE_VAL, 1.0 / 3})
    EXPECT_FALSE(symdecimal::FromDouble(v, c)) << v;
  for (double v : {0.0, -0.0, 0.3, -0.00005, 134217727.0, 13.4217727, 1e-15, 0.000000000000003}) {
    ASSERT_TRUE(symdecimal::FromDouble(v, c)) << v;
    const double back = symdecimal::Value(c);
    EXPECT_EQ(std::memcmp(&v, &back, sizeof v), 0) << v;
  }
}

TEST(SymPoint, Texts) {
  EXPECT_EQ(FormatPoint({1.5, 0, 2.00004}), "1.5 0 2");
  EXPECT_EQ(FormatPoint3({1.23456, -2, 0.0004}), "1.235 -2 0");
  EXPECT_EQ(FormatExportPoint({12.3456, 1, -2}), " -12.346 -2");
  const SymPoint off(1, 0, 1);
  EXPECT_EQ(FormatExportPoint({12.3456, 1, -2}, &off), " -13.346 -1");
  EXPECT_EQ(FormatXmlPoint({1, 2, 3.5}, "p1"), "    <point name=\"p1\" x=\"1\" y=\"2\" z=\"3.5\" />\n");
  EXPECT_EQ(FormatPointShifted({1, 2, 3}, 100, 200), "99 203 2");
  EXPECT_EQ(FormatExportControl({1, 0, 2}, {3, 0, 4}, {0, 0, 0}), " -4 6");
  EXPECT_EQ(FormatExportControl({0, 5, 0}, {3, 0, 3}, {6, 0, 6}), " -3.99 4");
  SymVertex v{1, 2, 3, 0, 1, 0, 0.123456789012, 0.5};
  EXPECT_EQ(FormatTriangleVertex(v), "1 2 3 0 1 0 0.123456789 0.5");
  EXPECT_EQ(PointNormalText(v), "1 2 3 0 1 0");
  EXPECT_EQ(FormatVertex(1.123456789, 0, 0, 0.5, 1e-7), "1.12345679 0 0 0.5 1E-7");
}

TEST(SymPoint, DynSetting) {
  struct Case {
    const char* text;
    int number;
    const char* part;
    const char* written;
  };
  const Case cases[] = {
      {"3.abc", 3, "abc", "3.abc"},
      {"7", 7, "", "7"},
      {"x.5", 0, "5", "0.5"},
      {"3.", 3, "", "3"},
      {"", 0, "", "0"},
      {"-12.x.y", -12, "x.y", "-12.x.y"},
      {"99999999999.a", 0, "a", "0.a"},
  };
  for (const Case& c : cases) {
    SymDynSetting s;
    s.Parse(c.text);
    EXPECT_EQ(s.number, c.number) << c.text;
    EXPECT_EQ(s.text, c.part) << c.text;
    EXPECT_EQ(s.ToText(), c.written) << c.text;
  }
  SymDynSetting s;
  s.Parse("3.abc");
  s.SetNumber(4);
  EXPECT_EQ(s.ToText(), "4.abc");
}

using testing_support::SameBits;

// Any double a statement's number is given reads back bit for bit, kept as its decimal where it
// has one and in a slot of the store otherwise.
TEST(SymNumber, EveryDoubleReadsBackExactly) {
  struct Case {
    double value;
    bool decimal;
  };
  SymPoint turned(4123.41, 12.5, -1392.1);
  turned.Transform(SymTransform(1.5, 0, -2, std::sin(0.3), 0.3 * 180 / kPi, std::cos(0.3)));
  const Case cases[] = {
      {0.0, true},
      {-0.0, true},
      {4123.41, true},
      {-1392.1, true},
      {1000, true},
      {2.5, true},
      {134217727, true},
      {-0.000000000000003, false},  // a negative decimal with 15 decimals is the slot mark
      {0.000000000000003, true},
      {134217728, false},
      {23456789.1, false},
      {1.0 / 3, false},
      {0.1 + 0.2, false},
      {1e300, false},
      {-1e300, false},
      {5e-324, false},
      {std::numeric_limits<double>::infinity(), false},
      {-std::numeric_limits<double>::infinity(), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {turned.x, false},
      {turned.z, false},
      // Whole ten-thousandths multiplied out, as the geometry tools round, keep 4 bytes too.
      {1385630 * 0.0001, true},
      {-38028839 * 0.0001, true},
      {134217727 * 0.0001, true},
      {134217728 * 0.0001, false},
  };
  const size_t before = SymNumber::SlotsInUse();
  for (const Case& c : cases) {
    SymNumber n = c.value;
    EXPECT_EQ(n.Decimal(), c.decimal) << c.value;
    EXPECT_TRUE(SameBits(n, c.value)) << c.value;
    SymNumber later;
    later = c.value;
    EXPECT_TRUE(SameBits(later.Value(), c.value)) << c.value;
  }
  EXPECT_EQ(SymNumber::SlotsInUse(), before);
  static_assert(sizeof(SymNumber) == 4 && sizeof(SymNumberPoint) == 12);

  // The decimals of a text keep their code, also with trailing zeros; the rest go to a slot.
  SymNumber n;
  n.SetDecimal(150, 2, true);
  EXPECT_TRUE(n.Decimal());
  EXPECT_TRUE(SameBits(n, -1.5));
  n.SetDecimal(3, 15, true);
  EXPECT_FALSE(n.Decimal());
  EXPECT_TRUE(SameBits(n, -0.000000000000003));
  n.SetDecimal(999999999999999, 4, false);
  EXPECT_FALSE(n.Decimal());
  EXPECT_TRUE(SameBits(n, 99999999999.9999));

  // Arithmetic goes through the double and keeps what it makes.
  SymNumber a = 0.1;
  a += 0.2;
  EXPECT_TRUE(SameBits(a, 0.1 + 0.2));
  a *= 3;
  EXPECT_TRUE(SameBits(a, (0.1 + 0.2) * 3));
  a -= a;
  EXPECT_TRUE(a.Decimal());
  EXPECT_EQ(a, 0);

  SymNumberPoint p = turned;
  EXPECT_EQ(SymPoint(p), turned);
  p.Transform(SymTransform(0, 0, 0, 0, 0, 1));
  EXPECT_EQ(p.Point(), turned);
}

// The search for a number's decimal code finds, for every double, the code the search with the
// maths library's rounding finds (whole numbers, halves where the two roundings could part,
// values at the limit of the digits, tiny and huge ones), and a number set to it keeps that code's
// value (a whole number is taken at once, without the search).
TEST(SymNumber, DecimalSearchAsWithTheLibraryRounding) {
  auto reference = [](double v, uint32_t& code) {
    if (!std::isfinite(v)) return false;
    const double magnitude = std::fabs(v);
    if (magnitude >= symdecimal::kDigitsLimit) return false;
    for (int decimals = 0; decimals < 16; ++decimals) {
      const double digits = std::nearbyint(magnitude * symdecimal::kPowersOfTen[decimals]);
      if (digits >= symdecimal::kDigitsLimit) return false;
      uint32_t c;
      if (!symdecimal::Encode(static_cast<uint64_t>(digits), decimals, std::signbit(v), c)) continue;
      if (SameBits(symdecimal::Value(c), v)) {
        code = c;
        return true;
      }
    }
    return false;
  };
  std::vector<double> values = {0.0,        -0.0,        1,           -1,          0.5,        -0.5,
                                1.5,        2.5,         0.25,        0.125,       134217727,  -134217727,
                                134217726.5, 134217727.5, 134217728,   13421772.75, 1e-15,      5e-16,
                                1.5e-15,    2.5e-15,     1e-16,       5e-324,      1e15,       4503599627370496.0,
                                1e300,      147.26,      -3129.604,   0.1 + 0.2,   1.0 / 3,    12.345678901234};
  uint64_t s = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 100000; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    const int decimals = static_cast<int>(s % 16);
    const double digits = static_cast<double>((s >> 8) % (i % 2 ? 1000000 : 200000000));
    double v = digits / symdecimal::kPowersOfTen[decimals];
    if (s >> 63) v = -v;
    if ((s >> 4) % 5 == 0) v += (s >> 40) % 2 ? 5e-16 : -3e-12;  // near, not on, a decimal
    if ((s >> 4) % 7 == 0) v = digits + 0.5;                     // a half
    values.push_back(v);
  }
  // What the geometry tools make of decimals: shifts by millimetres, blends, turns, and decimals
  // nudged by a few units of the last place or by about a millionth of the last digit (where the
  // search may give up at once only when no count of decimals can match).
  for (int i = 0; i < 20000; ++i) {
    const double x = -25.0 * (i % 1000) - 12.3456, z = 50.0 * (i % 400) + 0.05;
    values.push_back(x - 0.001 * (i % 3));
    values.push_back(z + 0.001);
    values.push_back(x * (i % 17) / 17.0 + z * (1 - (i % 17) / 17.0));
    values.push_back(x * std::cos(i * 1e-5) + z * std::sin(i * 1e-5));
    values.push_back(std::nextafter(x, 0.0));
    values.push_back(std::nextafter(z, 1e9));
    const int decimals = i % 16;
    const double top = std::floor(std::log10(symdecimal::kDigitsLimit / std::fabs(x))) + (i % 3) - 1;
    const double unit = 1 / symdecimal::kPowersOfTen[std::clamp(int(top), 0, 15)];
    values.push_back(x + unit * (i % 2 ? 9.9e-7 : 1.01e-6));
    values.push_back(double(i * 7919 % 134217727) / symdecimal::kPowersOfTen[decimals]);
  }
  // Magnitudes at the edge where one more decimal no longer fits the digits, and a unit each side.
  for (int k = 0; k < 16; ++k) {
    const double edge = (symdecimal::kDigitsLimit - 0.5) / symdecimal::kPowersOfTen[k];
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e9), edge * (1 + 1e-9)})
      values.push_back(v), values.push_back(-v);
  }
  const size_t before = SymNumber::SlotsInUse();
  for (double v : values) {
    uint32_t expected = 0, got = 0;
    const bool found = reference(v, expected);
    ASSERT_EQ(symdecimal::FromDouble(v, got), found) << v;
    if (found) {
      ASSERT_EQ(got, expected) << v;
    }
    const SymNumber n = v;
    ASSERT_TRUE(SameBits(n.Value(), v)) << v;
    if (found && (expected >> 27 & 15) < 14) {
      ASSERT_TRUE(n.Decimal()) << v;
    }
  }
  EXPECT_EQ(SymNumber::SlotsInUse(), before);
}

// The plain decimals a memory value gives are read as the general reader reads them; other
// tokens are left to it.
TEST(SymNumber, PlainDecimalTokensReadAsTheGeneralReader) {
  for (const char* token : {"0", "-0", "+2", "4123.41", "-1392.10", ".5", "5.", "-.25", "000000000000012",
                            "0.00000000000001", "99999999999.9999", "123456789012345", "+.5", "-5.",
                            "12345678901234.5", ".000000000000001", "7", "9", "00"}) {
    uint64_t digits;
    int decimals;
    bool negative;
    ASSERT_TRUE(symdecimal::Parse(token, digits, decimals, negative)) << token;
    double expected;
    ASSERT_TRUE(plat::StrictToDouble(token, expected)) << token;
    SymNumber n;
    n.SetDecimal(digits, decimals, negative);
    EXPECT_TRUE(SameBits(n, expected)) << token;
  }
  for (const char* token : {"", "-", ".", "1e5", "1..2", "1.2.3", "0x10", "1234567890123456", "1,5", " 1",
                            "inf", "0.000000000000001", "+", "-.", "--1", "1-", "1.-", "5.5.", ".5.",
                            "0000000000000001", "1234567890.123456", "12 ", "1.5x", "x", "/", ":", "*"}) {
    uint64_t digits;
    int decimals;
    bool negative;
    EXPECT_FALSE(symdecimal::Parse(token, digits, decimals, negative)) << token;
  }
  uint64_t digits;
  int decimals;
  bool negative;
  EXPECT_FALSE(symdecimal::Parse(std::string_view("\0", 1), digits, decimals, negative));
}

// A copy owns a slot of its own; a number set again keeps its slot; slots go back to the store
// with their numbers and are used again.
// The store asked as a whole sees a live number beyond the limit (or no number at all), and forgets
// it once the number is gone.
TEST(SymNumber, TheStoreAsAWholeAnswersForItsLiveNumbers) {
  const bool before = symnumberstore::AllWithin(1e300);
  {
    SymNumber big(1e305);
    EXPECT_FALSE(symnumberstore::AllWithin(1e300));
    EXPECT_TRUE(symnumberstore::AllWithin(std::numeric_limits<double>::infinity()));
    big = 1.0 / 3;  // the same slot, another value
    EXPECT_EQ(symnumberstore::AllWithin(1e300), before);
    SymNumber none(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(symnumberstore::AllWithin(std::numeric_limits<double>::infinity()));
  }
  {
    SymNumber big(-std::numeric_limits<double>::infinity());
    EXPECT_FALSE(symnumberstore::AllWithin(1e300));
  }
  EXPECT_EQ(symnumberstore::AllWithin(1e300), before);
}

TEST(SymNumber, SlotsAreOwnedAndReused) {
  const size_t before = SymNumber::SlotsInUse();
  {
    SymNumber a = 1.0 / 3;
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 1);
    SymNumber b = a;
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 2);
    b = 2.0 / 3;
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 2);
    EXPECT_TRUE(SameBits(a, 1.0 / 3));
    EXPECT_TRUE(SameBits(b, 2.0 / 3));
    b = 7.25;  // a decimal again: the slot goes back
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 1);
    b = a;
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 2);
    a = 1e300;
    EXPECT_TRUE(SameBits(b, 1.0 / 3));
    SymNumber c = std::move(a);
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 2);
    EXPECT_TRUE(SameBits(c, 1e300));
    EXPECT_TRUE(SameBits(a, 0.0));
    const SymNumber& same = c;
    c = same;
    EXPECT_TRUE(SameBits(c, 1e300));
    std::vector<SymNumber> many(5000, SymNumber(0.1 + 0.7));
    EXPECT_EQ(SymNumber::SlotsInUse(), before + 5002);
    for (const SymNumber& m : many) ASSERT_TRUE(SameBits(m, 0.1 + 0.7));
    SymMemory m1;
    m1.first = 1.0 / 7;
    m1.second = 4.5;
    SymMemory m2 = m1;
    EXPECT_EQ(m1, m2);
    m2.first = 1.0 / 9;
    EXPECT_NE(m1, m2);
    EXPECT_TRUE(SameBits(m1.first, 1.0 / 7));
  }
  EXPECT_EQ(SymNumber::SlotsInUse(), before);
  // The freed slots are taken again before new ones are made.
  std::vector<SymNumber> again(3000, SymNumber(1.0 / 3));
  EXPECT_EQ(SymNumber::SlotsInUse(), before + 3000);
}

// Workers of a threaded load take, read and free slots at the same time.
TEST(SymNumber, ThreadsTakeAndFreeSlots) {
  const size_t before = SymNumber::SlotsInUse();
  std::vector<std::thread> workers;
  std::vector<int> failures(4);
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t, &failures] {
      std::vector<SymNumber> mine;
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5000; ++i) mine.emplace_back((t * 10000 + i) / 3.0 + round);
        for (int i = 0; i < 5000; ++i)
          if (!SameBits(mine[size_t(i)], (t * 10000 + i) / 3.0 + round)) ++failures[size_t(t)];
        mine.clear();
      }
    });
  for (std::thread& w : workers) w.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_EQ(SymNumber::SlotsInUse(), before);
}

}  // namespace
