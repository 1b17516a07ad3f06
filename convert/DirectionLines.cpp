/*
 * Exchanges direction lines and cell codes as comma-separated text, "K" and "C" lines, between a
 * store and other programs. FindDirectionLines collects the lines of a store and
 * DirectionLinesText writes them; in return SortFetchedExchange filters received text and
 * ReadDirectionLines puts it into a store, both judging a line by ValidFields. Squares are named
 * by one code, built in SquareCode and checked in GridCode, and K offsets count from the corner of
 * that square. Two further passes over the slots copy out additions and hand signals on to
 * adjoining segments. Functions that assign the global store::CurrentStore open a
 * CurrentStoreScope first.
 */
#include "convert/DirectionLines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Texts.h"

namespace convert {

using store::VsfRecord;

namespace {

constexpr int kDirectionLayer = 0x70;
constexpr int kSquares = store::CellFile::kSide;
// Lines longer than this are no exchange lines (a K line is well under 200 characters); reading
// one whole field list out of a damaged megabyte line is not worth its time.
constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxNameBytes = 64;
// A point of a K line lies near its square: farther than this it is damaged, and far values would
// overflow the store's 32-bit coordinates.
constexpr double kMaxMetresFromCorner = 10000.0;

std::string TrimmedSystem(std::string_view system) {
  // Cuts at the first NUL, if there is one, and then drops the padding blanks.
  std::string s(system.substr(0, system.find('\0')));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool IsDirectionLine(const VsfRecord* r) { return r && r->count >= 1 && r->Layer() == kDirectionLayer; }

bool PlainSystemName(std::string_view s) {
  // With at most 8 letters, digits, '_' or '-', the name can stand in a line without quotes.
  if (s.empty() || s.size() > 8) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

bool PlainName(std::string_view s) {
  if (s.size() > kMaxNameBytes) return false;
  // Bytes from 0x80 up pass, so accented letters of a single-byte code page are accepted. An empty
  // name passes too.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F || c == '"') return false;
  return true;
}

// A square code on the 1000 x 1000 km grid: col * 100000 + row * 10.
bool GridCode(const std::string& field, long long& code) {
  if (!plat::StrictToInt(field, code) || code < 0) return false;
  // A code with a last digit or a row past the grid names no square: its corner would lie off it.
  const long long column = code / 100000, row = (code % 100000) / 10;
  // 5001230 is column 50, row 123. 5010000 is refused because its remainder 10000 gives row 1000,
  // and 5001235 because of its last digit.
  return code % 10 == 0 && column < kSquares && row < kSquares;
}

bool Number(const std::string& field, double& value, double limit) {
  return plat::StrictToDouble(field, value) && std::isfinite(value) && std::fabs(value) <= limit;
}

bool ThreeLetters(std::string_view s) {
  return s.size() == 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool ValidFields(const std::vector<std::string>& f) {
  if (f.empty()) return false;
  long long code = 0;
  double v = 0;
  // A C line holds the system, the square, a three-letter code and optionally a name.
  if (f[0] == "C") {
    return f.size() >= 4 && f.size() <= 5 && PlainSystemName(f[1]) && GridCode(f[2], code) &&
           ThreeLetters(f[3]) && (f.size() < 5 || PlainName(f[4]));
  }
  // A K line holds the system, the square, the angle in degrees, x and y of both ends in metres
  // from the square's corner, and optionally a name.
  if (f[0] != "K" || f.size() < 8 || f.size() > 9 || !PlainSystemName(f[1]) || !GridCode(f[2], code))
    return false;
  if (!Number(f[3], v, 180.0)) return false;
  double p[4];
  for (int i = 0; i < 4; ++i)
    if (!Number(f[size_t(4 + i)], p[i], kMaxMetresFromCorner)) return false;
  // A line without length has no direction.
  if (std::fabs(p[0] - p[2]) < 0.001 && std::fabs(p[1] - p[3]) < 0.001) return false;
  return f.size() < 9 || PlainName(f[8]);
}

std::string QuotedWhenNeeded(std::string name) {
  // Keeps a written name acceptable to PlainName: an inner quote would end the field early, and a
  // control character or a name over 64 bytes would get the whole line refused on reading.
  for (char& c : name)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) c = '\'';
  if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
  if (name.find_first_of(", ") != std::string::npos) return "\"" + name + "\"";
  return name;
}

}  // namespace

int64_t SquareCode(double x, double y, int originEastKm, int originNorthKm) {
  // Rounding down keeps squares apart on both sides of zero; plain truncation would put -0.5 km
  // and 0.5 km into the same one. With origins 500 and 100, x = -0.5 km and y = 2.3 km give column
  // 499, row 102 and the code 49901020.
  const int64_t column = int64_t(std::floor(x / kUnitsPerKm)) + originEastKm;
  const int64_t row = int64_t(std::floor(y / kUnitsPerKm)) + originNorthKm;
  return column * 100000 + row * 10;
}

std::vector<GuideLine> FindDirectionLines(const store::BinManager& store, int originEastKm, int originNorthKm,
                                          bool all) {
  std::vector<GuideLine> out;
  for (int i = 1; i < store.SlotCount(); ++i) {
    VsfRecord* r = store.SlotAt(i);
    if (!IsDirectionLine(r)) continue;
    GuideLine g;
    g.record = r;
    g.x1 = r->End1().x, g.y1 = r->End1().y, g.x2 = r->End2().x, g.y2 = r->End2().y;
    // A line and its reverse count as one direction, so the angle is brought into 0 to 180
    // degrees. From (0,0) to (1,-1) it is -45, which becomes 135 with the ends swapped to match.
    double a = std::atan2(g.y2 - g.y1, g.x2 - g.x1);
    if (a < 0) {
      a += std::numbers::pi;
      std::swap(g.x1, g.x2);
      std::swap(g.y1, g.y2);
    }
    g.angle = a * 180.0 / std::numbers::pi;
    // Taken after the swap, so code1 belongs to the end that is now first. column1 and row1 name
    // the same square without the origin, which is what DirectionLinesText needs for offsets
    // within the store.
    g.code1 = SquareCode(g.x1, g.y1, originEastKm, originNorthKm);
    g.code2 = SquareCode(g.x2, g.y2, originEastKm, originNorthKm);
    g.column1 = int(std::floor(g.x1 / kUnitsPerKm));
    g.row1 = int(std::floor(g.y1 / kUnitsPerKm));
    // A line with both ends in one square is left out unless `all` is set.
    if (g.code1 == g.code2 && !all) continue;
    out.push_back(g);
  }
  return out;
}

std::string GuideItemText(const GuideLine& line) {
  return std::to_string(line.code1) + plat::FormatFloat("\t0.0", line.angle);
}

std::string DirectionLinesText(const store::BinManager& store, const std::vector<GuideLine>& lines,
                               std::string_view system) {
  store::CurrentStoreScope scope;
  store::CurrentStore = const_cast<store::BinManager*>(&store);
  const std::string name = TrimmedSystem(system);
  std::string text;
  for (const GuideLine& g : lines) {
    // Both ends are measured from the square of the first one, so the second may lie outside 0 to
    // 1000. With x1 at 2300 m and x2 at 1900 m the corner is 2000 and the offsets are 300 and
    // -100.
    const double cornerX = g.column1 * 1000.0, cornerY = g.row1 * 1000.0;
    text += "K," + name + "," + std::to_string(g.code1) + "," + plat::FormatFloat("0.0", g.angle);
    for (double v : {g.x1 / store::kUnitsPerMetre - cornerX, g.y1 / store::kUnitsPerMetre - cornerY,
                     g.x2 / store::kUnitsPerMetre - cornerX, g.y2 / store::kUnitsPerMetre - cornerY})
      text += "," + plat::FloatToStr(v);
    text += "," + QuotedWhenNeeded(store::GetObjectName(g.record)) + "\r\n";
  }
  return text;
}

std::string CellLinesText(const store::CellFile& cells, int id, std::string_view system) {
  const std::string head = "C," + TrimmedSystem(system) + ",";
  const std::string tail = ",\"" + QuotedWhenNeeded(cells.NameOfId(id)) + "\"\r\n";
  std::string text;
  if (id <= 0) return text;
  for (int column = 0; column < kSquares; ++column)
    for (int row = 0; row < kSquares; ++row)
      if (cells.IdAt(column, row) == id)
        text += head + std::to_string(column * 100000 + row * 10) + "," + cells.CodeAt(column, row) + tail;
  return text;
}

ReadWindow WindowAround(const VsfRecord* selection) {
  ReadWindow w;
  if (selection && store::IsSceneryObject(selection)) {
    // The window's south-west corner lies 8 km west and south of the selected object. Without such
    // a selection the defaults of ReadWindow stay.
    w.west = selection->points[1].x / store::kUnitsPerMetre - 8000;
    w.south = selection->points[1].y / store::kUnitsPerMetre - 8000;
  }
  return w;
}

bool ValidExchangeLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() > kMaxLineBytes) return false;
  return ValidFields(SplitCommaText(std::string(line)));
}

FetchedExchange SortFetchedExchange(std::string_view text) {
  FetchedExchange out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // A last line without a line feed is never kept, even when it looks valid: a number broken off
    // in the middle, such as 12 from 123.4, would still pass the checks.
    if (!ended) {
      out.cut = true;
      out.cutLine = std::string(line.substr(0, 80));
      for (char& c : out.cutLine)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    } else if (ValidExchangeLine(line)) {
      out.kept.append(line).append("\r\n");
      ++out.keptLines;
    } else {
      // Blank lines were skipped above, so they are not counted here.
      ++out.dropped;
    }
  }
  return out;
}

