#pragma once
// The launcher window's start and end without the window: the one-time import of VK45.INI, the
// version upgrades, the repairs of known simulator files, the language code, the catalogue
// folders and the colour scheme chosen at start. TFMain calls these; tests run them on a
// scratch root.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Ini.h"

// The simulator's parameter table: 39 rows of a type digit and a key; row 0 is a comment.
const std::vector<std::string>& ParamList();
// The row of an item ("4fullscreen"), matched without case from row 1 on; -1 when none.
int FindParamRow(const std::string& item);

// Copies the simulator's own settings from VK45.INI into [TORVIDA], once per settings file
// (skipped as soon as [TORVIDA] "defaultext" exists). Returns the number of keys written.
int ImportSimulatorIni(plat::IniFile& ini, const std::string& simulatorIni = "vk45.ini");

// Versions compare as text, character by character ("9.0.0" lies above "16.2.115.11578").
bool VersionBelow(const std::string& stored, const std::string& fixed);
// The upgrade steps for the version that last ran, then [VARNOLET] "version" = ProgramVersion.
void RunVersionUpgrades(plat::IniFile& ini);
// Removes the leftovers of an old self-update ("2fcv-ub").
void RemoveOldUpdateLeftovers();

// Replaces `search` by `replacement` in the lines of a file that do not begin with "//", at most
// `limit` times, when the file has exactly `expectedSize` bytes (any size when negative). True
// when the file existed with that size, whether or not anything was replaced.
bool PatchTextFile(const std::string& file, long long expectedSize, int limit, const std::string& replacement,
                   const std::string& search);
// Turns every "," into a blank in the lines that do not begin with "//"; saves only a change.
bool CommasToBlanks(const std::string& file);
// The one-shot repairs of known simulator files the launcher makes when it opens.
void RepairKnownFiles();

// The language rows: four hexadecimal digits of a locale, "=", the code, " - " and the name.
const std::vector<std::string>& LanguageRows();
// The UI language at start: [VARNOLET] "lang", else the user's locale; "en" when there is none
// or when no language file "download\lang-<code>.ini" exists for a code other than "pl".
std::string StartLanguageCode(const plat::IniFile& ini);
// The two letters of the user's system language; empty when the system names none (the C or
// POSIX locale, nothing set).
std::string SystemLanguageCode();
// The rows' values ("de - German") whose language file exists.
std::vector<std::string> AvailableLanguages();

// The catalogue folders: from the registry when it holds them, else from [DIRS] (which gets the
// root's "download" folder when it lacks it), then stored in the registry.
std::vector<std::string> LoadCatalogueDirs(plat::IniFile& ini);
void SaveCatalogueDirs(const std::vector<std::string>& dirs);

// The colour scheme selected at start for the colours read from the settings; `apply` tells
// that the scheme must be applied too (colours that were both black).
int InitialColourScheme(const uint32_t colours[4], bool& apply);
// The colours of a scheme (0 reads [VARNOLET] "color0".."color3").
void SchemeColours(int index, const plat::IniFile* ini, uint32_t out[4]);
// "0x" and 8 upper-case hexadecimal digits, as the colour settings are written.
std::string ColourText(uint32_t colour);
