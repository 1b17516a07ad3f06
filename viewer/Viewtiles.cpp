#include "viewer/Viewtiles.h"

#include <sys/stat.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "canvas/Mapcanvas.h"
#include "common/Mapy.h"
#include "platform/Checkedfs.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Webservice.h"

namespace fs = std::filesystem;

namespace viewer {

namespace {

// A double toward zero as 64 bits; values past the range stop at its ends (NaN gives 0).
int64_t Trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return int64_t{9000000000000000000};
  if (v <= -9.0e18) return -int64_t{9000000000000000000};
  return static_cast<int64_t>(v);
}

// c(a): the screen offset of a view-unit coordinate from the centre's.
int64_t Half(int64_t a, int shift) { return ((a >> shift) + 1) >> 1; }

// Remainder with the sign of the dividend, as the tile arithmetic wants.
int64_t Mod(int64_t a, int64_t b) { return b ? a % b : 0; }

enum class Set { None, Ortho, Km, FourKm };

Set SetOf(const ViewUnits& u) {
  if (u.Orto1996Family) return Set::None;
  if (u.PanStep256) return u.ZoomShift < 15 ? Set::FourKm : Set::None;
  if (u.ZoomShift < 3) return Set::None;
  return u.ZoomShift <= 8 ? Set::Ortho : Set::Km;
}

// The 100 m and 1 km tiles of "1000px/km": `metresMm` is the tile's side in millimetres, `t` on
// screen.
void OrthoTiles(const TileView& view, int64_t metresMm, int64_t t, const std::string& folder, int pixels,
                std::vector<TileSpot>& out) {
  const ViewUnits& u = view.units;
  const int64_t xl = Trunc64(view.geoOriginXMm + u.ViewCentreX / u.UnitsPerMm -
                             double(int64_t(u.HalfWidth) * metresMm / t));
  const int64_t yt = Trunc64(view.geoOriginYMm - u.ViewCentreY / u.UnitsPerMm +
                             double(int64_t(u.HalfHeight) * metresMm / t));
  const int64_t xh = xl / metresMm, yh = yt / metresMm;
  const int64_t x0 = ((xh * metresMm - xl) * t) / metresMm - t;
  const int64_t y0 = ((yt - yh * metresMm) * t) / metresMm - t;
  // 100 m codes count 10000 a column and 1 a row; 1 km codes 100000 and 10. The second column
  // starts on the west edge of tile xh; the first, left of the image, is the one before it. (The
  // column read from the position itself, (x + t) / t, is one too high where the image's left
  // edge lies exactly on a tile edge, which a centre on a whole kilometre often gives.)
  const int64_t column = metresMm == 100000 ? 10000 : 100000, row = metresMm == 100000 ? 1 : 10;
  for (int64_t y = y0; y < view.height; y += t) {
    int64_t n = -1;
    for (int64_t x = x0; x < view.width; x += t, ++n) {
      const int64_t code = n * column + xh * column + yh * row - ((y + t) / t) * row;
      out.push_back({folder + "\\" + std::to_string(code) + ".jpg", pixels, x, y, t});
    }
  }
}

void FourKmTiles(const TileView& view, std::vector<TileSpot>& out) {
  const ViewUnits& u = view.units;
  const int z = u.ZoomShift;
  const int64_t t = int64_t{4} << (19 - z);
  const int64_t origin = int64_t(view.geoOriginX) * 100 + view.geoOriginY / 100 - 80;
  const int64_t base = ((int64_t(u.ViewCentreX) - (int64_t(u.HalfWidth) << (z + 1))) >> 22) * 400000 + origin -
                       ((int64_t(u.ViewCentreY) - (int64_t(u.HalfHeight) << (z + 1))) >> 22) * 40 + 40;
  const int64_t x0 = Mod(u.HalfWidth - Half(u.ViewCentreX, z), t) - t;
  const int64_t y0 = Mod(u.HalfHeight - Half(u.ViewCentreY, z), t) - t;
  for (int64_t y = y0; y < view.height; y += t)
    for (int64_t x = x0; x < view.width; x += t) {
      const int64_t code = ((256 * t + x) / t - 255) * 400000 + base - ((256 * t + y) / t - 255) * 40;
      out.push_back({"pl128px\\" + std::to_string(code) + ".jpg", 512, x, y, t});
    }
}

}  // namespace

std::string TileFolder(const TileView& view) {
  switch (SetOf(view.units)) {
    case Set::Ortho:
      return view.orthoSet;
    case Set::Km:
      return "pl500px";
    case Set::FourKm:
      return "pl128px";
    case Set::None:
      break;
  }
  return {};
}

