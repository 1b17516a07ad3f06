// Start-up without windows: settings read before any face, the fix file, the face table and the
// update schedule.
#include <cmath>

#include "LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "shell/Startup.h"

using plat::AskAnswer;

// Checks the decisions taken before a window opens: which settings apply, which suggested changes
// are accepted, which face suits a folder and when to look for a new version. Most tests write
// files into a scratch root, call one start-up function and then compare globals such as UserMode
// and GisDataFolder, or the settings file itself. Where the user is asked, answers are queued in
// asker_ beforehand and the recorded questions are compared afterwards.
class Startup : public RootTest {};

TEST_F(Startup, FirstStartWithoutSettingsTakesDefaults) {
  InitProgramSettings();
  ASSERT_TRUE(ProgramIni);
  EXPECT_EQ(UserMode, 0);
  EXPECT_EQ(ProgramColours[0], 11843481u);
  EXPECT_EQ(ProgramColours[1], 13092279u);
  EXPECT_EQ(ProgramColours[2], 0x80000018u);
  EXPECT_EQ(ProgramColours[3], 9223053u);
  EXPECT_EQ(GisDataFolder, "gisdata\\");
  EXPECT_FALSE(Exists("VARNOLET.INI"));  // reading creates nothing
}

// The mode is cut to at most 3, so 7 becomes 3, while -1 is a valid mode and text that is no
// number gives 0. A value under TORVIDA is moved to VARNOLET and removed from its old section.
TEST_F(Startup, UserModeIsClampedAndMovedFromItsOldPlace) {
  struct Row {
    const char* ini;
    int mode;
  } rows[] = {{"[VARNOLET]\r\nusermode=7\r\n", 3},
              {"[VARNOLET]\r\nusermode=-1\r\n", -1},
              {"[VARNOLET]\r\nusermode=abc\r\n", 0},
              {"[TORVIDA]\r\nusermode=2\r\n", 2}};
  // The row with the old section has to stay last, because the check after the loop looks for its
  // value, 2, in the new place.
  for (const Row& r : rows) {
    Write("VARNOLET.INI", r.ini);
    InitProgramSettings();
    EXPECT_EQ(UserMode, r.mode) << r.ini;
    EXPECT_FALSE(ProgramIni->ValueExists("TORVIDA", "usermode"));
  }
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "usermode", ""), "2");
}

TEST_F(Startup, ColoursAcceptHexadecimalAndFallBackPerKey) {
  // One bad value does not spoil the others: "green" is no number, so color1 alone takes its
  // default, while the hexadecimal color0 and the decimal color3 are read.
  Write("VARNOLET.INI", "[VARNOLET]\r\ncolor0=0x00FF0000\r\ncolor1=green\r\ncolor3=255\r\n");
  InitProgramSettings();
  EXPECT_EQ(ProgramColours[0], 0x00FF0000u);
  EXPECT_EQ(ProgramColours[1], 13092279u);
  EXPECT_EQ(ProgramColours[3], 255u);
}

TEST_F(Startup, GisDataFolderComesFromTheSettingsOrTheRegistry) {
  Write("VARNOLET.INI", "[VARNOLET]\r\ngisdata=D:\\mapy\r\n");
  InitProgramSettings();
  // The global gets a closing backslash, but the registry keeps the folder as it was written in
  // the settings.
  EXPECT_EQ(GisDataFolder, "D:\\mapy\\");
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet", false));
  EXPECT_EQ(reg.ReadString("gisdata"), "D:\\mapy");

  // With the key gone from the settings, the folder can only come from the registry value stored
  // by the first half of this test.
  Write("VARNOLET.INI", "");
  InitProgramSettings();
  EXPECT_EQ(GisDataFolder, "D:\\mapy\\");  // another root of the same user finds it there
}

TEST_F(Startup, OldMapTileFolderIsRenamed) {
  MakeDir("gisdata/pl40'15");
  // The file inside shows that the folder is moved with its content, not just created under the
  // new name.
  Write("gisdata/pl40'15/a.jpg", "x");
  InitProgramSettings();
  EXPECT_TRUE(Exists("gisdata/pl4k'15/a.jpg"));
  EXPECT_FALSE(Exists("gisdata/pl40'15"));
}

