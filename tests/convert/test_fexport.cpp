/*
 * Drives the export dialog over a small store built in memory, with a scratch folder as the
 * working directory and a scripted asker that records the questions and supplies the answers. A
 * test gives the dialog its store and VSF name, shows it, changes edits, boxes or lists and calls
 * the button handlers directly. It then compares what the dialog shows with the bytes of the
 * target record, the files on disk and the recorded questions. The fixtures build on each other: a
 * base with one target and one track, then further targets, then a cell map. Some tests also swap
 * program globals and must put them back. The last test runs the dialog over copies of the sample
 * stores and loads the resulting scenery.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QListView>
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

// The result is null when no box has that object name, and the callers use it unchecked, so a box
// renamed in the form crashes the test instead of failing an expectation.
QCheckBox* Box(TFExport& dialog, const char* name) { return dialog.findChild<QCheckBox*>(name); }

// Replaces an edit's text by keys, as a user does, so its edit signals run.
void TypeOver(QLineEdit* edit, const QString& text) {
  // With the old text selected, the first key replaces it. An empty new text sends no key and so
  // leaves the old one standing.
  edit->selectAll();
  for (QChar c : text) {
    // The edit inserts the event's text, so the key code can stay 0. The handler runs after each
    // key and sees half-typed names such as "scenery\td2", which lack an extension; the target
    // takes the name once it is complete.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

// The members are destroyed in reverse order, so the dialog goes while the store and the asker it
// uses still exist, and the working directory object goes before the scratch folder it points
// into. Keep that order when adding members.
class ExportDialog : public ::testing::Test {
 protected:
  ExportDialog() : build(bin) {
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    // The sixteen range words lie at bytes 20 to 51, two bytes each. Bit b of word g stands for
    // code 16 * g + b, so 0xFFFF switches on a whole group.
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    fileRecord->SetU16At(20, 0);  // no option ticked
    store::SetRecordText(fileRecord, "scenery\\out.scn");
    VsfRecord* t = build.Straight(P(0, 0), P(0, 50));
    t->limit = 255;
    store::SetObjectText(t, "t1");
    // The dialog gets a pointer; the fixture keeps ownership of the store. The fixed date keeps
    // the exported text the same from run to run.
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = "a.vsf";
    dialog.ExportDate = "2026-12-14";
  }
  testing_support::ScratchDir scratch;
  // Target names are relative, so "scenery\out.scn" lands in the scratch folder and is read back
  // from there.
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
  // MChBoVis has code 9: 9 / 16 gives word 0 and the remainder gives bit 9, so the mask is 0x200
  // in the word at byte 20.
  EXPECT_EQ(fileRecord->U16At(20) & (1 << 9), 1 << 9);
  Box(dialog, "MChBoPath")->setChecked(true);  // code 113: word 7, bit 1
  EXPECT_EQ(fileRecord->U16At(20 + 14) & 2, 2);

  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  // A successful export hides the dialog. The tests of refused exports check the opposite, that it
  // stays open for a correction.
  EXPECT_FALSE(dialog.isVisible());
  std::string text = testing_support::ReadFile(scratch / "scenery/out.scn");
  // ExportVsfName holds the bare file name; the export puts the folder before it in the header.
  EXPECT_NE(text.find("from vsfdata\\a.vsf\r\n"), std::string::npos);
  EXPECT_NE(text.find("node -1 0 t1 track normal 0 1.435 0.15 -1 20 0 flat vis\r\n"), std::string::npos)
      << text;
}

TEST_F(ExportDialog, TargetOutsideTheRootIsRefusedAndTheDialogStays) {
  dialog.show();
  dialog.EdExportTo->setText("..\\..\\etc\\out.scn");
  // Setting the text from code does not raise Qt's textEdited signal, so the change handler is
  // called by hand here and in the tests below.
  dialog.EdExportToChange();
  // A name the export cannot write to is not kept in the target.
  EXPECT_EQ(store::ReadNameText(fileRecord), "scenery\\out.scn");
  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.isVisible());
  // One question in all: refusing the name in the change handler and again at the export must not
  // ask the user twice.
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("poza folder symulatora"_cp), std::string::npos);
}

TEST_F(ExportDialog, NothingExportedIsSaidAndTheDialogStays) {
  // The last good export stays as it was: once it was replaced by a header-only file first.
  const std::string previous = "// the last export\r\nnode -1 0 t0 track end\r\n";
  testing_support::WriteFile(scratch / "scenery/out.scn", previous);
  fileRecord->SetU16At(20 + 2 * 4, 0);  // no track layer: the one track is left out
  dialog.show();
  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("Nic nie wyeksportowano"), std::string::npos);
  // The message has to point at the layers, since the cleared range word is the reason that
  // nothing came out.
  EXPECT_NE(asker.Questions()[0].text.find("warstwy"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(scratch / "scenery/out.scn"), previous);
  // A single entry in the folder shows that the failed export left no temporary or partial file
  // beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "scenery"), {}), 1);
}

TEST_F(ExportDialog, IncludesMissingFromTheRootAreListedWhenTheExportCloses) {
  VsfRecord* missing = bin.Allocate(0x2220, 1, false);
  store::SetRecordText(missing, "include tr/slup.inc end");
  VsfRecord* kept = bin.Allocate(0x2220, 1, false);
  store::SetRecordText(kept, "include tr/jest.inc end");
  // The file is JEST.inc on disk and jest.inc in the record, so the search must ignore case. It
  // also has to start from the scenery folder, because the record's path does not name it.
  testing_support::WriteFile(scratch / "scenery/tr/JEST.inc", "// ours\r\n");
  dialog.show();
  dialog.BuExportSCNClick();
  EXPECT_FALSE(dialog.isVisible());
  const std::string text = testing_support::ReadFile(scratch / "scenery/out.scn");
  // A missing include does not stop the export: its line is still written and the file is merely
  // reported afterwards.
  EXPECT_NE(text.find("include tr/slup.inc"), std::string::npos) << text;
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(dialog.LastReport, asker.Questions()[0].text);
  // The report gives the path from the root with backslashes, so "tr/slup.inc" in the record
  // becomes "scenery\tr\slup.inc".
  EXPECT_NE(dialog.LastReport.find("scenery\\tr\\slup.inc\r\n"), std::string::npos) << dialog.LastReport;
  EXPECT_EQ(dialog.LastReport.find("jest.inc"), std::string::npos) << dialog.LastReport;
}

TEST_F(ExportDialog, NewFileRecordGetsTheDefaultMasks) {
  // Frees the fixture's one target, so the dialog opens with an empty list and no current record.
  ClearSlot(fileRecord);
  dialog.show();
  EXPECT_EQ(dialog.CurrentExportRecord, nullptr);
  dialog.EdExportTo->setText("scenery\\new.scn");
  // Name and shift are both set before the one handler call, which must create the record and
  // store both in it.
  dialog.EdDX->setText("2");
  dialog.EdExportToChange();
  VsfRecord* r = dialog.CurrentExportRecord;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, store::kKindSceneryName);
  // 0x7FFF lacks bit 15, so a new target leaves out layer 4 * 16 + 15 = 0x4F, while group 5 starts
  // complete.
  EXPECT_EQ(r->U16At(20 + 2 * 4), 0x7FFF);
  EXPECT_EQ(r->U16At(20 + 2 * 5), 0xFFFF);
  // Byte 126 holds the east shift in whole kilometres as a signed byte, and byte 127 the north
  // shift. The cast matters for negative values.
  EXPECT_EQ(int8_t(r->Bytes()[126]), 2);
}

TEST_F(ExportDialog, ShiftedExportMovesTheOriginAndKeepsTheStore) {
  // The header counts in kilometres and the dialog's origin fields in metres. Both must name the
  // same point: 100 and 200 km are 100000 and 200000 m.
  bin.Header()->SetOriginKm(100, 200);
  fileRecord->Bytes()[126] = 1;  // one km east
  dialog.ExportOriginEastM = 100000;
  dialog.ExportOriginNorthM = 200000;
  dialog.show();
  dialog.BuExportSCNv2Click();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  std::string text = testing_support::ReadFile(scratch / "scenery/out.scn");
  EXPECT_NE(text.find("//$g "), std::string::npos);
  // 100 km plus the target's shift of 1 km gives 101; the north part has no shift and stays 200.
  EXPECT_NE(text.find(" 101 200\r\n"), std::string::npos) << text;
  // The track moved 1 km west in the new origin's coordinates: x = -east = 1000.
  EXPECT_NE(text.find("\r\n1000 -0.1801 0 0\r\n"), std::string::npos) << text;
  // The shift holds for the written text alone. Were the store pointer, the current store or the
  // origin left moved, a second export would start from 101 km and shift again.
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
  // No target record is allocated in this store, so the dialog has to work from the name it
  // proposes.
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
  // The flag is a program global. It is cleared first so that a true value afterwards can come
  // from this export alone, and cleared again at the end for the tests that follow.
  SceneryListStale = false;
  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_TRUE(std::filesystem::exists(scratch / "scenery" / "a.scn"));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(SceneryListStale);
  // The export has turned the proposed name into a real target record, which the dialog now holds
  // as its current one.
  ASSERT_NE(dialog.CurrentExportRecord, nullptr);
  EXPECT_EQ(store::ReadNameText(dialog.CurrentExportRecord), "scenery\\a.scn");
  SceneryListStale = false;
}

// ---- targets, ranges, cells and tabs ----

#include <QComboBox>
#include <QTabWidget>

#include "convert/ExportTargets.h"
#include "platform/Ini.h"
#include "store/Cell.h"

namespace {

// Matches the start of the text because cell items read "ABC=Lewa". The first match wins, and null
// comes back when there is none.
QListWidgetItem* ItemNamed(QListWidget* list, const QString& prefix) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith(prefix)) return list->item(i);
  return nullptr;
}

TEST(ExportTargetNames, ProposalsShiftsAndTargetChecks) {
  struct Proposal {
    const char* vsf;
    const char* scn;
  } proposals[] = {
      {"lodz_3.vsf", "scenery\\lodz.scn"},
      {"lodz.vsf", "scenery\\lodz.scn"},
      {"lodz", "scenery\\lodz.scn"},
      {"vsfdata\\a_b_c.vsf", "scenery\\a.scn"},
  };
  // The proposal drops the folder and the extension and cuts the name at its first underscore:
  // "vsfdata\a_b_c.vsf" gives "a", not "a_b".
  for (const Proposal& p : proposals) EXPECT_EQ(convert::ProposedTargetName(p.vsf), p.scn) << p.vsf;

  // A shift must fit a signed byte, so 127 and -128 pass while 128 and -129 give no value instead
  // of wrapping. An empty text and a lone minus count as 0, so a half-typed number is no error.
  struct Shift {
    const char* text;
    std::optional<int> value;
  } shifts[] = {{"", 0},
                {"-", 0},
                {"12", 12},
                {" -128", -128},
                {"127", 127},
                {"128", std::nullopt},
                {"300", std::nullopt},
                {"-129", std::nullopt},
                {"1x", std::nullopt}};
  for (const Shift& s : shifts) EXPECT_EQ(convert::ParseShift(s.text), s.value) << s.text;

  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  // The extension decides, in either case, and it must belong to the file itself: "scenery.scn\a"
  // has it on the folder and fails. Leaving the root with ".." fails even with a good extension.
  struct Target {
    const char* name;
    bool ok;
  } targets[] = {
      {"scenery\\a.scn", true},  {"scenery\\sub\\a.SCM", true}, {"scenery\\a.inc", true},
      {"a.ctr", true},           {"VARNOLET.INI", false},       {"vsfdata\\a.vsf", false},
      {"..\\x.scn", false},      {"scenery\\a", false},         {"", false},
      {"scenery.scn\\a", false},
  };
  // CheckTargetName returns the reason for a refusal, so an empty string means that the name is
  // accepted.
  for (const Target& t : targets) EXPECT_EQ(convert::CheckTargetName(t.name).empty(), t.ok) << t.name;

  testing_support::WriteFile(scratch / "scenery" / "own.scn", "// generated by Varnolet 1 on x\r\n");
  testing_support::WriteFile(scratch / "scenery" / "hand.scn", "// my own\r\n");
  // A file counts as the export's own by its generated-by first line. A file that does not exist
  // is not foreign either, so a first export has nothing to ask about.
  EXPECT_FALSE(convert::IsForeignFile("scenery\\own.scn"));
  EXPECT_TRUE(convert::IsForeignFile("scenery\\hand.scn"));
  EXPECT_FALSE(convert::IsForeignFile("scenery\\none.scn"));
}

TEST(ExportTargetRanges, GroupStatesAndLabels) {
  // 0 means none, 1 whole and 2 partial. Qt's check states number the last two the other way round
  // (1 partial, 2 checked), so a plain cast would swap them.
  EXPECT_EQ(convert::GroupState(0, 5, false), 0);
  EXPECT_EQ(convert::GroupState(0xFFFF, 5, false), 1);
  EXPECT_EQ(convert::GroupState(0x7FFF, 4, false), 2);
  EXPECT_EQ(convert::GroupState(0x7FFF, 4, true), 1);  // the default of tracks, while loading
  EXPECT_EQ(convert::GroupState(0x7FFF, 5, true), 2);
  EXPECT_EQ(convert::RangeItemLabels(0)[2], "Kody komórek"_cp);
  EXPECT_EQ(convert::RangeItemLabels(0)[15], "Ustawienie 0x0F");
  EXPECT_EQ(convert::RangeItemLabels(1)[0], "Nie używane"_cp);
  EXPECT_EQ(convert::RangeItemLabels(1)[4], "0x4 Tory");
  EXPECT_EQ(convert::RangeItemLabels(2)[9], "Nie używane"_cp);
  EXPECT_EQ(convert::RangeItemLabels(7)[1], "Tr. podtorza");
  EXPECT_EQ(convert::RangeItemLabels(7)[2], "Słupki hm"_cp);
  ASSERT_EQ(convert::RangeItemLabels(4).size(), 16u);
  // Layer groups take their labels from the table of layer names at group * 16 + bit, here 4 * 16
  // + 15 = 0x4F.
  EXPECT_EQ(convert::RangeItemLabels(4)[15], store::LayerNames[0x4F]);
}

class ExportTargetsDialog : public ExportDialog {
 protected:
  // A second target of the same name as the first.
  VsfRecord* AddTarget(const char* name) {
    store::CurrentStoreScope scope;
    return convert::NewExportTarget(bin, name);
  }
};

TEST_F(ExportTargetsDialog, EmptyTargetsGoAndANewStoreIsListedAfresh) {
  // A target without a name cannot be exported to, so showing the dialog frees its slot instead of
  // listing it.
  VsfRecord* empty = AddTarget("");
  dialog.show();
  EXPECT_EQ(dialog.ChLiBoFiles->count(), 1);
  EXPECT_EQ(empty->kind, store::kKindFree);
  // Showing the dialog clears bit 0 of the change word. While it stays clear, the next show keeps
  // the list and the chosen target.
  EXPECT_EQ(bin.changeWord & 1, 0u);
  EXPECT_EQ(dialog.CurrentExportRecord, fileRecord);
  dialog.hide();
  // Shown again over the same store: the target stays chosen.
  dialog.show();
  EXPECT_EQ(dialog.CurrentExportRecord, fileRecord);
  EXPECT_EQ(dialog.EdExportTo->text(), "scenery\\out.scn");
  dialog.hide();
  // A store loaded anew (its change word set again) is read again.
  ClearSlot(fileRecord);
  // All bits set includes bit 0, which makes the dialog drop its remembered target and build the
  // list again.
  bin.changeWord = ~0u;
  dialog.show();
  EXPECT_EQ(dialog.ChLiBoFiles->count(), 0);
  EXPECT_EQ(dialog.CurrentExportRecord, nullptr);
  EXPECT_EQ(dialog.EdExportTo->text(), "scenery\\a.scn");
}

TEST_F(ExportTargetsDialog, AllTicksTheFirstOfEachNameAndAddAppendsATickedTarget) {
  // Gives the list two entries for one file: the fixture's target at index 0 and this one at index
  // 1.
  AddTarget("scenery\\out.scn");
  AddTarget("scenery\\other.scn");
  dialog.show();
  ASSERT_EQ(dialog.ChLiBoFiles->count(), 3);
  dialog.CoBoPliki->setCurrentIndex(0);
  dialog.CoBoPlikiChange();
  EXPECT_EQ(dialog.ChLiBoFiles->item(0)->checkState(), Qt::Checked);
  // The repeated name stays unticked, since ticking both would send two exports to the same file.
  EXPECT_EQ(dialog.ChLiBoFiles->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(dialog.ChLiBoFiles->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(fileRecord->U32At(8) & 1, 1u);  // the tick is kept in the target
  dialog.CoBoPliki->setCurrentIndex(1);
  dialog.CoBoPlikiChange();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.ChLiBoFiles->item(i)->checkState(), Qt::Unchecked);
  EXPECT_EQ(fileRecord->U32At(8) & 1, 0u);

  dialog.EdExportTo->setText("scenery\\more.scn");
  dialog.BuAddClick();
  ASSERT_EQ(dialog.ChLiBoFiles->count(), 4);
  EXPECT_EQ(dialog.ChLiBoFiles->item(3)->checkState(), Qt::Checked);
  ASSERT_NE(dialog.CurrentExportRecord, nullptr);
  EXPECT_EQ(store::ReadNameText(dialog.CurrentExportRecord), "scenery\\more.scn");
  // The whole word is compared, not just bit 0: a new target is ticked and has no other bit set
  // here.
  EXPECT_EQ(dialog.CurrentExportRecord->U32At(8), 1u);
  EXPECT_EQ(convert::RangeWord(dialog.CurrentExportRecord, 8), 0x7FFF);
  EXPECT_EQ(convert::RangeWord(dialog.CurrentExportRecord, 9), 0x7FFF);
}

TEST_F(ExportTargetsDialog, ARefusedShiftOrNameChangesNoRecordAndNoFile) {
  fileRecord->Bytes()[126] = 5;
  dialog.show();
  ASSERT_EQ(dialog.EdDX->text(), "5");
  // Cut down to one byte, 300 would become 44 (300 - 256) and move the scenery unnoticed. The
  // value is refused instead, and the edit returns to the stored 5.
  dialog.EdDX->setText("300");
  dialog.EdExportToChange();
  EXPECT_EQ(int8_t(fileRecord->Bytes()[126]), 5);
  EXPECT_EQ(dialog.EdDX->text(), "5");
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("-128"), std::string::npos);
  dialog.EdDY->setText("-7");
  dialog.EdExportToChange();
  // -7 is stored as the byte 249, so it must be read back as a signed value.
  EXPECT_EQ(int8_t(fileRecord->Bytes()[127]), -7);

  // The settings file exists in the scratch root, so an export that accepted this name would
  // visibly overwrite it.
  testing_support::WriteFile(scratch / "VARNOLET.INI", "[VARNOLET]\r\n");
  dialog.EdExportTo->setText("VARNOLET.INI");
  dialog.EdExportToChange();
  EXPECT_EQ(store::ReadNameText(fileRecord), "scenery\\out.scn");
  dialog.BuExportSCNClick();
  EXPECT_EQ(testing_support::ReadFile(scratch / "VARNOLET.INI"), "[VARNOLET]\r\n");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.LastError.find(".scn"), std::string::npos);
}

TEST_F(ExportTargetsDialog, AFileNotMadeByAnExportIsReplacedOnlyWhenTheUserSaysSo) {
  testing_support::WriteFile(scratch / "scenery" / "out.scn", "// written by hand\r\n");
  dialog.show();
  // Answers are queued ahead, because the question comes up and is answered inside the click
  // handler.
  asker.Push(plat::AskAnswer::No);
  dialog.BuExportSCNClick();
  EXPECT_EQ(testing_support::ReadFile(scratch / "scenery" / "out.scn"), "// written by hand\r\n");
  EXPECT_TRUE(dialog.isVisible());
  asker.Push(plat::AskAnswer::Yes);
  dialog.BuExportSCNClick();
  // Searching backwards from position 0 tests the start of the file: after a Yes the hand-written
  // text is gone and the generated-by line leads.
  EXPECT_EQ(testing_support::ReadFile(scratch / "scenery" / "out.scn").rfind("// generated by Varnolet", 0),
            0u);
}

TEST_F(ExportTargetsDialog, OptionBoxesAndLayerListsShareTheRangeWords) {
  // The range words are set before the dialog is shown, because showing it fills the lists and
  // boxes from them.
  convert::SetRangeWord(fileRecord, 7, 0x0001);
  convert::SetRangeWord(fileRecord, 4, 0x7FFF);
  convert::SetRangeWord(fileRecord, 5, 0x00F0);
  dialog.show();
  // While loading, the tracks' default shows as whole; a partial word greys its group.
  EXPECT_EQ(dialog.ChLiBoZakres1->item(4)->checkState(), Qt::Checked);
  // 0x00F0 has just bits 4 to 7 set, so group 5 is partial. Group 6 still has the fixture's 0xFFFF
  // and shows as whole.
  EXPECT_EQ(dialog.ChLiBoZakres1->item(5)->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(dialog.ChLiBoZakres1->item(6)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.ChLiBoZakres1->currentRow(), 4);

  // "Słupki hektometrowe": bit 2 of word 7, the other bits stay.
  Box(dialog, "MChBoHekt")->setChecked(true);
  // Bit 2 adds 4 to the 1 already there. A result of 4 would mean that the box had overwritten its
  // neighbours' bits.
  EXPECT_EQ(convert::RangeWord(fileRecord, 7), 0x0005);

  // The bits of group 7 in the second list; unticking layer 0x72 there clears the box too.
  dialog.ChLiBoZakres1->setCurrentRow(7);
  ASSERT_EQ(dialog.ChLiBoZakres2->count(), 16);
  EXPECT_EQ(dialog.ChLiBoZakres2->item(2)->text(), "Słupki hm");
  EXPECT_EQ(dialog.ChLiBoZakres2->item(2)->checkState(), Qt::Checked);
  dialog.ChLiBoZakres2->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(convert::RangeWord(fileRecord, 7), 0x0001);
  // MChBoHekt and item 2 of this list are two views of code 7 * 16 + 2 = 114, so a change in one
  // has to reach the other.
  EXPECT_FALSE(Box(dialog, "MChBoHekt")->isChecked());
  dialog.ChLiBoZakres2->item(9)->setCheckState(Qt::Checked);
  // Bit 9 adds 0x200 to 0x0001. The box that follows it, MChBoWall, has code 7 * 16 + 9 = 121.
  EXPECT_EQ(convert::RangeWord(fileRecord, 7), 0x0201);
  EXPECT_TRUE(Box(dialog, "MChBoWall")->isChecked());
}

// A cell map made here: cell "ABC" over the km square of the origin, "ABD" east of it.
class ExportCellsDialog : public ExportTargetsDialog {
 protected:
  // The origin of 500000 and 300000 m lies in km square (500, 300), so t1 at east 0 falls in ABC.
  // Track t2 at 1200 m lies at 501200 m, in square 501, which is ABD.
  ExportCellsDialog() {
    cells.SetCodeAt(500, 300, "ABC");
    cells.SetCodeAt(501, 300, "ABD");
    cells.SetNameOfCode("ABC", "Lewa");
    cells.SetNameOfCode("ABD", "Prawa");
    VsfRecord* east = build.Straight(P(1200, 0), P(1200, 50));
    east->limit = 255;
    store::SetObjectText(east, "t2");
    dialog.ExportOriginEastM = 500000;
    dialog.ExportOriginNorthM = 300000;
    dialog.CellMap = &cells;
  }
  store::CellFile cells;
};

TEST_F(ExportCellsDialog, TickedCellsGoToTheTargetAndLimitTheExport) {
  dialog.show();
  ASSERT_EQ(dialog.ChLiBoCells->count(), 2);
  EXPECT_EQ(dialog.ChLiBoCells->item(0)->text(), "ABC=Lewa");
  // The target names no cells yet. That means no limit, so both cells show as ticked.
  EXPECT_EQ(dialog.ChLiBoCells->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.ChLiBoCells->item(1)->checkState(), Qt::Checked);
  const int abc = store::CellFile::IdFromCode("ABC"), abd = store::CellFile::IdFromCode("ABD");

  dialog.ChLiBoCells->item(0)->setCheckState(Qt::Unchecked);  // only ABD stays
  // The cell's number fills the low 14 bits of the word, so the two top bits are masked off before
  // comparing.
  EXPECT_EQ(fileRecord->U16At(124) & 0x3FFF, abd);
  EXPECT_EQ(fileRecord->U16At(120), 0);
  EXPECT_EQ(dialog.MaEdCellId->text(), "ABD");

  dialog.MaEdCellId->setText("abc");
  // The code may be typed in small letters. It replaces the earlier choice instead of adding to
  // it, so ABD loses its tick below.
  dialog.MaEdCellIdChange();
  EXPECT_EQ(fileRecord->U16At(124) & 0x3FFF, abc);
  EXPECT_TRUE(dialog.ChBoOnly->isChecked());
  EXPECT_EQ(ItemNamed(dialog.ChLiBoCells, "ABC")->checkState(), Qt::Checked);
  EXPECT_EQ(ItemNamed(dialog.ChLiBoCells, "ABD")->checkState(), Qt::Unchecked);

  dialog.BuExportSCNClick();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  const std::string text = testing_support::ReadFile(scratch / "scenery/out.scn");
  EXPECT_NE(text.find(" t1 "), std::string::npos);
  // Track t2 lies in ABD, outside the one cell chosen, so it must be absent although its layer is
  // switched on.
  EXPECT_EQ(text.find(" t2 "), std::string::npos) << text;

  // Cleared, the target exports every cell again.
  dialog.show();
  dialog.MaEdCellId->setText("");
  dialog.MaEdCellIdChange();
  EXPECT_TRUE(convert::TargetCells(fileRecord).empty());
}

TEST_F(ExportTargetsDialog, WithoutACellMapTheCellOptionsAreQuestionedBeforeExporting) {
  // Writing cell codes needs a cell map, and this fixture gives the dialog none. That is why the
  // export asks first.
  convert::SetOptionBit(fileRecord, 2, true);  // "Dodaj kody komórek"
  dialog.show();
  asker.Push(plat::AskAnswer::Cancel);
  dialog.BuExportSCNClick();
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("mapy komórek"_cp), std::string::npos);
  // Cancel has to take effect before the output is opened, so not even an empty file may appear.
  EXPECT_FALSE(std::filesystem::exists(scratch / "scenery" / "out.scn"));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ExportTargetsDialog, OtherSimulatorsGoThroughTheirHooks) {
  dialog.show();
  // Exports not built in are no live buttons: they say so in their tool tips.
  for (QPushButton* b : {dialog.BuATS, dialog.BuATSNG, dialog.Button7}) {
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(b->toolTip().contains(QString::fromUtf8("nie jest jeszcze dostępny")));
  }
  // The handler is called past the disabled button: even then it gives a message and leaves the
  // dialog open.
  dialog.BuATSClick();
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
  store::BinManager* seen = nullptr;
  // The hooks are shared by the whole program and this one captures a local variable by reference.
  // It must be cleared before the test ends, or a later call would reach a dead variable.
  convert::ForeignExportHooks().mm2Psdl = [&](store::BinManager& s, std::string*) {
    seen = &s;
    return true;
  };
  // The buttons follow the hooks when this runs, so it has to come after the hook is set. BuATS
  // has no hook and stays disabled.
  dialog.ShowForeignExports();
  EXPECT_TRUE(dialog.Button7->isEnabled());
  EXPECT_FALSE(dialog.BuATS->isEnabled());
  dialog.Button7Click();
  convert::ForeignExportHooks() = {};
  EXPECT_EQ(seen, &bin);
  EXPECT_FALSE(dialog.isVisible());

  // The folder of the chosen file goes into the edit; short ones (a drive) do not.
  dialog.ChooseFile = [](const std::string&) { return std::string("C:\\gry\\ats\\map.dat"); };
  // One handler serves both browse buttons and chooses the edit by the button passed in: Button1
  // fills AEdPath and Button8 fills MM2EdPath.
  dialog.Button1Click(dialog.Button1);
  EXPECT_EQ(dialog.AEdPath->text(), "C:\\gry\\ats");
  dialog.ChooseFile = [](const std::string&) { return std::string("C:\\map.dat"); };
  dialog.Button1Click(dialog.Button8);
  EXPECT_EQ(dialog.MM2EdPath->text(), "");
}

// ---- the direction-line tab ----

TEST_F(ExportTargetsDialog, DirectionLinesGoThroughKierunkAndCellsReplaceIt) {
  // Exactly the eight characters are copied, without a terminating zero. The name then appears as
  // the second field of the rows in KIERUNK.CSV.
  std::memcpy(bin.Header()->coordinateSystem, "PUWG1992", 8);
  VsfRecord* line = build.DirectionLine(P(500, 100), P(1500, 100));
  store::SetObjectText(line, "L1");
  build.DirectionLine(P(10, 10), P(20, 10));  // short
  dialog.show();
  dialog.Button2Click();
  // The first line is 1000 m long and the second 10 m, so the short one is left out and a single
  // item remains.
  ASSERT_EQ(dialog.LiBoGuide->count(), 1);
  EXPECT_EQ(dialog.LiBoGuide->item(0)->text(), "0\t0.0");
  dialog.Button3Click();
  EXPECT_EQ(testing_support::ReadFile(scratch / "KIERUNK.CSV"), "K,PUWG1992,0,0.0,500,100,1500,100,L1\r\n");

  // Read back: the same line is there already.
  dialog.Button4Click();
  // Reading back what was just written must recognise the line and count it as repeated, not add
  // it to the store a second time.
  EXPECT_NE(dialog.LastReport.find("powtórzonych: 1"_cp), std::string::npos) << dialog.LastReport;

  // A missing file is said.
  std::filesystem::remove(scratch / "KIERUNK.CSV");
  dialog.Button4Click();
  EXPECT_NE(dialog.LastError.find("KIERUNK.CSV"), std::string::npos);

  // A cell replaces the file's lines.
  testing_support::WriteFile(scratch / "KIERUNK.CSV", "K,PUWG1992,0,0.0,500,100,1500,100,L1\r\n");
  store::CellFile cells;
  cells.SetCodeAt(3, 4, "KLM");
  dialog.CellMap = &cells;
  // AAA is what the cell map returns for a square without a code, so it names no cell that could
  // be saved.
  dialog.RaEdCell->setText("AAA");
  EXPECT_FALSE(dialog.RaBuCellSave->isEnabled());
  dialog.RaEdCell->setText("klm");
  ASSERT_TRUE(dialog.RaBuCellSave->isEnabled());
  dialog.RaBuCellSaveClick();
  // The earlier line row is gone, so the file is rewritten and not appended to. Square (3, 4) is
  // written as 300040, and the empty quotes are the name that was never set.
  EXPECT_EQ(testing_support::ReadFile(scratch / "KIERUNK.CSV"), "C,PUWG1992,300040,KLM,\"\"\r\n");
}

TEST_F(ExportTargetsDialog, AnEmptyListEmptiesKierunkOnlyWhenTheUserSaysSo) {
  const std::string kept = "K,PUWG1992,0,0.0,500,100,1500,100,L1\r\n";
  testing_support::WriteFile(scratch / "KIERUNK.CSV", kept);
  dialog.show();
  dialog.LiBoGuide->clear();  // nothing listed
  {
    // A second asker covers the fixture's one inside this block, so its question list holds just
    // what this click asks.
    plat::ScriptedAsker no{plat::AskAnswer::No};
    plat::AskerScope scope(&no);
    dialog.Button3Click();
    ASSERT_EQ(no.Questions().size(), 1u);
    EXPECT_NE(no.Questions()[0].text.find("KIERUNK.CSV"), std::string::npos);
  }
  EXPECT_EQ(testing_support::ReadFile(scratch / "KIERUNK.CSV"), kept);
  {
    plat::ScriptedAsker yes{plat::AskAnswer::Yes};
    plat::AskerScope scope(&yes);
    dialog.Button3Click();
  }
  EXPECT_EQ(testing_support::ReadFile(scratch / "KIERUNK.CSV"), "");
}

TEST_F(ExportTargetsDialog, ReadCellsAreSavedOnlyWithConsent) {
  std::memcpy(bin.Header()->coordinateSystem, "PUWG1992", 8);
  store::CellFile cells;
  cells.SetCodeAt(1, 1, "AAB");
  dialog.CellMap = &cells;
  // The folder is a program global. The checks below are EXPECTs, which carry on after a failure,
  // so the line that restores it at the end is still reached.
  const std::string savedGis = GisDataFolder;
  GisDataFolder = "gisdata\\";
  // The row names the same coordinate system as the store's header, and that name is also the one
  // of the .DEF file checked below.
  testing_support::WriteFile(scratch / "KIERUNK.CSV", "C,PUWG1992,300040,KLM,\"Nowa\"\r\n");
  dialog.show();
  asker.Push(plat::AskAnswer::No);
  dialog.Button4Click();
  EXPECT_FALSE(std::filesystem::exists(scratch / "gisdata" / "PUWG1992.DEF"));
  // After No, the square still reads as the code for none: the cells read from the file must not
  // enter the map before consent.
  EXPECT_EQ(cells.CodeAt(3, 4), "AAA");  // the map in use is left as it was
  asker.Push(plat::AskAnswer::Yes);
  dialog.Button4Click();
  EXPECT_TRUE(std::filesystem::exists(scratch / "gisdata" / "PUWG1992.DEF"));
  EXPECT_EQ(cells.CodeAt(3, 4), "KLM");
  GisDataFolder = savedGis;
}

TEST_F(ExportTargetsDialog, AdditionsAreWrittenAndTheDialogCloses) {
  store::CurrentStoreScope scope;
  // Named takes no store argument, so the current store must be this one for the texture to land
  // in it.
  store::CurrentStore = &bin;
  convert_test::Named(0x2100, "rail.tga");
  dialog.show();
  dialog.Button9Click();
  EXPECT_FALSE(dialog.isVisible());
  // The export target and the texture.
  EXPECT_EQ(testing_support::ReadFile(scratch / "vsfdata" / "DODATKI.ADD").size(), 2u * store::kSlotBytes);
}

}  // namespace

namespace {

TEST_F(ExportTargetsDialog, AnOptionChangedWithoutATargetMakesOneThatIsListedAndExported) {
  ClearSlot(fileRecord);
  dialog.show();
  ASSERT_EQ(dialog.CurrentExportRecord, nullptr);
  // Ticking the box raises its signal, and with no target to hold the bit the dialog must create
  // one under the proposed name.
  Box(dialog, "MChBoVis")->setChecked(true);
  ASSERT_EQ(dialog.ChLiBoFiles->count(), 1);
  VsfRecord* made = dialog.CurrentExportRecord;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(store::ReadNameText(made), "scenery\\a.scn");
  EXPECT_TRUE(convert::OptionBit(made, 9));
  EXPECT_FALSE(convert::OptionBit(made, 3));  // "Kozły na Point2" stays as the form shows it
  dialog.BuExportSCNClick();
  EXPECT_TRUE(std::filesystem::exists(scratch / "scenery" / "a.scn")) << dialog.LastError;
}

TEST_F(ExportTargetsDialog, ThePurposeChoosesThePage) {
  // The program's settings are moved aside and put back at the end, so the test reads and writes
  // just its own file in the scratch folder.
  std::unique_ptr<plat::IniFile> saved = std::move(ProgramIni);
  ProgramIni = std::make_unique<plat::IniFile>(scratch / "VARNOLET.INI");
  ProgramIni->WriteString("VARNOLET", "purpose", "mm2");
  ProgramIni->WriteString("MM2", "export", "mm2\\out");
  dialog.show();
  EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.TaShMM2);
  EXPECT_EQ(dialog.MM2EdPath->text(), "mm2\\out");
  dialog.hide();
  // The purpose is read at each show, so hiding and showing again is enough to change the page.
  ProgramIni->WriteString("VARNOLET", "purpose", "vk45");
  dialog.show();
  EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.TaShVK45);
  EXPECT_EQ(dialog.ChLiBoZakres1->currentRow(), 0);
  // With group 0 chosen, the second list carries the labels of the option bits instead of layer
  // names.
  EXPECT_EQ(dialog.ChLiBoZakres2->item(2)->text(), "Kody komórek");
  ProgramIni = std::move(saved);
}

TEST_F(ExportTargetsDialog, TheTd2ListAndNameAreTheTargetsOfTheSceneryTab) {
  VsfRecord* other = AddTarget("scenery\\other.scn");
  dialog.resize(900, 700);
  dialog.show();
  dialog.PageControl1->setCurrentWidget(dialog.TabSheet1);
  // CheckListBox2 is a view and has no items of its own, so rows, choice and ticks are reached
  // through its model.
  ASSERT_EQ(dialog.CheckListBox2->model()->rowCount(), 2);
  EXPECT_EQ(dialog.Edit2->text(), "scenery\\out.scn");

  // Choosing the second target on TD2 loads it as a choice in the file list does.
  const QModelIndex second = dialog.CheckListBox2->model()->index(1, 0);
  dialog.CheckListBox2->setCurrentIndex(second);
  EXPECT_EQ(dialog.ChLiBoFiles->currentRow(), 1);
  EXPECT_EQ(dialog.CurrentExportRecord, other);
  EXPECT_EQ(dialog.Edit2->text(), "scenery\\other.scn");

  // Its tick is the target's tick.
  ASSERT_EQ(other->U32At(8) & 1, 0u);
  dialog.CheckListBox2->model()->setData(second, Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(dialog.ChLiBoFiles->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(other->U32At(8) & 1, 1u);

  // Typing in Edit2 renames the chosen target, as typing in EdExportTo does.
  TypeOver(dialog.Edit2, "scenery\\td2.scn");
  // The rename must reach the record, the other edit and the list item, and leave the first
  // target's name alone.
  EXPECT_EQ(store::ReadNameText(other), "scenery\\td2.scn");
  EXPECT_EQ(dialog.EdExportTo->text(), "scenery\\td2.scn");
  EXPECT_EQ(dialog.ChLiBoFiles->item(1)->text(), "scenery\\td2.scn");
  EXPECT_EQ(store::ReadNameText(fileRecord), "scenery\\out.scn");
  // A name the export cannot write to is refused here too.
  TypeOver(dialog.Edit2, "..\\out.scn");
  EXPECT_EQ(store::ReadNameText(other), "scenery\\td2.scn");
}

}  // namespace

// ---- the sample root ----

#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"

namespace {

// Every store of the sample root, exported through the dialog as a new user does, gives scenery
// text whose includes are all in the root and which loads without error items; the store itself
// is written back unchanged.
TEST(SampleRootExports, EveryStoreExportsThroughTheDialog) {
  testing_support::ScratchDir scratch;
  // The exports write into the root, so they run over a copy and the source tree stays as it was.
  std::filesystem::copy(testing_support::SourceDir() / "sample", scratch.path(),
                        std::filesystem::copy_options::recursive);
  testing_support::WorkingDir cwd{scratch.path()};
  // Paths remembered from an earlier test's root would be wrong here, so the cache is cleared once
  // the working directory has changed.
  plat::RootPath::ClearCache();
  int stores = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch / "vsfdata")) {
    std::string name = entry.path().filename().string();
    std::string upper = plat::UpperCase1250(name);
    // The length is tested first, because subtracting 4 from a shorter length would wrap round to
    // a huge position.
    if (upper.size() < 4 || upper.substr(upper.size() - 4) != ".VSF") continue;
    SCOPED_TRACE(name);
    ++stores;
    store::CurrentStoreScope scope;
    store::BinManager bin;
    std::string error;
    ASSERT_EQ(bin.LoadFromFile(entry.path(), &error), store::VsfLoad::Loaded) << error;
    plat::ScriptedAsker asker{plat::AskAnswer::Ok};
    plat::AskerScope askerScope{&asker};
    TFExport dialog;
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = name;
    dialog.ExportDate = "2026-12-14";
    // With the random choice fixed at 0 the exported text is repeatable.
    dialog.RandomBelow = [](int) { return 0; };
    dialog.show();
    dialog.BuExportSCNClick();
    EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
    // The report lists includes not found in the root, so an empty one shows that the exported
    // scenery finds its files.
    EXPECT_TRUE(dialog.LastReport.empty()) << dialog.LastReport;
    EXPECT_FALSE(dialog.isVisible());
    std::string target;
    {
      store::CurrentStoreScope use;
      store::CurrentStore = &bin;
      ASSERT_NE(dialog.CurrentExportRecord, nullptr);
      target = store::ReadNameText(dialog.CurrentExportRecord);
    }
    SymScenery scenery(nullptr, target);
    SymScenery* previous = CurrentScenery;
    // Loading runs with this scenery as the current one. The old pointer is put back before the
    // local object goes out of scope at the end of the pass.
    CurrentScenery = &scenery;
    EXPECT_TRUE(scenery.Load()) << target;
    int errors = 0;
    // Each comparison adds 1 for an error item and 0 otherwise. The walk goes from the first child
    // along its siblings.
    for (SymItem* item = scenery.firstChild; item; item = item->Next()) errors += item->TypeId() == symtype::Error;
    CurrentScenery = previous;
    EXPECT_EQ(errors, 0) << testing_support::ReadFile(plat::Root().ResolveUser(target));
  }
  // Without a lower bound, a sample folder that was empty or not found in the copy's place could
  // let the loop pass with nothing tested.
  EXPECT_GE(stores, 8);
}

}  // namespace