DirectionReadResult ReadDirectionLines(store::BinManager& store, std::string_view text,
                                       store::CellFile* cells, const ReadWindow& window, int32_t originEastM,
                                       int32_t originNorthM, std::string_view system) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &store;
  DirectionReadResult result;
  const std::string ownSystem = TrimmedSystem(system);
  std::string previousCode;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() > kMaxLineBytes) {
      ++result.rejected;
      continue;
    }
    const std::vector<std::string> f = SplitCommaText(std::string(line));
    if (!ValidFields(f)) {
      ++result.rejected;
      continue;
    }
    // ValidFields has already accepted this field as a grid code, and the conversions below rely
    // on that check in the same way.
    const long long code = std::stoll(f[2]);
    const int column = int(code / 100000), row = int((code % 10000) / 10);
    if (f[0] == "C") {
      if (!cells) {
        ++result.rejected;
        continue;
      }
      // Runs once for each unbroken run of lines with the same code, and the name comes from the
      // first line of the run. The lines of a code must stand together: after A, B, A the second
      // run calls ClearCode for A again, after the first run has set its squares.
      if (f[3] != previousCode) {
        cells->ClearCode(f[3]);
        previousCode = f[3];
        if (f.size() >= 5) cells->SetNameOfCode(f[3], f[4]);
      }
      cells->SetCodeAt(column, row, f[3]);
      ++result.cellLines;
      result.cellsChanged = true;
      continue;
    }
    // Lines of another coordinate system would land in the wrong place.
    if (!ownSystem.empty() && f[1] != ownSystem) {
      ++result.otherSystem;
      continue;
    }
    // Gives the square's corner in metres relative to the store's origin. For 5001230, 500 * 100
    // is 50000 m east and 1230 * 100 is 123000 m north, before the origin is subtracted.
    const double cornerX = double(code / 10000) * 100 - originEastM;
    const double cornerY = double(code % 10000) * 100 - originNorthM;
    // Only the corner of the square is tested, edges included; the ends of the line may lie beyond
    // the window.
    if (cornerX < window.west || cornerX > window.west + window.size || cornerY < window.south ||
        cornerY > window.south + window.size) {
      ++result.outside;
      continue;
    }
    auto units = [](double metres) { return int32_t(std::lround(metres * store::kUnitsPerMetre)); };
    double v[4];
    for (int i = 0; i < 4; ++i) plat::StrictToDouble(f[size_t(4 + i)], v[i]);
    const store::StorePoint a = store::MakePoint(units(v[0] + cornerX), units(v[1] + cornerY));
    const store::StorePoint b = store::MakePoint(units(v[2] + cornerX), units(v[3] + cornerY));
    // Ends a little over a millimetre apart pass ValidFields but can still round to the same store
    // units.
    if (a.x == b.x && a.y == b.y) {
      ++result.rejected;
      continue;
    }
    // Collects each id once, for lines already present as well as for added ones, so the result
    // names the records that stand for the text.
    auto listed = [&result](const VsfRecord* r) {
      const uint32_t id = store::IdOfRecord(r);
      if (std::find(result.lineIds.begin(), result.lineIds.end(), id) == result.lineIds.end())
        result.lineIds.push_back(id);
    };
    // A line counts as present when both its ends lie within 8192 store units of an existing
    // line's ends, in either order. Lines added earlier in this call are searched as well, so a
    // repeated line is stored once.
    const VsfRecord* duplicate = nullptr;
    for (int i = 1; i < store.SlotCount() && !duplicate; ++i) {
      VsfRecord* r = store.SlotAt(i);
      if (!r || r->kind == store::kKindFree || r->Layer() != kDirectionLayer) continue;
      auto near = [](const store::StorePoint& p, const store::StorePoint& q) {
        return store::PointDistance2D(p, q) <= 8192;
      };
      if ((near(r->End1(), a) && near(r->End2(), b)) || (near(r->End1(), b) && near(r->End2(), a))) duplicate = r;
    }
    if (duplicate) {
      ++result.duplicates;
      listed(duplicate);
      continue;
    }
    VsfRecord* r = store.Allocate(0x7000, 1, false);
    r->End1() = a;
    r->End2() = b;
    store::RecomputeSegment(r);
    store::StoreOffsetAndAngle(r);
    r->kind = uint16_t(r->kind | 0x80);
    // A line without a name is called after its square and angle fields: "5001230" and "45.0" give
    // "5001230_45.0°". The angle is used for nothing else here; the position comes from the two
    // ends.
    store::SetObjectText(r, f.size() >= 9 && !f[8].empty() ? f[8] : f[2] + "_" + f[3] + std::string("°"_cp));
    ++result.added;
    listed(r);
  }
  return result;
}

