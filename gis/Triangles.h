#pragma once
// Terrain triangles bound to the store: each vertex names the point (or the track end) it stands
// on, each edge the triangle across it. Repair binds vertices again and links neighbours both
// ways; growth adds a triangle across each open edge, over the best loose point beyond it. All on
// store::CurrentStore; the caller repaints and keeps its selection.
#include <cstdint>

#include "store/Binclass.h"

namespace gis {

struct RepairCounts {
  int64_t triangles = 0;  // triangles repaired
  int64_t unbound = 0;    // vertex links dropped (moved point, freed or foreign record)
  int64_t rebound = 0;    // vertices bound again to a point standing exactly on them
  int64_t merged = 0;     // duplicate points deleted
  int64_t links = 0;      // neighbour link words written
};

// Repairs one triangle: a vertex whose point moved, or whose link names no point or track
// segment, loses its binding and takes the first point standing exactly on it (later points
// there are deleted, and triangles bound to them take the first); a vertex bound to a track
// segment takes its end (P[0] for end code 0, else P[3]). Triangles sharing two vertex links with
// it become its neighbours across that edge, linked both ways. Three vertices on layer-0x11
// points put it on layer 0x31. Nothing for a record that is no triangle.
RepairCounts RepairTriangle(store::VsfRecord* triangle);
// Repairs every triangle in slot order, as RepairTriangle would one after another, but with
// every vertex bound before any neighbour is sought, in time proportional to the store's size.
// The last triangle repaired (none without triangles).
store::VsfRecord* RepairAllTriangles(RepairCounts* counts = nullptr);

struct GrowResult {
  int added = 0;                          // triangles made
  store::VsfRecord* select = nullptr;     // the triangle to select afterwards
};
// Repairs the triangle, then across each of its edges without a neighbour (2-3, 3-1, 1-2) adds a
// triangle over the loose point beyond the edge that scores best (near both edge ends, near the
// edge's perpendicular through its midpoint; equal distance sums go to the point whose height
// differs less from its farther edge end). Every new triangle winds counter-clockwise, as T does. Points with kind bit 0x80 and the triangle's own
// vertex points are never taken; an edge of zero length stays open. The select result is the
// triangle added across the last open edge examined, when that edge got one, else the triangle.
GrowResult GrowTriangle(store::VsfRecord* triangle);

}  // namespace gis
