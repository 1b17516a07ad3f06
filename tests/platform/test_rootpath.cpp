#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/Cp1250Literal.h"
#include "platform/HeldListings.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"

using namespace plat;
using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(RootPath, NormalizeRefusesNamesLeavingTheRoot) {
  struct Row {
    const char* name;
    const char* expected;  // nullptr: refused
  } rows[] = {
      {"scenery\\a.inc", "scenery/a.inc"}, {"scenery//x/./b.scn", "scenery/x/b.scn"},
      {"a\\..\\b", "b"},                  {"..\\x", nullptr},
      {"a\\..\\..\\x", nullptr},          {"\\etc\\passwd", nullptr},
      {"/etc/passwd", nullptr},           {"C:\\x", nullptr},
      {"c:x", nullptr},                   {"", nullptr},
      {"a/..", nullptr},                  {"scenery\\..\\..\\..", nullptr},
  };
  for (const auto& r : rows) {
    auto n = NormalizeRelative(r.name);
    if (r.expected) {
      ASSERT_TRUE(n.has_value()) << r.name;
      EXPECT_EQ(*n, r.expected) << r.name;
    } else {
      EXPECT_FALSE(n.has_value()) << r.name;
    }
  }
}

TEST(RootPath, MatchesElementsWithoutCase) {
  ScratchDir dir;
  WriteFile(dir / "Scenery" / "Tory" / "Stacja.INC", "x");
  WriteFile(dir / "dynamic" / "pkp" / "Łódź.fiz", "y");  // UTF-8 on disk
  RootPath root(dir.path());
  auto p = root.Resolve("scenery\\tory\\stacja.inc");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir.path() / "Scenery" / "Tory" / "Stacja.INC");
  EXPECT_TRUE(root.Exists("SCENERY/TORY/STACJA.inc"));
  // Windows-1250 name in the text, any case.
  EXPECT_TRUE(root.Exists("DYNAMIC\\PKP\\łÓDŹ.FIZ"_cp));
  // A new file reuses the existing folders and keeps its own spelling.
  auto q = root.Resolve("SCENERY\\nowy\\Plik.scn");
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, dir.path() / "Scenery" / "nowy" / "Plik.scn");
  EXPECT_FALSE(root.Exists("scenery\\..\\..\\etc\\passwd"));
  EXPECT_FALSE(root.Resolve("..\\outside").has_value());
}

TEST(RootPath, SeesFilesCreatedAfterTheFirstLookUp) {
  ScratchDir dir;
  WriteFile(dir / "a" / "one.txt", "1");
  RootPath root(dir.path());
  EXPECT_FALSE(root.Exists("a\\TWO.txt"));
  WriteFile(dir / "a" / "Two.txt", "2");
  RootPath::ClearCache();
  EXPECT_TRUE(root.Exists("a\\TWO.txt"));
}

