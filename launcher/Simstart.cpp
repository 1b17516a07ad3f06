#include "launcher/Simstart.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "launcher/Fmainsetup.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Language.h"

namespace fs = std::filesystem;

std::string ReadLayeredSetting(const plat::IniFile& ini, const std::string& key, const std::string& def,
                               const std::string& first, const std::string& second,
                               const std::string& third) {
  std::string value = def;
  for (const std::string* section : {&first, &second, &third})
    if (!section->empty()) value = ini.ReadString(*section, key, value);
  return value;
}

namespace {

// A word of a line split as comma text: blanks and commas separate, double quotes group.
struct Word {
  size_t begin, end;
  std::string text;
};

std::vector<Word> SplitWords(std::string_view line, size_t most) {
  std::vector<Word> words;
  size_t i = 0;
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; };
  while (i < line.size() && words.size() < most) {
    while (i < line.size() && separator(line[i])) ++i;
    if (i >= line.size()) break;
    Word w{i, i, {}};
    if (line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            w.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        w.text += line[i++];
      }
    } else {
      while (i < line.size() && !separator(line[i])) w.text += line[i++];
    }
    w.end = i;
    words.push_back(std::move(w));
  }
  return words;
}

long long IntegerOr(const std::string& text, long long fallback) {
  auto v = plat::IniTextToInteger(text);
  return v ? *v : fallback;
}

// The new value of a key of the simulator's file, or nothing for keys the launcher leaves alone.
bool NewValue(const std::string& key, const plat::IniFile& settings, const std::string& section,
              std::string& value, int& row) {
  auto layered = [&](const char* def) {
    return ReadLayeredSetting(settings, key, def, "", "TORVIDA", section);
  };
  if ((row = FindParamRow("4" + key)) >= 0 || (row = FindParamRow("6" + key)) >= 0) {
    const bool onByDefault = ParamList()[row][0] == '6';
    value = IntegerOr(layered(onByDefault ? "1" : "0"), onByDefault ? 1 : 0) != 0 ? "yes" : "no";
    return true;
  }
  row = FindParamRow("1" + key);
  switch (row) {
    case 3:
      value = layered("800");
      return true;
    case 4:
      value = layered("600");
      return true;
    case 13: {
      long long level = IntegerOr(layered("3"), 3);
      value = level == 0 ? "no" : level == 3 ? "yes" : std::to_string(level);
      return true;
    }
    case 31:
      value = plat::LowerCase1250(layered("TGA"));
      return true;
    case 34:
      value = layered("1");
      return true;
    case 35:
      value = layered("2");
      return true;
    default:
      return false;
  }
}

}  // namespace

SimulatorIniRewrite RewriteSimulatorIni(std::string_view bytes, const plat::IniFile& settings,
                                        const std::string& exe) {
  SimulatorIniRewrite out;
  out.signature.assign(ParamList().size(), 'n');
  const std::string section = settings.ReadInteger(exe, "globals", 1) != 0 ? "TORVIDA" : exe;
  out.bytes.reserve(bytes.size() + 64);
  size_t pos = 0;
  while (pos < bytes.size()) {
    // One line and its own line end (CR LF, LF or CR), which is written back as it was.
    size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    size_t next = end;
    if (next < bytes.size())
      next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
    std::string line(bytes.substr(pos, end - pos));
    const std::string_view ending = bytes.substr(end, next - end);
    pos = next;
    std::string value;
    int row = -1;
    if (line.size() > 5 && line.rfind("//", 0) != 0) {
      std::vector<Word> words = SplitWords(line, 2);
      if (!words.empty() && NewValue(words[0].text, settings, section, value, row)) {
        if (!value.empty() && row >= 1) out.signature[row - 1] = value[0];
        if (words.size() < 2) {
          line.insert(words[0].end, " " + value);
          ++out.changedLines;
        } else if (value != words[1].text) {
          line.replace(words[1].begin, words[1].end - words[1].begin, value);
          ++out.changedLines;
        }
      }
    }
    out.bytes += line;
    out.bytes += ending;
  }
  return out;
}

bool UpdateSimulatorIni(const plat::IniFile& settings, const std::string& exe, std::string& signature,
                        std::string* error) {
  auto file = plat::Root().Resolve("vk45.ini");
  std::string bytes;
  if (!file || !plat::ReadWholeFile(*file, bytes, error, 64u << 20)) {
    if (error && error->empty()) *error = "vk45.ini";
    return false;
  }
  SimulatorIniRewrite rewrite = RewriteSimulatorIni(bytes, settings, exe);
  signature = rewrite.signature;
  return rewrite.changedLines == 0 || plat::WriteFileAtomic(*file, rewrite.bytes, error);
}

namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

bool HasExtension(const std::string& name, std::string_view ext) {
  return plat::EndsWithNoCase1250(name, ext);
}

std::string WithExtension(const std::string& name, const char* ext) {
  return name.substr(0, name.size() - 4) + ext;
}

}  // namespace

