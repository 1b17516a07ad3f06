#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include "ConvertTestSupport.h"
#include "convert/Fexport.h"
#include "launcher/Globals.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::P;

namespace {

QCheckBox* Box(TFExport& dialog, const char* name) { return dialog.findChild<QCheckBox*>(name); }

class ExportDialog : public ::testing::Test {
 protected:
  ExportDialog() : build(bin) {
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    fileRecord->SetU16At(20, 0);  // no option ticked
    store::SetRecordText(fileRecord, "scenery\\out.scn");
    VsfRecord* t = build.Straight(P(0, 0), P(0, 50));
    t->limit = 255;
    store::SetObjectText(t, "t1");
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = "a.vsf";
    dialog.ExportDate = "2026-12-14";
  }
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  store::BinManager bin;
  testing_support::StoreBuilder build;
  VsfRecord* fileRecord;
  TFExport dialog;
};

TEST_F(ExportDialog, ShowsTheFileRecordAndExportsThroughIt) {
  dialog.show();
  ASSERT_EQ(dialog.ChLiBoFiles->count(), 1);
  EXPECT_EQ(dialog.CurrentExportRecord, fileRecord);
  EXPECT_EQ(dialog.EdExportTo->text(), "scenery\\out.scn");
  EXPECT_FALSE(Box(dialog, "MChBoVis")->isChecked());

  // A box keeps its state in its bit of the record's layer masks.
  Box(dialog, "MChBoVis")->setChecked(true);
  EXPECT_EQ(fileRecord->U16At(20) & (1 << 9), 1 << 9);
  Box(dialog, "MChBoPath")->setChecked(true);  // code 113: word 7, bit 1
  EXPECT_EQ(fileRecord->U16At(20 + 14) & 2, 2);

  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_FALSE(dialog.isVisible());
  std::string text = testing_support::ReadFile(scratch / "scenery/out.scn");
  EXPECT_NE(text.find("from vsfdata\\a.vsf\r\n"), std::string::npos);
  EXPECT_NE(text.find("node -1 0 t1 track normal 0 1.435 0.15 -1 20 0 flat vis\r\n"), std::string::npos)
      << text;
}

TEST_F(ExportDialog, TargetOutsideTheRootIsRefusedAndTheDialogStays) {
  dialog.show();
  dialog.EdExportTo->setText("..\\..\\etc\\out.scn");
  dialog.EdExportToChange();
  // A name the export cannot write to is not kept in the target.
  EXPECT_EQ(store::ReadNameText(fileRecord), "scenery\\out.scn");
  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("poza folder symulatora"_cp), std::string::npos);
}

TEST_F(ExportDialog, NothingExportedIsSaidAndTheDialogStays) {
  fileRecord->SetU16At(20 + 2 * 4, 0);  // no track layer: the one track is left out
  dialog.show();
  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("Nic nie wyeksportowano"), std::string::npos);
  EXPECT_NE(asker.Questions()[0].text.find("warstwy"), std::string::npos);
}

TEST_F(ExportDialog, NewFileRecordGetsTheDefaultMasks) {
  ClearSlot(fileRecord);
  dialog.show();
  EXPECT_EQ(dialog.CurrentExportRecord, nullptr);
  dialog.EdExportTo->setText("scenery\\new.scn");
  dialog.EdDX->setText("2");
  dialog.EdExportToChange();
  VsfRecord* r = dialog.CurrentExportRecord;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, store::kKindSceneryName);
  EXPECT_EQ(r->U16At(20 + 2 * 4), 0x7FFF);
  EXPECT_EQ(r->U16At(20 + 2 * 5), 0xFFFF);
  EXPECT_EQ(int8_t(r->Bytes()[126]), 2);
}

TEST_F(ExportDialog, ShiftedExportMovesTheOriginAndKeepsTheStore) {
  bin.Header()->SetOriginKm(100, 200);
  fileRecord->Bytes()[126] = 1;  // one km east
  dialog.ExportOriginEastM = 100000;
  dialog.ExportOriginNorthM = 200000;
  dialog.show();
  dialog.BuExportSCNv2Click();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  std::string text = testing_support::ReadFile(scratch / "scenery/out.scn");
  EXPECT_NE(text.find("//$g "), std::string::npos);
  EXPECT_NE(text.find(" 101 200\r\n"), std::string::npos) << text;
  // The track moved 1 km west in the new origin's coordinates: x = -east = 1000.
  EXPECT_NE(text.find("\r\n1000 -0.1801 0 0\r\n"), std::string::npos) << text;
  EXPECT_EQ(dialog.ExportStore, &bin);
  EXPECT_EQ(store::CurrentStore, &bin);
  EXPECT_EQ(dialog.ExportOriginEastM, 100000);
}

}  // namespace

// A store without an export-file record exports at once to the name the dialog proposes; the
// launcher is told to list the new scenery file.
TEST(ExportDialogWithoutRecord, ExportsToTheProposedName) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  store::BinManager bin;
  testing_support::StoreBuilder build(bin);
  store::SetObjectText(build.Straight(P(0, 0), P(0, 50)), "t1");
  TFExport dialog;
  dialog.ExportStore = &bin;
  dialog.ExportVsfName = "a.vsf";
  dialog.ExportDate = "2026-12-14";
  dialog.show();
  ASSERT_EQ(dialog.ChLiBoFiles->count(), 0);
  // The proposal is made of the VSF file's name.
  ASSERT_EQ(dialog.EdExportTo->text(), "scenery\\a.scn");
  SceneryListStale = false;
  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_TRUE(std::filesystem::exists(scratch / "scenery" / "a.scn"));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(SceneryListStale);
  ASSERT_NE(dialog.CurrentExportRecord, nullptr);
  EXPECT_EQ(store::ReadNameText(dialog.CurrentExportRecord), "scenery\\a.scn");
  SceneryListStale = false;
}
