#pragma once
// The 100 m orthophoto tile sets both map windows offer in "Mapy": their folders and tags, the
// choice kept in VARNOLET.INI ("map4k", "geocache") and the rule that the chosen folder is a plain
// folder inside the GIS data folder. No window.
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {
class IniFile;
}

struct MapSource {
  std::string_view folder;  // also the item's caption
  int32_t tag;              // the set's code (OrthoCode)
};
inline constexpr int kMapSourceCount = 10;
extern const MapSource kMapSources[kMapSourceCount];
inline constexpr const char* kDefaultTileSet = "pl4k'21";

// The current tile set: its folder, the ticked item and whether "Buforowanie map" is ticked.
struct TileSetChoice {
  std::string folder = kDefaultTileSet;
  int item = 9;  // index into kMapSources
  int32_t orthoCode = -40002021;
  bool buffered = false;
};

// Whether a settings value can name a folder inside the GIS data folder: no separator, drive,
// ".." or control character.
bool PlainFolderName(std::string_view name);
// Reads [VARNOLET] "map4k": a folder of the table ticks its item; any other (plain) folder is
// kept while "pl4000px" is ticked; a value that is not a plain folder name counts as "pl4000px".
TileSetChoice InitMapSources(const plat::IniFile* ini);
// Chooses the set of a menu Tag and writes "map4k" and "geocache"; false (nothing changed) for an
// unknown Tag.
bool SelectMapSource(plat::IniFile* ini, int32_t tag, TileSetChoice& choice);
// Writes the choice as it stands: "map4k" = its folder, "geocache" = "1" or "0".
void WriteMapSource(plat::IniFile* ini, const std::string& folder, bool buffered);
