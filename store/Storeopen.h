#pragma once
// The one way a face of the program (the editor, the traffic server, and any other window that
// reads a store file into a store) opens a store: it loads the file and hands back what the face
// tells its user, so that every face says the same of the same file. A store read with damage
// gives the load's notice (what is damaged and what the store keeps away from); a file that is
// not taken gives the reason.
#include <filesystem>
#include <string>

#include "store/Binman.h"

namespace store {

struct StoreOpening {
  VsfLoad result = VsfLoad::Failed;
  // Loaded: the load's damage notice, empty for a sound store. Missing or Failed: why the file was
  // not taken (never empty); the store is then as it was.
  std::string notice;
  bool Loaded() const { return result == VsfLoad::Loaded; }
};

// Loads `file` into `store` (see BinManager::LoadFromFile) and gives what the face tells.
StoreOpening OpenStoreFile(BinManager& store, const std::filesystem::path& file);

}  // namespace store
