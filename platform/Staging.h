#pragma once
// A folder of its own beside the files a command is about to write ("<target>/<prefix><number>"):
// the command writes there first and moves what it keeps into place; the folder goes, with
// whatever is left in it, when the object ends.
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
};

}  // namespace plat
