#include "stock/Replacements.h"

#include <unordered_map>

#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symlist.h"

namespace replace {

namespace {

constexpr std::string_view kSection = "DYNAMIC";

struct Line {
  std::string key, value;
};

std::vector<Line> ReadLines(const plat::IniFile& ini) {
  std::vector<Line> lines;
  for (const std::string& text : ini.ReadSectionValues(kSection)) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    lines.push_back({text.substr(0, eq), text.substr(eq + 1)});
  }
  return lines;
}

// One pass of the cleaning on the table in memory: the first line, from the last, whose value is
// itself a key is changed. False when no line changed.
bool CleanPass(std::vector<Line>& lines) {
  std::unordered_map<std::string, size_t, plat::NoCaseHash1250, plat::NoCaseEqual1250> keys;
  for (size_t i = lines.size(); i-- > 0;) keys[lines[i].key] = i;  // the first of equal keys wins
  for (size_t i = lines.size(); i-- > 0;) {
    const auto other = keys.find(lines[i].value);
    if (other == keys.end()) continue;
    // A vehicle mapped to itself, whatever the letter case, is no replacement: it goes, or the
    // line would be rewritten with its own value for ever.
    if (plat::EqualNoCase1250(lines[i].value, lines[i].key)) {
      lines.erase(lines.begin() + static_cast<long>(i));
      return true;
    }
    const std::string target = lines[other->second].value;
    if (target == lines[i].value) continue;
    lines[i].value = target;
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> MissingVehicles(const std::vector<std::string>& missingFiles,
                                         const std::string& physicsExtension) {
  std::vector<std::string> names;
  const std::string tail = "." + plat::UpperCase1250(physicsExtension);
  for (const std::string& file : missingFiles) {
    const std::string upper = plat::UpperCase1250(file);
    if (upper.size() < 8 + tail.size() || upper.compare(upper.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    names.push_back(upper.substr(8, upper.size() - 8 - tail.size()));
  }
  return names;
}

void ReadTable(const plat::IniFile& ini, SymList& list) {
  list.Clear();
  for (const std::string& text : ini.ReadSectionValues(kSection)) list.Add(text);
}

bool CleanTable(plat::IniFile& ini, const std::function<bool(const std::string& target)>& valid) {
  const std::vector<Line> before = ReadLines(ini);
  std::vector<Line> lines = before;
  // Every change shortens a chain or drops a line; the bound only guards against a table the
  // rule cannot settle.
  const size_t maxPasses = 4 * lines.size() + 16;
  for (size_t pass = 0; pass < maxPasses && CleanPass(lines); ++pass) {
  }
  for (size_t i = lines.size(); i-- > 0;)
    if (!valid || !valid(lines[i].value)) lines.erase(lines.begin() + static_cast<long>(i));

  // Only what changed reaches the file.
  std::unordered_map<std::string, std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250> after;
  for (const Line& l : lines) after.emplace(l.key, l.value);
  bool ok = true;
  for (const Line& l : before) {
    const auto kept = after.find(l.key);
    if (kept == after.end()) {
      if (ini.ValueExists(kSection, l.key)) ok = ini.DeleteKey(kSection, l.key) && ok;
    } else if (kept->second != l.value) {
      ok = ini.WriteString(kSection, l.key, kept->second) && ok;
    }
  }
  return ok;
}

bool ValidTarget(const std::string& target, const std::string& physicsExtension) {
  if (target.empty()) return false;
  const std::string base = "dynamic\\" + target;
  return plat::Root().Exists(base + "." + physicsExtension) && plat::Root().Exists(base + ".MMD");
}

}  // namespace replace
