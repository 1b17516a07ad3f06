#pragma once
// Outside survey data into the editor's store: NMT-100 points (east, north, height in fixed
// columns) as loose terrain points of layer 0x11, the thinning of such a text to the
// surroundings of cross sections, track ends moved onto OpenStreetMap points, and the points of a
// KML LineString as point objects. Every file is read line by line; a point whose store units
// would not fit 32 bits is skipped, never wrapped.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace gis {

inline constexpr uint16_t kKindNmtPoint = 0x1100;  // layer 0x11 "Punkty NMT-100"
inline constexpr uint16_t kKindKmlPoint = 0xA600;  // layer 0xA6, a point-object layer
inline constexpr int kLooseLayer = 0x10;           // "Punkty luzem"
inline constexpr int kTrackLayer = 0x40;           // "Kolej 1435mm"

// The part of the map shown, in store units; bounds inclusive.
struct MapRect {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool Holds(double x, double y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

struct NmtPoint {
  double east = 0, north = 0, height = 0;  // metres
};

// One NMT-100 line: trimmed, at least 24 characters; columns 1-9 east, 11-19 north, 21-29
// height, each read with TextToFloat. None for a shorter line.
std::optional<NmtPoint> ReadNmtLine(std::string_view line);

// Metres relative to the origin as store units, rounded (floor(v + 0.5)); none when the value is
// no number or its units lie outside 32 bits.
std::optional<int32_t> StoreUnits(double metres);
// A point of metres east and north of the origin and a height; none when a coordinate does not fit.
std::optional<store::StorePoint> StorePointOf(double east, double north, double height, double originEast,
                                              double originNorth);

// Which NMT-100 points are taken (the four items of the menu "NMT").
enum class NmtMode {
  WholeScreen = 1,       // every point on the screen
  NearCrossSections,     // within 300 m of a cross section's P[2]
  NearMarkedGradeline,   // the same, only cross sections with mark bit 8 (the chosen gradeline's)
  NearTracks,            // within 500 m of a track, road or river segment's P[1]
};

struct ImportCounts {
  int64_t lines = 0;    // lines read
  int64_t points = 0;   // lines that gave a point
  int64_t added = 0;    // records made
  int64_t skipped = 0;  // lines too short, too long or beyond the store's range
  bool opened = false;  // the file could be read
};

// Adds the NMT-100 points of `file` on the screen rectangle as records of kind 0x1100 (mark 1),
// unless a point of layer 0x10 lies within 1 m (8192 units, inclusive) in the plane. The store's
// origin is its header's; the store is current while it works and CurrentStore is restored.
ImportCounts ImportNmtPoints(store::BinManager& store, const std::filesystem::path& file, NmtMode mode,
                             const MapRect& screen);
// The result line of an NMT-100 import from `file`: the points added and what was read, or why
// none was added.
std::string NmtImportResult(const ImportCounts& counts, const std::string& file);

struct ThinCounts {
  int64_t lines = 0, written = 0;
  std::string error;  // empty when the output was written
};
// Copies the trimmed lines of the NMT-100 points within 8 000 000 units of a cross section's P[2]
// into `output` ("\r\n" line ends). The output is written aside and put in place when whole.
ThinCounts ThinNmtFile(store::BinManager& store, const std::filesystem::path& input,
                       const std::filesystem::path& output);

// One OSM point line: latitude and longitude (degrees) before and after the first blank, each
// read with TextToFloat; none without a blank.
struct OsmPoint {
  double latitude = 0, longitude = 0;
};
std::optional<OsmPoint> ReadOsmLine(std::string_view line);

struct OsmCounts {
  int64_t lines = 0;
  int64_t moved = 0;  // ends moved by a non-zero distance
  bool opened = false;
};
// Moves the ends (P[0], P[3]) of records of layer 0x40 lying below 0.9 m (7372.8 units) from an
// OSM point on the screen onto that point, x and y only. An end joined to a neighbour that
// touched it takes the neighbour's end along, so that no closed joint is opened.
OsmCounts CorrectEndsFromOsm(store::BinManager& store, const std::filesystem::path& file, const MapRect& screen);

struct KmlCounts {
  int64_t added = 0;
  int64_t skipped = 0;  // KML tuples that are not two or three numbers, or lie off the store's range
  bool opened = false;
  std::string error;  // the value that is no number (points made before it stay)
};
// A KML file (an XML tree whose root is "kml", under the KML namespace as the default one or
// under a prefix): every "lon,lat[,height]" tuple of the coordinates of each Placemark's Point,
// LineString and Polygon ring, inside MultiGeometry too, tuples parted by any white space; what
// cannot be read is skipped and counted. Any other text: the coordinates of the first
// "<LineString><coordinates>" line (else every line as a value), taken three at a time:
// longitude and latitude strictly, the height tolerantly. Each point becomes a point object of
// kind 0xA600, re-shaped.
KmlCounts AddKmlPoints(store::BinManager& store, const std::filesystem::path& file);

}  // namespace gis