std::string AdditionsBytes(const store::BinManager& store, int* count) {
  std::string bytes;
  int n = 0;
  for (int i = 1; i < store.SlotCount(); ++i) {
    const VsfRecord* r = store.SlotAt(i);
    if (!r || r->count != 1 || r->Group() != 2) continue;
    // The last mask ignores two bits of the high byte, so it covers 0x2C72, 0x2D72, 0x2E72 and
    // 0x2F72.
    const uint16_t k = r->kind;
    // Texts, settings of the store and template sets belong to the store they were made in.
    if (k == 0x2020 || k == 0x2120 || (k >= 0x2280 && k <= 0x228F) || (k & 0xFCFF) == 0x2C72) continue;
    // Clearing the low five bits tests blocks of 32 kinds, for example 0x2B40 to 0x2B5F.
    const uint16_t k5 = k & 0xFFE0;
    if (k5 == 0x2B40 || k5 == 0x2E40 || k5 == 0x2F40) continue;
    // The links refer to records of this store and would mean nothing in another one, so they are
    // cleared in a copy and the store itself stays as it is.
    VsfRecord copy = *r;
    copy.nameLink = 0;
    copy.end1Link = 0;
    copy.end2Link = 0;
    bytes.append(reinterpret_cast<const char*>(copy.Bytes()), store::kSlotBytes);
    ++n;
  }
  if (count) *count = n;
  return bytes;
}

