#pragma once
// The exports of a whole editor store to other simulators, for the editor's export dialog. Each
// builds its data for one call and writes it into the folder of the settings ([ATS] "export",
// [MM2] "export", "." when unset), read anew on every call: an absolute folder is taken as it
// stands, a relative one from the simulator's root. Only the format's own file names are written
// there. False with the reason when a file could not be written.
#include <filesystem>
#include <string>

#include "store/Binman.h"

namespace foreign {

// The folder of a settings key, resolved as the user's choice.
std::filesystem::path ExportFolder(const char* section);

// The ATS 2009 map set of the store.
bool ExportAts2009(store::BinManager& store, std::string* error);
// "00000000-00000000.rtm": the store's tracks as an ATS NG route tile.
bool ExportAtsRtm(store::BinManager& store, std::string* error);
// "x.psdl": the store's roads as a Midtown Madness 2 street layout.
bool ExportMm2Psdl(store::BinManager& store, std::string* error);

}  // namespace foreign
