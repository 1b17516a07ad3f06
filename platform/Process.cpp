#include "platform/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "platform/Checkedfs.h"
#include "platform/Checkedfs_internal.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace plat {

namespace {

QStringList ToArgs(const std::vector<std::string>& args) {
  QStringList out;
  for (const std::string& a : args) out << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  return out;
}

QString Q(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// "Program <name> <what>", the name (a path on disk) as Windows-1250 text.
std::string Told(const std::string& program, std::string_view what) {
  return std::string("Program "_cp) + Cp1250FromUtf8(program) + " " + std::string(what);
}

std::string StartFailure(const std::string& program, QProcess::ProcessError error) {
  return Told(program, error == QProcess::FailedToStart
                           ? "nie daje się uruchomić (brak pliku albo uprawnień)"_cp
                           : "nie daje się uruchomić"_cp);
}

// What a program said on its error output, kept to its first bytes: a program that pours out
// junk fills no memory.
constexpr size_t kErrorOutputKept = 4096;
constexpr int kErrorLinesShown = 3;
constexpr size_t kErrorLineShown = 120;
// The exit code of a child that could not enter its held working folder.
constexpr int kCannotEnterFolder = 126;

// The program's error output, through a pipe of our own (Qt would gather all of it in memory):
// its start is kept, the rest read and dropped, so a program that pours out errors fills nothing.
class ErrorPipe {
 public:
  ErrorPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    else ::fcntl(fds_[0], F_SETFL, ::fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
  }
  ~ErrorPipe() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;
  // Before the start: the child's error output goes into the pipe (the null device without one).
  // The child takes the writing end in the one hook that RunProgram gives it (ChildWriter()).
  void Attach(QProcess& p) { p.setStandardErrorFile(QProcess::nullDevice()); }
  int ChildWriter() const { return fds_[1]; }
  // After the start: only the child keeps the writing end.
  void Started() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Waits at most `ms` milliseconds for something to read (or for the pipe's end).
  void Wait(int ms) {
    if (fds_[0] < 0) {
      ::usleep(static_cast<useconds_t>(ms) * 1000);
      return;
    }
    struct pollfd pfd = {fds_[0], POLLIN, 0};
    if (::poll(&pfd, 1, ms) > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN))
      ::usleep(static_cast<useconds_t>(ms) * 1000);  // no writer left: a plain pause
  }
  // Reads what is there, keeping the first bytes.
  void Drain(std::string& kept) {
    if (fds_[0] < 0) return;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fds_[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      if (kept.size() < kErrorOutputKept)
        kept.append(buf, std::min<size_t>(static_cast<size_t>(n), kErrorOutputKept - kept.size()));
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

// The first non-empty lines of the error output, trimmed and joined with " / ", as Windows-1250.
std::string FirstErrorLines(const std::string& output) {
  std::string shown;
  int lines = 0;
  size_t b = 0;
  while (b < output.size() && lines < kErrorLinesShown) {
    size_t e = output.find('\n', b);
    if (e == std::string::npos) e = output.size();
    std::string_view line(output.data() + b, e - b);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    if (!line.empty()) {
      if (lines++ > 0) shown += " / ";
      shown += Cp1250FromUtf8(line.substr(0, kErrorLineShown));
    }
    b = e + 1;
  }
  return shown;
}

// What the child does between the fork and the start of the program, for every program we start
// (the one child hook): each signal this process ignores back at its default (an ignored signal
// stays ignored across the start), its error output into our pipe (`errorFd`, -1 for none), the
// handed folder's descriptor kept open in the program (`handedFd`), and its working folder entered
// by the held descriptor (`folderFd`, -1 for none). False, with errno set, when the folder cannot
// be entered: the program must not run. Only calls that are safe between fork and exec.
bool EnterInChild(int errorFd, int folderFd, int handedFd) {
  for (const int signal : kSignalsIgnoredHere) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
  }
  if (errorFd >= 0) ::dup2(errorFd, 2);
  if (handedFd >= 0) ::fcntl(handedFd, F_SETFD, 0);
  return folderFd < 0 || ::fchdir(folderFd) == 0;
}

// The hook of a QProcess: a folder that cannot be entered ends the child before the program runs,
// with the reason on its error output.
void TakeChildHook(QProcess& process, int errorFd, int folderFd, int handedFd) {
  process.setChildProcessModifier([errorFd, folderFd, handedFd] {
    if (EnterInChild(errorFd, folderFd, handedFd)) return;
    static const char kSaid[] = "cannot enter the working folder\n";
    [[maybe_unused]] const ssize_t n = ::write(2, kSaid, sizeof kSaid - 1);
    ::_exit(kCannotEnterFolder);
  });
}

}  // namespace

FolderHandle::FolderHandle(const std::filesystem::path& folder) : path_(folder) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(folder, ec).lexically_normal();
  // The root itself has no folder above it in the root to be opened beneath.
  std::filesystem::path root = Root().Root().empty() ? std::filesystem::current_path(ec) : Root().Root();
  root = std::filesystem::absolute(root, ec).lexically_normal();
  if (!ec && (abs == root || abs == root / "")) {
    fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) ec = std::error_code(errno, std::generic_category());
  } else if (!ec) {
    checked::Parent p;
    if (checked::OpenParent(folder, p, ec) && checked::FollowFileLink(p, ec)) {
      fd_ = ::openat(p.fd, p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd_ < 0)
        ec = errno == ELOOP && p.confined ? make_error_code(WriteRefusal::kLinkOut)
                                          : std::error_code(errno, std::generic_category());
    }
  }
  if (fd_ < 0)
    error_ = "Nie można otworzyć folderu "_cp.data() + ShownPathName(folder) + ": " + CheckedErrorText(ec);
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& o) noexcept
    : fd_(o.fd_), path_(std::move(o.path_)), error_(std::move(o.error_)) {
  o.fd_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
    path_ = std::move(o.path_);
    error_ = std::move(o.error_);
  }
  return *this;
}

