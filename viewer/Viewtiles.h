#pragma once
// The map tiles of the viewer: which tile files cover the image and where each is stretched (the
// tile layer of the redraw), and which tile lies under the view centre for a download. Worked in
// 64 bits, so a centre at the ends of the 32-bit range gives far-off squares, not wrapped ones.
// No window: the tile cache and the web-service client are passed in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/Viewunits.h"

class TMapy;
class WebServiceClient;
namespace canvas {
class MapCanvas;
}

namespace viewer {

// The view as the tile rules read it.
struct TileView {
  explicit TileView(const ViewUnits& u) : units(u) {}
  const ViewUnits& units;
  int32_t geoOriginX = 0, geoOriginY = 0;      // metres
  int32_t geoOriginXMm = 0, geoOriginYMm = 0;  // millimetres
  int width = 0, height = 0;                   // the image in pixels
  std::string orthoSet;                        // OrthoSetFolder
};

// One tile of the layer: the file below the GIS folder, the pixels asked of the cache and the
// square (x, y, x + size, y + size) on the image for a tile of those pixels.
struct TileSpot {
  std::string file;
  int pixels = 0;
  int64_t x = 0, y = 0, size = 0;
};

// The folder (below the GIS folder) of the tiles the view shows; "" when it shows none.
std::string TileFolder(const TileView& view);
// The tiles that cover the image, row by row from the top-left; none in the 1996 family, below
// shift 3 of "1000px/km" and from shift 15 of "1024px/km".
std::vector<TileSpot> VisibleTiles(const TileView& view);

// The square a tile of `width` pixels takes: a "pl500px" tile 1000 pixels wide covers two columns
// and reaches one row above its spot; one of any other width than 500 or 1000 is not drawn.
// Tiles of the other sets fill their spot whatever their size.
struct TileSquare {
  int64_t x, y, size;
};
std::optional<TileSquare> SquareOf(const TileSpot& spot, int width);

// The tile layer: every visible tile that the cache holds, stretched onto its square. Tiles the
// cache refuses (missing, damaged, too large) leave the background showing.
void DrawTileLayer(const TileView& view, TMapy& cache, canvas::MapCanvas& canvas);

// The tile under the view centre that "Pobierz" orders: the plane point of its corner, its size
// on the ground, its pixels and its file below the GIS folder.
struct TileOrder {
  int64_t x = 0, y = 0;  // PUWG 1992 metres
  int metres = 0, pixels = 0;
  std::string file;
};
// What the download button does at this zoom.
enum class TileOrderKind { Nothing, RedrawOnly, Order };
TileOrderKind TileUnderCentre(const TileView& view, TileOrder& order);

// The download of an ordered tile: a copy still lying in the program's old folder is moved in;
// one already in the GIS folder is kept unless forced; otherwise the client (made by `client`,
// none: no download) is asked for it and runs the transfer. What it gave: the tile was there (nothing
// asked), the order was refused, the transfer brought no tile (with the client's cause: no whole
// picture, a transfer failure), or the tile came. A forced download that leaves the tile there as it
// was is a failure, whatever the client said.
enum class TileFetch { Present, Refused, Failed, Fetched };
struct TileFetchResult {
  TileFetch what = TileFetch::Refused;
  std::string cause;          // Failed: the client's words (Windows-1250), empty when it said none
  bool previousKept = false;  // Failed over a tile that was there: it is still there, unchanged
};
TileFetchResult FetchTile(const TileOrder& order, const std::string& gisFolder,
                          const std::string& productFolder, bool forced,
                          const std::function<WebServiceClient*()>& client);

}  // namespace viewer
