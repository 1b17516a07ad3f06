// The scenery list's rules: which files become rows, in what order and under what text, the data
// folder a scenery's name gives, and which link files may be opened.
#include <filesystem>

#include "LauncherTest.h"
#include "launcher/Scenerylist.h"
#include "platform/Cp1250Literal.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

TEST(SceneryList, HidingRules) {
  struct Case {
    const char* name;
    int mode;
    bool tempFiles;
    bool hidden;
  } cases[] = {
      {"$.scn", 3, false, true},  // the one temporary scenery is never listed
      {"$.SCN", 3, false, true},
      {"$linia.scn", 0, true, true},  // named temporary sceneries while they
                                      // carry names
      {"$linia.scn", 0, false, false},
      {"!robocza.scn", 0, true, true},  // work files below mode 2
      {"!robocza.scn", 1, true, true},
      {"!robocza.scn", 2, true, false},
      {"!robocza.scn", -3, true, true},
      {"linia.scn", 0, true, false},
      {"a$.scn", 0, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SceneryEntryHidden(c.name, c.mode, c.tempFiles), c.hidden) << c.name << " mode " << c.mode;
}

TEST(SceneryList, RowTextAndShortName) {
  EXPECT_EQ(SceneryRowText("linia.scn"), "linia");
  EXPECT_EQ(SceneryRowText("Linia.SCN"), "Linia");
  EXPECT_EQ(SceneryRowText("sub\\x.scm"), "sub\\x.scm");
  EXPECT_EQ(SceneryRowText("scn"), "scn");
  struct Case {
    const char* file;
    const char* shortName;
  } cases[] = {
      {"scenery\\vista_2011-a.scn", "vista"},
      {"scenery\\track7.scn", "track"},
      {"scenery\\linia12.scn", "linia12"},  // the digit before is a digit too
      {"scenery\\abc1.scn", "abc1"},        // shorter than five characters
      {"scenery\\a.b.c", "a"},
      {"scenery\\sub\\x-y.scm", "sub\\x"},
      {"bare", "bare"},
      {"scenery\\-x.scn", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SceneryShortName(c.file), c.shortName) << c.file;
}

TEST(SceneryList, LinkLines) {
  auto link = ParseSceneryLink("opis scenery\\opis.txt  Opis szlaku  ");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->file, "scenery\\opis.txt");
  EXPECT_EQ(link->caption, "Opis szlaku");
  EXPECT_FALSE(ParseSceneryLink("Autor:"));
  EXPECT_FALSE(ParseSceneryLink(""));
  link = ParseSceneryLink("a b");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->file, "b");
  EXPECT_EQ(link->caption, "");
}

class SceneryFiles : public RootTest {};

TEST_F(SceneryFiles, ListedWithSubfoldersAndOrderedByTheCodePage) {
  for (const char* f : {"scenery/Zakopane.scn", "scenery/b.inc", "scenery/a.scn", "scenery/sub/c.scn",
                        "scenery/.ukryty/d.scn", "scenery/sub/e.inc"})
    Write(f, "");
  MakeDir("scenery/folder.scn");
  // Names unpacked from archives made on Windows are Windows-1250 bytes on disk.
  Write("scenery/" + std::string("Łódź.scn"_cp), "");
  Write(plat::PathFrom1250("scenery\\" + std::string("Święcko.scn"_cp)).string(),
        "");  // the same letters in UTF-8
  const std::vector<std::string> scn = ListSceneryFiles("scenery\\", "*.scn", false);
  const std::vector<std::string> expected = {"a.scn", std::string("Łódź.scn"_cp),
                                             std::string("Święcko.scn"_cp), "Zakopane.scn"};
  EXPECT_EQ(scn, expected);
  EXPECT_TRUE(plat::Root().Exists("SCENERY\\" + std::string("łÓDŹ.scn"_cp)));  // and found by that name
  EXPECT_EQ(ListSceneryFiles("scenery\\", "*.inc", true), (std::vector<std::string>{"b.inc", "sub\\e.inc"}));
  EXPECT_TRUE(ListSceneryFiles("nothing\\", "*.scn", true).empty());
}

// The copies that "Zapisz główny plik" and "Zapis zmian" keep of the old text stay out of the list:
// they are no sceneries to start. A numbered name that no save made stays in.
TEST_F(SceneryFiles, CopiesKeptBySavesAreNotListed) {
  OpenIni();
  for (const char* f : {"scenery/a.scn", "scenery/b_1.scn", "scenery/sub/e.inc"}) Write(f, "");
  for (int i = 0; i < 3; ++i) {
    const std::string copy = NextEditName("scenery\\a.scn");
    EXPECT_EQ(copy, "scenery\\a_" + std::to_string(i + 1) + ".scn");
    Write(plat::PathFrom1250(copy).string(), "");
  }
  Write(plat::PathFrom1250(NextEditName("scenery\\sub\\e.inc")).string(), "");
  Write("scenery/a_7.scn", "");  // above the copies counted
  EXPECT_EQ(ListSceneryFiles("scenery\\", "*.scn", false), (std::vector<std::string>{"a.scn", "a_7.scn", "b_1.scn"}));
  EXPECT_EQ(ListSceneryFiles("scenery\\", "*.inc", true), (std::vector<std::string>{"sub\\e.inc"}));
}

TEST_F(SceneryFiles, LinksOpenOnlyDocumentsInsideTheRoot) {
  Write("scenery/opis.txt", "opis");
  Write("scenery/setup.exe", "MZ");
  Write("scenery/run.sh", "#!/bin/sh\n");
  Write("scenery/noext", "#!/bin/sh\n");
  fs::permissions(root_ / "scenery/noext", fs::perms::owner_exec, fs::perm_options::add);
  MakeDir("scenery/folder");
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "secret.txt", "x");
  fs::create_symlink(outside / "secret.txt", root_ / "scenery/link.txt");
  struct Case {
    std::string name;
    bool opens;
  } cases[] = {
      {"scenery\\opis.txt", true},
      {"SCENERY\\OPIS.TXT", true},
      {"scenery\\setup.exe", false},
      {"scenery\\run.sh", false},
      {"scenery\\noext", false},
      {"scenery\\folder", false},
      {"scenery\\missing.txt", false},
      {"..\\opis.txt", false},
      {(outside / "secret.txt").string(), false},
      {"scenery\\link.txt", false},
  };
  std::vector<std::string> opened;
  const DocumentOpener desktop = DocumentOpenerRef();
  DocumentOpenerRef() = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(OpenLinkTarget(c.name), c.opens) << c.name;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.name;
  }
  opened.clear();
  ASSERT_TRUE(OpenLinkTarget("scenery\\opis.txt"));
  EXPECT_EQ(opened[0], "file://" + fs::canonical(root_ / "scenery/opis.txt").string());
  EXPECT_TRUE(OpenLinkTarget("http://varnolet.example/opis"));
  EXPECT_EQ(opened.back(), "http://varnolet.example/opis");
  DocumentOpenerRef() = desktop;
}
