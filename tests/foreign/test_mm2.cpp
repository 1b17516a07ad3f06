// Midtown Madness 2 street layouts: the one-road case byte for byte, the header, a store without
// roads, and roads a damaged store can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foreign/Mm2.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using foreign::MM2_PSDL;
using store::VsfRecord;
using testing_support::ReadFile;
using testing_support::ScratchDir;

namespace {

std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
std::string F32(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return U32(v);
}

std::string Header(uint32_t vertices) { return std::string("PSD0") + U32(2) + U32(vertices); }
const std::string kTextures = U32(0) + U32(4) + std::string("\x06RMAIN\0\x06RWALK\0\x05RLOW\0", 20);

VsfRecord* Road(store::BinManager& bin, const store::StorePoint& a, const store::StorePoint& c1,
                const store::StorePoint& c2, const store::StorePoint& b, uint16_t widthMm) {
  VsfRecord* r = bin.Allocate(0x5001, 1, false);
  r->End1() = a, r->Control1() = c1, r->Control2() = c2, r->End2() = b;
  r->width1 = widthMm, r->width2 = widthMm;
  return r;
}

}  // namespace

// One straight road of 7 m from (0, 0) to (8192, 0): the file as the format lays it out.
TEST(Mm2Psdl, OneRoadByteForByte) {
  ScratchDir scratch;
  store::BinManager bin;
  Road(bin, store::MakePoint(0, 0), store::MakePoint(2731, 0), store::MakePoint(5461, 0),
       store::MakePoint(8192, 0), 7000);
  MM2_PSDL psdl;
  psdl.BuildFromScene(bin);
  ASSERT_TRUE(psdl.SaveToFolder(scratch.path()));

  const float kerb1 = 1229.0f / 8192, kerb2 = float(1228.8 / 8192);
  const float xs[8] = {0, 0, 0, 0, -1, -1, -1, -1};
  const float ys[8] = {kerb1, 0, 0, kerb1, kerb2, 0, 0, kerb2};
  const float zs[8] = {6, 3.5f, -3.5f, -6, 6, 3.5f, -3.5f, -6};
  std::string expected = Header(8);
  for (int i = 0; i < 8; ++i) expected += F32(xs[i]) + F32(ys[i]) + F32(zs[i]);
  expected += kTextures + U32(2) + U32(0);
  expected += U32(0) + U32(11);
  for (uint16_t w : {0x50, 1, 0x82, 0, 1, 2, 3, 4, 5, 6, 7}) expected += U16(uint16_t(w));
  expected += std::string(2, '\0');  // the two per-block tables
  for (float f : {-1.0f, 0.0f, -6.0f, 0.0f, kerb1, 6.0f, -0.5f, float(614.5 / 8192), 0.0f, 0.0f})
    expected += F32(f);
  expected += U32(0);

  const std::string file = ReadFile(scratch / "x.psdl");
  ASSERT_EQ(file.size(), expected.size());
  // Coordinates come through sines and cosines: compare the floats near, the rest exactly.
  for (size_t at = 0; at < file.size(); at += 4) {
    float a, b;
    std::memcpy(&a, file.data() + at, 4);
    std::memcpy(&b, expected.data() + at, 4);
    const bool isVertexOrBound = (at >= 12 && at < 12 + 96) || (at >= file.size() - 44 && at < file.size() - 4);
    if (isVertexOrBound)
      EXPECT_NEAR(a, b, 2e-6) << "at " << at;
    else
      EXPECT_EQ(file.substr(at, 4), expected.substr(at, 4)) << "at " << at;
  }
  EXPECT_EQ(psdl.blocks[0].attributes.size(), 11u);
}

// No roads: no vertices, block count field 1, bounds of zeros; two saves in a row replace the file.
TEST(Mm2Psdl, StoreWithoutRoadsGivesAnEmptyLayout) {
  ScratchDir scratch;
  store::BinManager bin;
  testing_support::StoreBuilder(bin).Straight(testing_support::P(0, 0), testing_support::P(10, 0));
  MM2_PSDL psdl;
  psdl.BuildFromScene(bin);
  ASSERT_TRUE(psdl.SaveToFolder(scratch.path()));
  ASSERT_TRUE(psdl.SaveToFolder(scratch.path()));
  const std::string expected = Header(0) + kTextures + U32(1) + U32(0) + std::string(40, '\0') + U32(0);
  EXPECT_EQ(ReadFile(scratch / "x.psdl"), expected);
  std::string error;
  EXPECT_FALSE(psdl.SaveToFolder(scratch / "none", &error));
  EXPECT_FALSE(error.empty());
}

// Roads of width 0, with a control point on the end, and far out: finite vertices, eight per road,
// every block of 11 words.
TEST(Mm2Psdl, OddRoadsGiveFiniteVertices) {
  store::BinManager bin;
  Road(bin, store::MakePoint(0, 0), store::MakePoint(0, 0), store::MakePoint(8192, 0), store::MakePoint(8192, 0), 0);
  Road(bin, store::MakePoint(100, 100), store::MakePoint(100, 100), store::MakePoint(100, 100),
       store::MakePoint(100, 100), 65535);
  Road(bin, store::MakePoint(INT32_MAX, INT32_MIN), store::MakePoint(0, 0), store::MakePoint(0, 0),
       store::MakePoint(INT32_MIN, INT32_MAX, INT32_MAX), 3000);
  MM2_PSDL psdl;
  psdl.BuildFromScene(bin);
  ASSERT_EQ(psdl.vertices.size(), 24u);
  for (const MM2_PSDL::Vertex& v : psdl.vertices)
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  for (const foreign::MM2_Block& b : psdl.blocks) EXPECT_EQ(b.attributes.size(), 11u);
  // Width 0: both carriageway edges on the axis.
  EXPECT_EQ(psdl.vertices[1].z, psdl.vertices[2].z);
  const std::string bytes = psdl.FileBytes();
  EXPECT_EQ(bytes.substr(0, 12), Header(24));
}

// Vertex numbers are 16 bits: the 8193rd road would wrap them onto the first road's vertices.
// Up to the limit the file is written; past it the save is refused with the reason.
TEST(Mm2Psdl, RoadsPastTheVertexNumberLimitAreRefused) {
  ScratchDir scratch;
  store::BinManager bin;
  for (int k = 0; k < MM2_PSDL::kMaxRoads; ++k)
    Road(bin, store::MakePoint(0, k * 10), store::MakePoint(1, k * 10), store::MakePoint(2, k * 10),
         store::MakePoint(3, k * 10), 3000);
  MM2_PSDL full;
  full.BuildFromScene(bin);
  ASSERT_TRUE(full.SaveToFolder(scratch.path()));
  EXPECT_EQ(full.blocks.back().attributes.back(), 65535);

  Road(bin, store::MakePoint(0, -10), store::MakePoint(1, -10), store::MakePoint(2, -10), store::MakePoint(3, -10), 3000);
  MM2_PSDL over;
  over.BuildFromScene(bin);
  EXPECT_LE(over.vertices.size(), 65536u);
  const std::string before = ReadFile(scratch / "x.psdl");
  std::string error;
  EXPECT_FALSE(over.SaveToFolder(scratch.path(), &error));
  EXPECT_NE(error.find("8193"), std::string::npos) << error;
  EXPECT_NE(error.find("8192"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(scratch / "x.psdl"), before);
}
