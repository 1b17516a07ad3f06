// The profile window on a copy of the sample root, offscreen: opened from the editor on the
// sample's gradeline, zoomed, dragged, a cross section picked and its properties shown, the
// gradeline compared with the sample's profile table and break heights imported, the store saved
// and read back. The sample's profile table is made here too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/Dbf.h"
#include "editor/Feditor.h"
#include "editor/Fprofile.h"
#include "editor/Fproper.h"
#include "editor/Profileimport.h"
#include "editor/Profileview.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
namespace pv = editor::profile;
using store::VsfRecord;
using testing_support::M;

namespace {

class ProfileWindow : public ::testing::Test {
 protected:
  ProfileWindow() {
    fs::copy(fs::absolute(testing_support::SourceDir() / "sample"), root.path(), fs::copy_options::recursive);
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
    editor = new TFEditor();
    editor->resize(1000, 700);
    editor->show();
    QApplication::processEvents();
    store::CurrentStore = &editor->Store;
  }
  ~ProfileWindow() override {
    delete FProfile;
    delete FProper;  // the property window keeps its pointer
    FProper = nullptr;
    delete editor;
    ProgramIni.reset();
    store::CurrentStore = nullptr;
    store::RepaintNeeded = false;
  }
  std::vector<VsfRecord*> OfLayer(int layer) {
    std::vector<VsfRecord*> out;
    for (int i = 1; i < editor->Store.SlotCount(); ++i)
      if (VsfRecord* r = editor->Store.SlotAt(i); r->count >= 1 && r->Layer() == layer) out.push_back(r);
    return out;
  }
  // The sample's main gradeline ("LK61_1") and its cross sections, in chainage order.
  std::vector<VsfRecord*> Grade() {
    std::vector<VsfRecord*> out;
    for (VsfRecord* r : OfLayer(0x71))
      if (store::GetObjectName(r) == "LK61_1")
        for (VsfRecord* g = r; g && store::IsLevelLine(g) && out.size() < 10; g = store::NeighbourAtEnd(g))
          out.push_back(g);
    return out;
  }
  std::vector<VsfRecord*> Sections() {
    std::vector<VsfRecord*> out, grade = Grade();
    for (VsfRecord* r : OfLayer(0x72))
      if (std::find(grade.begin(), grade.end(), store::NameRecordOf(r)) != grade.end()) out.push_back(r);
    std::sort(out.begin(), out.end(), [](VsfRecord* a, VsfRecord* b) { return a->value < b->value; });
    return out;
  }
  static std::string Title(QWidget* w) { return plat::Cp1250FromQString(w->windowTitle()); }

  testing_support::ScratchDir root;
  testing_support::WorkingDir cwd{root.path()};
  plat::ScriptedAsker asker{plat::AskAnswer::Ok};
  plat::AskerScope askerScope{&asker};
  TFEditor* editor = nullptr;
};

}  // namespace

TEST_F(ProfileWindow, TheObjectMenuOpensTheProfileOfTheChosenGradeline) {
  // "Obiekt" > "Pokaż profil pionowy" was enabled with a gradeline chosen and did nothing.
  const std::vector<VsfRecord*> grade = Grade();
  ASSERT_FALSE(grade.empty());
  editor->ShowSelection(grade[0]);
  ASSERT_TRUE(editor->mmProfilpionowy->isEnabled());
  editor->mmProfilpionowy->trigger();
  ASSERT_NE(FProfile, nullptr);
  EXPECT_TRUE(FProfile->isVisible());
  EXPECT_EQ(FProfile->View().selected, grade[0]);
}

