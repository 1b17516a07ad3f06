#pragma once
// A folder of its own beside the files a command is about to write ("<target>/.varnolet-<kind>-…", a
// name of the program's own, platform/Owntemp.h):
// the command writes there first and moves what it keeps into place; the folder goes, with
// whatever is left in it, when the object ends. A program we run that writes files by name (7-Zip
// making an archive, cvs checking a module out) writes into such a folder, fresh and ours, and the
// result is moved into place through the checked functions (platform/Checkedfs.h).
//
// PrivateFolder is the same for a library that writes a file by name (Qt's PDF engine): a fresh
// folder of the system's temporary folder that only this user may enter, never the root; what is
// kept is copied into the root through the checked functions.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace plat {

class StagingFolder {
 public:
  // Made at once inside `target` (which must exist); Made() tells whether it was.
  StagingFolder(const std::filesystem::path& target, std::string_view prefix);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  int hold_ = -1;  // the folder held, its lock taken, so that no sweep takes it for a leftover
};

class PrivateFolder {
 public:
  // Made at once (mode 0700, a name no one had); Made() tells whether it was.
  explicit PrivateFolder(std::string_view prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace plat
