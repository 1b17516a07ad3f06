#pragma once
// The cell tools of the viewer without a window: the kilometre cell of a point under the cell map,
// cell codes and naming-range prefixes put in front of the names of tracks and signals, the
// naming ranges read from the coordinate system's ".CSV", and the tracks of the group written into
// one cell's folder. Names change through the model's setters (each entry marked changed), so
// "Zapisz główny plik" writes only the changed statements and every other byte as it was read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/Terenview.h"

class SymInclude;
class SymScenery;
class SymTrack;
namespace store {
class CellFile;
}

namespace viewer {

// The scene point (x, z) as the kilometre square of its PUWG 1992 position: column and row of the
// cell map. False for a point outside the grid (or not a number).
bool CellSquareOfPoint(int32_t geoOriginX, int32_t geoOriginY, double x, double z, int& column, int& row);
// The cell id of the point's square; 0 (no cell) outside the grid.
int CellOfPoint(const store::CellFile& cells, int32_t geoOriginX, int32_t geoOriginY, double x, double z);

// What a naming tool did, for its caption.
struct NameCounts {
  int32_t added = 0, changed = 0, events = 0;
};

// "Dodaj kody komórek do nazw (z małej)": tracks get the lower-case code of their midpoint's cell
// and "_" in front (a switch the code with its first letter in capital), signal includes the code
// with its first letter in capital.
NameCounts AddCellCodesToNames(SymScenery& scenery, const store::CellFile& cells, int32_t geoOriginX,
                               int32_t geoOriginY);
// The same over given entries (those of a scenery, or made by the caller).
NameCounts AddCellCodesToNames(const std::vector<SymTrack*>& tracks, const std::vector<SymInclude*>& includes,
                               const store::CellFile& cells, int32_t geoOriginX, int32_t geoOriginY);
std::string CellCodesCaption(const NameCounts& counts);

// The naming-range file of a scenery: GisDataFolder + system + ".CSV" when the system may name a
// GIS file and that file exists, else "nazwy.csv" in the working folder.
std::string NamingRangeFile(const std::string& gisDataFolder, const std::string& geoSystem);
// The ranges of a CSV text (one a line: prefix=description, kind, x or X, z or Y, radius) added to
// `ranges`; lines that give no usable range are dropped. How many were added. A line whose prefix
// cannot stand as a word of a name (IsSceneryWord) is skipped and counted in `refused`.
int32_t ParseNamingRanges(std::string_view text, std::string_view geoSystem, int32_t geoOriginX, int32_t geoOriginY,
                          std::vector<NamingRange>& ranges, int32_t* refused = nullptr);
// The ranges of the scenery's file (NamingRangeFile) in place of those loaded before; a missing or
// unreadable file leaves none. The file read is named in `file`.
int32_t LoadNamingRanges(const std::string& gisDataFolder, const std::string& geoSystem, int32_t geoOriginX,
                         int32_t geoOriginY, std::vector<NamingRange>& ranges, std::string* file = nullptr,
                         int32_t* refused = nullptr);
// The prefix of a range: its text before the first "=" ("" without one).
std::string_view NamingRangePrefix(const NamingRange& range);
// The first range, in list order, whose circle holds (x, z) strictly; -1 when none.
int FindNamingRange(const std::vector<NamingRange>& ranges, double x, double z);

// "Popraw nazwy wg zasięgu nazewnictwa": switches and signal includes get their range's prefix (an
// old prefix beginning with a capital replaced), the "info" event names of tracks too.
NameCounts FixNamesByRanges(SymScenery& scenery, const std::vector<NamingRange>& ranges);
NameCounts FixNamesByRanges(const std::vector<SymTrack*>& tracks, const std::vector<SymInclude*>& includes,
                            const std::vector<NamingRange>& ranges);
std::string RangeNamesCaption(const NameCounts& counts);

// A cell code the per-cell save takes: exactly three letters A..Z.
bool ValidCellCode(std::string_view code);
// "scenery\vk" + code + "\T.SCM".
std::string CellSceneryFile(std::string_view code);
// "Zapis grupy torów": the active tracks of the group (mark 2) among the scenery file's own
// statements, with the includes bound to them, written whole into CellSceneryFile(code), its
// folder made. False with the reason in `message` (the file then as it was).
bool SaveGroupToCell(const SymScenery& scenery, std::string_view code, std::string& message);

}  // namespace viewer
