// The editor window on a copy of the sample scenery: options and header bits kept in the file,
// the track-end file of a save, the comparison with an older version and an ADD merge.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <filesystem>

#include "EditorSample.h"
#include "editor/Feditor.h"
#include "editor/Fwarstwy.h"
#include "editor/Layerconfig.h"
#include "editor/Mapview.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The layer colours are one table for the whole test program, and opening a scenery or saving in
// the layer window changes it. The fixture copies the table when it is built and puts it back when
// it goes, so no test here leaves its colours to the next one.
class EditorOnSample : public editor_test::EditorSampleTest {
 protected:
  ~EditorOnSample() override {
    // A test that never opened the layer window may have a null pointer here, which delete
    // accepts.
    delete FWarstwy;
    std::memcpy(store::LayerColours, colours_, sizeof colours_);
  }
  // Searches depth first and compares the whole caption, so a menu entry is tested before the
  // entries of its own submenu and the first match wins. Null means no such caption: callers
  // assert on the result before they trigger it.
  QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
      if (a->menu())
        if (QAction* found = Item(a->menu(), text)) return found;
    }
    return nullptr;
  }
  int32_t colours_[2][256];
  // Members are initialised in the order they are declared, so this one must stay below colours_:
  // its initialiser fills that array, and the value true only gives the comma expression something
  // to store.
  bool coloursKept_ = (std::memcpy(colours_, store::LayerColours, sizeof colours_), true);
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
  // "Co 10m" is kept as the number 3 in the three bits from bit 16, which read as 0x30000 within
  // the word.
  EXPECT_EQ((word >> 16) & 7, 3u);
  EXPECT_EQ(bool(word & 0x400), !was);
  w.ZapiszdoVSF1->trigger();
  w.ZapiszdoVSF1->trigger();  // the same settings record again
  // This setting lives in the header's configuration bits, not in the option word, so it is
  // changed after the word was recorded and travels to the file by the save itself.
  w.mmUnikalneWKomorce->trigger();
  EXPECT_TRUE(w.Store.Header()->configurationBits.Get() & 0x40000);
  w.BuSaveClick();
  const std::string saved = w.FileName;
  ASSERT_NE(saved, "przyklad.vsf");

  // The option word is shared by the program and would still hold the chosen values. With the
  // default put back, a match after reopening can only come from the saved file.
  store::OptionWords[0] = store::kDefaultOptionWord0;
  // The original is opened in between to show that the save went to a new version and left the
  // header bit of the old file clear.
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  EXPECT_FALSE(w.mmUnikalneWKomorce->isChecked());
  ASSERT_TRUE(w.OpenScenery(saved));
  EXPECT_EQ(store::OptionWords[0], word);
  EXPECT_TRUE(w.mmUnikalneWKomorce->isChecked());
  EXPECT_TRUE(every10->isChecked());
  EXPECT_EQ(unnamed->isChecked(), !was);
  EXPECT_EQ(w.mmZaokraglajKilometraz->isChecked(), bool(word & 0x1000));
  // Recording the settings twice must reuse the first record. Slots with a count below 1 are
  // passed over before their kind is looked at.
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
  // rfind with position 0 can match only at the very start, so this is a prefix test: the file has
  // to begin with "T,".
  EXPECT_EQ(csv.rfind("T,", 0), 0u) << csv;
  EXPECT_NE(csv.find(",0,Szlak*1\r\n"), std::string::npos) << csv;

  // Stands in for the file dialog and names the original file, which lacks the shift made above,
  // so the track differs between the two versions.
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
  // The 256 bytes make two slots of 128, and both are added by one click.
  EXPECT_EQ(w.Store.SlotCount(), before + 2);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Dodano rekordów: 2, pominięto: 0"));
  // A lower-case ".add" is listed and merges as well: once its name got a second ".ADD".
  testing_support::WriteFile(root_.path() / "vsfdata/maly.add", add);
  w.mmPlikClick();
  w.DodajPlikListaClick();
  QAction* lower = nullptr;
  for (QAction* a : w.DodajPlikLista->actions())
    if (a->text() == "maly.add") lower = a;
  ASSERT_NE(lower, nullptr);
  w.DodajPlikClick(lower);
  // Two slots from each of the two files: before + 2 + 2.
  EXPECT_EQ(w.Store.SlotCount(), before + 4);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Dodano rekordów: 2, pominięto: 0"));
  w.BuSaveClick();
  const std::string again = w.FileName;
  // Loading the saved version and writing it out again must give the same bytes, so nothing the
  // editor stored is lost or reordered by a load.
  store::BinManager copy;
  ASSERT_EQ(copy.LoadFromFile(root_.path() / "vsfdata" / again), store::VsfLoad::Loaded);
  ASSERT_TRUE(copy.SaveToFile(root_.path() / "copy.vsf"));
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "copy.vsf"),
            testing_support::ReadFile(root_.path() / "vsfdata" / again));
  // The shared pointer names the window's store again before the local copy is destroyed at the
  // end of the test.
  store::CurrentStore = &w.Store;
}

