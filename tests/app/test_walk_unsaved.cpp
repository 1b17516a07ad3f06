// Unsaved work of the scenery chosen in the launcher, with the map opened from it in user mode 2:
// opening the map (which binds the signals) changes no file, so leaving the program asks nothing,
// and an edit made on the map is asked about before another scenery takes its place.
#include <QListWidget>
#include <QStatusBar>
#include <filesystem>
#include <string>

#include "ViewerWalkTest.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Structuretree.h"
#include "scenery/Syminclude.h"
#include "shell/Unsavedwork.h"

namespace {

class UnsavedWalk : public ViewerWalkTest {};

}  // namespace

TEST_F(UnsavedWalk, OpeningTheMapChangesNoFileAndAnEditIsAskedAboutBeforeTheNextScenery) {
  ASSERT_NE(OpenMap("przyklad"), nullptr);
  for (const launcher::ChangedFile& f : launcher::ChangedFiles(*CurrentScenery)) ADD_FAILURE() << "changed: " << f.name;
  const size_t asked = asker_.Questions().size();
  EXPECT_TRUE(launcher::MayLeaveProgram(CurrentScenery));
  EXPECT_EQ(asker_.Questions().size(), asked);

  // A track end moved on the map: choosing another scenery asks, and "Anuluj" keeps it all.
  SymTrack* t = Named("t4");
  ASSERT_NE(t, nullptr);
  t->Point(1).x += 1;
  t->MarkModified();
  ASSERT_EQ(launcher::ChangedFiles(*CurrentScenery).size(), 1u);
  asker_.Push(plat::AskAnswer::Cancel);
  auto rows = FMain->ListBoxSc->findItems("stacja", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find(launcher::ChangedFiles(*CurrentScenery).front().name), std::string::npos)
      << asker_.Questions().back().text;
  ASSERT_NE(CurrentScenery, nullptr);
  EXPECT_NE(CurrentScenery->fileName.find("przyklad"), std::string::npos);
  EXPECT_EQ(Named("t4"), t);
  ASSERT_NE(FMain->ListBoxSc->currentItem(), nullptr);
  EXPECT_EQ(FMain->ListBoxSc->currentItem()->text(), "przyklad");

  // "Nie": stacja takes its place; the map's result line of przyklad goes with it.
  FTeren->ShowResult("Połączono par końców torów: 7"_cp.data());
  asker_.Push(plat::AskAnswer::No);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_GE(asker_.Questions().size(), asked + 2);
  EXPECT_EQ(asker_.Questions()[asked + 1].text.rfind(launcher::kUnsavedQuestion, 0), 0u);
  ASSERT_NE(CurrentScenery, nullptr);
  EXPECT_NE(CurrentScenery->fileName.find("stacja"), std::string::npos);
  EXPECT_TRUE(FTeren->statusBar()->currentMessage().isEmpty()) << FTeren->statusBar()->currentMessage().toStdString();
}
