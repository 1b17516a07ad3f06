/*
 * Turns an errno value into a short Polish phrase through one stateless switch, with codes that
 * call for the same explanation sharing a text.
 */
#include "platform/ErrorText.h"

#include <cerrno>

#include "platform/Cp1250Literal.h"

namespace plat {

// The phrases start in lower case and have no full stop because callers join them to a message,
// after "file: ". The code comes in as an argument and errno itself is not read, so a caller has
// to save it before any call that may change it.
std::string SystemErrorText(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return std::string("brak uprawnień"_cp);
    case ENOENT:
      return std::string("nie ma takiego pliku ani folderu"_cp);
    case ENOTDIR:
      return std::string("część ścieżki nie jest folderem"_cp);
    case EISDIR:
      return std::string("to jest folder, nie plik"_cp);
    case ENOSPC:
      return std::string("brak miejsca na dysku"_cp);
    case EDQUOT:
      return std::string("wyczerpany przydział miejsca na dysku"_cp);
    case EROFS:
      return std::string("dysk jest tylko do odczytu"_cp);
    case EEXIST:
      return std::string("plik już istnieje"_cp);
    case EBUSY:
    case ETXTBSY:
      return std::string("plik jest w użyciu"_cp);
    case EMFILE:
    case ENFILE:
      return std::string("otwarto zbyt wiele plików"_cp);
    case ENAMETOOLONG:
      return std::string("za długa nazwa"_cp);
    case ELOOP:
      return std::string("zbyt wiele dowiązań symbolicznych"_cp);
    case EIO:
      return std::string("błąd odczytu lub zapisu dysku"_cp);
    case ENOMEM:
      return std::string("za mało pamięci"_cp);
    case EFBIG:
      return std::string("plik jest za duży"_cp);
    case EXDEV:
      return std::string("plik leży na innym dysku"_cp);
    case ENODEV:
    case ENXIO:
      return std::string("to nie jest zwykły plik (urządzenie, potok lub gniazdo)"_cp);
    case EINVAL:
      return std::string("nieprawidłowy argument"_cp);
    default:
      // The number is kept so that an unlisted failure can still be identified: EPIPE, 32 on
      // Linux, ends in "nr 32".
      return std::string("błąd systemu nr "_cp) + std::to_string(err);
  }
}

}  // namespace plat
