// The tab "Komórki" and the naming items in the editor window, offscreen, on a copy of the sample:
// przyklad.vsf with the sample's cell map gisdata\PUWG1992.DEF, its naming ranges
// gisdata\PUWG1992.CSV and the lists ikony.txt and nazwy.txt. A cell is chosen by code and by
// name, "komorki.txt" goes out and is refused coming back, codes and unique names are given,
// the range markers are made, the lists write back byte for byte, and the cut needs the lock
// taken off each time.
#include <gtest/gtest.h>

#include <QAction>
#include <QBoxLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <set>

#include "EditorSample.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Texts.h"
#include "support/TestSupport.h"
#include "support/WindowTexts.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class CellsWindow : public editor_test::EditorSampleTest {
 protected:
  CellsWindow() {
    const fs::path sample = testing_support::SourceDir() / "sample";
    fs::create_directories(root_.path() / "gisdata");
    for (const char* name : {"gisdata/PUWG1992.DEF", "gisdata/PUWG1992.CSV", "ikony.txt", "nazwy.txt"})
      fs::copy_file(sample / name, root_.path() / name);
  }
  std::string File(const std::string& name) { return testing_support::ReadFile(root_.path() / name); }
  std::string Caption(TFEditor& e) { return plat::Cp1250FromQString(e.windowTitle()); }
  int Layer(TFEditor& e, uint8_t layer) {
    int n = 0;
    e.Store.EachCountedSlot([&](VsfRecord* r) { n += r->Layer() == layer; });
    return n;
  }
};

TEST_F(CellsWindow, ACellIsChosenByCodeAndByName) {
  TFEditor& e = Open();
  ASSERT_TRUE(store::CurrentCellFile && store::CurrentCellFile->Loaded());
  bool tab = false;
  for (int i = 0; i < e.PageControl->count(); ++i) tab = tab || e.PageControl->tabText(i) == plat::QStringFromCp1250("Komórki"_cp);
  EXPECT_TRUE(tab);
  const int waw = store::CellFile::IdFromCode("WAW");
  const std::string name = store::CurrentCellFile->NameOfId(waw);
  ASSERT_FALSE(name.empty());

  e.MaEdCellId->setText("WAW");
  EXPECT_EQ(e.CellIdTag, waw * 4);
  EXPECT_EQ(plat::Cp1250FromQString(e.CoBoCellName->currentText()), name);

  e.MaEdCellId->setText("");
  EXPECT_EQ(e.CellIdTag, 0);
  e.CoBoCellNameDropDown();
  ASSERT_EQ(e.CoBoCellName->count(), 1);
  e.CoBoCellName->setCurrentIndex(0);
  e.CoBoCellNameChange(0);
  EXPECT_EQ(e.MaEdCellId->text(), "WAW");
  EXPECT_EQ(e.CellIdTag, waw * 4);

  // "Zmień" renames the cell and saves the map.
  e.CoBoCellName->setEditText("Nowa nazwa");
  e.Button19Click();
  store::CellFile saved;
  ASSERT_TRUE(saved.LoadFromFile("gisdata\\PUWG1992.DEF"));
  EXPECT_EQ(saved.NameOfId(waw), "Nowa nazwa");
}

TEST_F(CellsWindow, TheListGoesOutAndIsRefusedComingBack) {
  TFEditor& e = Open();
  e.EksportKomorekClick();
  const std::string list = File("gisdata/komorki.txt");
  const std::string name = store::CurrentCellFile->NameOfId(store::CellFile::IdFromCode("WAW"));
  EXPECT_NE(list.find("WAW,636485," + name + "\r\n"), std::string::npos);
  EXPECT_NE(list.find("WAW,638487," + name + "\r\n"), std::string::npos);
  // The sample map's squares: 15 round the sample stores, 2 round przyklad.scn's stations.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 17);
  EXPECT_EQ(list.substr(3, 1) + list.substr(10, 1), ",,");

  const std::string map = File("gisdata/PUWG1992.DEF");
  e.ImportKomorekClick();
  ASSERT_FALSE(asker_.Questions().empty());
  // The first square of the list is assigned already: nothing is read in.
  EXPECT_EQ(asker_.Questions().back().text,
            std::string("Komórka w "_cp) + list.substr(4, 6) + std::string(" jest już przypisana"_cp));
  EXPECT_EQ(File("gisdata/PUWG1992.DEF"), map);

  fs::remove(root_.path() / "gisdata/komorki.txt");
  e.ImportKomorekClick();
  EXPECT_EQ(asker_.Questions().back().text, "Brak pliku \"gisdata\\komorki.txt\"");
}

