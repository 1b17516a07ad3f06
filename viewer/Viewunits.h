#pragma once
// The viewer map's view units and their one shared set of conversions: scene metres to view units
// (R), view units to screen pixels (S), distances to screen lengths (L, Lmm), the visible
// rectangle, the zoom family "1000px/km" with its list rows, and the geo origin rule. No window.
//
// View units are integers, u = -x * UnitsPerMetre (east), v = -z * UnitsPerMetre (south); the
// scenery model caches them in its entries with the factor MapScale. Screen figures are worked in
// 64 bits and clamped, so an entry far away lands far off the image instead of wrapping round
// onto it or becoming a huge figure.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "canvas/Mapcanvas.h"

namespace viewer {

using canvas::ScreenPoint;

// (left, top, right, bottom) in view units.
struct ViewRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One zoom family: its list rows and units.
struct ZoomFamily {
  const char* name;
  int32_t zoomBase;
  double unitsPerMetre, unitsPerKm, unitsPerMm;
  bool panStep256;
  bool orto1996;
  int rowCount;
  const char* const* rows;
};
// "1000px/km": shifts 12 down to 3, 1024 view units a metre, the 100 m and 1 km tiles.
extern const ZoomFamily kFamily1000px;
// "1024px/km": shifts 18 down to 7, 2^20 view units a km, the 4 km tiles.
extern const ZoomFamily kFamily1024px;
// "Orto 3779.5px/km (1996)": shifts 12 down to 3, no tiles of its own.
extern const ZoomFamily kFamilyOrto1996;

struct ViewUnits {
  // Screen figures stay inside this range (as the editor's map does).
  static constexpr int32_t kScreenLimit = 1 << 22;

  int32_t ViewCentreX = 0, ViewCentreY = 0;
  int32_t HalfWidth = 200, HalfHeight = 200;
  int32_t ZoomShift = 16;
  int32_t UnitsPerPixel = 2 << 16;
  int32_t ZoomBase = 12;
  double UnitsPerKm = 1024000, UnitsPerMetre = 1024, UnitsPerMm = 1.024;
  bool PanStep256 = true;
  bool Orto1996Family = false;

  // S(u, v): the screen point of a view-unit point.
  ScreenPoint S(int64_t u, int64_t v) const {
    return {Clamp(((((u - ViewCentreX) >> ZoomShift) + 1) >> 1) + HalfWidth),
            Clamp(((((v - ViewCentreY) >> ZoomShift) + 1) >> 1) + HalfHeight)};
  }
  ScreenPoint S(const int32_t p[2]) const { return S(p[0], p[1]); }
  ScreenPoint S(const std::pair<int32_t, int32_t>& p) const { return S(p.first, p.second); }
  // L(d): the screen length of d metres; Lmm(d) of d millimetres.
  int32_t L(double metres) const { return Length(metres * UnitsPerMetre); }
  int32_t Lmm(double millimetres) const { return Length(millimetres * UnitsPerMm); }
  // R(x, z): view units of a scene point, rounded half up.
  std::pair<int32_t, int32_t> R(double x, double z) const;
  // The view units under a screen pixel.
  std::pair<int32_t, int32_t> ScreenToView(int32_t sx, int32_t sy) const;
  // The view units of the visible image of the given size.
  ViewRect Visible(int width, int height) const;
  // 0 <= sx <= 2 HalfWidth and 0 <= sy <= 2 HalfHeight.
  bool OnScreen(ScreenPoint p) const {
    return p.x >= 0 && p.y >= 0 && p.x <= 2 * HalfWidth && p.y <= 2 * HalfHeight;
  }

  // Takes the family's units (ZoomBase, UnitsPerKm/Metre/Mm); the caller recomputes the caches.
  void SetFamily(const ZoomFamily& family);
  // What a family switch leaves to the window.
  struct FamilySwitch {
    bool recompute;  // the view units of the entries must be recomputed (a real change)
    int row;         // the zoom row to select (-1: none)
  };
  // The family switch of the three family buttons: the centre kept on its ground point, the
  // family's units and flags taken, the row of the current zoom (the "1024px/km" list moves a
  // zoom below its last row onto that row).
  FamilySwitch SwitchFamily(const ZoomFamily& family);
  // ZoomShift = ZoomBase - row (row -1: nothing selected), UnitsPerPixel = 2 << ZoomShift.
  void SetZoomRow(int row);
  // The row of the current zoom in a 1000px/km-like list: ZoomBase - ZoomShift, row 0 from 12 up.
  int ZoomRow() const { return ZoomShift < 12 ? ZoomBase - ZoomShift : 0; }

  static int32_t Clamp(int64_t v) {
    return v > kScreenLimit ? kScreenLimit : v < -kScreenLimit ? -kScreenLimit : static_cast<int32_t>(v);
  }

 private:
  int32_t Length(double units) const;
};

// A double toward zero, stopped at the ends of the 32-bit range (NaN gives 0).
int32_t TruncUnits(double v);

// The PUWG 1992 origin in whole metres from the scenery's origin value: below 1000 it is
// kilometres, else it is cut to whole kilometres. A value that is no finite number gives 0.
int32_t GeoOriginFrom(double value);

// An INI text read as an integer, `fallback` when it is none (the viewer's "geox"/"geoy").
int32_t IntegerOr(const std::string& text, int32_t fallback);

}  // namespace viewer
