#pragma once
// The "Mapy" tab of the property dialog without the window: marking the map tiles that a band
// around a chain of curves touches (empty placeholder files in the tile folder) and downloading
// every placeholder through the web-service client.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"

namespace store {
struct VsfHeader;
}

namespace editor {

class MapTileClient;

// One item of "Typ map".
struct MapKind {
  std::string_view caption;
  std::string_view folder;  // empty: the editor's current 100 m orthophoto set
  int step;                 // tile step of the marking, in 100 m tiles
  int metres;               // tile size of the order
  int pixels;
  std::string_view layer;
};
inline constexpr int kMapKindCount = 3;
extern const MapKind kMapKinds[kMapKindCount];
// The half-widths of "Szerokość pobierania".
inline constexpr int kBandCount = 6;
extern const std::string_view kBandItems[kBandCount];

// The plane coordinates of the store's origin in whole metres; false (nothing to mark) when the
// header names no "PUWG" system.
bool MapOriginOf(const store::VsfHeader* header, int64_t& originX, int64_t& originY);

// The tile of a point: column and row of 100 m, and its number column * 10000 + row.
struct TileGrid {
  int64_t originX = 0, originY = 0;
};
int64_t TileNumberOf(const store::StorePoint& p, const TileGrid& grid, int step);
// The file name of a tile number: eight decimal digits and ".jpg"; empty for a number that does
// not make eight digits (nothing is marked or ordered under another name).
std::string TileFileOf(int64_t number);

// Creates the missing empty tiles of the band around tile `number`: every (i, j) within -n..n
// with |i| + |j| <= n + n / 2. Existing files are left as they are. The number created.
int MarkTiles(int64_t number, const std::filesystem::path& folder, int n);
// Marks along one cubic curve, halving it while its ends lie in different tiles and it is
// longer than 25 m per tile step.
int MarkTilesAlongCurve(int step, const std::filesystem::path& folder, int n, const store::StorePoint* points,
                        const TileGrid& grid);
// Marks along the first slot of every record given (only records with curve geometry).
int MarkTilesAlong(const std::vector<store::VsfRecord*>& records, const MapKind& kind,
                   const std::filesystem::path& folder, int n, const TileGrid& grid);

// What one placeholder's download gave.
struct TileFetch {
  std::string name;
  bool ordered = false;       // the client took the order
  bool errorPicture = false;  // the service answered its 5002-byte error picture (removed)
};
// Orders every empty "*.jpg" of eight digits in the folder, in name order, from the client;
// `kindFolder` is the folder's name below the GIS data folder (for the client and the reload).
// After each transfer `reload` is called with the tile's path below the GIS data folder.
std::vector<TileFetch> DownloadPlaceholders(const std::filesystem::path& folder,
                                            const std::string& kindFolder, const MapKind& kind,
                                            MapTileClient* client,
                                            const std::function<void(const std::string&)>& reload);

}  // namespace editor
