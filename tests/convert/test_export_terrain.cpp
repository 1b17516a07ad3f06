// Terrain triangles, stitchings, the ground along cross sections with their posts, and the ground
// fan of forest walls.
#include <gtest/gtest.h>

#include <string>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace convert;
using convert_test::Id;
using convert_test::Named;
using convert_test::StringSink;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Terrain : public ::testing::Test {
 protected:
  Terrain() : exporter(bin) {
    store::CurrentStore = &bin;
    bin.Clear();
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    exporter.date = "2026-12-14";
  }
  ~Terrain() override { store::CurrentStore = saved; }
  std::string Body() {
    StringSink sink;
    EXPECT_TRUE(exporter.ExportTo(sink, fileRecord, true));
    store::CurrentStore = &bin;
    size_t body = sink.text.find("\r\n\r\n");
    return body == std::string::npos ? sink.text : sink.text.substr(body + 4);
  }
  // A cross section across north at `north` metres, chainage in mm, 10 m wide, with a ditch
  // profile whose outer points stand `rim` mm above the axis.
  VsfRecord* Section(double north, int32_t chainage, uint16_t kind = 0x7200, int rim = 0) {
    VsfRecord* s = bin.Allocate(kind, 1, false);
    s->value = chainage;
    s->points[0] = P(-5, north, 1), s->points[1] = P(-4, north, 1), s->points[2] = P(0, north, 1);
    s->points[3] = P(5, north, 1);
    const int distances[5] = {4000, 3000, 2000, 1000, 500};
    const int heights[5] = {rim, -500, -1000, -500, 0};
    for (int k = 0; k < 5; ++k) {
      s->SetU16At(88 + 4 * k, uint16_t(distances[k]));
      s->SetU16At(90 + 4 * k, uint16_t(heights[k]));
      s->SetU16At(88 + 4 * (9 - k), uint16_t(distances[k]));
      s->SetU16At(90 + 4 * (9 - k), uint16_t(heights[k]));
    }
    return s;
  }
  void Join(VsfRecord* a, VsfRecord* b) {
    a->end2Link = Id(b);
    b->end1Link = Id(a) + 1;
  }

  store::BinManager* saved = store::CurrentStore;
  store::BinManager bin;
  SceneryExporter exporter;
  VsfRecord* fileRecord = nullptr;
};

TEST(TriangleTextTest, BothWaysRoundGiveOneUpwardTriangle) {
  const store::StorePoint a = P(0, 0, 0), b = P(10, 0, 0), c = P(0, 10, 0);
  const std::string ccw = TriangleText(false, a, b, c, 0.2, 0.2, {});
  EXPECT_EQ(ccw, "\r\n0 0 0 0 1 0 0 0 end\r\n-10 0 0 0 1 0 2 0 end\r\n0 0 10 0 1 0 0 2 end");
  // The other way round: the same vertices from the third, and the same normal.
  EXPECT_EQ(TriangleText(false, a, c, b, 0.2, 0.2, {}),
            "\r\n0 0 10 0 1 0 0 2 end\r\n0 0 0 0 1 0 0 0 end\r\n-10 0 0 0 1 0 2 0 end");
  // A slope: the normal leans away from the rise and is written in whole thousandths.
  EXPECT_EQ(
      TriangleText(false, a, P(10, 0, 10), c, 1, 1, {}),
      "\r\n0 0 0 0.707 0.707 0 0 0 end\r\n-10 10 0 0.707 0.707 0 10 0 end\r\n0 0 10 0.707 0.707 0 0 10 end");
  // A given normal is turned to the triangle's side.
  EXPECT_EQ(TriangleText(true, a, b, c, 0.2, 0.2, {0, 3, 4}),
            "\r\n0 0 0 0 0.8 0.6 0 0 end\r\n-10 0 0 0 0.8 0.6 2 0 end\r\n0 0 10 0 0.8 0.6 0 2 end");
  // Vertical, degenerate and sub-millimetre triangles give nothing.
  EXPECT_EQ(TriangleText(false, a, b, P(5, 0, 5), 0.2, 0.2, {}), "");
  EXPECT_EQ(TriangleText(false, a, a, c, 0.2, 0.2, {}), "");
  EXPECT_EQ(TriangleText(false, a, store::MakePoint(2, 0), store::MakePoint(0, 2), 0.2, 0.2, {}), "");
  EXPECT_EQ(TriangleText(true, a, b, c, 0.2, 0.2, {0, 0, 0}), "");
  EXPECT_EQ(TriangleVertexText(P(-10, 20), M(2), true), "10 2 20 0 1 0 -4 8 end\r\n");
  EXPECT_EQ(TriangleVertexText(P(0, 0), 0, false), "0 0 0 0 1 0 0 0\r\nendtri\r\n\r\n");
}

