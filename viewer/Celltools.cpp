/*
 * Puts area prefixes in front of track and signal names and writes the marked track group to a
 * cell's own scenery file. There are two naming passes: one takes the prefix from the cell map,
 * the other from circular ranges parsed out of a CSV text. Each pass has a form that gathers the
 * entries of a scenery and hands them to a second form working on plain vectors. The ranges must
 * be loaded before the second pass, which does nothing with an empty list. Both passes return
 * counts that a caption function turns into text, while the group save reports through its
 * message.
 */
#include "viewer/Celltools.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/Funkcje.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symword.h"
#include "scenery/Symtrack.h"
#include "store/Cell.h"

namespace viewer {

namespace {

// Touches a to z alone and ignores the locale, so letters above 127 pass through unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// An entry without a name: nothing to put a prefix before.
bool Unnamed(std::string_view name) { return name.empty() || name == "none"; }

// The include classes of signals, whose name is parameter 1.
bool IsSignalKind(uint8_t kind) {
  return kind == symkind::Signal || kind == symkind::Indicator || kind == symkind::BlockSignal ||
         kind == symkind::Shunting || kind == symkind::WK;
}

// Both naming passes and the group save skip entries that fail this test.
bool Live(const SymItem& item) { return item.IsActive() && !item.IsConverted(); }

// Appends to both vectors without filtering: the passes themselves drop null, inactive and
// converted entries.
void GatherEntries(const SymScenery& scenery, std::vector<SymTrack*>& tracks, std::vector<SymInclude*>& includes) {
  if (!scenery.HasLists()) return;
  if (const SymList* list = scenery.List(symtype::Track))
    for (int i = 0; i < list->Count(); ++i) tracks.push_back(EntryAt<SymTrack>(*list, i));
  if (const SymList* list = scenery.List(symtype::Include))
    for (int i = 0; i < list->Count(); ++i) includes.push_back(EntryAt<SymInclude>(*list, i));
}

// A range's prefix as the names take it: its first character in capital, then "_".
std::string CapitalPrefix(std::string_view prefix) {
  std::string p(prefix);
  if (!p.empty()) p[0] = UpperAscii(p[0]);
  return p + "_";
}

// The switch rule of the ranges (signals keep it too): a name without "_" gets the prefix; an old
// prefix beginning with a capital that differs from this one is replaced. The new name, or "" when
// the name stays; `changed` tells a replacement from an addition.
std::string RangeRename(const std::string& name, const std::string& prefix, bool& changed) {
  // With prefix "Cd_", "12" becomes "Cd_12" (an addition), "Ab_12" becomes "Cd_12" (a
  // replacement), and "Cd_12" and "ab_12" give "". The comparison includes the underscore, so
  // "Cde_1" does not pass for a name that already has "Cd_".
  const size_t u = name.find('_');
  changed = false;
  if (u == std::string::npos) return prefix + name;
  if (name.compare(0, u + 1, prefix) == 0 || name[0] < 'A' || name[0] > 'Z') return {};
  changed = true;
  return prefix + name.substr(u + 1);
}

// An event name of the "info" family that takes the range's prefix.
bool EventTakesPrefix(std::string_view event) {
  if (event.find("info") == std::string_view::npos) return false;
  // An underscore at position 0 or 1 is too early to close a prefix of two characters, so such an
  // event counts as having none. "info5" becomes "Cd_info5"; on a second run its underscore is at
  // 2 and it starts with "Cd", so it is left alone.
  const size_t u = event.find('_');
  if (u == std::string_view::npos || u < 2) return true;
  return event.starts_with("Tm") || event.starts_with("To") || event.starts_with("Sp");
}

// A prefix that would break the statement it is written into (a blank or a line end splits the
// name into two words, "//" or "/*" starts a comment).
bool PrefixBreaksStatements(std::string_view prefix) { return !IsSceneryWord(prefix); }

// The kind field: a whole integer, blanks around it allowed; -1 when it is none.
int RangeKind(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int kind = -1;
  // The end pointer must reach the end of the text, otherwise "1992x" would be read as 1992. An
  // empty field fails in from_chars and gives -1 too.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kind);
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return kind;
}

}  // namespace

bool CellSquareOfPoint(int32_t geoOriginX, int32_t geoOriginY, double x, double z, int& column, int& row) {
  // The column falls as x grows, because x is subtracted from the origin: origin 500000 and x 1500
  // give 498.5, column 498. Rounding down comes before the range test, so -0.5 becomes -1 and is
  // refused, where a plain cast would make it column 0.
  const double c = std::floor((double(geoOriginX) - x) * 0.001);
  const double r = std::floor((double(geoOriginY) + z) * 0.001);
  // NaN fails both comparisons.
  if (!(c >= 0 && c < store::CellFile::kSide && r >= 0 && r < store::CellFile::kSide)) return false;
  // Converted only after the range test, since casting a double that does not fit an int is
  // undefined.
  column = int(c);
  row = int(r);
  return true;
}

int CellOfPoint(const store::CellFile& cells, int32_t geoOriginX, int32_t geoOriginY, double x, double z) {
  int column = 0, row = 0;
  if (!CellSquareOfPoint(geoOriginX, geoOriginY, x, z, column, row)) return 0;
  return cells.IdAt(column, row);
}

NameCounts AddCellCodesToNames(SymScenery& scenery, const store::CellFile& cells, int32_t geoOriginX,
                               int32_t geoOriginY) {
  std::vector<SymTrack*> tracks;
  std::vector<SymInclude*> includes;
  GatherEntries(scenery, tracks, includes);
  return AddCellCodesToNames(tracks, includes, cells, geoOriginX, geoOriginY);
}

NameCounts AddCellCodesToNames(const std::vector<SymTrack*>& tracks, const std::vector<SymInclude*>& includes,
                               const store::CellFile& cells, int32_t geoOriginX, int32_t geoOriginY) {
  NameCounts counts;
  // The lambda below overwrites the first three characters; the fourth stays the underscore. When
  // it returns false the buffer still holds the prefix of an earlier entry, so the caller must
  // skip the entry.
  std::string prefix(4, '_');
  auto cellPrefix = [&](double x, double z, bool capital) {
    const int id = CellOfPoint(cells, geoOriginX, geoOriginY, x, z);
    if (id == 0) return false;
    const std::string code = store::CellCodeFromId(id);
    for (size_t i = 0; i < 3; ++i) prefix[i] = LowerAscii(code[i]);
    if (capital) prefix[0] = UpperAscii(prefix[0]);
    return true;
  };
  for (SymTrack* t : tracks) {
    if (!t || !Live(*t)) continue;
    const std::string_view name = t->NodeName();
    if (Unnamed(name)) continue;
    const char first = name[0];
    const bool digit = first >= '0' && first <= '9', lower = first >= 'a' && first <= 'z';
    // Names starting with a capital or another sign are left alone. This also keeps a second run
    // from touching switches, whose prefix starts with a capital.
    if (!digit && !lower) continue;
    SymPoint p;
    t->Position(p);
    if (!cellPrefix(p.x, p.z, t->kind == symtrack::Switch)) continue;
    const size_t u = name.find('_');
    // A leading digit means the name has no prefix yet, even with an underscore further on: "12_3"
    // becomes "abc_12_3".
    if (digit || u == std::string_view::npos) {
      t->Rename(prefix + std::string(name));
      ++counts.added;
      continue;
    }
    // An old prefix of three or two characters and "_": replaced when it is another one and a
    // name, not a number, follows.
    if ((u != 2 && u != 3) || name.size() <= u + 1 || name.compare(0, u + 1, prefix) == 0) continue;
    // With "abc_", "xy_tor" becomes "abc_tor", but "xy_12" stays. The cast keeps letters above 127
    // from turning negative where char is signed, which would make them pass for characters below
    // '9'.
    if (static_cast<unsigned char>(name[u + 1]) <= '9') continue;
    t->Rename(prefix + std::string(name.substr(u + 1)));
    ++counts.changed;
  }
  for (SymInclude* inc : includes) {
    if (!inc || !Live(*inc) || !IsSignalKind(inc->kind)) continue;
    const std::string name = inc->GetParameter(1);
    // An underscore anywhere counts as an existing prefix, so signals are only added to here and
    // never counted as changed.
    if (Unnamed(name) || name.find('_') != std::string::npos) continue;
    const SymPoint p = inc->Position();
    if (!cellPrefix(p.x, p.z, true)) continue;
    inc->SetParameter(1, prefix + name);
    ++counts.added;
  }
  return counts;
}

std::string CellCodesCaption(const NameCounts& counts) {
  return std::string("Dopisano kodów komórek: "_cp) + std::to_string(counts.added) + ", zmieniono: " +
         std::to_string(counts.changed);
}

std::string NamingRangeFile(const std::string& gisDataFolder, const std::string& geoSystem) {
  // The system's name comes from the scenery's text: only a plain name reaches a path.
  if (ValidGisSystemName(geoSystem)) {
    const std::string file = gisDataFolder + geoSystem + ".CSV";
    // The error code form does not throw: a failed lookup counts as no file and leads to the
    // fallback name. The name is returned unresolved, and LoadNamingRanges resolves it again
    // before reading.
    std::error_code ec;
    if (std::filesystem::is_regular_file(plat::Root().ResolveUser(file), ec)) return file;
  }
  return "nazwy.csv";
}

int32_t ParseNamingRanges(std::string_view text, std::string_view geoSystem, int32_t geoOriginX, int32_t geoOriginY,
                          std::vector<NamingRange>& ranges, int32_t* refused) {
  int32_t added = 0;
  if (refused) *refused = 0;
  std::string line, field[5];
  size_t at = 0;
  while (at < text.size()) {
    // Either character ends a line, so "\r\n" yields an extra empty line, which the comma test
    // drops.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text.substr(at, end - at));
    at = end + 1;
    if (line.find(',') == std::string::npos) continue;
    size_t cursor = 0;
    for (std::string& f : field) NextCsvField(line, cursor, f);
    const int kind = RangeKind(field[1]);
    if (kind != 0 && kind != 1 && kind != 1992) continue;
    // Kind 1992 lines count only in a scenery of that system; kinds 0 and 1 are taken under any
    // system.
    if (kind == 1992 && geoSystem != "PUWG1992") continue;
    NamingRange r;
    r.name = field[0];
    // Tested before the numbers are read, so a refused line is counted even if its circle would be
    // unusable. Lines dropped for their kind are not counted.
    if (PrefixBreaksStatements(NamingRangePrefix(r))) {
      if (refused) ++*refused;
      continue;
    }
    const double a = TextToFloat(field[2]), b = TextToFloat(field[3]);
    r.radius = TextToFloat(field[4]);
    // Kind 0 gives scene coordinates directly. The others give map coordinates, turned into scene
    // ones by the inverse of the sum in CellSquareOfPoint: origin 500000, 300000 with the point
    // 498500, 302500 gives x 1500, z 2500.
    if (kind == 0) {
      r.x = a;
      r.z = b;
    } else {
      r.x = double(geoOriginX) - a;
      r.z = b - double(geoOriginY);
    }
    // A range that holds no point (not a number, no radius) is no range.
    if (!std::isfinite(r.x) || !std::isfinite(r.z) || !std::isfinite(r.radius) || !(r.radius > 0)) continue;
    ranges.push_back(std::move(r));
    ++added;
  }
  return added;
}

int32_t LoadNamingRanges(const std::string& gisDataFolder, const std::string& geoSystem, int32_t geoOriginX,
                         int32_t geoOriginY, std::vector<NamingRange>& ranges, std::string* file,
                         int32_t* refused) {
  // Cleared before anything can fail, because ParseNamingRanges only appends. The refused count is
  // zeroed here as well, since an unreadable file returns before the parser is reached.
  ranges.clear();
  if (refused) *refused = 0;
  const std::string name = NamingRangeFile(gisDataFolder, geoSystem);
  if (file) *file = name;
  std::string text;
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(name), text)) return 0;
  return ParseNamingRanges(text, geoSystem, geoOriginX, geoOriginY, ranges, refused);
}

