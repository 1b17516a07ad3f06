// Turnouts in the editor window on a copy of the sample root: a moved turnout keeps its template's
// shape, a turnout with a pre-blade code is repaired once, the compound switches are built from
// the menu, all turnouts of sample/vsfdata/rozjazdy.vsf are repaired and the result reloads.
// rozjazdy.vsf is made by BuildTurnoutSample (with VARNOLET_WRITE_SAMPLE set the test writes it).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/Edfiles.h"
#include "editor/Feditor.h"
#include "editor/Frozjazd.h"
#include "editor/Turnouts.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// A hand-drawn turnout (26 m, code -27138) between two straights, a straight on a base for the
// crossing switch, and a double one-sided switch built at the end of another.
void BuildTurnoutSample(testing_support::StoreBuilder& b) {
  VsfRecord* before = b.Straight(P(-40, 0), P(0, 0));
  VsfRecord* t = b.Turnout(6, P(0, 0), 0.01, false);
  t->End2() = P(26, 0.5);
  (t + 1)->End2() = P(25.5, 2.5);
  (t + 1)->SetU32At(108, uint32_t(-27138));
  store::SetObjectText(t, "Zw_1");
  b.Join(before, 1, t, 0);
  VsfRecord* after = b.Straight(P(26, 0.5), P(60, 0.5));
  b.Join(t, 1, after, 0);
  VsfRecord* axis = b.DirectionLine(P(-10, 100), P(200, 100));
  VsfRecord* cross = b.Parallel(axis, 0, P(0, 100), P(20, 100));
  editor::BuildCrossingSwitch(cross);
  VsfRecord* axis2 = b.DirectionLine(P(-10, 200), P(200, 200));
  VsfRecord* single = b.Parallel(axis2, 0, P(0, 200), P(20, 200));
  editor::BuildOneSidedDoubleSwitch(single, 0);
}

using testing_support::Bytes;

class TurnoutWindow : public ::testing::Test {
 protected:
  TurnoutWindow() : cwd_(root_.path()), scope_(&asker_) {
    fs::copy(sample_, root_.path(), fs::copy_options::recursive);
    fs::remove(root_.path() / "vsfdata" / "vsfdata.dbf");
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "rozjazdy.vsf");
  }
  ~TurnoutWindow() override { ProgramIni.reset(); }

  VsfRecord* FirstTurnoutNamed(TFEditor& e, const std::string& name) {
    for (int s = 1; s < e.Store.SlotCount(); ++s) {
      VsfRecord* r = e.Store.SlotAt(s);
      if (store::IsTrackSwitch(r) && r->count == 2 && store::GetObjectText(r) == name) return r;
    }
    return nullptr;
  }

  fs::path sample_ = fs::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
};

}  // namespace

TEST(TurnoutSample, IsMadeByTheBuilderAndWritesBack) {
  const auto file = testing_support::SourceDir() / "sample" / "vsfdata" / "rozjazdy.vsf";
  store::BinManager made;
  testing_support::StoreBuilder b(made);
  BuildTurnoutSample(b);
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(made.SaveToFile(file));
  }
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(file), store::VsfLoad::Loaded);
  EXPECT_TRUE(Bytes(loaded) == Bytes(made)) << "sample/vsfdata/rozjazdy.vsf differs from the builder's store";
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir / "again.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(dir / "again.vsf") == testing_support::ReadFile(file));
}

