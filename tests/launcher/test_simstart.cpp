// The simulator's start without the window: settings rewrite, clean-up, start texts, the run.
#include <chrono>
#include <filesystem>
#include <thread>

#include "LauncherTest.h"
#include "launcher/Simstart.h"
#include "platform/Cp1250Literal.h"

namespace fs = std::filesystem;

// Checks the work around a simulator run piece by piece: which settings section wins, how the
// simulator's ini is patched, which stale files go, what command line is built, and how a
// vehicle's description is gathered. Tests lay out files under root_ first, call one launcher
// function, then compare its return value and what is left on disk. Settings reach the rewrite
// through the IniFile from OpenIni, so they are written before the call that reads them. Only the
// last steps of the runner test start real processes, and there the results must be polled for.
class SimStart : public RootTest {};

TEST_F(SimStart, LayeredSettingTakesTheLastSectionThatHoldsTheKey) {
  plat::IniFile& ini = OpenIni();
  ini.WriteString("TORVIDA", "width", "1024");
  ini.WriteString("SIM2.EXE", "width", "1280");
  // Sections are given from general to specific and the later one wins: 1280 from SIM2.EXE hides
  // 1024. VK45.EXE has no width, so 1024 remains, and height stands in neither section, so the
  // default 600 comes back.
  EXPECT_EQ(ReadLayeredSetting(ini, "width", "800", "", "TORVIDA", "SIM2.EXE"), "1280");
  EXPECT_EQ(ReadLayeredSetting(ini, "width", "800", "", "TORVIDA", "VK45.EXE"), "1024");
  EXPECT_EQ(ReadLayeredSetting(ini, "height", "600", "", "TORVIDA", "SIM2.EXE"), "600");
}

TEST_F(SimStart, SimulatorIniIsRewrittenWhereTheValueStands) {
  plat::IniFile& ini = OpenIni();
  ini.WriteString("TORVIDA", "fullscreen", "1");
  ini.WriteString("TORVIDA", "debuglog", "5");
  // Differs from the file's dds only in case, which must not count as a change, so that line stays
  // as it is.
  ini.WriteString("TORVIDA", "defaultext", "DDS");
  ini.WriteString("TORVIDA", "soundenabled", "x");  // not a number: on by default
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"fullscreen no\r\n", "fullscreen yes\r\n"},
      // The value's text also stands in the key: it is the second word that changes.
      {"width 1024   // wid\r\n", "width 800   // wid\r\n"},
      {"debuglog,no\n", "debuglog,5\n"},
      {"defaultext dds\r\n", "defaultext dds\r\n"},
      {"soundenabled no\r\n", "soundenabled yes\r\n"},
      {"width\r\n", "width\r\n"},                  // five characters: left alone
      {"feedbackmode\r\n", "feedbackmode 1\r\n"},  // an empty value gets one after the key
      {"freefly yes\r\n", "freefly yes\r\n"},      // a value row the launcher does not write
      {"//fullscreen no\r\n", "//fullscreen no\r\n"},
      {"unknown 5\r", "unknown 5\r"},
      {"bpp 32", "bpp 32"},
  };
  for (const Case& c : cases) {
    SimulatorIniRewrite r = RewriteSimulatorIni(c.in, ini, "VK45.EXE");
    EXPECT_EQ(r.bytes, c.out) << c.in;
    // The change count must agree with the text: a line whose value already fits must not be
    // counted, and a rewritten one must be.
    EXPECT_EQ(r.changedLines != 0, std::string(c.in) != c.out) << c.in;
  }
  SimulatorIniRewrite r = RewriteSimulatorIni("fullscreen no\rwidth 800\rmultisampling 2\r", ini, "VK45.EXE");
  EXPECT_EQ(r.bytes, "fullscreen yes\rwidth 800\rmultisampling 2\r");  // CR-only lines stay CR-only
  // The signature has one character per settings row, so row n stands at index n - 1. It holds the
  // first character of the value, such as y for yes or 8 for 800, and n for a row the file lacks.
  ASSERT_EQ(r.signature.size(), 39u);
  EXPECT_EQ(r.signature[5], 'y');   // row 6, fullscreen
  EXPECT_EQ(r.signature[2], '8');   // row 3, width
  EXPECT_EQ(r.signature[34], '2');  // row 35, multisampling
  EXPECT_EQ(r.signature[8], 'n');   // row 9, not in the file
}

TEST_F(SimStart, ExecutableSectionCountsOnlyWithoutGlobals) {
  plat::IniFile& ini = OpenIni();
  ini.WriteString("TORVIDA", "width", "1024");
  ini.WriteString("SIM2.EXE", "width", "1280");
  // No globals key is stored yet, and that counts as globals being on: the executable's 1280 is
  // passed over for 1024 until the key is set to 0.
  EXPECT_EQ(RewriteSimulatorIni("width 800\r\n", ini, "SIM2.EXE").bytes, "width 1024\r\n");
  ini.WriteString("SIM2.EXE", "globals", "0");
  EXPECT_EQ(RewriteSimulatorIni("width 800\r\n", ini, "SIM2.EXE").bytes, "width 1280\r\n");
}

