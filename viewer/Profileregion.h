#pragma once
// The viewer's height profile and region rectangle, without a window: lines of the horizontal
// plane in normal form, the longitudinal profile that lifts a flat scenery onto its line's
// gradient ("Przelicz wysokości"), and the turned rectangle of tab "Komórki" that takes entries
// into the moved set, cuts away everything outside it into a file of its own, and stretches what
// lies in the remembered rectangle onto the current one ("Skalowanie").
#include <cstdint>
#include <string>
#include <vector>

#include "scenery/Sympoint.h"

class SymItem;
class SymScenery;
namespace canvas {
class MapCanvas;
}

namespace viewer {

class TerenView;

// A line of the horizontal plane: NormalX·x + NormalZ·z = Constant, through Point (whose y a
// profile line uses as the rail height there).
struct NormalLine {
  SymPoint Point;
  double NormalZ = 0;
  double NormalX = 0;
  double Constant = 0;
};
void SetNormalLine(NormalLine& line, const SymPoint& point, double nx, double nz, double constant);
// Zero on the line, positive on the side the normal points to.
double NormalLineValue(const NormalLine& line, const SymPoint& q);
// A profile row: the point (y the rail height) and the route's bearing in degrees from +z towards
// +x, so the line crosses the track square. The chainage only documents the row.
void SetProfileLine(NormalLine& line, int32_t chainage, double x, double y, double z, double bearing);

// The longitudinal profile: cross lines ordered along the route and the stretch of x they cover
// (bounds inside).
struct HeightProfile {
  std::vector<NormalLine> ProfileLines;
  double WindowMinX = 0, WindowMaxX = 0;
  int32_t ProfileLineCount() const { return static_cast<int32_t>(ProfileLines.size()); }
  // Q.y plus the profile height interpolated between the nearest line behind Q and the first one
  // ahead; Q.y where no two lines enclose Q (before the first, past the last, fewer than two).
  double InterpolateProfile(const SymPoint& q) const;
  // The new height of a point: Q.y outside the window, or when the change is under a millimetre or
  // not a number; else the interpolated height truncated to whole millimetres.
  double ProfileHeightAt(const SymPoint& q) const;
};
// The profile the window carries. The survey rows belong to one scenery we do not have, so it is
// empty and "Przelicz wysokości" changes nothing until rows are given.
HeightProfile BuiltInProfile();

// "Przelicz wysokości" over every entry of the scenery: tracks (control vectors with them),
// includes, spans, triangle vertices (with `keepGrid` the vertices on the 100 m grid stay),
// models, sounds, memory cells and positioned events. The number of entries changed.
int32_t LiftHeights(SymScenery& scenery, const HeightProfile& profile, bool keepGrid);

// ---- the region rectangle (fields in TerenView) ----
// RotatedCorners and RegionSides from RegionCorners and the angle (kept within ±π/2).
void UpdateRegionRect(TerenView& view);
bool InsideRegion(const TerenView& view, const SymPoint& q);
bool InsideSavedRegion(const TerenView& view, const SymPoint& q);
// "Dodaj do grupy": the entries of the scenery file inside the rectangle join the moved set and
// the rectangle is remembered. The number that joined.
int32_t AddRegionToMovedSet(TerenView& view, SymScenery& scenery);

// "Usuń obiekty spoza grupy": the statements of the scenery file outside the moved set (with the
// comments right before them) are first written whole into SeparatedFileName (inside the root),
// then removed. Nothing is removed when that file cannot be written.
struct CutOutcome {
  bool done = false;
  bool fileWritten = false;
  int32_t count = 0;
  std::string message;  // the caption on success, the reason otherwise (Windows-1250)
};
CutOutcome RemoveOutsideMovedSet(const TerenView& view, SymScenery& scenery);

// "Usuń": removes the selected track or triangle node; for a track the selection moves to a
// neighbour that is still there (end 1 first), so repeated clicks take a line away. The new
// selection (null: none).
SymItem* RemoveSelectedEntry(SymItem* selected);

// The affine map from the saved rectangle onto the current one into ScalingMatrix; false (and no
// map) without a saved rectangle or when the saved one has no area.
bool ScalingMap(TerenView& view);
// Maps Q's x and z when it lies in the saved rectangle.
bool ScalePointInRegion(const TerenView& view, SymPoint& q);
// "Skalowanie": every entry of the scenery that lies in the saved rectangle mapped. The number of
// entries changed.
int32_t ScaleRegionObjects(const TerenView& view, SymScenery& scenery);
// "Podgląd skalowania": the moved tracks and triangle nodes drawn as the map would place them.
void DrawScalingPreview(const TerenView& view, canvas::MapCanvas& canvas, SymScenery& scenery);

}  // namespace viewer
