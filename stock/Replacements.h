#pragma once
// The table of missing-vehicle replacements, [DYNAMIC] of VARNOLET.INI: each line maps a missing
// vehicle ("FOLDER\MODEL", upper case) to an owned one ("folder\model" as the library lists it).
#include <functional>
#include <string>
#include <vector>

namespace plat {
class IniFile;
}
class SymList;

namespace replace {

// The missing vehicles of a scenery's list of missing files: every entry ending, in upper case,
// in "." + the physics extension, without its first 8 characters ("DYNAMIC\") and its extension.
std::vector<std::string> MissingVehicles(const std::vector<std::string>& missingFiles,
                                         const std::string& physicsExtension);
// Reads [DYNAMIC] into a name=value list (the library's replacement list).
void ReadTable(const plat::IniFile& ini, SymList& list);
// Cleans [DYNAMIC]: chains A -> B -> C become A -> C and a line that maps a vehicle to itself is
// deleted (also when only the letter case differs), pass after pass until nothing changes; then
// every line whose target `valid` refuses is deleted. False when the file could not be written.
bool CleanTable(plat::IniFile& ini, const std::function<bool(const std::string& target)>& valid);
// A target is valid when "dynamic\" + target + "." + the physics extension and + ".MMD" exist.
bool ValidTarget(const std::string& target, const std::string& physicsExtension);

}  // namespace replace
