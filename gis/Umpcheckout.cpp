#include "gis/Umpcheckout.h"

#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "platform/Staging.h"
#include "platform/Text1250.h"

namespace gis {

namespace fs = std::filesystem;

namespace {

void Tell(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Whether a write through the link `path` of the root stays in the root (the root check walks a
// link to nothing too: cvs makes what is missing).
bool LinkStaysInside(const fs::path& path, std::string* error) { return plat::WriteStaysInsideRoot(path, error); }

// The entries below `folder`, never through a link: each link is asked whether a write through it
// stays in the root (with `plainOnly`, a link refuses the folder), any entry but a file, a folder
// or a link (a FIFO, on which cvs would wait for ever; a socket; a device) refuses it, and so does a
// file with other names (a hard link), which cvs would change in place, as the checked writers
// never do. A link that stays in the root and leads to a folder is walked too (each folder once):
// cvs writes through it, to the entries of the folder it leads to.
bool WalkStaysInside(const fs::path& top, bool plainOnly, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> pending{top};
  std::set<std::pair<dev_t, ino_t>> linked;  // the folders reached through links, walked once
  while (!pending.empty() && !ec) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
      const fs::file_status st = it->symlink_status(ec);
      if (ec) break;
      if (fs::is_symlink(st)) {
        if (plainOnly) {
          Tell(error, "Niedozwolony wpis (dowiązanie): "_cp.data() + plat::ShownPathName(it->path()));
          return false;
        }
        if (!LinkStaysInside(it->path(), error)) return false;
        struct stat target;
        if (::stat(it->path().c_str(), &target) == 0 && S_ISDIR(target.st_mode) &&
            linked.insert({target.st_dev, target.st_ino}).second)
          pending.push_back(it->path());
      } else if (!fs::is_regular_file(st) && !fs::is_directory(st)) {
        Tell(error, "Niedozwolony wpis (plik specjalny): "_cp.data() + plat::ShownPathName(it->path()));
        return false;
      } else if (std::error_code lec; fs::is_regular_file(st) && it->hard_link_count(lec) > 1 && !lec) {
        Tell(error, plat::ShownPathName(it->path()) + ": " +
                        plat::CheckedErrorText(plat::make_error_code(plat::WriteRefusal::kHardLink)));
        return false;
      }
    }
    if (ec) {
      Tell(error, "Nie można odczytać folderu "_cp.data() + plat::ShownPathName(folder) + ": " +
                      plat::CheckedErrorText(ec));
      return false;
    }
  }
  return true;
}

}  // namespace

bool WorkingCopyStaysInsideRoot(const fs::path& folder, std::string* error) {
  // The way to the folder, the folder's own link followed, then everything inside it.
  if (!plat::WriteStaysInsideRoot(folder, error)) return false;
  std::error_code ec;
  // A map home outside the root is the user's choice: what lies in it is the user's too.
  if (!plat::Root().LiesInside(fs::absolute(folder, ec).parent_path())) return true;
  if (!LinkStaysInside(folder, error)) return false;
  if (!fs::is_directory(folder, ec)) return true;  // cvs makes it, in a folder just checked
  return WalkStaysInside(folder, false, error);
}

bool RunCheckout(const std::string& cvs, const CheckoutStep& step, const fs::path& home, const CvsRunner& run,
                 std::string* error) {
  auto failed = [&](const plat::ProcessResult& r) {
    Tell(error, !r.error.empty() ? r.error : "kod wyjścia "_cp.data() + std::to_string(r.exitCode));
    return false;
  };
  std::error_code ec;
  if (fs::exists(fs::symlink_status(step.moduleFolder, ec))) {
    // An update: cvs writes in the working copy itself, from the map home held open.
    if (!WorkingCopyStaysInsideRoot(step.moduleFolder, error)) return false;
    const plat::FolderHandle held(home);
    if (!held.IsOpen()) {
      Tell(error, held.Error());
      return false;
    }
    const plat::ProcessResult r = run(cvs, step.args, held);
    return r.Ok() || failed(r);
  }
  // A first checkout: into a staging folder of our own, then moved into place.
  if (!plat::WriteStaysInsideRoot(step.moduleFolder.parent_path(), error)) return false;
  plat::StagingFolder staging(home, ".varnolet-cvs-");
  if (!staging.Made()) {
    Tell(error, "Nie można utworzyć folderu roboczego w "_cp.data() + plat::ShownPathName(home));
    return false;
  }
  // cvs enters the staging folder by the descriptor opened and checked here.
  const plat::FolderHandle held(staging.Path());
  if (!held.IsOpen()) {
    Tell(error, held.Error());
    return false;
  }
  const plat::ProcessResult r = run(cvs, step.args, held);
  // The staging folder's name no longer leads to the folder cvs wrote in: what it wrote is removed
  // there, through the descriptor, and nothing is moved.
  if (!held.IsAt(staging.Path())) {
    held.RemoveContents(ec);
    Tell(error, "Folder roboczy "_cp.data() + plat::ShownPathName(staging.Path()) +
                    " został podmieniony w czasie pobierania"_cp.data());
    return false;
  }
  if (!r.Ok()) return failed(r);
  const fs::path made = staging.Path() / step.module;
  if (!fs::is_directory(fs::symlink_status(made, ec))) {
    Tell(error, "cvs nie utworzył folderu "_cp.data() + step.module);
    return false;
  }
  // cvs makes plain files and folders only; anything else did not come from a working copy.
  if (!WalkStaysInside(made, true, error)) return false;
  if (!plat::MovePath(made, step.moduleFolder, ec, false)) {
    Tell(error, plat::ShownPathName(step.moduleFolder) + ": " + plat::CheckedErrorText(ec));
    return false;
  }
  return true;
}

}  // namespace gis