TEST_F(SimStart, UnchangedOrDamagedFilesAreNotSaved) {
  plat::IniFile& ini = OpenIni();
  // The explicit length is needed because of the zero byte inside: built from the pointer alone,
  // the string would end there and the rest would never reach the file.
  const std::string binary("\x01\x02fullscreen\0no\r\n\xff\xfe wireframe no\n", 33);
  Write("vk45.ini", binary);
  auto before = fs::last_write_time(root_ / "vk45.ini");
  std::string signature, error;
  ASSERT_TRUE(UpdateSimulatorIni(ini, "VK45.EXE", signature, &error)) << error;
  EXPECT_EQ(Read("vk45.ini"), binary);
  // Equal bytes alone would also pass if the same content were written again; the unchanged time
  // shows that no save took place.
  EXPECT_EQ(fs::last_write_time(root_ / "vk45.ini"), before);

  ini.WriteString("TORVIDA", "wireframe", "1");
  Write("vk45.ini", "wireframe no\r\n");
  ASSERT_TRUE(UpdateSimulatorIni(ini, "VK45.EXE", signature, &error)) << error;
  EXPECT_EQ(Read("vk45.ini"), "wireframe yes\r\n");

  fs::remove(root_ / "vk45.ini");
  EXPECT_FALSE(UpdateSimulatorIni(ini, "VK45.EXE", signature, &error));
}

TEST_F(SimStart, OutdatedE3dModelsAndOldSbtFilesAreDeleted) {
  Write("models/a.e3d", "old");
  Write("models/b.e3d", "new");
  Write("models/c.e3d", "x");
  Write("models/x.txt", "not a model");
  // Puts the sources written next measurably later than the models above, since age is judged by
  // file time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Write("models/a.t3d", "newer");
  Write("models/c.t3d", "newer");
  Write("models/d.t3d", "alone");
  // Sets b.e3d an hour past a.t3d, and b.t3d below gets a.t3d's time, so this model is newer than
  // its source and must survive.
  fs::last_write_time(root_ / "models/b.e3d",
                      fs::last_write_time(root_ / "models/a.t3d") + std::chrono::hours(1));
  Write("models/b.t3d", "older");
  fs::last_write_time(root_ / "models/b.t3d", fs::last_write_time(root_ / "models/a.t3d"));
  Write("outside.t3d", "newer");
  // A plain entry names the source, and the model beside it has the same name; "model=source"
  // names both. Only a and c are deleted, hence 2: b is newer than its source, d has no model, and
  // the other entries name no E3D model inside the root. A.T3D also shows that case does not
  // matter.
  EXPECT_EQ(
      DeleteOutdatedE3d({"models\\A.T3D", "models\\b.t3d", "models\\c.e3d=models\\c.t3d", "models\\d.t3d",
                         "models\\x.txt=models\\a.t3d", "../outside.e3d=models/a.t3d", "models\\x.txt"}),
      2);
  EXPECT_FALSE(Exists("models/a.e3d"));
  EXPECT_TRUE(Exists("models/b.e3d"));
  EXPECT_FALSE(Exists("models/c.e3d"));
  EXPECT_TRUE(Exists("models/x.txt"));  // only E3D models are ever deleted

  // A model behind a linked folder that leads out of the root stays where it is.
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "o.e3d", "old");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  testing_support::WriteFile(outside / "o.t3d", "newer");
  fs::create_directory_symlink(outside.path(), root_ / "models" / "linked");
  // o.e3d is older than its source, so age alone would delete it; only its place outside the root
  // keeps it.
  EXPECT_EQ(DeleteOutdatedE3d({"models\\linked\\o.t3d"}), 0);
  EXPECT_TRUE(fs::exists(outside / "o.e3d"));

  for (const char* n :
       {"scenery/!a.sbt", "scenery/$!b.SBT", "scenery/c.sbt", "scenery/$c.sbt", "scenery/!d.scn"})
    Write(n, "x");
  // The name must begin with ! or $! and the extension must be sbt in either case. So $c.sbt stays
  // for lack of the !, and !d.scn for its extension.
  EXPECT_EQ(DeleteOldSbt(), 2);
  EXPECT_FALSE(Exists("scenery/!a.sbt"));
  EXPECT_FALSE(Exists("scenery/$!b.SBT"));
  for (const char* n : {"scenery/c.sbt", "scenery/$c.sbt", "scenery/!d.scn"}) EXPECT_TRUE(Exists(n)) << n;
}

TEST_F(SimStart, ExecutableNamesAndArguments) {
  // The size text after the name is dropped and the rest is put in capitals; an empty row falls
  // back to VK45.EXE.
  EXPECT_EQ(ExecutableName("sim2.exe  (1234 kB)"), "SIM2.EXE");
  EXPECT_EQ(ExecutableName(""), "VK45.EXE");
  EXPECT_EQ(TemporarySceneryFile("alpha"), "scenery\\$alpha.scn");
  EXPECT_EQ(TemporarySceneryFile(""), "scenery\\$.scn");
  // The extension is added here but the $ is not: for a temporary scenery the caller passes the
  // name with its $ already in front.
  EXPECT_EQ(SimulatorArguments("$alpha", "EN57-1001"),
            (std::vector<std::string>{"-s", "$alpha.scn", "-v", "EN57-1001"}));
  // Without a driven vehicle the line ends at "-v": no empty word follows it.
  EXPECT_EQ(SimulatorArguments("alpha", ""), (std::vector<std::string>{"-s", "alpha.scn", "-v"}));
}

