// "Połącz tory" on the sample's scenery: the join says how many pairs of ends it linked, a second
// join finds none, and neither the map view nor the VSF export joins the tracks by itself.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Globals.h"

namespace {

class JoinOnSample : public RootTest {
 protected:
  void Choose(const char* name) {
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
                          std::filesystem::copy_options::recursive);
    Write("vk45.ini", "");
    OpenIni();
    UserMode = 2;
    new TFMain();
    FMain->show();
    auto rows = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
  }
  void TearDown() override { delete FMain; }
  // The pairs of ends linked, counted over the tracks.
  int Links() const {
    int ends = 0;
    const SymList& list = *CurrentScenery->List(symtype::Track);
    for (int i = 0; i < list.Count(); ++i)
      if (auto* t = dynamic_cast<SymTrack*>(list.ObjectAt(i)))
        for (int code : {0, 1, 3})
          if (t->LinkByCode(code).track) ++ends;
    return ends / 2;
  }
  // The count of the last join's message.
  std::string LastNote() const {
    for (auto q = asker_.Questions().rbegin(); q != asker_.Questions().rend(); ++q)
      if (q->text.rfind("Połączono par końców torów: "_cp.data(), 0) == 0) return q->text.substr(q->text.find(": ") + 2);
    return "";
  }
};

}  // namespace

// The join takes the whole scenery, its includes too: the map opened afterwards, which loads
// every include, finds nothing more to join, and a second join finds nothing.
TEST_F(JoinOnSample, TheJoinTakesTheWholeSceneryOnce) {
  QWidget viewer;
  Faces().viewer = [&] { return &viewer; };
  Choose("przyklad");
  ASSERT_EQ(Links(), 0);
  FMain->BuSPT1Click();
  const int joined = Links();
  EXPECT_EQ(LastNote(), std::to_string(joined));
  EXPECT_EQ(FMain->ResultLine(), "Połączono par końców torów: "_cp.data() + std::to_string(joined));
  const size_t asked = asker_.Questions().size();
  FMain->Button3Click();
  EXPECT_EQ(Links(), joined) << "the map joined what the join had left";
  EXPECT_EQ(asker_.Questions().size(), asked) << "joined already: nothing to ask";
  for (int run = 0; run < 2; ++run) {
    FMain->BuSPT1Click();
    EXPECT_EQ(LastNote(), "0") << "run " << run;
    EXPECT_EQ(Links(), joined);
  }
  Faces() = FaceWindows();
}

// The map does not join the tracks by itself: it asks once for the chosen scenery, works on what
// is there on no, and joins with the count said on yes.
TEST_F(JoinOnSample, TheMapAsksBeforeJoining) {
  QWidget viewer;
  Faces().viewer = [&] { return &viewer; };
  Choose("przyklad");
  asker_.Push(plat::AskAnswer::No);
  const size_t asked = asker_.Questions().size();
  FMain->Button3Click();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("Połącz tory"_cp.data()), std::string::npos);
  EXPECT_EQ(asker_.Questions().back().buttons, plat::AskButtons::YesNo);
  EXPECT_EQ(Links(), 0);
  EXPECT_TRUE(viewer.isVisible());
  FMain->Button3Click();
  EXPECT_EQ(asker_.Questions().size(), asked + 1) << "asked once for the chosen scenery";
  EXPECT_EQ(Links(), 0);

  // Chosen anew, the question comes again; yes joins and says how many.
  viewer.hide();
  FMain->ListBoxSc->setProperty("Tag", -1);
  FMain->ListBoxScClick();
  asker_.Push(plat::AskAnswer::Yes);
  FMain->Button3Click();
  EXPECT_GT(Links(), 0);
  EXPECT_EQ(LastNote(), std::to_string(Links()));
  Faces() = FaceWindows();
}
