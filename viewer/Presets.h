#pragma once
// The viewer's tools for the reworking of particular sceneries, without the window.
//
// Area presets: a prepared table of transformation areas (Transformareas.h) for one scenery,
// loaded in place of the window's table. Cut presets: a fixed part of one scenery made the moved
// set, with the track that crosses its edge split on the edge first, so that "Usuń obiekty spoza
// grupy" cuts the line there. The shipped presets belong to the sample's wycinek.scn.
//
// Clone synchronisation: a group of tracks copied from others (a clone) aligned with the tracks
// it was copied against. "Synchr." takes the partner's ends, shape and values; "Syn. OI" its
// isolated-section name. A partner is a track outside the group that stands after the group's
// track in the track list.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/Transformareas.h"

class SymScenery;
class SymTrack;

namespace viewer {

class TerenView;

// ---- area presets ----

// One row: the arguments of SetTransformArea.
struct AreaRow {
  int32_t type = areatype::Off;
  double x1 = 0, x2 = 0, z1 = 0, z2 = 0, p = 0, q = 0, r = 0;
};
// A scene point the view is centred on (x and z, metres).
struct ViewPoint {
  double x = 0, z = 0;
};
struct AreaPreset {
  const char* name = "";      // the menu item's object name
  std::string_view caption;   // Windows-1250; names the scenery the rows were made for
  std::vector<AreaRow> rows;
  std::vector<int32_t> arcs;  // the indexes of the arc entries
  // The further button that first centres the view here (none without a point).
  std::optional<ViewPoint> view;
  const char* buttonName = "";
  std::string_view buttonCaption;
};
struct AreaPresetOutcome {
  int32_t areas = 0;
  // Arc entries that bend nothing: switched off (their box reaches beyond the radius), in the
  // first or last place, or no arc at all.
  std::vector<int32_t> arcsOff;
};
// Replaces the table by one of the preset's row count, fills the rows in order and derives each
// arc entry as soon as the entry after it has been filled.
AreaPresetOutcome ApplyAreaPreset(std::vector<TransformArea>& table, const AreaPreset& preset);
// What the window says after a preset: empty when every arc bends.
std::string AreaPresetCaption(const AreaPresetOutcome& outcome);
// The view centred on a scene point: ViewCentreX := -floor(x * UnitsPerMetre + 0.5), the same for
// ViewCentreY from z (kept within the view units' range).
void CentreViewOn(TerenView& view, const ViewPoint& point);

// ---- cut presets ----

namespace cutaxis {
enum : int32_t { X = 0, Z = 1 };  // the cut line: x = at, or z = at
}
// A rectangle as RegionCorners entries 0 and 2 give it (angle 0): entry 0 the left-bottom corner
// (the larger scene x, the smaller z), entry 2 the right-top one.
struct CutRect {
  double x0 = 0, z0 = 0, x2 = 0, z2 = 0;
};
// A track that crosses the cut line, by name.
struct CutCrossing {
  std::string name;
  int32_t axis = cutaxis::Z;
  double at = 0;
  // With `bounded`, one end must lie at or below `low` and the other at or above `high` on the
  // cut axis (in either order); without it any track whose ends lie on the two sides of the line.
  bool bounded = true;
  double low = 0, high = 0;
  // The other axis of the joint on the line: interpolated along the track's chord, or fixed.
  bool interpolate = true;
  double other = 0;
};
struct CutPreset {
  const char* name = "";     // the button's object name
  std::string_view caption;  // Windows-1250
  std::vector<CutRect> rects;             // one or two
  std::vector<CutCrossing> crossings;     // tried in order; the first accepted is split
  std::string_view filePrefix;            // empty: the cut-out is written nowhere
};
struct CutSplit {
  SymTrack* track = nullptr;   // the crossing track, now the half from the line to its first end
  SymTrack* second = nullptr;  // the half from the line to its second end
};
// Finds the crossing track and splits it on the line: marked straight, halved, the first half
// reversed so both start at the split, and both starts moved onto the line. The outer ends stay
// where they were, with their joints. Nothing is found (and nothing changed) for a missing name, a
// switch, a removed track, or ends that do not lie on the two sides of the line (an end on the
// line would leave a half of no length).
CutSplit SplitAtCut(SymScenery& scenery, const CutPreset& preset);
// The region: angle 0, the rectangle's corners, valid, sides rebuilt.
void SetCutRegion(TerenView& view, const CutRect& rect);
// The scenery's file name with the prefix inserted after its last "\"; empty for no prefix.
std::string SeparatedFileNameFor(std::string_view sceneryFile, std::string_view prefix);
// The scenery part of a cut preset (the groups already cleared): the split, each rectangle set and
// added to the moved set by `addToGroup` (the window's "Dodaj do grupy"; AddRegionToMovedSet when
// empty), and SeparatedFileName. A missing crossing track skips the split only.
CutSplit ApplyCutPreset(TerenView& view, SymScenery& scenery, const CutPreset& preset,
                        const std::function<void()>& addToGroup = {});

// The presets the program ships, for the sample's wycinek.scn.
const std::vector<AreaPreset>& ShippedAreaPresets();
const std::vector<CutPreset>& ShippedCutPresets();

// ---- clone synchronisation ----

// The group of the synchronisation: bit 1 of the track's group mark.
constexpr int32_t kCloneGroupBit = 2;

struct SyncCount {
  int32_t tracks = 0;  // group tracks changed
};

// "Synchr.": every group track whose end lies within 0.2 m of a later partner's end takes that
// end (when both x and z differ; a switch's branch start follows its main start), and when both
// ends matched (or the first, between two switches) the partner's curve, cants, lengths, friction,
// sound distance, quality and damage flag, and its name when it has none.
SyncCount SyncClones(SymScenery& scenery);
// "Syn. OI": a group track without an isolated-section name whose ends each lie within 0.7 m of a
// later partner's takes the partner's name.
SyncCount SyncCloneIsolations(SymScenery& scenery);

}  // namespace viewer
