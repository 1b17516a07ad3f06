#include "FuzzSupport.h"

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

const fs::path& Root() {
  static const fs::path root = [] {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("varnolet-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    fs::current_path(dir);
    // Gone with the process, however it ends (a crash leaves only this small folder).
    std::atexit([] {
      std::error_code e;
      fs::current_path("/", e);
      fs::remove_all(Root(), e);
    });
    return dir;
  }();
  return root;
}

std::vector<std::string_view> Split(std::string_view data, size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const size_t at = data.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(data.substr(0, at));
    data.remove_prefix(at + kSeparator.size());
  }
  out.push_back(data);
  return out;
}

}  // namespace fuzz
