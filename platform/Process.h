#pragma once
// Other programs (the simulator, 7-Zip, a CVS client) run from an argument vector: no shell and no
// batch file stands between the system and the program, so no file or folder name can change
// what is run. The exit code is checked and a failure is reported to the caller.
//
// Every program we start, waited for or on its own, passes through one hook in the child between
// the fork and the start of the program: it gets back the default of each signal this process
// ignores for itself (kSignalsIgnoredHere), which an ignored signal would otherwise keep across the
// start, its error output goes where the caller says, and it enters its held working folder. A
// document or page opened through the desktop (QDesktopServices) is started by Qt itself, with no
// hook: the opener and what it starts keep the signals this process ignores.
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class QProcess;

namespace plat {

class AtomicFileWriter;

// The signals this process may ignore for itself: a file-size limit makes a write fail instead of
// ending the program (platform/Checkedfs.cpp), and a library may ignore a pipe's reader gone for
// the same reason. A program we start gets each back at its default, as it would have it had we
// never ignored it (a handled signal is back at its default after the start anyway). A signal
// newly set to be ignored is added here.
inline constexpr int kSignalsIgnoredHere[] = {SIGXFSZ, SIGPIPE};

// A folder held open by a descriptor, for a program to work in. It is opened through the checked
// functions (platform/Checkedfs.h: beneath the root, no link leading out on the way, the folder
// itself no link out), and a program started in it enters it by that descriptor (fchdir), never by
// its name: renaming the folder and putting a link in its place before the program starts changes
// nothing about where the program writes.
class FolderHandle {
 public:
  FolderHandle() = default;
  // Opens `folder`; IsOpen() tells whether it was, Error() (Windows-1250) why not.
  explicit FolderHandle(const std::filesystem::path& folder);
  ~FolderHandle();
  FolderHandle(FolderHandle&& o) noexcept;
  FolderHandle& operator=(FolderHandle&& o) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The name it was opened by.
  const std::filesystem::path& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  // Whether `path` names this very folder now (the folder itself, not a link to it).
  bool IsAt(const std::filesystem::path& path) const;
  // The name by which a program handed this folder (WorkFolder::Hand) reaches it: the descriptor's
  // own name in /proc, which leads to this very folder whatever the folder's name leads to.
  std::string NameInProgram() const;
  // Removes what the folder holds, through the descriptor (wherever the folder lies by now, its
  // links removed as links). The number of entries removed; on an error `ec` is set.
  uintmax_t RemoveContents(std::error_code& ec) const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::string error_;
};

// Where a program runs: the current folder (empty), a folder by its name (for a program that writes
// nothing there), or a held folder, entered by its descriptor. A view: the held folder must outlive
// the start of the program.
class WorkFolder {
 public:
  WorkFolder() = default;
  // Implicit: a name, or a held folder, is a place to run.
  WorkFolder(const std::filesystem::path& path) : path_(path) {}
  WorkFolder(const std::string& path) : path_(path) {}
  WorkFolder(const FolderHandle& held) : path_(held.Path()), fd_(held.Descriptor()) {}
  bool IsHeld() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The name (of a held folder: the name it was opened by, for messages and tests).
  const std::filesystem::path& Path() const { return path_; }
  // A second held folder handed to the program, which keeps it open and reaches it by
  // `other.NameInProgram()` (7-Zip writing its archive there while it reads its files from the
  // working folder). The handed folder must outlive the start of the program too.
  WorkFolder& Hand(const FolderHandle& other) {
    handed_ = other.Descriptor();
    return *this;
  }
  int HandedDescriptor() const { return handed_; }
  // Before the start: the program starts in this folder (and keeps the handed one). Takes the one
  // child hook of `process` for the hook every program goes through (see above), held folder or
  // not: a QProcess started without it would hand its program our ignored signals.
  void Attach(QProcess& process) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int handed_ = -1;
};

struct ProcessResult {
  bool started = false;     // the program could be started
  bool finished = false;    // it ended within the time given
  int exitCode = -1;
  std::string error;        // why it failed, for the user
  bool outputSaved = true;  // the output reached the file named for it (or none was named)
  bool Ok() const { return started && finished && exitCode == 0 && outputSaved; }
};

// Runs `program` with `args` in `workDir` (the current folder when empty; a held folder entered by
// its descriptor) and waits for it, at most `timeoutMs` milliseconds (negative: without limit); a
// program still running then is killed. Its output is discarded, or, when `outputFile` is given,
// read through the pipe and written by the checked atomic writer (platform/FileIo.h): the file is
// opened before the program starts, and a file the check refuses (a link leading out of the root)
// is told in `error` and the program is not run; the file is replaced only when the program ended
// by itself, so a program stopped or killed leaves the old file as it was. No file is ever handed
// to the program by name.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const WorkFolder& workDir = {}, int timeoutMs = -1,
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

// Starts `program` on its own, not waiting for it, in `workDir` (a folder by its name, or a held
// one), in a session of its own; a program named without a folder is looked for on PATH
// (FindOnPath). It goes through the same child hook as every other start (Qt's own detached start
// has none: it is not used). False (with `error`) when it cannot be started: not found, not run,
// or its working folder not entered.
bool StartProgram(const std::string& program, const std::vector<std::string>& args, const WorkFolder& workDir,
                  std::string* error = nullptr);

// The full path of an executable found in the folders of PATH, or empty.
std::string FindOnPath(const std::string& name);

// The system's 7-Zip: the path set by the user when it is an executable file, else "7z", "7za"
// or "7zz" from PATH; empty when there is none.
std::string Find7ZipExecutable(const std::string& configuredPath = {});

}  // namespace plat
