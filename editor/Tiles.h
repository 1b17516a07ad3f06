#pragma once
// The map tile sets under the editor's drawing: the 100 m orthophoto set chosen in "Mapy" >
// "4px/m" (kept in the settings), the shift of the drawing a store gives each set, and the
// download of the tile under the view centre through the web-service client. No window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {
class IniFile;
}

namespace store {
class BinManager;
}

namespace editor {

struct MapSource {
  std::string_view folder;  // also the item's caption
  int32_t tag;              // the set's code (OrthoCode)
};
inline constexpr int kMapSourceCount = 10;
extern const MapSource kMapSources[kMapSourceCount];
inline constexpr const char* kDefaultTileSet = "pl4k'21";

// The current tile set: its folder, the ticked item and whether "Buforowanie map" is ticked.
struct TileSetChoice {
  std::string folder = kDefaultTileSet;
  int item = 9;  // index into kMapSources
  int32_t orthoCode = -40002021;
  bool buffered = false;
};

// Whether a settings value can name a folder inside the GIS data folder: no separator, drive,
// ".." or control character.
bool PlainFolderName(std::string_view name);
// The cell-map name of a header's coordinate-system name: the name up to its first NUL, trimmed,
// when it is a plain file stem (letters, digits, "_" and "-", at most 8); "" otherwise.
std::string CellMapName(std::string_view system);
// Reads [VARNOLET] "map4k": a folder of the table ticks its item; any other (plain) folder is
// kept while "pl4000px" is ticked; a value that is not a plain folder name counts as "pl4000px".
TileSetChoice InitMapSources(const plat::IniFile* ini);
// Chooses the set of a menu Tag and writes "map4k" and "geocache"; false (nothing changed) for an
// unknown Tag.
bool SelectMapSource(plat::IniFile* ini, int32_t tag, TileSetChoice& choice);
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
};

enum class TileDownload { NotThisZoom, Present, Refused, Missing, ErrorPicture, Loaded };
// Downloads the tile into the GIS data folder `gisFolder` unless it is there and not `forced`;
// a 100 m tile of exactly 5002 bytes is an error picture and is removed.
TileDownload DownloadTile(const TileOrder& order, const std::string& gisFolder, bool forced,
                          MapTileClient* client);

}  // namespace editor