std::string_view NamingRangePrefix(const NamingRange& range) {
  const size_t eq = range.name.find('=');
  // The view points into the range's own name, so it must not outlive the range or a change of
  // that name.
  return eq == std::string::npos ? std::string_view() : std::string_view(range.name).substr(0, eq);
}

int FindNamingRange(const std::vector<NamingRange>& ranges, double x, double z) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    const double dx = x - ranges[i].x, dz = z - ranges[i].z;
    // A point exactly on the circle is outside. Where circles overlap the earlier line of the file
    // wins, so a small range inside a large one has to come first.
    if (std::sqrt(dx * dx + dz * dz) < ranges[i].radius) return int(i);
  }
  return -1;
}

NameCounts FixNamesByRanges(SymScenery& scenery, const std::vector<NamingRange>& ranges) {
  std::vector<SymTrack*> tracks;
  std::vector<SymInclude*> includes;
  GatherEntries(scenery, tracks, includes);
  return FixNamesByRanges(tracks, includes, ranges);
}

NameCounts FixNamesByRanges(const std::vector<SymTrack*>& tracks, const std::vector<SymInclude*>& includes,
                            const std::vector<NamingRange>& ranges) {
  NameCounts counts;
  if (ranges.empty()) return counts;
  // The prefixes of the ranges, made once.
  std::vector<std::string> prefixes;
  prefixes.reserve(ranges.size());
  // Kept index for index with the ranges, so the result of FindNamingRange picks the prefix
  // directly.
  for (const NamingRange& r : ranges) prefixes.push_back(CapitalPrefix(NamingRangePrefix(r)));
  bool changed = false;
  for (SymTrack* t : tracks) {
    if (!t || !Live(*t)) continue;
    const std::string name(t->NodeName());
    if (Unnamed(name)) continue;
    // The first point decides the range, unlike the cell pass, which asks the track for its
    // position. A track crossing a border therefore belongs to the range it starts in.
    const int range = FindNamingRange(ranges, t->point1.x, t->point1.z);
    if (range < 0) continue;
    const std::string& prefix = prefixes[size_t(range)];
    // Only switches are renamed, but the event names below are handled for every kind of track in
    // the range.
    if (t->kind == symtrack::Switch) {
      const std::string renamed = RangeRename(name, prefix, changed);
      if (!renamed.empty() && renamed != name) {
        t->Rename(renamed);
        ++(changed ? counts.changed : counts.added);
      }
    }
    for (int n : {1, 2}) {
      const std::string& event = t->Event(n);
      if (!EventTakesPrefix(event)) continue;
      // The joined text is a new string, complete before the setter runs, although `event` refers
      // to the track's own field.
      t->SetEvent(n, prefix + event);
      t->MarkModified();
      ++counts.events;
    }
  }
  for (SymInclude* inc : includes) {
    if (!inc || !Live(*inc) || !IsSignalKind(inc->kind)) continue;
    const std::string name = inc->GetParameter(1);
    if (Unnamed(name)) continue;
    const SymPoint p = inc->Position();
    const int range = FindNamingRange(ranges, p.x, p.z);
    if (range < 0) continue;
    // Sets `changed` anew on each call, so the flag read below belongs to this name.
    const std::string renamed = RangeRename(name, prefixes[size_t(range)], changed);
    if (renamed.empty() || renamed == name) continue;
    inc->SetParameter(1, renamed);
    ++(changed ? counts.changed : counts.added);
  }
  return counts;
}

