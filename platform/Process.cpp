#include "platform/Process.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <system_error>

namespace plat {

namespace {

QStringList ToArgs(const std::vector<std::string>& args) {
  QStringList out;
  for (const std::string& a : args) out << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  return out;
}

QString Q(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, int timeoutMs) {
  ProcessResult r;
  QProcess p;
  p.setProgram(Q(program));
  p.setArguments(ToArgs(args));
  if (!workDir.empty()) p.setWorkingDirectory(QString::fromStdString(workDir.string()));
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(-1)) {
    r.error = "cannot start " + program + ": " + p.errorString().toStdString();
    return r;
  }
  r.started = true;
  if (!p.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
    p.kill();
    p.waitForFinished(-1);
    r.error = program + " did not finish in time";
    return r;
  }
  r.finished = true;
  if (p.exitStatus() != QProcess::NormalExit) {
    r.error = program + " crashed";
    return r;
  }
  r.exitCode = p.exitCode();
  if (r.exitCode != 0) r.error = program + " ended with code " + std::to_string(r.exitCode);
  return r;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, std::string* error) {
  qint64 pid = 0;
  bool ok = QProcess::startDetached(Q(program), ToArgs(args),
                                    workDir.empty() ? QString() : QString::fromStdString(workDir.string()), &pid);
  if (!ok && error) *error = "cannot start " + program;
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
