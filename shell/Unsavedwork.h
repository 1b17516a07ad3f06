#pragma once
// Work that no save has seen yet, in any face of the program: the chosen scenery's changed files
// (the launcher's "Zapis zmian" and the viewer share them) and what the other faces report. The
// viewer's "Zapisz główny plik" names the include files still changed and saves them on a yes,
// and leaving the program asks while anything is unsaved.
#include <functional>
#include <string>
#include <vector>

class SymScenery;

namespace launcher {

// A face that may hold unsaved work answers what it is ("" for nothing), with where the work goes
// when the program ends without a save when it goes anywhere. `keep` is called when the user
// leaves anyway, while every window is still there (the editor keeps its store in a work copy);
// when the work cannot go where the question said, it asks whether to drop it and answers false
// when the user stays: the program then goes on with everything as it was.
void AddUnsavedWorkSource(std::function<std::string()> source, std::function<bool()> keep = {});
// Everything unsaved now: the changed files of `scenery` (none: no scenery), then each face's answer.
std::vector<std::string> UnsavedWork(SymScenery* scenery);
// Set by the program: closing the launcher (which lets the chosen scenery go) or the last window
// asks first while work is unsaved (VarnoletApplication).
extern bool AskBeforeLeaving;
// Asked before the program ends: true when nothing is unsaved or the user leaves anyway (each
// face's work is then kept as it said, or let go on a second question when it cannot be kept).
bool MayLeaveProgram(SymScenery* scenery);

// Asked before the loaded scenery gives way to another (`next`, "" when the list is refilled):
// nothing when no file differs from the disk. "Tak" saves every changed file (includes too) beside
// its edit copy, "Nie" drops the changes, "Anuluj" keeps the scenery. False: the scenery stays
// (cancelled, or a save failed and the user was told why). `line` receives what was saved.
bool MayLetSceneryGo(SymScenery& scenery, const std::string& next,
                     const std::function<std::string(const std::string&)>& editName, std::string* line);
// The question's first words: what a window asking about unsaved work says first.
inline constexpr const char* kUnsavedQuestion = "Niezapisane zmiany";

// "Zapisz główny plik" with its includes: the main file is saved (the old one kept in its next
// edit copy, `editName`); when include files still hold changes, `askIncludes` is given their names
// and on true they are saved as "Zapis zmian" saves them. Answers the result line: the files
// written and their copies, the changed files left unsaved, and every failure.
struct SceneryFilesSaved {
  bool mainSaved = false;
  std::vector<std::string> written, copies, unsaved, errors;
  std::string Line() const;
};
SceneryFilesSaved SaveMainAndIncludes(SymScenery& scenery, const std::function<std::string(const std::string&)>& editName,
                                      const std::function<bool(const std::vector<std::string>&)>& askIncludes);

}  // namespace launcher
