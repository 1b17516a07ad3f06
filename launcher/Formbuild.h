#pragma once
// Helpers of the launcher's pages built in code: captions from Windows-1250 text and controls
// named as the language files and the tests know them.
#include <QString>
#include <string>
#include <string_view>

#include "platform/QtText.h"

namespace launcher_form {

inline QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }
inline std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

}  // namespace launcher_form