// A user names and colours the tracks' first layer in the layer window, saves the file and finds
// both again in the saved version; the colour modes hide and give back the other layers.
TEST_F(EditorOnSample, LayerWindowAndColourModes) {
  TFEditor& w = Open();
  w.mmEdycja1Click();
  QApplication::processEvents();
  ASSERT_TRUE(FWarstwy && FWarstwy->isVisible());
  TFWarstwy& f = *FWarstwy;
  const QStringList counters = f.MeLiczniki1->toPlainText().split('\n');
  ASSERT_EQ(counters.size(), 16);
  EXPECT_GT(counters[4].toInt(), 0) << "the sample has tracks";
  EXPECT_TRUE(counters[0xD].isEmpty());

  f.LiBoWarswtwy->setCurrentRow(4);
  f.LiBoWarswtwyClick();
  ASSERT_EQ(f.LiBoWarswtwa->count(), 16);
  // Choosing a group is not enough to save: the button wakes only when a single layer is chosen in
  // the second list.
  EXPECT_FALSE(f.BuZapisz->isEnabled());
  EXPECT_TRUE(f.LiBoWarswtwa->item(0)->text().contains("km"))
      << f.LiBoWarswtwa->item(0)->text().toStdString();
  f.LiBoWarswtwa->setCurrentRow(0);
  f.LiBoWarswtwaClick();
  EXPECT_EQ(f.EdColor1->text().toStdString(), editor::ColourText(store::LayerColours[0][0x40]));
  ASSERT_TRUE(f.BuZapisz->isEnabled());
  f.EdNazwa->setText(QString::fromUtf8("Szlakowe główne"));
  f.EdColor1->setText("0x000000FF");
  f.EdColor2->setText("0x00FF0000");
  f.BuZapisz->click();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(store::LayerColours[0][0x40], 0xFF);
  EXPECT_TRUE(f.LiBoWarswtwa->item(0)->text().startsWith(QString::fromUtf8("0x40 Szlakowe główne")));

  // "Kolory wg prędkości (*)" shows tracks alone; "Kolory grup" gives the view back.
  w.WarstwaClick(1);
  const uint32_t view = w.Paint.VisibleLayers;
  // The view must differ from tracks alone, or its return further down would prove nothing.
  ASSERT_NE(view, 2u);
  QAction* speed = Item(w.Kolorowanie, QString::fromUtf8("Kolory wg prędkości (*)"));
  QAction* groups = Item(w.Kolorowanie, "Kolory grup");
  ASSERT_TRUE(speed && groups);
  EXPECT_TRUE(Item(w.Kolorowanie, QString::fromUtf8("Kolory wybrane dla warstw"))->isChecked());
  // Triggered twice on purpose: the second time only tracks are visible, and if that were
  // remembered as the view to restore, "Kolory grup" would give back 2 instead of the user's
  // layers.
  speed->trigger();
  speed->trigger();
  EXPECT_EQ(w.Paint.ColourMode, 4);
  EXPECT_EQ(w.Paint.VisibleLayers, 2u);
  groups->trigger();
  EXPECT_TRUE(groups->isChecked());
  EXPECT_TRUE(w.Paint.GroupColouring);
  EXPECT_EQ(w.Paint.VisibleLayers, view);
  w.mmUkryjOproczTorow->trigger();
  EXPECT_TRUE(w.mmUkryjOproczTorow->isChecked()) << "a click does not change the rule";

  w.BuSaveClick();
  const std::string saved = w.FileName;
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  // Opening the original has to replace the colour in the shared table, so the 0xFF found after
  // the next opening is read from the saved file.
  EXPECT_NE(store::LayerColours[0][0x40], 0xFF);
  ASSERT_TRUE(w.OpenScenery(saved));
  EXPECT_EQ(store::LayerColours[0][0x40], 0xFF);
  EXPECT_EQ(store::LayerColours[1][0x40], 0xFF0000);
  store::CurrentStore = &w.Store;
  ASSERT_NE(editor::FindColourRecord(w.Store, 0x40), nullptr);
  // Record texts are kept in code page 1250, so the expected name is converted before the
  // comparison.
  EXPECT_EQ(store::GetObjectText(editor::FindColourRecord(w.Store, 0x40)),
            plat::Cp1250FromQString(QString::fromUtf8("Szlakowe główne")));
  ASSERT_TRUE(w.Store.SaveToFile(root_.path() / "copy.vsf"));
  store::BinManager copy;
  ASSERT_EQ(copy.LoadFromFile(root_.path() / "vsfdata" / saved), store::VsfLoad::Loaded);
  ASSERT_TRUE(copy.SaveToFile(root_.path() / "copy2.vsf"));
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "copy2.vsf"),
            testing_support::ReadFile(root_.path() / "vsfdata" / saved));
}

