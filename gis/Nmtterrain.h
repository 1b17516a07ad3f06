#pragma once
// "Generuj teren": an NMT-100 grid (points 100 m apart) straight into scenery text, two triangles
// a grid square, each square cut along the diagonal that suits its four heights; beside it the
// height index "w.ini" (x_y=z in store units, one line a point, the first of equal keys counting).
#include <cstdint>
#include <filesystem>
#include <string>

namespace gis {

// The grid spacing in store units (100 m).
inline constexpr int32_t kNmtStep = 819200;

struct NmtTerrainResult {
  bool opened = false;     // the grid could be read
  bool written = false;    // both files were written
  int64_t points = 0;      // usable lines
  int64_t skipped = 0;     // lines too short, too long or beyond 32-bit store units
  int64_t triangles = 0;   // nodes written
  std::string error;       // why nothing (or not all) was written
};

// Reads the grid `input` (positions against the origin in metres) and writes `index` ("w.ini")
// and `terrain` ("teren2.scm"), each replacing its file only when it was written whole. When
// the terrain file cannot be written, neither file changes.
NmtTerrainResult WriteNmtTerrain(const std::filesystem::path& input, double originEast, double originNorth,
                                 const std::filesystem::path& index, const std::filesystem::path& terrain);

}  // namespace gis