// The folder changes only when there are parameters and no VARNOLET.INI. Each of the first two
// calls lacks one of these conditions; the call that really moves comes last.
TEST_F(Startup, ParametersWithoutSettingsMoveToTheExecutablesFolder) {
  testing_support::ScratchDir exeDir;
  EXPECT_FALSE(ChangeToExecutableFolderIfNeeded(false, exeDir.path()));
  Write("VARNOLET.INI", "");
  EXPECT_FALSE(ChangeToExecutableFolderIfNeeded(true, exeDir.path()));
  std::filesystem::remove(root_ / "VARNOLET.INI");
  EXPECT_TRUE(ChangeToExecutableFolderIfNeeded(true, exeDir.path()));
  // canonical resolves symbolic links, as the scratch path may contain some while current_path
  // reports the resolved folder.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(exeDir.path()));
}

TEST_F(Startup, FixFileLinesAreReadByTheirRules) {
  // Lines before the first section, such as lang=xx, and lines without an equals sign are dropped,
  // but "=empty" counts with an empty key. The outer blanks of a line go first, then it is split
  // at the first equals sign: "  lang = en  " gives "lang " and " en", and "a=b=c" gives "a" and
  // "b=c".
  auto s = ParseFixFile(
      "lang=xx\r\n"
      "  [VARNOLET]  \r\n"
      "  lang = en  \r\n"
      "no equals sign\r\n"
      "=empty\r\n"
      "[TORVIDA]\n"
      "a=b=c\n");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].section, "VARNOLET");
  EXPECT_EQ(s[0].key, "lang ");  // taken as they stand
  EXPECT_EQ(s[0].value, " en");
  EXPECT_EQ(s[0].line, "lang = en");
  EXPECT_EQ(s[1].key, "");
  EXPECT_EQ(s[2].section, "TORVIDA");
  EXPECT_EQ(s[2].key, "a");
  EXPECT_EQ(s[2].value, "b=c");
}

TEST_F(Startup, FixFileAsksBeforeEveryChange) {
  plat::IniFile& ini = OpenIni();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=pl\r\nthread=1\r\n");
  // Four lines but three questions: thread=1 already holds that value and is counted as unchanged
  // without asking. The other three give two written and one declined, and the file is removed
  // despite the refusal.
  Write("download/varnolet.fix", "[VARNOLET]\r\nlang=en\r\nthread=1\r\ngisdata=mapy\r\ncheckdelay=3\r\n");
  asker_.Push(AskAnswer::Ok);      // lang
  asker_.Push(AskAnswer::Cancel);  // gisdata: a new key is shown too, and may be declined
  asker_.Push(AskAnswer::Ok);      // checkdelay
  FixOutcome out = ApplyFixFile(ini, root_ / "download/varnolet.fix");
  ASSERT_EQ(asker_.Questions().size(), 3u);
  // Each question shows what the setting holds now beside the suggested line.
  EXPECT_EQ(asker_.Questions()[0].text, "[VARNOLET] lang=en\nObecnie: lang=pl");
  EXPECT_EQ(asker_.Questions()[1].text, "[VARNOLET] gisdata=mapy\nObecnie: brak tego ustawienia"_cp);
  EXPECT_EQ(asker_.Questions()[0].caption, "Sugerowana zmiana w VARNOLET.INI");
  EXPECT_EQ(out.written, 2);
  EXPECT_EQ(out.declined, 1);
  EXPECT_EQ(out.unchanged, 1);
  EXPECT_EQ(ini.ReadString("VARNOLET", "lang", ""), "en");
  EXPECT_FALSE(ini.ValueExists("VARNOLET", "gisdata"));
  EXPECT_EQ(ini.ReadString("VARNOLET", "checkdelay", ""), "3");
  EXPECT_FALSE(Exists("download/varnolet.fix"));  // offered once
}

