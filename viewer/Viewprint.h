#pragma once
// The printed map of the viewer: the A4 frame shown on the map for a print scale, and the sheet
// itself (kilometre grid, railway lines, roads and rivers) drawn on a map canvas in printer
// pixels. No window and no printer: the window hands in the printer's canvas and its figures.
#include <cstdint>

#include "viewer/Viewunits.h"

class SymScenery;
namespace canvas {
class MapCanvas;
}

namespace viewer {

// One item of "Skala wydruku".
struct PrintScaleItem {
  const char* caption;
  int32_t factor;  // P: one centimetre of paper is 2/P km
};
inline constexpr int kPrintScaleCount = 8;
extern const PrintScaleItem kPrintScales[kPrintScaleCount];
// "1:5 000", the item chosen at the start.
inline constexpr int kDefaultPrintScale = 2;

// The sheet's corner in view units: centred on the view centre, snapped to 1/g km (g = P div 10,
// at least 1). The snap's sum is worked in 64 bits, so the frame stays right however far the view
// is from the scenery's origin.
struct SheetCorner {
  int32_t left = 0, top = 0;
};
SheetCorner SheetCornerOf(const ViewUnits& view, int32_t printScale, bool landscape);

// The frame of the 29 x 20 cm sheet on the map in screen pixels (left, top, right, bottom): k
// pixels a centimetre of paper, k = (2 << (19 - ZoomShift)) div P, 0 at the widest zooms.
struct PrintFrame {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
PrintFrame PrintFrameRect(const ViewUnits& view, int32_t printScale, bool landscape);
// The frame drawn as the map shows it, a one-pixel border in 0xFF00FF.
void DrawPrintFrame(canvas::MapCanvas& canvas, const PrintFrame& frame);

// What a sheet is printed with.
struct PrintSetup {
  int32_t printScale = 40;
  bool landscape = false;
  bool colours = false;                     // "Kolory"; unchecked prints rails and roads black
  uint32_t colourStraight = 0, colourRoad = 0;  // the map's palette
  int pageWidth = 0, pageHeight = 0;        // the printable page in printer pixels
  int dotsPerInchX = 0, dotsPerInchY = 0;   // of the printer
};
// What the sheet covered, for the window's fields.
struct PrintedSheet {
  double dotsPerKmX = 0, dotsPerKmY = 0;  // printer pixels per km of scenery
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the page in view units
  int tracks = 0;                          // track entries drawn
};
// The sheet on the printer's canvas: the grey kilometre grid from the page's corner, then every
// track entry whose box meets the page, in index order, as a curve in the pen of its kind (rails
// and switches, roads, rivers; other kinds keep the pen before them). A switch prints its branch
// only while the map's zoom shift is below 10. Removed entries are not printed.
PrintedSheet PrintSheet(canvas::MapCanvas& canvas, SymScenery& scenery, const ViewUnits& view,
                        const PrintSetup& setup);

}  // namespace viewer