TEST_F(CellsWindow, CodesUniqueNamesAndRangesOnTheSample) {
  TFEditor& e = Open();
  // The sample's tracks are mostly unnamed: they get numbers, then the code of their cell.
  e.BuUniqueNamesClick(e.mmUnikalnenazwy);
  EXPECT_EQ(Caption(e), "Zmienionych nazw: 5");
  e.MmoCellCodesClick();
  std::set<std::string> names;
  bool unique = true;
  int prefixed = 0;
  e.Store.EachCountedSlot([&](VsfRecord* r) {
    if (!store::IsTrack(r) || (r->kind & 0x08)) return;
    const std::string n = store::GetCurveText(r);
    prefixed += n.starts_with("waw_");
    unique = unique && names.insert(plat::LowerCase1250(n)).second;
  });
  EXPECT_TRUE(unique);
  EXPECT_EQ(prefixed, 5);
  EXPECT_TRUE(names.count("waw_z1001"));
  EXPECT_TRUE(names.count("wjazd*a"));

  e.AktualizujNazewnictwoClick();
  EXPECT_EQ(Caption(e), "Zasięgów nazewnictwa dodano: 2, usunięto: 0"_cp);
  EXPECT_EQ(Layer(e, 0xA7), 2);
  e.AktualizujNazewnictwoClick();
  EXPECT_EQ(Caption(e), "Zasięgów nazewnictwa dodano: 2, usunięto: 2"_cp);
  EXPECT_EQ(Layer(e, 0xA7), 2);
}

TEST_F(CellsWindow, TheSampleListsWriteBackByteForByte) {
  TFEditor& e = Open();
  const std::string icons = File("ikony.txt"), names = File("nazwy.txt");
  e.Zapiszprzypisanieikonekdoplikuikonytxt1Click();
  e.PoprawnazwyW4zplikiemnazwytxt1Click();
  EXPECT_EQ(File("ikony.txt"), icons);
  EXPECT_EQ(File("nazwy.txt"), names);
  EXPECT_EQ(e.LiBoNieunikane->count(), 35);
  EXPECT_FALSE(e.LiBoNieunikane->isVisible());
}

TEST_F(CellsWindow, TheCutNeedsTheLockTakenOffEachTime) {
  TFEditor& e = Open();
  const int before = e.Store.SlotCount();
  int records = 0;
  e.Store.EachCountedSlot([&](VsfRecord*) { ++records; });
  e.MaEdCellId->setText("ABC");  // a cell with no square near the sample
  ASSERT_TRUE(e.ChBoDanger->isChecked());
  e.BuCellCutClick();
  int after = 0;
  e.Store.EachCountedSlot([&](VsfRecord*) { ++after; });
  EXPECT_EQ(after, records);

  e.ChBoDanger->setChecked(false);
  e.BuCellCutClick();
  EXPECT_TRUE(e.ChBoDanger->isChecked());
  int left = 0, placed = 0;
  e.Store.EachCountedSlot([&](VsfRecord* r) {
    ++left;
    placed += store::IsPathSegment(r) || store::IsPlacedObject(r);
  });
  EXPECT_LT(left, records);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(e.Store.SlotCount(), before);
}

}  // namespace

// On a 1024 x 600 screen with the sample store open, every caption of the side panels stands
// whole ("Blokuj niebezpieczne operacje" on "Komórki" among them) and every control can be
// reached, "Ustaw tekstury z pliku" with the other cell tools.
TEST_F(CellsWindow, EveryCaptionStandsWholeOnASmallScreen) {
  TFEditor& w = Open();
  EXPECT_EQ(testing_support::SmallScreenFaults(&w), std::vector<std::string>());
  auto* column = qobject_cast<QBoxLayout*>(w.TabKomorki->layout());
  ASSERT_NE(column, nullptr);
  ASSERT_NE(w.Button11, nullptr);
  EXPECT_LT(column->indexOf(w.Button11), column->count() - 1) << "above the stretch";
}
