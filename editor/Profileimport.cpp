/*
 * Compares a gradeline with the sections of a DBF table and writes break heights from text lines
 * into the store. CompareWithTable adds up the height differences of the matching table rows from
 * a given first height and sets the sums beside the stored heights. Its memo lines have the
 * "chainage,height" form that ParseBreakLine reads, so they can serve as input to
 * ImportBreakHeights. That function finds its gradeline by a flag bit on the cross sections and
 * not by an argument, so the bits must be set before the call.
 */
#include "editor/Profileimport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "common/Dbf.h"
#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Linkcopy.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor::profile {

namespace {

// The bit in a cross section's flags that makes ImportBreakHeights see it. The 0x48 written there
// contains it, so records stay visible to the next import.
constexpr int kProfileMark = 8;
constexpr std::string_view kBreakName = "załom"_cp;
constexpr std::string_view kAddedText = "Dodane: "_cp;
constexpr std::string_view kChangedText = ", zmienione: "_cp;
constexpr std::string_view kUnchangedText = ", bez zmian: "_cp;
constexpr std::string_view kPerMille = "‰"_cp;
constexpr std::string_view kUnknown = "???";

bool TableExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(plat::Root().ResolveUser(path), ec);
}

std::string Num(double v) { return plat::FormatFloat("0.###", v); }

// A chainage in km as millimetres, when it is a chainage a store can hold.
bool KmToMm(double km, int32_t& mm) {
  // The range is checked before the cast, because converting a double that does not fit an int is
  // undefined. The largest chainage is about 2147.48 km, and fractions of a millimetre are cut
  // off.
  const double v = km * 1000000.0;
  if (!std::isfinite(v) || v < 0 || v > double(INT32_MAX)) return false;
  mm = int32_t(v);
  return true;
}

// The gradeline's height at a chainage in metres; false where it has none.
bool HeightAt(VsfRecord* start, double km, double& metres) {
  int32_t mm;
  if (!KmToMm(km, mm)) return false;
  store::StorePoint p{};
  VsfRecord *next = nullptr, *previous = nullptr;
  if (!store::CrossSectionAtChainage(start, mm, p, &next, &previous, 1)) return false;
  metres = p.z / 8192.0;
  return true;
}

// Walks a chain from r by one end while the records pass `keep`, stopping at a repeat.
template <class Step, class Keep>
VsfRecord* WalkWhile(VsfRecord* r, Step step, Keep keep) {
  // `seen` starts with the first record, so in a ring the walk ends on the last record before the
  // start and does not run on.
  std::set<VsfRecord*> seen{r};
  for (VsfRecord* n = step(r); n && keep(n) && seen.insert(n).second; n = step(n)) r = n;
  return r;
}

}  // namespace

// The name is appended without a separator, so `gisFolder` has to end with one. Separators, a
// drive colon and the dot names are refused to keep the file in that folder. The empty result
// counts as no table in the functions that take a path.
std::string ProfileTablePath(const std::string& gisFolder, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return {};
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || c == '\0') return {};
  return gisFolder + std::string(name);
}

bool CreateProfileTable(const std::string& path) {
  if (path.empty()) return false;
  DBFile table;
  return table.Create(path, kProfileTableFields);
}

std::vector<std::string> ProfileTableLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!TableExists(path)) return lines;
  DBFile table;
  if (!table.Open(path, dbReadShared)) return lines;
  int64_t previous = -1;
  for (int32_t n = table.Go(1); !table.Eof() && !table.Failed(); n = table.Skip(1)) {
    (void)n;
    if (table.GetInteger("OBSZAR") != kProfileArea) continue;
    const int64_t line = table.GetInteger("LINIA");
    // Rows of one line usually follow each other, and this skips them cheaply; the search below
    // catches a line that turns up again later. The list keeps the order of first appearance.
    if (line == previous) continue;
    previous = line;
    const std::string text = "LK" + std::to_string(line);
    if (std::find(lines.begin(), lines.end(), text) == lines.end()) lines.push_back(text);
  }
  table.Close();
  return lines;
}

