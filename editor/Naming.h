#pragma once
// The naming operations of the editor over the whole store, without the window: unique names of
// tracks, roads and signals (with cell prefixes when asked), icon codes and W4 names against the
// user's lists "ikony.txt" and "nazwy.txt", the spellings of repeaters and block signals, line
// prefixes of TOP signs from their gradelines, "#" before names that may repeat, and the
// naming-range markers from the coordinate system's ".CSV". Each completes or leaves the store
// (and its list file) as it was; names are compared ignoring case.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/Cellops.h"
#include "platform/Text1250.h"

namespace store {
class BinManager;
}

namespace editor {

// A "key=value" list file as the user keeps it: lines kept as they are (a line without "=" too),
// looked up by key ignoring case (the first of repeated keys counts), sorted ignoring case when
// written, lines ending in CR LF.
class NameList {
 public:
  void Parse(std::string_view text);
  bool Has(std::string_view key) const;
  std::string Value(std::string_view key) const;
  // Adds "key=value"; false (nothing added) for a key with "=" or a line end, or an empty one.
  bool Add(std::string_view key, std::string_view value);
  std::string Text() const;  // sorted
  size_t Size() const { return lines_.size(); }

 private:
  void Index(size_t line);
  std::vector<std::string> lines_;
  std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> first_;
};

// The names that signs may share (the hidden list "LiBoNieunikane"); entries ending in "_" are
// prefixes.
const std::vector<std::string>& NonUniqueSignNames();

struct UniqueNameOptions {
  bool unnamedOk = false;    // "Odcinki bez nazwy są OK"
  bool withCellCode = false;  // "Unikalność z kodem komórki"
};

// "Nadaj unikalne nazwy torom" (roads: "... drogom"). `changed` counts the names changed.
ToolOutcome UniqueNames(store::BinManager& s, bool roads, const UniqueNameOptions& options,
                        const CellContext& grid, int* changed = nullptr);
// "Nadaj unikalne nazwy" of signals: a repeated or empty name gets "#" and the first free number.
ToolOutcome UniqueSignalNames(store::BinManager& s);
// "Synchronizuj ikonki z plikiem ikony.txt": icon codes of signal models from the list and new
// codes into it; the list (a name below the root) is written sorted.
ToolOutcome SyncIcons(store::BinManager& s, const std::string& listFile);
// "Popraw nazwy W4 z plikiem nazwy.txt".
ToolOutcome FixW4Names(store::BinManager& s, const std::string& listFile);
// "Popraw nazewnictwo powtarzaczy i SBL".
ToolOutcome FixRepeaterNames(store::BinManager& s);
// "Dodaj przedrostki LK z niwelety do TOP".
ToolOutcome AddLinePrefixesToTop(store::BinManager& s);
// "Dodaj # do nazw nieunikalnych (np. #W13)" with the list of names that may repeat.
ToolOutcome MarkNonUniqueNames(store::BinManager& s, const std::vector<std::string>& nonUnique);
// "Aktualizuj zasięgi nazewnictwa": the markers of layer 0xA7 made anew from the ranges file
// `csvFile` (a name below the root; none or missing: the old markers only go) of a store in
// `system`.
ToolOutcome UpdateNamingRanges(store::BinManager& s, const std::string& csvFile, std::string_view system,
                               int32_t originEastM, int32_t originNorthM);

// The name of a TOP or SBL sign with "lk" made "LK" and the character after the line number
// made "_" ("LK8-x" and "LK8x" give "LK8_x"); "LK" and digits only stay as they are.
std::string NormaliseLinePrefix(std::string name);

}  // namespace editor