TEST_F(Startup, FixFileCannotChooseProgramsOrFilesToDelete) {
  plat::IniFile& ini = OpenIni();
  // Refusal works by section and by key: four lines fall in sections that are not accepted, while
  // 7zip and runner are refused inside VARNOLET, where keys like lang may be changed.
  Write("download/varnolet.fix",
        "[T3D]\r\nx=scenery\\important.e3d\r\n[SCENERY]\r\ntd.scn=EVIL.EXE\r\n[TORVIDA]\r\nexemask=*\r\n"
        "[EVIL.EXE]\r\nrunable=1\r\n[VARNOLET]\r\n7zip=/tmp/x\r\nrunner=/tmp/y\r\n");
  FixOutcome out = ApplyFixFile(ini, root_ / "download/varnolet.fix");
  EXPECT_EQ(out.refused, 6);
  EXPECT_FALSE(Exists("VARNOLET.INI"));
  // Nothing is asked; the refused lines are shown to the user at the end.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  const std::string& shown = asker_.Questions()[0].text;
  EXPECT_EQ(asker_.Questions()[0].buttons, plat::AskButtons::Ok);
  for (const char* line :
       {"[T3D] x=scenery\\important.e3d", "[SCENERY] td.scn=EVIL.EXE", "[TORVIDA] exemask=*",
        "[EVIL.EXE] runable=1", "[VARNOLET] 7zip=/tmp/x", "[VARNOLET] runner=/tmp/y"})
    EXPECT_NE(shown.find(line), std::string::npos) << line;
}

// The paths are worked out as text, so none of these files has to exist. A ".." removes the last
// folder of the start folder, an absolute path stays as it is, and an empty parameter stays empty
// instead of turning into the start folder.
TEST(StartParameters, RelativePathsStayWithTheStartFolder) {
  struct Case {
    const char* parameter;
    const char* expected;
  } cases[] = {
      {"dodatek.v_i", "/home/jan/Pobrane/dodatek.v_i"},
      {"../paczki/dodatek.v_i", "/home/jan/paczki/dodatek.v_i"},
      {"./a/./b.v_i", "/home/jan/Pobrane/a/b.v_i"},
      {"/srv/dodatek.v_i", "/srv/dodatek.v_i"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartParameterPath(c.parameter, "/home/jan/Pobrane").string(), c.expected) << c.parameter;
}

// The rows fix the priority as well as the conditions. Parameters win over a complete launcher
// folder, and ATS wins over the launcher when both fit. ATS needs data/maps and one of its three
// programs; the launcher needs vk45.ini and a real scenery folder, not a file of that name. The
// editor is what remains.
TEST_F(Startup, FaceTable) {
  struct Row {
    const char* name;
    std::vector<std::string> dirs, files;
    bool parameters;
    Face face;
  } rows[] = {
      {"launcher", {"scenery"}, {"vk45.ini"}, false, Face::Launcher},
      {"names without case", {"SCENERY"}, {"VK45.INI"}, false, Face::Launcher},
      {"ATS before the launcher", {"scenery", "data/maps"}, {"vk45.ini", "ATS.exe"}, false, Face::Ats},
      {"ATS by its server", {"Data/Maps"}, {"serwer_ruchu.EXE"}, false, Face::Ats},
      {"ATS by its city", {"data/maps"}, {"Miasto.exe"}, false, Face::Ats},
      {"maps without an ATS program", {"data/maps"}, {}, false, Face::Editor},
      {"BVE", {"Railway/Route"}, {"bve.exe"}, false, Face::Bve},
      {"parameters win", {"scenery"}, {"vk45.ini"}, true, Face::Installer},
      {"scenery without vk45.ini", {"scenery"}, {}, false, Face::Editor},
      {"a file named like the folder", {}, {"scenery", "vk45.ini"}, false, Face::Editor},
      {"empty folder", {}, {}, false, Face::Editor},
  };
  for (const Row& r : rows) {
    // A fresh folder for each row, so files from an earlier row cannot decide a later one.
    testing_support::ScratchDir dir;
    for (const auto& d : r.dirs) std::filesystem::create_directories(dir / d);
    for (const auto& f : r.files) testing_support::WriteFile(dir / f, "");
    EXPECT_EQ(ChooseFace(r.parameters, plat::RootPath(dir.path())), r.face) << r.name;
  }
}

class UpdateCheck : public RootTest {
 protected:
  // Dates are stored as whole day numbers, so the time of day is cut off before comparing.
  long long Today() const { return static_cast<long long>(std::floor(plat::Now())); }
  int checks = 0;
  void SetUp() override {
    CheckProgramVersionHook = [this] { ++checks; };
  }
};

TEST_F(UpdateCheck, FirstStartOnlySchedules) {
  plat::IniFile& ini = OpenIni();
  EXPECT_FALSE(CheckForUpdates(0));
  EXPECT_TRUE(asker_.Questions().empty());
  EXPECT_EQ(checks, 0);
  // Without a stored date nothing is checked or asked; the first check is set 14 days ahead.
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "checktime", 0), Today() + 14);
}

