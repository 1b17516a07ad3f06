// Windows of the editor when the user opens another file on a copy of the sample root: the
// property dialog, the profile window and the signal list let go of the records of the file that
// went (typing or clicking then changes nothing and reads nothing of it), and a record shown from
// another window gets its own caption. The sample's przyklad.vsf has signals and a gradeline;
// luki.vsf has neither.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/Feditor.h"
#include "editor/Fprofile.h"
#include "editor/Fproper.h"
#include "editor/Profileview.h"
#include "editor/Selection.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class StoreSwitch : public ::testing::Test {
 protected:
  StoreSwitch() {
    fs::copy(fs::absolute(testing_support::SourceDir() / "sample"), root.path(), fs::copy_options::recursive);
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
    savedOptions = store::OptionWords[0];
    editor = new TFEditor();
    editor->resize(1000, 700);
    editor->show();
    QApplication::processEvents();
    store::CurrentStore = &editor->Store;
  }
  ~StoreSwitch() override {
    delete FProfile;
    delete FProper;
    FProper = nullptr;
    delete editor;
    ProgramIni.reset();
    store::OptionWords[0] = savedOptions;
    store::CurrentStore = nullptr;
    store::RepaintNeeded = false;
  }

  template <typename Pick>
  std::vector<VsfRecord*> All(Pick pick) {
    std::vector<VsfRecord*> out;
    for (int i = 1; i < editor->Store.SlotCount(); ++i)
      if (VsfRecord* r = editor->Store.SlotAt(i); r && r->count >= 1 && pick(r)) out.push_back(r);
    return out;
  }
  // The whole store as bytes: what a stray write into it would change.
  std::string Bytes() {
    std::string b;
    for (int i = 0; i < editor->Store.SlotCount(); ++i)
      b.append(reinterpret_cast<const char*>(editor->Store.SlotAt(i)), store::kSlotBytes);
    return b;
  }
  static std::string Title(QWidget* w) { return plat::Cp1250FromQString(w->windowTitle()); }

  testing_support::ScratchDir root;
  testing_support::WorkingDir cwd{root.path()};
  plat::ScriptedAsker asker{plat::AskAnswer::Ok};
  plat::AskerScope askerScope{&asker};
  uint32_t savedOptions = 0;
  TFEditor* editor = nullptr;
};

TEST_F(StoreSwitch, ThePropertyDialogLetsGoOfTheRecordsOfTheFileThatWent) {
  ASSERT_EQ(editor->FileName, "przyklad.vsf");
  const std::vector<VsfRecord*> tracks = All([](VsfRecord* r) { return r->kind == 0x4001; });
  ASSERT_FALSE(tracks.empty());
  PropertyWindow()->ShowRecord(tracks[0]);
  TFProper& d = *FProper;
  ASSERT_TRUE(d.isVisible());
  ASSERT_EQ(d.ShownRecord, tracks[0]);
  ASSERT_GT(d.LiBoList->count(), 0);

  ASSERT_TRUE(editor->OpenScenery("luki.vsf"));
  EXPECT_EQ(d.ShownRecord, nullptr);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.LiBoList->count(), 0);
  EXPECT_EQ(d.EntryRecord(0), nullptr);
  // Typing into the fields it still holds writes into no record of either file.
  const std::string before = Bytes();
  for (QLineEdit* e : {d.EdWidth1, d.EdRoll1, d.EdMaxSpeed, d.EdName}) e->setText("2.5");
  d.ChBoFix80->click();
  d.Button6Click();
  EXPECT_EQ(Bytes(), before);
  // Shown again on a record of the new file, it works on that one.
  const std::vector<VsfRecord*> arcs = All([](VsfRecord* r) { return store::IsPathSegment(r); });
  ASSERT_FALSE(arcs.empty());
  d.ShowRecord(arcs[0]);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.ShownRecord, arcs[0]);
}