TEST_F(SimStart, ForeignProgramsNeedTheRunnerAndNamesStayInTheRoot) {
  std::string error;
  for (const char* bad : {"../VK45.EXE", "sub/VK45.EXE", "C:VK45.EXE", "..", ""}) {
    EXPECT_FALSE(StartSimulator(bad, {}, "", &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(StartSimulator("VK45.EXE", {}, "", &error));  // missing
  Write("VK45.EXE", "MZ\x90");
  // Cleared so that the text checked below comes from this call and not from the missing file
  // before it.
  error.clear();
  EXPECT_FALSE(StartSimulator("VK45.EXE", {}, "", &error));
  EXPECT_NE(error.find("runner"), std::string::npos) << error;
  EXPECT_FALSE(StartSimulator("VK45.EXE", {}, "no-such-runner-program", &error));

  // A script of this system runs directly; a runner runs a foreign one with its path first.
  Write("VK45.EXE", "#!/bin/sh\necho \"$@\" > direct.txt\n");
  // Without the execute permission the system would not run the script directly.
  fs::permissions(root_ / "VK45.EXE", fs::perms::owner_all);
  Write("runner.sh", "#!/bin/sh\necho \"$@\" > runner.txt\n");
  fs::permissions(root_ / "runner.sh", fs::perms::owner_all);
  ASSERT_TRUE(StartSimulator("vk45.exe", SimulatorArguments("$a b", "X"), "", &error)) << error;
  Write("SIM.EXE", "MZ");
  ASSERT_TRUE(StartSimulator("SIM.EXE", SimulatorArguments("a", ""), (root_ / "runner.sh").string(), &error))
      << error;
  // The shell creates the output file before echo fills it, so existence alone could let the test
  // read an empty file.
  auto written = [this](const char* name) { return Exists(name) && !Read(name).empty(); };
  // A successful start does not mean the script has finished, so both files are polled for up to
  // 300 × 10 ms, about 3 seconds.
  for (int i = 0; i < 300 && (!written("direct.txt") || !written("runner.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The $a arrives unexpanded, so the scenery name was not interpreted by a shell on its way.
  EXPECT_EQ(Read("direct.txt"), "-s $a b.scn -v X\n");
  EXPECT_EQ(Read("runner.txt"), (fs::absolute(root_ / "SIM.EXE")).string() + " -s a.scn -v\n");
}

TEST_F(SimStart, StartTextsFollowReferencesOnce) {
  Write("start-pl.txt", std::string("[start]\r\nEN57=^ezt\r\nunknown=nic\r\n"
                                    "[ezt]\r\n1=Jazda zespołem\r\n2=*\r\n3=^wspolne\r\n4=^ezt\r\n5=^klucz@ "
                                    "opisy \r\n6=^@opisy\r\n7=^klucz@\r\n"
                                    "8=koniec\r\n"
                                    "[wspolne]\r\n1=Hamulec\r\n2=^ezt\r\n3=^wspolne\r\n"
                                    "[opisy]\r\nklucz=Jedna linia\r\n"
                                    "[nic]\r\n1=Bez opisu\r\n"_cp));
  plat::IniFile file(root_ / "start-pl.txt");
  // EN57-1001 finds the EN57 key, which leads to [ezt]. Its * gives an empty line, ^wspolne adds
  // Hamulec, and references back to a section already entered add nothing, which ends the loop.
  // Row 5 fetches the single value klucz from [opisy], while rows 6 and 7, lacking a key or a
  // section, give no line.
  EXPECT_EQ(StartDescription(file, "EN57-1001"),
            (std::vector<std::string>{"Jazda zespołem"_cp.data(), "", "Hamulec", "Jedna linia", "koniec"}));
  // An empty vehicle name takes the unknown entry, but a named vehicle without a key, such as
  // SM42, gets no text at all.
  EXPECT_EQ(StartDescription(file, ""), std::vector<std::string>{"Bez opisu"});
  EXPECT_TRUE(StartDescription(file, "SM42").empty());

  // A chain of thousands of sections is followed without deep recursion.
  std::string chain = "[start]\r\nX=s0\r\n";
  // Each section gives one line and points to the next; the last one points to s20000, which does
  // not exist, and there the chain ends.
  for (int i = 0; i < 20000; ++i)
    chain += "[s" + std::to_string(i) + "]\r\na=" + std::to_string(i) + "\r\nb=^s" + std::to_string(i + 1) +
             "\r\n";
  Write("chain.txt", chain);
  plat::IniFile chained(root_ / "chain.txt");
  auto lines = StartDescription(chained, "X");
  // Must stop the test on a mismatch, because back() on an empty vector is undefined.
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines.back(), "19999");
}