TEST_F(UpdateCheck, DueCheckAsksAndDelayIsCapped) {
  plat::IniFile& ini = OpenIni();
  // A date equal to today is already due. The delay of 45 days is cut to 30 when the next date is
  // written.
  ini.WriteInteger("VARNOLET", "checktime", Today());
  ini.WriteInteger("VARNOLET", "checkdelay", 45);
  asker_.Push(AskAnswer::Ok);
  CheckForUpdates(0);
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text, "Sprawdzić, czy jest nowsza?"_cp);
  EXPECT_EQ(asker_.Questions()[0].caption, "Aktualna wersja to 22.3.157.17266");
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "checktime", 0), Today() + 30);
}

TEST_F(UpdateCheck, CancelStillMovesTheNextCheck) {
  plat::IniFile& ini = OpenIni();
  ini.WriteInteger("VARNOLET", "checktime", Today() - 3);
  asker_.Push(AskAnswer::Cancel);
  CheckForUpdates(0);
  EXPECT_EQ(checks, 0);
  // The seven days run from today and not from the missed date, which would have given Today() +
  // 4.
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "checktime", 0), Today() + 7);
}

TEST_F(UpdateCheck, ZeroDelayChecksSilentlyAndForcedCheckAlwaysAsks) {
  plat::IniFile& ini = OpenIni();
  // With a delay of 0 the stored date does not matter: the check runs five days early, without a
  // question, and today is written as the date.
  ini.WriteInteger("VARNOLET", "checktime", Today() + 5);
  ini.WriteInteger("VARNOLET", "checkdelay", 0);
  CheckForUpdates(0);
  EXPECT_TRUE(asker_.Questions().empty());
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(ini.ReadInteger("VARNOLET", "checktime", 0), Today());

  ini.WriteInteger("VARNOLET", "checktime", Today() + 5);
  ini.WriteInteger("VARNOLET", "checkdelay", 7);
  CheckForUpdates(0);  // not due
  EXPECT_TRUE(asker_.Questions().empty());
  CheckForUpdates(1);
  EXPECT_EQ(asker_.Questions().size(), 1u);
}

TEST_F(UpdateCheck, RefusedScheduleIsShown) {
  plat::IniFile& ini = OpenIni();
  ini.WriteInteger("VARNOLET", "checktime", Today() - 3);
  // Set after the writes above, so that only the new date written by CheckForUpdates is refused.
  std::filesystem::permissions(root_ / "VARNOLET.INI", std::filesystem::perms::owner_read);
  asker_.Push(AskAnswer::Cancel);
  CheckForUpdates(0);
  // Write permission returns before the assertions, because a failed ASSERT leaves the test at
  // once.
  std::filesystem::permissions(root_ / "VARNOLET.INI",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(asker_.Questions().size(), 2u);
  const std::string& message = asker_.Questions()[1].text;
  EXPECT_NE(message.find("VARNOLET.INI"), std::string::npos) << message;
  EXPECT_NE(message.find("tylko do odczytu"_cp), std::string::npos) << message;
}

TEST_F(UpdateCheck, WaitingNewVersionIsReported) {
  OpenIni();
  // The result is true because the hook leaves a file name in FileToRun; the argument 1 forces the
  // check whatever the date.
  CheckProgramVersionHook = [] { FileToRun = "download\\new.exe"; };
  asker_.Push(AskAnswer::Ok);
  EXPECT_TRUE(CheckForUpdates(1));
}

TEST(SiteHost, SitesBuildTheHost) {
  // ServerHost is global, so it is reset first. A name is put before the domain, an empty name
  // leaves the host as it was, and "." takes the site off again.
  ServerHost = ServerDomain;
  SetServerSite(false, "vk45");
  EXPECT_EQ(ServerHost, "vk45." + ServerDomain);
  SetServerSite(false, "");
  EXPECT_EQ(ServerHost, "vk45." + ServerDomain);
  EXPECT_FALSE(SetServerSite(false, "."));  // no launcher window, no login
  EXPECT_EQ(ServerHost, ServerDomain);
}
