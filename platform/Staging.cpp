#include "platform/Staging.h"

#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Checkedfs.h"

namespace plat {

StagingFolder::StagingFolder(const std::filesystem::path& target, std::string_view prefix) {
  std::random_device rd;
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = target / (std::string(prefix) + std::to_string(rd()));
    // Checked: a target in the root reached through a link leading out gets no folder.
    if (MakeFolder(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
    if (ec) return;
  }
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  RemoveTree(path_, ec);
}

PrivateFolder::PrivateFolder(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700 under a name that did not exist.
  if (::mkdtemp(name.data())) path_ = name.data();
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  RemoveTree(path_, ec);
}

}  // namespace plat
