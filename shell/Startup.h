#pragma once
// The start-up sequence without its window: the process-wide settings read before any face
// opens, the settings fix file, and the choice of the face. The splash window runs these in
// order; tests run them on a scratch root.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"

// A program given parameters (a double click on an add-on script) starts in the script's folder;
// without VARNOLET.INI there the executable's folder is the simulator's root. True when the
// working folder was changed.
bool ChangeToExecutableFolderIfNeeded(bool hasParameters, const std::filesystem::path& executableFolder);
// A command-line parameter as a path that still names the same file after that change: relative
// ones are taken from the folder the program was started in.
std::filesystem::path StartParameterPath(const std::filesystem::path& parameter,
                                         const std::filesystem::path& startFolder);

// Opens ProgramIni on ".\VARNOLET.INI" and reads what every face needs: the user mode (moved
// from its old place in [TORVIDA]), the colours, the GIS data folder (through the registry) and
// the old map tile folder's new name.
void InitProgramSettings();

// Single steps of InitProgramSettings, for tests.
void MoveUserModeToNewPlace(plat::IniFile& ini);
void ReadProgramColours(const plat::IniFile& ini);
void ReadUserMode(const plat::IniFile& ini);
void ReadGisDataFolder(const plat::IniFile& ini);
void RenameOldMapTileFolder();

// The settings fix file "download\varnolet.fix": one line a setting of an open section.
struct FixSetting {
  std::string section, key, value;
  std::string line;  // the whole trimmed line, as the question shows it
};
std::vector<FixSetting> ParseFixFile(const std::string& text);

// Settings a downloaded file may never change: those that choose a program to start or files to
// delete. A fix file's line for one of them is refused.
bool FixSettingRefused(const std::string& section, const std::string& key);

struct FixOutcome {
  int written = 0, declined = 0, refused = 0, unchanged = 0;
};
// Applies the fix file when it exists, then deletes it. The file comes from outside, so every
// change is shown first, a new key too, and written only on OK; refused lines are shown after.
FixOutcome ApplyFixFile(plat::IniFile& ini, const std::filesystem::path& fixFile);
// The question for one change: the line as the file gives it, and what the setting holds now
// (`current` is empty for a key that does not exist yet).
std::string FixQuestion(const FixSetting& setting, const std::optional<std::string>& current);

// The face the working folder and the command line choose.
enum class Face { Installer, Ats, Bve, Launcher, Editor };
Face ChooseFace(bool hasParameters, const plat::RootPath& root);
const char* FaceName(Face face);
