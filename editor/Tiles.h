#pragma once
// The map tile sets under the editor's drawing: the 100 m orthophoto set chosen in "Mapy" >
// "4px/m" (kept in the settings), the shift of the drawing a store gives each set, and the
// download of the tile under the view centre through the web-service client. No window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Tilesets.h"

namespace plat {
class IniFile;
}

namespace store {
class BinManager;
}

namespace editor {

// The tile-set table and the "map4k" choice are shared with the viewer (common/Tilesets.h).
using ::InitMapSources;
using ::kDefaultTileSet;
using ::kMapSourceCount;
using ::kMapSources;
using ::MapSource;
using ::PlainFolderName;
using ::SelectMapSource;
using ::TileSetChoice;

// The cell-map name of a header's coordinate-system name: the name up to its first NUL, trimmed,
// when it is a plain file stem (letters, digits, "_" and "-", at most 8); "" otherwise.
std::string CellMapName(std::string_view system);
// The shift of the drawing for a set, in store units, from the first tile-shift record of the
// store named after the folder; (0, 0) without one.
void TileShiftFor(const store::BinManager& store, const std::string& folder, int32_t& shiftX,
                  int32_t& shiftY);

// One tile ordered from the web service.
struct TileOrder {
  int64_t eastM = 0, northM = 0;  // the tile's south-west corner, PUWG 1992 metres
  std::string layer;              // "ORTOFOTOMAPA" or "TOPO_10_42"
  std::string file;               // below the GIS data folder
  int pixels = 0, metres = 0;
  bool hundredMetre = false;
};
// The tile that holds the draw centre at zoom z (7..14); none at other levels.
std::optional<TileOrder> TileUnderCentre(int z, const std::string& setFolder, int64_t originEastMm,
                                         int64_t originNorthMm, int32_t drawCentreX, int32_t drawCentreY);

// The web-service client's side of a tile download.
class MapTileClient {
 public:
  virtual ~MapTileClient() = default;
  // Queues the order; false when it is refused.
  virtual bool OrderMapTile(const TileOrder& order, const std::string& targetPath) = 0;
  // Runs the queued transfer to its end (the modal client window).
  virtual void RunModal() = 0;
  // Why the last transfer brought no tile, in the client's words (Windows-1250); empty when it
  // came or the client said nothing.
  virtual std::string LastFailure() const { return {}; }
};

// What a tile download gave: the tile was there already (nothing asked), the order was refused, the
// transfer brought no tile (with the client's cause), the service sent its error picture instead of
// the tile (removed), or the tile came.
enum class TileDownload { NotThisZoom, Present, Refused, Failed, ErrorPicture, Loaded };
struct TileDownloadResult {
  TileDownload what = TileDownload::Refused;
  std::string cause;          // Failed: the client's words, empty when it said none
  bool previousKept = false;  // Failed over a tile that was there: it is still there, unchanged
};
// Downloads the tile into the GIS data folder `gisFolder` unless it is there and not `forced`;
// a 100 m tile of exactly 5002 bytes is an error picture and is removed. A forced download that
// leaves the tile there as it was is a failure, whatever the client said.
TileDownloadResult DownloadTile(const TileOrder& order, const std::string& gisFolder, bool forced,
                                MapTileClient* client);

}  // namespace editor