TEST_F(TurnoutWindow, RepairOnceThenAllThenReload) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
  VsfRecord* t = FirstTurnoutNamed(*editor, "Zw_1");
  ASSERT_NE(t, nullptr);
  const int slotCount = editor->Store.SlotCount();
  editor->ShowSelection(t);
  editor->BuSwitchFixClick(nullptr);
  EXPECT_EQ(editor->Store.SlotCount(), slotCount + 1) << "a 1.248 m piece in front";
  VsfRecord* piece = store::NeighbourAtStart(t);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->length, store::RoundToInt(1.248 * 8192));
  EXPECT_EQ((t + 1)->I32At(108), -25890);
  editor->BuSwitchFixClick(nullptr);
  EXPECT_EQ(editor->Store.SlotCount(), slotCount + 1) << "a second repair adds nothing";

  editor->MmoSwitchFixAllClick();
  EXPECT_EQ(editor->Paint.ColourMode, 2);
  EXPECT_EQ(editor->ResultLine().rfind("Naprawione rozjazdy: ", 0), 0u) << editor->ResultLine();
  editor->MmoSwitchFixXClick();
  EXPECT_EQ(editor->windowTitle().left(18), "Poprawionych nazw:");
  const int32_t length = t->length;
  const store::StorePoint end2 = t->End2();
  const int slot = int(editor->Store.IdOfAddress(t) / store::kSlotBytes);
  editor->BuSaveClick();
  store::BinManager saved;
  ASSERT_EQ(saved.LoadFromFile(root_.path() / "vsfdata" / editor->FileName), store::VsfLoad::Loaded);
  VsfRecord* again = saved.SlotAt(slot);
  ASSERT_TRUE(store::IsTrackSwitch(again));
  EXPECT_EQ(again->length, length);
  EXPECT_EQ(again->End2(), end2);
  EXPECT_EQ(saved.SecondSlotOf(again)->I32At(108), -25890);
}

TEST_F(TurnoutWindow, MovedStartKeepsTheTemplateShape) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
  VsfRecord* t = FirstTurnoutNamed(*editor, "Zw_1");
  ASSERT_NE(t, nullptr);
  editor->ShowSelection(t);
  editor->BuSwitchFixClick(nullptr);
  const double main = store::PointDistance2D(t->End1(), t->End2());
  const double branch = store::PointDistance2D((t + 1)->End1(), (t + 1)->End2());
  const store::StorePoint start = t->End1();
  editor->View.ViewCentreX = start.x;
  editor->View.ViewCentreY = start.y;
  editor->SetZoom(6);
  editor->View.UpdateDrawCentre();
  editor->RaGrPointSet[1]->setChecked(true);  // "Point1 - P[0]"
  editor->BuPointSetClick();
  ASSERT_EQ(editor->PendingAction, 1);
  editor::ScreenPoint at = editor->View.WorldToScreen(start.x, start.y);
  at.x -= 8, at.y -= 8;
  editor->Image1MouseDown(0, at.x, at.y);
  editor->Image1MouseUp(0, at.x, at.y);
  ASSERT_NE(t->End1().x.Get(), start.x.Get());
  EXPECT_EQ((t + 1)->End1(), t->End1()) << "the branch start follows";
  EXPECT_NEAR(store::PointDistance2D(t->End1(), t->End2()), main, 2);
  EXPECT_NEAR(store::PointDistance2D((t + 1)->End1(), (t + 1)->End2()), branch, 2);
}

TEST_F(TurnoutWindow, CompoundSwitchesFromTheMenuAndTheTemplateWindow) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
  store::CurrentStoreScope scope;
  store::CurrentStore = &editor->Store;
  testing_support::StoreBuilder b(editor->Store);
  VsfRecord* axis = b.DirectionLine(P(-10, 300), P(200, 300));
  VsfRecord* sel = b.Parallel(axis, 0, P(0, 300), P(20, 300));
  editor->ShowSelection(sel);
  const int slotCount = editor->Store.SlotCount();
  editor->Rozjazdpodwjny190m1Click(0);
  EXPECT_GT(editor->Store.SlotCount(), slotCount);
  editor->ShowSelection(sel);
  editor->Rozjazdkrzyowy1Click();

  // The template window on a turnout, copying "Rz 190-1:9" and merging its ADD file back.
  VsfRecord* t = FirstTurnoutNamed(*editor, "Zw_1");
  ASSERT_NE(t, nullptr);
  editor->ShowSelection(t);
  editor->BuSwitchFixClick(nullptr);
  editor->SzablonyRozjazdowClick();
  ASSERT_NE(FRozjazd, nullptr);
  EXPECT_EQ(FRozjazd->ShownValue, -25890);
  FRozjazd->BuKopiujClick();
  FRozjazd->Button2Click();
  FRozjazd->EdNazwa->setText("Rz 190-1:9");
  FRozjazd->BuZapiszClick(false);
  FRozjazd->Button1Click();
  EXPECT_TRUE(fs::exists(root_.path() / "vsfdata" / "Rz_190-1_9.ADD"));
  const VsfRecord* copy = editor->Store.RecordAt(uint32_t(FRozjazd->ShownValue));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->points[3].x, 25222000);

  QAction merge(QString("Rz_190-1_9.ADD"));
  const int beforeMerge = editor->Store.SlotCount();
  editor->DodajPlikClick(&merge);
  EXPECT_GT(editor->Store.SlotCount(), beforeMerge) << editor->windowTitle().toStdString();
  editor->BuSaveClick();
  store::BinManager saved;
  ASSERT_EQ(saved.LoadFromFile(root_.path() / "vsfdata" / editor->FileName), store::VsfLoad::Loaded);
  int generated = 0;
  for (int s = 1; s < saved.SlotCount(); ++s) {
    VsfRecord* r = saved.SlotAt(s);
    if (r->Layer() == 0x77 && r->count == 2 && r->points[3].x == 25222000) ++generated;
  }
  EXPECT_EQ(generated, 2) << "the saved template and its merged copy";
  FRozjazd->close();
  delete FRozjazd;
  FRozjazd = nullptr;
}

