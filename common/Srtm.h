#pragma once
// SRTM3 height tiles (".hgt"): a one-degree window assembled from one tile or two stacked
// halves, heights by bilinear interpolation; the water-body shapefiles that come with them
// (PolygonZ records read in place); and the terrain text written from a window.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Puwg.h"

// Samples per side of an SRTM3 tile: 1201, the edge rows and columns shared with the neighbours.
inline constexpr int kSrtmSide = 1201;

// "n52e019.hgt": the tile holding a geographic point, both coordinates rounded to whole degrees.
std::string SrtmTileName(double lon, double lat);
// "e019n52e": the base name of the water-body shapefile of a degree square.
std::string SwbdTileName(double lon, double lat);
// The value with its two bytes exchanged (the tiles are big-endian).
int16_t SwapHeight(int16_t v);

// One window of one degree by one degree.
class SRTM {
 public:
  double lon0 = 0.0;  // western longitude, degrees (calibrated)
  double lat0 = 0.0;  // southern latitude, degrees (calibrated)
  // Heights in metres, row 0 north, column 0 west; voids filled.
  std::vector<int16_t> heights = std::vector<int16_t>(size_t(kSrtmSide) * kSrtmSide);
  // Unit normals scaled by 32767, index column * 1201 + row; filled by the terrain writer.
  std::vector<std::array<int16_t, 3>> normals;

  // Fills the window around the point from the tiles in `folder` (ending in '\'; the user's GIS
  // folder, absolute or below the root). Missing or short tiles leave their rows at 0, and so does
  // a tile holding a height no place on Earth has (below -1000 m or above 9000 m, voids apart:
  // as a tile read with its bytes swapped shows): the message telling so, else empty.
  std::string Load(const std::string& folder, double lon, double lat);
  // The tiles the last Load took heights from, and those it found missing or short.
  std::vector<std::string> tilesRead, tilesMissing;
  // The result line of the last Load from `folder` that answered `refused`: the tiles read and
  // their count, or why no height was read.
  std::string LoadResult(const std::string& folder, const std::string& refused) const;
  // The interpolated height in metres; 0 outside the window.
  double HeightAt(double lon, double lat) const;
  int16_t H(int row, int column) const { return heights[size_t(row) * kSrtmSide + column]; }
};

// A view of one record of a loaded shapefile. Everything reads as empty for shapes other than
// PolygonZ and for records whose counts or part starts do not fit their content.
class ShapeRecord {
 public:
  ShapeRecord(unsigned char* content, size_t size);
  int PartCount() const { return valid_ ? parts_ : 0; }
  int PointCount() const { return valid_ ? points_ : 0; }
  int PartStart(int part) const;
  std::optional<MapPoint> Point(int index) const;
  void SetPoint(int index, const MapPoint& p);

 private:
  unsigned char* content_;
  size_t size_;
  int parts_ = 0, points_ = 0;
  bool valid_ = false;
};

// An ESRI shapefile read whole into memory.
class TShapeFile {
 public:
  TShapeFile() = default;
  // Reads the file and indexes its records; false when it cannot be read.
  bool Load(const std::filesystem::path& file);
  int RecordCount() const { return int(records_.size()); }
  // The record, or none outside 0..RecordCount() - 1.
  const ShapeRecord* RecordAt(int index) const;
  // Converts every point in place from (longitude, latitude) to the grid's (easting, northing).
  void Project(const TmGrid& grid = Puwg1992Grid);

 private:
  std::vector<unsigned char> buffer_;
  std::vector<ShapeRecord> records_;
};

// Writes the window's heights inside a rectangle of PUWG 1992 metres as scenery text of textured
// triangles (texture "(p1)"), replacing the file at once; false when it cannot be written.
bool WriteSrtmTerrain(SRTM& window, const std::filesystem::path& file, double west, double north, double east,
                      double south, double b, double c, std::string* error = nullptr);
// One vertex of a terrain triangle: column, row counted from the south, end of the triangle's
// first two vertices or not, offsets b and c, and the local point in metres.
std::string SrtmVertexLine(const SRTM& window, int column, int rowFromSouth, bool endFlag, double b, double c,
                           double x, double y);
// Fills the window's normals from its heights (done by the terrain writer).
void ComputeSrtmNormals(SRTM& window);
