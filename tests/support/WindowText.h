#pragma once
// A window's text as the core's Windows-1250 string, for comparing with the core's texts.
#include <QString>
#include <string>

#include "platform/QtText.h"

namespace testing_support {

inline std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

}  // namespace testing_support
