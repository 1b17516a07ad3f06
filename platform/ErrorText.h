#pragma once
// Polish texts of the host's error codes, for messages that reach the user: the interface speaks
// one language, and strerror() speaks the C library's.
#include <string>

namespace plat {

// The Windows-1250 text of an errno value ("brak uprawnień"); a code without its own text
// reads "błąd systemu nr N".
std::string SystemErrorText(int err);

}  // namespace plat
