#pragma once
// Building foundations from a CityGML file into the editor's store: the ground rings that reach
// into the shown part of the map near a track, road or river become foundation points (layer
// 0x12, shared within 81 units with any point record) and, when asked, foundation triangles
// (layer 0x32) repaired with the store's other triangles.
#include <cstdint>
#include <string>
#include <vector>

#include "gis/Citygml.h"
#include "gis/Terrainpoints.h"

namespace store {
class BinManager;
}

namespace gis {

inline constexpr uint16_t kKindFoundationPoint = 0x1200;     // "Punkty fund. CityGML"
inline constexpr uint16_t kKindFoundationTriangle = 0x3200;  // "Fundamenty CityGML"
inline constexpr int32_t kFoundationNearness = 2048000;      // 250 m from a segment's P[1]
inline constexpr int32_t kFoundationReuse = 81;              // just under 1 cm

struct FoundationResult {
  bool read = false;          // the XML file parsed whole
  int64_t failedAt = -1;      // where parsing stopped (0: no such file)
  int rings = 0;              // ground rings imported
  int skippedRings = 0;       // rings of fewer than four positions or beyond the store's range
  int points = 0, reusedPoints = 0, triangles = 0;
  int problems = 0;           // triangulation steps without a proper ear
  std::string caption;        // what the window's caption shows at the end
  std::string optionsError;   // the options list could not be written
};

// Imports the ground rings of `gmlPath` touching `view` (store units, bounds exclusive) into
// `store` (made current while it works). `pointIds` is the caller's work array; `work` is no longer
// used (the walk's threads keep rings of their own).
FoundationResult ImportFoundations(store::BinManager& store, const std::string& gmlPath, const MapRect& view,
                                   bool triangles, RingWork& work, std::vector<uint32_t>& pointIds);

}  // namespace gis
