/*
 * Prepares the program's start: the working folder, the shared settings, the fix file and the
 * choice of face. InitProgramSettings depends on its order: the ini file is opened first, the user
 * mode is moved before it is read, and the map folder is known before its old tile folder is
 * renamed. ApplyFixFile takes the settings ParseFixFile finds, drops those FixSettingRefused names
 * and asks the user about each remaining change. ChooseFace decides from the parameters and from
 * what lies under the root.
 */
#include "shell/Startup.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Language.h"

namespace fs = std::filesystem;

bool ChangeToExecutableFolderIfNeeded(bool hasParameters, const fs::path& executableFolder) {
  if (!hasParameters || plat::Root().Exists("VARNOLET.INI") || executableFolder.empty()) return false;
  std::error_code ec;
  fs::current_path(executableFolder, ec);
  return !ec;
}

// A relative parameter is joined to `startFolder` and not to the current folder, which
// ChangeToExecutableFolderIfNeeded may have changed. Normalising works on the text alone and does
// not ask the disk.
fs::path StartParameterPath(const fs::path& parameter, const fs::path& startFolder) {
  if (parameter.empty() || parameter.is_absolute()) return parameter;
  return (startFolder / parameter).lexically_normal();
}

void MoveUserModeToNewPlace(plat::IniFile& ini) {
  // A value already in the new place wins, and the old key is then left where it is.
  if (ini.ValueExists("VARNOLET", "usermode")) return;
  if (ini.ValueExists("TORVIDA", "usermode"))
    ini.WriteString("VARNOLET", "usermode", ini.ReadString("TORVIDA", "usermode", "0"));
  ini.DeleteKey("TORVIDA", "usermode");
}

void ReadProgramColours(const plat::IniFile& ini) {
  static const uint32_t kDefaults[4] = {11843481u, 13092279u, clInfoBk, 9223053u};
  for (int i = 0; i < 4; ++i) {
    std::string key = "color" + std::to_string(i);
    auto v = plat::IniTextToInteger(ini.ReadString("VARNOLET", key, ""));
    // A missing or unreadable number falls back to the default of its own index. The cast keeps
    // the bits of a negative number: -2147483624 becomes 0x80000018, a system colour.
    ProgramColours[i] = v ? static_cast<uint32_t>(*v) : kDefaults[i];
  }
}

void ReadUserMode(const plat::IniFile& ini) {
  long long mode = ini.ReadInteger("VARNOLET", "usermode", 0);
  // Limited before the narrowing to eight bits, where 300 would wrap to 44 instead of stopping at
  // 3.
  if (mode > 3) mode = 3;
  if (mode < -128) mode = -128;
  UserMode = static_cast<int8_t>(mode);
}

// The ini file comes first, then the user's registry, then "gisdata\" as the last resort. A folder
// from the ini file is stored in the registry only while none is there, so the first one
// remembered stays.
void ReadGisDataFolder(const plat::IniFile& ini) {
  std::string folder = ini.ReadString("VARNOLET", "gisdata", "");
  if (folder.empty()) {
    plat::Registry reg;
    if (reg.OpenKey("Software\\Varnolet", true)) folder = reg.ReadString("gisdata");
    if (folder.empty()) folder = "gisdata\\";
  } else if (folder.find(':') != std::string::npos || folder.front() == '/') {
    // An absolute folder is remembered for the other simulator folders of the same user.
    plat::Registry reg;
    if (reg.OpenKey("Software\\Varnolet", true) && reg.ReadString("gisdata").empty())
      reg.WriteString("gisdata", folder);
  }
  // Names are appended directly to GisDataFolder, so it must end with a separator. The default
  // above ensures the text is not empty, which back() requires.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  GisDataFolder = folder;
}

void RenameOldMapTileFolder() {
  const plat::RootPath& root = plat::Root();
  fs::path newFolder = root.ResolveUser(GisDataFolder + "pl4k'15");
  fs::path oldFolder = root.ResolveUser(GisDataFolder + "pl40'15");
  std::error_code ec;
  // Checked: inside the root, a linked map folder leading out is left alone.
  if (!fs::exists(newFolder, ec) && fs::is_directory(oldFolder, ec)) plat::MovePath(oldFolder, newFolder, ec);
}

void InitProgramSettings() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));  // SeedRandom
  std::error_code ec;
  // Made absolute so that a later change of the current folder does not lead the settings to
  // another file.
  fs::path file = fs::absolute(plat::Root().ResolveUser("VARNOLET.INI"), ec);
  ProgramIni = std::make_unique<plat::IniFile>(file);
  MoveUserModeToNewPlace(*ProgramIni);
  ReadProgramColours(*ProgramIni);
  ReadUserMode(*ProgramIni);
  ReadGisDataFolder(*ProgramIni);
  RenameOldMapTileFolder();
}

