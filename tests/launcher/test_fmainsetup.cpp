// The launcher's start and end without its window.
#include "LauncherTest.h"
#include "launcher/Fmainsetup.h"

// Each test prepares a folder with settings, scenery or vehicle files, calls one start-up step of
// the launcher directly, and then reads back the files, the ini and the registry to see what
// changed. Several tests run a step twice, because imports, upgrades and repairs must leave their
// own results alone. Order matters inside a test: later checks build on the settings, registry
// values and language files that earlier lines left behind.
class LauncherSetup : public RootTest {};

TEST_F(LauncherSetup, ParamListHasItsRows) {
  ASSERT_EQ(ParamList().size(), 39u);
  // The row numbers are checked as well as the keys, so inserting or moving a row above these two
  // breaks the test.
  EXPECT_EQ(FindParamRow("4FULLSCREEN"), 6);
  EXPECT_EQ(FindParamRow("1debuglog"), 13);
  EXPECT_EQ(FindParamRow("//paramlist"), -1);
  EXPECT_EQ(FindParamRow("1multiplayer"), -1);  // its key ends with a blank
}

TEST_F(LauncherSetup, SimulatorSettingsAreImportedOnce) {
  plat::IniFile& ini = OpenIni();
  Write("VK45.INI",
        "// comment with fullscreen yes\r\n"
        "fullscreen yes\r\n"
        "debuglog yes\r\n"
        "soundenabled no\r\n"
        "width 1024\r\n"
        "height,768\r\n"
        "unknownkey 5\r\n"
        "bpp 3\r\n"  // five characters: skipped
        "freefly \"yes 1 2\"\r\n");
  // Counts the values taken over: fullscreen, debuglog, soundenabled, width, height and freefly.
  // The comment line, the unknown key and the short bpp line add nothing.
  EXPECT_EQ(ImportSimulatorIni(ini), 6);
  EXPECT_EQ(ini.ReadString("TORVIDA", "fullscreen", ""), "1");
  // "yes" becomes "3" for debuglog, where fullscreen gets "1" from the same word.
  EXPECT_EQ(ini.ReadString("TORVIDA", "debuglog", ""), "3");
  EXPECT_EQ(ini.ReadString("TORVIDA", "soundenabled", ""), "0");
  EXPECT_EQ(ini.ReadString("TORVIDA", "width", ""), "1024");
  // A comma parts key and value just as a blank does.
  EXPECT_EQ(ini.ReadString("TORVIDA", "height", ""), "768");
  // The quotes go, but the blanks between them stay part of the value.
  EXPECT_EQ(ini.ReadString("TORVIDA", "freefly", ""), "yes 1 2");
  EXPECT_FALSE(ini.ValueExists("TORVIDA", "unknownkey"));
  EXPECT_FALSE(ini.ValueExists("TORVIDA", "bpp"));

  ini.WriteString("TORVIDA", "defaultext", "DDS");
  ini.WriteString("TORVIDA", "width", "800");
  // VK45.INI still says 1024, so a repeated import would show up as a lost 800.
  EXPECT_EQ(ImportSimulatorIni(ini), 0);
  EXPECT_EQ(ini.ReadString("TORVIDA", "width", ""), "800");
}

TEST_F(LauncherSetup, DebugLogNoBecomesZero) {
  plat::IniFile& ini = OpenIni();
  Write("vk45.ini", "debuglog no\r\n");
  ImportSimulatorIni(ini);
  EXPECT_EQ(ini.ReadString("TORVIDA", "debuglog", ""), "0");
}

TEST_F(LauncherSetup, VersionsCompareAsText) {
  // The first characters decide: "9" sorts after "1", so 9.0.0 is not below 16.2, although its
  // number is smaller.
  EXPECT_FALSE(VersionBelow("9.0.0", "16.2.115.11578"));
  EXPECT_TRUE(VersionBelow("0", "1.0.77.4249"));
  EXPECT_TRUE(VersionBelow("1.0.77.4248", "1.0.77.4249"));
  EXPECT_FALSE(VersionBelow("22.3.157.17266", "16.2.115.11578"));
}

