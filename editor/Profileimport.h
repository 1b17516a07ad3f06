#pragma once
// A railway line's official gradient profile brought to the shown gradeline, without the window:
// the profile table (a dBase table, "PL-PLK.DBF" in the GIS data folder) created, its lines
// listed, its sections compared with the gradeline's heights; and pasted lines of chainage and
// height set as breaks of the gradeline's cross sections. All on store::CurrentStore.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace editor::profile {

inline constexpr std::string_view kProfileTableName = "PL-PLK.DBF";
inline constexpr std::string_view kProfileTableFields =
    "N4OBSZAR,N4LINIA,C1TOR,N8.3KMPOCZ,N8.3KMKONC,N5.2POCHYL,C1RODZAJ,N1WIARYG,N4ROK,N8.3DLNIEPR,N6.2POCHOOO,"
    "N7.3POCHM,N7.3PUWGXP,N7.3PUWGYP,N7.3PUWGXK,N7.3PUWGYK,N11.6WGS84BP,N11.6WGS84LP,N11.6WGS84BK,"
    "N11.6WGS84LK,N7.3ZP,N7.3ZK,C50UWAGI";
// The area whose lines the table offers.
inline constexpr int kProfileArea = 51;

// The path of a table named by the user in the GIS data folder; "" for a name that is not a plain
// file name there (empty, a separator, a drive, "." or "..").
std::string ProfileTablePath(const std::string& gisFolder, std::string_view name);
// "Utwórz plik DBF": the empty table with the profile's fields.
bool CreateProfileTable(const std::string& path);
// The lines of the area as "LK" + number, each once, in table order; none for a missing table.
std::vector<std::string> ProfileTableLines(const std::string& path);
// The section's chainages of table record n (km); false without such a record.
bool ProfileSectionSpan(const std::string& path, int32_t record, double& fromKm, double& toKm);

// The first record of every gradeline chain of the store, with its name.
struct GradelineEntry {
  std::string name;  // GetObjectName
  uint32_t id = 0;
};
std::vector<GradelineEntry> GradelineStarts(store::BinManager& store);
// The first record of the chain a record's gradeline belongs to (stopping at a repeat).
store::VsfRecord* GradelineChainFirst(store::VsfRecord* r);
// The line a gradeline's name suggests: the name cut before the last ".", "/" or "_".
std::string LineTextOfGradeline(std::string_view name);

// Area and line of a line text ("LK" + number); 0 for anything else.
struct LineKey {
  int area = 0, line = 0;
};
LineKey ParseLineText(std::string_view text);

// One row of the comparison list, and the table record it shows (0: none).
struct ComparisonRow {
  std::string text;
  int32_t record = 0;
};
struct Comparison {
  std::vector<std::string> memo;  // "km,height" lines for the CSV page
  std::vector<ComparisonRow> rows;
};
// "Porównaj": the sections of the line and track (1 "Tor N", 2 "Tor P") within the gradeline's
// chainages, with the heights the gradeline has and the heights the profile gives from the first.
Comparison CompareWithTable(const std::string& path, store::VsfRecord* gradeline, LineKey key, int track,
                            double firstHeight);

// "Ustaw poprzeczki wg listy": the counts of the cross sections added, changed and unchanged.
struct ImportCounts {
  int added = 0, changed = 0, unchanged = 0;
};
ImportCounts ImportBreakHeights(store::BinManager& store, const std::vector<std::string>& lines);
std::string ImportCaption(const ImportCounts& counts);
// A pasted line read as chainage (mm) and height (store units); false for a line to skip.
bool ParseBreakLine(std::string_view line, int32_t& chainageMm, int32_t& height);

}  // namespace editor::profile