std::vector<TileSpot> VisibleTiles(const TileView& view) {
  std::vector<TileSpot> out;
  const int z = view.units.ZoomShift;
  switch (SetOf(view.units)) {
    case Set::Ortho:
      OrthoTiles(view, 100000, 51200 >> z, view.orthoSet, 400, out);
      break;
    case Set::Km:
      // Past the list (shift 13 with no row chosen) tiles shrink toward a pixel: from shift 15
      // there would be thousands of them on the image, and none is drawn.
      if (z < 15) OrthoTiles(view, 1000000, 512000 >> z, "pl500px", 500, out);
      break;
    case Set::FourKm:
      FourKmTiles(view, out);
      break;
    case Set::None:
      break;
  }
  return out;
}

std::optional<TileSquare> SquareOf(const TileSpot& spot, int width) {
  if (spot.pixels != 500) return TileSquare{spot.x, spot.y, spot.size};
  if (width == 500) return TileSquare{spot.x, spot.y, spot.size};
  if (width == 1000) return TileSquare{spot.x, spot.y - spot.size, 2 * spot.size};
  return std::nullopt;
}

void DrawTileLayer(const TileView& view, TMapy& cache, canvas::MapCanvas& canvas) {
  for (const TileSpot& spot : VisibleTiles(view)) {
    const QImage* image = cache.GetTile(spot.file, spot.pixels, false);
    if (!image) continue;
    const auto square = SquareOf(spot, image->width());
    // Squares are at most two tiles of 16384 pixels from the image: they fit an int.
    if (square) canvas.Picture(*image, int(square->x), int(square->y), int(square->size));
  }
}

TileOrderKind TileUnderCentre(const TileView& view, TileOrder& order) {
  const ViewUnits& u = view.units;
  const int z = u.ZoomShift;
  const bool family1000 = !u.PanStep256 && !u.Orto1996Family;
  const double east = view.geoOriginXMm + u.ViewCentreX / u.UnitsPerMm;
  const double north = view.geoOriginYMm - u.ViewCentreY / u.UnitsPerMm;
  if (z >= 3 && z <= 8) {
    if (!family1000) return TileOrderKind::Nothing;
    const int64_t xh = Trunc64(east * 0.00001), yh = Trunc64(north * 0.00001);
    order = {xh * 100, yh * 100, 100, 400, view.orthoSet + "\\" + std::to_string(xh * 10000 + yh) + ".jpg"};
    return TileOrderKind::Order;
  }
  if (z == 9) return TileOrderKind::RedrawOnly;
  if (z >= 10 && z <= 14 && u.PanStep256) {
    const int64_t x4 = Trunc64(east * 2.5e-7), y4 = Trunc64(north * 2.5e-7);
    order = {x4 * 4000, y4 * 4000, 4000, 512, "pl128px\\" + std::to_string(x4 * 400000 + y4 * 40) + ".jpg"};
    return TileOrderKind::Order;
  }
  if (z >= 10 && z <= 12 && family1000) {
    const int64_t xk = Trunc64(east * 0.000001), yk = Trunc64(north * 0.000001);
    order = {xk * 1000, yk * 1000, 1000, 500, "pl500px\\" + std::to_string(xk * 100000 + yk * 10) + ".jpg"};
    return TileOrderKind::Order;
  }
  return TileOrderKind::RedrawOnly;
}

namespace {

// What tells one file from another that took its name: its identity, length and time of change.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};
std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

}  // namespace

TileFetchResult FetchTile(const TileOrder& order, const std::string& gisFolder,
                          const std::string& productFolder, bool forced,
                          const std::function<WebServiceClient*()>& client) {
  const plat::RootPath& root = plat::Root();
  const fs::path target = root.ResolveUser(gisFolder + order.file);
  std::error_code ec;
  plat::MakeFolders(target.parent_path(), ec);
  // Older versions kept the tiles in the program's folder; such a file moves in, inside the root.
  if (auto old = root.Resolve(productFolder + order.file);
      old && fs::is_regular_file(fs::symlink_status(*old, ec)) && !fs::exists(target, ec) &&
      plat::WriteStaysInsideRoot(target))
    plat::MovePath(*old, target, ec);
  if (!forced && fs::exists(target, ec)) return {TileFetch::Present, {}, false};
  WebServiceClient* c = client ? client() : nullptr;
  if (!c || !c->OrderMapTile(order.x, order.y, order.metres, order.pixels, gisFolder + order.file,
                             "ORTOFOTOMAPA"))
    return {TileFetch::Refused, {}, false};
  const std::optional<FileStamp> before = StampOf(target);
  c->ShowModalWindow();
  const std::optional<FileStamp> after = StampOf(target);
  // The client's word on a failure counts; so does a tile that is not there, or the very file
  // that was there before (a transfer that failed keeps it).
  std::string why = c->LastDownloadFailure();
  if (!why.empty() || !after || (before && *before == *after))
    return {TileFetch::Failed, std::move(why), before && after && *before == *after};
  return {TileFetch::Fetched, {}, false};
}

}  // namespace viewer
