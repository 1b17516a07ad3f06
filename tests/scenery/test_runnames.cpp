// Names made from data within one run: the first keeps its name, the next alike gets a suffix
// ("_2" at a word's end, before a file name's extension), compared without case as the root's files
// are found; and the one place a stored name is mended into a word is the export's, which keeps
// the run's words apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "scenery/Runnames.h"
#include "support/TestSupport.h"

namespace {

TEST(RunNames, TheFirstKeepsItsNameTheNextAlikeGetsASuffix) {
  struct Case {
    std::vector<std::string> wanted;
    RunNames::Suffix where;
    std::vector<std::string> given;
  };
  using S = RunNames::Suffix;
  const std::vector<Case> cases = {
      {{"a_b", "a_b", "a_b"}, S::AtEnd, {"a_b", "a_b_2", "a_b_3"}},
      // A name the suffix would make is taken by a later claim only when free.
      {{"a_b", "a_b_2", "a_b"}, S::AtEnd, {"a_b", "a_b_2", "a_b_3"}},
      {{"52.12345,21.12345.inc", "52.12345,21.12345.inc"},
       S::BeforeExtension,
       {"52.12345,21.12345.inc", "52.12345,21.12345_2.inc"}},
      // Files are found without case: "A.scm" and "a.scm" are one file.
      {{"Dom.scm", "dom.SCM"}, S::BeforeExtension, {"Dom.scm", "dom_2.SCM"}},
      // No extension, or a dot leading the name or in a folder: the suffix goes at the end.
      {{".citygml", ".citygml"}, S::BeforeExtension, {".citygml", ".citygml_2"}},
      {{"a.b\\plik", "a.b\\plik"}, S::BeforeExtension, {"a.b\\plik", "a.b\\plik_2"}},
      {{"", ""}, S::AtEnd, {"", "_2"}},
  };
  for (const Case& c : cases) {
    RunNames names;
    std::vector<std::string> given;
    for (const std::string& w : c.wanted) given.push_back(names.Claim(w, c.where));
    EXPECT_EQ(given, c.given) << c.wanted[0];
    int renamed = 0;
    for (size_t i = 0; i < given.size(); ++i) renamed += given[i] != c.wanted[i];
    EXPECT_EQ(names.Renamed(), renamed) << c.wanted[0];
  }
}

TEST(RunNames, AReservedNameIsNeverGiven) {
  RunNames names;
  names.Reserve("A_B");
  EXPECT_TRUE(names.Taken("a_b"));
  EXPECT_FALSE(names.Taken("a_b_2"));
  EXPECT_EQ(names.Claim("a_b"), "a_b_2");
  EXPECT_TRUE(names.Taken("A_B_2"));
  EXPECT_EQ(names.Renamed(), 1);
}

// A value already stored is made a word by the mending rule, which can make two names one word.
// It is called only where the run's words are kept apart (OneWordName under MendedNames); a new
// caller elsewhere would write two names as one word unseen. Besides: the export's node names
// (SceneryExporter::NodeWord) read the words the stored names mend to, once, only to keep the
// suffix of a repeated name off every one of them; nothing it reads is written.
TEST(RunNames, StoredNamesAreMendedOnlyWhereTheRunKeepsThemApart) {
  const std::vector<std::string> allowed = {"scenery/Symword.h", "scenery/Symword.cpp",
                                            "convert/Eventtext.cpp"};
  // File, and how many calls it may hold.
  const std::vector<std::pair<std::string, size_t>> counted = {{"convert/Exporter.cpp", 1}};
  const std::filesystem::path root = testing_support::SourceDir();
  std::vector<std::string> found;
  int files = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
    const std::string rel = std::filesystem::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      const std::string top = rel.substr(0, rel.find('/'));
      if (top == "build" || top == "tests" || top == "bench" || top == "fuzz" || top == "sample" ||
          top[0] == '.' || top == "resources" || top == "cmake" || top == "scripts")
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    const std::string text = testing_support::ReadFile(it->path());
    if (text.find("SceneryWord::Mended(") == std::string::npos) continue;
    if (std::find(allowed.begin(), allowed.end(), rel) != allowed.end()) continue;
    size_t calls = 0;
    for (size_t at = text.find("SceneryWord::Mended("); at != std::string::npos;
         at = text.find("SceneryWord::Mended(", at + 1))
      ++calls;
    const auto limit = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == rel; });
    if (limit == counted.end() || calls > limit->second) found.push_back(rel + " (" + std::to_string(calls) + ")");
  }
  EXPECT_GT(files, 100);
  std::string list;
  for (const std::string& f : found) list += f + "\n";
  EXPECT_EQ(list, "");
}

}  // namespace
