#pragma once
// The text scenery imported into a new editor store (v.3): the scenery's statements in their
// order become records (comments, tracks, switches, roads, rivers, signals and signs, poles and
// their spans, point objects and models), linked and saved as a new numbered file in "vsfdata\".
// Terrain triangles are not taken. The scenery is expected with its includes loaded, its tracks
// joined and its signals bound to tracks (the launcher's command does that first).
#include <string>
#include <vector>

class SymScenery;

namespace convert {

struct ImportResult {
  bool saved = false;
  std::string fileName;            // "vsfdata\<name>_<n>.VSF" when saved
  std::string error;               // why the store could not be saved
  std::vector<std::string> notes;  // what was left out (damaged base file ...)
  int records = 0;                 // slots of the store, header included
  // Statements the walk over the scenery file's own statements does not reach: those of
  // included files, and those inside origin blocks.
  struct LeftOut {
    int tracks = 0, spans = 0, objects = 0, models = 0;
    int Total() const { return tracks + spans + objects + models; }
  };
  LeftOut inIncludes, inOrigins;
};

// Builds the store on its own BinManager (CurrentStore for the run, restored afterwards), saves
// it under a name that exists nowhere yet and, when saved, records it as [VSFDATA] "VSFDATA".
ImportResult ImportSceneryV3(SymScenery& scenery);

// The launcher's command after it loaded the includes and joined the tracks: signals bound to
// the tracks whose events name them, poles to the tracks beside them, then the import. The text
// to show the user: the store written (or why not) and what was left out. `storeName` receives
// the saved file's name without its folder, "" when nothing was saved.
std::string ImportForLauncher(SymScenery& scenery, std::string& storeName);

// The file name the import would use for a scenery short name: folders dropped, cut before its
// first '.', "_<n>" added so that no existing file is overwritten.
std::string ImportFileName(const std::string& shortName);

}  // namespace convert
