#include "viewer/Printfile.h"

#include <unistd.h>

#include <QPrinter>
#include <QString>
#include <algorithm>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "platform/Staging.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

void Tell(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Whether the file ends as a whole PDF does: "%%EOF" among its last bytes (a document cut short
// on the way ends in the middle of an object).
bool EndsAsAWholePdf(const fs::path& file) {
  const plat::PlainFile in = plat::OpenPlainFileForReading(file);
  if (!in) return false;
  const uint64_t size = in.Size();
  const uint64_t tail = std::min<uint64_t>(size, 1024);
  std::string end(static_cast<size_t>(tail), '\0');
  if (::pread(in.Fd(), end.data(), end.size(), off_t(size - tail)) != ssize_t(tail)) return false;
  while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' ')) end.pop_back();
  return end.size() >= 5 && end.compare(end.size() - 5, 5, "%%EOF") == 0;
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
  printer_ = &printer;
  return true;
}

bool PrintFile::Finish(std::string* error) {
  if (target_.empty()) return true;
  std::error_code ec;
  if (written_.empty() || !fs::is_regular_file(written_, ec)) {
    Tell(error, "Nie powstał plik wydruku"_cp.data());
    return false;
  }
  if (printer_ && (printer_->printerState() == QPrinter::Aborted || printer_->printerState() == QPrinter::Error)) {
    Tell(error, "Wydruk został przerwany; plik pozostaje bez zmian"_cp.data());
    return false;
  }
  if (printer_ && printer_->outputFormat() == QPrinter::PdfFormat && !EndsAsAWholePdf(written_)) {
    Tell(error, "Wydruk nie jest kompletny; plik pozostaje bez zmian"_cp.data());
    return false;
  }
  if (!plat::CopyFileTo(written_, target_, ec)) {
    Tell(error, plat::CheckedErrorText(ec));
    return false;
  }
  return true;
}

}  // namespace viewer
