/*
 * Carries text between Windows-1250 bytes and QString by way of UTF-8, with the size passed along,
 * so embedded zero bytes survive.
 */
#include "platform/QtText.h"

#include "platform/Text1250.h"

namespace plat {

QString QStringFromCp1250(std::string_view text) {
  const std::string utf8 = Utf8FromCp1250(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string Cp1250FromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Cp1250FromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace plat