TEST_F(ProfileWindow, BrowsesComparesAndImportsOnTheSample) {
  const std::vector<VsfRecord*> grade = Grade(), sections = Sections();
  ASSERT_EQ(grade.size(), 2u);
  ASSERT_EQ(sections.size(), 3u);
  editor->ShowSelection(grade[0]);
  ASSERT_GE(editor->CoBoPaths->currentIndex(), 0);
  editor->BuProfileClick(nullptr);
  ASSERT_NE(FProfile, nullptr);
  TFProfile& p = *FProfile;
  p.resize(1000, 640);
  QApplication::processEvents();
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(Title(&p), "Edytor profilu podłużnego"_cp);
  for (VsfRecord* r : sections) EXPECT_TRUE(r->flags & 8);
  EXPECT_EQ(p.View().baseHeight, M(90));  // 15 m below 100 m, to whole 10 m
  EXPECT_EQ(p.View().origin, 0);

  // Zoom from the list and by the wheel; a drag moves the view.
  p.LiBoZoom->setCurrentRow(pv::kCoarsestZoom - 9);
  p.LiBoZoomClick();
  EXPECT_EQ(p.View().zx, 9);
  p.FormMouseWheel(120, false, false, p.View().centreX, p.View().centreY);
  EXPECT_EQ(p.View().zx, 8);
  EXPECT_EQ(p.LiBoZoom->currentRow(), pv::kCoarsestZoom - 8);
  const int32_t x0 = p.View().viewX;
  p.Image1MouseDown(100, 100);
  p.Image1MouseMove(140, 100, true);
  p.Image1MouseUp(140, 100);
  EXPECT_EQ(p.View().viewX, x0 - 40 * p.View().hx);

  // A click on the middle cross section picks it for the editor and the property window.
  const int sx = p.View().ToScreen(p.View().WorldX(sections[1]->value), 0).x;
  p.Image1MouseDown(sx, 50);
  p.Image1MouseUp(sx, 50);
  EXPECT_EQ(p.View().selected, sections[1]);
  EXPECT_EQ(Title(&p).rfind("Wybrany odcinek: 50"_cp, 0), 0u) << Title(&p);
  EXPECT_EQ(editor->State.LocateTarget, sections[1]);
  EXPECT_TRUE(editor->State.LocatePending);
  p.BuProperClick();
  ASSERT_NE(FProper, nullptr);
  EXPECT_EQ(FProper->ShownRecord, sections[1]);
  // A click beyond the last one selects nothing.
  const int beyond = p.View().ToScreen(p.View().WorldX(sections[2]->value), 0).x + 5;
  p.Image1MouseDown(beyond, 50);
  p.Image1MouseUp(beyond, 50);
  EXPECT_EQ(Title(&p), "Nie wybrano poprzeczki");
  EXPECT_EQ(editor->State.LocateTarget, nullptr);
  p.Image1MouseDown(sx, 50);
  p.Image1MouseUp(sx, 50);

  // The sample's profile table: the line is offered and preselected by the gradeline's name.
  p.PageControl1->setCurrentWidget(p.TaShPlik);
  p.BuPlikOtwClick();
  ASSERT_GE(p.CoBoPlikLinia->findText("LK61"), 0);
  EXPECT_EQ(p.CoBoPlikLinia->currentText(), "LK61");
  EXPECT_EQ(p.CoBoNiweleta->currentText(), "LK61_1");
  EXPECT_FALSE(p.CoBoPlik->isEnabled());
  EXPECT_TRUE(p.BuPlikPorown->isEnabled());
  p.EdWysokosc->setText("100");
  p.BuPlikPorownClick();
  ASSERT_EQ(p.LiBoPlikOdDo->count(), 3);
  EXPECT_EQ(p.MemoCSV->toPlainText(), "0,100\n0.05,101\n0.1,100");
  EXPECT_EQ(plat::Cp1250FromQString(p.LiBoPlikOdDo->item(0)->text()), "0\t100\t100\t0\t0.05\t1\t20‰\t"_cp);
  p.LiBoPlikOdDo->setCurrentRow(1);
  p.LiBoPlikOdDoClick();
  EXPECT_EQ(p.EdKmOd->text(), "0.05");
  EXPECT_EQ(p.EdKmDo->text(), "0.1");

  // Break heights from the CSV page: the break at 50 m set, one added at 75 m.
  std::vector<std::array<unsigned char, 128>> kept;
  for (VsfRecord* s : sections) kept.push_back(*reinterpret_cast<std::array<unsigned char, 128>*>(s));
  const int before = editor->Store.SlotCount();
  p.MemoCSV->setPlainText("0.05;101.2\n0.075;100.6\n0.1;100\nuwagi");
  p.Button15Click();
  EXPECT_EQ(Title(&p), "Dodane: 1, zmienione: 1, bez zmian: 1");
  ASSERT_EQ(editor->Store.SlotCount(), before + 1);
  VsfRecord* added = editor->Store.SlotAt(before);
  EXPECT_EQ(added->kind, 0x72A0);
  EXPECT_EQ(added->flags, 0x48);
  EXPECT_EQ(added->value, 75000);
  EXPECT_EQ(added->Control2().z, M(100.6));
  EXPECT_EQ(added->nameLink, sections[2]->nameLink);
  EXPECT_EQ(added->U16At(72), 1000);
  EXPECT_EQ(store::NeighbourAtStart(added), sections[1]);
  EXPECT_EQ(store::NeighbourAtEnd(added), sections[2]);
  EXPECT_EQ(sections[1]->Control2().z, M(101.2));
  // Field by field: the break changed only its height and flags and its end-2 link; the others
  // only their flags (the profile's mark) and, for the one behind the new break, its end-1 link.
  for (size_t i = 0; i < sections.size(); ++i) {
    const unsigned char* was = kept[i].data();
    const unsigned char* now = sections[i]->Bytes();
    for (int o = 0; o < 128; ++o) {
      const bool may = o == 1 || (i == 1 && (o >= 52 && o < 56)) || (i == 1 && o >= 16 && o < 20) ||
                       (i == 2 && o >= 12 && o < 16);
      if (!may) {
        EXPECT_EQ(was[o], now[o]) << "section " << i << " byte " << o;
      }
    }
  }
  // Saved and read back unchanged.
  ASSERT_TRUE(editor->Store.SaveToFile(root.path() / "vsfdata" / "profil.vsf"));
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(root.path() / "vsfdata" / "profil.vsf"), store::VsfLoad::Loaded);
  ASSERT_EQ(again.SlotCount(), editor->Store.SlotCount());
  for (int n = 0; n < again.SlotCount(); ++n)
    EXPECT_EQ(std::memcmp(again.SlotAt(n), editor->Store.SlotAt(n), 128), 0) << n;
  store::CurrentStore = &editor->Store;

  // The other format is refused; "Wczytaj dane CSV" reads neither.
  p.CoBoFormat->setCurrentIndex(0);
  p.Button15Click();
  p.Button16Click();
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_EQ(asker.Questions()[0].text, "Format nie obsługiwany!"_cp);
  EXPECT_EQ(editor->Store.SlotCount(), before + 1);

  // "Łuki niebieskim" and closing.
  p.ChBoArchBlue->setChecked(true);
  p.ChBoArchBlueClick();
  EXPECT_EQ(p.View().trackColour, pv::kBlue);
  editor->FileListStale = false;
  p.close();
  EXPECT_TRUE(p.View().samples.empty());
  EXPECT_TRUE(editor->FileListStale);
}