bool ProfileSectionSpan(const std::string& path, int32_t record, double& fromKm, double& toKm) {
  if (record <= 0 || !TableExists(path)) return false;
  DBFile table;
  if (!table.Open(path, dbReadShared)) return false;
  // Go must land on the very record asked for. Otherwise the two outputs keep what the caller had
  // in them.
  const bool found = table.Go(record) == record && !table.Eof();
  if (found) {
    fromKm = table.GetFloat("KMPOCZ");
    toKm = table.GetFloat("KMKONC");
  }
  table.Close();
  return found;
}

// Accepts a gradeline record or one whose name link leads to a gradeline; the result is null for
// anything else.
VsfRecord* GradelineChainFirst(VsfRecord* r) {
  if (r && !store::IsLevelLine(r)) r = store::NameRecordOf(r);
  if (!store::IsLevelLine(r)) return nullptr;
  return WalkWhile(r, store::NeighbourAtStart, store::IsLevelLine);
}

std::vector<GradelineEntry> GradelineStarts(store::BinManager& s) {
  store::CurrentStore = &s;
  std::vector<GradelineEntry> entries;
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r || r->count < 1 || !store::IsLevelLine(r)) continue;
    VsfRecord* before = store::NeighbourAtStart(r);
    // Only a record with no gradeline before it starts a chain, so each chain gives one entry. A
    // closed ring has no such record and is not listed.
    if (before && store::IsLevelLine(before)) continue;
    entries.push_back({store::GetObjectName(r), store::IdOfRecord(r)});
  }
  return entries;
}

std::string LineTextOfGradeline(std::string_view name) {
  // Cuts at the last of the three characters, so "LK008_2" gives "LK008" and "LK8/1.x" gives
  // "LK8/1".
  const size_t cut = name.find_last_of("./_");
  return std::string(cut == std::string_view::npos ? name : name.substr(0, cut));
}

LineKey ParseLineText(std::string_view text) {
  LineKey key;
  if (text.substr(0, 2) != "LK") return key;
  key.area = kProfileArea;
  long long line = 0;
  // At most four characters after "LK" are read. If they give no usable number the area is still
  // set but the line keeps its default.
  if (plat::StrictToInt(text.substr(2, 4), line) && line > 0 && line < 100000) key.line = int(line);
  return key;
}