int CloseSignals(store::BinManager& store) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &store;
  int filled = 0;
  // The signal that guards the neighbour's end touching this segment, when it closes (a stop or
  // an automatic block signal) and was not itself passed on by this generator.
  auto candidate = [&](VsfRecord* self, VsfRecord* neighbour, uint32_t linkToNeighbour) -> VsfRecord* {
    if (!neighbour || neighbour == self) return nullptr;
    // The low bit of the link tells which end of the neighbour touches this segment, and so which
    // of its two signal fields applies.
    const uint32_t link = (linkToNeighbour & 1) ? neighbour->word100 : neighbour->word96;
    if (link & 1) return nullptr;
    VsfRecord* signal = store::RecordById(link);
    // The mask requires a kind with the top digit 9 and both bits 0x0001 and 0x0004 set; the other
    // bits are free.
    if (!signal || signal == self || (signal->kind & 0xF005) != 0x9005) return nullptr;
    return signal;
  };
  for (int i = 1; i < store.SlotCount(); ++i) {
    VsfRecord* r = store.SlotAt(i);
    if (!r || !store::IsPathSegment(r)) continue;
    if (r->word96 == 0 || !store::RecordById(r->word96)) {
      if (VsfRecord* s = candidate(r, store::NeighbourAtStart(r), r->end1Link)) {
        // The added 1 marks the reference as passed on. The low-bit test in candidate refuses such
        // references, so a signal reaches the adjoining segment but does not travel on along the
        // track as the loop proceeds.
        r->word96 = store::IdOfRecord(s) + 1;
        ++filled;
      }
    }
    if (!store::RecordById(r->word100)) {
      if (VsfRecord* s = candidate(r, store::NeighbourAtEnd(r), r->end2Link)) {
        r->word100 = store::IdOfRecord(s) + 1;
        ++filled;
      }
    }
  }
  return filled;
}

}  // namespace convert