// The repair of all switches ends with a line saying what it did, and on a store without switches
// that there is nothing to repair.
TEST_F(TurnoutWindow, RepairOfAllSaysWhatItDid) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
  editor->MmoSwitchFixAllClick();
  const std::string line = editor->ResultLine();
  ASSERT_EQ(line.rfind("Naprawione rozjazdy: ", 0), 0u) << line;
  EXPECT_NE(line.substr(21, 1), "0") << line;

  auto empty = std::make_unique<TFEditor>();
  ASSERT_TRUE(empty->OpenScenery("luki.vsf"));
  for (int s = 1; s < empty->Store.SlotCount(); ++s)
    ASSERT_FALSE(store::IsTrackSwitch(empty->Store.SlotAt(s)));
  empty->MmoSwitchFixAllClick();
  EXPECT_EQ(empty->ResultLine(), std::string("Napraw wszystkie rozjazdy: w magazynie nie ma rozjazdów"_cp));
}

// "Napraw rozjazd" either writes and says what it repaired, or writes nothing and says why: a
// turnout whose record is not whole (one slot) or that is the second half of "Rpj 190-1:9" is
// named with the reason and the store is not changed.
TEST_F(TurnoutWindow, RepairOfOneSaysWhatItDidOrWhyNot) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
  VsfRecord* t = FirstTurnoutNamed(*editor, "Zw_1");
  ASSERT_NE(t, nullptr);
  const std::string label =
      "Zw_1 (nr " + std::to_string(editor->Store.IdOfAddress(t) / store::kSlotBytes) + ")";
  editor->ShowSelection(t);
  editor->BuSwitchFixClick(nullptr);
  EXPECT_EQ(editor->ResultLine(), "Napraw rozjazd: naprawiono rozjazd " + label);
  EXPECT_TRUE(editor->StoreChanged());

  struct Damage {
    const char* name;
    std::function<void(VsfRecord*)> apply;
    std::string why;
  };
  const std::vector<Damage> damages = {
      {"one slot", [](VsfRecord* r) { r->count = 1; }, std::string("rekord zajmuje slotów: 1"_cp)},
      {"second half of Rpj", [](VsfRecord* r) { (r + 1)->word108 = uint32_t(-42009); },
       std::string("druga połowa rozjazdu Rpj 190-1:9"_cp)},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    auto damaged = std::make_unique<TFEditor>();
    ASSERT_TRUE(damaged->OpenScenery("rozjazdy.vsf"));
    t = FirstTurnoutNamed(*damaged, "Zw_1");
    ASSERT_NE(t, nullptr);
    d.apply(t);
    damaged->SavedFingerprint = editor::StoreFingerprint(damaged->Store);
    const std::string before = Bytes(damaged->Store);
    damaged->ShowSelection(t);
    damaged->BuSwitchFixClick(nullptr);
    EXPECT_TRUE(Bytes(damaged->Store) == before) << "nothing written";
    EXPECT_FALSE(damaged->StoreChanged());
    const std::string line = damaged->ResultLine();
    EXPECT_EQ(line.rfind("Napraw rozjazd: nie naprawiono - rozjazd " + label + ": " + d.why, 0), 0u) << line;
  }
}

