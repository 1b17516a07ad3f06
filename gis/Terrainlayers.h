#pragma once
// Terrain layers of the editor's store as a whole: objects set onto the terrain by the editor's
// height source, a pair of point and triangle layers or the terrain of an area removed, every
// triangle marked for export, triangles turned face up. All on store::CurrentStore; the caller
// repaints.
#include <cstdint>
#include <vector>

#include "store/Binclass.h"

namespace gis {

// Terrain heights at or below this (-10 000 m) mean that none was found.
inline constexpr double kNoTerrainHeight = -81920000.0;
// Layer pairs removed together: points 0x10 + n with triangles 0x30 + n.
inline constexpr int kTerrainLayerPairs = 6;

struct GlueCounts {
  int64_t objects = 0;  // objects of which at least one point was set
  int64_t points = 0;   // points given a height
};

// Sets the points of tracks, roads and forest walls onto the terrain, tracks and roads lifted by
// their ballast (the +36 height in millimetres of the record their +88 names, at least 0.1 m;
// else 0.78 m for tracks and 0.2 m for roads). With `placedToo` the placed objects not bound to a
// path segment take the terrain height at their P[1] too. Objects hanging on a gradeline and
// points where no height is found keep theirs. One lookup hint serves the whole run.
GlueCounts GlueToTerrain(bool placedToo);

struct RemovedCounts {
  int64_t points = 0;
  int64_t triangles = 0;
};

// The bound of the area removal: points and triangle centres with x + y above it go (-5450 m).
inline constexpr int64_t kTerrainAreaBound = -44646400;

// Deletes every object of layer 0x10 + pair (counted as points) and 0x30 + pair (triangles), with
// every link to them; nothing for a pair outside 0..5.
RemovedCounts RemoveTerrainLayers(int pair);
// Deletes, with every link to them, the points of layer 0x10 whose P[1] and the triangles of layer
// 0x30 whose centre lie with x + y above kTerrainAreaBound.
RemovedCounts RemoveTerrainArea();
// Kind bit 0x80 (exported) on every triangle; the number of triangles.
int64_t MarkTrianglesForExport();
// Triangles of layer 0x30 with an extent whose vertices do not wind counter-clockwise seen from
// above change vertices 2 and 3, their neighbour links +4 and +16 and their vertex links +72 and
// +76; the number turned.
int64_t FlipTrianglesFaceUp();

// The number of slots of the record starting at slot n that lie inside the store: at most its
// count, never past the end of its block or of the slots in use.
int SlotsOfRecord(int n);
// Deletes the records starting at these slots (all their slots inside the store) in one pass over
// the store: every link word naming them is cleared first, as a delete does, so no record keeps
// the ID of a freed slot; a name link is cleared too, never handed on to a neighbour.
void FreeRecords(const std::vector<int>& firstSlots);
// The record named by a link (its end code ignored) when the link names the first slot of a
// record in use; none for freed slots, second slots and slots past the store.
store::VsfRecord* LinkedRecord(uint32_t link);

}  // namespace gis
