/*
 * Does the launcher's start-up work that needs no window: it carries settings over from an older
 * file and from older versions, mends or removes known files under the root, and picks the
 * language, the catalogue folders and the colours. The settings travel as a plat::IniFile handed
 * in by the caller, while file paths are resolved through plat::Root(). The text repairs share one
 * path: a whole file is read, its lines are changed in memory, and it is written back only after a
 * change. The catalogue folders come from the registry once they are stored there, and from the
 * settings until then.
 */
#include "launcher/Fmainsetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/Files.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

// The digit decides how ImportSimulatorIni treats a key: 4 and 6 are on/off values, 1 is taken as
// it stands, and the other digits are not imported. FindParamRow returns positions in this table,
// so a row put in the middle shifts those after it.
const std::vector<std::string>& ParamList() {
  static const std::vector<std::string> rows = {
      "//paramlist",     "1sceneryfile",      "1humanctrlvehicle", "1width",          "1height",
      "1bpp",            "4fullscreen",       "1freefly",          "4wireframe",      "4debugmode",
      "6soundenabled",   "6renderalpha",      "4physicslog",       "1debuglog",       "6adjustscreenfreq",
      "1mousescale",     "6enabletraction",   "6loadtraction",     "6livetraction",   "2autoclose",
      "8runable",        "8time",             "8sky",              "8globals",        "6skyenabled",
      "6newaircouplers", "8ghostview",        "6inactivepause",    "1perspectiveval", "4smoothtraction",
      "4timeatmolight",  "1defaultext",       "1brakestep",        "4pause",          "1feedbackmode",
      "1multisampling",  "4usevbo",           "4glutfont",         "1multiplayer ",
  };
  return rows;
}

// The digit is part of the match: "4fullscreen" gives 6, while "fullscreen" gives -1. Starting at
// 1 keeps the heading in row 0 from being found.
int FindParamRow(const std::string& item) {
  const auto& rows = ParamList();
  for (size_t i = 1; i < rows.size(); ++i)
    if (plat::EqualNoCase1250(rows[i], item)) return static_cast<int>(i);
  return -1;
}

