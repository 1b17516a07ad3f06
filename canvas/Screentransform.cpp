#include "canvas/Screentransform.h"

#include <algorithm>
#include <limits>

namespace canvas {

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void ScreenTransform::WorldToScreen64(int64_t wx, int64_t wy, int64_t& sx, int64_t& sy) const {
  // Arithmetic shifts round toward minus infinity; the +1 before the last halving rounds the
  // division by 2^(z+1) half up, so figures that share a world point share the pixel.
  sx = ((((wx - DrawCentreX) >> ZoomShift) + 1) >> 1) + ScreenCentreX;
  sy = ((((int64_t(DrawCentreY) - wy) >> ZoomShift) + 1) >> 1) + ScreenCentreY;
}

ScreenPoint ScreenTransform::WorldToScreen(int64_t wx, int64_t wy) const {
  int64_t sx, sy;
  WorldToScreen64(wx, wy, sx, sy);
  return {int32_t(std::clamp<int64_t>(sx, -kScreenLimit, kScreenLimit)),
          int32_t(std::clamp<int64_t>(sy, -kScreenLimit, kScreenLimit))};
}

void ScreenTransform::ScreenToWorld(int32_t px, int32_t py, int32_t& wx, int32_t& wy) const {
  wx = Saturate(int64_t(px - ScreenCentreX) * UnitsPerPixel + DrawCentreX);
  wy = Saturate(int64_t(DrawCentreY) - int64_t(py - ScreenCentreY) * UnitsPerPixel);
}

}  // namespace canvas
