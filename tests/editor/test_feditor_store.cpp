// The editor window on a copy of the sample scenery: options and header bits kept in the file,
// the track-end file of a save, the comparison with an older version and an ADD merge.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <filesystem>

#include "editor/Feditor.h"
#include "launcher/Globals.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class EditorOnSample : public ::testing::Test {
 protected:
  EditorOnSample() : cwd_(root_.path()), scope_(&asker_) {
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    fs::create_directories(root_.path() / "vsfdata");
    fs::copy_file(testing_support::SourceDir() / "sample/vsfdata/przyklad.vsf",
                  root_.path() / "vsfdata/przyklad.vsf");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
  }
  ~EditorOnSample() override {
    window_.reset();
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
    std::copy(std::begin(options_), std::end(options_), std::begin(store::OptionWords));
  }
  TFEditor& Open() {
    window_ = std::make_unique<TFEditor>();
    window_->resize(900, 700);
    window_->show();
    QApplication::processEvents();
    return *window_;
  }
  QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
      if (a->menu())
        if (QAction* found = Item(a->menu(), text)) return found;
    }
    return nullptr;
  }
  uint32_t options_[4] = {store::OptionWords[0], store::OptionWords[1], store::OptionWords[2],
                          store::OptionWords[3]};
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
  std::unique_ptr<TFEditor> window_;
};

TEST_F(EditorOnSample, OptionsAndHeaderBitsComeBackWithTheSavedVersion) {
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "przyklad.vsf");
  QAction* unnamed = Item(w.Automaty, QString::fromUtf8("Nazwy: odcinki bez nazwy są dopuszczalne"));
  QAction* every10 = Item(w.Automaty, "Co 10m");
  ASSERT_TRUE(unnamed && every10);
  const bool was = unnamed->isChecked();
  unnamed->trigger();
  every10->trigger();
  w.mmZaokraglajKilometraz->trigger();
  const uint32_t word = store::OptionWords[0];
  EXPECT_EQ((word >> 16) & 7, 3u);
  EXPECT_EQ(bool(word & 0x400), !was);
  w.ZapiszdoVSF1->trigger();
  w.ZapiszdoVSF1->trigger();  // the same settings record again
  w.mmUnikalneWKomorce->trigger();
  EXPECT_TRUE(w.Store.Header()->configurationBits.Get() & 0x40000);
  w.BuSaveClick();
  const std::string saved = w.FileName;
  ASSERT_NE(saved, "przyklad.vsf");

  store::OptionWords[0] = store::kDefaultOptionWord0;
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  EXPECT_FALSE(w.mmUnikalneWKomorce->isChecked());
  ASSERT_TRUE(w.OpenScenery(saved));
  EXPECT_EQ(store::OptionWords[0], word);
  EXPECT_TRUE(w.mmUnikalneWKomorce->isChecked());
  EXPECT_TRUE(every10->isChecked());
  EXPECT_EQ(unnamed->isChecked(), !was);
  EXPECT_EQ(w.mmZaokraglajKilometraz->isChecked(), bool(word & 0x1000));
  int settings = 0;
  for (int n = 1; n < w.Store.SlotCount(); ++n)
    settings += w.Store.SlotAt(n)->count >= 1 && w.Store.SlotAt(n)->kind.Get() == 0x2002 &&
                w.Store.SlotAt(n)->value.Get() == 0;
  EXPECT_EQ(settings, 1);
}

TEST_F(EditorOnSample, SaveWritesTrackEndsAndCompareMarksTheMovedTrack) {
  TFEditor& w = Open();
  store::VsfRecord* track = nullptr;
  for (int n = 1; n < w.Store.SlotCount() && !track; ++n)
    if (store::VsfRecord* r = w.Store.SlotAt(n); r->count >= 1 && store::IsPathSegment(r)) track = r;
  ASSERT_TRUE(track);
  store::SetObjectText(track, "Szlak*1");
  track->points[3].y += 8192;
  w.BuSaveClick();
  const std::string csv = testing_support::ReadFile(root_.path() / "vsfdata/przyklad.csv");
  EXPECT_EQ(csv.rfind("T,", 0), 0u) << csv;
  EXPECT_NE(csv.find(",0,Szlak*1\r\n"), std::string::npos) << csv;

  w.ChooseCompareFile = [&](const std::string&) { return (root_.path() / "vsfdata/przyklad.vsf").string(); };
  w.mmPorownajClick();
  EXPECT_EQ(store::RecordMark(track), 2);
  EXPECT_EQ(w.windowTitle().toStdString().rfind("Zmienionych", 0), 0u);

  // A two-slot ADD file in the VSF folder appears in the menu and comes in once per click.
  std::string add(256, '\0');
  add[0] = 2;  // a turnout: two slots
  add[2] = 0x11;
  add[3] = 0x40;
  testing_support::WriteFile(root_.path() / "vsfdata/wzor.ADD", add);
  w.mmPlikClick();
  ASSERT_EQ(w.DodajPlikLista->actions().size(), 1);
  const int before = w.Store.SlotCount();
  w.DodajPlikClick(w.DodajPlikLista->actions().front());
  EXPECT_EQ(w.Store.SlotCount(), before + 2);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Dodano rekordów: 2, pominięto: 0"));
  w.BuSaveClick();
  const std::string again = w.FileName;
  store::BinManager copy;
  ASSERT_EQ(copy.LoadFromFile(root_.path() / "vsfdata" / again), store::VsfLoad::Loaded);
  ASSERT_TRUE(copy.SaveToFile(root_.path() / "copy.vsf"));
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "copy.vsf"),
            testing_support::ReadFile(root_.path() / "vsfdata" / again));
  store::CurrentStore = &w.Store;
}

}  // namespace
