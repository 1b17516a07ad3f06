/*
 * Turns a stored folder name or a menu tag into a TileSetChoice by searching one fixed table.
 * InitMapSources fills a choice from the settings; SelectMapSource fills it from a tag and saves
 * it through WriteMapSource. The table's order matters: item is an index into it, and entry 0 is
 * both the fallback and the entry that turns buffering on.
 */
#include "common/Tilesets.h"

#include "platform/Ini.h"

const MapSource kMapSources[kMapSourceCount] = {
    {"pl4000px", -40000000}, {"pl4kcien", -40000001}, {"pl4k'96", -40001996}, {"pl4k'03", -40002003},
    {"pl4k'09", -40002009},  {"pl4k'13", -40002013},  {"pl4k'15", -40002015}, {"pl4k'18", -40002018},
    {"pl4k'19", -40002019},  {"pl4k'21", -40002021},
};

bool PlainFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Read as unsigned, bytes from 128 up pass; as negative chars they would fall below 32.
  for (unsigned char c : name)
    if (c < 32 || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

TileSetChoice InitMapSources(const plat::IniFile* ini) {
  TileSetChoice choice;
  std::string folder = ini ? ini->ReadString("VARNOLET", "map4k", kDefaultTileSet) : kDefaultTileSet;
  // The folder lies inside the GIS data folder: a value that would lead elsewhere is not used.
  if (!PlainFolderName(folder)) folder = std::string(kMapSources[0].folder);
  choice.folder = folder;
  choice.item = 0;
  for (int i = 0; i < kMapSourceCount; ++i)
    if (kMapSources[i].folder == folder) choice.item = i;
  choice.orthoCode = kMapSources[choice.item].tag;
  choice.buffered = choice.item == 0;
  return choice;
}

void WriteMapSource(plat::IniFile* ini, const std::string& folder, bool buffered) {
  // Without settings nothing is saved, yet SelectMapSource still changes the choice and returns
  // true.
  if (!ini) return;
  ini->WriteString("VARNOLET", "map4k", folder);
  ini->WriteString("VARNOLET", "geocache", buffered ? "1" : "0");
}

bool SelectMapSource(plat::IniFile* ini, int32_t tag, TileSetChoice& choice) {
  for (int i = 0; i < kMapSourceCount; ++i) {
    if (kMapSources[i].tag != tag) continue;
    choice.folder = std::string(kMapSources[i].folder);
    choice.item = i;
    choice.buffered = i == 0;
    choice.orthoCode = tag;
    WriteMapSource(ini, choice.folder, choice.buffered);
    return true;
  }
  return false;
}