// A hold on the listings (a manifest's many names) resolves as without it: without case, names
// leaving the root refused, missing files missing; once it ends, new files are seen again.
TEST(RootPath, HeldListingsResolveAsBefore) {
  ScratchDir dir;
  WriteFile(dir / "Sounds" / "Paka" / "S1.wav", "1");
  RootPath root(dir.path());
  {
    const HeldListings held;
    for (int round = 0; round < 2; ++round) {
      auto p = root.Resolve("sounds\\paka\\s1.WAV");
      ASSERT_TRUE(p);
      EXPECT_EQ(*p, dir.path() / "Sounds" / "Paka" / "S1.wav");
      EXPECT_FALSE(root.Resolve("..\\sounds\\paka\\s1.wav"));
      EXPECT_FALSE(root.Exists("sounds\\paka\\s2.wav"));
      EXPECT_EQ(*root.Resolve("SOUNDS\\brak\\X.wav"), dir.path() / "Sounds" / "brak" / "X.wav");
      EXPECT_EQ(*root.Resolve("sounds"), dir.path() / "Sounds");
    }
  }
  WriteFile(dir / "Sounds" / "Paka" / "s2.WAV", "2");
  // The folder's time surely moves on, however coarse the file system's clock.
  std::filesystem::last_write_time(dir / "Sounds" / "Paka",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(root.Exists("sounds\\paka\\S2.wav"));
}

TEST(RootPath, PrefersTheExactSpellingAmongEqualNames) {
  ScratchDir dir;
  WriteFile(dir / "x.txt", "lower");
  WriteFile(dir / "X.TXT", "upper");
  RootPath root(dir.path());
  EXPECT_EQ(*root.Resolve("X.TXT"), dir.path() / "X.TXT");
  EXPECT_EQ(*root.Resolve("x.txt"), dir.path() / "x.txt");
}

TEST(RootPath, UserPathsMayBeAbsolute) {
  ScratchDir dir;
  WriteFile(dir / "GisData" / "f.txt", "g");
  RootPath root;
  std::string abs = dir.path().string() + "/gisdata/F.TXT";
  EXPECT_EQ(root.ResolveUser(abs), dir.path() / "GisData" / "f.txt");
  EXPECT_EQ(PathTo1250(PathFrom1250("a\\ł.txt"_cp)), "a/ł.txt"_cp);
}

// Deletes and replaces look where a file really lies: behind a linked folder that leads out of
// the root it is outside, though reading through the link works.
TEST(RootPath, FilesBehindLinkedFoldersLieOutside) {
  ScratchDir root, outside;
  WriteFile(root / "models" / "a.e3d", "in");
  WriteFile(outside / "x.e3d", "out");
  std::filesystem::create_directory_symlink(outside.path(), root / "models" / "linked");
  std::filesystem::create_symlink(outside / "x.e3d", root / "models" / "link.e3d");
  std::filesystem::create_directory_symlink(root / "models", root / "inner");
  RootPath r(root.path());
  struct Row {
    std::string name;
    bool follow, inside;
  };
  const Row rows[] = {
      {"models/a.e3d", false, true},    {"models/new.e3d", false, true},
      {"inner/a.e3d", false, true},     {"models/linked/x.e3d", false, false},
      {"models/linked", false, true},   {"models/link.e3d", false, true},
      {"models/link.e3d", true, false}, {"../x.e3d", false, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(r.LiesInside(root / row.name, row.follow), row.inside) << row.name << " " << row.follow;
  EXPECT_EQ(r.Resolve("models\\linked\\X.E3D"), root / "models" / "linked" / "x.e3d");  // reading stays free
  EXPECT_TRUE(LiesInsideFolder(outside / "x.e3d", outside.path()));
}

// The settings keep a place inside the root relative to it, so a moved root still finds its own;
// a place outside stays absolute, and one reached through a link counts where the link leads.
TEST(RootPath, SettingsKeepPlacesInsideTheRootRelative) {
  ScratchDir root, elsewhere;
  std::filesystem::create_directories(root / "eksport" / "ats");
  std::filesystem::create_directories(root / "download");
  std::filesystem::create_directory_symlink(elsewhere.path(), root / "link");
  const RootPath in(root.path());
  struct Row {
    std::filesystem::path path;
    std::string expected;
  } const rows[] = {
      {root / "download", "download"},
      {root / "eksport" / "ats", "eksport\\ats"},
      {root / "eksport" / "." / "ats" / "", "eksport\\ats"},
      {root / "nowy" / "folder", "nowy\\folder"},  // not there yet
      {root.path(), "."},
      {root / "eksport" / ".." / ".." / "x", PathTo1250(root / "eksport" / ".." / ".." / "x")},
      {elsewhere / "paczki", PathTo1250(elsewhere / "paczki")},
      {root / "link" / "paczki", PathTo1250(root / "link" / "paczki")},  // outside, behind a link
      {"download/stare", "download\\stare"},
      {"/srv/paczki", "/srv/paczki"},
  };
  for (const Row& r : rows) EXPECT_EQ(SettingsPathName(r.path, in), r.expected) << r.path;
  // A relative name reads back as the same place.
  EXPECT_EQ(std::filesystem::weakly_canonical(in.ResolveUser(SettingsPathName(root / "eksport" / "ats", in))),
            std::filesystem::weakly_canonical(root / "eksport" / "ats"));
}

// The early check of a write sees where the path really leads: a dangling link that would create a
// file outside, a link to the root by another name, ".." climbed from where a linked folder leads.
TEST(RootPath, AWriteIsJudgedByWhereItReallyLeads) {
  ScratchDir root, outside, home;
  WriteFile(root / "real" / "sub" / "f.txt", "f");
  WriteFile(root / "real" / "g.txt", "g");
  std::filesystem::create_symlink(outside / "new.txt", root / "dangling.txt");          // dangling, out
  std::filesystem::create_symlink("../../../nowhere.txt", root / "real" / "up.txt");    // dangling, out
  std::filesystem::create_symlink("missing.txt", root / "inside-dangling.txt");         // dangling, in
  std::filesystem::create_directory_symlink(outside.path(), root / "out");
  std::filesystem::create_directory_symlink(root / "real" / "sub", root / "a");
  std::filesystem::create_directory_symlink(root.path(), home / "sim");                 // the root's other name
  testing_support::WorkingDir cwd(root.path());
  struct Row {
    std::filesystem::path path;
    bool allowed;
  };
  const Row rows[] = {
      {"dangling.txt", false},
      {"real/up.txt", false},
      {"inside-dangling.txt", true},
      {"out/x.txt", false},
      {"a/../g.txt", true},                    // real/g.txt, inside
      {home / "sim" / "out" / "x.txt", false},  // the root by another name still refuses its link out
      {home / "sim" / "dangling.txt", false},
      {home / "sim" / "real" / "new.txt", true},
      {outside / "chosen.txt", true},          // a place the user chose, outside
  };
  for (const Row& row : rows) {
    std::string error;
    EXPECT_EQ(WriteStaysInsideRoot(row.path, &error), row.allowed) << row.path;
    EXPECT_EQ(error.empty(), row.allowed) << row.path;
  }
  RootPath r(root.path());
  EXPECT_FALSE(r.LiesInside(root / "dangling.txt", true));
  EXPECT_TRUE(r.LiesInside(root / "dangling.txt", false));
  EXPECT_TRUE(r.LiesInside(home / "sim" / "real" / "g.txt", true));
  EXPECT_TRUE(LiesInsideFolder(root / "a" / ".." / "g.txt", root / "real"));
}