// Moving the end of the sample's direction line behind its other end asks first; Cancel leaves
// the line as it was. With "Kierunkowa: przeliczaj po przesunięciu" the tracks on it go along.
TEST_F(EditorOnSample, DirectionLineEndAsksBeforeItTurnsRound) {
  TFEditor& w = Open();
  w.WarstwaClick(0);
  store::VsfRecord* line = nullptr;
  for (int n = 1; n < w.Store.SlotCount() && !line; ++n)
    if (store::VsfRecord* r = w.Store.SlotAt(n); r->count >= 1 && r->Layer() == 0x70) line = r;
  ASSERT_TRUE(line);
  // Bit 0x20 makes the tracks follow the line. It is cleared for the first moves and set again for
  // the last one.
  store::OptionWords[0] = (store::OptionWords[0] | 0x10u) & ~0x20u;
  w.ShowSelection(line);
  w.View.ViewCentreX = line->points[0].x;
  w.View.ViewCentreY = line->points[0].y;
  w.SetZoom(10);
  w.View.UpdateDrawCentre();
  // A copy by value, taken before any move, so it still holds the old end when the line has
  // changed.
  const store::StorePoint end2 = line->End2();
  // Arms the move of the second end, then presses and releases at the same screen point. The click
  // goes through the view's transform, so the view must be centred and zoomed first.
  auto moveEnd2To = [&](int32_t x, int32_t y) {
    w.RaGrPointSet[4]->setChecked(true);
    w.BuPointSetClick();
    EXPECT_EQ(w.PendingAction, 4);
    const editor::ScreenPoint at = w.View.WorldToScreen(x, y);
    w.Image1MouseDown(0, at.x, at.y);
    w.Image1MouseUp(0, at.x, at.y);
  };
  const int32_t behind = line->End1().x.Get() - 100 * 8192;
  moveEnd2To(behind, end2.y.Get());
  // No answer was pushed, and the question left unanswered counts as Cancel.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text, "Na pewno odwrócić kierunkową?"_cp);
  EXPECT_EQ(line->End2().x.Get(), end2.x.Get()) << "Cancel changes nothing";
  EXPECT_EQ(w.PendingAction, 0);

  // The new end lies behind the other one and also closer to it, so two questions follow: turning
  // round, then shortening. With the cancelled one that makes three.
  asker_.Push(plat::AskAnswer::Ok);
  asker_.Push(plat::AskAnswer::Ok);
  moveEnd2To(behind, end2.y.Get());
  ASSERT_EQ(asker_.Questions().size(), 3u);
  EXPECT_EQ(asker_.Questions()[2].text, "Na pewno skrócić kierunkową?"_cp);
  EXPECT_LT(line->End2().x.Get(), line->End1().x.Get());

  // Lengthened on its new side with the tracks following: nothing to ask, group colours show
  // the tracks that went along.
  store::OptionWords[0] |= 0x20u;
  // From 100 to 300 steps of 8192 on the same side, the line neither turns nor shortens.
  const int32_t further = line->End1().x.Get() - 300 * 8192;
  moveEnd2To(further, end2.y.Get());
  EXPECT_EQ(asker_.Questions().size(), 3u);
  // The tolerance is 4096, half of one 8192 step, because the target passes through screen
  // coordinates and comes back rounded.
  EXPECT_NEAR(double(line->End2().x.Get()), double(further), 4 << 10);
  EXPECT_TRUE(w.Paint.GroupColouring);
}

}  // namespace
