#include "launcher/Simsettings.h"

#include <filesystem>
#include <system_error>

#include "launcher/Fmainsetup.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Iterative matching with one back-track point: no recursion however many stars a mask holds.
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  auto same = [](char a, char b) {
    return plat::EqualNoCase1250(std::string_view(&a, 1), std::string_view(&b, 1));
  };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<ExeEntry> ListSimulatorExes(const plat::IniFile& ini) {
  std::vector<ExeEntry> out;
  const std::string mask = ini.ReadString("TORVIDA", "exemask", "*.EXE");
  // The mask chooses among the root's own files: a folder in it would reach outside.
  if (mask.find_first_of("\\/:") != std::string::npos || mask.find("..") != std::string::npos) return out;
  std::error_code ec;
  const fs::path root = plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root();
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    std::error_code fec;
    if (entry.is_symlink(fec) || !entry.is_regular_file(fec)) continue;
    const std::string name = plat::UpperCase1250(entry.path().filename().string());
    if (!MatchesMask(name, mask)) continue;
    if (name == "TORVIDA.EXE" || name == "VARNOLET.EXE" || name == "START.EXE" || name == "STV.EXE" ||
        name == "HTV.EXE")
      continue;
    if (ini.ReadString(name, "runable", "1") == "0") continue;
    const uint64_t size = entry.file_size(fec);
    if (fec || size <= 500000) continue;
    out.push_back({name, size});
  }
  return out;
}

std::string ExeRowText(const ExeEntry& entry, bool listBoxFormat) {
  const std::string kb = std::to_string(entry.size / 1024);
  return listBoxFormat ? entry.name + "\t" + kb + " kB\t" : entry.name + " - " + kb + " kB";
}

std::string ExeOfRow(const std::string& row) {
  const std::string upper = plat::UpperCase1250(row);
  const size_t at = upper.find(".EXE");
  return at == std::string::npos ? std::string() : upper.substr(0, at + 4);
}

char ParamType(int row) {
  const auto& rows = ParamList();
  return row >= 1 && row < static_cast<int>(rows.size()) ? rows[row][0] : 0;
}

std::string ParamKey(int row) {
  const auto& rows = ParamList();
  return row >= 1 && row < static_cast<int>(rows.size()) ? rows[row].substr(1) : std::string();
}

bool StoreParamBox(plat::IniFile& ini, int row, BoxState state, const std::string& exe, bool globalsTicked) {
  char t = ParamType(row);
  const std::string key = ParamKey(row);
  const char* value = state == BoxState::Ticked ? "1" : "0";
  if (t == '2') return ini.WriteString("TORVIDA", key, value);
  if ((t == '4' || t == '6') && globalsTicked) return ini.WriteString("TORVIDA", key, value);
  if (t != '4' && t != '6' && t != '8') return true;
  if (exe.empty()) return true;
  if (state == BoxState::Grayed) return !ini.ValueExists(exe, key) || ini.DeleteKey(exe, key);
  return ini.WriteString(exe, key, value);
}

long long BoxValue(const std::string& text) { return plat::IniTextToInteger(text).value_or(1); }

BoxState LoadParamBox(const plat::IniFile& ini, const std::string& section, int row, bool perExe) {
  const char t = ParamType(row);
  const std::string key = ParamKey(row);
  const char* def = t == '4' || t == '5' ? "0" : "1";
  if (!perExe || ini.ValueExists(section, key))
    return BoxValue(ini.ReadString(section, key, def)) > 0 ? BoxState::Ticked : BoxState::Clear;
  return BoxState::Grayed;
}

int DebugLogValue(bool logTicked, uint32_t rowBits) {
  if (!logTicked) return 0;
  return rowBits ? static_cast<int>(rowBits & 0x3F) : 3;
}

uint32_t DebugLogBits(const std::string& text) {
  const long long v = plat::IniTextToInteger(text).value_or(3);
  return static_cast<uint32_t>(v) & 0x3F;
}

const std::vector<std::string>& WindowSizeRows() {
  static const std::vector<std::string> rows = [] {
    static const int kSizes[][2] = {{512, 384},   {640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                    {1280, 720},  {1280, 800},  {1280, 1024}, {1360, 768},  {1366, 768},
                                    {1440, 900},  {1600, 900},  {1600, 1024}, {1600, 1200}, {1680, 945},
                                    {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1600}};
    std::vector<std::string> r;
    for (const auto& s : kSizes) r.push_back(ResolutionText(s[0], s[1]));
    r.back() += " ";
    return r;
  }();
  return rows;
}

std::string ResolutionText(int width, int height) {
  return std::to_string(width) + " \xD7 " + std::to_string(height);
}

std::vector<std::string> ResolutionRows(bool fullscreen, int screenWidth, int screenHeight,
                                        const std::vector<std::pair<int, int>>& displayModes) {
  std::vector<std::string> rows;
  if (fullscreen) {
    for (const auto& [w, h] : displayModes) {
      std::string text = ResolutionText(w, h);
      bool seen = false;
      for (const std::string& r : rows) seen = seen || r == text;
      if (!seen) rows.push_back(text);
    }
    return rows;
  }
  for (const std::string& row : WindowSizeRows()) {
    std::string w, h;
    SplitResolutionRow(row, w, h);
    if (std::stoi(w) - 10 < screenWidth && std::stoi(h) - 30 < screenHeight) rows.push_back(row);
  }
  return rows;
}

bool SplitResolutionRow(const std::string& row, std::string& width, std::string& height) {
  const size_t blank = row.find(' ');
  const size_t times = row.find('\xD7');
  if (blank == std::string::npos || times == std::string::npos) return false;
  width = row.substr(0, blank);
  height = times + 2 <= row.size() ? row.substr(times + 2, 4) : std::string();
  while (!height.empty() && height.back() == ' ') height.pop_back();
  return !width.empty() && !height.empty();
}

int ResolutionRowFor(const std::vector<std::string>& rows, int width, int height) {
  if (rows.empty()) return -1;
  int lastNotAbove = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string w, h;
    if (!SplitResolutionRow(rows[i], w, h)) continue;
    const long long rw = plat::IniTextToInteger(w).value_or(0), rh = plat::IniTextToInteger(h).value_or(0);
    if (rw == width && rh == height) return static_cast<int>(i);
    if (rw <= width) lastNotAbove = static_cast<int>(i);
  }
  return lastNotAbove;
}
