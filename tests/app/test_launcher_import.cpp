// The launcher's v.3 import button as a user meets it: the sample scenery chosen in the list,
// the button on the debugger page pressed, and the store the editor opens next saved.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "../launcher/LauncherTest.h"
#include "convert/Importer.h"
#include "convert/ImporterV2.h"
#include "convert/Trianglestores.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Globals.h"
#include "store/Binman.h"

namespace {

class LauncherImport : public RootTest {
 protected:
  void SetUp() override {
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
                          std::filesystem::copy_options::recursive);
    Write("vk45.ini", "");
    OpenIni();
    hook_ = TFMain::ImportStoreHook;
    TFMain::ImportStoreHook = convert::ImportForLauncher;
    hookV2_ = TFMain::ImportV2Hook;
    TFMain::ImportV2Hook = convert::ImportV2ForLauncher;
    hookTriangles_ = TFMain::TriangleStoreHook;
    TFMain::TriangleStoreHook = convert::TrianglesForLauncher;
    server_ = Faces().server;
  }
  void TearDown() override {
    delete FMain;
    TFMain::ImportStoreHook = hook_;
    TFMain::ImportV2Hook = hookV2_;
    TFMain::TriangleStoreHook = hookTriangles_;
    Faces().server = server_;
  }
  void Choose(const char* name) {
    auto items = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
  }
  int CountOf(const std::string& file, uint16_t kind) {
    store::BinManager saved;
    std::string error;
    EXPECT_EQ(saved.LoadFromFile(root_ / file, &error), store::VsfLoad::Loaded) << error;
    int n = 0;
    for (int i = 1; i < saved.SlotCount(); ++i)
      if (store::VsfRecord* r = saved.SlotAt(i); r && r->count >= 1 && r->kind == kind) ++n;
    return n;
  }
  std::function<std::string(SymScenery&, std::string&)> hook_;
  std::function<std::string(SymScenery&, bool, int, bool&)> hookV2_;
  std::function<std::string(SymScenery&, int)> hookTriangles_;
  std::function<QWidget*()> server_;
  store::CurrentStoreScope keepStore_;
};

TEST_F(LauncherImport, TheDebuggerButtonSavesTheLoadedSampleForTheEditor) {
  const double originX = store::StoreOriginX, originY = store::StoreOriginY;
  new TFMain();
  FMain->show();
  auto items = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  FMain->ListBoxSc->setCurrentItem(items.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuBinSave3->click();
  ASSERT_TRUE(Exists("vsfdata/przyklad_1.VSF"));
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", ""), "przyklad_1.VSF");
  store::BinManager saved;
  std::string error;
  ASSERT_EQ(saved.LoadFromFile(root_ / "vsfdata" / "przyklad_1.VSF", &error), store::VsfLoad::Loaded)
      << error;
  // The sample keeps its tracks in included files, which the import leaves as they are; the
  // statements of the scenery file itself come in.
  int titles = 0, tracks = 0;
  for (int i = 1; i < saved.SlotCount(); ++i) {
    store::VsfRecord* r = saved.SlotAt(i);
    if (!r || r->count < 1) continue;
    titles += r->kind == store::kKindSceneryName;
    tracks += r->Group() == 4;
  }
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(tracks, 1);
  // The closing message says what was written and what stayed in the included files, counted.
  int inIncludes = 0;
  if (SymList* all = CurrentScenery->List(symtype::Track)) inIncludes = all->Count() - tracks;
  ASSERT_GT(inIncludes, 0);
  ASSERT_FALSE(asker_.Questions().empty());
  const std::string told = asker_.Questions().back().text;
  EXPECT_NE(told.find(std::string("Zapisano vsfdata\\przyklad_1.VSF, rekordów: "_cp)), std::string::npos) << told;
  EXPECT_NE(told.find(std::string("Nie przeniesiono wpisów z plików include: torów "_cp) +
                      std::to_string(inIncludes)),
            std::string::npos)
      << told;
  // "Edytor scenerii", grey since the scenery was chosen, opens the editor on that store.
  EXPECT_TRUE(FMain->BuEditor->isEnabled());
  std::vector<std::string> opened;
  const auto savedOpen = Faces().editorOpenStore;
  Faces().editorOpenStore = [&](const std::string& name) {
    opened.push_back(name);
    return true;
  };
  FMain->BuEditor->click();
  Faces().editorOpenStore = savedOpen;
  EXPECT_EQ(opened, std::vector<std::string>{"przyklad_1.VSF"});
  // A second press never overwrites the first store.
  FMain->BuBinSave3->click();
  EXPECT_TRUE(Exists("vsfdata/przyklad_2.VSF"));
  store::StoreOriginX = originX, store::StoreOriginY = originY;
}

// The grouped import and its traffic-control variant from the debugger page: the plain one keeps
// the settings, the variant records its store and opens the traffic server window.
TEST_F(LauncherImport, GroupedImportAndTheTrafficControlVariant) {
  const double originX = store::StoreOriginX, originY = store::StoreOriginY;
  QWidget standIn;
  int opened = 0;
  Faces().server = [&] {
    ++opened;
    return &standIn;
  };
  new TFMain();
  FMain->show();
  Choose("przyklad");
  FMain->CoBoTriTo->setCurrentIndex(1);
  FMain->BuBinSave2->click();
  ASSERT_TRUE(Exists("vsfdata/przyklad_1.VSF"));
  EXPECT_TRUE(Exists("include.txt"));
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", "-"), "-");
  EXPECT_EQ(opened, 0);
  EXPECT_GT(CountOf("vsfdata/przyklad_1.VSF", 0x3100), 0) << "the terrain on the chosen layer";
  EXPECT_GT(CountOf("vsfdata/przyklad_1.VSF", 0x8000), 0) << "the poles with an arm";
  FMain->BuBinMulti->click();
  ASSERT_TRUE(Exists("vsfdata/przyklad_2.VSF"));
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", ""), "przyklad_2.VSF");
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(standIn.isVisible());
  EXPECT_EQ(CountOf("vsfdata/przyklad_2.VSF", 0x3100), 0);
  EXPECT_EQ(CountOf("vsfdata/przyklad_2.VSF", 0x8000), 0);
  EXPECT_GT(CountOf("vsfdata/przyklad_2.VSF", 0x4001) + CountOf("vsfdata/przyklad_2.VSF", 0x4002), 0);
  store::StoreOriginX = originX, store::StoreOriginY = originY;
}

// The four buttons of "Pliki wg typu" on the sample's triangle scenery: stores the editor opens.
TEST_F(LauncherImport, TheTriangleButtonsWriteWallRoadAndOutlineStores) {
  const double originX = store::StoreOriginX, originY = store::StoreOriginY;
  new TFMain();
  FMain->show();
  Choose("trojkaty");
  FMain->BuWallVSF->click();
  FMain->BuWallVSFv2->click();
  FMain->BuRoadVSF->click();
  FMain->ButtonA1->click();
  EXPECT_EQ(CountOf("vsfdata/walls_1.VSF", 0x7901), 2);
  EXPECT_EQ(CountOf("vsfdata/walls_2.VSF", 0x7901), 1);
  EXPECT_EQ(CountOf("vsfdata/roads_1.VSF", 0x5F01), 2);
  EXPECT_EQ(CountOf("vsfdata/0xA100_1.VSF", 0xA100), 2);
  EXPECT_TRUE(Exists("scenery/!walls.SCM"));
  EXPECT_TRUE(Exists("scenery/!roads.SCM"));
  store::StoreOriginX = originX, store::StoreOriginY = originY;
}

}  // namespace
