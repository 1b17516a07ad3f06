#include "platform/Staging.h"

#include <random>
#include <string>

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

}  // namespace plat
