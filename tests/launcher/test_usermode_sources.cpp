// The launcher shows its face and asks its questions by the mode the user chose, while the editor
// or the traffic server may hold the process in the expert mode: its sources read the mode through
// ChosenUserMode() and change it through SetChosenUserMode(), never `UserMode` itself; and only
// the mode's own code and the start-up's reading of the settings set `UserMode`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The text without its comments and string literals (line breaks kept).
std::string CodeOf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  enum { Code, Line, Block, String, Char } state = Code;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/')
          state = Line;
        else if (c == '/' && next == '*')
          state = Block, ++i;
        else if (c == '"')
          state = String;
        else if (c == '\'')
          state = Char;
        else
          out += c;
        break;
      case Line:
        if (c == '\n') state = Code, out += c;
        break;
      case Block:
        if (c == '*' && next == '/')
          state = Code, ++i;
        else if (c == '\n')
          out += c;
        break;
      case String:
      case Char:
        if (c == '\\')
          ++i;
        else if (c == (state == String ? '"' : '\''))
          state = Code;
        break;
    }
  }
  return out;
}

struct Use {
  std::string file;
  int line;
};

bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every `UserMode` (the word alone) in the folder's sources; `assigned`: only where it is set.
std::vector<Use> Uses(const fs::path& folder, bool assigned) {
  std::vector<Use> uses;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string code = CodeOf(testing_support::ReadFile(e.path()));
    const std::string_view word = "UserMode";
    for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
      const size_t after = at + word.size();
      if ((at > 0 && Word(code[at - 1])) || (after < code.size() && Word(code[after]))) continue;
      if (assigned) {
        size_t k = after;
        while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) ++k;
        if (k + 1 >= code.size() || code[k] != '=' || code[k + 1] == '=') continue;
      }
      uses.push_back({fs::relative(e.path(), testing_support::SourceDir()).string(),
                      1 + int(std::count(code.begin(), code.begin() + long(at), '\n'))});
    }
  }
  return uses;
}

std::string Listed(const std::vector<Use>& uses) {
  std::string s;
  for (const Use& u : uses) s += u.file + ":" + std::to_string(u.line) + "\n";
  return s;
}

}  // namespace

TEST(UserModeSources, TheLauncherReadsTheChosenMode) {
  const std::vector<Use> uses = Uses(testing_support::SourceDir() / "launcher", false);
  EXPECT_TRUE(uses.empty()) << "the launcher reads ChosenUserMode(), sets SetChosenUserMode():\n"
                            << Listed(uses);
}

TEST(UserModeSources, OnlyTheModesOwnCodeSetsIt) {
  // Allowed: the definition, the mode's own code (the expert mode held and given back), and the
  // start-up's reading of [VARNOLET] "usermode" before any window opens.
  const std::vector<std::string> allowed = {"shell/Globals.cpp", "shell/Usermode.cpp", "shell/Startup.cpp"};
  std::vector<Use> others;
  for (const char* folder :
       {"addons", "app", "canvas", "common", "convert", "editor", "foreign", "gis", "launcher", "platform",
        "scenery", "shell", "stock", "store", "traffic", "viewer"}) {
    if (!fs::exists(testing_support::SourceDir() / folder)) continue;
    for (const Use& u : Uses(testing_support::SourceDir() / folder, true))
      if (std::find(allowed.begin(), allowed.end(), u.file) == allowed.end()) others.push_back(u);
  }
  EXPECT_TRUE(others.empty()) << "set through HoldExpertMode() or SetChosenUserMode():\n" << Listed(others);
}