TEST_F(LauncherSetup, UpgradesRunForAMissingVersionOnly) {
  plat::IniFile& ini = OpenIni();
  // No version is given here, which makes the upgrades run. The file is written after OpenIni, so
  // the checks also need ini to see content that arrives later.
  Write("VARNOLET.INI", "[SKY]\r\na=b\r\n[TORVIDA]\r\ndebuglog=1\r\n");
  MakeDir("varnolet/old");
  MakeDir("varnolet/.keep");
  MakeDir("varnolet/full");
  Write("varnolet/full/x", "");
  RunVersionUpgrades(ini);
  EXPECT_FALSE(Exists("varnolet/old"));
  // As empty as "old", yet it stays; "full" stays because it holds a file.
  EXPECT_TRUE(Exists("varnolet/.keep"));
  EXPECT_TRUE(Exists("varnolet/full/x"));
  EXPECT_FALSE(ini.SectionExists("SKY"));
  EXPECT_EQ(ini.ReadString("TORVIDA", "debuglog", ""), "3");
  EXPECT_EQ(ini.ReadString("VARNOLET", "version", ""), ProgramVersion);

  // Compared as text, "9.0.0" counts as newer than versions beginning with 1 or 2, so SKY and
  // debuglog 1 both survive this run.
  ini.WriteString("VARNOLET", "version", "9.0.0");
  ini.WriteString("SKY", "a", "b");
  ini.WriteString("TORVIDA", "debuglog", "1");
  RunVersionUpgrades(ini);
  EXPECT_TRUE(ini.SectionExists("SKY"));
  EXPECT_EQ(ini.ReadString("TORVIDA", "debuglog", ""), "1");
}

TEST_F(LauncherSetup, PatchTextFileTouchesOnlyTheExpectedSize) {
  Write("a.inc", "//x.tga\r\nmodel a.tga b.tga\r\n\r\n\r\n");
  long long size = static_cast<long long>(Read("a.inc").size());
  // A size of -1 accepts any length, but the file must exist.
  EXPECT_FALSE(PatchTextFile("missing.inc", -1, 1, "", ".tga"));
  EXPECT_FALSE(PatchTextFile("a.inc", size + 1, 1, "", ".tga"));
  EXPECT_EQ(Read("a.inc").size(), static_cast<size_t>(size));
  EXPECT_TRUE(PatchTextFile("A.INC", size, 1, "", ".tga"));  // names without case
  // With a count of 1 only the first ".tga" outside a comment goes; the one in the "//" line is
  // neither changed nor counted.
  EXPECT_EQ(Read("a.inc"), "//x.tga\r\nmodel a b.tga\r\n");  // trailing empty lines go

  Write("c.inc", "//only here: .tga\r\n");
  // True although nothing was replaced: the result does not tell whether the text changed.
  EXPECT_TRUE(PatchTextFile("c.inc", -1, 1, "", ".tga"));
  EXPECT_EQ(Read("c.inc"), "//only here: .tga\r\n");

  Write("s.mmd", "x: a.wav\n");
  // The new text contains the old one, so searching again from the start would keep adding "b.wav"
  // up to the count of 5.
  EXPECT_TRUE(PatchTextFile("s.mmd", -1, 5, "a.wav b.wav", "a.wav"));
  EXPECT_EQ(Read("s.mmd"), "x: a.wav b.wav\r\n");  // never re-applied to its own result
}

