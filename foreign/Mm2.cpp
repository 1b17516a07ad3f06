/*
 * Turns the roads of an editor store into a street layout in memory and saves it as x.psdl.
 * BuildFromScene gathers the roads, has Allocate size the arrays, then gives each road one block
 * and eight vertices; SetVertex converts the units and widens the bounds on the way. FileBytes
 * writes that state out in file order, so a build has to come before a save. SaveToFolder refuses
 * a layout whose roads passed the limit, because BuildFromScene has already cut it short.
 */
#include "foreign/Mm2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"

namespace foreign {

namespace {

void PutU32(std::string& out, uint32_t v) {
  // Shifting puts the low byte first whatever the byte order of the machine.
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}
void PutU16(std::string& out, uint16_t v) {
  const char b[2] = {char(v), char(v >> 8)};
  out.append(b, 2);
}
void PutF32(std::string& out, float v) {
  uint32_t u;
  // Copies the bit pattern of the float; a conversion to uint32_t would drop the fraction.
  std::memcpy(&u, &v, 4);
  PutU32(out, u);
}

// A coordinate in metres; a zero is written as +0 whichever side it came from.
float Metres(double units) {
  const float v = float(units / 8192.0);
  // Minus zero compares equal to zero, so it leaves here as +0. SetVertex negates the east value,
  // and an east of 0 would otherwise put a set sign bit into the file.
  return v == 0.0f ? 0.0f : v;
}

}  // namespace

// Sets all words back to 0, even those kept from an earlier count, so the count comes before the
// SetAttribute calls. The ownership bit is set even for a count of 0, unlike the array bits in
// Allocate.
void MM2_Block::SetAttributeCount(int n) {
  attributes.assign(size_t(std::max(n, 0)), 0);
  owned |= 2;
}

void MM2_Block::SetAttribute(int i, uint16_t value) {
  if (i >= 0 && size_t(i) < attributes.size()) attributes[size_t(i)] = value;
}

void MM2_Block::WriteTo(std::string& out) const {
  PutU32(out, uint32_t(perimeter.size()));
  PutU32(out, uint32_t(attributes.size()));
  for (uint32_t p : perimeter) PutU32(out, p);
  for (uint16_t a : attributes) PutU16(out, a);
}

// Starts the layout over: old vertices, blocks and bounds are gone, and pointers from BlockAt no
// longer hold. roadsOverLimit is left alone, since BuildFromScene sets it just before this call.
void MM2_PSDL::Allocate(int vertexCount, int heightCount, int paths, int blockCount, int entryCount) {
  owned = 0;
  vertices.assign(size_t(std::max(vertexCount, 0)), Vertex{});
  if (!vertices.empty()) owned |= 2;
  heights.assign(size_t(std::max(heightCount, 0)), 0);
  if (!heights.empty()) owned |= 4;
  entries.assign(size_t(std::max(entryCount, 0)), {});
  if (!entries.empty()) owned |= 8;
  blocks.assign(size_t(std::max(blockCount, 0)), MM2_Block{});
  firstTable.assign(blocks.size(), kFirstTableByte);
  secondTable.assign(blocks.size(), kSecondTableByte);
  if (!blocks.empty()) owned |= 16;
  pathCount = std::max(paths, 0);
  if (pathCount > 0) owned |= 32;
  afterBlockCount = 0;
  radius = 0;
  hasBounds = false;
  for (int a = 0; a < 3; ++a) minimum[a] = maximum[a] = centre[a] = 0;
}

void MM2_PSDL::SetVertex(int index, double height, double north, double east) {
  if (index < 0 || size_t(index) >= vertices.size()) return;
  const Vertex v{Metres(-east), Metres(height), Metres(north)};
  vertices[size_t(index)] = v;
  const float c[3] = {v.x, v.y, v.z};
  for (int a = 0; a < 3; ++a) {
    // The first vertex sets the box outright; otherwise the initial zeros would count as a point.
    // Vertices at x 100 and 300 give minimum 100, maximum 300 and centre 200. Setting the same
    // index again does not shrink the box.
    minimum[a] = hasBounds ? std::min(minimum[a], c[a]) : c[a];
    maximum[a] = hasBounds ? std::max(maximum[a], c[a]) : c[a];
    centre[a] = (minimum[a] + maximum[a]) / 2;
  }
  hasBounds = true;
}

MM2_Block* MM2_PSDL::BlockAt(int i) { return i >= 0 && size_t(i) < blocks.size() ? &blocks[size_t(i)] : nullptr; }

void MM2_PSDL::BuildFromScene(store::BinManager& store) {
  // 1.
  std::vector<const store::VsfRecord*> roads;
  for (int n = 0; n < store.SlotCount(); ++n) {
    const store::VsfRecord* r = store.SlotAt(n);
    // The first empty slot ends the scan, so roads in slots after it are not taken.
    if (!r) break;
    if (store::IsRoad(r)) roads.push_back(r);
  }
  // 2.
  roadsOverLimit = std::max(int(roads.size()) - kMaxRoads, 0);
  const int count = int(roads.size()) - roadsOverLimit;
  Allocate(8 * count, 0, 0, count, 0);
  for (int k = 0; k < count; ++k) {
    const store::VsfRecord* r = roads[size_t(k)];
    // The last road allowed has k = 8191 and v = 65528, so its highest vertex number, v + 7, is
    // 65535 and still fits a 16-bit word.
    const int v = 8 * k;
    // 3.
    MM2_Block& block = blocks[size_t(k)];
    block.SetAttributeCount(11);
    const uint16_t words[11] = {0x50, 1, 0x82, uint16_t(v), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3),
                                uint16_t(v + 4), uint16_t(v + 5), uint16_t(v + 6), uint16_t(v + 7)};
    for (int i = 0; i < 11; ++i) block.SetAttribute(i, words[i]);
    // 4. Store units; 1 mm is 8.192 units.
    const double w = 8.192 * (r->width2.Get() / 2.0), o = 8.192 * (r->width2.Get() / 2.0 + 2500.0);
    const store::StorePoint& p1 = r->points[store::kEnd1];
    const store::StorePoint& c1 = r->points[store::kControl1];
    const store::StorePoint& c2 = r->points[store::kControl2];
    const store::StorePoint& p2 = r->points[store::kEnd2];
    const double e1 = p1.x.Get(), n1 = p1.y.Get(), z1 = p1.z.Get();
    const double e2 = p2.x.Get(), n2 = p2.y.Get(), z2 = p2.z.Get();
    const double alpha = std::atan2(double(c1.y.Get()) - n1, double(c1.x.Get()) - e1);
    // The unit normal to the left of the direction from the end to its control point; for a road
    // leaving due east it points north.
    const double ne = -std::sin(alpha), nn = std::cos(alpha);
    SetVertex(v, z1 + 1229, n1 + o * nn, e1 + o * ne);
    SetVertex(v + 1, z1, n1 + w * nn, e1 + w * ne);
    SetVertex(v + 2, z1, n1 - w * nn, e1 - w * ne);
    SetVertex(v + 3, z1 + 1229, n1 - o * nn, e1 - o * ne);
    // The second control point is seen from the far end, so beta looks back along the road and its
    // normal points to the other side. The signs below are therefore swapped: on a straight road v
    // + 4 lies on the same side as v.
    const double beta = std::atan2(double(c2.y.Get()) - n2, double(c2.x.Get()) - e2);
    const double me = -std::sin(beta), mn = std::cos(beta);
    SetVertex(v + 4, z2 + 1228.8, n2 - o * mn, e2 - o * me);
    SetVertex(v + 5, z2, n2 - w * mn, e2 - w * me);
    SetVertex(v + 6, z2, n2 + w * mn, e2 + w * me);
    SetVertex(v + 7, z2 + 1228.8, n2 + o * mn, e2 + o * me);
  }
}

