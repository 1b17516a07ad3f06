#pragma once
// The exchange of direction lines and cells between stores of neighbouring areas through
// "KIERUNK.CSV", the texture and include entries dumped to "DODATKI.ADD", and the signal closing
// of track ends. Plain functions on a store; the export dialog (Fexport) calls them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class BinManager;
class CellFile;
struct VsfRecord;
}  // namespace store

namespace convert {

inline constexpr double kUnitsPerKm = 8192000.0;

// One direction line as written: oriented so that its angle lies in 0..180 degrees.
struct GuideLine {
  store::VsfRecord* record = nullptr;
  int64_t code1 = 0, code2 = 0;           // km-square codes of point 1 and point 2
  double angle = 0;                       // degrees
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // store units
  int column1 = 0, row1 = 0;              // the store-relative km of point 1
};

// The km-square code of a point (store units) of a store whose origin is at the given km.
int64_t SquareCode(double x, double y, int originEastKm, int originNorthKm);
// The direction lines of the store (layer 0x70), in slot order; lines inside one km square only
// with `all`.
std::vector<GuideLine> FindDirectionLines(const store::BinManager& store, int originEastKm, int originNorthKm,
                                          bool all);
// The list text of a line: its code, a tab and the angle with one decimal.
std::string GuideItemText(const GuideLine& line);
// The K lines of the lines ("\r\n" after each).
std::string DirectionLinesText(const store::BinManager& store, const std::vector<GuideLine>& lines,
                               std::string_view system);
// The C lines of every square of the cell id.
std::string CellLinesText(const store::CellFile& cells, int id, std::string_view system);

// Where read lines are taken: the square corner of a K line must lie inside (store-relative
// metres, edges included).
struct ReadWindow {
  double west = -8000, south = -8000, size = 16000;
};
// The window around a chosen object (its second point), else around the store's origin.
ReadWindow WindowAround(const store::VsfRecord* selection);

struct DirectionReadResult {
  int added = 0;
  int duplicates = 0;
  int outside = 0;      // K lines whose square lies outside the window or the grid
  int otherSystem = 0;  // K lines of another coordinate system
  int rejected = 0;     // lines too short, of an unknown kind, or with fields that do not read
  int cellLines = 0;    // C lines taken into the cell map
  bool cellsChanged = false;
  // The records of the K lines read, added or found as duplicates, each once, in the file's order.
  std::vector<uint32_t> lineIds;
};
// Reads the text of a "KIERUNK.CSV": direction lines become new records of the store, C lines
// change the cell map (when there is one). Damaged lines are counted and skipped.
DirectionReadResult ReadDirectionLines(store::BinManager& store, std::string_view text,
                                       store::CellFile* cells, const ReadWindow& window, int32_t originEastM,
                                       int32_t originNorthM, std::string_view system);
// Whether a downloaded line is fit to be kept: every field as the format has it.
bool ValidExchangeLine(std::string_view line);

// A fetched "KIERUNK.CSV" sorted before it may replace the file: the lines fit to be kept (each
// ended "\r\n"), how many lines were not, and the last line when the text ends inside it (no line
// end: the transfer was cut, and a number cut short may still read as one), which is never kept.
struct FetchedExchange {
  std::string kept;
  int keptLines = 0;
  int dropped = 0;
  bool cut = false;
  std::string cutLine;  // the cut line's first 80 bytes, control characters as '?'
};
FetchedExchange SortFetchedExchange(std::string_view text);

// The store's one-slot name records that another VSF file can take: the bytes of "DODATKI.ADD".
std::string AdditionsBytes(const store::BinManager& store, int* count = nullptr);

// Fills the signal links of the track ends next to a stop or block signal; the number filled.
int CloseSignals(store::BinManager& store);

}  // namespace convert
