// The selection panels, the points tab and the keys on a copy of the sample root, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <set>

#include "editor/Feditor.h"
#include "editor/Selection.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class SelectionWindow : public ::testing::Test {
 protected:
  SelectionWindow() {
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
    editor->AskOkCancel = [this](std::string_view text, std::string_view) {
      asked.push_back(std::string(text));
      return true;
    };
  }
  ~SelectionWindow() override {
    delete editor;
    ProgramIni.reset();
    store::OptionWords[0] = savedOptions;
    store::CurrentStore = nullptr;
  }

  // A click at a world point (store units).
  void ClickAt(int32_t x, int32_t y, uint32_t shift = 0) {
    editor->View.UpdateDrawCentre();
    const auto p = editor->View.WorldToScreen(x, y);
    editor->Image1MouseDown(shift, p.x, p.y);
    editor->Image1MouseUp(shift, p.x, p.y);
  }
  void ClickAt(const store::StorePoint& p) { ClickAt(p.x, p.y); }
  // The first live record of `kind`.
  VsfRecord* First(uint16_t kind, int skip = 0) {
    for (int i = 1; i < editor->Store.SlotCount(); ++i) {
      VsfRecord* r = editor->Store.SlotAt(i);
      if (r->count >= 1 && r->kind == kind && skip-- == 0) return r;
    }
    return nullptr;
  }
  std::string Caption() const { return plat::Cp1250FromQString(editor->windowTitle()); }
  void Key(char c) { editor->FormKeyPress(QChar(c)); }

  testing_support::ScratchDir root;
  testing_support::WorkingDir cwd{root.path()};
  plat::ScriptedAsker asker{plat::AskAnswer::Ok};
  plat::AskerScope askerScope{&asker};
  uint32_t savedOptions = 0;
  TFEditor* editor = nullptr;
  std::vector<std::string> asked;
};

TEST_F(SelectionWindow, PicksShowWhatTheyFound) {
  ASSERT_EQ(editor->FileName, "przyklad.vsf");
  store::CurrentStore = &editor->Store;
  editor->LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(10));
  editor->LiBoZoomClick();
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  editor->WarstwaClick(1);  // tracks
  ClickAt(straight->points[1]);
  EXPECT_EQ(editor->Paint.Selected, straight);
  EXPECT_EQ(Caption().rfind("Wybrany odcinek: ", 0), 0u) << Caption();
  EXPECT_NE(Caption().find(", długość: 100."_cp), std::string::npos) << Caption();
  EXPECT_EQ(editor->SelectedCurve, straight);
  EXPECT_GE(editor->CoBoPaths->currentIndex(), 0);  // the straight's gradeline is chosen
  EXPECT_TRUE(editor->mmProfilpionowy->isEnabled());

  // The turnout: its number controls are shown for a name without a number.
  VsfRecord* turnout = nullptr;
  for (int i = 1; i < editor->Store.SlotCount() && !turnout; ++i)
    if (store::IsTrackSwitch(editor->Store.SlotAt(i))) turnout = editor->Store.SlotAt(i);
  ASSERT_NE(turnout, nullptr);
  editor->View.ViewCentreX = turnout->points[1].x;
  editor->View.ViewCentreY = turnout->points[1].y;
  ClickAt(turnout->points[1]);
  EXPECT_EQ(editor->Paint.Selected, turnout);
  EXPECT_EQ(!editor->EdSwitch->isHidden(), editor::DescribeSelection(turnout).switchControls);

  // The signal: it becomes the point, its track the line, and the view centres on it.
  editor->WarstwaClick(3);  // signals
  VsfRecord* signal = First(0x9080);
  ASSERT_NE(signal, nullptr);
  editor->View.ViewCentreX = signal->points[1].x;
  editor->View.ViewCentreY = signal->points[1].y;
  ClickAt(signal->points[1].x + 100, signal->points[1].y);
  EXPECT_EQ(editor->Paint.SelectedPoint, signal);
  EXPECT_EQ(editor->Paint.Selected, straight);
  EXPECT_EQ(editor->View.ViewCentreX, signal->points[1].x);
  EXPECT_EQ(editor->View.ViewCentreY, signal->points[1].y);
  EXPECT_FALSE(editor->ImMini->pixmap().isNull());

  // An empty spot: no point, no line.
  ClickAt(signal->points[1].x + 8192 * 3000, signal->points[1].y);
  EXPECT_EQ(editor->Paint.SelectedPoint, nullptr);
  EXPECT_EQ(editor->Paint.Selected, nullptr);
  EXPECT_EQ(Caption(), "Nie wybrano toru");
}

