// The simulator settings of the settings tab: executables, per-executable sections, three-state
// boxes, log bits and window sizes.
#include <filesystem>

#include "LauncherTest.h"
#include "launcher/Simsettings.h"
#include "launcher/Simstart.h"

namespace fs = std::filesystem;

namespace {

class SimSettings : public RootTest {
 protected:
  // A sparse file of the given size: big executables cost no disk.
  void Sparse(const std::string& name, uintmax_t size) {
    Write(name, "");
    fs::resize_file(root_ / name, size);
  }
};

TEST(SimSettingsMask, MatchesWithoutCase) {
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {{"VK45.EXE", "*.EXE", true},
               {"vk45.exe", "*.EXE", true},
               {"VK45.EXE.BAK", "*.EXE", false},
               {"SIM2.EXE", "SIM?.EXE", true},
               {"SIM22.EXE", "SIM?.EXE", false},
               {"A", "*", true},
               {"", "*", true},
               {"AB", "*B*", true},
               {"AC", "*B*", false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(SimSettings, ListsTheSimulatorsAboveTheSizeNotHiddenNorOurOwn) {
  Sparse("VK45.EXE", 600000);
  Sparse("SIM2.EXE", 600000);
  Sparse("SMALL.EXE", 400000);
  Sparse("EDGE.EXE", 500000);
  Sparse("VARNOLET.EXE", 900000);
  Sparse("HIDDEN.EXE", 900000);
  Sparse("DATA.BIN", 900000);
  MakeDir("SUB.EXE");
  auto& ini = OpenIni();
  ini.WriteString("HIDDEN.EXE", "runable", "0");
  std::vector<std::string> names;
  for (const ExeEntry& e : ListSimulatorExes(ini)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SIM2.EXE", "VK45.EXE"}));
  EXPECT_EQ(ExeRowText({"SIM2.EXE", 600000}, true), "SIM2.EXE\t585 kB\t");
  EXPECT_EQ(ExeRowText({"SIM2.EXE", 600000}, false), "SIM2.EXE - 585 kB");
  EXPECT_EQ(ExeOfRow("sim2.exe - 585 kB"), "SIM2.EXE");
  EXPECT_EQ(ExeOfRow("nothing"), "");
  // A mask that reaches into a folder lists nothing.
  ini.WriteString("TORVIDA", "exemask", "..\\*.EXE");
  EXPECT_TRUE(ListSimulatorExes(ini).empty());
  ini.WriteString("TORVIDA", "exemask", "SIM*.EXE");
  ASSERT_EQ(ListSimulatorExes(ini).size(), 1u);
}

TEST_F(SimSettings, BoxesStoreByTheirRowsType) {
  auto& ini = OpenIni();
  // Type 2 always in [TORVIDA]; 4 and 6 there while the globals box is ticked, else per executable.
  EXPECT_TRUE(StoreParamBox(ini, 19, BoxState::Ticked, "SIM2.EXE", false));
  EXPECT_EQ(ini.ReadString("TORVIDA", "autoclose", ""), "1");
  EXPECT_TRUE(StoreParamBox(ini, 6, BoxState::Ticked, "SIM2.EXE", true));
  EXPECT_EQ(ini.ReadString("TORVIDA", "fullscreen", ""), "1");
  EXPECT_FALSE(ini.ValueExists("SIM2.EXE", "fullscreen"));
  EXPECT_TRUE(StoreParamBox(ini, 6, BoxState::Clear, "SIM2.EXE", false));
  EXPECT_EQ(ini.ReadString("SIM2.EXE", "fullscreen", ""), "0");
  // Grayed deletes the executable's own value: the start then takes [TORVIDA]'s.
  EXPECT_TRUE(StoreParamBox(ini, 6, BoxState::Grayed, "SIM2.EXE", false));
  EXPECT_FALSE(ini.ValueExists("SIM2.EXE", "fullscreen"));
  EXPECT_TRUE(StoreParamBox(ini, 21, BoxState::Clear, "SIM2.EXE", true));
  EXPECT_EQ(ini.ReadString("SIM2.EXE", "time", ""), "0");
  // Without an executable the per-executable flags go nowhere.
  EXPECT_TRUE(StoreParamBox(ini, 22, BoxState::Clear, "", true));
  EXPECT_FALSE(ini.ValueExists("TORVIDA", "sky"));
}

TEST_F(SimSettings, BoxesLoadInThreeStates) {
  auto& ini = OpenIni();
  ini.WriteString("TORVIDA", "fullscreen", "1");
  ini.WriteString("SIM2.EXE", "soundenabled", "0");
  ini.WriteString("SIM2.EXE", "freefly", "yes?");  // non-numeric counts as 1
  EXPECT_EQ(LoadParamBox(ini, "TORVIDA", 6, false), BoxState::Ticked);
  EXPECT_EQ(LoadParamBox(ini, "SIM2.EXE", 6, true), BoxState::Grayed);
  EXPECT_EQ(LoadParamBox(ini, "SIM2.EXE", 10, true), BoxState::Clear);
  EXPECT_EQ(LoadParamBox(ini, "SIM2.EXE", 7, true), BoxState::Ticked);
  // Missing keys take the row's default outside per-executable mode: off for type 4, on for 6.
  EXPECT_EQ(LoadParamBox(ini, "TORVIDA", 9, false), BoxState::Clear);
  EXPECT_EQ(LoadParamBox(ini, "TORVIDA", 17, false), BoxState::Ticked);
}

TEST(SimSettingsLog, BitsAndValue) {
  EXPECT_EQ(DebugLogValue(true, 0), 3);
  EXPECT_EQ(DebugLogValue(true, 1 | 4), 5);
  EXPECT_EQ(DebugLogValue(false, 5), 0);
  EXPECT_EQ(DebugLogBits("9"), 9u);
  EXPECT_EQ(DebugLogBits("yes"), 3u);
}

TEST(SimSettingsResolution, RowsFitTheScreenAndFindTheStoredSize) {
  ASSERT_EQ(WindowSizeRows().size(), 19u);
  EXPECT_EQ(WindowSizeRows().front(), "512 \xD7 384");
  EXPECT_EQ(WindowSizeRows().back(), "2560 \xD7 1600 ");
  const auto rows = ResolutionRows(false, 1024, 768, {});
  // 1024 - 10 < 1024 and 768 - 30 < 768; 1152 does not fit.
  EXPECT_EQ(rows.back(), "1024 \xD7 768");
  EXPECT_EQ(ResolutionRowFor(rows, 800, 600), 2);
  EXPECT_EQ(ResolutionRowFor(rows, 1000, 700), 2);  // not listed: the last row not wider
  EXPECT_EQ(ResolutionRowFor(rows, 100, 100), 0);
  EXPECT_EQ(ResolutionRowFor({}, 800, 600), -1);
  // Full screen lists each display mode once.
  EXPECT_EQ(ResolutionRows(true, 0, 0, {{1920, 1080}, {1920, 1080}, {1280, 1024}}),
            (std::vector<std::string>{"1920 \xD7 1080", "1280 \xD7 1024"}));
  std::string w, h;
  ASSERT_TRUE(SplitResolutionRow("2560 \xD7 1600 ", w, h));
  EXPECT_EQ(w, "2560");
  EXPECT_EQ(h, "1600");
  EXPECT_FALSE(SplitResolutionRow("garbage", w, h));
}

TEST_F(SimSettings, TheStartReadsTheChosenExecutablesSection) {
  auto& ini = OpenIni();
  ini.WriteString("TORVIDA", "width", "1024");
  ini.WriteString("SIM2.EXE", "globals", "0");
  ini.WriteString("SIM2.EXE", "width", "1280");
  const std::string vk45 = "width 640 // mine\r\n";
  EXPECT_EQ(RewriteSimulatorIni(vk45, ini, "SIM2.EXE").bytes, "width 1280 // mine\r\n");
  ini.WriteString("SIM2.EXE", "globals", "1");
  EXPECT_EQ(RewriteSimulatorIni(vk45, ini, "SIM2.EXE").bytes, "width 1024 // mine\r\n");
}

}  // namespace
