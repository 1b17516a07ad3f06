/*
 * Plans and prepares the checkout of region map modules and handles the map files around them.
 * CheckoutPlan only looks at the disk and turns the user's list into steps; PrepareCheckout then
 * carries out a step's rename and bookkeeping files, before the client runs on that step. The
 * remaining functions find the client, list a module's map texts and bring older folders into the
 * map home. Nothing is remembered between calls.
 */
#include "gis/Umpfiles.h"

#include <unistd.h>

#include <algorithm>

#include "platform/Checkedfs.h"
#include "platform/FileIo.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace gis {

namespace fs = std::filesystem;

const std::array<std::string_view, 32> kUmpModules = {
    "UMP-PL-Bialystok", "UMP-PL-Ciechanow", "UMP-PL-Gdansk",    "UMP-PL-GorzowWlkp", "UMP-PL-JeleniaGora",
    "UMP-PL-Kalisz",    "UMP-PL-Katowice",  "UMP-PL-Kielce",    "UMP-PL-Klodzko",    "UMP-PL-Koszalin",
    "UMP-PL-Krakow",    "UMP-PL-Leszno",    "UMP-PL-Lodz",      "UMP-PL-Lublin",     "UMP-PL-NowySacz",
    "UMP-PL-Olsztyn",   "UMP-PL-Opole",     "UMP-PL-Pila",      "UMP-PL-Plock",      "UMP-PL-Poznan",
    "UMP-PL-Przemysl",  "UMP-PL-Radom",     "UMP-PL-Rzeszow",   "UMP-PL-Siedlce",    "UMP-PL-Suwalki",
    "UMP-PL-Szczecin",  "UMP-PL-Tarnow",    "UMP-PL-Torun",     "UMP-PL-Warszawa",   "UMP-PL-Wloclawek",
    "UMP-PL-Wroclaw",   "UMP-PL-Zamosc",
};

// The match is exact, case included. CheckoutPlan relies on it before a name becomes a folder
// below the home and an argument of the client.
bool IsUmpModule(std::string_view name) {
  return std::find(kUmpModules.begin(), kUmpModules.end(), name) != kUmpModules.end();
}

// Erases three characters from position 3, so "UMP-PL-Lodz" gives "UMP-Lodz". A name shorter than
// six characters comes back unchanged.
std::string OldUmpName(std::string_view module) {
  std::string old(module);
  if (old.size() >= 6) old.erase(3, 3);
  return old;
}

std::vector<CheckoutStep> CheckoutPlan(const fs::path& home, const std::vector<UmpListItem>& list,
                                       const std::string& root) {
  std::vector<CheckoutStep> steps;
  std::error_code ec;
  for (const UmpListItem& item : list) {
    if (!(item.checked || item.selected) || !IsUmpModule(item.module)) continue;
    CheckoutStep step;
    step.module = item.module;
    step.moduleFolder = home / item.module;
    step.oldFolder = home / OldUmpName(item.module);
    // With both folders present nothing is renamed: the old one stays and the checkout works on
    // the module's own folder.
    step.renameOld = fs::is_directory(step.oldFolder, ec) && !fs::exists(step.moduleFolder, ec);
    if (step.renameOld)
      step.repositoryFiles = {{step.moduleFolder / "CVS" / "Repository", item.module},
                              {step.moduleFolder / "src" / "CVS" / "Repository", item.module + "/src"}};
    step.args = {"-z5", "-d" + root, "checkout", item.module};
    steps.push_back(std::move(step));
  }
  return steps;
}

bool PrepareCheckout(const CheckoutStep& step, std::string* error) {
  if (!step.renameOld) return true;
  std::error_code ec;
  // The rename goes first: making the folders of the bookkeeping files earlier would occupy the
  // name the old folder is to take.
  plat::MovePath(step.oldFolder, step.moduleFolder, ec);
  if (ec) {
    if (error) *error = plat::Cp1250FromUtf8(step.oldFolder.string()) + ": " + plat::Cp1250FromUtf8(ec.message());
    return false;
  }
  for (const auto& [file, text] : step.repositoryFiles) {
    plat::MakeFolders(file.parent_path(), ec);
    if (!plat::WriteFileAtomic(file, text, error)) return false;
  }
  return true;
}

std::string FindCvs(const fs::path& configuredFolder) {
  // The system's own client first: a file of the configured folder, which lies below the root by
  // default, is taken only where the system has none.
  std::string onPath = plat::FindOnPath("cvs");
  if (!onPath.empty()) return onPath;
  if (configuredFolder.empty()) return {};
  std::error_code ec;
  for (const char* name : {"cvs", "CVS.EXE", "cvs.exe"}) {
    const fs::path candidate = configuredFolder / name;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::vector<std::string> UmpMapFiles(const fs::path& sourceFolder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(sourceFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // The length test keeps substr in range and leaves out a file called just ".txt".
    if (name.size() > 4 && plat::EqualNoCase1250(std::string_view(name).substr(name.size() - 4), ".txt"))
      files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

int MoveOldUmpEntries(const fs::path& workFolder, const fs::path& home) {
  std::error_code ec;
  const fs::path homeAbs = fs::weakly_canonical(fs::absolute(home, ec), ec);
  // The names are gathered before the first move, because changing a folder during its iteration
  // leaves it open whether the iterator sees the change.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("UMP-", 0) == 0) entries.push_back(it->path());
  int moved = 0;
  for (const fs::path& entry : entries) {
    const fs::path target = home / entry.filename();
    // Links are resolved and the paths compared part by part. With the home at /w/UMP-a/maps, the
    // entry /w/UMP-a is matched to its end and stays, while /w/UMP-ab differs in its last part and
    // may move.
    const fs::path entryAbs = fs::weakly_canonical(fs::absolute(entry, ec), ec);
    // The home itself, or a folder holding it, cannot move into it.
    if (std::mismatch(homeAbs.begin(), homeAbs.end(), entryAbs.begin(), entryAbs.end()).second == entryAbs.end())
      continue;
    // symlink_status does not follow a link, so even a link leading nowhere counts as a taken
    // name.
    if (fs::exists(fs::symlink_status(target, ec)) || !plat::WriteStaysInsideRoot(target)) continue;
    plat::MovePath(entry, target, ec);
    if (!ec) ++moved;
  }
  return moved;
}

}  // namespace gis
