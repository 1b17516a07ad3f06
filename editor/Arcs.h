#pragma once
// Arcs between two straights: setting a radius, turning a segment from straight to arc and back,
// compound arcs of two radii and the radius compression table. Plain functions on CurrentStore;
// the window repaints and draws the markers they hand back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/Numberfield.h"
#include "store/Binclass.h"
#include "store/Joints.h"

namespace editor {

struct CompoundArcFigure;

// Marker colours (0x00BBGGRR).
inline constexpr uint32_t kMarkRed = 0x0000FF, kMarkGreen = 0x008000, kMarkYellow = 0x00FFFF,
                          kMarkBlue = 0xFF0000, kMarkCyan = 0xFFFF00, kMarkWhite = 0xFFFFFF, kMarkBlack = 0;

// A transient check mark on the map, world coordinates in store units.
struct MarkerDot {
  uint32_t colour = 0;
  double x = 0, y = 0;
};
struct MarkerSegment {
  uint32_t colour = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// What a geometry tool leaves for the window.
struct GeometryOutcome {
  bool changed = false;  // the store was written
  bool repaint = false;
  std::vector<MarkerDot> dots;                        // drawn after the repaint
  std::vector<MarkerSegment> lines;                   // drawn after the repaint
  std::optional<std::string> caption;                 // the window caption to show (Windows-1250)
  std::optional<double> endAngle;                     // the last arc's end angle (ArcParams)
  std::vector<CompoundArcFigure>* figures = nullptr;  // the compound-arc figures to fill, when kept
  int skipped = 0;  // records a tool refused to touch (counted, not changed)
  // What the tool refused for a closed joint it would have torn (Windows-1250): a tool on the
  // selection put everything back and changed nothing; a store-wide one names what it left.
  std::optional<std::string> refusal;
};

// The guard of a geometry edit of one selection: started on the current store (none without
// one), with `sel`'s slots handed out under it so that the guard keeps them before the edit
// writes them.
void GuardJoints(std::optional<store::LocalJointGuard>& joints, store::VsfRecord* sel);
// When the guarded edit tore a closed joint: the store as it was, and the refusal naming the
// joint (Windows-1250); else none.
std::optional<std::string> RefuseTornJoint(std::optional<store::LocalJointGuard>& joints);
// The same into a tool's outcome: on a torn joint it says so and nothing else.
void RefuseTornJoint(std::optional<store::LocalJointGuard>& joints, GeometryOutcome& out);
// A guarded edit that a tool it called refused (that tool's guard put back its own part): the
// store as it was before the edit, and the outcome that refusal alone.
void RefuseInner(std::optional<store::LocalJointGuard>& joints, GeometryOutcome& out);

// Calls into the window's other tools.
struct GeometryHooks {
  // The turnout repair of a record; its refusal (a joint it would have torn, Windows-1250) when
  // it refused: the tool calling it is refused as a whole.
  std::function<std::optional<std::string>(store::VsfRecord*)> switchFix;
  // The zero-determinant question: true for OK (abandon), false for Cancel (go on).
  std::function<bool()> zeroDeterminantStops;
  std::function<void(store::VsfRecord*)> verticalArcCheck;  // the two-sided vertical-arc check
  std::function<void(store::VsfRecord*)> turnObject;        // turn a placed object and mirror it
};

// Radii below this (2.93 m) are no arc.
inline constexpr int32_t kSmallestRadius = 24000;
inline constexpr int32_t kRadius190 = 1556480, kRadius300 = 2457600, kRadius500 = 4096000;

// The radius of the "any radius" field: metres x 8192 rounded; 500 m when the field is empty or
// that gives 0. A text that is no number of RadiusField's range gives nothing (`refusal` says why).
const NumberField& RadiusField();
std::optional<int32_t> RadiusFromText(const std::string& text, std::string* refusal = nullptr);

// Gives the selection a circular arc of radius R (units) between the straights it joins.
GeometryOutcome SetArcRadius(store::VsfRecord* sel, int32_t R, const GeometryHooks& hooks);
// Straight <-> arc; a turnout loses its base, or swaps its routes.
GeometryOutcome SwapStraightArc(store::VsfRecord* sel, const GeometryHooks& hooks);
// A compound arc between tangent A, two arcs meeting at a joint on an auxiliary curve, and
// tangent B. `recomputeTangent` derives the common tangent from arc 1 and arc 2's radius
// ("Koszowy #2"). The figures receive both constructions.
GeometryOutcome CompoundArc(store::VsfRecord* sel, bool recomputeTangent, const GeometryHooks& hooks,
                            std::vector<CompoundArcFigure>& figures);
// The radius compression table: 255 lines "b\tv\tcode\tdiff\tOK" ending in CR LF.
std::string RadiusCompressionTable();

}  // namespace editor