void MM2_PSDL::WritePath(std::string& out) const {
  // The builder makes no paths; a path record would go here.
  (void)out;
}

std::string MM2_PSDL::FileBytes() const {
  std::string out = "PSD0";
  PutU32(out, 2);
  PutU32(out, uint32_t(vertices.size()));
  for (const Vertex& v : vertices) PutF32(out, v.x), PutF32(out, v.y), PutF32(out, v.z);
  PutU32(out, uint32_t(heights.size()));
  for (uint32_t h : heights) PutU32(out, h);
  // The count says 4 for the three names.
  PutU32(out, 4);
  for (const char* name : {"RMAIN", "RWALK", "RLOW"}) {
    // The length counts the closing zero byte, which is written too: "RMAIN" gives 6, five letters
    // and a zero.
    const size_t n = std::strlen(name) + 1;
    out.push_back(char(n));
    out.append(name, n);
  }
  PutU32(out, uint32_t(blocks.size() + 1));
  PutU32(out, afterBlockCount);
  for (const MM2_Block& b : blocks) b.WriteTo(out);
  out.append(reinterpret_cast<const char*>(firstTable.data()), firstTable.size());
  out.append(reinterpret_cast<const char*>(secondTable.data()), secondTable.size());
  for (float f : minimum) PutF32(out, f);
  for (float f : maximum) PutF32(out, f);
  for (float f : centre) PutF32(out, f);
  PutF32(out, radius);
  // A fixed 0 that does not follow pathCount; it has to agree with WritePath, which adds no bytes.
  PutU32(out, 0);  // paths
  WritePath(out);
  return out;
}

bool MM2_PSDL::SaveToFolder(const std::filesystem::path& folder, std::string* error) const {
  // Checked before the file is touched, so a refused save leaves an older x.psdl in place.
  if (roadsOverLimit > 0) {
    if (error)
      *error = "Plik x.psdl nie został zapisany: dróg jest "_cp.data() + std::to_string(kMaxRoads + roadsOverLimit) +
               ", a numery wierzchołków (16 bitów) mieszczą najwyżej "_cp.data() + std::to_string(kMaxRoads) +
               " dróg"_cp.data();
    return false;
  }
  return plat::WriteFileAtomic(folder / "x.psdl", FileBytes(), error);
}

}  // namespace foreign
