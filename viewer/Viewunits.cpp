/*
 * Converts between scene metres, integer view units and screen pixels, and keeps those conversions
 * consistent when the zoom or the zoom family changes. The family tables supply the units;
 * SwitchFamily installs them and returns a list row, and SetZoomRow turns a row into the shift and
 * pixel size that the conversions read. Results pass through saturating helpers, so extreme input
 * stops at a limit. Two parsers for the geo origin and for settings text stand apart from this
 * state.
 */
#include "viewer/Viewunits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace viewer {

namespace {

// Row r belongs to shift zoomBase - r, so order matters and the length must equal the family's
// rowCount. Row 0 here is shift 12: 8192 units a pixel at 1024 units a metre is 8 m.
const char* const k1000pxRows[] = {"125px/km - 8m/px",    "250px/km - 4m/px",   "500px/km - 2m/px",
                                   "1px/m - 1m/px",       "2px/m - 500mm/px",   "4px/m - 250mm/px",
                                   "8px/m - 125mm/px",    "16px/m - 62.5mm/px", "32px/m - 31.25mm/px",
                                   "64px/m - 15.625mm/px"};

const char* const k1024pxRows[] = {"2px/km - 500m/px",   "4px/km - 250m/px",   "8px/km - 125m/px",
                                   "16px/km - 63m/px",   "32px/km - 31m/px",   "64px/km - 16m/px",
                                   "128px/km - 8m/px",   "256px/km - 4m/px",   "512px/km - 2m/px",
                                   "1024px/km - 1m/px",  "2048px/km - 50cm/px", "4096px/km - 25cm/px"};

const char* const kOrto1996Rows[] = {"118.11px/km",   "236.22px/km",   "472.44px/km",    "944.88px/km",
                                     "1889.8px/km",   "3779.5px/km",   "7559.055px/km",  "15118.11px/km",
                                     "30236.22px/km", "60472.44px/km"};

// A double as a 64-bit integer toward zero; values beyond the range stop at its ends.
int64_t Trunc64(double v) {
  // NaN fails every comparison, so it would slip past the limits below into a cast that is
  // undefined for it.
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return int64_t{9000000000000000000};
  if (v <= -9.0e18) return -int64_t{9000000000000000000};
  return static_cast<int64_t>(v);
}

}  // namespace

// The lower stop is -2147483647, one above the 32-bit minimum, so a result can be negated without
// overflow.
int32_t TruncUnits(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(v);
}

const ZoomFamily kFamily1000px = {"1000px/km", 12, 1024.0, 1024000.0, 1.024, false, false, 10, k1000pxRows};
const ZoomFamily kFamily1024px = {"1024px/km", 18,   1048.576, 1048576.0, 1.048576,
                                  true,        false, 12,       k1024pxRows};
const ZoomFamily kFamilyOrto1996 = {"Orto 3779.5px/km (1996)",
                                    12,
                                    967.5590551181102,
                                    967559.0551181103,
                                    0.9675590551181102,
                                    true,
                                    true,
                                    10,
                                    kOrto1996Rows};

std::pair<int32_t, int32_t> ViewUnits::R(double x, double z) const {
  return {TruncUnits(-x * UnitsPerMetre + 0.5), TruncUnits(-z * UnitsPerMetre + 0.5)};
}

// Relies on UnitsPerPixel matching ZoomShift. At shift 12 a pixel 50 to the right of the centre
// lies 50 * 8192 = 409600 units east, 400 m in "1000px/km".
std::pair<int32_t, int32_t> ViewUnits::ScreenToView(int32_t sx, int32_t sy) const {
  const int64_t u = int64_t(sx - HalfWidth) * UnitsPerPixel + ViewCentreX;
  const int64_t v = int64_t(sy - HalfHeight) * UnitsPerPixel + ViewCentreY;
  return {TruncUnits(double(u)), TruncUnits(double(v))};
}

