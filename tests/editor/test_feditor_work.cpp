// The editor window as a user works in it: work copies while the map keeps being repainted,
// the zoom list and the file list following the files, the cell map following the open file
// (the export's cell map and the downloads through the web-service client: tests/app).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <filesystem>

#include <sys/stat.h>

#include "EditorAtWork.h"
#include "editor/Feditor.h"
#include "editor/Mapview.h"
#include "editor/Profileview.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storeopen.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::P;

namespace {

// The timer runs from the first repaint after the last write: repaints that keep coming while the
// user works do not put the work copy off.
TEST_F(EditorAtWork, WorkCopyComesWhileTheUserKeepsWorking) {
  TFEditor& w = Open();
  EXPECT_EQ(w.TimerAutoSave->interval(), 5 * 60 * 1000);
  w.TimerAutoSave->stop();
  w.TimerAutoSave->setInterval(300);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 15000 && WorkCopies() == 0) {  // 300 ms on a quiet machine
    w.Pan(1, 0);  // a repaint every 50 ms
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 50) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_GE(WorkCopies(), 1);
  EXPECT_EQ(w.FileName, "A.VSF");  // a work copy changes no file name
}

// Showing the window neither reopens the store the constructor opened (edits made meanwhile
// stay) nor misses a newer version of it.
TEST_F(EditorAtWork, ShowKeepsTheOpenStoreAndOffersANewerVersion) {
  WriteStore("A_1.VSF", 12);
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "A_1.VSF");
  TFEditor& w = Open(false);
  ASSERT_EQ(w.FileName, "A_1.VSF");
  store::VsfRecord* track = w.Store.SlotAt(1);
  track->points[0].x = 4242;
  w.resize(900, 700);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.Store.SlotAt(1)->points[0].x.Get(), 4242);
  EXPECT_EQ(w.FileName, "A_1.VSF");

  w.close();
  WriteStore("A_2.VSF", 10);
  fs::last_write_time(root_.path() / "vsfdata/A_2.VSF",
                      fs::last_write_time(root_.path() / "vsfdata/A_1.VSF") + std::chrono::hours(1));
  WriteStore("C.VSF", 10);
  asker_.Push(plat::AskAnswer::Ok);
  asker_.Push(plat::AskAnswer::No);  // the edit is left in a work copy
  w.show();
  QApplication::processEvents();
  ASSERT_GE(asker_.Questions().size(), 2u);
  EXPECT_EQ(asker_.Questions().end()[-2].caption, "Wykryto plik nowszy od wczytanego: A_2.VSF!");
  EXPECT_EQ(w.FileName, "A_2.VSF");
  // Files written while the window was closed are in the list.
  EXPECT_EQ(w.LiBoTeren->findItems("C.VSF", Qt::MatchFixedString).size(), 1);
  EXPECT_EQ(w.LiBoTeren->findItems("A_2.VSF", Qt::MatchFixedString).size(), 1);
}

// A file chosen in the list, or handed over by the launcher ("Edytor scenerii" on the store its
// export wrote, the window hidden), that has a newer copy of its family: the question comes before
// the chosen file is opened or noted in the settings, and once. "Tak" opens the newer copy, "Nie"
// the file chosen, "Anuluj" neither: the open store (with its edit), the list and the settings stay.
TEST_F(EditorAtWork, TheQuestionAboutANewerCopyComesBeforeAnythingIsOpened) {
  CopySampleCellMap();  // no question about a missing cell map
  WriteStore("C_1.VSF", 11);
  WriteStore("C_2.VSF", 10);
  fs::last_write_time(root_.path() / "vsfdata/C_2.VSF",
                      fs::last_write_time(root_.path() / "vsfdata/C_1.VSF") + std::chrono::hours(1));
  const struct {
    plat::AskAnswer answer;
    const char* opened;
    bool launcher;
  } cases[] = {{plat::AskAnswer::Cancel, "A.VSF", false}, {plat::AskAnswer::No, "C_1.VSF", false},
               {plat::AskAnswer::Yes, "C_2.VSF", false},  {plat::AskAnswer::Cancel, "A.VSF", true},
               {plat::AskAnswer::No, "C_1.VSF", true},    {plat::AskAnswer::Yes, "C_2.VSF", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.opened) + (c.launcher ? " from the launcher" : " from the list"));
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "A.VSF");
    TFEditor& w = Open(!c.launcher);
    ASSERT_EQ(w.FileName, "A.VSF");
    const std::string settings = testing_support::ReadFile(root_.path() / "VARNOLET.INI");
    const size_t asked = asker_.Questions().size();
    asker_.Push(c.answer);
    if (c.launcher) {
      EXPECT_EQ(w.ShowStore("C_1.VSF"), c.answer != plat::AskAnswer::Cancel);
      QApplication::processEvents();
      EXPECT_EQ(w.isVisible(), c.answer != plat::AskAnswer::Cancel);
      if (!w.isVisible()) w.show();  // (the list is checked below as the user would see it)
      QApplication::processEvents();
    } else {
      Choose(w, "C_1.VSF");
    }
    ASSERT_EQ(asker_.Questions().size(), asked + 1) << asker_.Questions().back().text;
    EXPECT_EQ(asker_.Questions().back().caption, "Wykryto plik nowszy od wczytanego: C_2.VSF!");
    EXPECT_EQ(asker_.Questions().back().buttons, plat::AskButtons::YesNoCancel);
    EXPECT_EQ(w.FileName, c.opened);
    ASSERT_NE(w.LiBoTeren->currentItem(), nullptr);
    EXPECT_EQ(w.LiBoTeren->currentItem()->text().toStdString(), c.opened);
    if (c.answer == plat::AskAnswer::Cancel)
      EXPECT_EQ(testing_support::ReadFile(root_.path() / "VARNOLET.INI"), settings);
    else
      EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", ""), c.opened);
  }
}

