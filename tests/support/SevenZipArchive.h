#pragma once
// A .7z archive of the given files (name, bytes), made by the system's 7-Zip in a scratch folder:
// the archives tests serve or unpack are real ones.
#include <QProcess>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "shell/Unpack7z.h"
#include "support/TestSupport.h"

namespace testing_support {

inline std::string SevenZipArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  QStringList args{"a", "-bd", "pack.7z"};
  for (const auto& f : files) args << QString::fromStdString(f.first);
  p.start(QString::fromStdString(Find7Zip()), args);
  p.waitForFinished();
  return ReadFile(dir / "pack.7z");
}

}  // namespace testing_support
