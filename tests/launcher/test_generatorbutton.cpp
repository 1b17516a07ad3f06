// "Generator skryptów sterujących" on the debugger page: enabled with a loaded scenery, it opens
// the traffic-control generator in scenery mode through the face registry.
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "LauncherTest.h"
#include "launcher/Fmain.h"

namespace {

class GeneratorButton : public RootTest {
 protected:
  void SetUp() override {
    MakeDir("scenery");
    Write("vk45.ini", "");
    OpenIni();
    new TFMain();
  }
  void TearDown() override { delete FMain; }
};

TEST_F(GeneratorButton, OpensTheGeneratorInSceneryModeOnceASceneryIsLoaded) {
  std::vector<int> modes;
  Faces().trafficGenerator = [&](int mode) { modes.push_back(mode); };
  FMain->TabShDebugEnter();
  EXPECT_FALSE(FMain->Button26->isEnabled());
  FMain->Button26Click();  // nothing to work on
  EXPECT_TRUE(modes.empty());

  Write("scenery/linia.scn",
        "node -1 0 t7 track normal 100 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
        "0 0 0 0 0 0 0 0 0 0 -100 0 0 0 0 isolated KO_It1 endtrack\r\n");
  FMain->show();
  FMain->FillSceneryList();
  auto items = FMain->ListBoxSc->findItems("linia", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  FMain->ListBoxSc->setCurrentItem(items.front());
  FMain->ListBoxScClick();
  FMain->TabShDebugEnter();
  ASSERT_TRUE(FMain->Button26->isEnabled());
  EXPECT_EQ(FMain->Button26->text(), QString::fromUtf8("Generator skryptów sterujących"));
  FMain->Button26->click();
  EXPECT_EQ(modes, std::vector<int>{1});
}

}  // namespace