TEST_F(ProfileWindow, TheTableIsCreatedAndFetchedInTheGisFolderOnly) {
  editor->ShowSelection(Grade()[0]);
  editor->BuProfileClick(nullptr);
  TFProfile& p = *FProfile;
  fs::remove(root.path() / "gisdata" / "PL-PLK.DBF");
  p.Button12Click();
  EXPECT_TRUE(fs::exists(root.path() / "gisdata" / "PL-PLK.DBF"));
  p.CoBoPlik->setEditText("..\\VK45.INI");
  EXPECT_EQ(p.TablePath(), "");
  p.Button12Click();
  p.BuPlikOtwClick();
  EXPECT_EQ(p.CoBoPlikLinia->count(), 0);
  EXPECT_TRUE(p.CoBoPlik->isEnabled());
  int fetched = 0;
  p.Download = [&](std::string* why) {
    *why = "Serwer odmówił połączenia."_cp;
    return ++fetched > 1;
  };
  {
    // Either way the button ends with a word: what arrived, or why nothing did.
    plat::ScriptedAsker asker;
    plat::AskerScope scope(&asker);
    p.Button17Click();
    ASSERT_EQ(asker.Questions().size(), 1u);
    EXPECT_EQ(asker.Questions().back().text, "Nie pobrano tabel profili pl-plk.7z. Serwer odmówił połączenia."_cp);
    p.Button17Click();
    ASSERT_EQ(asker.Questions().size(), 2u);
    EXPECT_EQ(asker.Questions().back().text.rfind("Pobrano tabele profili"), 0u);
  }
  EXPECT_EQ(fetched, 2);
  // Each opening marks the chain again, also when the window is hidden at once.
  for (VsfRecord* s : Sections()) s->flags = 0;
  p.OpenOn(Grade()[1]);
  p.hide();
  for (VsfRecord* s : Sections()) EXPECT_TRUE(s->flags & 8);
}

// The sample root's profile table, sample/gisdata/PL-PLK.DBF, is made here: line 61 rising 1 m
// to the crest of the sample's gradeline at 50 m and falling again, and a section of another
// track. With VARNOLET_WRITE_SAMPLE set, the test writes the table instead.
TEST(SampleProfileTable, OffersTheSampleGradelinesLine) {
  const fs::path file = testing_support::SourceDir() / "sample" / "gisdata" / "PL-PLK.DBF";
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(pv::CreateProfileTable(file.string()));
    DBFile t;
    ASSERT_TRUE(t.Open(file.string(), dbReadWrite));
    struct Row {
      const char* track;
      double from, to, permille, change;
    };
    for (Row r : {Row{"1", 0, 0.05, 20, 1}, {"1", 0.05, 0.1, -20, -1}, {"2", 0, 0.1, 0, 0}}) {
      t.Append(1);
      t.SetInteger("OBSZAR", 51), t.SetInteger("LINIA", 61), t.SetString("TOR", r.track);
      t.SetFloat("KMPOCZ", r.from), t.SetFloat("KMKONC", r.to);
      t.SetFloat("POCHOOO", r.permille), t.SetFloat("POCHM", r.change);
      t.SetFloat("POCHYL", r.permille), t.SetInteger("ROK", 2026);
      t.SetString("UWAGI", "przykład"_cp);
    }
    ASSERT_TRUE(t.Close());
  }
  EXPECT_EQ(pv::ProfileTableLines(file.string()), std::vector<std::string>{"LK61"});
  double from = 0, to = 0;
  ASSERT_TRUE(pv::ProfileSectionSpan(file.string(), 2, from, to));
  EXPECT_EQ(from, 0.05);
  EXPECT_EQ(to, 0.1);
}
