#include "shell/Leftovers.h"

#include "platform/Movejournal.h"
#include "platform/Owntemp.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"

namespace fs = std::filesystem;

LeftoverRecovery RecoverLeftovers(const std::vector<fs::path>& folders) {
  LeftoverRecovery out;
  const plat::LeftFolderHandler settle = plat::JournalSettler(&out.restored, &out.unsettled);
  for (const fs::path& folder : folders) {
    const plat::SweepCount c = plat::SweepTreeAt(folder, settle);
    out.removed += c.removed;
  }
  out.line = RestoredFilesLine(out.restored);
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
