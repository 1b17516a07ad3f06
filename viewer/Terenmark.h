#pragma once
// The viewer's small tools on a picked entry, without a window: marking tracks into groups by
// the six rules of "Rodzaj zaznaczania", clearing every group mark, and the memory point ("M:=P"
// remembers a point of the selected entry, "P:=M" puts it into a handle of another, for triangle
// nodes with the texture coordinates fitted anew).
//
// Group marks and the moved set live in memory only: nothing here marks an entry modified for
// them, and the scenery's files never carry them. The point edits go through the entries' own
// fields and mark what they changed.
#include <cstdint>
#include <string>

#include "scenery/Sympoint.h"

class SymItem;
class SymInclude;
class SymScenery;
class SymTrack;
class SymTraction;
class SymTriangles;

namespace viewer {

struct EditOutcome;  // Terenpick.h

// The rows of "Rodzaj zaznaczania" (MarkMode).
namespace markmode {
enum : int32_t {
  Plain = 0,          // "Zwykłe"
  Limit = 1,          // "Ograniczenie rozlania"
  Flood = 2,          // "Grupa rozlewna"
  RotationPoint = 3,  // "Punkt obrotu"
  StraightRun = 4,    // "Ciągu torów prostych"
  Path = 5,           // "Ścieżka (ciągłość)"
};
}

// How a walk goes on from a track.
enum class WalkRule {
  AllLinks,     // every neighbour
  StraightRun,  // straight neighbours, a switch only through its straight route's ends
  Path,         // neighbours reached through a route end (codes 0 and 1)
};

// Marks the tracks reached from `start` with `to`: a track whose mark is `to`, or is not `from`,
// stops the walk there; the others take `to` and the walk goes on depth first to their
// neighbours at point 1, point 2 and (all links only) the second branch's ends. The walk keeps
// its own stack, so a chain of any length or a ring is walked without deep calls. Under the
// straight-run rule `runA` and `runB` follow the ends of the run as each track is reached. The
// number of tracks marked.
int32_t WalkMarks(SymTrack& start, int32_t from, int32_t to, WalkRule rule, SymPoint* runA = nullptr,
                  SymPoint* runB = nullptr);

// What a marking click did.
struct MarkOutcome {
  bool deselect = false;   // the track is let go (modes 1 and 3)
  bool runKnown = false;   // mode 4: the run's direction is in `runAngle`
  double runAngle = 0;     // radians in [0, pi)
  int32_t marked = 0;      // tracks whose mark was set
};

// The click of mode `mode` on `track`, whose mark decides what it does (0 none; 1 and 3 toggle
// the track alone; 2 floods; 4 marks the straight run, its ends in runA/runB; 5 follows the
// route). Other modes do nothing.
MarkOutcome MarkTracks(SymTrack& track, int32_t mode, SymPoint& runA, SymPoint& runB);

// "Skasuj informacje o grupach": the group marks of every track and the moved set of every track,
// include, triangle node, catenary span and model go. Nothing is marked modified.
void ClearGroups(SymScenery& scenery);

// ---- the memory point ----

// The vertex of a triangle node that the handle row `mode` (viewer::pointset: 1 Point1, 4 Point2,
// 5 Point3, 8 Point4) names on a node of `count` vertices: 0, 1, 2 (or count - 2 beyond three),
// count - 1 (from four on); -1 for none.
int32_t VertexOfMode(int32_t mode, int32_t count);

// What "M:=P" takes from the selection on a layer (the viewer's active layer) with the handle row
// `mode` (viewer::pointset).
struct MemoryTake {
  bool reached = false;     // the layer's entry was there: MemoryTrack becomes `entry`
  bool taken = false;       // a point was taken: `point`, in scene coordinates (origin included)
  SymItem* entry = nullptr;
  SymPoint point;
};
// Triangles: vertex 0, 1, 2 (or the last but one) or the last of the selected node. Wires: point 1
// or 2 of the selected span, else the anchor of the selected pole. Other layers: Point1, Point2
// or Point4 of the selected track (only a track, and Point4 only of one with a second branch).
MemoryTake TakeMemoryPoint(uint8_t layer, int32_t mode, SymItem* selectedTrack, SymItem* selectedWire,
                           SymInclude* selectedItem);

// The offset of the origin blocks that enclose an entry.
SymPoint OriginOf(SymItem& entry);

// The linear texture maps u = a x + b and v = c z + d of a node's vertices 0, 1 and 2, each from
// the pair of those vertices farthest apart along its axis. An axis whose vertices all share one
// coordinate has no slope: that map is unknown and the vertex keeps its u (or v).
struct TextureFit {
  double a = 0, b = 0, c = 0, d = 0;
  bool uKnown = false, vKnown = false;
};
TextureFit FitTexture(const SymTriangles& node);

// "P:=M" on a triangle node: the vertex of `mode` moves to `memory` (scene coordinates) and takes
// its texture coordinates from the fit. A node of fewer than three vertices has no fit: the
// vertex moves and keeps its u and v.
bool PutPointOnTriangle(SymTriangles& node, int32_t mode, const SymPoint& memory);
// Stitching a picked triangle to the remembered point: the handle row ("Point1" 1, "Point2" 4,
// "Point3" 5) of the corner 0, 1 or 2 nearest to `memory` in the horizontal plane and nearer than
// 20 m (the first corner on a tie), or 0 when no corner is that near.
int32_t StitchCornerMode(SymTriangles& node, const SymPoint& memory);

// "P:=M" on a track: Point1 (mode 1) or Point2 (mode 4) becomes `memory` (scene coordinates). A
// joined end takes its neighbour's touching end along and both are fitted again; a joint with a
// switch is refused with nothing stored (the switch would have to change shape).
EditOutcome PutPointOnTrack(SymTrack& track, int32_t mode, const SymPoint& memory);

// "P:=M" on a catenary span: end 1 (mode 1) or end 2 (mode 4) moves to `memory` (scene
// coordinates), the carrier wire keeping its height above the contact wire; the neighbouring span
// and the pole at that end follow. False for another mode.
bool PutPointOnSpan(SymTraction& span, int32_t mode, const SymPoint& memory);

// The hint of "M:=P": "x=1.5, y=0, z=-2.25".
std::string MemoryHint(const SymPoint& p);

}  // namespace viewer
