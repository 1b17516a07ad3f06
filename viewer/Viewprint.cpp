/*
 * Computes the paper sheet around the view centre and puts it either on the screen map as a frame
 * or on the printer's canvas as a drawing. SheetCornerOf is the shared root: PrintFrameRect and
 * PrintSheet both start from its corner, so the frame and the print begin at the same ground
 * point. Sizes then part ways: the frame uses whole pixels per centimetre, the print the printer's
 * page and resolution. Nothing is kept between calls.
 */
#include "viewer/Viewprint.h"

#include <cmath>

#include "canvas/Mapcanvas.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Terenview.h"

namespace viewer {

// The factor is 200000 divided by the scale's denominator: at 1:5 000 a centimetre is 50 m, which
// is 2/40 km.
const PrintScaleItem kPrintScales[kPrintScaleCount] = {
    {"1:1 000", 200}, {"1:2 000", 100}, {"1:5 000", 40}, {"1:10 000", 20},
    {"1:25 000", 8},  {"1:50 000", 4},  {"1:100 000", 2}, {"1:200 000", 1},
};

namespace {

constexpr uint32_t kGridPen = 0x808080;

// Keeps the divisions by P below away from zero and negative scales.
int32_t Factor(int32_t printScale) { return printScale < 1 ? 1 : printScale; }

// The sheet in centimetres: 29 x 20 lying, 20 x 29 standing.
int SheetWidth(bool landscape) { return landscape ? 29 : 20; }
int SheetHeight(bool landscape) { return landscape ? 20 : 29; }

}  // namespace

// Half a sheet is W/P km, since a centimetre is 2/P km, hence no division by two here. With P =
// 40, g is 4, and at 1048576 units a km the corner lands on multiples of 262144: 200000 snaps to
// 262144.
SheetCorner SheetCornerOf(const ViewUnits& view, int32_t printScale, bool landscape) {
  const int32_t p = Factor(printScale);
  const double k = view.UnitsPerKm;
  const int64_t left0 = TruncUnits(view.ViewCentreX - SheetWidth(landscape) * k / p);
  const int64_t top0 = TruncUnits(view.ViewCentreY - SheetHeight(landscape) * k / p);
  int64_t g = p / 10;
  if (g < 1) g = 1;
  // The snap divides by k, so a view without units gets its corner unsnapped.
  if (k == 0) return {int32_t(left0), int32_t(top0)};
  auto snap = [&](int64_t a) { return TruncUnits(std::floor(double(g * a + 524288) / k) * k / double(g)); };
  return {snap(left0), snap(top0)};
}

PrintFrame PrintFrameRect(const ViewUnits& view, int32_t printScale, bool landscape) {
  const int32_t p = Factor(printScale);
  // Integer division makes the frame slightly small: shift 12 and P = 40 give 256 / 40 = 6 pixels
  // a centimetre, so a lying sheet is 174 x 120. When P exceeds the dividend, k is 0 and the frame
  // shrinks to a point.
  const int z = view.ZoomShift;
  // Past shift 19 a centimetre of paper is less than a pixel at any scale.
  const int64_t k = z <= 19 ? (int64_t{2} << (19 - z)) / p : 0;
  const SheetCorner c = SheetCornerOf(view, printScale, landscape);
  PrintFrame f;
  f.left = ViewUnits::Clamp(((((int64_t(c.left) - view.ViewCentreX) >> z) + 1) >> 1) + view.HalfWidth);
  f.top = ViewUnits::Clamp(((((int64_t(c.top) - view.ViewCentreY) >> z) + 1) >> 1) + view.HalfHeight);
  // Counted from the rounded left edge, so the frame keeps its size while the map is panned, short
  // of the clamp.
  f.right = ViewUnits::Clamp(int64_t(f.left) + SheetWidth(landscape) * k);
  f.bottom = ViewUnits::Clamp(int64_t(f.top) + SheetHeight(landscape) * k);
  return f;
}

void DrawPrintFrame(canvas::MapCanvas& canvas, const PrintFrame& frame) {
  canvas.Frame(frame.left, frame.top, frame.right, frame.bottom, 0xFF00FF);
}

PrintedSheet PrintSheet(canvas::MapCanvas& c, SymScenery& scenery, const ViewUnits& view,
                        const PrintSetup& setup) {
  PrintedSheet sheet;
  const int32_t p = Factor(setup.printScale);
  const double k = view.UnitsPerKm;
  // Both figures are divisors further down; the zeroed sheet goes back before anything is drawn.
  if (k <= 0 || setup.dotsPerInchX <= 0 || setup.dotsPerInchY <= 0) return sheet;
  // One km of scenery is P/2 cm = P/5.08 inch of paper.
  double dx = setup.dotsPerInchX * p / 5.08, dy = setup.dotsPerInchY * p / 5.08;
  sheet.dotsPerKmX = dx;
  sheet.dotsPerKmY = dy;
  const SheetCorner corner = SheetCornerOf(view, setup.printScale, setup.landscape);
  const int32_t x0 = corner.left, y0 = corner.top;
  // The far corner follows from the printable page, not from 29 x 20 cm, so it can differ from the
  // frame on the map.
  const int32_t x1 = TruncUnits(setup.pageWidth * k / dx + x0);
  const int32_t y1 = TruncUnits(setup.pageHeight * k / dy + y0);
  sheet.x0 = x0, sheet.y0 = y0, sheet.x1 = x1, sheet.y1 = y1;

  // The grid: one cell a km from the page's corner; the last cells run past the edge.
  c.SetPen(kGridPen);
  const double columns = setup.pageWidth / dx, rows = setup.pageHeight / dy;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      // Each cell draws just its top and left sides; its neighbours supply the rest. Multiplying
      // by i, not adding up steps, keeps rounding errors from growing across the page.
      const ScreenPoint a{TruncUnits(i * dx), TruncUnits(j * dy)};
      c.Line(a, {TruncUnits((i + 1) * dx), a.y});
      c.Line(a, {a.x, TruncUnits((j + 1) * dy)});
    }
  // From here on dx and dy are printer pixels per view unit; the per-km figures are already stored
  // in the sheet.
  dx /= k;
  dy /= k;
  const uint32_t rail = setup.colours ? setup.colourStraight : 0x000000;
  const uint32_t road = setup.colours ? setup.colourRoad : 0x000000;
  auto at = [&](const int32_t* m, int i) {
    // Subtracting as doubles avoids a 32-bit overflow for points far from the page.
    return ScreenPoint{TruncUnits((double(m[i]) - x0) * dx), TruncUnits((double(m[i + 1]) - y0) * dy)};
  };
  // The zoom of the screen map decides this, whatever the print scale.
  const bool branches = view.ZoomShift < 10;
  const SymList* list = scenery.List(symtype::Track);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* t = EntryAt<SymTrack>(*list, i);
    if (!t || t->IsConverted()) continue;
    const int32_t* box = t->MapRect();
    // The box is compared directly with view units, so the entries' cached figures must belong to
    // the view's current family. A box that just touches the page counts as on it.
    if (box[2] < x0 || box[0] > x1 || box[3] < y0 || box[1] > y1) continue;
    switch (t->kind) {
      case symtrack::Normal:
      case symtrack::Switch:
        c.SetPen(rail);
        break;
      case symtrack::Road:
        c.SetPen(road);
        break;
      case symtrack::River:
        // Rivers keep this pen even when colours are off.
        c.SetPen(0xFFFF00);
        break;
      default:  // the pen of the entry before
        break;
    }
    // Pairs of x and y: the first eight numbers are the main curve, and for a switch the next
    // eight are its branch.
    const int32_t* m = t->MapPoints();
    const ScreenPoint curve[4] = {at(m, 0), at(m, 2), at(m, 4), at(m, 6)};
    c.Bezier(curve);
    if (branches && t->kind == symtrack::Switch) {
      const ScreenPoint branch[4] = {at(m, 8), at(m, 10), at(m, 12), at(m, 14)};
      c.Bezier(branch);
    }
    ++sheet.tracks;
  }
  return sheet;
}

}  // namespace viewer
