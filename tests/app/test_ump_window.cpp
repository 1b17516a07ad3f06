// The tab "UMP_pcPL" on the sample root as a user meets it: the sample module's map text listed
// and imported into przyklad.vsf, the folders kept in the settings, the old "UMP-*" entries moved
// once, UMP.INI asked about before it is replaced, and no program fetched when cvs is missing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "editor/EditorSample.h"
#include "gis/Fgisdata.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "store/Texts.h"

namespace fs = std::filesystem;

namespace {

class UmpTab : public editor_test::EditorSampleTest {
 protected:
  UmpTab() {
    const fs::path sample = testing_support::SourceDir() / "sample" / "gisdata";
    fs::create_directories(root_ / "gisdata");
    fs::copy(sample / "UMP", root_ / "gisdata" / "UMP", fs::copy_options::recursive);
    fs::copy_file(sample / "UMP.INI", root_ / "gisdata" / "UMP.INI");
  }
  ~UmpTab() override { delete FGisData; }
  TFGisData& OpenWindow() {
    TFEditor& e = Open();
    for (QAction* a : e.menuBar()->findChildren<QAction*>())
      if (a->text() == plat::QStringFromCp1250("Dodawanie danych zewnętrznych"_cp)) a->trigger();
    QApplication::processEvents();
    EXPECT_NE(FGisData, nullptr);
    return *FGisData;
  }
  static void Choose(QListWidget* list, const char* text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    list->setCurrentItem(found[0]);
  }
  bool Told(std::string_view part) const {
    for (const auto& q : asker_.Questions())
      if (q.text.find(part) != std::string::npos) return true;
    return false;
  }
};

// The import with no file chosen, or no module chosen at all, says why and makes nothing.
TEST_F(UmpTab, ImportWithoutAChosenFileSaysWhy) {
  TFGisData& g = OpenWindow();
  store::BinManager& s = window_->Store;
  const int before = s.SlotCount();
  g.Button2->click();
  EXPECT_TRUE(Told("Nie wybrano pliku"));
  Choose(g.CheckListBox, "UMP-PL-Warszawa");
  const size_t asked = asker_.Questions().size();
  g.Button2->click();
  EXPECT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_TRUE(Told("Nie wybrano pliku"));
  EXPECT_EQ(s.SlotCount(), before);
}

TEST_F(UmpTab, SampleModuleIsListedAndImportedIntoTheSampleStore) {
  TFGisData& g = OpenWindow();
  EXPECT_EQ(g.EdiUmpHome->text(), "gisdata\\UMP");
  EXPECT_EQ(g.EdCvsPath->text(), "gisdata");
  EXPECT_EQ(g.CheckListBox->count(), 32);
  EXPECT_TRUE(g.ChBoWszystko->isChecked());
  // The cell code: three capital letters, "AAA" at first; its id follows every change.
  EXPECT_EQ(g.MaEdCellId->text(), "AAA");
  EXPECT_EQ(g.MaEdCellIdTag, 0);
  g.MaEdCellId->setText("bcd");
  EXPECT_EQ(g.MaEdCellId->text(), "BCD");
  EXPECT_EQ(g.MaEdCellIdTag, store::CellFile::IdFromCode("BCD"));
  Choose(g.CheckListBox, "UMP-PL-Warszawa");
  EXPECT_EQ(g.SourceFolder, "gisdata\\UMP\\UMP-PL-Warszawa\\src\\");
  ASSERT_EQ(g.LiBoFiles->count(), 1);
  EXPECT_EQ(g.LiBoFiles->item(0)->text(), "probna.txt");
  Choose(g.LiBoFiles, "probna.txt");

  store::BinManager& s = window_->Store;
  const int before = s.SlotCount();
  g.Button2->click();
  EXPECT_TRUE(Told("Utworzone odcinki: 8"));
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  std::vector<store::VsfRecord*> tracks, roads, rivers;
  for (int n = before; n < s.SlotCount(); ++n) {
    store::VsfRecord* r = s.SlotAt(n);
    if (r->Layer() == 0x40) tracks.push_back(r);
    if (r->Layer() == 0x50) roads.push_back(r);
    if (r->Layer() == 0x60) rivers.push_back(r);
  }
  ASSERT_EQ(tracks.size(), 4u);
  for (size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_EQ(store::GetCurveText(tracks[i]), "Linia_probna" + std::to_string(s.IdOfAddress(tracks[i]) / 128));
    if (i + 1 < tracks.size()) {
      EXPECT_EQ(tracks[i]->end2Link, s.IdOfAddress(tracks[i + 1]));
      EXPECT_EQ(tracks[i]->End2().x, tracks[i + 1]->End1().x);
    }
  }
  ASSERT_EQ(roads.size(), 2u);
  EXPECT_EQ(store::GetCurveText(roads[1]), "Droga_ekspresowa_S7_Warszawa_-_Gdansk");
  EXPECT_EQ(roads[0]->word108, roads[1]->word108);
  ASSERT_EQ(rivers.size(), 2u);
  EXPECT_EQ(store::GetCurveText(rivers[0]), "Rzeka_Probna");
  // The street type has no section yet: its template waits in UMP.INI.
  plat::IniFile ini(root_ / "gisdata" / "UMP.INI");
  EXPECT_EQ(ini.ReadString("POLYLINE.Type=0x6", "tracktype", ""), "?");

  // The list stays empty when files are not to be listed; the folder is still chosen.
  g.ChBoWypisz->setChecked(false);
  Choose(g.CheckListBox, "UMP-PL-Lodz");
  EXPECT_EQ(g.LiBoFiles->count(), 0);
  EXPECT_EQ(g.SourceFolder, "gisdata\\UMP\\UMP-PL-Lodz\\src\\");
}

TEST_F(UmpTab, FoldersComeFromTheSettingsAndOldEntriesMoveOnce) {
  ProgramIni->WriteString("GISDATA", "UMPHOME", "mapy");
  testing_support::WriteFile(root_ / "UMP-Kalisz" / "src" / "k.txt", "k");
  TFGisData& g = OpenWindow();
  EXPECT_EQ(g.EdiUmpHome->text(), "mapy");
  EXPECT_EQ(testing_support::ReadFile(root_ / "mapy" / "UMP-Kalisz" / "src" / "k.txt"), "k");
  EXPECT_FALSE(fs::exists(root_ / "UMP-Kalisz"));
  EXPECT_FALSE(ProgramIni->ValueExists("GISDATA", "CVS.EXE"));  // showing writes nothing

  g.EdiUmpHome->setText("mapy2");
  EXPECT_EQ(ProgramIni->ReadString("GISDATA", "UMPHOME", ""), "mapy2");
  testing_support::WriteFile(root_ / "UMP-Kielce" / "x.txt", "x");
  g.hide();
  g.ShowFor(&window_->Store);
  QApplication::processEvents();
  EXPECT_TRUE(fs::exists(root_ / "UMP-Kielce"));  // once in the window's life
}

TEST_F(UmpTab, SettingsFileIsAskedAboutAndNeverReplacedUnasked) {
  TFGisData& g = OpenWindow();
  Choose(g.CheckListBox, "UMP-PL-Warszawa");
  Choose(g.LiBoFiles, "probna.txt");
  const std::string settings = testing_support::ReadFile(root_ / "gisdata" / "UMP.INI");
  // Replacing it is asked first; Cancel keeps it, and the window says so.
  g.BuUmpIniGet->click();
  ASSERT_GE(asker_.Questions().size(), 2u);
  EXPECT_EQ(asker_.Questions()[asker_.Questions().size() - 2].caption, "Uwaga! Możliwość utraty zmian!"_cp);
  EXPECT_NE(asker_.Questions().back().text.find("anulowano"), std::string::npos) << asker_.Questions().back().text;
  EXPECT_EQ(testing_support::ReadFile(root_ / "gisdata" / "UMP.INI"), settings);

  // A week-old file offers a new one; the import goes on with the old one.
  fs::last_write_time(root_ / "gisdata" / "UMP.INI", fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  g.Button2->click();
  EXPECT_TRUE(Told("Pobrać UMP.INI"_cp));
  EXPECT_TRUE(Told("Utworzone odcinki: 8"));

  // A shift beyond its range, or junk, is refused naming the field; nothing is imported.
  const int slotCount = window_->Store.SlotCount();
  for (const char* junk : {"20000", "abc", "", "1e999", "nan", "6O", "2.5"}) {
    const size_t asked = asker_.Questions().size();
    g.EdRaiShift->setText(junk);
    g.Button2->click();
    ASSERT_GT(asker_.Questions().size(), asked) << junk;
    EXPECT_NE(asker_.Questions().back().text.find(
                  "Pole \"Przesunięcie toru [mm]\" przyjmuje liczbę całkowitą od -10000 do 10000"_cp),
              std::string::npos)
        << junk;
    EXPECT_EQ(window_->Store.SlotCount(), slotCount) << junk;
  }

  fs::remove(root_ / "gisdata" / "UMP.INI");
  g.EdRaiShift->setText("0");
  g.Button2->click();
  EXPECT_EQ(asker_.Questions().back().text, "Brak pliku UMP.INI");
  EXPECT_EQ(window_->Store.SlotCount(), slotCount);
}

TEST_F(UmpTab, MissingCvsIsLookedForAgainAndExplained) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  TFGisData& g = OpenWindow();
  EXPECT_FALSE(g.BuUmpCheckout->isEnabled());
  EXPECT_TRUE(g.BuCvsDownload->isEnabled());
  g.BuCvsDownload->click();
  EXPECT_TRUE(Told("apt install cvs"));
  EXPECT_FALSE(fs::exists(root_ / "download"));  // nothing fetched
  // A client in the configured folder is found.
  testing_support::WriteFile(root_ / "narzedzia" / "cvs", "#!/bin/sh\nexit 0\n");
  fs::permissions(root_ / "narzedzia" / "cvs", fs::perms::owner_all);
  g.EdCvsPath->setText("narzedzia");
  EXPECT_TRUE(g.BuUmpCheckout->isEnabled());
  EXPECT_FALSE(g.BuCvsDownload->isEnabled());
  EXPECT_EQ(ProgramIni->ReadString("GISDATA", "CVS.EXE", ""), "narzedzia");
  ::setenv("PATH", path.c_str(), 1);
}

// "Aktualizuj pliki UMP" with a client that writes into the module's folder by name, as cvs does:
// a module folder planted as a link out of the root is refused before the client runs, with the
// reason told; a module not yet there is checked out aside and moved into the map home.
TEST_F(UmpTab, TheCheckoutNeverWritesThroughALinkedModuleFolder) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  testing_support::WriteFile(root_ / "narzedzia" / "cvs",
                             "#!/bin/sh\n/bin/mkdir -p \"$4/src\" && /bin/echo mapa > \"$4/src/nowa.txt\"\n");
  fs::permissions(root_ / "narzedzia" / "cvs", fs::perms::owner_all);
  testing_support::ScratchDir outside;
  const fs::path home = root_ / "gisdata" / "UMP";
  fs::create_directory_symlink(outside.path(), home / "UMP-PL-Lodz");
  TFGisData& g = OpenWindow();
  g.EdCvsPath->setText("narzedzia");
  ASSERT_TRUE(g.BuUmpCheckout->isEnabled());
  Choose(g.CheckListBox, "UMP-PL-Lodz");
  g.BuUmpCheckout->click();
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_TRUE(Told("odnośnik prowadzi poza folder symulatora"_cp));

