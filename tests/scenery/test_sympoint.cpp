#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scenery/Sympoint.h"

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

}  // namespace
