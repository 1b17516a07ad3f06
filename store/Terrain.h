#pragma once
// Terrain of a store: triangle records (group 3) with their centre and extent, the height at a
// point from the triangle holding it or from the loose points around it, and the extent of all
// lines for the view. All on CurrentStore.
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// The height reported where none can be found.
inline constexpr double kNoHeight = -2000000000.0;

// The centre is the corners' mean; the extent the half side of the square about it that holds them.
void UpdateTriangleCentre(VsfRecord* tri);
// Sets corner 1..3 from a line end (code: the slot in code / 2, end 2 unless code is 0) or a loose
// point within 200 m; a loose point also cuts the triangle from its neighbours.
void SetTriangleVertex(VsfRecord* tri, int corner, const VsfRecord* source, int code);
// The rectangle (min x, min y, max x, max y) of every line's ends, into the header's extent and
// `rect`; with the header's zoom at 0 the view is centred on it and zoomed to fit.
void BoundsOfAllLines(int32_t* rect = nullptr);
// The terrain height at p by the editor's height source (triangles or loose points); `cache`
// keeps the last triangle found, for walks along a line.
double TerrainHeightAt(const StorePoint& p, VsfRecord** cache, bool collect);
double HeightFromTriangles(const StorePoint& p, VsfRecord** cache);
double HeightFromNearbyPoints(const StorePoint& p, VsfRecord** cache, bool collect);

}  // namespace store
