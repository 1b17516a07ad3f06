#pragma once
// Scenery manifests and the differential package without the window: the file set of a loaded
// scenery (its main file, then the files its include, texture, model, text and sound indexes
// name, vehicle files left out), the INI and CSV manifests that describe it, and the list and
// arguments with which 7-Zip packs the files of the set that a base archive lacks or holds older.
// Texts are Windows-1250; outputs go to the simulator's root.
#include <string>
#include <vector>

class SymFile;
class SymScenery;

namespace launcher {

// One file of the set (the models of its model nodes and their textures entered first,
// EnterModelFiles): the main file comes first with an empty key; the others carry the text of
// their index entry ("name=ext", ext "1" as named, "0" missing, or the extension found).
struct ManifestEntry {
  SymFile* file = nullptr;
  std::string key;
};
std::vector<ManifestEntry> ManifestFiles(SymScenery& scenery);

// The outputs' common part: the main file's name without its first folder, up to and including
// its last "." ("abc." for scenery\abc.scn; the whole name and "." when it has none).
std::string ManifestBase(const SymScenery& scenery);

// The manifests' texts; `count` is the number of files described, the main file included, and
// `unreadable` (when given) gets the files described by "*" that are there but could not be read.
std::string IniManifestText(SymScenery& scenery, int& count, std::vector<std::string>* unreadable = nullptr);
std::string CsvManifestText(SymScenery& scenery, int& count, std::vector<std::string>* unreadable = nullptr);

// What a write did: the file (root-relative, '\' separators), how many files it names, and why
// it failed (empty when it did not). The list of the package also tells which references it left
// out, each with the reason; a manifest tells which files are there but could not be read (each
// "name: reason"), which it describes by "*" as it does a missing one.
struct ManifestOutcome {
  std::string fileName;
  int files = 0;
  std::string error;
  std::vector<std::string> leftOut;
  std::vector<std::string> unreadable;
  bool Ok() const { return error.empty(); }
};

// Each output that meets a file of the root of the same name (without case) asks before it
// replaces it; declined, nothing is written and the outcome tells why.
// Writes ".\" + base + "ini" anew: [SCENERY] the main file and "files", then one section per
// referring file; keys of files the scenery no longer names do not survive a second run.
ManifestOutcome WriteIniManifest(SymScenery& scenery);
// Writes base + "csv": "SCENERY:" and the main file's line, a line per file, "//files=N".
ManifestOutcome WriteCsvManifest(SymScenery& scenery);

// The files of the set that 7-Zip may pack: each one's path on disk relative to the root, found
// without case, '/' between folders, once each. Names that leave the root, files that are missing
// or lie behind a link outside the root, and names 7-Zip would read as wildcards are left out
// (in `leftOut`, "name: reason").
std::vector<std::string> PackListNames(SymScenery& scenery, std::vector<std::string>* leftOut = nullptr);
// Writes base + "txt" with those names, CR LF after each.
ManifestOutcome WritePackList(SymScenery& scenery);

// The name of the differential package in the root.
inline constexpr const char* kDifferentialPack = "paczka.7z";

// 7-Zip's arguments: keep the base archive as it is and write `package` (paczka.7z in 7-Zip's
// working folder unless named) with the listed files that it lacks or holds older. The base archive
// is one argument, made absolute so that 7-Zip never reads it as a switch or a list; the list file
// is read as UTF-8, the names on disk.
std::vector<std::string> DifferentialPackArguments(const std::string& baseArchive, const std::string& listFile,
                                                   const std::string& package = kDifferentialPack);

}  // namespace launcher
