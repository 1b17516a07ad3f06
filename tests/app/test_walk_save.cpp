// "Zapisz główny plik" of the viewer on a copy of the sample, after an edit of an include file:
// the main file is saved, the include still changed is named, and saved only on the user's yes,
// as "Zapis zmian" of the launcher saves it. Every file written and every copy made is in the
// result line.
#include <QStatusBar>
#include <filesystem>
#include <string>

#include "scenery/Structuretree.h"
#include "shell/Unsavedwork.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "ViewerWalkTest.h"

namespace fs = std::filesystem;

namespace {

class SaveWalk : public ViewerWalkTest {
 protected:
  // A statement of siec.inc edited as the viewer's tools edit one.
  void EditNet() {
    for (SymItem* c = CurrentScenery->firstChild; c; c = c->Next())
      if (auto* inc = dynamic_cast<SymInclude*>(c); inc && inc->GetParameter(0) == "przyklad/siec.inc") {
        ASSERT_NE(inc->FirstChild(), nullptr);
        inc->FirstChild()->MarkConverted();  // its text goes from the file
        inc->FirstChild()->MarkModified();
        if (inc->file) inc->file->flags |= symflag::Modified;
        return;
      }
    FAIL() << "no include of siec.inc";
  }
  static int ChangedIncludes() {
    int n = 0;
    for (const launcher::ChangedFile& f : launcher::ChangedFiles(*CurrentScenery)) n += f.holder != CurrentScenery;
    return n;
  }
  static std::string Status(TFTeren& w) { return plat::Cp1250FromQString(w.statusBar()->currentMessage()); }
};

}  // namespace

TEST_F(SaveWalk, TheMainFileSaveNamesTheChangedIncludesAndSavesThemOnYes) {
  TFTeren* map = OpenMap("przyklad");
  ASSERT_NE(map, nullptr);
  TFTeren& w = *map;

  const size_t asked = asker_.Questions().size();  // the launcher's joining of tracks
  EditNet();
  ASSERT_EQ(ChangedIncludes(), 1);
  // "Nie": the include stays changed, and the result says so.
  asker_.Push(plat::AskAnswer::No);
  w.mmZapiszClick();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("siec.inc"), std::string::npos);
  EXPECT_TRUE(fs::exists(root_ / "scenery/przyklad_1.scn"));
  EXPECT_FALSE(fs::exists(root_ / "scenery/przyklad/siec_1.inc"));
  EXPECT_NE(Status(w).find("Zapisano: przyklad.scn"), std::string::npos) << Status(w);
  EXPECT_NE(Status(w).find("przyklad_1.scn"), std::string::npos) << Status(w);
  EXPECT_NE(Status(w).find("bez zapisu"), std::string::npos) << Status(w);
  EXPECT_EQ(ChangedIncludes(), 1);
  EXPECT_EQ(launcher::UnsavedWork(CurrentScenery).size(), 1u);  // the main file is saved

  // "Tak": the include is saved too, its old text kept in its edit copy.
  asker_.Push(plat::AskAnswer::Yes);
  w.mmZapiszClick();
  ASSERT_EQ(asker_.Questions().size(), asked + 2);
  EXPECT_TRUE(fs::exists(root_ / "scenery/przyklad/siec_1.inc"));
  EXPECT_NE(Status(w).find("przyklad\\siec.inc"), std::string::npos) << Status(w);
  EXPECT_NE(Status(w).find("siec_1.inc"), std::string::npos) << Status(w);
  EXPECT_TRUE(launcher::ChangedFiles(*CurrentScenery).empty());
  EXPECT_TRUE(launcher::UnsavedWork(CurrentScenery).empty());

  // Nothing changed: no question, the main file is written as before.
  w.mmZapiszClick();
  EXPECT_EQ(asker_.Questions().size(), asked + 2);
}
