// The editor asks about unsaved work of its store only while saving would write another store
// than its file holds: "Zapisz statystki" writes only what every save writes anew (a statistics
// record), so closing the editor and opening it again, or opening another store, asks nothing.
#include <QApplication>
#include <QListWidget>
#include <filesystem>
#include <string>

#include "LauncherTest.h"
#include "app/Faces.h"
#include "editor/Feditor.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "store/Binclass.h"
#include "store/Binman.h"

namespace fs = std::filesystem;

namespace {

class EditorReopen : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    OpenIni().WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
    UserMode = 3;
    WireFaces();
    new TFMain();
    FMain->show();
    FMain->BuEditorClick();  // "Edytor scenerii VSF"
    QApplication::processEvents();
  }
  void TearDown() override {
    delete FEditor;
    FEditor = nullptr;
    delete FMain;
    Faces() = FaceWindows();
    UserMode = 0;
  }
  size_t UnsavedQuestions() const {
    size_t n = 0;
    for (const auto& q : asker_.Questions()) n += q.text.find("niezapisane zmiany") != std::string::npos;
    return n;
  }
};

}  // namespace

TEST_F(EditorReopen, StatisticsMakeNoUnsavedWork) {
  ASSERT_NE(FEditor, nullptr);
  ASSERT_EQ(FEditor->FileName, "przyklad.vsf");
  const int before = FEditor->Store.SlotCount();
  FEditor->ZapiszStat1Click();
  ASSERT_TRUE(Exists("stat.txt") || FEditor->ResultLine().find("stat.txt") != std::string::npos)
      << FEditor->ResultLine();
  EXPECT_FALSE(FEditor->StoreChanged()) << "slots " << before << " -> " << FEditor->Store.SlotCount();
  FEditor->close();
  QApplication::processEvents();
  const size_t asked = UnsavedQuestions();
  FMain->BuEditorClick();
  QApplication::processEvents();
  EXPECT_TRUE(FEditor->ShowStore("stacja.vsf"));
  EXPECT_EQ(UnsavedQuestions(), asked);
  EXPECT_EQ(FEditor->FileName, "stacja.vsf");
}

// A real change still asks; put back as it was, it is no change.
TEST_F(EditorReopen, AChangeOfTheStoreIsStillAskedAbout) {
  ASSERT_NE(FEditor, nullptr);
  store::VsfRecord* moved = nullptr;
  FEditor->Store.EachCountedSlot([&](store::VsfRecord* r) {
    if (!moved && store::IsCurveKind(r)) moved = r;
  });
  ASSERT_NE(moved, nullptr);
  moved->value = moved->value.Get() + 1;
  EXPECT_TRUE(FEditor->StoreChanged());
  const size_t asked = UnsavedQuestions();
  asker_.Push(plat::AskAnswer::Cancel);
  EXPECT_FALSE(FEditor->ShowStore("stacja.vsf"));
  EXPECT_EQ(UnsavedQuestions(), asked + 1);
  EXPECT_EQ(FEditor->FileName, "przyklad.vsf");
  // Put back as it was: nothing to save.
  moved->value = moved->value.Get() - 1;
  EXPECT_FALSE(FEditor->StoreChanged());
  // A change in the second slot of a record of two (whatever its bytes look like) is one too.
  store::VsfRecord* two = nullptr;
  FEditor->Store.EachCountedSlot([&](store::VsfRecord* r) {
    if (!two && r->count == 2) two = r;
  });
  ASSERT_NE(two, nullptr);
  unsigned char* second = store::SecondSlot(two)->Bytes();
  second[100] = static_cast<unsigned char>(second[100] ^ 0x40);
  EXPECT_TRUE(FEditor->StoreChanged());
  second[100] = static_cast<unsigned char>(second[100] ^ 0x40);
  EXPECT_FALSE(FEditor->StoreChanged());
}
