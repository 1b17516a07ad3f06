// The mapping project's modules on disk: the checkout plan (modules in list order, old folders
// renamed with their CVS bookkeeping, the client's argument lists), the map texts listed, the
// one-time move of old entries, and one checkout by the system's cvs from a local repository.
#include <gtest/gtest.h>

#include <filesystem>

#include "gis/Umpfiles.h"
#include "platform/Process.h"
#include "shell/Fwait.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<gis::UmpListItem> ModuleList() {
  std::vector<gis::UmpListItem> list;
  for (std::string_view m : gis::kUmpModules) list.push_back({std::string(m)});
  return list;
}

void MarkModule(std::vector<gis::UmpListItem>& list, std::string_view module, bool checked, bool selected) {
  for (gis::UmpListItem& item : list)
    if (item.module == module) item.checked = checked, item.selected = selected;
}

std::vector<std::string> CheckoutArgs(std::string_view module) {
  return {"-z5", "-d:pserver:anon@cvs.example:/home/cvsroot", "checkout", std::string(module)};
}

TEST(UmpCheckoutPlan, ModulesInListOrderWithTheirArguments) {
  testing_support::ScratchDir home;
  const std::string root = ":pserver:anon@cvs.example:/home/cvsroot";
  std::vector<gis::UmpListItem> list = ModuleList();
  MarkModule(list, "UMP-PL-Opole", true, false);
  MarkModule(list, "UMP-PL-Lodz", true, false);
  std::vector<gis::CheckoutStep> plan = gis::CheckoutPlan(home.path(), list, root);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].module, "UMP-PL-Lodz");
  EXPECT_EQ(plan[0].args, CheckoutArgs("UMP-PL-Lodz"));
  EXPECT_EQ(plan[1].args, CheckoutArgs("UMP-PL-Opole"));
  EXPECT_FALSE(plan[0].renameOld);

  // Nothing checked: the selected module alone; a checked one beside it comes too.
  list = ModuleList();
  MarkModule(list, "UMP-PL-Torun", false, true);
  plan = gis::CheckoutPlan(home.path(), list, root);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].args, CheckoutArgs("UMP-PL-Torun"));
  EXPECT_TRUE(gis::CheckoutPlan(home.path(), ModuleList(), root).empty());

  // Names from anywhere but the fixed list never reach the client.
  for (const char* name : {"-d/etc", "../UMP-PL-Lodz", "UMP-PL-Lodz; rm -rf /", "ump-pl-lodz", ""}) {
    EXPECT_TRUE(gis::CheckoutPlan(home.path(), {{name, true, true}}, root).empty()) << name;
  }
}

TEST(UmpCheckoutPlan, OldFolderTakesTheModulesNameWithItsRepositoryFiles) {
  testing_support::ScratchDir home;
  testing_support::WriteFile(home / "UMP-Opole" / "src" / "opole.txt", "[IMG ID]\r\n");
  testing_support::WriteFile(home / "UMP-Lodz" / "src" / "lodz.txt", "stara\r\n");
  testing_support::WriteFile(home / "UMP-PL-Lodz" / "src" / "lodz.txt", "nowa\r\n");
  std::vector<gis::UmpListItem> list = ModuleList();
  MarkModule(list, "UMP-PL-Opole", true, false);
  MarkModule(list, "UMP-PL-Lodz", true, false);
  const std::vector<gis::CheckoutStep> plan = gis::CheckoutPlan(home.path(), list, ":pserver:x:/r");
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_FALSE(plan[0].renameOld);  // UMP-PL-Lodz exists: the old folder is left alone
  ASSERT_TRUE(plan[1].renameOld);
  for (const gis::CheckoutStep& step : plan) {
    std::string error;
    EXPECT_TRUE(gis::PrepareCheckout(step, &error)) << error;
  }
  EXPECT_FALSE(fs::exists(home / "UMP-Opole"));
  EXPECT_EQ(testing_support::ReadFile(home / "UMP-PL-Opole" / "src" / "opole.txt"), "[IMG ID]\r\n");
  EXPECT_EQ(testing_support::ReadFile(home / "UMP-PL-Opole" / "CVS" / "Repository"), "UMP-PL-Opole");
  EXPECT_EQ(testing_support::ReadFile(home / "UMP-PL-Opole" / "src" / "CVS" / "Repository"), "UMP-PL-Opole/src");
  EXPECT_EQ(testing_support::ReadFile(home / "UMP-Lodz" / "src" / "lodz.txt"), "stara\r\n");
  EXPECT_FALSE(fs::exists(home / "UMP-PL-Lodz" / "CVS"));
}