Comparison CompareWithTable(const std::string& path, VsfRecord* g, LineKey key, int track,
                            double firstHeight) {
  Comparison out;
  if (!store::IsLevelLine(g)) return out;
  // The start record: the one whose name link is its own first cross section.
  VsfRecord* start = g;
  VsfRecord* n = store::NameRecordOf(g);
  if (!n || !store::IsCrossSection(n) || store::NameRecordOf(n) != g) {
    VsfRecord* next = store::NeighbourAtEnd(g);
    if (store::IsLevelLine(next)) start = next;
  }
  VsfRecord* last = WalkWhile(g, store::NeighbourAtEnd, store::IsLevelLine);
  if (!TableExists(path) || key.area == 0 || key.line == 0) return out;
  DBFile table;
  if (!table.Open(path, dbReadShared)) return out;

  const double startMm = start->value;
  // The word at 96 of the last record is read as a signed chainage in millimetres; sections
  // reaching beyond it are left out.
  const double endMm = int32_t(last->word96);
  // This cursor is not reset between table rows, so a cross section is used up by the first
  // accepted section whose end reaches it. The rows are therefore expected in rising chainage.
  VsfRecord* c = store::NameRecordOf(start);
  std::set<VsfRecord*> seen;
  double h = firstHeight;
  double lastEnd = 0;
  bool anyEnd = false;
  for (table.Go(1); !table.Eof() && !table.Failed(); table.Skip(1)) {
    if (table.GetInteger("OBSZAR") != key.area || table.GetInteger("LINIA") != key.line ||
        table.GetInteger("TOR") != track)
      continue;
    const double a = table.GetFloat("KMPOCZ"), b = table.GetFloat("KMKONC");
    lastEnd = b, anyEnd = true;
    // Damaged chainages (not numbers, beyond any store, ending before they start) are no section
    // of this gradeline.
    if (!std::isfinite(a) || !std::isfinite(b) || !(a >= 0) || b < a || a * 1e6 < startMm || b * 1e6 > endMm)
      continue;
    // `h` carries the table's height from section to section. From 100 with differences of 2 and
    // -0.5 the sections start at 100 and 102, and the closing row shows 101.5. Rows skipped above
    // do not change it.
    const double hw = h, dh = table.GetFloat("POCHM");
    h = hw + dh;
    const double s = table.GetFloat("POCHOOO");
    double hn = 0;
    const bool known = HeightAt(start, a, hn);
    out.memo.push_back(Num(a) + "," + Num(hw));
    std::string row = Num(a) + "\t" + (known ? Num(hn) : std::string(kUnknown)) + "\t" + Num(hw) + "\t" +
                      (known ? Num(hn - hw) : std::string(kUnknown)) + "\t" + Num(b - a) + "\t" + Num(dh) +
                      "\t" + plat::FormatFloat("0.##", s) + std::string(kPerMille) + "\t";
    // The record number lets the row be looked up again with ProfileSectionSpan. The other kinds
    // of row carry 0, which that function refuses.
    out.rows.push_back({row, table.RecNo()});
    // The cross sections of the section with a height noted in their names.
    while (c && store::IsCrossSection(c) && c->value <= b * 1e6 && seen.insert(c).second) {
      const std::string name = store::IsCrossSectionHalf(c) ? store::GetObjectName(c) : std::string();
      if (const size_t at = name.find(";Z="); at != std::string::npos) {
        std::string_view rest = std::string_view(name).substr(at + 3);
        // The number ends at the next ';' or '/', so "a;Z=101.5;b" gives "101.5". With neither
        // present the rest of the name is taken.
        rest = rest.substr(0, rest.find_first_of(";/"));
        const double z = TextToFloat(rest);
        const double d = c->value * 1e-6 - a;
        // Per mille times kilometres gives metres: 5 over 0.4 km is 2 m, so a section starting at
        // 100 has 102 there.
        const double he = s * d + hw;
        out.rows.push_back({Num(c->value * 1e-6) + "\t" + Num(z) + "\t" + Num(he) + "\t" + Num(z - he) +
                                "\t" + Num(d) + "\t" + Num(s * d) + "\t\t",
                            0});
      }
      c = store::NeighbourAtEnd(c);
    }
  }
  // The end of the last matching row has no row of its own, so it is added here with the final
  // sum. It is left out if nothing was listed or it lies beyond the gradeline.
  if (anyEnd && !out.rows.empty() && std::isfinite(lastEnd) && lastEnd * 1e6 <= endMm) {
    double hn = 0;
    const bool known = HeightAt(start, lastEnd, hn);
    out.memo.push_back(Num(lastEnd) + "," + Num(h));
    out.rows.push_back({Num(lastEnd) + "\t" + (known ? Num(hn) : std::string(kUnknown)) + "\t" + Num(h) +
                            "\t" + (known ? Num(hn - h) : std::string(kUnknown)) + "\t\t\t\t",
                        0});
  }
  table.Close();
  return out;
}

