#include "platform/Process.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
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

void KeepErrorOutput(QProcess& p, std::string& kept) {
  const QByteArray chunk = p.readAllStandardError();
  if (kept.size() < kErrorOutputKept)
    kept.append(chunk.constData(), std::min<size_t>(static_cast<size_t>(chunk.size()), kErrorOutputKept - kept.size()));
}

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

}  // namespace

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
                         const std::filesystem::path& workDir, int timeoutMs,
                         const std::filesystem::path& outputFile) {
  ProcessResult r;
  QProcess p;
  p.setProgram(Q(program));
  p.setArguments(ToArgs(args));
  if (!workDir.empty()) p.setWorkingDirectory(QString::fromStdString(workDir.string()));
  ProgramOutput output(outputFile);
  if (output.Refused()) {
    r.error = output.Error();
    return r;
  }
  output.Attach(p);
  // The wait below wakes for the channel read: the output when it is kept, else the errors.
  p.setReadChannel(output.Kept() ? QProcess::StandardOutput : QProcess::StandardError);
  // Nothing answers a program that asks (7-Zip asks for the password of a locked archive): it
  // reads the end of its input and stops instead of waiting for ever.
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(-1)) {
    r.error = StartFailure(program, p.error());
    return r;
  }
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
    // Woken by each piece of output (a pipe's worth at most), which is taken at once: a program
    // that pours out its output or errors fills no memory while it is waited for.
    if (!p.waitForReadyRead(std::min(slice, 10)) && p.state() != QProcess::NotRunning)
      p.waitForFinished(std::min(slice, 10));  // the channel waited on is closed: a short sleep
    KeepErrorOutput(p, errorOutput);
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

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, std::string* error) {
  qint64 pid = 0;
  bool ok = QProcess::startDetached(Q(program), ToArgs(args),
                                    workDir.empty() ? QString() : QString::fromStdString(workDir.string()), &pid);
  if (!ok && error) *error = StartFailure(program, QProcess::FailedToStart);
  return ok;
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