TEST_F(SelectionWindow, PlacingKeysJumpsSearchAndSave) {
  store::CurrentStore = &editor->Store;
  const std::string before = testing_support::ReadFile(root.path() / "vsfdata/przyklad.vsf");
  editor->LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(10));
  editor->LiBoZoomClick();
  // "Przestaw" and a click place the pole.
  editor->WarstwaClick(4);  // traction
  VsfRecord* pole = First(0x8080);
  ASSERT_NE(pole, nullptr);
  ClickAt(pole->points[1]);
  ASSERT_EQ(editor->Paint.SelectedPoint, pole);
  editor->RaGrPosPrecision[1]->setChecked(true);  // "1cm"
  editor->Button9Click();
  EXPECT_EQ(editor->PendingAction, 6);
  const int32_t oldX = pole->points[1].x;
  ClickAt(oldX + 8192 * 5, pole->points[1].y);
  EXPECT_EQ(editor->PendingAction, 0);
  EXPECT_NE(pole->points[1].x, oldX);
  // Wiring and anchoring arm their actions.
  editor->BuWireNewClick();
  EXPECT_EQ(editor->PendingAction, 7);
  editor->PendingAction = 0;
  editor->BuKotwaSzukajClick();
  EXPECT_EQ(editor->PendingAction, 8);
  editor->PendingAction = 0;

  // A key pressed while a list has the focus is still the window's.
  {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
    QApplication::sendEvent(editor->LiBoZoom, &press);
    EXPECT_TRUE(editor->RaGrPointSet[2]->isChecked());
  }
  // "2", "+" on one parallel track, "1", "-" on the other: joined end to end.
  editor->WarstwaClick(1);
  // The two tracks hanging on the direction line.
  std::vector<VsfRecord*> based;
  for (int i = 1; i < editor->Store.SlotCount(); ++i)
    if (store::IsTrack(editor->Store.SlotAt(i)) && editor->Store.SlotAt(i)->baseLink >= 128)
      based.push_back(editor->Store.SlotAt(i));
  ASSERT_GE(based.size(), 2u);
  VsfRecord *one = based[0], *two = based[1];
  if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
  editor->ShowSelection(one);
  Key('2');
  EXPECT_TRUE(editor->RaGrPointSet[4]->isChecked());
  EXPECT_TRUE(editor->RaBuP2->isChecked());
  Key('+');
  EXPECT_TRUE(editor->BuSet->isEnabled());
  editor->ShowSelection(two);
  Key('1');
  Key('-');
  EXPECT_FALSE(editor->BuSet->isEnabled());
  EXPECT_EQ(store::NeighbourAtStart(two), one);
  // Used once: "-" again changes nothing and is swallowed.
  EXPECT_TRUE(editor->FormKeyPress(QChar('-')));
  // In an edit box the key is the box's.
  editor->EdSearch->setFocus();
  if (QApplication::focusWidget() == editor->EdSearch) {
    EXPECT_FALSE(editor->FormKeyPress(QChar('1')));
  }
  editor->EdSearch->clearFocus();

  // The WGS field jumps; a second number 0 does not.
  editor->EditWspWGS->setText("52.23456, 21.01234");
  editor->EditWspWGSChange();
  const int32_t jumpedX = editor->View.ViewCentreX;
  EXPECT_NEAR(jumpedX / 8192.0, 0, 3000);  // the sample's origin lies near Warsaw
  editor->EditWspWGS->setText("52.23456, 0");
  editor->EditWspWGSChange();
  EXPECT_EQ(editor->View.ViewCentreX, jumpedX);

  // ">slot" shows that record.
  const int slot = store::SlotOf(one);
  editor->EdSearch->setText(QString(">%1").arg(slot));
  editor->BuSearchClick();
  EXPECT_EQ(editor->Paint.Selected, one);
  EXPECT_EQ(editor->View.ViewCentreX, one->points[1].x);

  // Ctrl and the keypad's Subtract at the coarsest level change nothing.
  editor->SetZoom(editor::kZoomListBase);
  EXPECT_TRUE(editor->FormKeyUp(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier));
  EXPECT_EQ(editor->View.ZoomShift, editor::kZoomListBase);
  EXPECT_TRUE(editor->FormKeyUp(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier));
  EXPECT_EQ(editor->View.ZoomShift, editor::kZoomListBase - 1);

  // Saved and read back: the moved pole and the joined track differ, the rest as it was.
  editor->BuSaveClick();
  ASSERT_NE(editor->FileName, "przyklad.vsf");
  const std::string after = testing_support::ReadFile(root.path() / "vsfdata" / editor->FileName);
  // The save may append records of its own (its log and settings), never drop any.
  ASSERT_GE(after.size(), before.size());
  for (size_t i = before.size(); i < after.size(); i += 128)
    EXPECT_LT(uint8_t(after[i + 3]), 0x30)
        << "new slot " << i / 128 << " of kind " << int(uint8_t(after[i + 3]));
  std::set<int> changed;
  for (size_t i = 0; i < before.size(); i += 128)
    if (before.compare(i, 128, after, i, 128) != 0) changed.insert(int(i / 128));
  std::set<int> allowed = {0, store::SlotOf(pole), store::SlotOf(one), store::SlotOf(two)};
  for (int i = 1; i < editor->Store.SlotCount(); ++i)
    if (store::IsNameRecord(editor->Store.SlotAt(i)) || editor->Store.SlotAt(i)->Layer() < 0x10)
      allowed.insert(i);
  for (int s : changed) EXPECT_TRUE(allowed.count(s)) << "slot " << s;
  EXPECT_TRUE(changed.count(store::SlotOf(pole)));
  EXPECT_TRUE(changed.count(store::SlotOf(two)));
}

