#pragma once
// The editor map's view: which world point lies at the image centre, the zoom, and the one pair
// of conversions between store coordinates and image pixels. No window; the editor holds one.
#include <array>
#include <cstdint>

namespace editor {

// One zoom level: z is a shift, one pixel is 2 << z store units (z = 6: 64 px a metre, z = 17:
// 31.25 px a kilometre). The list shows twelve levels, entry i standing for z = 17 - i.
inline constexpr int kZoomListBase = 17;
inline constexpr int kZoomFinest = 6;
inline constexpr int kZoomLevels = 12;
extern const char* const kZoomTexts[kZoomLevels];

struct ScreenPoint {
  int32_t x = 0, y = 0;
};

// Positions and ranges of the two scroll bars, in whole metres; `valid` false leaves them alone.
struct ScrollBars {
  bool valid = false;
  int32_t hPosition = 0, hMin = 0, hMax = 0;
  int32_t vPosition = 0, vMin = 0, vMax = 0;
  int32_t step = 1;
};

struct MapView {
  int32_t ViewCentreX = 0, ViewCentreY = 0;
  int32_t TileShiftX = 0, TileShiftY = 0;
  int32_t DrawCentreX = 0, DrawCentreY = 0;
  int32_t ScreenCentreX = 200, ScreenCentreY = 200;
  int32_t ZoomShift = 15;
  int32_t UnitsPerPixel = 2 << 15;
  // (min east, min north, max east, max north) of every line record's ends.
  std::array<int32_t, 4> ModelBox = {1000000, 1000000, -1000000, -1000000};

  // Far records land far off the image, never past what the painter's 32-bit figures hold.
  static constexpr int32_t kScreenLimit = 1 << 22;

  void UpdateDrawCentre();
  ScreenPoint WorldToScreen(int64_t wx, int64_t wy) const;
  // The world point under an image pixel.
  void ScreenToWorld(int32_t px, int32_t py, int32_t& wx, int32_t& wy) const;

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