TEST(UmpFiles, MapTextsAndTheOneTimeMove) {
  testing_support::ScratchDir root;
  testing_support::WriteFile(root / "src" / "b.TXT", "");
  testing_support::WriteFile(root / "src" / "a.txt", "");
  testing_support::WriteFile(root / "src" / "c.mp", "");
  fs::create_directories(root / "src" / "d.txt");
  EXPECT_EQ(gis::UmpMapFiles(root / "src"), (std::vector<std::string>{"a.txt", "b.TXT"}));
  EXPECT_TRUE(gis::UmpMapFiles(root / "brak").empty());

  // Old entries of the working folder move into the home; a taken name and the home stay.
  testing_support::WriteFile(root / "UMP-Gdansk" / "src" / "g.txt", "g");
  testing_support::WriteFile(root / "UMP-notatka.txt", "n");
  testing_support::WriteFile(root / "UMP-Radom" / "r.txt", "stary");
  testing_support::WriteFile(root / "UMP-home" / "UMP-Radom" / "r.txt", "nowy");
  testing_support::WriteFile(root / "UMPX", "x");
  EXPECT_EQ(gis::MoveOldUmpEntries(root.path(), root / "UMP-home"), 2);
  EXPECT_EQ(testing_support::ReadFile(root / "UMP-home" / "UMP-Gdansk" / "src" / "g.txt"), "g");
  EXPECT_EQ(testing_support::ReadFile(root / "UMP-home" / "UMP-notatka.txt"), "n");
  EXPECT_EQ(testing_support::ReadFile(root / "UMP-Radom" / "r.txt"), "stary");
  EXPECT_EQ(testing_support::ReadFile(root / "UMP-home" / "UMP-Radom" / "r.txt"), "nowy");
  EXPECT_TRUE(fs::exists(root / "UMPX"));
}

// The system's cvs checks a module out of a local repository made here: into the home, which is
// its working folder and HOME.
TEST(UmpCheckoutSmoke, CvsChecksOutFromALocalRepository) {
  const std::string cvs = gis::FindCvs({});
  if (cvs.empty()) GTEST_SKIP() << "no cvs";
  testing_support::ScratchDir repo, source, home;
  plat::ProcessResult r = plat::RunProgram(cvs, {"-d", repo.path().string(), "init"}, {}, 30000);
  ASSERT_TRUE(r.Ok()) << r.error;
  testing_support::WriteFile(source / "src" / "lodz.txt", "[POLYLINE]\r\nType=0x14\r\n[END]\r\n");
  r = plat::RunProgram(cvs, {"-d", repo.path().string(), "import", "-m", "mapy", "UMP-PL-Lodz", "ump", "start"},
                       source.path(), 30000);
  ASSERT_TRUE(r.Ok()) << r.error;

  std::vector<gis::UmpListItem> list = ModuleList();
  MarkModule(list, "UMP-PL-Lodz", false, true);
  const std::vector<gis::CheckoutStep> plan =
      gis::CheckoutPlan(home.path(), list, ":local:" + repo.path().string());
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].args[1], "-d:local:" + repo.path().string());
  r = RunAndWaitCommand(cvs, plan[0].args, {}, home.path(), home.path().string());
  EXPECT_TRUE(r.Ok()) << r.error << " " << r.exitCode;
  EXPECT_EQ(testing_support::ReadFile(home / "UMP-PL-Lodz" / "src" / "lodz.txt"),
            "[POLYLINE]\r\nType=0x14\r\n[END]\r\n");
  EXPECT_EQ(gis::UmpMapFiles(home / "UMP-PL-Lodz" / "src"), (std::vector<std::string>{"lodz.txt"}));
  delete FWait;
  FWait = nullptr;
}

}  // namespace
