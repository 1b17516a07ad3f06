#include "shell/Unsavedwork.h"

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Structuretree.h"
#include "scenery/Symscenery.h"

namespace launcher {

namespace {

std::vector<std::function<std::string()>>& Sources() {
  static std::vector<std::function<std::string()>> sources;
  return sources;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

bool AskBeforeLeaving = false;

void AddUnsavedWorkSource(std::function<std::string()> source) { Sources().push_back(std::move(source)); }

std::vector<std::string> UnsavedWork(SymScenery* scenery) {
  std::vector<std::string> out;
  if (scenery)
    for (const ChangedFile& f : ChangedFiles(*scenery)) out.push_back(f.name);
  for (const auto& source : Sources())
    if (std::string what = source ? source() : std::string(); !what.empty()) out.push_back(std::move(what));
  return out;
}

bool MayLeaveProgram(SymScenery* scenery) {
  const std::vector<std::string> unsaved = UnsavedWork(scenery);
  if (unsaved.empty()) return true;
  return plat::Ask(std::string("Niezapisane zmiany: "_cp) + Joined(unsaved) +
                       std::string(". Zakończyć program bez ich zapisania?"_cp),
                   "Varnolet", plat::AskButtons::YesNo, plat::AskIcon::Warning) == plat::AskAnswer::Yes;
}

std::string SceneryFilesSaved::Line() const {
  std::string line;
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
  std::vector<ChangedFile> includes;
  for (const ChangedFile& f : ChangedFiles(scenery))
    if (f.holder != &scenery) includes.push_back(f);
  if (includes.empty()) return out;
  std::vector<std::string> names;
  for (const ChangedFile& f : includes) names.push_back(f.name);
  if (!askIncludes || !askIncludes(names)) {
    out.unsaved = names;
    return out;
  }
  for (const ChangedFile& f : includes) {
    std::string copy;
    if (std::string failed = SaveChangedFile(f, editName, &copy); !failed.empty()) {
      out.errors.push_back(f.name + ": " + failed);
      out.unsaved.push_back(f.name);
      continue;
    }
    out.written.push_back(f.name);
    if (!copy.empty()) out.copies.push_back(ShownFileName(copy));
  }
  return out;
}

}  // namespace launcher
