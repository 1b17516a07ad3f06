#pragma once
// The one pair of conversions between store coordinates (1/8192 m, north up) and pixels of a map
// image: one pixel is 2 << ZoomShift units and the draw centre lies at the screen centre. Every
// figure goes through WorldToScreen, so figures that share a world point share the pixel.
#include <cstdint>

#include "canvas/Mapcanvas.h"

namespace canvas {

struct ScreenTransform {
  int32_t DrawCentreX = 0, DrawCentreY = 0;
  int32_t ScreenCentreX = 200, ScreenCentreY = 200;
  int32_t ZoomShift = 15;
  int32_t UnitsPerPixel = 2 << 15;

  // Far records land far off the image, never past what the painters' 32-bit figures hold.
  static constexpr int32_t kScreenLimit = 1 << 22;

  ScreenPoint WorldToScreen(int64_t wx, int64_t wy) const;
  // The same pixel without the limit, for figures that take a phase from far points (a grid).
  void WorldToScreen64(int64_t wx, int64_t wy, int64_t& sx, int64_t& sy) const;
  // The world point under an image pixel.
  void ScreenToWorld(int32_t px, int32_t py, int32_t& wx, int32_t& wy) const;
};

}  // namespace canvas
