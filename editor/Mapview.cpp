/*
 * Keeps the map's view centre and zoom, and derives scroll bar ranges from them and the model box.
 * Panning, scrolling and zooming change only the view centre, so UpdateDrawCentre must run before
 * the screen transform is used again. Sums are made in 64 bits and clamped to the 32-bit range, so
 * the view stops at the edge instead of wrapping.
 */
#include "editor/Mapview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace editor {

const char* const kZoomTexts[kZoomLevels] = {
    "31.25px/km - 32m", "62.5px/km - 16m", "125px/km - 8m",    "250px/km - 4m",
    "500px/km - 2m",    "1px/m - 1m",      "2px/m - 500mm",    "4px/m - 250mm",
    "8px/m - 125mm",    "16px/m - 62.5mm", "32px/m - 31.25mm", "64px/m - 15.625mm",
};

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void MapView::UpdateDrawCentre() {
  DrawCentreX = Saturate(int64_t(ViewCentreX) + TileShiftX);
  DrawCentreY = Saturate(int64_t(ViewCentreY) + TileShiftY);
}

void MapView::SetZoom(int z) {
  ZoomShift = std::clamp(z, kZoomFinest, kZoomListBase);
  UnitsPerPixel = 2 << ZoomShift;
}

ScrollBars MapView::ComputeScrollBars() const {
  ScrollBars bars;
  int64_t f = int64_t(ScreenCentreX - 40) * UnitsPerPixel;
  int64_t b = int64_t(ScreenCentreY - 40) * UnitsPerPixel;
  int64_t width = int64_t(ModelBox[2]) - ModelBox[0], height = int64_t(ModelBox[3]) - ModelBox[1];
  // A model narrower than the window still gets a range, about 80 units wide around its middle.
  if (width < 2 * f) f = (width - 80) >> 1;
  if (height < 2 * b) b = (height - 80) >> 1;
  // An untouched ModelBox has a negative width, so f falls below 1 and the bars stay invalid.
  if (f < 1 || b < 1) return bars;
  bars.valid = true;
  // 1000 pixels in metres of 8192 units: 32000 at z = 17, 15 at z = 6.
  bars.step = std::clamp((2000 << ZoomShift) >> 13, 1, 32768);
  bars.hPosition = ViewCentreX / 8192;
  bars.hMin = int32_t((ModelBox[0] + f) / 8192);
  bars.hMax = int32_t((ModelBox[2] - f) / 8192);
  // Negated because north is up while the bar's values grow downwards.
  bars.vPosition = -(ViewCentreY / 8192);
  bars.vMin = int32_t(-(ModelBox[3] - b) / 8192);
  bars.vMax = int32_t(-(ModelBox[1] + b) / 8192);
  return bars;
}

void MapView::MoveCentre(int64_t dx, int64_t dy) {
  ViewCentreX = Saturate(int64_t(ViewCentreX) + dx);
  ViewCentreY = Saturate(int64_t(ViewCentreY) + dy);
}

void MapView::Pan(int east, int north) {
  int64_t step = int64_t(250) << ZoomShift;
  MoveCentre(east * step, north * step);
}

bool MapView::Wheel(int delta, bool zoom, bool sideways, int32_t mouseX, int32_t mouseY) {
  if (!zoom) {
    // 250 << z is 125 pixels, so a delta of 120 scrolls 30 pixels at every zoom.
    int64_t move = int64_t(std::trunc(delta * 0.002 * double(int64_t(250) << ZoomShift)));
    if (sideways)
      MoveCentre(move, 0);
    else
      MoveCentre(0, move);
    return true;
  }
  if (delta == 0) return false;
  int32_t wx, wy;
  // ScreenToWorld needs the current draw centre, and the old zoom.
  UpdateDrawCentre();
  ScreenToWorld(mouseX, mouseY, wx, wy);
  if (delta > 0 && ZoomShift > kZoomFinest) SetZoom(ZoomShift - 1);
  if (delta < 0 && ZoomShift < kZoomListBase) SetZoom(ZoomShift + 1);
  // The world point under the mouse stays there (the view centre carries no tile shift).
  ViewCentreX = Saturate(int64_t(wx) - TileShiftX - int64_t(UnitsPerPixel) * (mouseX - ScreenCentreX));
  ViewCentreY = Saturate(int64_t(wy) - TileShiftY + int64_t(UnitsPerPixel) * (mouseY - ScreenCentreY));
  return true;
}

}  // namespace editor
