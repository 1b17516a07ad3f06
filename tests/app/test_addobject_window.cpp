// The road of one edit in the editor window on a copy of the sample: objects added through the
// "Dodaj" tab and the pole chooser, saved, read back field by field and exported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <vector>

#include "EditorSample.h"
#include "convert/Fexport.h"
#include "editor/Feditor.h"
#include "editor/Fpost.h"
#include "editor/Fproper.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Reshape.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class AddOnSample : public editor_test::EditorSampleTest {
 protected:
  ~AddOnSample() override {
    delete FPost;
    delete FExport;
    FExport = nullptr;
  }
  VsfRecord* Press(TFEditor& w, int row) {
    const int before = w.Store.SlotCount();
    if (row < 0)
      w.ListBoxNew->clearSelection();
    else
      w.ListBoxNew->setCurrentRow(row);
    w.BuNewAdd->click();
    return w.Store.SlotCount() > before ? w.Store.SlotAt(before) : nullptr;
  }
};

TEST_F(AddOnSample, FromAddingToExport) {
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "przyklad.vsf");
  w.AskOkCancel = [](std::string_view, std::string_view) { return true; };
  w.ShowSelection(nullptr);
  w.Paint.SelectedPoint = nullptr;

  // Nothing selected: 100 m of track eastwards from the view centre.
  size_t sampleTracks = 0;
  for (int n = 1; n < w.Store.SlotCount(); ++n)
    sampleTracks +=
        w.Store.SlotAt(n)->count >= 1 && w.Store.SlotAt(n)->Group() == 4 && !(w.Store.SlotAt(n)->kind & 0x10);
  const int32_t cx = w.View.ViewCentreX, cy = w.View.ViewCentreY;
  VsfRecord* first = Press(w, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->End1(), store::MakePoint(cx, cy));
  EXPECT_EQ(first->End2(), store::MakePoint(cx + 819200, cy));
  EXPECT_EQ(w.Paint.Selected, first);

  // P2 twice: a chain.
  w.RaBuP2->setChecked(true);
  VsfRecord* second = Press(w, 0);
  ASSERT_NE(second, nullptr);
  VsfRecord* third = Press(w, 0);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(second->End1(), first->End2());
  EXPECT_EQ(third->End1(), second->End2());
  EXPECT_EQ(first->end2Link, store::IdOfRecord(second));
  EXPECT_EQ(second->end2Link, store::IdOfRecord(third));

  // "Rozwidlenie": a turnout after the chain.
  w.ChBoNewSwitch->setChecked(true);
  VsfRecord* turnout = Press(w, 0);
  ASSERT_NE(turnout, nullptr);
  EXPECT_EQ(turnout->count, 2);
  EXPECT_EQ(turnout->LowKind(), 0x11);
  EXPECT_FALSE(w.ChBoNewSwitch->isChecked());

  // A signal on the turnout.
  VsfRecord* signal = Press(w, 6);
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->Group(), 9);
  EXPECT_EQ(signal->nameLink, store::IdOfRecord(turnout));
  EXPECT_EQ(w.Paint.SelectedPoint, signal);

  // A pole through the chooser, on the turnout.
  w.ShowSelection(turnout);
  w.Paint.SelectedPoint = nullptr;
  w.ListBoxNew->setCurrentRow(7);
  w.BuNewAdd->click();
  ASSERT_NE(FPost, nullptr);
  EXPECT_TRUE(FPost->isVisible());
  const int beforePole = w.Store.SlotCount();
  FPost->Button1Click();
  ASSERT_GT(w.Store.SlotCount(), beforePole);
  VsfRecord* pole = w.Store.SlotAt(beforePole);
  EXPECT_EQ(pole->Group(), 8);
  EXPECT_FALSE(FPost->isVisible());
  // With no pole selected the next one stands by the selected track: once the pole handed over
  // before (still in LocateTarget) was continued, far from the track and wired to the old row.
  w.ShowSelection(first);
  w.Paint.SelectedPoint = nullptr;
  w.State.LocateTarget = pole;
  w.ListBoxNew->setCurrentRow(7);
  w.BuNewAdd->click();
  ASSERT_NE(FPost, nullptr);
  const int beforeLone = w.Store.SlotCount();
  FPost->Button1Click();
  ASSERT_GT(w.Store.SlotCount(), beforeLone);
  VsfRecord* lone = w.Store.SlotAt(beforeLone);
  EXPECT_EQ(lone->nameLink, store::IdOfRecord(first));
  EXPECT_EQ(lone->end1Link, 0u);
  EXPECT_EQ(pole->end2Link, 0u);

  // A gradeline, then a cross section at 12,345.6 m on it.
  w.ShowSelection(nullptr);
  VsfRecord* grade = Press(w, 4);
  ASSERT_NE(grade, nullptr);
  EXPECT_EQ(grade->Layer(), 0x71);
  {
    // Straightened and given its chainage, as the segment tools and the property dialog do.
    store::CurrentStoreScope scope;
    store::CurrentStore = &w.Store;
    grade->kind = 0x7101;
    store::RecomputeSegment(grade);
    grade->value = 12300000;
  }
  // A chainage that is no number adds nothing and tells it with the field's name.
  w.EditId->setText("12345.6O");
  const size_t asked = asker_.Questions().size();
  EXPECT_EQ(Press(w, 5), nullptr);
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("Odległość (Id) [m]"_cp), std::string::npos);
  EXPECT_TRUE(w.EditId->property("Refused").toBool());
  w.EditId->setText("12345.6");
  VsfRecord* section = Press(w, 5);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Layer(), 0x72);
  EXPECT_EQ(section->value, 12345600);

  // Save, reopen: each record as added.
  std::vector<std::pair<int, std::vector<unsigned char>>> added;
  for (VsfRecord* r : {first, second, third, turnout, signal, pole, grade, section}) {
    const int slot = store::SlotOf(r);
    const int n = r->count > 0 ? r->count : 1;
    added.emplace_back(slot, std::vector<unsigned char>(r->Bytes(), r->Bytes() + 128 * n));
  }
  const int signalSlot = store::SlotOf(signal);
  w.BuSaveClick();
  const std::string saved = w.FileName;
  ASSERT_NE(saved, "przyklad.vsf");
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  ASSERT_TRUE(w.OpenScenery(saved));
  for (const auto& [slot, bytes] : added) {
    VsfRecord* r = w.Store.SlotAt(slot);
    ASSERT_NE(r, nullptr);
    for (size_t i = 0; i < bytes.size(); ++i)
      ASSERT_EQ(r->Bytes()[i], bytes[i]) << "slot " << slot << " byte " << i;
  }

  // The export dialog writes the new track, turnout and signal.
  std::string exportError = "not run";
  // Without a cell map the export asks whether to go on.
  plat::ScriptedAsker yes(plat::AskAnswer::Ok);
  plat::AskerScope yesScope(&yes);
  QTimer::singleShot(0, [&] {
    FExport->ExportDate = "2026-12-14";
    FExport->BuExportSCNClick();
    exportError = FExport->LastError;
    if (FExport->isVisible()) FExport->reject();
  });
  w.Button16Click();
  EXPECT_TRUE(exportError.empty()) << exportError;
  std::string text;
  for (const auto& e : fs::recursive_directory_iterator(root_.path() / "scenery"))
    if (e.is_regular_file()) text += testing_support::ReadFile(e.path());
  store::CurrentStoreScope scope;
  store::CurrentStore = &w.Store;
  // The sample's own turnout and the new one; the new tracks beside the sample's.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" switch "), 2u) << text;
  EXPECT_GE(count(" track normal "), 3u + sampleTracks) << text;
  const std::string signalName = store::GetObjectText(w.Store.SlotAt(signalSlot));
  EXPECT_NE(text.find(signalName), std::string::npos) << signalName << "\n" << text;
}

}  // namespace