bool FolderHandle::IsAt(const std::filesystem::path& path) const {
  struct stat held, named;
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

uintmax_t FolderHandle::RemoveContents(std::error_code& ec) const {
  ec.clear();
  if (fd_ < 0) return 0;
  const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!d) {
    ec = std::error_code(errno, std::generic_category());
    if (listed >= 0) ::close(listed);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  // Each entry removed through the descriptor's own name in /proc, which leads to this very folder
  // wherever it lies by now; the checked removal does the rest.
  const std::filesystem::path self = "/proc/self/fd/" + std::to_string(fd_);
  uintmax_t count = 0;
  for (const std::string& n : names) {
    count += RemoveTree(self / n, ec);
    if (ec) break;
  }
  return count;
}

std::string FolderHandle::NameInProgram() const { return "/proc/self/fd/" + std::to_string(fd_); }

void WorkFolder::Attach(QProcess& process) const {
  if (fd_ < 0 && !path_.empty()) process.setWorkingDirectory(QString::fromStdString(path_.string()));
  TakeChildHook(process, -1, fd_, handed_);
}

ProgramOutput::ProgramOutput(const std::filesystem::path& file) {
  if (file.empty()) return;
  writer_ = std::make_unique<AtomicFileWriter>(file);
  if (!writer_->IsOpen()) error_ = writer_->Error();
}

ProgramOutput::~ProgramOutput() = default;

bool ProgramOutput::Refused() const { return writer_ && !writer_->IsOpen(); }

void ProgramOutput::Attach(QProcess& process) {
  // The program is never given a file by name: the only name it gets is the null device's.
  if (!writer_) process.setStandardOutputFile(QProcess::nullDevice());
}

void ProgramOutput::Take(QProcess& process) {
  if (!writer_) return;
  const QByteArray chunk = process.readAllStandardOutput();
  if (!chunk.isEmpty()) writer_->Write(chunk.constData(), static_cast<size_t>(chunk.size()));
}

bool ProgramOutput::Finish(QProcess& process) {
  if (!writer_) return true;
  Take(process);
  if (writer_->Commit()) return true;
  error_ = writer_->Error();
  return false;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const WorkFolder& workDir, int timeoutMs,
                         const std::filesystem::path& outputFile) {
  ProcessResult r;
  QProcess p;
  p.setProgram(Q(program));
  p.setArguments(ToArgs(args));
  if (!workDir.IsHeld() && !workDir.Path().empty())
    p.setWorkingDirectory(QString::fromStdString(workDir.Path().string()));
  ProgramOutput output(outputFile);
  if (output.Refused()) {
    r.error = output.Error();
    return r;
  }
  output.Attach(p);
  ErrorPipe errors;
  errors.Attach(p);
  // The one hook in the child: the signals back at their default, the error output into our pipe,
  // then the held folder entered.
  TakeChildHook(p, errors.ChildWriter(), workDir.Descriptor(), workDir.HandedDescriptor());
  // Nothing answers a program that asks (7-Zip asks for the password of a locked archive): it
  // reads the end of its input and stops instead of waiting for ever.
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(-1)) {
    r.error = StartFailure(program, p.error());
    return r;
  }
  errors.Started();
  r.started = true;
  // The error output is read in slices while the program runs, so that only its start is kept.
  std::string errorOutput;
  QElapsedTimer clock;
  clock.start();
  bool finished = false;
  while (!finished) {
    int slice = 100;
    if (timeoutMs >= 0) {
      const qint64 left = timeoutMs - clock.elapsed();
      if (left <= 0) break;
      slice = static_cast<int>(std::min<qint64>(left, slice));
    }
    // Woken by each piece of output (a pipe's worth at most), which is taken at once, and the
    // error pipe drained as often: a program that pours out either fills no memory while it is
    // waited for (a full error pipe holds it until the next turn).
    const bool flowing = output.Kept() && p.waitForReadyRead(std::min(slice, 1));
    errors.Wait(flowing ? 0 : std::min(slice, 10));
    if (p.state() != QProcess::NotRunning) p.waitForFinished(0);
    errors.Drain(errorOutput);
    output.Take(p);
    finished = p.state() == QProcess::NotRunning;
  }
  if (!finished) {
    p.kill();
    p.waitForFinished(-1);
    r.error = Told(program, "nie zakończył pracy w wyznaczonym czasie"_cp);
    return r;
  }
  r.finished = true;
  errors.Drain(errorOutput);
  if (p.exitStatus() != QProcess::NormalExit) {
    r.error = Told(program, "przerwał pracę z powodu błędu"_cp);
    return r;
  }
  r.exitCode = p.exitCode();
  if (!output.Finish(p)) {
    r.outputSaved = false;
    r.error = output.Error();
    return r;
  }
  if (r.exitCode != 0) {
    r.error = Told(program, "zakończył pracę z kodem "_cp) + std::to_string(r.exitCode);
    const std::string said = FirstErrorLines(errorOutput);
    if (!said.empty()) r.error += ": " + said;
  }
  return r;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args, const WorkFolder& workDir,
                  std::string* error) {
  auto failed = [&] {
    if (error) *error = StartFailure(program, QProcess::FailedToStart);
    return false;
  };
  // Qt's detached start runs no child hook: the program is started here, as Qt would start it (a
  // starter in a session of its own forks the program and ends at once, so that nothing waits for
  // the program), with the hook in the program's child. Everything the children use is made before
  // the fork: between fork and exec only the safe calls.
  const std::string path = program.find('/') == std::string::npos ? FindOnPath(program) : program;
  if (path.empty()) return failed();
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string folder = workDir.IsHeld() ? std::string() : workDir.Path().string();
  const int folderFd = workDir.Descriptor(), handedFd = workDir.HandedDescriptor();
  char** const environment = environ;
  // The program's start is told through a pipe that its exec closes: an errno read from it is a
  // start that failed, its end read first a start that succeeded.
  int told[2];
  if (::pipe2(told, O_CLOEXEC) != 0) return failed();
  const pid_t starter = ::fork();
  if (starter < 0) {
    ::close(told[0]);
    ::close(told[1]);
    return failed();
  }
  if (starter == 0) {
    ::close(told[0]);
    ::setsid();
    const pid_t started = ::fork();
    if (started == 0) {
      if (EnterInChild(-1, folderFd, handedFd) && (folder.empty() || ::chdir(folder.c_str()) == 0))
        ::execve(argv[0], argv.data(), environment);
      const int why = errno;
      [[maybe_unused]] const ssize_t n = ::write(told[1], &why, sizeof why);
      ::_exit(127);
    }
    ::_exit(started < 0 ? 1 : 0);
  }
  ::close(told[1]);
  int status = 0;
  while (::waitpid(starter, &status, 0) < 0 && errno == EINTR) {
  }
  int why = 0;
  ssize_t n;
  do n = ::read(told[0], &why, sizeof why);
  while (n < 0 && errno == EINTR);
  ::close(told[0]);
  if (n != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed();
  return true;
}

std::string FindOnPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t b = 0;
  while (b <= dirs.size()) {
    size_t e = dirs.find(':', b);
    if (e == std::string::npos) e = dirs.size();
    std::string dir = dirs.substr(b, e - b);
    // An empty or relative element of PATH means the working folder, which is the simulator's
    // root where add-ons unpack their files: a program found there is never run.
    if (dir.empty() || dir[0] != '/') {
      b = e + 1;
      continue;
    }
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
    b = e + 1;
  }
  return {};
}

std::string Find7ZipExecutable(const std::string& configuredPath) {
  if (!configuredPath.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(configuredPath, ec) && ::access(configuredPath.c_str(), X_OK) == 0)
      return configuredPath;
  }
  for (const char* name : {"7z", "7za", "7zz"}) {
    std::string found = FindOnPath(name);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace plat
