// The editor's export dialog on sample/vsfdata/tramwaj.vsf: "Eksport do ATS 2009" writes a map set
// that loads back into the folder of [ATS] "export" (relative to the root), "Utwórz PSDL" writes
// "x.psdl" into the absolute folder of [MM2] "export"; the store stays as it was; a folder that
// cannot be written reaches the dialog as the export's error.
#include <gtest/gtest.h>

#include <QPushButton>

#include "TramSample.h"
#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "foreign/Ats2009.h"
#include "foreign/AtsNg.h"
#include "foreign/Export.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "shell/Globals.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ExportImage(const store::BinManager& bin) {
  std::string out;
  for (int n = 0; n < bin.SlotCount(); ++n)
    if (const store::VsfRecord* r = bin.SlotAt(n)) out.append(reinterpret_cast<const char*>(r), 128);
  return out;
}

class ForeignExportDialog : public ::testing::Test {
 protected:
  ForeignExportDialog() {
    savedIni = std::move(ProgramIni);
    ProgramIni = std::make_unique<plat::IniFile>(scratch / "VARNOLET.INI");
    convert::ForeignExportHooks().ats2009 = foreign::ExportAts2009;
    convert::ForeignExportHooks().mm2Psdl = foreign::ExportMm2Psdl;
    std::string error;
    EXPECT_EQ(bin.LoadFromFile(foreign_test::TramSampleFile(), &error), store::VsfLoad::Loaded) << error;
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = "tramwaj.vsf";
  }
  ~ForeignExportDialog() override {
    convert::ForeignExportHooks() = {};
    ProgramIni = std::move(savedIni);
  }
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  std::unique_ptr<plat::IniFile> savedIni;
  foreign_test::KeepStoreOrigin origin;
  store::BinManager bin;
  TFExport dialog;
};

}  // namespace

TEST_F(ForeignExportDialog, BothFormatsAreWrittenWhereTheSettingsSay) {
  ProgramIni->WriteString("ATS", "export", "data\\maps\\probna");
  const fs::path psdlFolder = fs::absolute(scratch / "mm2" / "city");
  ProgramIni->WriteString("MM2", "export", psdlFolder.string());
  fs::create_directories(scratch / "data/maps/probna");
  fs::create_directories(psdlFolder);
  const std::string before = ExportImage(bin);

  dialog.show();
  EXPECT_TRUE(dialog.BuATS->isEnabled());
  EXPECT_TRUE(dialog.Button7->isEnabled());
  EXPECT_FALSE(dialog.BuATSNG->isEnabled());
  dialog.BuATSClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_FALSE(dialog.isVisible());
  foreign::AtsMap map;
  std::string error;
  ASSERT_TRUE(map.LoadFromFolder(scratch / "data/maps/probna", &error)) << error;
  EXPECT_EQ(map.lines.PolylineCount(), 6);
  EXPECT_EQ(map.stops.lines.size(), 3u);

  dialog.show();
  dialog.Button7Click();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_FALSE(dialog.isVisible());
  const std::string psdl = testing_support::ReadFile(psdlFolder / "x.psdl");
  ASSERT_GE(psdl.size(), 12u);
  EXPECT_EQ(psdl.substr(0, 4), "PSD0");
  EXPECT_EQ(ExportImage(bin), before);
}