TEST_F(Terrain, TriangleRecordsAndTheirTexture) {
  exporter.options.triangles = true;
  VsfRecord* t = bin.Allocate(0x3080, 1, false);
  t->points[1] = P(0, 0, 0), t->points[2] = P(10, 0, 0), t->points[3] = P(0, 10, 0);
  // No texture record: grass at E/5 and N/5.
  EXPECT_EQ(Body(),
            "node -1 0 none  triangles grass\r\n0 0 0 0 1 0 0 0 end\r\n-10 0 0 0 1 0 2 0 end\r\n"
            "0 0 10 0 1 0 0 2\r\nendtri\r\n\r\n");
  VsfRecord* grass = Named(0x2030, "grass");
  VsfRecord* rock = Named(0x2030, "skala");
  rock->SetU32At(20, 2000);
  t->word80 = Id(grass);
  EXPECT_NE(Body().find("triangles grass\r\n0 0 0 0 1 0 0 0 end\r\n-10 0 0 0 1 0 2 0 end"),
            std::string::npos);
  EXPECT_EQ(grass->I32At(20), 0);  // grass is written at 5 m; its record stays as it was
  EXPECT_EQ(grass->I32At(24), 0);
  t->word80 = Id(rock);
  EXPECT_NE(
      Body().find("triangles skala\r\n0 0 0 0 1 0 0 0 end\r\n-10 0 0 0 1 0 5 0 end\r\n0 0 10 0 1 0 0 2\r\n"),
      std::string::npos);
  // Without the kind's export bit, without the option, or standing upright: nothing.
  t->kind = 0x3000;
  EXPECT_EQ(Body(), "");
  t->kind = 0x3080;
  exporter.options.triangles = false;
  EXPECT_EQ(Body(), "");
  exporter.options.triangles = true;
  t->points[3] = P(5, 0, 4);
  EXPECT_EQ(Body(), "");
}

