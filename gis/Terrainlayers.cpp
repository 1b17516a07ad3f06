/*
 * Edits the current store in bulk: sets objects to the terrain's height, deletes point and
 * triangle layers, marks triangles and turns them face up. The operations work on
 * store::CurrentStore and do nothing when it is null. Deletions pick their records through
 * RemoveRecords and end in FreeRecords, which drops links to the whole set before it clears the
 * slots.
 */
#include "gis/Terrainlayers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Linktable.h"
#include "store/Terrain.h"

namespace gis {

using store::StorePoint;
using store::VsfRecord;

// The stored count is cut at the end of the block and of the store, so a count of 5 two slots
// before the block's end gives 2; 0 means there is no usable record.
int SlotsOfRecord(int n) {
  const store::BinManager* s = store::CurrentStore;
  const VsfRecord* r = s ? s->SlotAt(n) : nullptr;
  int block = 0, index = 0;
  if (!r || r->count < 1 || !s->Locate(n, block, index)) return 0;
  const int blockSlots = block == 0 ? s->FirstBlockSlots() : store::BinManager::kBlockSlots;
  return std::max(0, std::min({int(r->count), blockSlots - index, s->SlotCount() - n}));
}

// A link is a byte offset. Division drops the remainder, so a link into the middle of a slot finds
// that slot, and one smaller than a slot names nothing.
VsfRecord* LinkedRecord(uint32_t link) {
  const store::BinManager* s = store::CurrentStore;
  if (!s || link < store::kSlotBytes) return nullptr;
  const int64_t n = link / store::kSlotBytes;
  if (n >= s->SlotCount()) return nullptr;
  VsfRecord* r = s->SlotAt(n);
  return r && r->count >= 1 ? r : nullptr;
}

void FreeRecords(const std::vector<int>& firstSlots) {
  store::BinManager* s = store::CurrentStore;
  if (!s || firstSlots.empty()) return;
  // Triangles name a neighbour in their name word: handing it on to another neighbour, as a
  // single delete would, would link triangles that share no edge.
  std::vector<bool> freed(size_t(std::max(0, s->SlotCount())), false);
  // Spans are measured before any slot is cleared, since a record's length is read from the record
  // itself.
  std::vector<std::pair<int, int>> records;
  for (int n : firstSlots) {
    const int span = SlotsOfRecord(n);
    if (span < 1) continue;
    for (int k = 0; k < span; ++k) freed[size_t(n + k)] = true;
    records.emplace_back(n, span);
  }
  store::ClearLinksToSlotSet(*s, freed);
  for (const auto& [n, span] : records)
    for (int k = 0; k < span; ++k) store::ClearSlot(s->SlotAt(n + k));
  store::RepaintNeeded = true;
}

namespace {

// The height at p as a whole number of store units, or none when no height was found or it would
// not fit once lifted by `lift`.
bool TerrainZ(const StorePoint& p, VsfRecord** hint, int32_t lift, int32_t& z) {
  const double h = store::TerrainHeightAt(p, hint, false);
  if (!std::isfinite(h) || h <= kNoTerrainHeight) return false;
  // Added up as a double, so that a sum beyond 32 bits is refused before the cast.
  const double lifted = std::floor(h + 0.5) + lift;
  if (lifted < INT32_MIN || lifted > INT32_MAX) return false;
  z = int32_t(lifted);
  return true;
}

// The ballast lift of a track or road, from the record its +88 names.
int32_t BallastLift(const VsfRecord* r) {
  int32_t lift = 0;
  // Millimetres to store units: 900 gives about 7373. Below 819 units (0.1 m), or with no ballast
  // record, a track gets 0.78 m and a road 0.2 m.
  if (const VsfRecord* bed = LinkedRecord(r->word88)) lift = store::RoundToInt(bed->U16At(36) * 8.192);
  if (lift < 819) lift = store::RoundToInt((store::IsTrack(r) ? 0.78 : 0.2) * store::kUnitsPerMetre);
  return lift;
}

// Picks the records to go (1 a point, 2 a triangle, 0 kept) and frees them in one pass.
template <typename Pick>
RemovedCounts RemoveRecords(Pick pick) {
  RemovedCounts counts;
  store::BinManager* s = store::CurrentStore;
  if (!s) return counts;
  // Slots are only gathered during the walk and freed after it, so the store does not change under
  // the walk.
  std::vector<int> records;
  s->EachCountedSlot([&](const VsfRecord* r) {
    const int what = pick(r);
    if (what == 0) return;
    records.push_back(store::SlotOf(r));
    (what == 1 ? counts.points : counts.triangles)++;
  });
  FreeRecords(records);
  return counts;
}

int64_t SumXY(const StorePoint& p) { return int64_t(p.x.Get()) + p.y.Get(); }

}  // namespace

GlueCounts GlueToTerrain(bool placedToo) {
  GlueCounts counts;
  store::BinManager* s = store::CurrentStore;
  if (!s) return counts;
  VsfRecord* hint = nullptr;
  for (int n = 1; n < s->SlotCount(); ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count < 1) continue;
    // Heights of objects on a gradeline follow the gradeline.
    const VsfRecord* name = LinkedRecord(r->nameLink);
    if (name && store::IsLevelLine(name)) continue;
    if (store::IsPlacedObject(r)) {
      // An object whose name link leads to a path segment keeps its height even with placedToo.
      if (!placedToo || (name && store::IsPathSegment(name))) continue;
      int32_t z = 0;
      if (TerrainZ(r->points[store::kControl1], &hint, 0, z)) {
        r->points[store::kControl1].z = z;
        ++counts.points, ++counts.objects;
      }
    } else if (store::IsRoad(r) || store::IsTrack(r) || store::IsForestWall(r)) {
      const int32_t lift = store::IsForestWall(r) ? 0 : BallastLift(r);
      const int span = SlotsOfRecord(n);
      bool set = false;
      for (int k = 0; k < span; ++k) {
        VsfRecord* slot = s->SlotAt(n + k);
        // Each point takes the terrain height under itself plus the lift; where none is found, the
        // old z stays.
        for (StorePoint& p : slot->points) {
          int32_t z = 0;
          if (!TerrainZ(p, &hint, lift, z)) continue;
          p.z = z;
          ++counts.points, set = true;
        }
      }
      counts.objects += set;
    }
  }
  return counts;
}

