#pragma once
// New empty VSF files over a chosen point of the PUWG 1992 grid: what the generator of the GIS
// data window checks in its edits, the header and the two texture records such a file starts
// with, and the country overview picture's position on the grid.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace gis {

// Easting and northing (metres) a new file may have, inclusive.
inline constexpr int32_t kNewStoreLowest = 150000, kNewStoreHighest = 850000;

// The absolute value of a whole number typed into an edit; 0 when the text is no whole number.
int32_t CoordinateOfText(std::string_view text);
// The file-name part of a typed name (after its last "\" or ":"), with every character of
// "\/ :<|>?*", quotes and control characters turned into "_", so that the file stays a plain
// name in the store folder.
std::string NewStoreName(std::string_view text);
// Whether both coordinates lie in range and the name is not empty.
bool NewStoreAllowed(int32_t east, int32_t north, const std::string& name);

// The header of a new store: origin in kilometres (rounded down to a multiple of 8) and the
// view centre that opens on the typed point.
struct NewStoreHeader {
  int eastKm = 0, northKm = 0;
  int32_t viewX = 0, viewY = 0;
};
NewStoreHeader HeaderFor(int32_t east, int32_t north);

// Writes a new store of version 3 (header, rail texture "Rail_screw_used1", ballast texture
// "1435mm/TpBpS-new2") to `file`. The store is built under its own CurrentStore, which is given
// back whatever happens. False with the reason when the file cannot be written.
bool WriteEmptyStore(const std::filesystem::path& file, int32_t east, int32_t north, std::string* error);

// The country overview "pl692x654.jpg": one pixel per kilometre, north up, its lower left corner
// at 171 km east, 133 km north.
inline constexpr int kOverviewEastKm = 171, kOverviewNorthKm = 133;
inline constexpr std::string_view kOverviewFile = "pl692x654.jpg";
// The easting and northing (metres) of a click at pixel (x, y) of a picture `height` pixels high.
std::pair<int32_t, int32_t> OverviewPoint(int x, int y, int height);

}  // namespace gis