// On a store without turnouts "Napraw wszystkie rozjazdy" changes nothing, though an arc in it is
// drawn off its radius and a track carries a group mark: the store is not offered as changed.
TEST_F(TurnoutWindow, RepairOfAllWithoutTurnoutsChangesNothing) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("luki.vsf"));
  VsfRecord* arc = nullptr;
  for (int s = 1; s < editor->Store.SlotCount() && !arc; ++s) {
    VsfRecord* r = editor->Store.SlotAt(s);
    if (store::IsTrack(r) && r->count >= 1 && ((r->kind & 3) == 2 || (r->kind & 3) == 3)) arc = r;
  }
  ASSERT_NE(arc, nullptr);
  arc->Control1().y = arc->Control1().y + M(0.5);
  store::SetRecordMark(arc, 2);
  editor->SavedFingerprint = editor::StoreFingerprint(editor->Store);
  const std::string before = Bytes(editor->Store);
  editor->MmoSwitchFixAllClick();
  EXPECT_TRUE(Bytes(editor->Store) == before);
  EXPECT_FALSE(editor->StoreChanged());
  EXPECT_EQ(editor->ResultLine(), std::string("Napraw wszystkie rozjazdy: w magazynie nie ma rozjazdów"_cp));
}

// "Napraw tylko nazwy krzyżowych" ends with a line in the window as the repair of all does: the
// names fixed, the turnouts repaired and those left; the title keeps the count of names. On a
// copy whose slot 21 hangs on a record 100 m off, "Napraw wszystkie rozjazdy" leaves slot 21
// where it was and names it.
TEST_F(TurnoutWindow, NameFixAndRepairOfAllSayWhatTheyDid) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
  editor->MmoSwitchFixXClick();
  const std::string line = editor->ResultLine();
  EXPECT_EQ(line.rfind("Napraw tylko nazwy krzyżowych: poprawionych nazw: 0; naprawione rozjazdy: "_cp, 0), 0u)
      << line;
  EXPECT_EQ(editor->windowTitle(), "Poprawionych nazw: 0");

  auto damaged = std::make_unique<TFEditor>();
  ASSERT_TRUE(damaged->OpenScenery("rozjazdy.vsf"));
  VsfRecord* track = damaged->Store.SlotAt(21);
  ASSERT_EQ(track->baseLink, 0u);
  track->baseLink = 4 * store::kSlotBytes;  // a straight some 100 m off
  const store::StorePoint start = track->End1();
  damaged->MmoSwitchFixAllClick();
  EXPECT_TRUE(damaged->Store.SlotAt(21)->End1() == start) << "slot 21 moved";
  const std::string all = damaged->ResultLine();
  EXPECT_NE(all.find("odcinki niedopasowane"), std::string::npos) << all;
  EXPECT_NE(all.find("(nr 21)"), std::string::npos) << all;
}

// A double switch built from the menu on a copy of the sample, then "Napraw tylko nazwy
// krzyżowych" and "Napraw wszystkie rozjazdy" in the window (the radius tool of the window at
// hand): no joint closed before either command is opened by it.
TEST_F(TurnoutWindow, NameFixAndRepairOfAllKeepTheJointsOfABuiltDoubleSwitch) {
  for (bool names : {true, false}) {
    SCOPED_TRACE(names ? "name fix" : "repair of all");
    auto editor = std::make_unique<TFEditor>();
    ASSERT_TRUE(editor->OpenScenery("rozjazdy.vsf"));
    {
      store::CurrentStoreScope scope;
      store::CurrentStore = &editor->Store;
      testing_support::StoreBuilder b(editor->Store);
      VsfRecord* axis = b.DirectionLine(P(-10, 300), P(200, 300));
      editor->ShowSelection(b.Parallel(axis, 0, P(0, 300), P(20, 300)));
    }
    editor->Rozjazdpodwjny190m1Click(0);
    std::vector<store::Joint> closed;
    for (const store::Joint& j : store::LinkedJoints(editor->Store))
      if (j.gap <= store::kTouchUnits) closed.push_back(j);
    ASSERT_GT(closed.size(), 10u);
    if (names)
      editor->MmoSwitchFixXClick();
    else
      editor->MmoSwitchFixAllClick();
    for (const store::Joint& j : closed) {
      const std::optional<double> gap = store::JointGap(editor->Store, j);
      if (gap) {
        EXPECT_LE(*gap, j.gap + store::kJointSlack) << store::DescribeJoint(editor->Store, j, *gap);
      }
    }
  }
}