int DeleteOutdatedE3d(const std::vector<std::string>& lines) {
  int deleted = 0;
  for (const std::string& line : lines) {
    std::string e3d, t3d;
    if (size_t eq = line.find('='); eq != std::string::npos) {
      e3d = line.substr(0, eq);
      t3d = line.substr(eq + 1);
    } else if (HasExtension(line, ".t3d")) {
      t3d = line;
      e3d = WithExtension(line, ".e3d");
    } else if (HasExtension(line, ".e3d")) {
      e3d = line;
      t3d = WithExtension(line, ".t3d");
    } else {
      continue;  // the same file on both sides
    }
    // Only E3D models of the simulator's own folders are ever deleted.
    if (!HasExtension(e3d, ".e3d")) continue;
    auto e = plat::Root().Resolve(e3d), t = plat::Root().Resolve(t3d);
    std::error_code ec1, ec2;
    if (!e || !t || !fs::is_regular_file(*e, ec1) || !fs::is_regular_file(*t, ec2)) continue;
    auto te = fs::last_write_time(*e, ec1), tt = fs::last_write_time(*t, ec2);
    if (!ec1 && !ec2 && te < tt && plat::RemoveInsideRoot(*e, ec1)) ++deleted;
  }
  return deleted;
}

int DeleteOldSbt() {
  auto folder = plat::Root().Resolve("scenery");
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return 0;
  std::vector<fs::path> old;
  for (const auto& entry : fs::directory_iterator(*folder, ec)) {
    std::error_code fec;
    if (!entry.is_regular_file(fec)) continue;
    const std::string name = entry.path().filename().string();
    if (HasExtension(name, ".sbt") && (name.rfind("!", 0) == 0 || name.rfind("$!", 0) == 0))
      old.push_back(entry.path());
  }
  int deleted = 0;
  for (const fs::path& p : old) deleted += plat::RemoveInsideRoot(p, ec) ? 1 : 0;
  return deleted;
}

std::string ExecutableName(const std::string& row) {
  std::string upper = plat::UpperCase1250(row);
  size_t at = upper.find(".EXE");
  if (at == std::string::npos || at == 0) return "VK45.EXE";
  return upper.substr(0, at + 4);
}

std::string TemporarySceneryFile(const std::string& base) { return "scenery\\$" + base + ".scn"; }

std::vector<std::string> SimulatorArguments(const std::string& scenery, const std::string& vehicle) {
  // The simulator gets one command line "-s <scenery>.scn -v <vehicle>": a set without a driven
  // vehicle ends at "-v", with no empty word after it.
  std::vector<std::string> args{"-s", scenery + ".scn", "-v"};
  if (!vehicle.empty()) args.push_back(vehicle);
  return args;
}

namespace {

// A program of this system starts with an ELF header or a "#!" line; anything else (a Windows
// program) needs the runner.
bool IsNativeProgram(const fs::path& file) {
  std::string head;
  if (!plat::ReadWholeFile(file, head, nullptr, 1u << 30)) return false;
  return head.rfind(
             "\x7f"
             "ELF",
             0) == 0 ||
         head.rfind("#!", 0) == 0;
}

}  // namespace

bool StartSimulator(const std::string& exe, const std::vector<std::string>& args, const std::string& runner,
                    std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // The executable is a plain file of the root: no folder, drive or "..".
  if (exe.empty() || exe.find_first_of("\\/:") != std::string::npos || exe == "." || exe == "..")
    return fail(LauncherText("simname") + " " + exe);
  auto file = plat::Root().Resolve(exe);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return fail(LauncherText("simmissing") + " " + exe);
  const fs::path root =
      fs::absolute(plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root(), ec);
  const fs::path program = fs::absolute(*file, ec);
  std::string why;
  if (IsNativeProgram(program)) {
    if (plat::StartProgram(program.string(), args, root, &why)) return true;
    return fail(LauncherText("simrun") + " " + exe);
  }
  if (runner.empty()) return fail(LauncherText("norunner", exe));
  const std::string runnerPath = plat::FindOnPath(runner);
  if (runnerPath.empty()) return fail(LauncherText("runnermissing") + " " + runner);
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  if (plat::StartProgram(runnerPath, all, root, &why)) return true;
  return fail(LauncherText("simrun") + " " + exe + " (" + runner + ")");
}

std::vector<std::string> StartDescription(const plat::IniFile& startFile, const std::string& vehicleName) {
  std::string vehicle = vehicleName.substr(0, vehicleName.find('-'));
  if (vehicle.empty()) vehicle = "unknown";
  std::string first = startFile.ReadString("start", vehicle, vehicle);
  if (!first.empty() && first[0] == '^') first.erase(0, 1);
  return StartSectionLines(startFile, first);
}

std::vector<std::string> StartSectionLines(const plat::IniFile& startFile, const std::string& first) {
  std::vector<std::string> lines;
  std::unordered_set<std::string> shown;
  // Sections being shown, each with its values and the next one to show.
  struct Open {
    std::vector<std::string> values;
    size_t next = 0;
  };
  std::vector<Open> stack;
  auto open = [&](std::string name) {
    name = Trim(name);
    if (name.empty() || !shown.insert(plat::UpperCase1250(name)).second) return;
    Open o;
    for (const std::string& kv : startFile.ReadSectionValues(name)) {
      size_t eq = kv.find('=');
      o.values.push_back(eq == std::string::npos ? std::string() : kv.substr(eq + 1));
    }
    stack.push_back(std::move(o));
  };
  open(first);
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next >= top.values.size()) {
      stack.pop_back();
      continue;
    }
    const std::string value = top.values[top.next++];
    if (value == "*") {
      lines.emplace_back();
    } else if (!value.empty() && value[0] == '^') {
      size_t at = value.find('@');
      if (at == std::string::npos) {
        open(value.substr(1));
      } else if (at > 1 && at + 1 < value.size()) {
        const std::string section = Trim(std::string_view(value).substr(at + 1));
        if (!section.empty()) lines.push_back(startFile.ReadString(section, value.substr(1, at - 1), ""));
      }
    } else {
      lines.push_back(value);
    }
  }
  return lines;
}
