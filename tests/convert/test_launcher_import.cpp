// The launcher's v.3 import button as a user meets it: the sample scenery chosen in the list,
// the button on the debugger page pressed, and the store the editor opens next saved.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "../launcher/LauncherTest.h"
#include "convert/Importer.h"
#include "launcher/Fmain.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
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
  }
  void TearDown() override {
    delete FMain;
    TFMain::ImportStoreHook = hook_;
  }
  std::function<std::string(SymScenery&)> hook_;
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
  // A second press never overwrites the first store.
  FMain->BuBinSave3->click();
  EXPECT_TRUE(Exists("vsfdata/przyklad_2.VSF"));
  store::StoreOriginX = originX, store::StoreOriginY = originY;
}

}  // namespace
