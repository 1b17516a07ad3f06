#pragma once
// The longitudinal profile of one gradeline chain without the window: which records belong to
// it (record mark bit 8), the height of its axis, the chainage origin, the terrain sampled every
// 10 m under it, the transform from chainage and height to pixels, the drawing onto a map canvas,
// the pick of a cross section and the caption of a selection. All on store::CurrentStore.
#include <cstdint>
#include <string>
#include <vector>

#include "store/Binclass.h"

class QImage;

namespace canvas {
class MapCanvas;
struct ScreenPoint;
}  // namespace canvas

namespace store {
class BinManager;
struct EditorState;
}  // namespace store

namespace editor::profile {

// Zoom shifts of the zoom list: its first entry is the coarsest, index = kCoarsestZoom - zx.
inline constexpr int kCoarsestZoom = 17;
inline constexpr int kFinestZoom = 6;
// A terrain sample that was never taken, or a place without terrain.
inline constexpr int32_t kNoSample = INT32_MIN;
inline constexpr int32_t kSampleStepMm = 10000;

inline constexpr uint32_t kBackground = 0x8CBB8D;
inline constexpr uint32_t kSegmentBrush = 0x7DAB7C;
inline constexpr uint32_t kSelectedColour = 0x00FF00;
inline constexpr uint32_t kBlue = 0xFF0000;

// The display switches of the window's "Wyświetlanie" page.
struct ProfileOptions {
  int ends = 0;                 // "Końce": 0 off, 1 on, 2 grayed (dots below zoom 12)
  bool openEnds = false;        // "Nulltrack"
  bool tracks = true;           // "Tory"
  bool traction = true;         // "Sieć trakcyjna"
  bool terrainHeights = false;  // "Wysokości terenu"
  bool printFrame = false;      // "Obszar drukowany"
  bool landscape = true;        // "Poziomo"
};

// What the window shows and where.
struct ProfileView {
  int32_t centreX = 200, centreY = 200;  // half the picture
  int32_t zx = 15, zy = 12;              // zoom shifts, zy = zx - 3
  int32_t hx = 2 << 15, hy = 2 << 12;    // store units per pixel across and up
  uint32_t markColours[4] = {0x000000, 0x00FFFF, 0x0000FF, 0x800080};
  int32_t bounds[4] = {1000000, 1000000, -1000000, -1000000};
  uint32_t trackColour = 0, lineColour2 = 0, roadColour = 0xFFFFFF;
  int32_t magnification = 1;
  bool colourByMark = true;
  int32_t baseHeight = 0;        // store units: the axis
  std::vector<int32_t> samples;  // terrain heights, index i at chainage i x 10 m
  int32_t firstSample = -1, lastSample = 0;
  int32_t origin = 0;  // chainage origin, mm
  int32_t viewX = 0, viewY = 0;
  store::VsfRecord* selected = nullptr;
  store::VsfRecord* lastTriangle = nullptr;
  ProfileOptions options;

  // zx = z (clamped to the list), zy and the pixel sizes follow.
  void SetZoom(int z);
  int ZoomIndex() const { return kCoarsestZoom - zx; }
  // World X of a chainage (mm): (|c| - origin) x 8.192, rounded.
  int32_t WorldX(int64_t chainageMm) const;
  canvas::ScreenPoint ToScreen(int64_t worldX, int64_t worldY) const;
  // The colours "Łuki niebieskim" sets.
  void SetBlueArcs(bool blue);
};

// The gradeline record a record belongs to: itself, its name record, or that one's.
store::VsfRecord* GradelineOf(store::VsfRecord* r);
// The origin of a smallest chainage: whole hundreds of kilometres up to 400 km.
int32_t ChainageOrigin(int64_t smallestMm);

// Opening: every mark keeps its low 3 bits; the selected record's gradeline chain, its cross
// sections, segments and placed objects get mark bit 8; the axis lies 15 m below the lowest cross
// section (whole 10 m); the view centres on the selected record; the terrain is sampled.
void OpenProfile(ProfileView& view, store::BinManager& store);
// The terrain under the gradeline every 10 m between the view's first and last sample index;
// through 1 km steps where the gradeline leaves the terrain, the last one re-sampled on return.
void SampleTerrain(ProfileView& view, store::VsfRecord* gradeline);
// A sample that holds a terrain height.
inline bool HasTerrain(int32_t sample) { return sample > -1000000000; }

// The whole picture. `icons`: the 8 x 8 signal icon sheet, or none.
void DrawProfile(canvas::MapCanvas& canvas, ProfileView& view, store::BinManager& store,
                 const QImage* icons = nullptr);

// The cross section a click at picture x picks: the nearest of the shown ones at or beyond the
// clicked chainage within 4,096 m; none beyond the last one or at coarse zooms.
store::VsfRecord* PickCrossSection(const ProfileView& view, store::BinManager& store, int x);
// Whether a release is a click: a drag of 200 square pixels or less.
inline bool IsClick(int dx, int dy) { return int64_t(dx) * dx + int64_t(dy) * dy <= 200; }

// The record that is selected for r (a path segment's first slot), and the window's caption.
store::VsfRecord* SelectionRecord(store::VsfRecord* r);
std::string SelectionCaption(store::VsfRecord* r);
// Hands the selection to the editor: a curve becomes SelectedCurve, anything else LocateTarget,
// and a cross section is located (and the map repainted) when the editor is activated.
void HandToEditor(store::EditorState* state, store::VsfRecord* r);

// The mouse wheel: 0 zoom about the mouse, 1 vertical pan, 2 horizontal pan.
enum class WheelAction { Zoom, Vertical, Horizontal };
WheelAction WheelActionFor(bool wheelIsVertical, bool ctrlOrLeft, bool shiftOrMiddle);
void Wheel(ProfileView& view, int delta, WheelAction action, int mouseX, int mouseY);
// A drag step of the picture by the mouse.
void DragBy(ProfileView& view, int dx, int dy);
// The pan buttons: steps of 125 pixels (x and y in -1, 0, 1; y up).
void Pan(ProfileView& view, int x, int y);

// The twelve texts of the zoom list.
const std::vector<std::string>& ZoomTexts();

}  // namespace editor::profile
