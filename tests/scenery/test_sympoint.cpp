#include <gtest/gtest.h>

#include <cmath>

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
