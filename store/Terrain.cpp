/*
 * Keeps terrain triangles consistent and answers height queries from them or from loose points. A
 * triangle holds its centre in point 0, its corners in points 1 to 3 and its extent in value; the
 * height search rejects by centre and extent before it looks at the corners, so these must be
 * renewed after a corner changes. Queries scan the current store slot by slot, and a caller's
 * cache spares the triangle scan while successive points fall in one triangle. The bounds of all
 * lines go into the store's header.
 */
#include "store/Terrain.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"

namespace store {

namespace {

// The link word that records the source of corner i (1..3).
int CornerLinkOffset(int corner) { return corner == 1 ? 68 : corner == 2 ? 72 : 76; }

void CutFromNeighbours(VsfRecord* tri) {
  for (int off : {4, 12, 16}) {
    if (VsfRecord* nb = RecordById(tri->U32At(off))) {
      if (IsTriangle(nb)) nb->SetU32At(4, 0), nb->SetU32At(12, 0), nb->SetU32At(16, 0);
    }
    tri->SetU32At(off, 0);
  }
}

// The height of p in the triangle, when it qualifies; NaN otherwise.
double HeightIn(const VsfRecord* t, const StorePoint& p) {
  if (t->count < 1 || t->Layer() < 0x30 || t->Layer() > 0x37) return NAN;
  const int32_t extent = t->value;
  if (extent < 1) return NAN;
  const StorePoint& centre = t->points[kEnd1];
  if (std::fabs(Dx(p, centre)) > extent || std::fabs(Dy(p, centre)) > extent) return NAN;
  const StorePoint &a = t->points[kControl1], &b = t->points[kControl2], &c = t->points[kEnd2];
  // A point on a side gives 0 and counts as inside, so triangles sharing a side leave no gap
  // between them.
  if (CrossProduct2D(a, p, a, b) > 0 || CrossProduct2D(b, p, b, c) > 0 || CrossProduct2D(c, p, c, a) > 0)
    return NAN;
  // pa, pb and pc form the plane's normal; pc is 0 when the corners lie on one line in plan. With
  // b = a + (1, 0, 1) and c = a + (0, 1, 0) they are -1, 0 and 1, so half way to b the height is
  // a.z + 0.5.
  const double bx = Dx(b, a), by = Dy(b, a), bz = Dz(b, a), cx = Dx(c, a), cy = Dy(c, a), cz = Dz(c, a);
  const double pa = by * cz - bz * cy, pb = bz * cx - cz * bx, pc = cy * bx - by * cx;
  if (pc == 0) return NAN;
  // The plane through a, with p taken relative to a so that big coordinates keep their precision.
  return double(a.z) - (pa * Dx(p, a) + pb * Dy(p, a)) / pc;
}

}  // namespace

void UpdateTriangleCentre(VsfRecord* tri) {
  if (!tri) return;
  auto mean = [tri](auto get) {
    int64_t sum = int64_t(get(tri->points[1])) + get(tri->points[2]) + get(tri->points[3]);
    return int32_t(sum / 3);
  };
  const int32_t cx = mean([](const StorePoint& p) { return p.x.Get(); });
  const int32_t cy = mean([](const StorePoint& p) { return p.y.Get(); });
  const int32_t cz = mean([](const StorePoint& p) { return p.z.Get(); });
  tri->End1() = MakePoint(cx, cy, cz);
  int64_t extent = 0;
  for (int i = 1; i <= 3; ++i) {
    // The margin of 10 covers the fraction lost in the mean and keeps the extent above 0, which
    // HeightIn demands. Corners at x 0, 300 and 600 give centre 300 and an extent of at least 310.
    extent = std::max<int64_t>(extent, std::llabs(int64_t(tri->points[i].x) - cx) + 10);
    extent = std::max<int64_t>(extent, std::llabs(int64_t(tri->points[i].y) - cy) + 10);
  }
  tri->value = int32_t(std::min<int64_t>(extent, INT32_MAX));
}

// Code 0 is end 1 of the first slot, 1 its end 2, and 2 or 3 end 2 of the branch slot. The low two
// bits of the code are kept in the link beside the record's id. A loose point is measured from the
// present centre, so that must be up to date on entry.
void SetTriangleVertex(VsfRecord* tri, int corner, const VsfRecord* source, int code) {
  if (!tri || !source || corner < 1 || corner > 3 || code < 0 || code / 2 >= source->count) return;
  if (IsPathSegment(source) || IsCrossSection(source) || IsForestWall(source)) {
    const VsfRecord* slot = code / 2 == 0 ? source : BranchSlot(source);
    if (slot) {
      tri->SetU32At(CornerLinkOffset(corner), IdOfRecord(source) | uint32_t(code & 3));
      tri->points[corner] = slot->points[code != 0 ? kEnd2 : kEnd1];
    }
  } else if ((source->Layer() & 0xF0) == 0x10 &&
             PointDistance2D(source->points[kControl1], tri->End1()) < 1638400) {
    tri->SetU32At(CornerLinkOffset(corner), IdOfRecord(source));
    tri->points[corner] = source->points[kControl1];
    CutFromNeighbours(tri);
  }
  UpdateTriangleCentre(tri);
}

void BoundsOfAllLines(int32_t* rect) {
  BinManager* s = CurrentStore;
  VsfHeader* h = s ? s->Header() : nullptr;
  if (!h) return;
  // 64 bits: lines spread over the whole coordinate range overflow a 32-bit width.
  int64_t minX = INT32_MAX, minY = INT32_MAX, maxX = -INT32_MAX, maxY = -INT32_MAX;
  bool found = false;
  for (int n = 1; n < s->SlotCount(); ++n) {
    const VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count < 1 || !IsLineKind(r)) continue;
    for (const StorePoint* p : {&r->points[kEnd1], &r->points[kEnd2]}) {
      minX = std::min<int64_t>(minX, p->x), maxX = std::max<int64_t>(maxX, p->x);
      minY = std::min<int64_t>(minY, p->y), maxY = std::max<int64_t>(maxY, p->y);
    }
    found = true;
  }
  // Without any line the starting values are written, a rectangle whose minimum exceeds its
  // maximum; the view and zoom then stay.
  h->extentMin[0] = int32_t(minX), h->extentMin[1] = int32_t(minY);
  h->extentMax[0] = int32_t(maxX), h->extentMax[1] = int32_t(maxY);
  if (rect)
    rect[0] = int32_t(minX), rect[1] = int32_t(minY), rect[2] = int32_t(maxX), rect[3] = int32_t(maxY);
  if (found && h->zoom == 0) {
    h->viewX = int32_t((minX + maxX) / 2);
    h->viewY = int32_t((minY + maxY) / 2);
    const int64_t side = std::max(maxX - minX, maxY - minY);
    // A single point has no size to zoom to: the zoom stays.
    if (side > 0) h->zoom = int32_t(std::trunc(std::log2(double(side)) - 10));
  }
}

