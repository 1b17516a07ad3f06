#pragma once
// Other programs (the simulator, 7-Zip, a CVS client) run from an argument vector: no shell and no
// batch file stands between the system and the program, so no file or folder name can change
// what is run. The exit code is checked and a failure is reported to the caller.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace plat {

class AtomicFileWriter;

struct ProcessResult {
  bool started = false;     // the program could be started
  bool finished = false;    // it ended within the time given
  int exitCode = -1;
  std::string error;        // why it failed, for the user
  bool outputSaved = true;  // the output reached the file named for it (or none was named)
  bool Ok() const { return started && finished && exitCode == 0 && outputSaved; }
};

// Runs `program` with `args` in `workDir` (the current folder when empty) and waits for it, at
// most `timeoutMs` milliseconds (negative: without limit); a program still running then is
// killed. Its output is discarded, or, when `outputFile` is given, read through the pipe and
// written by the checked atomic writer (platform/FileIo.h): the file is opened before the program
// starts, and a file the check refuses (a link leading out of the root) is told in `error` and the
// program is not run; the file is replaced only when the program ended by itself, so a program
// stopped or killed leaves the old file as it was. No file is ever handed to the program by name.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir = {}, int timeoutMs = -1,
                         const std::filesystem::path& outputFile = {});

// Where the output of a program we run goes: nowhere (the null device), or through the pipe into
// the checked atomic writer of a file the caller names. The one way a program's output reaches a
// file: RunProgram and the wait window (shell/Fwait.h) both go through it.
class ProgramOutput {
 public:
  // `file` empty: the output is discarded. Otherwise the file is opened for the atomic replace at
  // once; Refused() tells whether the check refused it, with the reason in Error().
  explicit ProgramOutput(const std::filesystem::path& file);
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;
  bool Refused() const;
  // Whether the output goes to a file (and is read through the pipe).
  bool Kept() const { return writer_ != nullptr; }
  const std::string& Error() const { return error_; }
  // Before the program starts: its output channel goes to the null device, or stays a pipe.
  void Attach(QProcess& process);
  // Takes what the program has written so far.
  void Take(QProcess& process);
  // After the program ended by itself: the rest taken and the file replaced. False, with the reason
  // in Error(), when the file could not be written.
  bool Finish(QProcess& process);

 private:
  std::unique_ptr<AtomicFileWriter> writer_;
  std::string error_;
};

// Starts `program` on its own, not waiting for it. False (with `error`) when it cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, std::string* error = nullptr);

// The full path of an executable found in the folders of PATH, or empty.
std::string FindOnPath(const std::string& name);

// The system's 7-Zip: the path set by the user when it is an executable file, else "7z", "7za"
// or "7zz" from PATH; empty when there is none.
std::string Find7ZipExecutable(const std::string& configuredPath = {});

}  // namespace plat
