#pragma once
// The editor map's view: which world point lies at the image centre and the zoom, over the shared
// screen transform of canvas/. No window; the editor holds one.
#include <array>
#include <cstdint>

#include "canvas/Screentransform.h"

namespace editor {

using canvas::MapCanvas;
using canvas::PenStyle;
using canvas::ScreenPoint;

// One zoom level: z is a shift, one pixel is 2 << z store units (z = 6: 64 px a metre, z = 17:
// 31.25 px a kilometre). The list shows twelve levels, entry i standing for z = 17 - i.
inline constexpr int kZoomListBase = 17;
inline constexpr int kZoomFinest = 6;
inline constexpr int kZoomLevels = 12;
extern const char* const kZoomTexts[kZoomLevels];

// Positions and ranges of the two scroll bars, in whole metres; `valid` false leaves them alone.
struct ScrollBars {
  bool valid = false;
  int32_t hPosition = 0, hMin = 0, hMax = 0;
  int32_t vPosition = 0, vMin = 0, vMax = 0;
  int32_t step = 1;
};

// The screen transform (draw centre, screen centre, zoom) with the editor's view centre, tile
// shift and zoom list.
struct MapView : canvas::ScreenTransform {
  int32_t ViewCentreX = 0, ViewCentreY = 0;
  int32_t TileShiftX = 0, TileShiftY = 0;
  // (min east, min north, max east, max north) of every line record's ends.
  std::array<int32_t, 4> ModelBox = {1000000, 1000000, -1000000, -1000000};

  void UpdateDrawCentre();

  // Sets the zoom (kept to the twelve levels; a z below the finest counts as the finest).
  void SetZoom(int z);
  static int ZoomIndexOf(int z) { return kZoomListBase - z; }
  ScrollBars ComputeScrollBars() const;

  // Moves the view centre by whole steps of 125 pixels (east, north: -1, 0 or 1).
  void Pan(int east, int north);
  // A wheel turn: `zoom` zooms about the mouse (mouseX, mouseY), else scrolls north-south or,
  // with `sideways`, east-west. True when the map must be repainted.
  bool Wheel(int delta, bool zoom, bool sideways, int32_t mouseX, int32_t mouseY);
  // Moves the centre by (dx, dy) store units; the centre stops at the ends of the 32-bit range.
  void MoveCentre(int64_t dx, int64_t dy);
};

}  // namespace editor
