/*
 * Sweeps a set of folders for what interrupted writers left and condenses the outcome into counts
 * and one Polish line for the user. The start-up entry chooses the folders and hands them to the
 * general sweep, which takes them one after another. A single settling callback serves the whole
 * run, so the counts and the list of kept work folders build up across the folders. The root and
 * GisDataFolder are read when the start-up entry is called, so both have to be set before it.
 */
#include "shell/Leftovers.h"

#include "platform/Cp1250Literal.h"
#include "platform/Movejournal.h"
#include "platform/Owntemp.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"

namespace fs = std::filesystem;

LeftoverRecovery RecoverLeftovers(const std::vector<fs::path>& folders) {
  LeftoverRecovery out;
  // The work folders whose journal could not be settled: the files of the user's put aside stay
  // there, and the user is told where.
  std::vector<fs::path> kept;
  const plat::LeftFolderHandler settler = plat::JournalSettler(&out.restored, &out.unsettled);
  // Wraps the journal settler to learn where it failed: a rise in the shared unsettled counter
  // during the call marks this folder as kept. The settler's own result goes back to the sweep
  // unchanged.
  const plat::LeftFolderHandler settle = [&](int parentfd, int folderfd, const std::string& name) {
    const uint64_t before = out.unsettled;
    const bool settled = settler(parentfd, folderfd, name);
    std::error_code ec;
    if (out.unsettled != before)
      kept.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(parentfd), ec) / name);
    return settled;
  };
  for (const fs::path& folder : folders) {
    const plat::SweepCount c = plat::SweepTreeAt(folder, settle);
    out.removed += c.removed;
  }
  out.line = RestoredFilesLine(out.restored);
  if (!kept.empty()) {
    std::string where;
    // At most three folders are named; with five kept the text reads "a, b, c, …".
    for (size_t i = 0; i < kept.size() && i < 3; ++i) where += (i ? ", " : "") + plat::ShownPathName(kept[i]);
    if (kept.size() > 3) where += ", …"_cp.data();
    out.line += (out.line.empty() ? "" : "; ") +
                std::string(kept.size() == 1 ? "Nie udało się przywrócić plików sprzed przerwanego rozpakowania; "
                                               "pozostały w folderze "_cp
                                             : "Nie udało się przywrócić plików sprzed przerwanych rozpakowań; "
                                               "pozostały w folderach "_cp) +
                where;
  }
  return out;
}

LeftoverRecovery RecoverLeftoversAtStart() {
  std::error_code ec;
  fs::path root = plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root();
  std::vector<fs::path> folders{root};
  // The settings folder and the GIS data folder (which packages are unpacked into) are swept too
  // when they lie outside the root.
  auto outside = [&root](const fs::path& f) {
    if (f.empty()) return false;
    // With the root /sim, /sim/cfg gives "cfg" (inside), /sim itself gives "." (inside) and
    // /home/u gives "../home/u" (outside). Both sides are made absolute first because a relative
    // and an absolute path have no relation, which yields an empty path. The comparison is by
    // spelling, so links are not followed.
    const fs::path rel = fs::absolute(f).lexically_normal().lexically_relative(fs::absolute(root).lexically_normal());
    return rel.empty() || *rel.begin() == "..";
  };
  const fs::path settings = plat::Registry::StorePath().parent_path();
  if (outside(settings)) folders.push_back(settings);
  if (!GisDataFolder.empty()) {
    const fs::path gis = plat::Root().ResolveUser(GisDataFolder);
    if (outside(gis)) folders.push_back(gis);
  }
  return RecoverLeftovers(folders);
}