bool ParseBreakLine(std::string_view line, int32_t& chainageMm, int32_t& height) {
  // A comma separates only when the line has neither ';' nor tab, so decimal commas do not split
  // such lines. "1.5;101.25" gives 1500000 mm and 829440 units.
  size_t at = line.find(';');
  if (at == std::string_view::npos) at = line.find('\t');
  if (at == std::string_view::npos) at = line.find(',');
  if (at == std::string_view::npos) return false;
  const double km = TextToFloat(line.substr(0, at));
  const double metres = TextToFloat(line.substr(at + 1));
  const double mm = km * 1000000.0, units = metres * 8192.0;
  // Numbers no store can hold are no break of the gradeline.
  if (!std::isfinite(mm) || !std::isfinite(units) || std::fabs(mm) > INT32_MAX || units > INT32_MAX)
    return false;
  chainageMm = store::RoundToInt(mm);
  height = store::RoundToInt(units);
  // A gradeline has no chainage before its start.
  return height > 0 && chainageMm >= 0;
}

ImportCounts ImportBreakHeights(store::BinManager& s, const std::vector<std::string>& lines) {
  store::CurrentStore = &s;
  ImportCounts counts;
  // The shown gradeline's cross sections in slot order; new breaks join at the end.
  std::vector<VsfRecord*> shown;
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (store::IsCrossSection(r) && r->count >= 1 && (r->flags & kProfileMark)) shown.push_back(r);
  }
  for (const std::string& line : lines) {
    int32_t chainage = 0, z = 0;
    if (!ParseBreakLine(line, chainage, z)) continue;
    if (shown.empty()) break;
    VsfRecord* target = nullptr;
    // The chainage must match to the millimetre, and the lowest slot wins among equals. Breaks
    // added earlier in this call are searched too, so a repeated chainage does not create a second
    // record.
    for (VsfRecord* r : shown)
      if (r->value == chainage) {
        target = r;
        break;
      }
    if (!target) {
      // The last cross section serves as the pattern: the new one takes over its name link and
      // with it the same gradeline.
      VsfRecord* lastSeen = shown.back();
      VsfRecord* k = s.Allocate(0x72A0, 1, false);
      k->nameLink = store::CopiedWord(s, lastSeen, 4, nullptr);
      k->value = chainage;
      k->SetU16At(72, 1000);
      store::SetObjectText(k, kBreakName);
      k->flags = 0x48;
      // On the gradeline at its chainage, across it as the other cross sections stand.
      store::StorePoint centre = lastSeen->Control2();
      double heading = 0;
      if (VsfRecord* g = store::RecordById(k->nameLink); store::IsLevelLine(g))
        store::PointAtChainage(g, chainage, centre, heading);
      // A quarter turn to the right of the heading. With heading 0 the direction is towards
      // smaller y, so End2 lies 4 m to the right of the centre and End1 4 m to the left.
      const double across = heading - 3.14159265358979323846 / 2;
      const int32_t reach = 4 * 8192;
      k->Control1() = centre;
      k->Control2() = centre;
      k->End1() = store::MakePoint(store::RoundToInt(centre.x - reach * std::cos(across)),
                                   store::RoundToInt(centre.y - reach * std::sin(across)), centre.z);
      k->End2() = store::MakePoint(store::RoundToInt(centre.x + reach * std::cos(across)),
                                   store::RoundToInt(centre.y + reach * std::sin(across)), centre.z);
      k->angle = float(across);
      store::LinkIntoChain(k, nullptr);
      shown.push_back(k);
      target = k;
      ++counts.added;
      --counts.changed;
    }
    // The flags are replaced as a whole, so other bits are lost, while the kind only gains 0x80.
    // Both happen even when the height is already right.
    target->flags = 0x48;
    target->kind = uint16_t(target->kind | 0x80);
    if (target->Control2().z == z) {
      ++counts.unchanged;
    } else {
      target->Control2().z = z;
      ++counts.changed;
    }
  }
  return counts;
}

std::string ImportCaption(const ImportCounts& c) {
  return std::string(kAddedText) + std::to_string(c.added) + std::string(kChangedText) +
         std::to_string(c.changed) + std::string(kUnchangedText) + std::to_string(c.unchanged);
}

}  // namespace editor::profile