// No settings: a folder of the export's own under the root, never the root itself, and the result
// names it and the files. A folder that does not exist: the export's own error, shown, the dialog
// stays open.
TEST_F(ForeignExportDialog, DefaultFolderAndFailures) {
  dialog.show();
  dialog.Button7Click();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_TRUE(fs::exists(scratch / "eksport" / "mm2" / "x.psdl"));
  EXPECT_FALSE(fs::exists(scratch / "x.psdl"));
  EXPECT_NE(dialog.LastResult.find("x.psdl"), std::string::npos) << dialog.LastResult;
  dialog.show();
  dialog.BuATSClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_TRUE(fs::exists(scratch / "eksport" / "ats" / "linia.dat"));
  EXPECT_FALSE(fs::exists(scratch / "linia.dat"));
  for (const char* name : {"linia.dat", "liniad.dat", "slupy.dat"})
    EXPECT_NE(dialog.LastResult.find(name), std::string::npos) << dialog.LastResult;
  // The folder is named as the settings name it: within the root, with the simulator's separator.
  EXPECT_EQ(dialog.LastResult.rfind("Zapisano w katalogu eksport\\ats ", 0), 0u) << dialog.LastResult;
  EXPECT_EQ(ProgramIni->ReadString("ATS", "written", "").rfind("eksport\\ats,", 0), 0u);

  ProgramIni->WriteString("ATS", "export", "missing\\folder");
  dialog.show();
  dialog.BuATSClick();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.LastError.find("missing"), std::string::npos) << dialog.LastError;
  ASSERT_FALSE(asker.Questions().empty());
  EXPECT_EQ(asker.Questions().back().text, dialog.LastError);
  EXPECT_FALSE(fs::exists(scratch / "missing"));
}

// A file of the folder that the export did not write is replaced only on a yes; the files it wrote
// itself are replaced without a question at the next run.
TEST_F(ForeignExportDialog, AFileTheExportDidNotWriteIsReplacedOnlyOnAYes) {
  ProgramIni->WriteString("ATS", "export", "sim");
  fs::create_directories(scratch / "sim");
  testing_support::WriteFile(scratch / "sim" / "linia.dat", "the simulator's own");
  testing_support::WriteFile(scratch / "sim" / "inny.txt", "left alone");
  asker.Push(plat::AskAnswer::No);
  dialog.show();
  dialog.BuATSClick();
  ASSERT_EQ(asker.Questions().size(), 2u);  // the question, then the refusal shown
  EXPECT_NE(asker.Questions()[0].text.find("linia.dat"), std::string::npos);
  EXPECT_EQ(asker.Questions()[0].text.find("slupy.dat"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(scratch / "sim" / "linia.dat"), "the simulator's own");
  EXPECT_FALSE(fs::exists(scratch / "sim" / "slupy.dat"));
  EXPECT_TRUE(dialog.isVisible());

  asker.Push(plat::AskAnswer::Yes);
  dialog.BuATSClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_NE(testing_support::ReadFile(scratch / "sim" / "linia.dat"), "the simulator's own");
  EXPECT_EQ(testing_support::ReadFile(scratch / "sim" / "inny.txt"), "left alone");
  const size_t asked = asker.Questions().size();
  dialog.show();
  dialog.BuATSClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  // Only the result was shown: no question about its own files.
  ASSERT_EQ(asker.Questions().size(), asked + 1);
  EXPECT_EQ(asker.Questions().back().text, dialog.LastResult);
  // No working folder is left behind.
  for (const auto& e : fs::directory_iterator(scratch / "sim")) EXPECT_TRUE(e.is_regular_file()) << e.path();
}

// "Eksport do ATS NG" on the tab "ATS2009": the store's tile in the folder of [ATS] "export", the
// dialog closed and the store as it was; a folder that cannot take it keeps the dialog open.
TEST_F(ForeignExportDialog, TheNgTileIsWrittenWhereTheSettingsSay) {
  convert::ForeignExportHooks().atsRtm = foreign::ExportAtsRtm;
  ProgramIni->WriteString("ATS", "export", "data\\maps\\miasto\\trasa");
  fs::create_directories(scratch / "data/maps/miasto/trasa");
  const std::string before = ExportImage(bin);
  dialog.show();
  EXPECT_TRUE(dialog.BuATSNG->isEnabled());
  dialog.BuATSNGClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_FALSE(dialog.isVisible());
  foreign::AtsSector tile;
  std::string error;
  ASSERT_TRUE(tile.LoadFromFile(scratch / "data/maps/miasto/trasa" / foreign::kAtsTileName, &error)) << error;
  EXPECT_EQ(tile.Count(), 13);
  EXPECT_EQ(ExportImage(bin), before);

  ProgramIni->WriteString("ATS", "export", "missing");
  dialog.show();
  dialog.BuATSNGClick();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.LastError.empty());
}
