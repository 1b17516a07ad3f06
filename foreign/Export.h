#pragma once
// The exports of a whole editor store to other simulators, for the editor's export dialog. Each
// builds its data for one call and writes it into the folder of the settings ([ATS] "export",
// [MM2] "export"), read anew on every call: an absolute folder is taken as it stands, a relative
// one from the simulator's root; unset, the export has a folder of its own ("eksport\ats\", "eksport\mm2\") so
// that nothing lands among the simulator's own files. The files are made in a fresh folder beside
// the target first; a file of the target folder that this export did not write before is replaced
// only on the user's yes. False with the reason when a file could not be written or the user said
// no; on success the text receives the result line naming the folder and every file written.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/Binman.h"

namespace foreign {

inline constexpr const char* kOwnAtsFolder = "eksport\\ats";
inline constexpr const char* kOwnMm2Folder = "eksport\\mm2";

// The folder of a settings key, resolved as the user's choice; `own` (a root folder) when unset.
std::filesystem::path ExportFolder(const char* section, const char* own);

// Writes an export through a fresh folder: `produce` writes its files there; the files that would
// replace ones this export of `section` did not write ([section] "written") are named in one
// question; then all are moved into `folder` and recorded. `written` gets their names.
bool WriteExportFiles(const char* section, const std::filesystem::path& folder,
                      const std::function<bool(const std::filesystem::path&, std::string*)>& produce,
                      std::vector<std::string>* written, std::string* error);

// The ATS 2009 map set of the store.
bool ExportAts2009(store::BinManager& store, std::string* result);
// "00000000-00000000.rtm": the store's tracks as an ATS NG route tile.
bool ExportAtsRtm(store::BinManager& store, std::string* result);
// "x.psdl": the store's roads as a Midtown Madness 2 street layout.
bool ExportMm2Psdl(store::BinManager& store, std::string* result);

}  // namespace foreign