TEST_F(SelectionWindow, CatalogueThumbnailsDecodeOrCountAsMissing) {
  store::CurrentStore = &editor->Store;
  VsfRecord* signal = First(0x9080);
  ASSERT_NE(signal, nullptr);
  fs::create_directories(root.path() / "o-vk45/scenery/sem");
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(
      picture.save(QString::fromStdString((root.path() / "o-vk45/scenery/sem/good_.jpg").string()), "JPG"));
  testing_support::WriteFile(root.path() / "o-vk45/scenery/sem/bad_.jpg", "not a picture");
  editor->Paint.SelectedPoint = signal;
  editor->RaGrObiektuPodgl[0]->setChecked(true);
  for (auto [file, shown] :
       {std::pair{"sem/good.inc", true}, {"sem/bad.inc", false}, {"../sem/good.inc", false}}) {
    VsfRecord* name = editor->Store.Allocate(0x2090, 1, false);
    store::SetRecordText(name, file);
    signal->word84 = store::IdOfRecord(name);
    EXPECT_EQ(editor->ShowCatalogueThumbnail(), shown) << file;
  }
  // Without a picture the position preview is drawn instead.
  editor->ShowObjectPreview();
  EXPECT_FALSE(editor->ImMini->pixmap().isNull());
}

}  // namespace

// "Punkty liczenia wsyokości": a click beside the sample's loose points draws a yellow line to
// each point the height there is weighed from; without the tick nothing is drawn.
TEST_F(SelectionWindow, HeightPointsDrawYellowLinesToTheWeighedPoints) {
  store::CurrentStore = &editor->Store;
  std::vector<VsfRecord*> loose;
  for (int i = 1; i < editor->Store.SlotCount(); ++i) {
    VsfRecord* r = editor->Store.SlotAt(i);
    if (r->count >= 1 && (r->Layer() & 0xF8) == 0x10) loose.push_back(r);
  }
  ASSERT_FALSE(loose.empty());
  const store::StorePoint p = loose.front()->points[1];
  const int32_t cx = p.x + 30 * 8192, cy = p.y + 20 * 8192;
  editor->LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(10));
  editor->LiBoZoomClick();
  editor->View.ViewCentreX = cx;
  editor->View.ViewCentreY = cy;
  auto yellow = [this] {
    int n = 0;
    const QImage& image = editor->Image1->Picture;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == 0xFFFFFF00u;
    return n;
  };
  ASSERT_NE(editor->ChBoWysTest, nullptr);
  EXPECT_EQ(editor->ChBoWysTest->text(), plat::QStringFromCp1250("Punkty liczenia wsyokości"_cp));
  ClickAt(cx, cy);
  const int plain = yellow();
  editor->ChBoWysTest->setChecked(true);
  ClickAt(cx, cy);
  // At 30 and 20 m the point lies about 30 pixels away at this zoom: its line is that long.
  EXPECT_GE(yellow() - plain, 20);
  EXPECT_TRUE(editor->State.usedHeightPoints.empty()) << "the collector is let go";
  EXPECT_EQ(editor->State.usedHeightPointsCapacity, 0u);
}

// Setting the reference point of a cross section glued at a fixed chainage asks "Odkleić?" first:
// "Anuluj" leaves it glued and sets no point (the button stays ready); OK unglues it and the point
// setting starts.
TEST_F(SelectionWindow, UngluingACrossSectionAnsweredAnulujSetsNoPoint) {
  store::CurrentStore = &editor->Store;
  VsfRecord* section = editor->Store.Allocate(0x7201, 1, false);
  ASSERT_NE(section, nullptr);
  const VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  for (auto& p : section->points) p = straight->points[1];
  section->flags = uint8_t(section->flags | 0x40);
  store::OptionWords[0] &= ~0xC0u;  // ask before ungluing
  editor->Paint.Selected = section;
  editor->RaGrPointSet[2]->setChecked(true);  // "CVect1 - P[1]"
  editor->PendingAction = 0;
  editor->BuPointSet->setEnabled(true);
  const std::string bytes(reinterpret_cast<const char*>(section), 128);

  bool answer = false;
  editor->AskOkCancel = [this, &answer](std::string_view text, std::string_view) {
    asked.push_back(std::string(text));
    return answer;
  };
  editor->BuPointSetClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.back(), "Odkleić?"_cp);
  EXPECT_EQ(editor->PendingAction, 0);
  EXPECT_TRUE(editor->BuPointSet->isEnabled());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(section), 128), bytes);

  answer = true;
  editor->BuPointSetClick();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(section->flags & 0x40, 0);
  EXPECT_EQ(editor->PendingAction, 2);
  EXPECT_FALSE(editor->BuPointSet->isEnabled());
}
