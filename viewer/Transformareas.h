#pragma once
// The viewer's transform tool, without a window: "Transformuj" moves and turns the loaded scenery
// (or only its moved set) by the shift and turn typed on tab "Punkty", and "Przelicz obszary"
// re-maps every entry through the table of transformation areas: rectangles of the horizontal
// plane, each with its own mapping (rigid, a blend between its two neighbours, or a bend along a
// circular arc), so that a scenery laid on an older survey is brought piecewise onto a newer one
// with the pieces joined without gaps.
//
// A mapping is a pair of transforms applied one after the other (SymPoint::Transform: the offset
// added, then the turn about the vertical axis): first the one that carries the turn, then the one
// that carries the move. Points are looked up and mapped in scene coordinates (the origin blocks
// around an entry included); a joint's two ends are one point and so land on one point.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Sympoint.h"

class SymScenery;
namespace canvas {
class MapCanvas;
}

namespace viewer {

class TerenView;

namespace areatype {
enum : int32_t { Off = 0, Rigid = 1, BlendX = 2, BlendZ = 3, Arc = 4 };
}

// One entry of the table.
struct TransformArea {
  int32_t Type = areatype::Off;
  SymPoint Low, High;     // the box's corners; x and z are used
  SymTransform Rotation;  // the turn of the mapping (no offset)
  SymTransform Shift;     // the move of the mapping (no turn); an arc's centre in x and z
  double Radius = 0;      // an arc's radius in metres
  double ArcScale = 0;    // an arc's angle map (ComputeArcArea)
  double ArcOffset = 0;
};

// Fills one entry: the box x1..x2, z1..z2; types 0 to 3 move by (-p, 0, -q) after a turn of r
// degrees, type 4 bends about the centre (p, 0, q) with the radius r.
void SetTransformArea(TransformArea& area, int32_t type, double x1, double x2, double z1, double z2, double p,
                      double q, double r);

// Derives ArcScale and ArcOffset of arc entry i from its neighbours. False for the first and the
// last entry; true without change for an entry that is no arc. An arc whose box reaches beyond its
// radius, whose radius is no positive number, or whose two ends give one angle is switched off
// (Type 0) and false.
bool ComputeArcArea(std::vector<TransformArea>& areas, int i);

// The mapping that the table gives a point: the index of the first entry whose box holds it (lower
// edges inside, upper edges outside), with its pair; -1 when the point gets none (no box holds it,
// its entry is off, or blends or bends in the first or last place).
int FindTransformArea(const std::vector<TransformArea>& areas, const SymPoint& q, SymTransform& first,
                      SymTransform& second);

// What "Transformuj" and "Przelicz obszary" are asked to do.
struct TransformRequest {
  bool areaMode = false;   // "Przelicz obszary": every entry through the table
  double dx = 0, dy = 0, dz = 0, angle = 0;  // the edits (metres, degrees)
  bool onlyGroup = false;  // "Tylko grupę": only the moved set (not in area mode)
  bool keepGrid = false;   // "NMT": terrain vertices on the 100 m grid stay
  SymPoint memoryPoint;    // the turn is made about it
};
struct TransformOutcome {
  bool done = false;
  int32_t mapped = 0;      // entries moved
  int32_t leftAlone = 0;   // entries whose point got no mapping
  std::string refusal;     // why nothing was moved (Windows-1250)
};
// The result line of a transform that was done (Windows-1250): how many entries moved, and with
// "Tylko grupę" and none moved, that the moved set is empty.
std::string TransformResult(const TransformOutcome& outcome, bool onlyGroup);
// Checks an edit's number: empty when it lies in its range, else the message naming the field.
std::string CheckTransformValue(std::string_view field, double value, double limit);
// Moves the entries: tracks (each end by its own pair), includes (one attached to a track follows
// that track's moved set), triangle nodes (whole, or vertex by vertex in area mode for six
// vertices and less and with "NMT"), catenary spans (each end), models, sounds, memory cells, event
// launchers and positioned events. An entry is moved only when every point of it gets a mapping.
// When a moved point would not be a number, nothing is moved at all and the outcome says why.
TransformOutcome TransformScenery(SymScenery& scenery, const std::vector<TransformArea>& areas,
                                  const TransformRequest& request);

// The pen of entry i: red for bit 0, green for bit 1, blue for bit 2 (entry 0 black).
uint32_t AreaColour(int i);
// "Pokaż obsz.": every entry's box outlined over the map.
void DrawTransformAreas(const TerenView& view, canvas::MapCanvas& canvas);

}  // namespace viewer
