/*
 * Collects what is still unsaved and asks the user before the program ends or a loaded scenery is
 * replaced. Faces register callbacks in one process-wide list, which UnsavedWork and
 * MayLeaveProgram walk in the order of registration, after the scenery's own changed files. Saving
 * fills a SceneryFilesSaved, file by file, and its Line() turns that into the one sentence shown
 * to the user. A source counts only from the moment it is registered.
 */
#include "shell/Unsavedwork.h"

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Structuretree.h"
#include "scenery/Symscenery.h"

namespace launcher {

namespace {

struct Source {
  std::function<std::string()> what;
  std::function<bool()> keep;
};

// The list is built on the first call, so a source may register even while other files' statics
// are still being initialised.
std::vector<Source>& Sources() {
  static std::vector<Source> sources;
  return sources;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Saves each changed file beside its numbered edit copy, noting what was written, the copies, and
// what stayed unsaved with the reason.
void SaveEach(const std::vector<ChangedFile>& files, const std::function<std::string(const std::string&)>& editName,
              SceneryFilesSaved& out) {
  // A file that fails is noted in both `errors` and `unsaved`, and the loop goes on, so one
  // failure does not keep the others from being saved.
  for (const ChangedFile& f : files) {
    std::string copy;
    if (std::string failed = SaveChangedFile(f, editName, &copy); !failed.empty()) {
      out.errors.push_back(f.name + ": " + failed);
      out.unsaved.push_back(f.name);
      continue;
    }
    out.written.push_back(f.name);
    if (!copy.empty()) out.copies.push_back(ShownFileName(copy));
  }
}

}  // namespace

bool AskBeforeLeaving = false;

void AddUnsavedWorkSource(std::function<std::string()> source, std::function<bool()> keep) {
  Sources().push_back({std::move(source), std::move(keep)});
}

std::vector<std::string> UnsavedWork(SymScenery* scenery) {
  std::vector<std::string> out;
  if (scenery)
    for (const ChangedFile& f : ChangedFiles(*scenery)) out.push_back(f.name);
  // A source without a `what` callback counts as having nothing unsaved, and empty answers are
  // left out, so an empty result means there is nothing to ask about.
  for (const Source& source : Sources())
    if (std::string what = source.what ? source.what() : std::string(); !what.empty()) out.push_back(std::move(what));
  return out;
}

// The scenery's files are only named in the question; a yes does not save them. The sources'
// `keep` calls then run in order, and the first false stops the leaving, with later sources not
// called.
bool MayLeaveProgram(SymScenery* scenery) {
  const std::vector<std::string> unsaved = UnsavedWork(scenery);
  if (unsaved.empty()) return true;
  if (plat::Ask(std::string(kUnsavedQuestion) + ": " + Joined(unsaved) +
                    std::string(". Zakończyć program bez ich zapisania?"_cp),
                "Varnolet", plat::AskButtons::YesNo, plat::AskIcon::Warning) != plat::AskAnswer::Yes)
    return false;
  // Kept now, while the windows and the settings are all there. Work that cannot be kept where the
  // question said is let go only on its own question; otherwise the program stays.
  for (const Source& source : Sources())
    if (source.keep && source.what && !source.what().empty() && !source.keep()) return false;
  return true;
}

bool MayLetSceneryGo(SymScenery& scenery, const std::string& next,
                     const std::function<std::string(const std::string&)>& editName, std::string* line) {
  if (line) line->clear();
  const std::vector<ChangedFile> changed = ChangedFiles(scenery);
  if (changed.empty()) return true;
  std::vector<std::string> names;
  for (const ChangedFile& f : changed) names.push_back(f.name);
  const std::string after =
      next.empty() ? std::string(" przed odświeżeniem listy scenerii?"_cp) : std::string(" przed wczytaniem ") + next + "?";
  const plat::AskAnswer answer =
      plat::Ask(std::string(kUnsavedQuestion) + std::string(" w plikach scenerii: "_cp) + Joined(names) +
                    std::string(". Zapisać je"_cp) + after,
                "Varnolet", plat::AskButtons::YesNoCancel, plat::AskIcon::Question);
  // On "Nie" nothing is written and `line` stays empty; letting the changes go is left to the
  // caller, who replaces the scenery.
  if (answer == plat::AskAnswer::No) return true;
  if (answer != plat::AskAnswer::Yes) return false;
  SceneryFilesSaved saved;
  SaveEach(changed, editName, saved);
  // Filled before the errors are looked at, so the caller also learns of a partial save when the
  // answer is false.
  if (line) *line = saved.Line();
  if (saved.errors.empty()) return true;
  // What could not be written stays loaded: nothing is lost by a failed save.
  plat::ShowMessage(std::string("Scenerii nie zamknięto, bo nie zapisano wszystkich zmian: "_cp) + saved.Line(),
                    "Varnolet", plat::AskIcon::Error);
  return false;
}

std::string SceneryFilesSaved::Line() const {
  std::string line;
  // Adds one group, skipping empty ones, with "; " only between groups: written {a, b} and copies
  // {c} give "Zapisano: a, b; kopie poprzednich: c".
  auto part = [&line](std::string_view head, const std::vector<std::string>& names) {
    if (names.empty()) return;
    if (!line.empty()) line += "; ";
    line += std::string(head) + Joined(names);
  };
  part("Zapisano: ", written);
  part("kopie poprzednich: ", copies);
  part(std::string("bez zapisu zostały zmiany w: "_cp), unsaved);
  part(std::string("błędy: "_cp), errors);
  return line.empty() ? std::string("Nic nie zapisano") : line;
}

SceneryFilesSaved SaveMainAndIncludes(SymScenery& scenery, const std::function<std::string(const std::string&)>& editName,
                                      const std::function<bool(const std::vector<std::string>&)>& askIncludes) {
  SceneryFilesSaved out;
  const std::string backup = editName(scenery.fileName);
  std::string error;
  if (SaveMainFile(scenery, backup, &error)) {
    out.mainSaved = true;
    scenery.flags &= ~symflag::Modified;  // as "Zapis zmian" leaves a file it saved
    out.written.push_back(ShownFileName(scenery.fileName));
    out.copies.push_back(ShownFileName(backup));
  } else {
    out.errors.push_back(ShownFileName(scenery.fileName) + ": " + error);
  }
  // The main file was dealt with above, so it is filtered out by its holder. Includes are offered
  // even when the main save failed.
  std::vector<ChangedFile> includes;
  for (const ChangedFile& f : ChangedFiles(scenery))
    if (f.holder != &scenery) includes.push_back(f);
  if (includes.empty()) return out;
  std::vector<std::string> names;
  for (const ChangedFile& f : includes) names.push_back(f.name);
  // Without a callback the answer counts as no, and the includes are reported as unsaved.
  if (!askIncludes || !askIncludes(names)) {
    out.unsaved = names;
    return out;
  }
  SaveEach(includes, editName, out);
  return out;
}

}  // namespace launcher