// Every way of opening another store asks first when the open one holds changes no save has seen:
// "Anuluj" keeps it, "Tak" saves the next version first, "Nie" leaves the changes in a work copy
// that the next start names. Looking at the map (a repaint counts work time) is no change.
TEST_F(EditorAtWork, AChangedStoreIsNotReplacedWithoutAQuestion) {
  WriteStore("A_1.VSF", 12);
  using Answer = plat::AskAnswer;
  const std::function<void(TFEditor&, Answer)> ways[] = {
      [this](TFEditor& w, Answer a) {
        asker_.Push(a);
        Choose(w, "B.VSF");
      },
      [this](TFEditor& w, Answer a) {
        asker_.Push(a);
        w.ShowStore("B.VSF");
      },
      [this](TFEditor& w, Answer a) {
        // A newer version of the open file is offered and taken.
        fs::copy_file(root_.path() / "vsfdata/B.VSF", root_.path() / "vsfdata/A.NEW.VSF",
                      fs::copy_options::overwrite_existing);
        fs::last_write_time(root_.path() / "vsfdata/A.NEW.VSF",
                            fs::last_write_time(root_.path() / "vsfdata/A.VSF") + std::chrono::hours(2));
        asker_.Push(Answer::Ok);
        asker_.Push(a);
        w.CheckNewerVersion();
      },
  };
  int way = 0;
  for (const auto& open : ways) {
    SCOPED_TRACE(way++);
    fs::remove(root_.path() / "vsfdata/A.NEW.VSF");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "A.VSF");
    TFEditor& w = Open();
    ASSERT_EQ(w.FileName, "A.VSF");
    const size_t asked = asker_.Questions().size();
    w.Pan(3, 0);  // only looking
    EXPECT_FALSE(w.StoreChanged());
    w.Store.SlotAt(1)->points[0].x = 4242;
    EXPECT_TRUE(w.StoreChanged());

    open(w, Answer::Cancel);
    EXPECT_EQ(w.FileName, "A.VSF");
    EXPECT_EQ(w.Store.SlotAt(1)->points[0].x.Get(), 4242);
    EXPECT_EQ(w.LiBoTeren->currentItem()->text(), "A.VSF");
    ASSERT_GT(asker_.Questions().size(), asked);
    EXPECT_NE(asker_.Questions().back().text.find("niezapisane zmiany"), std::string::npos);
    EXPECT_EQ(WorkCopies(), 0);

    open(w, Answer::No);
    EXPECT_NE(w.FileName, "A.VSF");
    ASSERT_EQ(WorkCopies(), 1);
    std::string copy;
    for (const auto& e : fs::directory_iterator(root_.path() / "vsfdata"))
      if (e.path().filename().string().front() == '$') copy = e.path().filename().string();
    store::BinManager kept;
    ASSERT_EQ(kept.LoadFromFile(root_.path() / "vsfdata" / copy), store::VsfLoad::Loaded);
    EXPECT_EQ(kept.SlotAt(1)->points[0].x.Get(), 4242);
    // The next start names the copy, once.
    const size_t before = asker_.Questions().size();
    Open(false);
    ASSERT_EQ(asker_.Questions().size(), before + 1);
    EXPECT_NE(asker_.Questions().back().text.find(copy), std::string::npos);
    EXPECT_NE(asker_.Questions().back().text.find("A.VSF"), std::string::npos);
    Open(false);
    EXPECT_EQ(asker_.Questions().size(), before + 1);
    fs::remove(root_.path() / "vsfdata" / copy);
  }

  // "Tak" saves the changes as the next version before the other file opens.
  fs::remove(root_.path() / "vsfdata/A.NEW.VSF");
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "A.VSF");
  TFEditor& w = Open();
  w.Store.SlotAt(1)->points[0].x = 777;
  asker_.Push(plat::AskAnswer::Yes);
  Choose(w, "B.VSF");
  EXPECT_EQ(w.FileName, "B.VSF");
  store::BinManager saved;
  ASSERT_EQ(saved.LoadFromFile(root_.path() / "vsfdata/A_2.VSF"), store::VsfLoad::Loaded);
  EXPECT_EQ(saved.SlotAt(1)->points[0].x.Get(), 777);
  // Opened or just saved, a store holds no changes.
  EXPECT_FALSE(w.StoreChanged());
}