TEST_F(Terrain, StitchingStripFanAndDamagedCounts) {
  exporter.options.stitching = true;
  VsfRecord* ends[5];
  for (int i = 0; i < 5; ++i) {
    ends[i] = bin.Allocate(0x7000, 1, false);
    ends[i]->points[0] = P(i % 2 ? 10 : 0, 10.0 * i, 0);
    ends[i]->points[3] = P(99, 99, 99);
  }
  VsfRecord* s = bin.Allocate(0x7320, 1, false);
  s->nameLink = Id(ends[0]);
  s->SetU32At(68, Id(ends[1]));
  s->SetU32At(80, 3);
  for (int i = 0; i < 3; ++i) s->SetU32At(88 + 4 * i, Id(ends[i + 2]));
  auto p = [&](int i) { return ends[i]->points[0]; };
  const std::string head = "//szycie niwelet\r\nnode -1 0 none  triangles grass";
  auto node = [&](std::string t) { return head + t.substr(0, t.size() - 4) + "\r\nendtri\r\n\r\n"; };
  // Five points as a fan: (P0, P1, P2), (P0, P2, P3), (P0, P3, P4).
  EXPECT_EQ(Body(), node(TriangleText(false, p(0), p(1), p(2), 0.2, 0.2, {}) +
                         TriangleText(false, p(0), p(2), p(3), 0.2, 0.2, {}) +
                         TriangleText(false, p(0), p(3), p(4), 0.2, 0.2, {})));
  s->kind = 0x7300;  // a strip
  EXPECT_EQ(Body(), node(TriangleText(false, p(0), p(1), p(2), 0.2, 0.2, {}) +
                         TriangleText(false, p(1), p(2), p(3), 0.2, 0.2, {}) +
                         TriangleText(false, p(2), p(3), p(4), 0.2, 0.2, {})));
  s->kind = 0x7340;  // reversed order, odd count: P4 P3 P2, then +68, then +4
  EXPECT_EQ(Body(), node(TriangleText(false, p(4), p(3), p(2), 0.2, 0.2, {}) +
                         TriangleText(false, p(3), p(2), p(1), 0.2, 0.2, {}) +
                         TriangleText(false, p(2), p(1), p(0), 0.2, 0.2, {})));
  // A count far beyond the record reads only the record's own words.
  s->kind = 0x7300;
  s->SetU32At(80, 65535);
  EXPECT_EQ(Occurrences(Body(), " end\r\n"), 3u * 3 - 1);
  s->SetU32At(68, 128 * 5000);  // a far end that leads nowhere: nothing
  EXPECT_EQ(Body(), "");
}

TEST_F(Terrain, CrossSectionsTwoAndThreeHundredMetresApart) {
  exporter.options.sectionTerrain = exporter.options.hectometre = true;
  VsfRecord* post = Named(0x2072, "hm=tra/hm*I.inc *T *X *Y *Z *A");
  post->SetU16At(46, uint16_t(-1000));
  VsfRecord* a = Section(0, 12300, 0x7201);
  VsfRecord* b = Section(2, 14300, 0x7200, 200);
  Join(a, b);
  a->word80 = Id(post);
  a->angle = 0.5f;
  a->points[1] = P(-4, 0, 1);
  const std::string near = Body();
  // One node of the ground between the two sections, then the post named by its chainage.
  EXPECT_EQ(near.rfind("node -1 0 12.3 triangles grass\r\n", 0), 0u) << near;
  const std::string mesh = near.substr(0, near.find("endtri"));
  EXPECT_EQ(Occurrences(mesh, " end\r\n") % 3, 2u);
  EXPECT_EQ(Occurrences(near, "node -1 0 "), 1u) << near;  // the last section starts no ground
  // The post 1 m lower than its point by the template's offset, turned by the section's angle.
  EXPECT_NE(near.find("\r\nendtri\r\n\r\ninclude tra/hm0012300.inc 0012300 4 0 0 28.6479 end\r\n\r\n"),
            std::string::npos)
      << near;
  // The bed between the ditches shares one normal; the slopes have their own.
  EXPECT_GE(Occurrences(near, " 0 1 0 "), 4u);
  // 3 m apart the diagonals no longer follow the heights.
  b->value = 15300;
  std::string far = Body();
  EXPECT_NE(far, near);
  EXPECT_EQ(Occurrences(far, " end\r\n"), Occurrences(near, " end\r\n"));
  // 300 m apart: neither ground nor post.
  b->value = 312300;
  EXPECT_EQ(Body(), "");
  // Half sections between are stepped over.
  b->value = 14300;
  VsfRecord* half = Section(1, 13300, 0x7220);
  Join(a, half);
  Join(half, b);
  EXPECT_EQ(Body(), near);
  // A ring of half sections ends the walk: the post alone.
  Join(half, half);
  EXPECT_EQ(Body().rfind("include tra/hm0012300.inc", 0), 0u);
}

