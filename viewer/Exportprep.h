#pragma once
// The clean-up of a loaded text scenery before it goes to the editor's format (VSF), and the
// bookkeeping tools beside it: near-straight curves straightened, chainage and coordinates
// rounded to what the VSF grid holds, radius signs and round radii settled, 1 m straights put
// between touching transition curves, arc-parameter includes for the export; unique track names,
// tree files replaced by a list, a provisional chainage from a hectometre post, include and model
// angles normalised, and every hundredth changed include or model given back its text.
//
// Every tool changes the scenery through the model's setters and marks what it changed; none
// writes a file. The window (Fterenexport.cpp) shows the counts.
#include <cstdint>
#include <string>
#include <string_view>

class SymInclude;
class SymItem;
class SymScenery;
class SymTrack;

namespace viewer {

// ---- geometry before the export ----

// Curves whose inner points lie within a length-scaled tolerance of the chord's thirds become
// straights; curves straight in plan but bent in height get the vertical radius 10000. Counts
// the tracks straightened.
int32_t StraightenNearStraights(SymScenery& scenery);
// Chainage to whole millimetres; counts the tracks changed.
int32_t RoundChainage(SymScenery& scenery);
// One value on the VSF grid (1/8192 m) and back to 0.0001 m, with the offset the store keeps
// (rail heights lie 0.18 m lower there). A value that is no finite number, or lies beyond what
// the grid's 32-bit units hold, comes back as it was.
double RoundVsf(double value, double offset);
// Track points and catenary span points onto the VSF grid; counts the points moved.
int32_t RoundToVsfGrid(SymScenery& scenery);
// SymTrack::FixRadiusSign on every active track that is no switch; counts the radii changed.
int32_t FixRadiusSigns(SymScenery& scenery);
// Arcs between straights or transition curves: a radius within 0.4 m of a multiple of 5 m
// rounded onto it, and the transitions given its negative. Counts every radius changed.
int32_t RoundArcRadii(SymScenery& scenery);
// A 1 m straight between two transition curves that touch (before a curve); counts them.
int32_t InsertTransitionStraights(SymScenery& scenery);

// The arc-parameter include (kind symkind::ToolMade, listed under "arc") made for every arc
// between two transition curves: the arc's centre, radius and the transitions' lengths. It
// stands after the scenery's own statements, is kept for the export and is never written.
// Counts the arcs.
int32_t AddArcParameters(SymScenery& scenery);
// The same for the arc of one selected track, whatever its own radius and marks. Needs a
// transition curve without arc parameters at the end of the arc on both sides; without them
// nothing is made (0).
int32_t AddArcMiddle(SymScenery& scenery, SymItem* selected);

// ---- names, file references, chainage ----

// Unnamed tracks of the scenery's own file get "n", "z", "d" or "r" and a number by their kind;
// switches ending "_z1" and a letter a-d get "z" + 1001, 1002 ... A number whose name is in use
// is passed over. Counts the names given.
int32_t UniqueTrackNames(SymScenery& scenery);

struct ReplaceResult {
  int32_t replaced = 0;
  // Values refused because they would break the include line or leave the root (a blank, a
  // control character, an absolute path, "..").
  int32_t refused = 0;
};
// Parameter 1 of every tree include replaced by the list's value for it ("name=value" lines,
// names without case, "\" read as "/"); an empty value leaves it.
ReplaceResult ReplaceFileReferences(SymScenery& scenery, std::string_view listText);
// The list's file in the root.
inline constexpr std::string_view kReplacementList = "o-vk45\\wymiany.txt";
// Reads the list inside the root; false (with the reason) when it is missing or unreadable.
bool ReadReplacementList(std::string& text, std::string& error);

struct ChainageResult {
  // Empty when the tool ran; else the text of its refusal (nothing was changed).
  std::string refusal;
  int32_t count = 0;
};
// "Nalicz prowizorycznie kilometraż": the selected track's chainage (taken from the selected
// hectometre post when it has none) spread over the group marked yellow.
ChainageResult ProvisionalChainage(SymScenery& scenery, SymItem* selected, SymInclude* post);

// Includes and models whose angle lies outside [0, 360) turned by the identity transform;
// counts them.
int32_t NormaliseAngles(SymScenery& scenery);
// The modified mark of every hundredth changed include or model in a run of the scenery's own
// statements cleared; counts them.
int32_t RestoreEveryHundredth(SymScenery& scenery);

}  // namespace viewer
