/*
 * Loads a store file and turns the outcome into the text shown to the user: the load's notice, a
 * missing-file message, or the loader's error, with a general sentence in its place when that
 * error is empty.
 */
#include "store/Storeopen.h"

#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"

namespace store {

StoreOpening OpenStoreFile(BinManager& store, const std::filesystem::path& file) {
  StoreOpening out;
  std::string error;
  out.result = store.LoadFromFile(file, &error);
  switch (out.result) {
    case VsfLoad::Loaded:
      out.notice = store.LoadNotice();
      break;
    case VsfLoad::Missing:
      out.notice = "Brak pliku " + plat::ShownPathName(file);
      break;
    case VsfLoad::Failed:
      out.notice = !error.empty() ? error
                                  : std::string("Nie można wczytać pliku "_cp) + plat::ShownPathName(file);
      break;
  }
  return out;
}

}  // namespace store