RemovedCounts RemoveTerrainLayers(int pair) {
  if (pair < 0 || pair >= kTerrainLayerPairs) return {};
  // Pair 2, for example, takes the points of layer 0x12 together with the triangles of layer 0x32.
  return RemoveRecords([pair](const VsfRecord* r) {
    if (r->Layer() == 0x10 + pair) return 1;
    if (r->Layer() == 0x30 + pair) return 2;
    return 0;
  });
}

RemovedCounts RemoveTerrainArea() {
  return RemoveRecords([](const VsfRecord* r) {
    if (r->Layer() == 0x10 && SumXY(r->points[store::kControl1]) > kTerrainAreaBound) return 1;
    // The kEnd1 point alone decides, so a triangle reaching across the bound goes or stays whole.
    if (r->Layer() == 0x30 && SumXY(r->points[store::kEnd1]) > kTerrainAreaBound) return 2;
    return 0;
  });
}

int64_t MarkTrianglesForExport() {
  int64_t marked = 0;
  if (!store::CurrentStore) return marked;
  store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
    if (!store::IsTriangle(r)) return;
    // A second run leaves the bit as it is but counts the triangle again.
    r->kind = uint16_t(r->kind | 0x80);
    ++marked;
  });
  store::RepaintNeeded = true;
  return marked;
}

int64_t FlipTrianglesFaceUp() {
  int64_t turned = 0;
  if (!store::CurrentStore) return turned;
  store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() != 0x30 || r->value <= 0) return;
    const StorePoint &a = r->points[1], &b = r->points[2], &c = r->points[3];
    // Relative to vertex 1, so that coordinates far from the origin keep their precision.
    const double cross = store::Dx(b, a) * store::Dy(c, a) - store::Dy(b, a) * store::Dx(c, a);
    // Positive means counterclockwise with x to the right and y up. Vertices (0,0), (0,10), (10,0)
    // give -100, so that triangle is turned.
    if (cross > 0) return;
    std::swap(r->points[2], r->points[3]);
    // Exchanging vertices 2 and 3 exchanges the two sides that meet at vertex 1, so the links and
    // the words at +72 and +76 must change places too, or they would describe the wrong side.
    const uint32_t n4 = r->nameLink, n16 = r->end2Link, v72 = r->U32At(72), v76 = r->U32At(76);
    r->nameLink = n16, r->end2Link = n4;
    r->SetU32At(72, v76), r->SetU32At(76, v72);
    ++turned;
  });
  return turned;
}

}  // namespace gis