namespace {

// Lines as a string list reads them: CR LF, LF and CR all end a line.
std::vector<std::string> LoadLines(const fs::path& file, bool* ok) {
  // A failed read and an empty file both give no lines; `ok` tells them apart.
  std::string bytes;
  *ok = plat::ReadWholeFile(file, bytes, nullptr, 64u << 20);
  return *ok ? plat::IniFile::SplitLines(bytes) : std::vector<std::string>();
}

// Each line ends in CR LF afterwards, the last one included, whatever ending it had when read.
bool SaveLines(const fs::path& file, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  std::string error;
  if (plat::WriteFileAtomic(file, bytes, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
  return false;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

int ImportSimulatorIni(plat::IniFile& ini, const std::string& simulatorIni) {
  auto file = plat::Root().Resolve(simulatorIni);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec) || ini.ValueExists("TORVIDA", "defaultext")) return 0;
  bool ok = false;
  int written = 0;
  for (const std::string& line : LoadLines(*file, &ok)) {
    if (line.size() <= 5 || StartsWith(line, "//")) continue;
    std::vector<std::string> words = SplitCommaText(line);
    if (words.empty()) continue;
    const std::string& key = words[0];
    std::string value = words.size() > 1 ? words[1] : std::string();
    // The old file gives bare keys, so the digit is put in front for the lookup. Key "fullscreen"
    // is found as "4fullscreen" and its "yes" becomes "1"; "debuglog" has digit 1 and is
    // recognised by name, so its "yes" becomes "3"; "width" is found as "1width" and keeps its
    // value.
    bool onOff = FindParamRow("4" + key) >= 0 || FindParamRow("6" + key) >= 0;
    bool isLogLevel = plat::EqualNoCase1250(key, "debuglog");
    if (onOff || isLogLevel) {
      // The log level is a number but old files hold yes/no: yes is the full log.
      if (value == "yes")
        value = isLogLevel ? "3" : "1";
      else if (value == "no")
        value = "0";
    } else if (FindParamRow("1" + key) < 0) {
      // Keys outside the table, or under a digit that is not imported, never reach the settings.
      continue;
    }
    if (ini.WriteString("TORVIDA", key, value)) ++written;
  }
  return written;
}

// '.' sorts below '6', so "1.0.78.4402" lies below "16.2.115.11578" as the upgrade steps need.
bool VersionBelow(const std::string& stored, const std::string& fixed) { return stored.compare(fixed) < 0; }

void RunVersionUpgrades(plat::IniFile& ini) {
  // Without a stored version the "0" sorts below the limits used here, so a new settings file goes
  // through each step.
  std::string version = ini.ReadString("VARNOLET", "version", "0");
  if (VersionBelow(version, "1.0.77.4249")) {
    // Old versions kept per-scenery folders here; only empty ones can go.
    std::error_code ec;
    fs::path data = plat::Root().ResolveUser("varnolet");
    if (fs::is_directory(data, ec)) {
      // The folders are gathered first and removed afterwards, because it is unspecified whether a
      // directory_iterator still sees entries removed while it walks. Names that begin with a dot
      // are kept.
      std::vector<fs::path> subs;
      for (const auto& entry : fs::directory_iterator(data, ec))
        if (entry.is_directory(ec) && entry.path().filename().string().rfind('.', 0) != 0) subs.push_back(entry.path());
      for (const fs::path& p : subs) plat::RemoveInsideRoot(p, ec);
    }
  }
  if (VersionBelow(version, "1.0.78.4402")) ini.EraseSection("SKY");
  if (VersionBelow(version, "16.2.115.11578")) {
    // A missing level reads as 0 and stays as it is. A stored 1 becomes 3, and so does a text that
    // is no number, because value_or(1) counts it as 1; a stored 2 is left alone.
    auto level = plat::IniTextToInteger(ini.ReadString("TORVIDA", "debuglog", "0"));
    if (level.value_or(1) == 1) ini.WriteString("TORVIDA", "debuglog", "3");
  }
  // Stored after the steps, so a run broken off before this line goes through them again next
  // time.
  ini.WriteString("VARNOLET", "version", ProgramVersion);
}

void RemoveOldUpdateLeftovers() {
  const plat::RootPath& root = plat::Root();
  auto folder = root.Resolve("2fcv-ub");
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return;
  // The known files go before the folder that holds them.
  for (const char* name : {"2fcv-ub\\VARNOLET.exe", "2fcv-ub\\Tabelon.BPL", "2fcv-ub\\Indy40.bpl"}) {
    auto p = root.Resolve(name);
    if (p) plat::RemoveInsideRoot(*p, ec);
  }
  plat::RemoveInsideRoot(*folder, ec);
}

bool PatchTextFile(const std::string& file, long long expectedSize, int limit, const std::string& replacement,
                   const std::string& search) {
  auto path = plat::Root().Resolve(file);
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) return false;
  // A negative size turns the check off. If the size cannot be read, file_size gives the largest
  // uintmax_t, which is -1 after the cast and so never equals an expected size of 0 or more.
  if (expectedSize >= 0 && static_cast<long long>(fs::file_size(*path, ec)) != expectedSize) return false;
  bool ok = false;
  std::vector<std::string> lines = LoadLines(*path, &ok);
  if (!ok) return false;
  // `limit` counts over the whole file, not for each line.
  int replaced = 0;
  for (std::string& line : lines) {
    if (replaced >= limit) break;
    if (StartsWith(line, "//")) continue;
    size_t from = 0;
    // Searching on after the inserted text keeps a replacement that holds its own search text
    // from being replaced again.
    while (replaced < limit) {
      size_t at = line.find(search, from);
      if (at == std::string::npos) break;
      line.replace(at, search.size(), replacement);
      from = at + replacement.size();
      ++replaced;
    }
  }
  // Blank lines at the end are dropped only when something was replaced; otherwise the file is not
  // written at all. A replacement may hold CR LF: it stays inside one string here and becomes
  // several lines in the saved file.
  if (replaced > 0) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    SaveLines(*path, lines);
  }
  return true;
}