// A store written meanwhile (sorted in above the open one) leaves the open file chosen at the row
// of the list where it was: the names under the pointer do not shift.
TEST_F(EditorAtWork, TheFileListKeepsTheOpenFileChosenInPlace) {
  for (int i = 0; i < 150; ++i) WriteStore("M" + std::to_string(100 + i) + ".VSF", 12);
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "M200.VSF");
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "M200.VSF");
  w.LiBoTeren->scrollToItem(w.LiBoTeren->currentItem(), QAbstractItemView::PositionAtCenter);
  QApplication::processEvents();
  ASSERT_GT(w.LiBoTeren->verticalScrollBar()->value(), 0);  // the list scrolls
  const int top = w.LiBoTeren->visualItemRect(w.LiBoTeren->currentItem()).top();
  WriteStore("C1.VSF", 12);
  WriteStore("C2.VSF", 12);
  w.FillFileList();
  QApplication::processEvents();
  ASSERT_NE(w.LiBoTeren->currentItem(), nullptr);
  EXPECT_EQ(w.LiBoTeren->currentItem()->text(), "M200.VSF");
  EXPECT_EQ(w.LiBoTeren->visualItemRect(w.LiBoTeren->currentItem()).top(), top);
}

// The zoom list shows the zoom of the file just opened, and a resize takes the zoom from it.
TEST_F(EditorAtWork, ZoomListFollowsTheOpenFileAndTheResize) {
  TFEditor& w = Open();
  EXPECT_EQ(w.View.ZoomShift, 12);
  Choose(w, "B.VSF");
  EXPECT_EQ(w.FileName, "B.VSF");
  EXPECT_EQ(w.View.ZoomShift, 9);
  EXPECT_EQ(w.LiBoZoom->currentRow(), 17 - 9);
  w.resize(800, 600);
  QApplication::processEvents();
  EXPECT_EQ(w.View.ZoomShift, 9);
  // A row chosen without a click is the zoom after the next resize.
  w.LiBoZoom->setCurrentRow(17 - 14);
  w.resize(850, 650);
  QApplication::processEvents();
  EXPECT_EQ(w.View.ZoomShift, 14);
}


TEST_F(EditorAtWork, ActivationWithAStaleFileListAppliesTheCellViewAgain) {
  CopySampleCellMap();
  TFEditor& w = Open();
  ASSERT_TRUE(w.ChBoCell->isChecked());
  // The map went while another window was active: the view no longer shows cells it lacks.
  fs::remove(root_.path() / "gisdata/PUWG1992.DEF");
  *store::CurrentCellFile = store::CellFile();
  w.FileListStale = true;
  w.FormActivate();
  EXPECT_FALSE(w.ChBoCell->isChecked());
  EXPECT_FALSE(w.ChBoCell->isEnabled());
}

// The export command names no file the dialog will not propose: the store's own target comes first.
TEST_F(EditorAtWork, TheExportCommandNamesNoFixedFile) {
  TFEditor& w = Open(false);
  int found = 0;
  for (QAction* menu : w.menuBar()->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->text().startsWith("Eksport scenerii do pliku")) {
          ++found;
          EXPECT_FALSE(a->text().contains("EXPORT.SCN")) << a->text().toStdString();
        }
  EXPECT_EQ(found, 1);
}

TEST_F(EditorAtWork, DangerousOperationsFollowTheLock) {
  TFEditor& w = Open();
  for (bool locked : {false, true, false}) {
    w.MmoBlokada->setChecked(locked);
    w.MmoBlokadaClick();
    // The cross-profile reset, the two terrain removals and the height lock have their tools and
    // follow the lock.
    for (size_t i : {0, 1, 2, 3}) {
      EXPECT_EQ(w.DangerousItems[i]->isEnabled(), !locked);
    }
  }
}

