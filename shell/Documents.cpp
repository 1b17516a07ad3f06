#include "shell/Documents.h"

#include <QString>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

bool IsProgramFile(const fs::path& file) {
  static const char* const kPrograms[] = {".exe", ".com", ".bat",      ".cmd",     ".scr", ".pif",
                                          ".msi", ".lnk", ".vbs",      ".vbe",     ".js",  ".jse",
                                          ".wsf", ".ps1", ".sh",       ".desktop", ".jar", ".py",
                                          ".pl",  ".run", ".appimage", ".reg",     ".hta", ".cpl"};
  const std::string ext = plat::PathTo1250(file.extension());
  for (const char* p : kPrograms)
    if (plat::EqualNoCase1250(ext, p)) return true;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || fs::is_directory(status)) return false;
  return (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
         fs::perms::none;
}

bool RefusedDocument(const std::string& url) {
  const QUrl address(QString::fromStdString(url));
  if (url.empty() || !address.isValid()) return true;
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
    return false;
  fs::path file;
  if (scheme == QLatin1String("file"))
    file = fs::path(address.toLocalFile().toStdString());
  else if (scheme.isEmpty())
    file = fs::path(url);
  else
    return true;
  if (file.empty() || IsProgramFile(file)) return true;
  // A link is judged by where it leads: its name may say "opis.txt" of a program.
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(file, ec);
  return !ec && real != file && IsProgramFile(real);
}
