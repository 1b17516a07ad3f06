// A user's walk through the clean-up before the VSF export on the sample "eksport.scn", opened
// from the launcher in user mode 2 (tracks joined), offscreen: the geometry tools show their
// counts, "Utwórz unikalne nazwy torów" names the unnamed track and switch n1 and z1, "Wymień
// pliki wg o-vk45/wymiany.txt" changes the trees, the chainage is counted from the post, and
// "Zapisz główny plik" writes all that and no arc include. Without the list nothing changes.
#include <QAction>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "ViewerWalkTest.h"
#include "platform/Asker.h"
#include "platform/FileIo.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "viewer/Terenview.h"

namespace fs = std::filesystem;

class ExportWalk : public ViewerWalkTest {
 protected:
  TFTeren& Open() {
    new TFMain();
    FMain->show();
    Choose("eksport");
    FMain->Button3Click();
    return *FTeren;
  }
  std::string Title(TFTeren& w) { return w.windowTitle().toStdString(); }
  SymInclude* Tree(int n) {
    int seen = 0;
    for (SymItem* i = CurrentScenery->firstChild; i; i = i->Next())
      if (auto* inc = dynamic_cast<SymInclude*>(i); inc && inc->Word(0).find("tree") != std::string_view::npos)
        if (seen++ == n) return inc;
    return nullptr;
  }
};

TEST_F(ExportWalk, CleanUpBeforeTheExportOnTheSample) {
  TFTeren& w = Open();
  ASSERT_NE(CurrentScenery, nullptr);

  w.Zaokraglijpromienie1->trigger();
  EXPECT_EQ(Title(w), "Zaokrąglonych promieni: 3");
  EXPECT_EQ(double(Named("l1")->radius), 300);
  EXPECT_EQ(double(Named("k2")->radius), -300);
  w.ParametryLukow1->trigger();
  EXPECT_EQ(Title(w), "Dodanych parametrów łuków: 1");
  ASSERT_NE(Named("l1")->ArcInfo(), nullptr);
  EXPECT_NEAR(Named("l1")->ArcInfo()->Position().z, 300, 1e-6);
  w.Wstawproste1m->trigger();
  EXPECT_EQ(Title(w), "Dodanych połączeń: 0+0+0");
  w.ZerujWektory1->trigger();
  EXPECT_EQ(Title(w), "Wyprostowano odcinków: 0");
  w.Korygujznakpromienia1->trigger();
  EXPECT_EQ(Title(w), "Skorygowanych promieni: 0");
  w.ZaokraglijKilometraz1->trigger();
  EXPECT_EQ(Title(w), "Liczba odcinków z zaokraglonym kilometrażem: 0");
  w.ZaokragleniaVSF1->trigger();
  EXPECT_EQ(Title(w).rfind("Liczba obiektów z zaokraglonymi współrzędnymi: ", 0), 0u) << Title(w);
  EXPECT_EQ(double(Named("p1")->point1.y), 0.0001);

  const std::string before = Title(w);
  w.UnikalNenazwy->trigger();
  EXPECT_EQ(Title(w), before);
  ASSERT_NE(Named("n1"), nullptr);
  ASSERT_NE(Named("z1"), nullptr);
  EXPECT_EQ(Named("n1")->kind, symtrack::Normal);
  EXPECT_EQ(Named("z1")->kind, symtrack::Switch);

  w.Wymienplikiwg->trigger();
  EXPECT_EQ(Title(w), "Wymieniono plików: 2");
  EXPECT_EQ(Tree(0)->Word(1), "drzewa/brzoza.t3d");
  EXPECT_EQ(Tree(1)->Word(1), "drzewa/lipa.t3d");

  // The chainage: the line marked into the group, the first straight and the post picked.
  for (const char* n : {"p1", "k1", "l1", "k2", "n1"}) Named(n)->SetGroupMark(2);
  viewer::ViewerSelection.Set(viewer::Held::Track, Named("p1"), CurrentScenery);
  for (SymItem* i = CurrentScenery->firstChild; i; i = i->Next())
    if (auto* inc = dynamic_cast<SymInclude*>(i); inc && inc->kind == symkind::ChainagePost) viewer::ViewerSelection.Set(viewer::Held::Item, inc, CurrentScenery);
  ASSERT_NE(viewer::SelectedItem, nullptr);
  w.Naliczkilometraz->trigger();
  EXPECT_EQ(Title(w), "Ustawiono kilmetaż w odcinkach: 4");
  EXPECT_GT(double(Named("p1")->chainage), 12250);

  w.BuDoVSF->click();
  EXPECT_EQ(Title(w), "Ustawiono kilmetaż w odcinkach: 4");

  w.mmZapisz->trigger();
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "scenery" / "eksport.scn", text));
  EXPECT_EQ(text.find("arcinfo"), std::string::npos);
  EXPECT_NE(text.find(" n1 track normal"), std::string::npos);
  EXPECT_NE(text.find(" z1 track switch"), std::string::npos);
  EXPECT_NE(text.find("drzewa/brzoza.t3d"), std::string::npos);
  EXPECT_NE(text.find("//$d hektometrowy 12.3"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
}

// Without "o-vk45\wymiany.txt" the command says so and changes nothing; the chainage tool
// without a selection refuses with its message.
TEST_F(ExportWalk, MissingListAndNoSelectionChangeNothing) {
  fs::remove(root_ / "o-vk45" / "wymiany.txt");
  plat::ScriptedAsker asker;
  plat::AskerScope scope{&asker};
  TFTeren& w = Open();
  const std::string title = Title(w);
  const size_t asked = asker.Questions().size();
  w.Wymienplikiwg->trigger();
  ASSERT_EQ(asker.Questions().size(), asked + 1);
  EXPECT_NE(asker.Questions().back().text.find("wymiany.txt"), std::string::npos);
  EXPECT_EQ(Title(w), title);
  EXPECT_EQ(Tree(0)->Word(1), "drzewa\\sosna.t3d");
  EXPECT_FALSE(Tree(0)->IsModified());

  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  w.Naliczkilometraz->trigger();
  ASSERT_EQ(asker.Questions().size(), asked + 2);
  EXPECT_EQ(asker.Questions().back().text, "Zaznacz tor");
  w.Dodajsrodek1->trigger();
  EXPECT_EQ(Title(w), title);
}
