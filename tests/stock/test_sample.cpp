// The vehicles of the sample root: a scan leaves every file as it is and the library answers them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "stock/Dynamics.h"
#include "stock/Symdynam.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The sample root of the source tree (also when the tests run without VARNOLET_SOURCE_DIR).
fs::path SampleDir() {
  fs::path p = testing_support::SourceDir() / "sample";
  if (fs::exists(p / "VK45.INI")) return fs::absolute(p);
  for (fs::path up = fs::current_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
    if (fs::exists(up / "sample" / "VK45.INI")) return up / "sample";
  return p;
}

std::map<std::string, std::string> FilesOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[fs::relative(e.path(), dir).generic_string()] = testing_support::ReadFile(e.path());
  return files;
}

TEST(SampleVehicles, ScanKeepsTheFilesAndAnswersTheVehicles) {
  const fs::path sample = SampleDir() / "dynamic";
  ASSERT_TRUE(fs::exists(sample / "pkp" / "et22" / "201e.fiz")) << sample;
  testing_support::ScratchDir dir;
  fs::copy(sample, dir / "dynamic", fs::copy_options::recursive);
  // The files a scan writes, left in the sample by a run of the program (scripts/run), are not
  // the sample's own: the scan starts from the shipped files alone.
  fs::remove(dir / "dynamic" / "textures.ini");
  fs::remove(dir / "dynamic" / "tabor.txt");
  const auto before = FilesOf(dir / "dynamic");
  testing_support::WorkingDir wd(dir.path());

  DynamicInfo lib;
  EXPECT_TRUE(PrepareLibrary(lib));
  auto after = FilesOf(dir / "dynamic");
  after.erase("textures.ini");
  after.erase("tabor.txt");
  EXPECT_EQ(after, before);

  TextLines models;
  lib.ReloadModels(models);
  EXPECT_EQ(models, (TextLines{"PKP\\BD\\111A=B,Bd", "PKP\\EN57\\6BS=z,EN57-s", "PKP\\EN57\\6BB=z,EN57-rb",
                               "PKP\\ET22\\201E=e,ET22"}));
  EXPECT_EQ(lib.CabKind("PKP\\ET22\\201E"), 1);
  EXPECT_EQ(lib.CabKind("PKP\\EN57\\6BS"), 1);
  EXPECT_EQ(lib.CabKind("PKP\\BD\\111A"), 0);

  // The wagon draws one of its two skins; the unit's rear car follows the front car.
  const VehicleRef wagon{"PKP\\BD", "111a", ""}, front{"PKP\\EN57", "6bs", "en57-001s.tga"},
      rear{"PKP\\EN57", "6bb", ""}, engine{"PKP\\ET22", "201E", "et22-001.tga"};
  const std::string skin = lib.MatchVehicle(wagon, nullptr);
  EXPECT_TRUE(skin == "BD-01.TGA" || skin == "BD-02.TGA") << skin;
  EXPECT_EQ(lib.MatchVehicle(rear, &front), "en57-001R.tga");  // the rule's letters, found without case
  EXPECT_EQ(lib.VehicleEntryName(&engine), "ET22");

  // Every physics file reads.
  SymChkFile et22(nullptr, "dynamic\\PKP\\ET22\\201E.FIZ", true);
  ASSERT_TRUE(et22.Load(true));
  EXPECT_EQ(et22.param.M, 120000);
  EXPECT_EQ(et22.dimensions.L, 19.24);
  EXPECT_EQ(et22.engine.Trans, "79:19");
  EXPECT_EQ(et22.motorParamTable.rows, 1);
  SymChkFile bd(nullptr, "dynamic\\PKP\\BD\\111A.FIZ", true);
  ASSERT_TRUE(bd.Load(true));
  EXPECT_EQ(bd.load.LoadQ, "passengers");
}

}  // namespace