TEST_F(LauncherSetup, KnownFilesAreRepairedOnce) {
  // A door-sound list of the exact size the repair expects.
  std::string mmd = "ignition: silnik-sm42-pocz.wav\r\n";
  // Pads the file to exactly 3918 bytes: 32 for the first line, 3884 filler characters and 2 for
  // the line end.
  mmd += std::string(3918 - mmd.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(mmd.size(), 3918u);
  Write("dynamic/pkp/SU45_v2/301D.mmd", mmd);
  std::string sounds = "a et42_nastawnik.wav\r\nb hasler.wav\r\nc hasler.wav\r\nd et42_bzyczek.wav\r\n";
  sounds += std::string(6499 - sounds.size() - 2, '#') + "\r\n";
  Write("dynamic/pkp/et40_v1/et40v1a.mmd", sounds);
  Write("scenery/tree.inc", "// a,b\r\nnode 1,2\r\n");
  std::filesystem::last_write_time(root_ / "scenery/tree.inc",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
  RepairKnownFiles();
  // The two inserted lines take 22 and 23 bytes, so the filler starts at 32 + 45 = 77 and 15 of
  // its characters fall within the first 92.
  EXPECT_EQ(Read("dynamic/pkp/SU45_v2/301D.mmd").substr(0, 92),
            "ignition: silnik-sm42-pocz.wav\r\ndooropen: music1.wav\r\ndoorclose: switch.wav\r\n" +
                std::string(92 - 77, 'x'));
  std::string patched = Read("dynamic/pkp/et40_v1/et40v1a.mmd");
  // Both hasler lines change, so this replacement does not stop at the first hit.
  EXPECT_EQ(patched.substr(0, patched.find('#')),
            "a 9629]et42_nastawnik_jazdy.wav\r\nb hasler_41.wav\r\nc hasler_41.wav\r\nd buczek.wav\r\n");
  EXPECT_EQ(Read("scenery/tree.inc"), "// a,b\r\nnode 1 2\r\n");

  std::string once = Read("dynamic/pkp/SU45_v2/301D.mmd");
  // The file has grown by 45 bytes to 3963 and no longer has the size the repair expects.
  RepairKnownFiles();
  EXPECT_EQ(Read("dynamic/pkp/SU45_v2/301D.mmd"), once);
}

TEST_F(LauncherSetup, LanguageComesFromSettingsOrLocale) {
  plat::IniFile& ini = OpenIni();
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Control Panel\\International", true));
  // An empty LocaleName leaves the choice to the numeric Locale.
  reg.WriteString("LocaleName", "");
  reg.WriteString("Locale", "00000407");
  EXPECT_EQ(StartLanguageCode(ini), "en");  // German without its language file
  Write("download/lang-de.ini", "");
  EXPECT_EQ(StartLanguageCode(ini), "de");
  // Only languages with a file are listed; the built-in Polish is not.
  EXPECT_EQ(AvailableLanguages(), (std::vector<std::string>{"de - German"}));
  reg.WriteString("LocaleName", "pl-PL");
  EXPECT_EQ(StartLanguageCode(ini), "pl");  // Polish is built in
  ini.WriteString("VARNOLET", "lang", "fr");
  // A chosen language without its file gives English, not the locale's Polish.
  EXPECT_EQ(StartLanguageCode(ini), "en");
  ini.WriteString("VARNOLET", "lang", "de");
  EXPECT_EQ(StartLanguageCode(ini), "de");
}

TEST_F(LauncherSetup, CatalogueFoldersMoveToTheRegistry) {
  plat::IniFile& ini = OpenIni();
  Write("VARNOLET.INI", "[DIRS]\r\n/mnt/paczki=1\r\n");
  std::vector<std::string> dirs = LoadCatalogueDirs(ini);
  EXPECT_EQ(dirs, (std::vector<std::string>{"/mnt/paczki", "download"}));
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", false));
  // The key's unnamed value holds the number of folders.
  EXPECT_EQ(reg.ReadInteger("").value_or(-1), 2);

  // The registry wins from now on; duplicates are stored once and the count covers them.
  SaveCatalogueDirs({"/a", "/b", "/a"});
  EXPECT_EQ(LoadCatalogueDirs(ini), (std::vector<std::string>{"/a", "/b"}));
}

// The settings name the root's folders relative to it: a root moved elsewhere still knows its
// own. Older settings that name them by absolute paths are read as the same folders and rewritten;
// folders outside the root keep their absolute paths.
TEST_F(LauncherSetup, CatalogueFoldersOfTheRootAreKeptRelative) {
  MakeDir("download");
  MakeDir("paczki/stare");
  // The canonical path has its symbolic links resolved, so the absolute names below match the
  // root's real location.
  const std::string here = plat::PathTo1250(std::filesystem::canonical(root_.path()));
  Write("VARNOLET.INI",
        "[DIRS]\r\n/mnt/paczki=1\r\n" + here + "/paczki/stare=1\r\n" + here + "/download=1\r\n");
  plat::IniFile& ini = OpenIni();
  EXPECT_EQ(LoadCatalogueDirs(ini), (std::vector<std::string>{"/mnt/paczki", "paczki\\stare", "download"}));
  EXPECT_EQ(Read("VARNOLET.INI"), "[DIRS]\r\n/mnt/paczki=1\r\npaczki\\stare=1\r\ndownload=1\r\n");
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", false));
  // Values are numbered from 0, so "2" is the third folder.
  EXPECT_EQ(reg.ReadString("2"), "download");
  // The registry's absolute names of the root's folders are read as relative ones too.
  SaveCatalogueDirs({here + "/paczki/stare", "/mnt/paczki"});
  EXPECT_EQ(LoadCatalogueDirs(ini), (std::vector<std::string>{"paczki\\stare", "/mnt/paczki"}));
}

TEST_F(LauncherSetup, ColourSchemeAtStart) {
  struct Row {
    uint32_t c[4];
    int index;
    bool apply;
  } rows[] = {
      {{clBtnFace, clWindow, clInfoBk, 0}, 1, false},
      {{8235900, 9223053, clInfoBk, 0}, 2, false},
      {{11843481, 13092279, clInfoBk, 0}, 3, false},
      {{1, 2, clInfoBk, 0}, 0, false},
      {{0, 0, 5, 0}, 3, true},
      {{0, 0, clInfoBk, 0}, 0, false},
  };
  for (const Row& r : rows) {
    // Starts with the opposite of the expected value, so a call that never sets apply fails.
    bool apply = !r.apply;
    EXPECT_EQ(InitialColourScheme(r.c, apply), r.index);
    EXPECT_EQ(apply, r.apply);
  }
  EXPECT_EQ(ColourText(0x80000018u), "0x80000018");
  uint32_t out[4];
  SchemeColours(2, nullptr, out);
  // The same colour as 8235900 in the row for scheme 2 above.
  EXPECT_EQ(out[0], 0x007DAB7Cu);
}
