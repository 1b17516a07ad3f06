#pragma once
// The rules of the launcher's scenery list without its window: which files of "scenery\" become
// rows and in what order, the row text, a scenery's data folder name, and the link files of a
// scenery's header, which open through the desktop.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/Globals.h"  // DocumentOpener

class SymScenery;

// The scenery files of `folder` (a root name such as "scenery\") matching `pattern` ("*.scn"),
// and with `subfolders` those one folder deep as "folder\name" (folders beginning with "." are
// skipped). The numbered copies that saves kept of a file's old text are left out. Names are Windows-1250, ordered by the Windows-1250 collation without case.
std::vector<std::string> ListSceneryFiles(const std::string& folder, const std::string& pattern,
                                          bool subfolders);

// A file the list never shows: "$.scn"; names beginning with "$" while the temporary sceneries
// carry the scenery's name (`tempSceneryFiles`); names beginning with "!" below user mode 2.
bool SceneryEntryHidden(const std::string& name, int userMode, bool tempSceneryFiles);
// The row text: the name without ".scn" (other extensions are shown).
std::string SceneryRowText(const std::string& name);
// The short name of a scenery file ("scenery\vista_2011-a.scn" -> "vista", "track7.scn" -> "track"),
// which names its data folder.
std::string SceneryShortName(const std::string& fileName);

// A "$f" line: a first word, a file and a caption separated by blanks.
struct SceneryLink {
  std::string file, caption;
};
std::optional<SceneryLink> ParseSceneryLink(const std::string& note);

// The disk file a link may open: an existing regular file inside the root that is no program.
// A document opens with whatever the desktop associates with it, so a program would be run.
std::optional<std::filesystem::path> LinkFile(const std::string& name);

// Opens a link target as the link buttons do: a web address as it stands, else the file through
// LinkFile. False when the target is refused or cannot be opened.
bool OpenLinkTarget(const std::string& target);

// What went wrong while a scenery loaded, for the user who chose it: a main file that could not
// be read, statements that could not be read and included files that are missing, each with how
// many and the first `shown` of them ("file, line: text"). Empty when the load was clean.
std::string SceneryLoadReport(const SymScenery& scenery, size_t shown = 3);