TEST_F(Terrain, FlatSectionsAndPostLinks) {
  exporter.options.sectionTerrain = exporter.options.hectometre = true;
  VsfRecord* a = Section(0, 0, 0x7202);
  VsfRecord* b = Section(2, 2000);
  Join(a, b);
  for (VsfRecord* s : {a, b})
    for (int k = 0; k < 10; ++k) s->SetU32At(88 + 4 * k, 0);  // every profile point on the axis
  a->points[0] = a->points[2], a->points[3] = a->points[2];
  a->points[0].x = a->points[0].x - 1;
  a->points[3].x = a->points[3].x + 1;
  // No triangle is left: a flat strip 0.78 m under the axes.
  b->points[0] = b->points[2], b->points[3] = b->points[2];
  b->points[0].x = b->points[0].x - 1;
  b->points[3].x = b->points[3].x + 1;
  const uint32_t noPost = Id(Named(0x2030, "nopost"));
  a->word80 = noPost;
  EXPECT_EQ(Body(),
            "node -1 0 0 triangles grass\r\n"
            "0 0.22 0 0 1 0 0.000049 0 end\r\n0 0.22 2 0 1 0 0.000049 0.8 end\r\n"
            "0 0.22 2 0 1 0 -0.000049 0.8 end\r\n0 0.22 0 0 1 0 0.000049 0 end\r\n"
            "0 0.22 2 0 1 0 -0.000049 0.8 end\r\n0 0.22 0 0 1 0 -0.000049 0\r\nendtri\r\n\r\n");
  EXPECT_EQ(a->word80, noPost);  // a post link leading to no template writes nothing, and stays
  // A link to a neighbouring section is kept.
  a->word80 = Id(b) + 2;
  Body();
  EXPECT_EQ(a->word80, Id(b) + 2);
  // A section line of no length yields nothing at all.
  a->points[3] = a->points[0];
  EXPECT_EQ(Body(), "");
}

TEST_F(Terrain, WallFanAlongTheSectionChain) {
  exporter.options.walls = true;
  VsfRecord* c[3];
  for (int i = 0; i < 3; ++i) c[i] = Section(10.0 * i, 12300 + 10000 * i);
  Join(c[0], c[1]);
  Join(c[1], c[2]);
  VsfRecord* wall = bin.Allocate(0x7940, 1, false);
  wall->End1() = P(20, -5, 0), wall->End2() = P(20, 25, 0);
  wall->nameLink = Id(c[0]) + 1;  // their right ends, along end 2
  wall->SetU16At(80, 1);
  VsfRecord* meadow = Named(0x2172, "laka");
  meadow->SetU32At(20, 10000);
  c[0]->word84 = Id(meadow);
  const auto& e1 = wall->End1();
  const auto& e2 = wall->End2();
  auto node = [](std::string t) {
    return "node -1 0 s12.3 triangles laka" + t.substr(0, t.size() - 4) + "\r\nendtri\r\n\r\n";
  };
  // Count 1 and no vertical wall: one fan triangle alone.
  EXPECT_EQ(Body(), node(TriangleText(false, e1, e2, c[0]->points[3], 0.1, 0.2, {})));
  wall->SetU16At(80, 65535);  // the chain ends before the count does
  EXPECT_EQ(Body(), node(TriangleText(false, e1, e2, c[0]->points[3], 0.1, 0.2, {}) +
                         TriangleText(false, e2, c[1]->points[3], c[0]->points[3], 0.1, 0.2, {}) +
                         TriangleText(false, e2, c[2]->points[3], c[1]->points[3], 0.1, 0.2, {})));
  Join(c[2], c[0]);  // a ring ends the fan where it began
  EXPECT_EQ(Occurrences(Body(), " end\r\n"), 8u);
  // With the wall itself the fan follows it; without the option nothing.
  wall->kind = 0x7900;
  const std::string both = Body();
  EXPECT_EQ(both.rfind("node -1 0 none triangles forest01\r\n", 0), 0u);
  EXPECT_NE(both.find("endtri\r\n\r\nnode -1 0 s12.3 triangles laka\r\n"), std::string::npos);
  exporter.options.walls = false;
  EXPECT_EQ(Body(), "");
}

}  // namespace