std::string RangeNamesCaption(const NameCounts& counts) {
  // The pieces joined as the users know the caption, without a separator before "w eventach".
  return std::string("Dopisano przedrostków: "_cp) + std::to_string(counts.added) + ", zmieniono: " +
         std::to_string(counts.changed) + "w eventach: " + std::to_string(counts.events);
}

bool ValidCellCode(std::string_view code) {
  // The code becomes part of a path in CellSceneryFile; letters alone can add no separator or dot
  // to it.
  if (code.size() != 3) return false;
  for (char c : code)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

std::string CellSceneryFile(std::string_view code) { return "scenery\\vk" + std::string(code) + "\\T.SCM"; }

bool SaveGroupToCell(const SymScenery& scenery, std::string_view code, std::string& message) {
  if (!ValidCellCode(code)) {
    message = std::string("Kod komórki to trzy litery A-Z: "_cp) + std::string(code);
    return false;
  }
  const std::string name = CellSceneryFile(code);
  const std::string folderName = name.substr(0, name.rfind('\\'));
  const std::optional<std::filesystem::path> file = plat::Root().Resolve(name);
  if (!file) {
    message = "Nie zapisano pliku " + name;
    return false;
  }
  // The statements first: the folder and the file are made only for a whole text.
  auto inGroup = [](const SymItem* item) {
    // Accepts null, because an include may have no track bound to it. The type is checked before
    // the cast.
    return item && item->TypeId() == symtype::Track && Live(*item) &&
           static_cast<const SymTrack*>(item)->GroupMark() == 2;
  };
  SymStringStream text;
  // Walks the scenery's own children in order, so the written statements keep their sequence. An
  // include must be live itself and bound to a live track of the group.
  for (const SymItem* c = scenery.FirstChild(); c; c = c->Next()) {
    if (!Live(*c)) continue;
    if (inGroup(c) || (c->TypeId() == symtype::Include && inGroup(static_cast<const SymInclude*>(c)->Track())))
      c->WriteTo(text);
  }
  std::error_code ec;
  plat::MakeFolders(file->parent_path(), ec);
  // The folder is checked again after it is made, so a path that exists but is no directory also
  // ends here, before any write.
  if (ec || !std::filesystem::is_directory(file->parent_path(), ec)) {
    message = std::string("Nie można utworzyć katalogu "_cp) + folderName + "; nic nie zapisano.";
    return false;
  }
  std::string error;
  if (!plat::WriteFileAtomic(*file, text.text, &error)) {
    message = "Nie zapisano pliku " + name + ": " + error;
    return false;
  }
  message = "Zapisano " + name;
  return true;
}

}  // namespace viewer