ViewRect ViewUnits::Visible(int width, int height) const {
  // Works in half pixels, each 1 << ZoomShift units. S rounds to pixel p from (2p - 1) half pixels
  // on, which explains the -1: left and top are the first units of pixel 0, right and bottom the
  // first units of the pixel just past the image.
  auto edge = [&](int32_t centre, int64_t pixels) {
    return TruncUnits(double(centre + (pixels << ZoomShift)));
  };
  return {edge(ViewCentreX, -2 * int64_t(HalfWidth) - 1), edge(ViewCentreY, -2 * int64_t(HalfHeight) - 1),
          edge(ViewCentreX, 2 * (int64_t(width) - HalfWidth) - 1),
          edge(ViewCentreY, 2 * (int64_t(height) - HalfHeight) - 1)};
}

// Rounds half a pixel up: 1024 units give 2 pixels at shift 8, 1 at shift 10 and 0 at shift 11.
int32_t ViewUnits::Length(double units) const { return Clamp(((Trunc64(units) >> ZoomShift) + 1) >> 1); }

void ViewUnits::SetFamily(const ZoomFamily& family) {
  ZoomBase = family.zoomBase;
  UnitsPerMetre = family.unitsPerMetre;
  UnitsPerKm = family.unitsPerKm;
  UnitsPerMm = family.unitsPerMm;
}

ViewUnits::FamilySwitch ViewUnits::SwitchFamily(const ZoomFamily& family) {
  // The centre must be turned into metres before SetFamily replaces the units. A centre at 1024000
  // in "1000px/km" is 1000 m and becomes 1048576 in "1024px/km".
  const double mx = UnitsPerMetre ? ViewCentreX / UnitsPerMetre : 0;
  const double my = UnitsPerMetre ? ViewCentreY / UnitsPerMetre : 0;
  SetFamily(family);
  ViewCentreX = TruncUnits(std::floor(mx * UnitsPerMetre + 0.5));
  ViewCentreY = TruncUnits(std::floor(my * UnitsPerMetre + 0.5));
  // The families differ in their flags, so a change of flags is a change of family.
  const bool changed = PanStep256 != family.panStep256 || Orto1996Family != family.orto1996;
  // The flags may be overwritten only after the comparison above has read the old ones.
  PanStep256 = family.panStep256;
  Orto1996Family = family.orto1996;
  int row;
  if (family.panStep256 && !family.orto1996) {
    // Shift 3 would be row 15 of 12, so it moves to shift 7, row 11. UnitsPerPixel keeps its old
    // value until SetZoomRow is called with the returned row.
    if (ZoomBase - ZoomShift >= family.rowCount) ZoomShift = ZoomBase - family.rowCount + 1;
    row = ZoomBase - ZoomShift;
  } else {
    row = ZoomRow();
  }
  return {changed, row};
}

void ViewUnits::SetZoomRow(int row) {
  // A shift outside 0..30 has no meaning for 32-bit units; the lists never give one.
  int shift = ZoomBase - row;
  if (shift < 0) shift = 0;
  // 29 is the largest shift for which 2 << shift still fits a signed 32-bit integer.
  if (shift > 29) shift = 29;
  ZoomShift = shift;
  UnitsPerPixel = 2 << ZoomShift;
}

int32_t GeoOriginFrom(double value) {
  // Tested before the cast, which is undefined for values outside the 32-bit range.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0) return 0;
  // The fraction goes first: 567.9 becomes 567 and then 567000 m, while 1234567.8 is taken as
  // metres and cut to 1234000.
  const auto whole = static_cast<int32_t>(value);
  // Kilometres: only those whose metres fit 32 bits.
  if (whole < 1000) return whole > -2147483 ? whole * 1000 : 0;
  return whole / 1000 * 1000;
}

int32_t IntegerOr(const std::string& text, int32_t fallback) {
  // The whole text must be an integer (blanks around it allowed), as the settings reader does.
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  // Without this an empty or blank text would pass the final check and read as 0.
  if (!*s) return fallback;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would reject a good
  // number.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Text left after the number, as in "12abc", or no digits at all leaves end on a character and
  // gives the fallback.
  if (errno != 0 || !end || *end || v > 2147483647LL || v < -2147483648LL) return fallback;
  return static_cast<int32_t>(v);
}

}  // namespace viewer
