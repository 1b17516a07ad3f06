#include "FuzzSupport.h"

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

const fs::path& Root() {
  static const fs::path root = [] {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    // libFuzzer often leaves with _Exit, past atexit: folders of runs that have ended go here.
    for (const auto& e : fs::directory_iterator(base, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("varnolet-fuzz-", 0) == 0 && !fs::exists("/proc/" + name.substr(14), ec))
        fs::remove_all(e.path(), ec);
    }
    fs::path dir = base / ("varnolet-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    fs::current_path(dir);
    // Gone with a normal exit; after a crash or an _Exit, with the next run.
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
