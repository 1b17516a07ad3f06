// Leaving the program with changes in the editor's store: the question says where they go, leaving
// anyway keeps them in a work copy at once (while the settings are there: the launcher lets them go
// when it closes), and the next start names every such copy, the newest first.
#include <filesystem>
#include <string>

#include "EditorAtWork.h"
#include "editor/Edfiles.h"
#include "platform/Cp1250Literal.h"
#include "shell/Unsavedwork.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> CopyNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().front() == '$') names.push_back(e.path().filename().string());
  return names;
}

// The editor's work is one source of unsaved work for the whole test program.
void WireEditorOnce() {
  static const bool wired = [] {
    AddEditorUnsavedWork();
    return true;
  }();
  ASSERT_TRUE(wired);
}

}  // namespace

TEST_F(EditorAtWork, LeavingKeepsTheStoreInAWorkCopyTheNextStartNames) {
  WireEditorOnce();
  TFEditor& w = Open();
  EXPECT_TRUE(launcher::UnsavedWork(nullptr).empty());  // opened: nothing to ask about
  w.Store.SlotAt(1)->points[0].x = 4242;

  // "Nie": the program stays, nothing is written.
  asker_.Push(plat::AskAnswer::No);
  EXPECT_FALSE(launcher::MayLeaveProgram(nullptr));
  EXPECT_TRUE(CopyNames(root_.path() / "vsfdata").empty());

  asker_.Push(plat::AskAnswer::Yes);
  const size_t asked = asker_.Questions().size();
  EXPECT_TRUE(launcher::MayLeaveProgram(nullptr));
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  const std::string question = asker_.Questions().back().text;
  EXPECT_NE(question.find("vsfdata\\A.VSF"), std::string::npos) << question;
  EXPECT_NE(question.find("kopii roboczej"), std::string::npos) << question;
  const std::vector<std::string> copies = CopyNames(root_.path() / "vsfdata");
  ASSERT_EQ(copies.size(), 1u);
  // Kept: the end of the program writes no second copy, and asks nothing more.
  EXPECT_FALSE(w.WorkUnkept());
  EXPECT_TRUE(launcher::UnsavedWork(nullptr).empty());

  // The launcher lets the settings go as it closes; the next start reads them anew.
  ProgramIni.reset();
  ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
  const size_t before = asker_.Questions().size();
  Open(false);
  ASSERT_EQ(asker_.Questions().size(), before + 1);
  EXPECT_NE(asker_.Questions().back().text.find(copies.front()), std::string::npos) << asker_.Questions().back().text;
}

// A work copy that cannot be written (here vsfdata links out of the root, so every write there is
// refused) is not promised in vain: leaving asks whether to drop the changes, as the file list
// does, and "Anuluj" keeps the program with the store as it was.
TEST_F(EditorAtWork, LeavingWhenTheWorkCopyCannotBeWrittenAsksBeforeDroppingTheChanges) {
  WireEditorOnce();
  testing_support::ScratchDir outside;
  fs::rename(root_.path() / "vsfdata", outside.path() / "vsfdata");
  fs::create_directory_symlink(outside.path() / "vsfdata", root_.path() / "vsfdata");
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "A.VSF");
  w.Store.SlotAt(1)->points[0].x = 4242;
  const auto copies = [&] { return CopyNames(outside.path() / "vsfdata"); };

  const std::string dropQuestion = "Nie udało się zapisać kopii roboczej. Porzucić zmiany pliku A.VSF?"_cp.data();
  for (plat::AskAnswer stay : {plat::AskAnswer::Cancel, plat::AskAnswer::No}) {
    const size_t asked = asker_.Questions().size();
    asker_.Push(plat::AskAnswer::Yes);
    asker_.Push(stay);
    EXPECT_FALSE(launcher::MayLeaveProgram(nullptr));
    ASSERT_EQ(asker_.Questions().size(), asked + 2);
    EXPECT_EQ(asker_.Questions().back().text, dropQuestion);
    EXPECT_EQ(asker_.Questions().back().buttons, plat::AskButtons::OkCancel);
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(w.WorkUnkept());
    EXPECT_EQ(w.Store.SlotAt(1)->points[0].x, 4242);
    EXPECT_FALSE(launcher::UnsavedWork(nullptr).empty());
  }

  // The same question from the file list, and "OK" on leaving lets the changes go.
  Choose(w, "B.VSF");
  EXPECT_EQ(w.FileName, "A.VSF");
  asker_.Push(plat::AskAnswer::No);
  asker_.Push(plat::AskAnswer::Cancel);
  Choose(w, "B.VSF");
  EXPECT_EQ(w.FileName, "A.VSF");
  EXPECT_EQ(asker_.Questions().back().text, dropQuestion);

  asker_.Push(plat::AskAnswer::Yes);
  asker_.Push(plat::AskAnswer::Ok);
  EXPECT_TRUE(launcher::MayLeaveProgram(nullptr));
  EXPECT_EQ(asker_.Questions().back().text, dropQuestion);
  EXPECT_TRUE(copies().empty());
}

TEST(DroppedWork, EveryCopyIsNamedOnceTheNewestFirst) {
  testing_support::ScratchDir root;
  plat::IniFile ini(root.path() / "VARNOLET.INI");
  editor::NoteDroppedWork(&ini, "vsfdata\\$A.VSF", "przyklad.vsf");
  editor::NoteDroppedWork(&ini, "vsfdata\\$B.VSF", "przyklad.vsf");
  editor::NoteDroppedWork(&ini, "vsfdata\\$C.VSF", "stacja.vsf");
  const std::string notice = editor::TakeDroppedWorkNotice(&ini);
  const size_t a = notice.find("$A.VSF"), b = notice.find("$B.VSF"), c = notice.find("$C.VSF");
  ASSERT_NE(a, std::string::npos) << notice;
  ASSERT_NE(b, std::string::npos) << notice;
  ASSERT_NE(c, std::string::npos) << notice;
  EXPECT_LT(c, b);
  EXPECT_LT(b, a);
  EXPECT_EQ(editor::TakeDroppedWorkNotice(&ini), "");
}

// A result line speaks of the open store: the next store opened leaves none of it. A result shown
// in the title gives way to the window's own title with the next command's result.
TEST_F(EditorAtWork, ResultsGoWithTheirStoreAndTheTitleComesBack) {
  TFEditor& w = Open();
  const QString own = w.windowTitle();
  w.Kodyorto1Click();
  EXPECT_TRUE(w.windowTitle().startsWith("Wpisano kod")) << w.windowTitle().toStdString();
  w.Zaznacztorybezodpowiednika1Click();  // no text scenery: a result line of its own
  EXPECT_FALSE(w.ResultLine().empty());
  EXPECT_EQ(w.windowTitle(), own);

  w.ShowResult("Dodano punktów NMT-100: 12"_cp.data());
  Choose(w, "B.VSF");
  ASSERT_EQ(w.FileName, "B.VSF");
  EXPECT_EQ(w.ResultLine(), "");
  Choose(w, "A.VSF");
  EXPECT_EQ(w.ResultLine(), "");
}
