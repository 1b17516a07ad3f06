// The triangle tools of "Pliki wg typu" as a user meets them on the sample's tekstury.scn: the
// texture chosen in the list, the files written by texture and by cell, and the normals made one
// at shared vertices, saved and loaded again.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>

#include "../launcher/LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Tritools.h"

namespace {

// Runs the tools on a copy of the sample's scenery folder under root_, so files written or
// replaced by a test never touch the sources. Two globals, the triangle tool hook and the current
// cell file, are swapped for the test and put back after it.
class TriToolsWalk : public RootTest {
 protected:
  void SetUp() override {
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
                          std::filesystem::copy_options::recursive);
    MakeDir("gisdata");
    std::filesystem::copy_file(testing_support::SourceDir() / "sample" / "gisdata" / "PUWG1992.DEF",
                               root_ / "gisdata" / "PUWG1992.DEF");
    Write("vk45.ini", "");
    OpenIni();
    hook_ = TFMain::TriangleToolHook;
    TFMain::TriangleToolHook = viewer::TriangleToolForLauncher;
    // The cell file in use is set aside and the pointer nulled, so TearDown can delete whatever
    // the test left there without destroying this one.
    map_ = store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
  }
  // The window goes first, while the hook and the cell file are still the test's own. Deleting a
  // null FMain or cell file is harmless.
  void TearDown() override {
    delete FMain;
    TFMain::TriangleToolHook = hook_;
    delete store::CurrentCellFile;
    store::CurrentCellFile = map_;
  }
  void ChooseScenery(const char* name) {
    auto items = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
  }
  // Picks the first row whose text starts with the prefix. The click handlers are called by hand
  // after each row is set. When no row matches, the failure lists all rows, parted by "|".
  void ChooseTexture(const char* prefix) {
    FMain->LiBoFileT->setCurrentRow(1);
    FMain->LiBoFileTClick();
    for (int i = 0; i < FMain->ListBoxF->count(); ++i)
      if (FMain->ListBoxF->item(i)->text().startsWith(prefix)) {
        FMain->ListBoxF->setCurrentRow(i);
        FMain->ListBoxFClick();
        return;
      }
    std::string shown;
    for (int i = 0; i < FMain->ListBoxF->count(); ++i) shown += FMain->ListBoxF->item(i)->text().toStdString() + "|";
    FAIL() << "no texture " << prefix << " in " << shown;
  }
  // Loads a written file as a second scenery and counts its triangle nodes; -1 means it has no
  // triangle list, 0 an empty one. CurrentScenery points to the loaded scenery through Load and
  // Clear and is then restored, so the caller's scenery stays current.
  int TrianglesIn(const std::string& name) {
    SymScenery* keep = CurrentScenery;
    SymScenery other(nullptr, name);
    CurrentScenery = &other;
    other.Load(true);
    const SymList* list = other.List(symtype::Triangles);
    const int n = list ? list->Count() : -1;
    other.Clear();
    CurrentScenery = keep;
    return n;
  }
  std::function<launcher::TriangleToolOutcome(SymScenery&, const launcher::TriangleToolRequest&)> hook_;
  store::CellFile* map_ = nullptr;
};

TEST_F(TriToolsWalk, TextureFilesCellSplitAndNormalsOnTheSample) {
  new TFMain();
  FMain->show();
  ChooseScenery("tekstury");
  ASSERT_FALSE(FMain->BuTriTex->isEnabled());
  ChooseTexture("textures\\trawa.TGA");
  ASSERT_TRUE(FMain->BuTriTex->isEnabled());
  FMain->BuTriTex->click();
  FMain->BuTriTexN->click();
  EXPECT_EQ(TrianglesIn("scenery\\trawa.SCM"), 2);
  EXPECT_EQ(TrianglesIn("scenery\\!trawa.SCM"), 2);
  // A second press asks before replacing; "No" keeps the file.
  const std::string before = Read("scenery/trawa.SCM");
  asker_.Push(plat::AskAnswer::No);
  FMain->BuTriTex->click();
  // One question in the whole test so far: the first writes of both texture files asked nothing.
  EXPECT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(Read("scenery/trawa.SCM"), before);

  FMain->EdFCell->setText("PRZ");
  FMain->BuTriCell->click();
  // All four nodes of the sample fall in the cell file, so its "!" counterpart has an empty list.
  EXPECT_EQ(TrianglesIn("scenery\\tri-PRZ.SCM"), 4);
  EXPECT_EQ(TrianglesIn("scenery\\!tri-PRZ.SCM"), 0);
  FMain->EdFCell->setText("..\\x");
  FMain->BuTriCell->click();
  EXPECT_FALSE(Exists("x.SCM"));

  // Junk in the factor is refused with a message; nothing changes.
  FMain->EdMultHight->setText("abc");
  // Counted from here because the earlier replace question is already in the list.
  const size_t asked = asker_.Questions().size();
  FMain->BuMultHight->click();
  EXPECT_EQ(asker_.Questions().size(), asked + 1);

  FMain->BuTriNormals->click();
  const SymList* list = CurrentScenery->List(symtype::Triangles);
  auto* a = dynamic_cast<SymTriangles*>(list->ObjectAt(0));
  auto* b = dynamic_cast<SymTriangles*>(list->ObjectAt(1));
  ASSERT_TRUE(a && b);
  // The two nodes share an edge: a's vertices 0 and 2 meet b's 0 and 1. Each pair must have
  // exactly equal normals, and the check against (0, 1, 0) rules out a plain upward one.
  EXPECT_EQ(a->vertices[0].Normal(), b->vertices[0].Normal());
  EXPECT_EQ(a->vertices[2].Normal(), b->vertices[1].Normal());
  EXPECT_NE(a->vertices[0].Normal(), (SymPoint{0, 1, 0}));
  std::string error;
  ASSERT_TRUE(SaveFileItems(*CurrentScenery, &error)) << error;
  EXPECT_EQ(TrianglesIn("scenery\\tekstury.scn"), 4);
  const std::string text = Read("scenery/tekstury.scn");
  EXPECT_NE(text.find("//$g PUWG1992 500 300\r\n"), std::string::npos);
  // A normal that failed to compute would be saved as "nan" text.
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

}  // namespace
