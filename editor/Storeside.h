#pragma once
// Work the editor's "Plik" and "Operacje" menus do beside the open store: the track-end file that
// other tools join sceneries by, the tile-set code stamped into direction lines, the slot-by-slot
// comparison with another version and the merge of an ".ADD" file of ready-made records.
#include <cstdint>
#include <filesystem>
#include <string>

#include "store/Binman.h"

namespace editor {

// The lines of the track-end file (CR LF ended, Windows-1250) for every marked ("*") path
// segment and pole of `store`, which must be the current store.
std::string TrackEndsText(store::BinManager& store);
// Writes TrackEndsText to `file` (replacing it); false with a reason when it cannot be written.
bool WriteTrackEndsFile(store::BinManager& store, const std::filesystem::path& file, std::string* error);

// Gives every live direction line without a tile-set code `code`; the number of lines changed.
int StampOrthoCode(store::BinManager& store, int32_t code);

struct CompareCounts {
  bool compared = false;  // the other file could be read
  int changed = 0;        // marked 2
  int added = 0;          // marked 1
};
// Marks the line records of `store` that differ from the slots at the same places of `other`.
CompareCounts CompareWithFile(store::BinManager& store, const std::filesystem::path& other);

struct MergeCounts {
  bool found = false;
  int added = 0;    // slots taken into the store
  int skipped = 0;  // slots of names the store already has
  int refused = 0;  // slots of objects the file cannot describe soundly
};
// Copies the objects of an ".ADD" file into `store` (links kept as they stand, those naming
// nothing sound cleared).
MergeCounts MergeAddFile(store::BinManager& store, const std::filesystem::path& file);
MergeCounts MergeAddBytes(store::BinManager& store, std::string_view bytes);

}  // namespace editor
