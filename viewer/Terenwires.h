#pragma once
// The catenary tools of the viewer without a window: the power sources of the spans, the end tool
// that measures the contact wire over the track below and puts an end onto its stagger or to a
// height, the pole and span edits of the tab "Druty", and the power faults of the simulator's log
// as markers in the loaded scenery. TFTeren's tab "Druty" and its button "Wczytaj zaniki WN z
// errors.txt" (Terenwires.cpp) turn their controls into these calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Numberfield.h"

class SymInclude;
class SymList;
class SymScenery;
class SymTrack;
class SymTraction;

namespace viewer {

// Above the height of a track's end points stands the top of the rail.
inline constexpr double kRailTop = 0.18;
// Tracks whose midpoint lies farther than this (in x or in z) from a span end are not examined.
inline constexpr double kWireSearch = 500;
// How far beside a track's axis (or off its radius) a span end may lie to be over it.
inline constexpr double kWireReach = 2;
// The stagger: 0.3 m beside a straight track's axis; on an arc 0.4 m outward less 5.6 m times
// the tangent of the cant.
inline constexpr double kStaggerStraight = 0.3;
inline constexpr double kStaggerArc = 0.4;
inline constexpr double kStaggerCantArm = 5.6;
// A pole's anchor and a span end closer than this (3-D) belong together.
inline constexpr double kPoleMatch = 0.1;

// The power sources of the spans in list order; every span's `group` becomes its source's row.
std::vector<std::string> PowerSources(SymScenery& scenery);

// Which button asked for the end tool (TFTeren::EditWireHandle's argument).
namespace wirebutton {
enum : int { None = -1, Height = 0, Glue = 1 };
}

// The span resting on a pole and the end whose point holds the pole's anchor (0 or 1); null when
// the pole carries no span or neither end stands at its anchor.
SymTraction* SpanAtPole(const SymInclude& pole, int& end);

// Whether a point (x, z) lies over a track: straights and switches by the along and side test,
// arcs of positive radius by the radius and the cross products; other tracks never. `top` gets the
// rail top under the point.
bool OverTrack(const SymTrack& track, double x, double z, double& top);

// "EdWireUp": the wanted height of the contact wire over the rail top, read when "Ustaw" is
// ticked and a button moves an end; a text that is no such height moves nothing.
const plat::NumberField& WireHeightField();

struct WireEndRequest {
  int end = 0;                        // 0 the span's point 1, 1 its point 2
  int button = wirebutton::None;      // wirebutton
  bool setHeight = false;             // "Ustaw": the end goes to `wantedHeight` over the rail top
  double wantedHeight = 0;
};
struct WireEndResult {
  // The contact wire's height over the rail top at each end ("0.###"), empty over no track.
  std::string height[2];
  // The measured height of the chosen end ("0.##") for "EdWireUp"; empty when not measured.
  std::string measured;
  // The last track found under the chosen end (the first one with a button), or null.
  SymTrack* track = nullptr;
  bool changed = false;
};
// The end tool over the scenery's tracks: measures both ends, gives poles without a track the one
// they stand over and, with a button, moves the chosen end (SymTraction::MoveEnd). "Przyklej" over
// no track continues the grade through the neighbour's far end.
WireEndResult EditWireEnd(SymScenery* scenery, SymTraction& span, const WireEndRequest& request);

// "Słup" on a pole: half a turn, the angle kept in [0, 360) and written into the parameters. False
// (nothing changed) for an include whose parameters hold no place.
bool TurnPole(SymInclude& pole);
// The heading after half a turn: -180 from above 0, else +180, brought into [0, 360).
double HalfTurn(double angle);

// "Usuń": the entry leaves the written scenery (it stays in the model) and the links of spans and
// poles to it are cut, so no later link or move reaches it.
void RemoveSpan(SymTraction& span);
void RemovePole(SymInclude& pole);

// ---- power faults ----

// A log line past this is read only this far: no fault the simulator writes is longer.
inline constexpr size_t kMaxFaultLine = 4096;
// Whether a log keyword (with its colon) is one of the four power faults; compared exactly.
bool IsPowerFault(std::string_view keyword);
// The place of a fault from the text after its keyword: true with x, y, z when the text gives one
// ("at x y z", or more than five items), true with zeros when it has four or five items, false
// (no marker) with fewer.
bool FaultPlace(std::string_view rest, double& x, double& y, double& z);
// Markers (includes of kind symkind::Hidden, drawn as rings and never written) for the power faults
// of the log text, added to the scenery's includes and appended to its entries; the markers made.
std::vector<SymInclude*> LoadPowerFaults(SymScenery& scenery, std::string_view logText);
// The next marker of the include list from position `tag` on (wrapping at most twice, `tag` left
// after it), or null when there is none; an empty list is never indexed.
SymInclude* NextFaultMarker(const SymList* includes, int32_t& tag);

}  // namespace viewer
