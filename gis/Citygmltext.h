#pragma once
// CityGML buildings written as scenery text for the viewer: every accepted surface becomes a
// "triangles" node with the texture of its kind, in a main file, a near file ("blisko..."), or
// one include file per building placed by an origin block. The per-building marks of the options
// list beside the CityGML file ('-' left out, '<' near) decide where each building goes.
#include <cstdint>
#include <string>

#include "gis/Citygml.h"

namespace gis {

// The ticks of the viewer's menu "CityGML".
struct CityGmlTextOptions {
  bool foundations = false;  // ground surfaces only, one node per triangle
  bool zero = false;         // heights from the building's origin; the output name gains "zero"
  bool split = false;        // one include file per building
  bool nearIgnore = false;   // the mark '<' is ignored
  bool minusIgnore = false;  // the mark '-' is ignored
};

// The scenery the text is written for: its geographic reference ("PUWG1992") and its origin in
// plane metres (E0 easting, N0 northing).
struct CityGmlTextTarget {
  std::string geoReference;
  double originEast = 0, originNorth = 0;
};

inline constexpr const char* kCityGmlGroundTexture = "asphaltdark1";
inline constexpr const char* kCityGmlWallTexture = "beton2";
inline constexpr const char* kCityGmlRoofTexture = "roof/karpiowka";

struct CityGmlTextResult {
  bool read = false;         // the XML file parsed whole
  int64_t failedAt = -1;     // where parsing stopped (0: no such file)
  bool written = false;      // the main and the near file were written
  std::string outputName;    // the main file's name inside "scenery\" (the near one is "blisko" + it)
  std::string lastInclude;   // split mode: the name of the last include file written
  int buildings = 0;         // buildings of the file
  int nodes = 0;             // nodes written (in foundations mode: triangles)
  int includes = 0;          // include files written
  int skippedRings = 0;      // rings of fewer than four positions, or lying off the Earth (told in the caption)
  int orphanSurfaces = 0;    // walls and roofs of a building with no ground ring, not written in split or zero mode (told in the caption)
  int uncutSurfaces = 0;     // surfaces whose ring cut into no triangle (too long a ring), not written (told in the caption)
  int renamedFiles = 0;      // files whose name the run had already written, written with a suffix (told in the caption)
  int problems = 0;          // triangulation steps without a proper ear
  std::string caption;       // what the window's caption shows at the end
  std::string error;         // a file that could not be written (nothing of the main files then)
  std::string optionsError;  // the options list could not be written
};

// Polygon ids as they may stand in a node's head line: letters, digits, "_", "-" and "." kept,
// anything else "_"; an empty id is "none".
std::string SafeNodeName(std::string_view polygonId);

// Converts the CityGML file at `gmlPath` into "scenery\<name>.scm" and "scenery\blisko<name>.scm"
// (and in split mode "scenery\<lat>,<lon>.inc" per building) under the process's root. Nothing is
// written when the XML file does not parse; the main files are written aside and replaced whole.
// No file of the run replaces another: a building whose include name an earlier one took (a
// neighbour within a metre) gets "<lat>,<lon>_2.inc", and the caption counts the files written.
// `work` is no longer used (the walk's threads keep rings of their own).
CityGmlTextResult WriteCityGmlScenery(const std::string& gmlPath, const CityGmlTextTarget& target,
                                      const CityGmlTextOptions& options, RingWork& work);

}  // namespace gis
