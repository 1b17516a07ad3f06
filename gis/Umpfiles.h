#pragma once
// The mapping project's map files on disk: one folder per region module below the map home,
// checked out with the system's cvs. Every checkout is planned first (which modules, the old
// folder renamed to the module's name, the CVS bookkeeping that makes the renamed folder a working
// copy, the client's arguments) and then run from an argument list: no batch file, no shell,
// and no module name from anywhere but the fixed list.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

// The region modules, as the project names them (sorted as the window lists them).
extern const std::array<std::string_view, 32> kUmpModules;
bool IsUmpModule(std::string_view name);
// The name an older copy of the module has: without "-PL" (UMP-Opole for "UMP-PL-Opole").
std::string OldUmpName(std::string_view module);

// One module of the window's list, in list order.
struct UmpListItem {
  std::string module;
  bool checked = false;
  bool selected = false;
};

struct CheckoutStep {
  std::string module;
  // The old folder is renamed to the module's before the checkout (it exists and the module's
  // folder does not); the two CVS "Repository" files are then written into the module's folder.
  bool renameOld = false;
  std::filesystem::path oldFolder, moduleFolder;
  std::vector<std::pair<std::filesystem::path, std::string>> repositoryFiles;
  // The client's arguments: "-z5", "-d" + root, "checkout", module.
  std::vector<std::string> args;
};

// The steps for every listed module that is checked or selected, in list order; names outside
// the fixed list are passed over. `root` is the whole CVS root (":pserver:" + the window's text).
std::vector<CheckoutStep> CheckoutPlan(const std::filesystem::path& home, const std::vector<UmpListItem>& list,
                                       const std::string& root);
// The rename and the Repository files of a step; false with a reason when either failed.
bool PrepareCheckout(const CheckoutStep& step, std::string* error);

// The system's cvs: "cvs" or "CVS.EXE" in the configured folder, else "cvs" from PATH; empty
// when there is none.
std::string FindCvs(const std::filesystem::path& configuredFolder);

// The map texts of a module's "src" folder: plain files whose name ends in ".txt" (any case),
// sorted; none when the folder is missing.
std::vector<std::string> UmpMapFiles(const std::filesystem::path& sourceFolder);

// Moves the entries of `workFolder` whose names begin with "UMP-" into `home` under the same
// name; an entry whose name is taken in the home, or that holds the home, stays. The number moved.
int MoveOldUmpEntries(const std::filesystem::path& workFolder, const std::filesystem::path& home);

}  // namespace gis
