/*
 * Turns points on store curves into numbers of 100 m map tiles, puts an empty file in the tile
 * folder for each missing tile near the curve, and later orders pictures for those files. The
 * folder itself is the order list: a zero-length file with a tile name is waiting, and one with
 * content is neither marked nor ordered again. Marking goes from records to curves, to ever
 * shorter pieces of a curve, to the tiles around a piece. MapOriginOf supplies the whole-metre
 * origin that a TileGrid needs.
 */
#include "editor/Proptiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "editor/Tiles.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "store/Binpoint.h"
#include "store/Vsfheader.h"

namespace fs = std::filesystem;
using store::StorePoint;

namespace editor {

// The pixel and metre columns must agree with the scale in the caption: 400 pixels over 100 m give
// 4 px/m, 500 over 1000 m give 500 px/km. A step of 10 tiles of 100 m matches the 1000 m orders.
const MapKind kMapKinds[kMapKindCount] = {
    {"orto 4px/m", "", 1, 100, 400, "ORTOFOTOMAPA"},
    {"topo 1px/m", "pl1topo", 10, 1000, 1000, "TOPO_10_42"},
    {"orto 500px/km", "pl500px", 10, 1000, 500, "ORTOFOTOMAPA"},
};

const std::string_view kBandItems[kBandCount] = {"±100m"_cp, "±200m"_cp, "±300m"_cp,
                                                 "±400m"_cp, "±500m"_cp, "±600m"_cp};

// Only the first four bytes of the system name are compared, so a longer name that starts with
// them passes too. On false both outputs keep their old values.
bool MapOriginOf(const store::VsfHeader* header, int64_t& originX, int64_t& originY) {
  if (!header || std::memcmp(header->coordinateSystem, "PUWG", 4) != 0) return false;
  originX = int64_t(header->OriginEastKm()) * 1000;
  originY = int64_t(header->OriginNorthKm()) * 1000;
  return true;
}

int64_t TileNumberOf(const StorePoint& p, const TileGrid& grid, int step) {
  // Truncating divisions, as the tile names were always made.
  int64_t tx = (int64_t(p.x.Get()) / 8192 + grid.originX) / 100;
  // Dividing by 8192 gives metres, the origin moves them to the map plane, and 100 metres make a
  // tile. With x = 819200 and origin 500000 the column is 500100 / 100 = 5001; step 10 then lowers
  // it to 5000, so all points of a 1 km square share one number.
  int64_t ty = (int64_t(p.y.Get()) / 8192 + grid.originY) / 100;
  if (step >= 2) tx = tx / step * step, ty = ty / step * step;
  return tx * 10000 + ty;
}

std::string TileFileOf(int64_t number) {
  // Eight digits mean a column from 1000 to 9999; the last four are the row.
  if (number < 10000000 || number > 99999999) return "";
  return std::to_string(number) + ".jpg";
}

int MarkTiles(int64_t number, const fs::path& folder, int n) {
  int created = 0;
  n = std::clamp(n, 0, 64);
  for (int i = -n; i <= n; ++i)
    for (int j = -n; j <= n; ++j) {
      // Cuts the corners off the square. For n = 2 the limit is 3, so the four (2, 2) corners go
      // and 21 of 25 tiles stay; for n = 1 only the centre and its four side neighbours stay.
      if (std::abs(i) + std::abs(j) > n + n / 2) continue;
      const std::string name = TileFileOf(number + int64_t(i) * 10000 + j);
      if (name.empty()) continue;
      const fs::path file = folder / name;
      std::error_code ec;
      // The link itself is examined, not its target, so a dangling link also counts as an existing
      // file.
      if (fs::exists(fs::symlink_status(file, ec))) continue;
      // Exclusive creation: a file (or link) that appeared meanwhile is never truncated.
      if (const int fd = plat::OpenForWriting(file, plat::OpenFor::kCreateNew, ec); fd >= 0) {
        ::close(fd);
        // A file that could not be created is passed over and not counted.
        ++created;
      }
    }
  return created;
}

namespace {

// Works on p in place: after HalveBezier it goes on as the first half while `second` holds the
// other. A piece that needs no more halving marks around the tile of its start point. 204800 units
// are 25 m, so at step 10 pieces are halved down to 250 m. From step 2 up the band is dropped and
// just the tile itself is marked.
int MarkPiece(int step, const fs::path& folder, int n, StorePoint* p, const TileGrid& grid, int depth) {
  const int64_t a = TileNumberOf(p[0], grid, step), b = TileNumberOf(p[3], grid, step);
  // The depth bound only guards against points no real curve has: each halving halves the chord.
  if (a != b && depth < 40 && double(store::PointDistance2D(p[0], p[3])) > step * 204800.0) {
    StorePoint second[4];
    store::HalveBezier(p, second);
    return MarkPiece(step, folder, n, p, grid, depth + 1) +
           MarkPiece(step, folder, n, second, grid, depth + 1);
  }
  return MarkTiles(a, folder, step < 2 ? n : 0);
}

}  // namespace

int MarkTilesAlongCurve(int step, const fs::path& folder, int n, const StorePoint* points,
                        const TileGrid& grid) {
  // The halving overwrites its points, so it gets a copy and the record's own curve stays as it
  // is.
  StorePoint p[4] = {points[0], points[1], points[2], points[3]};
  return MarkPiece(std::max(1, step), folder, n, p, grid, 0);
}

int MarkTilesAlong(const std::vector<store::VsfRecord*>& records, const MapKind& kind, const fs::path& folder,
                   int n, const TileGrid& grid) {
  int created = 0;
  for (store::VsfRecord* r : records)
    if (store::HasCurveGeometry(r)) created += MarkTilesAlongCurve(kind.step, folder, n, r->points, grid);
  return created;
}

namespace {

// Eight digits and ".jpg" (any case): the only names a placeholder may have.
bool PlaceholderName(const std::string& name) {
  if (name.size() != 12) return false;
  for (int i = 0; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  std::string ext = name.substr(8);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".jpg";
}

}  // namespace

std::vector<TileFetch> DownloadPlaceholders(const fs::path& folder, const std::string& kindFolder,
                                            const MapKind& kind, MapTileClient* client,
                                            const std::function<void(const std::string&)>& reload) {
  std::vector<std::string> names;
  std::error_code ec;
  // Names are collected before anything is ordered, because the downloads change the folder being
  // listed. A listing error ends the loop and keeps the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e2;
    if (!PlaceholderName(name) || !fs::is_regular_file(fs::symlink_status(it->path(), e2))) continue;
    if (fs::file_size(it->path(), e2) != 0 || e2) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<TileFetch> out;
  for (const std::string& name : names) {
    // PlaceholderName has already proved eight digits, so the parsing cannot throw. 50002340.jpg
    // gives x = 5000 and y = 2340, that is 500000 m east and 234000 m north.
    const int64_t x = std::stoll(name.substr(0, 4)), y = std::stoll(name.substr(4, 4));
    if (x <= 0 || y <= 0) continue;
    TileFetch f;
    f.name = name;
    TileOrder order;
    order.eastM = x * 100;
    order.northM = y * 100;
    order.layer = std::string(kind.layer);
    order.file = kindFolder + "\\" + name;
    order.pixels = kind.pixels;
    order.metres = kind.metres;
    order.hundredMetre = kind.metres == 100;
    const fs::path file = folder / name;
    // Without a client nothing is ordered, yet each placeholder still gets an entry in the result,
    // with `ordered` false.
    f.ordered = client && client->OrderMapTile(order, plat::PathTo1250(file));
    if (f.ordered) {
      client->RunModal();
      std::error_code e3;
      const auto st = fs::symlink_status(file, e3);
      // The size can be judged only after RunModal has returned. Removing the error picture also
      // takes the tile off the order list until it is marked again.
      if (fs::is_regular_file(st) && fs::file_size(file, e3) == 5002 && !e3) {
        plat::RemovePath(file, e3);
        f.errorPicture = true;
      }
      if (reload) reload(order.file);
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace editor
