#pragma once
// The one place where Windows-1250 core text meets Qt's strings (windows and Qt file APIs).
#include <QString>
#include <string>
#include <string_view>

namespace plat {

QString QStringFromCp1250(std::string_view text);
// Characters outside the code page become '?'.
std::string Cp1250FromQString(const QString& text);

}  // namespace plat