namespace {

// Cuts every character up to the blank, tabs and other control characters included. The unsigned
// cast matters: where char is signed, Windows-1250 letters above 127 are negative and would be cut
// as well.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

std::vector<FixSetting> ParseFixFile(const std::string& text) {
  std::vector<FixSetting> out;
  std::string section;
  bool open = false;
  for (const std::string& raw : plat::IniFile::SplitLines(text)) {
    std::string line = TrimBlanks(raw);
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
      open = true;
      continue;
    }
    size_t eq = line.find('=');
    // Settings ahead of the first section line have no section to go to and are dropped, as are
    // lines without "=".
    if (!open || eq == std::string::npos) continue;
    // Only the first "=" divides: "a=b=c" gives key "a" and value "b=c". Blanks beside it stay in
    // the key and the value.
    out.push_back({section, line.substr(0, eq), line.substr(eq + 1), line});
  }
  return out;
}

bool FixSettingRefused(const std::string& section, const std::string& key) {
  // [T3D] lists model files to delete before a start; [SCENERY] names the executable each
  // scenery starts with; "exemask" and "runable" choose which programs can be started; "7zip"
  // and "runner" name programs the system runs itself; "server" and "proxy" choose where the
  // traffic with the web service, the login included, goes.
  static const char* const kSections[] = {"T3D", "SCENERY"};
  static const char* const kKeys[] = {"exemask", "runable", "7zip", "runner", "server", "proxy"};
  // ParseFixFile leaves a blank before "=" in the key, so "server =x" arrives as "server " and
  // must still match.
  std::string sec = TrimBlanks(section);
  std::string k = TrimBlanks(key);
  for (const char* s : kSections)
    if (plat::EqualNoCase1250(sec, s)) return true;
  for (const char* s : kKeys)
    if (plat::EqualNoCase1250(k, s)) return true;
  return false;
}

FixOutcome ApplyFixFile(plat::IniFile& ini, const fs::path& fixFile) {
  FixOutcome outcome;
  std::string text;
  // A file that cannot be read or is over 1 MiB ends here, before any question, and is not
  // removed.
  if (!plat::ReadWholeFile(fixFile, text, nullptr, 1 << 20)) return outcome;
  std::string refused;
  for (const FixSetting& s : ParseFixFile(text)) {
    if (FixSettingRefused(s.section, s.key)) {
      ++outcome.refused;
      refused += "\n[" + s.section + "] " + s.line;
      continue;
    }
    bool exists = ini.ValueExists(s.section, s.key);
    // A setting that already has the wanted value is counted without troubling the user.
    if (exists && ini.ReadString(s.section, s.key, "^&*") == s.value) {
      ++outcome.unchanged;
      continue;
    }
    // Each change is asked on its own, and declining one goes on to the next. An absent key is
    // passed as nullopt, so that FixQuestion can tell it from an empty value.
    if (plat::Ask(FixQuestion(s, exists ? std::optional(ini.ReadString(s.section, s.key, "")) : std::nullopt),
                  SplashText("fix"), plat::AskButtons::OkCancel) != plat::AskAnswer::Ok) {
      ++outcome.declined;
      continue;
    }
    if (ini.WriteString(s.section, s.key, s.value))
      ++outcome.written;
    else
      plat::ShowMessage(ini.LastError(), SplashText("fix"), plat::AskIcon::Error);
  }
  if (!refused.empty())
    plat::ShowMessage(LauncherText("fixrefused") + refused, SplashText("fix"), plat::AskIcon::Warning);
  std::error_code ec;
  // Removed whatever the answers were, so the same questions do not return at the next start.
  plat::RemoveInsideRoot(fixFile, ec);
  return outcome;
}

std::string FixQuestion(const FixSetting& setting, const std::optional<std::string>& current) {
  std::string question = "[" + setting.section + "] " + setting.line + "\n";
  if (current)
    question += LauncherText("fixnow") + " " + setting.key + "=" + *current;
  else
    question += LauncherText("fixnone");
  return question;
}

// The order decides when several layouts match: parameters come before everything, and a root with
// both BVE.exe beside its route folder and a scenery folder with vk45.ini is Bve. Editor is what
// remains.
Face ChooseFace(bool hasParameters, const plat::RootPath& root) {
  if (hasParameters) return Face::Installer;
  auto isDir = [&](const char* name) {
    auto p = root.Resolve(name);
    std::error_code ec;
    return p && fs::is_directory(*p, ec);
  };
  auto isFile = [&](const char* name) {
    auto p = root.Resolve(name);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec);
  };
  if (isDir("data\\maps") && (isFile("ATS.exe") || isFile("Serwer_Ruchu.exe") || isFile("Miasto.exe")))
    return Face::Ats;
  if (isDir("Railway\\Route") && isFile("BVE.exe")) return Face::Bve;
  if (isDir("scenery") && isFile("vk45.ini")) return Face::Launcher;
  return Face::Editor;
}

const char* FaceName(Face face) {
  switch (face) {
    case Face::Installer:
      return "installer";
    case Face::Ats:
      return "ats";
    case Face::Bve:
      return "bve";
    case Face::Launcher:
      return "vk45";
    case Face::Editor:
      return "editor";
  }
  // Reached only by a value outside the enumerators; without a default label a compiler can warn
  // when a new face is not handled.
  return "";
}