// What another face (the store's own opening) tells of the file.
std::string OpeningNoticeOf(const fs::path& file) {
  store::CurrentStoreScope scope;
  store::BinManager other;
  return store::OpenStoreFile(other, file).notice;
}

// A store file with the end link of its first track naming a slot far past the store.
std::string StoreWithATrackLinkPast(const fs::path& sound, int past) {
  store::CurrentStoreScope scope;
  store::BinManager s;
  if (s.LoadFromFile(sound) != store::VsfLoad::Loaded) return {};
  for (int i = 1; i < s.SlotCount(); ++i)
    if (store::VsfRecord* r = s.SlotAt(i); r && r->count > 0 && store::IsPathSegment(r)) {
      r->end1Link = uint32_t(s.SlotCount() + past) << 7;
      return s.SaveToBytes();
    }
  return {};
}

size_t TimesTold(const plat::ScriptedAsker& asker, const std::string& text, size_t from = 0) {
  size_t n = 0;
  for (size_t i = from; i < asker.Questions().size(); ++i)
    n += asker.Questions()[i].text.find(text) != std::string::npos;
  return n;
}

// A file that is no store, named by the settings at the start: its reason is told once (the
// window's construction and its showing are one opening), whatever stands under the name.
TEST_F(EditorAtWork, AStoreNotTakenAtTheStartIsToldOnce) {
  const fs::path folder = root_.path() / "vsfdata";
  testing_support::WriteFile(folder / "PUSTY.VSF", "");
  testing_support::WriteFile(folder / "OBCY.VSF", std::string(1000, 'x'));
  fs::create_directories(folder / "FOLDER.VSF");
  ASSERT_EQ(::mkfifo((folder / "FIFO.VSF").c_str(), 0600), 0);
  for (const char* name : {"PUSTY.VSF", "OBCY.VSF", "FOLDER.VSF", "FIFO.VSF"}) {
    SCOPED_TRACE(name);
    const std::string reason = OpeningNoticeOf(folder / name);
    ASSERT_FALSE(reason.empty());
    ProgramIni->WriteString("VSFDATA", "VSFDATA", name);
    const size_t asked = asker_.Questions().size();
    TFEditor& w = Open();
    EXPECT_EQ(TimesTold(asker_, reason, asked), 1u);
    EXPECT_EQ(w.Store.SlotCount(), 0);
  }
}

// A listed file that cannot be taken when chosen (gone since the list was filled, emptied): its
// reason is told once, and the list goes back to the store that stays open.
TEST_F(EditorAtWork, AListedFileNotTakenIsToldAndTheListShowsTheOpenStore) {
  const fs::path folder = root_.path() / "vsfdata";
  testing_support::WriteFile(folder / "PUSTY.VSF", std::string(300, '\0'));
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "A.VSF");
  testing_support::WriteFile(folder / "PUSTY.VSF", "");
  fs::remove(folder / "B.VSF");
  for (const char* name : {"B.VSF", "PUSTY.VSF"}) {
    SCOPED_TRACE(name);
    const std::string reason = OpeningNoticeOf(folder / name);
    const size_t asked = asker_.Questions().size();
    Choose(w, name);
    EXPECT_EQ(TimesTold(asker_, reason, asked), 1u);
    EXPECT_EQ(w.FileName, "A.VSF");
    EXPECT_GT(w.Store.SlotCount(), 1);
    ASSERT_NE(w.LiBoTeren->currentItem(), nullptr);
    EXPECT_EQ(w.LiBoTeren->currentItem()->text().toStdString(), "A.VSF");
  }
}

// A damaged store is told in the result line at each opening: at the start, chosen again after
// another file, and chosen again after the file was replaced on the disk by one damaged otherwise
// (the new notice, not the old one). No message box repeats it.
TEST_F(EditorAtWork, ADamagedStoreIsToldAtEachOpeningWithItsOwnNotice) {
  const fs::path folder = root_.path() / "vsfdata";
  testing_support::WriteFile(folder / "D.VSF", StoreWithATrackLinkPast(folder / "A.VSF", 5000));
  const std::string first = OpeningNoticeOf(folder / "D.VSF");
  ASSERT_FALSE(first.empty());
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "D.VSF");
  const size_t asked = asker_.Questions().size();
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "D.VSF");
  EXPECT_EQ(w.ResultLine(), first);
  EXPECT_EQ(TimesTold(asker_, first, asked), 0u);

  Choose(w, "B.VSF");
  EXPECT_EQ(w.ResultLine(), "");
  testing_support::WriteFile(folder / "D.VSF", StoreWithATrackLinkPast(folder / "A.VSF", 7000) + std::string(5, '\x7f'));
  const std::string second = OpeningNoticeOf(folder / "D.VSF");
  ASSERT_NE(second, first);
  Choose(w, "D.VSF");
  EXPECT_EQ(w.FileName, "D.VSF");
  EXPECT_EQ(w.ResultLine(), second);
}

}  // namespace

