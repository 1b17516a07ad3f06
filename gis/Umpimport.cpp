/*
 * Turns the polylines and polygons of a text map into chains of path segments in the store.
 * ImportUmpPolylines reads the file line by line and carries the section, the label and the shared
 * name record from one line to the next, so a "Type=" line has to come before the "Label=" and
 * "Data0=" lines it governs. The section picks the settings, which decide layer, sizes and
 * textures; each "Data0=" line then becomes a chain of its own, from geographic points through
 * plane metres to store units. An error ends the run at once, and segments already made stay in
 * the store.
 */
#include "gis/Umpimport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "common/Puwg.h"
#include "gis/Textlines.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/Reshape.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

namespace gis {

using store::StorePoint;
using store::VsfRecord;

namespace {

// A "Data0=" line holds a whole road's points.
constexpr size_t kUmpLineLimit = size_t(64) << 20;
constexpr int32_t kLinkReach = 8192;       // ends closer than 1 m in x and y are joined
constexpr int32_t kShortSegment = 245760;  // 30 m: re-fitted to its neighbours
constexpr int kFirstPathLayer = 0x40, kLastPathLayer = 0x6F;

// The keys of a new section, in the order the user finds them.
const std::pair<const char*, const char*> kTemplate[] = {
    {"opis", "????"},   {"tracktype", "?"}, {"trackcode", "0x00"}, {"width", "1.435"},
    {"side", "0.9"},    {"slope", "0.9"},   {"height", "0.6"},     {"velocity", "50"},
};

// One settings section, sizes in metres. A non-empty error leaves the fields after the failing one
// at their defaults and stops the import at the first "Data0=" line that uses the section.
struct TypeSettings {
  bool railway = false;
  long long trackcode = 0;
  double width = 1.435, side = 0.9, slope = 0.9, height = 0.6;
  int velocity = 50;
  std::string tex1, tex2;
  std::string error;  // a value that is no number, or one the record cannot hold
};

// A missing "tracktype" means a railway, but the "?" of a fresh template does not.
TypeSettings ReadTypeSettings(const plat::IniFile& ini, const std::string& section) {
  TypeSettings t;
  t.railway = ini.ReadString(section, "tracktype", "rail") == "rail";
  t.trackcode = ini.ReadInteger(section, "trackcode", 0);
  const struct {
    const char* key;
    const char* def;
    double* value;
  } metres[] = {{"width", "1.435", &t.width},
                {"side", "0.9", &t.side},
                {"slope", "0.9", &t.slope},
                {"height", "0.6", &t.height}};
  for (const auto& m : metres) {
    // The upper limit is what 16 bits hold: 65.535 m is 65535 mm. The negated range test also
    // turns away a NaN.
    const std::string text = ini.ReadString(section, m.key, m.def);
    // Stored in millimetres in 16-bit words.
    if (!plat::StrictToDouble(text, *m.value) || !(*m.value >= 0 && *m.value <= 65.535)) {
      t.error = "[" + section + "] \"" + m.key + "\" = \"" + text +
                std::string("\": oczekiwana liczba od 0 do 65.535 (metry)"_cp);
      return t;
    }
  }
  const long long v = ini.ReadInteger(section, "velocity", 50);
  // Clamped while still a long long, so a huge number cannot wrap when narrowed to int.
  t.velocity = int(std::clamp(v, 0LL, 1000LL));
  t.tex1 = ini.ReadString(section, "tex1", "");
  t.tex2 = ini.ReadString(section, "tex2", "");
  return t;
}

// Rounds to the nearest, 1.435 giving 1435 even if the product falls just short. The argument must
// lie in 0 to 65.535, as ReadTypeSettings ensures, or the cast has no defined result.
uint16_t Millimetres(double metres) { return uint16_t(std::floor(metres * 1000 + 0.5)); }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Gives nothing for a NaN or a distance beyond int32_t, tested before the cast because converting
// such a double is undefined. At the 8192 units per metre that kLinkReach implies, the reach is
// about 262 km either way.
std::optional<int32_t> Units(double metres) {
  const double v = std::floor(metres * store::kUnitsPerMetre + 0.5);
  if (!(v >= double(std::numeric_limits<int32_t>::min()) && v <= double(std::numeric_limits<int32_t>::max())))
    return std::nullopt;
  return int32_t(v);
}

// What RecomputeSegment makes of a new segment without a base (a straight, control points at the
// thirds), without the ellipsoidal length it would compute: the import stores the planar one.
void MakeStraight(VsfRecord* r) {
  if (r->baseLink != 0 || r->radiusCode != 0 || r->Layer() == 0x48) {
    store::RecomputeSegment(r);
  } else {
    r->kind = uint16_t((r->kind & ~7) | 1);
    const StorePoint &e1 = r->End1(), &e2 = r->End2();
    // The sum is taken in double, so doubling a large coordinate cannot overflow. Ends at 0 and
    // 300 give control points at 100 and 200.
    auto third = [](int32_t a, int32_t b) { return store::RoundToInt((2.0 * a + double(b)) / 3); };
    r->Control1() = store::MakePoint(third(e1.x, e2.x), third(e1.y, e2.y), third(e1.z, e2.z));
    r->Control2() = store::MakePoint(third(e2.x, e1.x), third(e2.y, e1.y), third(e2.z, e1.z));
  }
  // Set last, so that the planar length also replaces whatever RecomputeSegment stored.
  r->length = store::PointDistance2D(r->End1(), r->End2());
}

std::string LineText(int64_t line) { return std::string("Wiersz "_cp) + std::to_string(line) + ": "; }

}  // namespace

// Takes the whole line, so "Type=0x1" names the section "POLYLINE.Type=0x1". A "]" or a control
// character would break the section's header line; the empty result makes the import pass over the
// "Data0=" lines that follow.
std::string UmpSectionOf(std::string_view typeLine) {
  for (char c : typeLine)
    if (c == ']' || static_cast<unsigned char>(c) < 0x20) return {};
  return "POLYLINE." + std::string(typeLine);
}

std::string UmpLabelOf(std::string_view rest) {
  std::string label(rest);
  // A leading "~" word is a code and is dropped up to the first space: "~[0x04] Main Road" becomes
  // "Main_Road". The space added first makes sure one is found, so a label that is nothing but a
  // code ends up empty.
  if (!label.empty() && label[0] == '~') {
    label += ' ';
    label.erase(0, label.find(' ') + 1);
    label = std::string(TrimText(label));
  }
  for (char& c : label)
    if (c == ' ') c = '_';
  return label;
}

// Takes one pair off the front of the text. False with bad unset means the text is used up; false
// with bad set means a malformed pair, and the text is then left as it was.
bool NextUmpPair(std::string_view& text, double& latitude, double& longitude, bool& bad) {
  bad = false;
  if (text.empty()) return false;
  // "(lat,lon)" and one separator: the first number from the second character to the ",", the
  // second up to the ")".
  const size_t comma = text.find(',');
  const size_t close = comma == std::string_view::npos ? comma : text.find(')', comma);
  if (close == std::string_view::npos) {
    bad = true;
    return false;
  }
  // A comma in first place gives an empty number instead of a length that wraps round.
  const std::string_view first = text.substr(1, comma > 0 ? comma - 1 : 0);
  const std::string_view second = text.substr(comma + 1, close - comma - 1);
  if (!plat::StrictToDouble(first, latitude) || !plat::StrictToDouble(second, longitude) ||
      !std::isfinite(latitude) || !std::isfinite(longitude)) {
    bad = true;
    return false;
  }
  // For "(52.1,21.0),(52.2,21.1)" the bracket closes at 10, so 12 characters go and "(52.2,21.1)"
  // is left. The last pair has no separator after it, hence the min.
  text.remove_prefix(std::min(text.size(), close + 2));
  return true;
}

// The result's imported flag is set only once the whole file has been read; every earlier return
// leaves a reason in error.
UmpImportResult ImportUmpPolylines(store::BinManager& s, const std::filesystem::path& mapFile,
                                   plat::IniFile& settings, const UmpImportOptions& options) {
  UmpImportResult result;
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  const store::VsfHeader* header = s.Header();
  if (!header) {
    result.error = "Brak otwartego pliku VSF"_cp;
    return result;
  }
  const std::string system = store::CoordinateSystemName();
  // Geographic points become plane ones only in the PUWG grid; another system's origin is no
  // PUWG position, and the lines would land far from where they belong.
  if (!StartsWith(system, "PUWG")) {
    result.error = std::string("Import linii UMP wymaga pliku VSF w układzie PUWG (ten ma \""_cp) + system + "\")";
    return result;
  }
  const double originEast = header->OriginEastKm() * 1000.0, originNorth = header->OriginNorthKm() * 1000.0;
  const int cellId = options.cellId < 4 ? 0 : options.cellId;
  const double shift = double(options.shiftMm) / 1000.0;
  // Without a loaded cell table every cell passes, which also keeps the IdAt call below from using
  // a null table.
  const bool everyCell = options.everyCell || !options.cells || !options.cells->Loaded();

  TextLines lines(kUmpLineLimit);
  if (!lines.Open(mapFile)) {
    result.error = std::string("Nie można odczytać pliku "_cp) + plat::Cp1250FromUtf8(mapFile.string());
    return result;
  }

  std::unordered_map<std::string, TypeSettings> types;  // read once per run
  std::unordered_map<std::string, uint32_t> textures;   // texture record by name, this run only
  bool inside = false;
  std::string section, label;
  uint32_t sharedName = 0;

  // The kind counts only when the record is made: a name met again gives the earlier record,
  // whichever kind was asked for then.
  auto textureFor = [&](const std::string& name, uint16_t kind) -> VsfRecord* {
    auto it = textures.find(name);
    if (it != textures.end()) return s.RecordAt(it->second);
    VsfRecord* t = s.Allocate(kind, 1, false);
    store::SetRecordText(t, name);
    textures.emplace(name, store::IdOfRecord(t));
    ++result.textures;
    return t;
  };

  std::string_view line;
  bool tooLong = false;
  while (lines.Next(line, tooLong)) {
    ++result.lines;
    if (tooLong) {
      ++result.skippedLines;
      continue;
    }
    // Files with CRLF ends would otherwise never match the exact comparisons below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!inside) {
      if (line == "[POLYLINE]" || line == "[POLYGON]") {
        inside = true;
        ++result.objects;
        // A name record holds one label; the next object's is its own.
        sharedName = 0;
      }
      continue;
    }
    if (line == "[END]") {
      inside = false;
      continue;
    }
    if (StartsWith(line, "Type=")) {
      section = UmpSectionOf(line);
      if (section.empty()) ++result.skippedLines;
      label.clear();
      sharedName = 0;
      continue;
    }
    if (StartsWith(line, "Label=")) {
      label = UmpLabelOf(line.substr(6));
      sharedName = 0;
      continue;
    }
    if (!StartsWith(line, "Data0=") || section.empty()) continue;

    auto known = types.find(section);
    if (known == types.end()) {
      // A section the settings lack is written out for the user to fill in. Its track code of 0
      // lies below the path layers, so nothing of that type is imported in this run.
      if (!settings.SectionExists(section)) {
        for (const auto& [key, value] : kTemplate)
          if (!settings.WriteString(section, key, value)) {
            result.error = LineText(result.lines) + settings.LastError();
            return result;
          }
        ++result.templates;
      }
      known = types.emplace(section, ReadTypeSettings(settings, section)).first;
    }
    const TypeSettings& type = known->second;
    if (!type.error.empty()) {
      result.error = LineText(result.lines) + type.error;
      return result;
    }
    // Only the path-segment layers hold tracks, roads and rivers; another code would make signals
    // or poles of segment fields.
    if (type.trackcode < kFirstPathLayer || type.trackcode > kLastPathLayer) continue;
    const uint16_t kind = uint16_t(type.trackcode << 8);
    const uint32_t tex1 = store::IdOfRecord(textureFor(type.tex1, uint16_t(0x2000 + type.trackcode)));
    VsfRecord* second = nullptr;
    // Sizes go into the texture record only when it is made here; a name already in the map is
    // used as it stands. Side and slope are each written twice, into neighbouring words.
    if (!textures.count(type.tex2)) {
      second = textureFor(type.tex2, uint16_t(0x2100 + type.trackcode));
      second->SetU32At(24, uint32_t(std::floor(type.width * 1000 + 0.5)));
      second->SetU16At(30, Millimetres(type.height));
      second->SetU16At(32, Millimetres(type.side));
      second->SetU16At(34, Millimetres(type.side));
      second->SetU16At(36, Millimetres(type.slope));
      second->SetU16At(38, Millimetres(type.slope));
    }
    const uint32_t tex2 = second ? store::IdOfRecord(second) : textures[type.tex2];
    const std::string name = label.empty() ? (type.railway ? "t" : "none") : label;

    std::string_view data = line.substr(6);
    // previous is the last segment made from this line, 0 for none; counter is 0 while there is no
    // point to start a segment from. Both begin anew here, so chains never join across lines.
    uint32_t previous = 0;
    int64_t counter = 0;
    double prevE = 0, prevN = 0, rawE = 0, rawN = 0;
    double latitude = 0, longitude = 0;
    bool bad = false;
    while (NextUmpPair(data, latitude, longitude, bad)) {
      MapPoint p{longitude, latitude};
      LatLonToPuwg(p);
      const double mapE = p.x, mapN = p.y;
      double e = mapE, n = mapN;
      if (!std::isfinite(e) || !std::isfinite(n)) {
        // Off the projection: the chain starts again at the next point.
        ++result.skippedPoints;
        counter = 0;
        continue;
      }
      // A segment runs from the point before to this one, so the first point only sets the start.
      // Whether it is made depends on the kilometre square of its end point alone: 500400 m east
      // falls in column 500.
      if (counter > 0) {
        const int column = store::RoundToInt(e / 1000), row = store::RoundToInt(n / 1000);
        const bool inGrid = column >= 0 && column <= 999 && row >= 0 && row <= 999;
        const bool passes = inGrid && (everyCell || options.cells->IdAt(column, row) == cellId);
        if (!inGrid) ++result.skippedPoints;
        if (passes) {
          if (type.railway && shift != 0) {
            // The angle points back to the previous map point, so a positive shift moves the end
            // to the left of the direction of travel. Going east from (0,0) to (1000,0) with 2 m,
            // theta is pi and the end becomes (1000,2). The start is not shifted here: it is the
            // previous end, already moved if that point came this way.
            const double theta = std::atan2(rawN - n, rawE - e);
            e += std::sin(theta) * shift;
            n -= std::cos(theta) * shift;
          }
          const auto x0 = Units(prevE - originEast), y0 = Units(prevN - originNorth);
          const auto x3 = Units(e - originEast), y3 = Units(n - originNorth);
          if (!x0 || !y0 || !x3 || !y3) {
            ++result.skippedPoints;
          } else {
            VsfRecord* r = s.Allocate(kind, 1, false);
            const uint32_t id = store::IdOfRecord(r);
            r->End1() = store::MakePoint(*x0, *y0);
            r->End2() = store::MakePoint(*x3, *y3);
            r->width1 = Millimetres(type.width);
            r->width2 = Millimetres(type.width);
            r->limit = store::EncodeCompactValue(type.velocity);
            r->word84 = tex1;
            r->word88 = tex2;
            // Railway segments each get a name of their own, ending in their slot number. For the
            // rest, a name over 19 characters goes into one text record that later segments of the
            // same label refer to, each adding one to its value; shorter names are stored in the
            // segment itself.
            if (type.railway) {
              store::SetCurveText(r, name + std::to_string(id / store::kSlotBytes));
            } else if (VsfRecord* shared = sharedName ? s.RecordAt(sharedName) : nullptr) {
              r->word108 = sharedName;
              shared->value = shared->value + 1;
            } else if (name.size() > 19) {
              VsfRecord* t = s.Allocate(store::kKindText, 1, false);
              store::SetRecordText(t, name);
              sharedName = store::IdOfRecord(t);
              r->word108 = sharedName;
              ++result.nameRecords;
            } else {
              store::SetCurveText(r, name);
            }
            VsfRecord* prev = previous ? s.RecordAt(previous) : nullptr;
            // The differences are taken in 64 bits, since two int32_t coordinates can lie further
            // apart than int32_t holds. A gap of 1 m or more on either axis, as after points
            // outside the cell, leaves the two segments unlinked.
            const bool joins = prev && std::abs(int64_t(prev->End2().x) - int64_t(r->End1().x)) < kLinkReach &&
                               std::abs(int64_t(prev->End2().y) - int64_t(r->End1().y)) < kLinkReach;
            // Linked ends meet: a joint left open by a skipped point is closed on the new segment.
            if (joins) r->End1() = prev->End2();
            // Has to follow the move of End1, because control points and length are worked out
            // from the ends.
            MakeStraight(r);
            if (joins) {
              // The 1 added to the id marks the neighbour's second end; the plain id stored in
              // prev means the first end of the new segment.
              r->end1Link = previous + 1;
              prev->end2Link = id;
              // The previous segment is re-fitted only now, when its following neighbour is
              // linked. The last segment of a chain therefore stays straight whatever its length.
              if (prev->length < kShortSegment) {
                prev->kind = uint16_t(prev->kind & ~7);
                store::ReshapeSegment(prev, 0);
              }
            }
            previous = id;
            ++result.segments;
          }
        }
      }
      // The direction of the shift is taken between the points as the map has them, skipped
      // ones included, so a point outside the cell does not turn the next shift.
      rawE = mapE, rawN = mapN;
      // Counted for points outside the cell or grid too, so the next segment can start from them.
      ++counter;
      prevE = e, prevN = n;
    }
    if (bad) {
      result.error = LineText(result.lines) + std::string("nieprawidłowa współrzędna w \"Data0=\""_cp);
      return result;
    }
  }
  // Next returns false at the end of the file and on a read error alike; only this check tells
  // them apart.
  if (lines.Failed()) {
    result.error = std::string("Błąd odczytu pliku "_cp) + plat::Cp1250FromUtf8(mapFile.string());
    return result;
  }
  result.imported = true;
  return result;
}

}  // namespace gis