bool CommasToBlanks(const std::string& file) {
  auto path = plat::Root().Resolve(file);
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) return false;
  bool ok = false;
  std::vector<std::string> lines = LoadLines(*path, &ok);
  bool changed = false;
  for (std::string& line : lines) {
    if (StartsWith(line, "//")) continue;
    for (char& c : line)
      if (c == ',') {
        c = ' ';
        changed = true;
      }
  }
  // False covers a missing file, a file without commas to change and a failed save. A failed read
  // leaves `lines` empty, so it ends here as unchanged and nothing is written over the file.
  return changed ? SaveLines(*path, lines) : false;
}

void RepairKnownFiles() {
  const plat::RootPath& root = plat::Root();
  auto tree = root.Resolve("scenery\\tree.inc");
  std::error_code ec;
  if (tree && fs::is_regular_file(*tree, ec)) {
    plat::CivilTime cut;
    cut.year = 2012;
    cut.month = 8;
    cut.day = 17;
    // The date of tree.inc alone decides for the three files. Saving it gives it a new date, which
    // keeps later starts from going over them again.
    if (GetFileDateTime(*tree) < plat::EncodeDateTime(cut))
      for (const char* f : {"scenery\\tree.inc", "scenery\\treebig.inc", "scenery\\treesmall.inc"}) CommasToBlanks(f);
  }
  PatchTextFile("scenery\\tra\\sb165-3d.inc", 910, 1, "", ".tga");
  PatchTextFile("scenery\\tra\\sb165-3k.inc", 735, 1, "", ".tga");
  // The replacement begins with its own search text, so a second pass would add the door lines
  // again. The size check prevents that: the added lines make the file longer than 3918 bytes.
  PatchTextFile("dynamic\\pkp\\su45_v2\\301d.mmd", 3918, 1,
                "ignition: silnik-sm42-pocz.wav\r\ndooropen: music1.wav\r\ndoorclose: switch.wav",
                "ignition: silnik-sm42-pocz.wav");
  static const struct {
    const char* file;
    long long size;
  } kSoundLists[] = {{"dynamic\\pkp\\et40_v1\\et40v1a.mmd", 6499},
                     {"dynamic\\pkp\\et40_v1\\et40v1b.mmd", 6708},
                     {"dynamic\\pkp\\et40_v1\\et40v2a.mmd", 6605},
                     {"dynamic\\pkp\\et40_v1\\et40v2b.mmd", 6547}};
  for (const auto& s : kSoundLists) {
    // This first patch identifies the file by its size. It changes the length, so the patches
    // after it pass -1, and a file of another size is skipped as a whole.
    if (!PatchTextFile(s.file, s.size, 1, "9629]et42_nastawnik_jazdy.wav", "et42_nastawnik.wav")) continue;
    PatchTextFile(s.file, -1, 1, "buczek.wav", "et42_bzyczek.wav");
    PatchTextFile(s.file, -1, 1, "hasler_41.wav", "hasler.wav");
    // The same call twice changes two entries: the first result, "hasler_41.wav", no longer
    // contains "hasler.wav", so the second call finds the next one.
    PatchTextFile(s.file, -1, 1, "hasler_41.wav", "hasler.wav");
    PatchTextFile(s.file, -1, 1, "et42_guzior.wav", "et42_switch.wav");
    // The leading blank matters: without it the search would also match the end of
    // "pneumaticrelay.wav", which the next patch looks for.
    PatchTextFile(s.file, -1, 1, " et42_relay.wav", " relay.wav");
    PatchTextFile(s.file, -1, 1, "104e_3]odluzniacz.wav", "pneumaticrelay.wav");
  }
}

