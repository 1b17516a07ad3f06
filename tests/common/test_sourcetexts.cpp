// The program speaks Polish: the texts of file dialogs' filters and of window titles are Polish.
// The few English ones the program's design gives word for word ("CityGML files", "Server ruchu")
// are listed here; any other English one in the sources is a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Words that make a text English; none of them is a Polish word.
const std::set<std::string> kEnglishWords = {
    "files",   "file",    "archive",  "archives",  "text",      "texts",    "all",
    "image",   "images",  "picture",  "pictures",  "bitmap",    "bitmaps",  "extractor",
    "include", "texture", "textures", "document",  "documents", "settings", "server",
    "error",   "warning", "open",     "save",      "choose",    "select",   "window",
    "the",     "of",      "and",      "simulator", "advanced",  "loading"};

// The English texts the program has always shown word for word (window titles and filters users know).
const std::set<std::string> kDesignedFilterNames = {
    "CityGML files",           "Text",          "RAR archive", "ZIP archive",
    "self extractor",          "7-Zip archive", "Bitmaps",     "Include files",
    "Include files with mask", "Model files",   "FIZ files",   "Texture files"};
const std::set<std::string> kDesignedTitles = {"Server ruchu", "Advanced Tram Simulator :: Varnolet "};

bool IsEnglish(const std::string& text) {
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (c < 128 && std::isalpha(c)) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    // A word that runs on into a letter outside ASCII is a Polish one.
    if (c >= 128) {
      while (i < text.size() && (static_cast<unsigned char>(text[i]) >= 128 ||
                                 std::isalpha(static_cast<unsigned char>(text[i]))))
        ++i;
      word.clear();
      continue;
    }
    if (kEnglishWords.count(word)) return true;
    word.clear();
  }
  return false;
}

// The names a file dialog's filter gives its kinds of file: "Opis (*.x);;Inne (*)" in Qt's form,
// "Opis|*.x|Inne|*.*" in the other; none for a text that is no filter.
std::vector<std::string> FilterNames(const std::string& literal) {
  std::vector<std::string> names;
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  auto add = [&](const std::string& name) {
    if (!name.empty() && name[0] != '*') names.push_back(name);
  };
  if (literal.find("|*") != std::string::npos) {
    std::istringstream parts(literal);
    std::string part;
    for (int i = 0; std::getline(parts, part, '|'); ++i)
      if (i % 2 == 0) add(trimmed(part.substr(0, part.find(" ("))));
  } else if (literal.find("(*") != std::string::npos) {
    size_t from = 0;
    while (from <= literal.size()) {
      size_t end = literal.find(";;", from);
      if (end == std::string::npos) end = literal.size();
      const std::string item = literal.substr(from, end - from);
      add(trimmed(item.substr(0, item.find(" ("))));
      from = end + 2;
    }
  }
  return names;
}

// The faults of one source text: English filter names and English window titles.
std::vector<std::string> EnglishTexts(const std::string& source) {
  static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  static const std::regex title(R"re(setWindowTitle\(\s*(?:[A-Za-z_:]+\(\s*)?"((?:[^"\\\n]|\\.)*)")re");
  std::vector<std::string> faults;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line.compare(code, 2, "//") == 0 || line.compare(code, 1, "#") == 0)
      continue;
    for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
      for (const std::string& name : FilterNames((*it)[1]))
        if (IsEnglish(name) && !kDesignedFilterNames.count(name)) faults.push_back("filter \"" + name + "\"");
    std::smatch m;
    if (std::regex_search(line, m, title) && IsEnglish(m[1]) && !kDesignedTitles.count(m[1]))
      faults.push_back("title \"" + m[1].str() + "\"");
  }
  return faults;
}

}  // namespace

TEST(SourceTexts, EnglishFilterNamesAndTitlesAreFound) {
  const struct {
    const char* source;
    size_t faults;
  } cases[] = {
      {R"src(QFileDialog::getOpenFileName(this, QString(), start, "Text files (*.txt);;All files (*)");)src",
       2},
      {R"src(x = T("Programy (*.exe *.EXE);;Wszystkie pliki (*)"_cp);)src", 0},
      {R"src(return "Texture files|*.tga;*.bmp";)src", 0},  // as designed
      {R"src(return "Picture files|*.png|Obrazy|*.jpg";)src", 1},
      {R"src(f = "Text (*.txt);;* (*)";)src", 0},
      {R"src(f = "OBJ (*.obj);;*.*";)src", 0},
      {R"src(  // "All files (*)" in a comment is no text of the program)src", 0},
      {R"src(setWindowTitle("Server settings");)src", 1},
      {R"src(setWindowTitle(Q("Edytor scenerii"_cp));)src", 0},
      {R"src(setWindowTitle(Q("Advanced Tram Simulator :: Varnolet " + ProgramVersion));)src", 0},
      {R"src(setWindowTitle("Zapis pliku języków");)src", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(EnglishTexts(c.source).size(), c.faults) << c.source;
}

TEST(SourceTexts, FileFiltersAndTitlesInTheSourcesArePolish) {
  const fs::path root = testing_support::SourceDir();
  ASSERT_TRUE(fs::is_directory(root / "shell")) << root;
  std::vector<std::string> faults;
  size_t scanned = 0;
  for (const auto& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.empty() || name[0] == '.' || name == "tests" || name == "build" ||
        name == "fuzz" || name == "bench" || name == "sample" || name == "resources" || name == "cmake" ||
        name == "scripts")
      continue;
    for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++scanned;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      for (const std::string& f : EnglishTexts(text.str()))
        faults.push_back(fs::relative(entry.path(), root).generic_string() + ": " + f);
    }
  }
  EXPECT_GT(scanned, 300u);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}
