#pragma once
// The mapping project's polylines into the editor's store: every object of a map text whose type
// is configured in UMP.INI becomes a chain of straight track, road or river segments, linked where
// their ends meet, with texture records once per name and run. A type met for the first time gets
// a template section in UMP.INI and imports nothing until the user fills it in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {
class IniFile;
}
namespace store {
class BinManager;
class CellFile;
}  // namespace store

namespace gis {

struct UmpImportOptions {
  int cellId = 0;               // ids below 4 count as 0
  bool everyCell = true;        // "Import niezależnie od komórki"
  long long shiftMm = 0;        // sideways shift of railway tracks, left of the direction of travel
  const store::CellFile* cells = nullptr;  // none or not loaded: every point passes
};

struct UmpImportResult {
  int64_t lines = 0;         // lines read
  int64_t objects = 0;       // objects begun
  int64_t segments = 0;      // segment records made
  int64_t textures = 0;      // texture records made
  int64_t nameRecords = 0;   // shared name records made
  int64_t templates = 0;     // template sections written into UMP.INI
  int64_t skippedPoints = 0; // points outside the cell grid or beyond the store's range
  int64_t skippedLines = 0;  // lines too long to read, types that cannot name a section
  bool imported = false;     // the whole text was read
  std::string error;         // why the run stopped, naming the line; segments made before stay
};

// The section of UMP.INI that configures a "Type=" line; empty when the line cannot name a
// section (a "]" or a control character in it).
std::string UmpSectionOf(std::string_view typeLine);

// The label of a "Label=" line's rest: a leading "~" drops everything up to its first blank, the
// rest trimmed; blanks become "_".
std::string UmpLabelOf(std::string_view rest);

// One "(lat,lon)" pair cut from the front of `text`; false with `bad` set when the text holds no
// whole pair or a number is no finite decimal, false with `bad` clear at the end of the text.
bool NextUmpPair(std::string_view& text, double& latitude, double& longitude, bool& bad);

// Imports the polylines of `mapFile` into `store` (made current while it works). The store's
// coordinate system must be a PUWG one: its origin is the header's.
UmpImportResult ImportUmpPolylines(store::BinManager& store, const std::filesystem::path& mapFile,
                                   plat::IniFile& settings, const UmpImportOptions& options);

}  // namespace gis