TEST_F(StoreSwitch, TheProfileWindowClosesAndItsCrossSectionGoes) {
  VsfRecord* grade = nullptr;
  for (VsfRecord* r : All([](VsfRecord* r) { return r->Layer() == 0x71; }))
    if (store::GetObjectName(r) == "LK61_1" && !grade) grade = r;
  ASSERT_NE(grade, nullptr);
  const std::vector<VsfRecord*> sections = All([](VsfRecord* r) { return r->Layer() == 0x72; });
  ASSERT_FALSE(sections.empty());
  editor->ShowSelection(grade);
  editor->BuProfileClick(nullptr);
  ASSERT_NE(FProfile, nullptr);
  TFProfile& p = *FProfile;
  ASSERT_TRUE(p.isVisible());
  p.SetSelected(sections[0]);
  ASSERT_EQ(p.View().selected, sections[0]);

  ASSERT_TRUE(editor->OpenScenery("luki.vsf"));
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.View().selected, nullptr);
  EXPECT_EQ(p.View().lastTriangle, nullptr);
  EXPECT_EQ(p.CoBoNiweleta->count(), 0);
  // "Własności poprzeczki" has no cross section to show.
  const std::string before = Bytes();
  p.BuProperClick();
  EXPECT_TRUE(!FProper || FProper->ShownRecord == nullptr);
  p.DrawProfile();
  EXPECT_EQ(Bytes(), before);
}

TEST_F(StoreSwitch, TheSignalListShowsTheSignalsOfTheOpenFileOnly) {
  auto signalIds = [this] {
    std::vector<uint32_t> ids;
    for (VsfRecord* r : All([](VsfRecord* r) { return r->Layer() == 0x90; })) ids.push_back(store::IdOfRecord(r));
    return ids;
  };
  auto listed = [this] {
    std::vector<uint32_t> ids;
    for (int i = 0; i < editor->LiBoSignal->count(); ++i)
      ids.push_back(editor->LiBoSignal->item(i)->data(Qt::UserRole).toUInt());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  editor->PageControl->setCurrentWidget(editor->TaShSignal);
  QApplication::processEvents();
  ASSERT_EQ(editor->LiBoSignal->count(), 2);
  EXPECT_EQ(listed(), signalIds());

  // The tab shown: the list follows the file at once.
  ASSERT_TRUE(editor->OpenScenery("luki.vsf"));
  EXPECT_EQ(editor->LiBoSignal->count(), 0);
  ASSERT_TRUE(editor->OpenScenery("przyklad.vsf"));
  EXPECT_EQ(listed(), signalIds());

  // Another tab shown: the list is emptied, and filled from the open file when its tab shows.
  editor->PageControl->setCurrentIndex(0);
  ASSERT_NE(editor->PageControl->currentWidget(), editor->TaShSignal);
  ASSERT_TRUE(editor->OpenScenery("luki.vsf"));
  EXPECT_EQ(editor->LiBoSignal->count(), 0);
  // No old ID is left to choose a record of this file with.
  editor->LiBoSignalDblClick();
  EXPECT_EQ(editor->Paint.SelectedPoint, nullptr);
  ASSERT_TRUE(editor->OpenScenery("przyklad.vsf"));
  editor->PageControl->setCurrentWidget(editor->TaShSignal);
  QApplication::processEvents();
  EXPECT_EQ(listed(), signalIds());
}

// "Pokaż obiekt" of another window asks the editor to show a record; a signal or a pole shows in
// the point-object panel, never with the caption of the line selected before: a pole with that of
// its own line (or none), a signal with its own name, selected alone.
TEST_F(StoreSwitch, AShownPointObjectTakesTheCaptionOfItsOwnLine) {
  const std::vector<VsfRecord*> tracks = All([](VsfRecord* r) { return store::IsPathSegment(r); });
  const std::vector<VsfRecord*> points =
      All([](VsfRecord* r) { return r->Layer() == 0x90 || store::IsPole(r); });
  ASSERT_GE(points.size(), 2u);
  for (VsfRecord* target : points) {
    SCOPED_TRACE(store::IdOfRecord(target));
    // The caption the editor gives the line the object stands on.
    VsfRecord* own = editor::NormaliseSelection(editor->Store, store::NameRecordOf(target));
    const bool signal = store::IsSignalOfType(target, -1);
    const std::string expected = signal ? std::string("Wybrany sygnał: "_cp) + store::GetObjectText(target)
                                 : own  ? editor::DescribeSelection(own).caption
                                        : std::string("Nie wybrano toru");
    VsfRecord* other = nullptr;
    for (VsfRecord* t : tracks)
      if (!other && editor::DescribeSelection(t).caption != expected) other = t;
    ASSERT_NE(other, nullptr);
    editor->ShowSelection(other);
    ASSERT_NE(Title(editor), expected);
    editor->State.LocateTarget = target;
    editor->State.LocatePending = true;
    editor->FormActivate();
    EXPECT_EQ(editor->Paint.SelectedPoint, target);
    EXPECT_EQ(Title(editor), expected);
    if (signal) {
      EXPECT_EQ(editor->Paint.Selected, nullptr);
    }
  }
}

}  // namespace
