#pragma once
// Other programs (the simulator, 7-Zip, a CVS client) run from an argument vector: no shell and no
// batch file stands between the system and the program, so no file or folder name can change
// what is run. The exit code is checked and a failure is reported to the caller.
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

struct ProcessResult {
  bool started = false;   // the program could be started
  bool finished = false;  // it ended within the time given
  int exitCode = -1;
  std::string error;      // why it failed, for the user
  bool Ok() const { return started && finished && exitCode == 0; }
};

// Runs `program` with `args` in `workDir` (the current folder when empty) and waits for it, at
// most `timeoutMs` milliseconds (negative: without limit); a program still running then is
// killed. Its output goes to `outputFile`, or is discarded when none is given.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir = {}, int timeoutMs = -1,
                         const std::filesystem::path& outputFile = {});

// Starts `program` on its own, not waiting for it. False (with `error`) when it cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, std::string* error = nullptr);

// The full path of an executable found in the folders of PATH, or empty.
std::string FindOnPath(const std::string& name);

// The system's 7-Zip: the path set by the user when it is an executable file, else "7z", "7za"
// or "7zz" from PATH; empty when there is none.
std::string Find7ZipExecutable(const std::string& configuredPath = {});

}  // namespace plat
