#pragma once
// Helpers shared by the fuzz targets: one scratch root per process (on a memory file system when
// there is one), whole-file writes, splitting one input into several files, and a check that
// stops the run with a message when a reader breaks a promise other than "no crash".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace fuzz {

// Stops the run: libFuzzer keeps the input that did it.
[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
  std::abort();
}

// A folder of this process, made the working folder (the simulator's root) on first use.
const std::filesystem::path& Root();
// Whole-file writes and reads, shared with the tests.
using testing_support::ReadFile;
using testing_support::WriteFile;
// Cuts the input at every kSeparator into at most `parts` pieces (the last takes the rest), so
// one input can hold a main file and the files it reads.
inline constexpr std::string_view kSeparator = "\n#----\n";
std::vector<std::string_view> Split(std::string_view data, size_t parts);

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                    \
  do {                                                      \
    if (!(cond)) ::fuzz::Broken(#cond, __FILE__, __LINE__); \
  } while (0)
