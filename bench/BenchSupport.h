#pragma once
// Shared by the benchmark programs: a scratch folder for the files they write.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench_support {

// A folder under $TMPDIR (or /tmp) named after the program's process, removed when it ends.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::filesystem::path(tmp ? tmp : "/tmp") / ("varnolet_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);  // a benchmark may work inside it
    std::filesystem::remove_all(path, ec);
  }
};

inline const std::filesystem::path& BenchDir() {
  static ScratchFolder folder;
  return folder.path;
}

}  // namespace bench_support
