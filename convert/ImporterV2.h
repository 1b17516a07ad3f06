#pragma once
// The grouped import (v.2) of a loaded text scenery into a new editor store: the scenery's
// indexes taken type by type (textures, tracks, includes, catenary spans, terrain triangles,
// models), so that records come grouped by kind. Its traffic-control variant leaves out
// vegetation, "tra/" poles and triangles, keeps the saved name in the settings and is followed by
// the traffic server window.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/Importer.h"

class SymScenery;

namespace convert {

struct ImportV2Options {
  bool trafficControl = false;
  int triangleLayer = 0;  // triangles go to layer 0x30 + n, their loose points to 0x10 + n
};

struct ImportV2Result : ImportResult {
  int triangles = 0;         // triangle records written
  int loosePoints = 0;       // loose point records written
  int incompleteNodes = 0;   // triangle nodes whose vertex count is no multiple of 3
  std::string includeError;  // why "include.txt" could not be written ("" when written)
};

// Builds the store on its own BinManager (CurrentStore for the run, restored afterwards) and
// saves it under a name that exists nowhere yet; "include.txt" gets the scenery's include index.
ImportV2Result ImportSceneryV2(SymScenery& scenery, const ImportV2Options& options);

// The launcher's command after it loaded the includes and joined the tracks. `saved` tells
// whether the store was written; the text is what the user must be told ("" when nothing).
std::string ImportV2ForLauncher(SymScenery& scenery, bool trafficControl, int triangleLayer, bool& saved);

// Loose terrain points of one triangle pass. A vertex takes the first point made whose every axis
// differs from it by less than 82 units; the points are kept in cells of 164 units, so that a
// search looks into at most two cells per axis.
class LoosePointIndex {
 public:
  using Point = std::array<int32_t, 3>;
  // The number (order of making) of the first point within reach, or -1.
  int Find(const Point& p) const;
  // Adds a point and answers its number.
  int Add(const Point& p);
  size_t Size() const { return points_.size(); }
  const Point& At(size_t i) const { return points_[i]; }

 private:
  struct CellKey {
    int32_t x, y, z;
    bool operator==(const CellKey&) const = default;
  };
  struct CellHash {
    size_t operator()(const CellKey& k) const;
  };
  std::unordered_map<CellKey, std::vector<int>, CellHash> cells_;
  std::vector<Point> points_;
};

// The same answer by looking at every point in the order they were made.
int FirstLoosePointPlain(const std::vector<LoosePointIndex::Point>& points, const LoosePointIndex::Point& p);

}  // namespace convert
