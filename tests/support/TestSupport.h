#pragma once
// Small helpers shared by the test programs: scratch folders and whole-file reads and writes.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The same double, bit for bit (tells -0 from +0 and keeps NaN payloads apart).
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A fresh, empty folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// Waits until `done` holds or `ms` milliseconds passed, with Qt's event loop running on the calling
// thread when it is the application's (queued work of the code under test goes on meanwhile), and
// asks `done` once more at the end. The answer is the last one `done` gave.
bool WaitUntil(const std::function<bool()>& done, int ms);

// The folder the test program took as its own before `main`: HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR all lie inside it (every ScratchDir
// too), Qt's own settings go to its ".config", and the whole folder goes when the program ends.
// Empty when it could not be made.
std::filesystem::path TestHome();

// Makes `dir` the working folder for the object's life (the program treats it as the root).
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& dir);
  ~WorkingDir();

 private:
  std::filesystem::path old_;
};

// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Runs a program from PATH with an argument vector (args[0] is the program) and collects its
// standard output. False when it cannot be started or does not end with exit code 0.
bool RunAndCapture(std::vector<std::string> args, std::string& out);
// The same, answering whether the program started; its wait status (as waitpid gives it) is
// left in `status`.
bool StartAndCapture(std::vector<std::string> args, std::string& out, int& status);
// The source tree's root (for sample/ and fixtures).
std::filesystem::path SourceDir();

// The most memory `work` held at once beyond what the process held before it, in kilobytes: the
// growth of the peak resident size, or, under the address sanitizer (whose quarantine keeps freed
// blocks resident whatever the code does), the peak of the heap's live bytes.
long PeakMemoryGrowthKb(const std::function<void()>& work);
// True when PeakMemoryGrowthKb counts the heap's live bytes (under the address sanitizer), where
// the resident size says little of what the code holds.
bool MemoryCountedOnTheHeap();

// `count` texts of up to `longest` - 1 bytes drawn from `bytes`, by a fixed sequence from `seed`
// (the same texts every run).
std::vector<std::string> RandomTexts(std::string_view bytes, int count, size_t longest, uint32_t seed);

// A temporary folder of the program's own, of `kind`, in `target` whose writer was killed holding
// it: made by a child process that dies with its lock. Empty when it could not be made.
std::filesystem::path DeadOwnTempFolder(const std::filesystem::path& target, std::string_view kind);

}  // namespace testing_support