// Callers cut the rows by position: characters 0 to 3 are the locale number, 5 and 6 the code, and
// the text from 5 on is what the user picks from. A new row must keep these widths.
const std::vector<std::string>& LanguageRows() {
  static const std::vector<std::string> rows = {
      "0415=pl - Polski",    "0409=en - English",    "0407=de - German",     "0405=cs - Czech",
      "041B=sk - Slovak",    "0419=ru - Russian",    "0422=uk - Ukrainian",  "0423=be - Belarusian",
      "040E=hu - Hungarian", "040C=fr - French",     "0410=it - Italian",    "0C0A=es - Spanish",
      "0816=pt - Portuguese", "0413=nl - Dutch",     "0406=da - Danish",     "041D=sv - Swedish",
      "0414=nb - Norwegian", "040B=fi - Finnish",    "0418=ro - Romanian",   "0402=bg - Bulgarian",
      "041A=hr - Croatian",  "0424=sl - Slovenian",  "0427=lt - Lithuanian", "0426=lv - Latvian",
      "0425=et - Estonian",
  };
  return rows;
}

namespace {

bool LanguageFileExists(const std::string& code) { return plat::Root().Exists("download\\lang-" + code + ".ini"); }

// The user's locale name ("pl-PL"): the registry's when it holds one, else the system's.
std::string UserLocaleName(std::string* localeNumber) {
  // Once the registry key opens, its values are final even when empty; the environment is asked
  // only when it does not open.
  plat::Registry reg;
  if (reg.OpenKeyReadOnly("Control Panel\\International")) {
    *localeNumber = reg.ReadString("Locale");
    return reg.ReadString("LocaleName");
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      std::string s(v);
      // The first variable that is not empty decides. With LC_ALL set to "C" the answer is empty,
      // even if LANG names a language.
      if (s == "C" || s.rfind("C.", 0) == 0 || s == "POSIX") return {};
      return s;
    }
  }
  return {};
}

}  // namespace

std::string SystemLanguageCode() {
  std::string number;
  std::string code = UserLocaleName(&number);
  if (code.size() < 2) {
    code.clear();
    // Only the last four digits are compared: "00000415" becomes "0415", finds "0415=pl - Polski",
    // and the cut at the end leaves "pl".
    if (number.size() > 4) number = number.substr(number.size() - 4);
    if (!number.empty())
      for (const std::string& row : LanguageRows())
        if (plat::EqualNoCase1250(row.substr(0, 4), number)) code = row.substr(5);
  }
  return code.substr(0, 2);
}

std::string StartLanguageCode(const plat::IniFile& ini) {
  std::string code = ini.ReadString("VARNOLET", "lang", "");
  if (code.empty()) code = SystemLanguageCode();
  if (code.size() < 2) code = "en";
  // "pl" needs no language file. "en" is the last resort and is returned without looking for its
  // file.
  if (code != "pl" && !LanguageFileExists(code)) code = "en";
  return code;
}

std::vector<std::string> AvailableLanguages() {
  std::vector<std::string> out;
  for (const std::string& row : LanguageRows())
    if (LanguageFileExists(row.substr(5, 2))) out.push_back(row.substr(5));
  return out;
}