  Choose(g.CheckListBox, "UMP-PL-Opole");
  g.BuUmpCheckout->click();
  EXPECT_TRUE(Told("Pobrane albo zaktualizowane moduły UMP: 1"_cp)) << asker_.Questions().back().text;
  EXPECT_EQ(testing_support::ReadFile(home / "UMP-PL-Opole" / "src" / "nowa.txt"), "mapa\n");
  for (const auto& e : fs::directory_iterator(home))
    EXPECT_NE(e.path().filename().string().rfind(".varnolet", 0), 0u) << e.path();
  ::setenv("PATH", path.c_str(), 1);
}

// "Aktualizuj pliki UMP" with nothing to act on (no module chosen) says why and makes no folder: a
// map home not there yet stays not there.
TEST_F(UmpTab, ACheckoutWithNothingToDoMakesNoFolder) {
  TFGisData& g = OpenWindow();
  g.EdiUmpHome->setText("mapy-nowe");
  for (int i = 0; i < g.CheckListBox->count(); ++i) g.CheckListBox->item(i)->setCheckState(Qt::Unchecked);
  g.CheckListBox->setCurrentItem(nullptr);
  g.BuUmpCheckoutClick();
  EXPECT_TRUE(Told("Nie zaznaczono modułu"_cp));
  EXPECT_FALSE(fs::exists(root_ / "mapy-nowe"));
}

}  // namespace