// Where triangles overlap, the cached one wins, then the lowest slot. A miss costs a scan of the
// whole store and clears the cache.
double HeightFromTriangles(const StorePoint& p, VsfRecord** cache) {
  BinManager* s = CurrentStore;
  if (!s) return kNoHeight;
  // The cached triangle is asked first, once it is known to lie in this store.
  if (cache && *cache && s->IdOfAddress(*cache) != 0) {
    double z = HeightIn(*cache, p);
    if (!std::isnan(z)) return z;
  }
  for (int n = 1; n < s->SlotCount(); ++n) {
    VsfRecord* t = s->SlotAt(n);
    if (!t) break;
    double z = HeightIn(t, p);
    if (!std::isnan(z)) {
      if (cache) *cache = t;
      return z;
    }
  }
  if (cache) *cache = nullptr;
  return kNoHeight;
}

// Takes the nearest loose point in each of eight directions, so a cluster on one side cannot
// outweigh the rest, and averages their heights by inverse square distance. A point exactly at p
// answers at once, leaving the markers alone and the collected list empty.
double HeightFromNearbyPoints(const StorePoint& p, VsfRecord** cache, bool collect) {
  BinManager* s = CurrentStore;
  store::EditorState* state = CurrentEditorState;
  if (collect && state) state->usedHeightPoints.clear();
  if (!s) return kNoHeight;
  const VsfRecord* best[8] = {};
  double bestDistance[8];
  std::fill(bestDistance, bestDistance + 8, 81920000.0);
  for (int n = 1; n < s->SlotCount(); ++n) {
    const VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count < 1 || (r->Layer() & 0xF8) != 0x10) continue;
    const StorePoint& q = r->points[kControl1];
    const double dx = Dx(q, p), dy = Dy(q, p);
    if (std::fabs(dx) > 1638400 || std::fabs(dy) > 1638400) continue;
    const double d = std::hypot(dx, dy);
    if (d == 0) return double(q.z);
    // Adding a full turn makes the angle positive, so the cast rounds down. Due east gives 8,
    // wrapped to sector 0; a quarter turn gives 10, sector 2.
    int sector = int((std::atan2(dy, dx) + 6.28318530718) * 8 * 0.15915494309188485) % 8;
    if (d < bestDistance[sector]) bestDistance[sector] = d, best[sector] = r;
  }
  double sumW = 0, sumWZ = 0;
  for (int i = 0; i < 8; ++i) {
    if (!best[i] || bestDistance[i] >= 1228800) continue;
    // Points at 100 m and 200 m weigh 4 to 1, so heights 10 and 20 average to 12.
    const double w = 1 / (bestDistance[i] * bestDistance[i]);
    sumW += w;
    sumWZ += w * double(best[i]->points[kControl1].z);
    if (!state) continue;
    // Only sectors 0 to 2 have a marker, and one without a near point keeps its former value.
    if (i < 3) state->markerPoints[i] = best[i]->points[kControl1];
    if (collect && state->usedHeightPoints.size() < state->usedHeightPointsCapacity)
      state->usedHeightPoints.push_back(&best[i]->points[kControl1]);
  }
  if (sumW == 0) {
    if (cache) *cache = nullptr;
    return kNoHeight;
  }
  return sumWZ / sumW;
}

// Without an editor state the triangles are used. Modes other than 0 and 1 give kNoHeight, which
// callers must test for before using the result as a height.
double TerrainHeightAt(const StorePoint& p, VsfRecord** cache, bool collect) {
  const int mode = CurrentEditorState ? CurrentEditorState->terrainHeightMode : 0;
  if (mode == 0) return HeightFromTriangles(p, cache);
  if (mode == 1) return HeightFromNearbyPoints(p, cache, collect);
  return kNoHeight;
}

}  // namespace store