std::vector<std::string> LoadCatalogueDirs(plat::IniFile& ini) {
  // Folders of the root are kept relative to it ("download"), so a root moved elsewhere still
  // knows them; older settings name them by their absolute paths, which are read as the same.
  auto settingsName = [](const std::string& folder) {
    return folder.empty() ? folder : plat::SettingsPathName(plat::PathFrom1250(folder));
  };
  std::vector<std::string> dirs;
  plat::Registry reg;
  // The key's unnamed value holds the number of folders, and its presence shows that
  // SaveCatalogueDirs has run before.
  if (reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", true) && reg.ValueExists("")) {
    long long n = reg.ReadInteger("").value_or(0);
    // The cap of 10000 bounds the loop if the stored count is absurd; numbers without a value are
    // passed over.
    for (long long i = 0; i < n && i < 10000; ++i)
      if (reg.ValueExists(std::to_string(i))) dirs.push_back(settingsName(reg.ReadString(std::to_string(i))));
    return dirs;
  }
  const std::string download = "download";
  const std::vector<std::string> keys = ini.ReadSection("DIRS");
  std::vector<std::pair<std::string, std::string>> kept;
  bool renamed = false;
  for (const std::string& key : keys) {
    const std::string name = settingsName(key);
    renamed |= name != key;
    // An absolute and a relative key may come down to the same name; the first one keeps its value
    // and the later one is dropped.
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const auto& k) { return plat::EqualNoCase1250(k.first, name); }))
      kept.emplace_back(name, ini.ReadString("DIRS", key, "1"));
  }
  if (renamed) {
    ini.EraseSection("DIRS");
    for (const auto& [name, value] : kept) ini.WriteString("DIRS", name, value);
  }
  if (!ini.ValueExists("DIRS", download)) ini.WriteString("DIRS", download, "1");
  dirs = ini.ReadSection("DIRS");
  // From the next start on the registry branch above answers, and [DIRS] is no longer read here.
  SaveCatalogueDirs(dirs);
  return dirs;
}

void SaveCatalogueDirs(const std::vector<std::string>& dirs) {
  plat::Registry reg;
  if (!reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", true)) return;
  long long n = 0;
  for (size_t i = 0; i < dirs.size(); ++i) {
    bool first = true;
    // Repeats are left out and the numbers stay without gaps: "download", "x", "download" is
    // stored as 0 and 1 with a count of 2. Higher numbers left from a longer list do no harm, as
    // the loader stops at the count.
    for (size_t j = 0; j < i && first; ++j) first = dirs[j] != dirs[i];
    if (first) reg.WriteString(std::to_string(n++), dirs[i]);
  }
  reg.WriteInteger("", n);
}

int InitialColourScheme(const uint32_t colours[4], bool& apply) {
  apply = false;
  if (colours[2] == clInfoBk) {
    if (colours[0] == clBtnFace && colours[1] == clWindow) return 1;
    // The decimal numbers are the first two colours of the rows in SchemeColours: 8235900 is
    // 0x007DAB7C and 9223053 is 0x008CBB8D. A change there must be made here too, or the scheme is
    // no longer recognised.
    if (colours[0] == 8235900u && colours[1] == 9223053u) return 2;
    if (colours[0] == 11843481u && colours[1] == 13092279u) return 3;
    return 0;
  }
  if (colours[0] == 0 && colours[1] == 0) {
    apply = true;
    return 3;
  }
  return 0;
}

void SchemeColours(int index, const plat::IniFile* ini, uint32_t out[4]) {
  static const uint32_t kSchemes[4][4] = {
      {0x00B4B799, 0x00C7C5B7, 0x80000018, 0x008CBB8D},
      {0x8000000F, 0x80000005, 0x80000018, 0x8000000F},
      {0x007DAB7C, 0x008CBB8D, 0x80000018, 0x008CBB8D},
      {0x00B4B799, 0x00C7C5B7, 0x80000018, 0x008CBB8D},
  };
  // An index out of range falls back to 0, the user's own colours. Row 0 of the table supplies
  // their defaults, for a missing setting as well as for a null `ini`.
  if (index < 0 || index > 3) index = 0;
  for (int i = 0; i < 4; ++i) {
    out[i] = kSchemes[index][i];
    if (index == 0 && ini)
      out[i] = static_cast<uint32_t>(ini->ReadInteger("VARNOLET", "color" + std::to_string(i), kSchemes[0][i]));
  }
}

std::string ColourText(uint32_t colour) {
  char buf[16];
  // The text takes 11 bytes with its closing zero, so 16 are enough: 8235900 gives "0x007DAB7C".
  std::snprintf(buf, sizeof buf, "0x%08X", colour);
  return buf;
}
