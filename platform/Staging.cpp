#include "platform/Staging.h"

#include <random>
#include <string>

namespace plat {

StagingFolder::StagingFolder(const std::filesystem::path& target, std::string_view prefix) {
  std::random_device rd;
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = target / (std::string(prefix) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
    if (ec) return;
  }
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace plat
