// What the scenery asks of the rolling-stock library: its file classes, reached through the
// scenery's file registry, and the vehicle library's replacement list and usage record.
#include <gtest/gtest.h>

#include "scenery/Symscenery.h"
#include "stock/Dynamics.h"
#include "stock/Symdynam.h"
#include "stock/Symmodel.h"
#include "support/TestSupport.h"

namespace {

// RegisterStockFiles runs first, so that a request for a file by its name gives the library's own
// class, which each dynamic_cast below confirms.
TEST(SymStockFilesTest, SceneryCreatesTheLibrarysFileClasses) {
  RegisterStockFiles();
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "dynamic" / "pkp" / "en57" / "en57.fiz", "[Param]\r\n");
  testing_support::WriteFile(dir / "models" / "dom.t3d", "submodel\r\n");
  testing_support::WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\x.scn");
  CurrentScenery = &s;
  s.Load(true);  // a missing scenery loads empty

  // The name asked for has capitals and backslashes while the file on disk is in lower case: it is
  // still found, relative to the working directory.
  SymFile* fiz =
      SymScenery::FindOrLoadFile(&s, &s, symtype::VehicleFile, false, "dynamic\\PKP\\EN57\\EN57.fiz");
  ASSERT_NE(dynamic_cast<SymChkFile*>(fiz), nullptr);
  EXPECT_TRUE(fiz->IsActive());
  EXPECT_EQ(fiz->TypeId(), symtype::VehicleFile);
  EXPECT_TRUE(fiz->Load(true));
  EXPECT_EQ(s.vehiclesFound, 1);

  SymFile* mmd =
      SymScenery::FindOrLoadFile(&s, &s, symtype::VehicleFile, false, "dynamic\\PKP\\EN57\\EN57.mmd");
  ASSERT_NE(dynamic_cast<SymMmdFile*>(mmd), nullptr);
  EXPECT_FALSE(mmd->IsActive());
  EXPECT_EQ(s.vehiclesFound, 0);  // a missing vehicle file is noticed
  // The missing file is inactive, yet it keeps its place in the scenery's file list.
  EXPECT_GE(s.List(symtype::File)->IndexOf("dynamic\\PKP\\EN57\\EN57.mmd"), 0);

  SymFile* model = SymScenery::FindOrLoadFile(&s, &s, symtype::ModelFile, false, "models\\dom.t3d");
  ASSERT_NE(dynamic_cast<SymModel*>(model), nullptr);
  EXPECT_TRUE(model->Load(true));
  // "submodel" and its CR LF make 8 + 2 = 10 bytes.
  EXPECT_EQ(model->size, 10);
  // The global points at the local scenery, so it is cleared before that goes out of scope.
  CurrentScenery = nullptr;
}

TEST(SymStockLibraryTest, ReplacementsAndUsage) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd(dir.path());
  DynamicInfo lib;
  lib.replacements.Add("PKP\\EN57=pkp\\en57-1001");
  SymVehicleLibrary* v = &lib;
  // The key was added as "PKP\EN57" and is found without regard to case.
  EXPECT_EQ(v->ReplacementList().ValueOf("pkp\\EN57"), "pkp\\en57-1001");
  EXPECT_EQ(lib.ReplacementFor("PKP\\SM42"), "");
  v->ClearUsage();
  EXPECT_FALSE(lib.IsUsed("pkp\\en57"));
  EXPECT_EQ(v->MatchVehicle(nullptr, nullptr), "");
}

// The model stands in for an empty name and comes out in capitals without its "_dumb". A given
// name loses a capital DUMB or WRAK, so "DUMB" leaves nothing and does not fall back to the model,
// while the lower-case "_dumb" of a name stays.
TEST(SymStockLibraryTest, NormalizedModelNames) {
  struct Row {
    const char* model;
    const char* name;
    const char* result;
  } rows[] = {
      {"en57_dumb", "", "EN57"},       {"x", "SM42DUMB", "SM42"}, {"x", "303EWRAK", "303E"},
      {"x", "EN57_dumb", "EN57_dumb"}, {"ep09", "", "EP09"},      {"x", "DUMB", ""},
      {"x", "ET22", "ET22"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(NormalizedModelName(r.model, r.name), r.result) << r.model << " " << r.name;
}

}  // namespace
