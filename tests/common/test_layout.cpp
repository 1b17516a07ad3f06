// The layout rule of the source tree: a face (a folder with windows of its own) stands on shell/ and
// the plain folders, never on the launcher or on another face's window. One face reaches another
// through the face registry (shell/Globals.h, `Faces()`).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFaces = {"launcher", "viewer", "editor", "traffic", "addons", "gis", "foreign", "convert"};

std::string TextOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A header that declares a window: a Qt object deriving from a widget, a dialog or a main window.
bool IsWindowHeader(const fs::path& header) {
  static std::map<fs::path, bool> known;
  auto it = known.find(header);
  if (it != known.end()) return it->second;
  static const std::regex window(R"(:\s*public\s+(QWidget|QDialog|QMainWindow)\b)");
  const std::string text = TextOf(header);
  const bool is = text.find("Q_OBJECT") != std::string::npos && std::regex_search(text, window);
  known.emplace(header, is);
  return is;
}

}  // namespace

TEST(Layout, FacesIncludeNeitherTheLauncherNorAnotherFacesWindow) {
  const fs::path root = testing_support::SourceDir();
  ASSERT_TRUE(fs::is_directory(root / "shell")) << root;
  static const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/([A-Za-z0-9_]+\.h)\")");
  std::vector<std::string> faults;
  size_t scanned = 0;
  for (const std::string& face : kFaces) {
    if (face == "launcher" || !fs::is_directory(root / face)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / face)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++scanned;
      std::istringstream lines(TextOf(entry.path()));
      std::string line;
      while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string folder = m[1], name = folder + "/" + m[2].str();
        const std::string where = fs::relative(entry.path(), root).generic_string() + ": " + name;
        if (folder == "launcher") {
          faults.push_back(where);
        } else if (folder != face && std::find(kFaces.begin(), kFaces.end(), folder) != kFaces.end() &&
                   IsWindowHeader(root / name)) {
          faults.push_back(where);
        }
      }
    }
  }
  EXPECT_GT(scanned, 100u);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

// The shell stands on no face at all.
TEST(Layout, TheShellIncludesNoFace) {
  const fs::path root = testing_support::SourceDir();
  ASSERT_TRUE(fs::is_directory(root / "shell")) << root;
  static const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
  std::vector<std::string> faults;
  for (const auto& entry : fs::directory_iterator(root / "shell")) {
    std::istringstream lines(TextOf(entry.path()));
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch m;
      if (std::regex_search(line, m, include) &&
          std::find(kFaces.begin(), kFaces.end(), m[1].str()) != kFaces.end())
        faults.push_back(entry.path().filename().string() + ": " + line);
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << (faults.empty() ? "" : " first: " + faults[0]);
}
