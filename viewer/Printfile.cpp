#include "viewer/Printfile.h"

#include <QPrinter>
#include <QString>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "platform/Staging.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

void Tell(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

PrintFile::PrintFile() = default;
PrintFile::~PrintFile() = default;

bool PrintFile::Begin(QPrinter& printer, std::string* error) {
  const QString named = printer.outputFileName();
  if (named.isEmpty()) return true;
  const QByteArray local = named.toLocal8Bit();
  target_ = fs::path(local.constData());
  // Told before the page is drawn; the copy is checked again when it is made.
  if (!plat::WriteStaysInsideRoot(target_, error)) return false;
  folder_ = std::make_unique<plat::PrivateFolder>("varnolet-druk-");
  if (!folder_->Made()) {
    Tell(error, "Nie można utworzyć pliku tymczasowego"_cp.data());
    return false;
  }
  // The same extension: Qt chooses the output format by it, and keeps the chosen one otherwise.
  written_ = folder_->Path() / ("wydruk" + target_.extension().string());
  printer.setOutputFileName(QString::fromLocal8Bit(written_.c_str()));
  return true;
}

bool PrintFile::Finish(std::string* error) {
  if (target_.empty()) return true;
  std::error_code ec;
  if (written_.empty() || !fs::is_regular_file(written_, ec)) {
    Tell(error, "Nie powstał plik wydruku"_cp.data());
    return false;
  }
  if (!plat::CopyFileTo(written_, target_, ec)) {
    Tell(error, plat::CheckedErrorText(ec));
    return false;
  }
  return true;
}

}  // namespace viewer