// The zoom rows of the map and of the profile: pixels per metre times the size of a pixel is one.
TEST(EditorZoomRows, EveryRowsTwoHalvesAgree) {
  auto metres = [](const std::string& unit) {
    return unit == "km" ? 1000.0 : unit == "m" ? 1.0 : unit == "cm" ? 0.01 : unit == "mm" ? 0.001 : 0.0;
  };
  ASSERT_EQ(editor::profile::ZoomTexts().size(), size_t(editor::kZoomLevels));
  for (int i = 0; i < editor::kZoomLevels; ++i) {
    const std::string row = editor::kZoomTexts[i];
    EXPECT_EQ(editor::profile::ZoomTexts()[size_t(i)], row);
    double perUnit = 0, size = 0;
    char unit[8] = {}, sizeUnit[8] = {};
    ASSERT_EQ(std::sscanf(row.c_str(), "%lfpx/%7[a-z] - %lf%7[a-z]", &perUnit, unit, &size, sizeUnit), 4) << row;
    EXPECT_NEAR(perUnit / metres(unit) * size * metres(sizeUnit), 1.0, 1e-9) << row;
  }
}

namespace {

// The export notes its store in the settings ("VSFDATA") before the launcher hands it over; the
// editor window made for the hand-over (EditorWindow() on the first "Edytor scenerii") opens that
// file in its constructor. The question about its newer copy still comes before the window shows
// it, and "Anuluj" leaves the window hidden (it once came from the showing, after the file was
// shown, and "Anuluj" left it shown).
TEST_F(EditorAtWork, TheQuestionComesBeforeAWindowMadeForTheHandOverShows) {
  CopySampleCellMap();
  WriteStore("C_1.VSF", 11);
  WriteStore("C_2.VSF", 10);
  fs::last_write_time(root_.path() / "vsfdata/C_2.VSF",
                      fs::last_write_time(root_.path() / "vsfdata/C_1.VSF") + std::chrono::hours(1));
  // (As the export leaves the settings.)
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "C_1.VSF");
  TFEditor& w = Open(false);
  const size_t asked = asker_.Questions().size();
  asker_.Push(plat::AskAnswer::Cancel);
  const bool shown = w.ShowStore("C_1.VSF");
  QApplication::processEvents();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_EQ(asker_.Questions().back().caption, "Wykryto plik nowszy od wczytanego: C_2.VSF!");
  EXPECT_FALSE(shown) << "\"Anuluj\" to the newer copy, yet the window shows " << w.FileName;
  EXPECT_FALSE(w.isVisible());
}

// The window hidden with changes in its store: "Tak" to the newer copy, then "Anuluj" to the
// unsaved work: nothing is opened, written or shown, and a later showing asks again.
TEST_F(EditorAtWork, CancelAfterTakingTheNewerCopyLeavesAll) {
  CopySampleCellMap();
  WriteStore("C_1.VSF", 11);
  WriteStore("C_2.VSF", 10);
  fs::last_write_time(root_.path() / "vsfdata/C_2.VSF",
                      fs::last_write_time(root_.path() / "vsfdata/C_1.VSF") + std::chrono::hours(1));
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "A.VSF");
  TFEditor& w = Open(false);
  ASSERT_EQ(w.FileName, "A.VSF");
  w.Store.SlotAt(1)->points[0].x = w.Store.SlotAt(1)->points[0].x.Get() + 1;
  ASSERT_TRUE(w.StoreChanged());
  const std::string settings = testing_support::ReadFile(root_.path() / "VARNOLET.INI");
  asker_.Push(plat::AskAnswer::Yes);
  asker_.Push(plat::AskAnswer::Cancel);
  EXPECT_FALSE(w.ShowStore("C_1.VSF"));
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.FileName, "A.VSF");
  EXPECT_TRUE(w.StoreChanged());
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "VARNOLET.INI"), settings);
  EXPECT_EQ(w.NewerOfferedFor, "");
}

}  // namespace
