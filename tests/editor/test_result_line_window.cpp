// The editor's result line on a small screen (1024 x 600): a long result (the damage notice of a
// store, a list of records left) is cut at the window's edge, never widens the window, and can be
// read whole: its tool tip holds the whole text, and a click shows it in a message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocumentFragment>
#include <filesystem>
#include <string>

#include "editor/Feditor.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using testing_support::P;

namespace {

class ResultLineTest : public ::testing::Test {
 protected:
  ResultLineTest() {
    store::BinManager bin;
    testing_support::StoreBuilder build(bin);
    build.Straight(P(0, 0), P(100, 0));
    bin.Header()->zoom = 12;
    std::filesystem::create_directories(scratch / "vsfdata");
    EXPECT_TRUE(bin.SaveToFile(scratch / "vsfdata/A.VSF"));
    // The same store with a file that ends inside a slot: its opening tells a notice.
    testing_support::WriteFile(scratch / "vsfdata/B.VSF",
                               testing_support::ReadFile(scratch / "vsfdata/A.VSF") + std::string(45, '\x07'));
    store::CurrentStore = nullptr;
    window = new TFEditor();
    window->resize(1024, 600);
    window->show();
    QApplication::processEvents();
  }
  ~ResultLineTest() override { delete window; }

  QLabel* Line() const { return window->findChild<QLabel*>("LaResult"); }
  std::string TipText() const {
    return plat::Cp1250FromQString(QTextDocumentFragment::fromHtml(Line()->toolTip()).toPlainText());
  }
  void Click() {
    QLabel* l = Line();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, l->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, l->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(l, &press);
    QApplication::sendEvent(l, &release);
  }

  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker{plat::AskAnswer::Ok};
  plat::AskerScope scope{&asker};
  TFEditor* window = nullptr;
};

}  // namespace

TEST_F(ResultLineTest, ALongResultIsReadWholeByItsTipAndByAClickAndLeavesTheWindowItsWidth) {
  std::string text(std::string("Rekordy, których wczytanie nie potwierdziło:"_cp));
  for (int n = 100; n < 260; ++n) text += " nr " + std::to_string(n) + ",";
  text += " koniec listy.";
  window->ShowResult(text);
  QApplication::processEvents();
  ASSERT_NE(Line(), nullptr);
  EXPECT_LE(window->width(), 1024);
  EXPECT_LE(window->minimumSizeHint().width(), 1024);
  EXPECT_EQ(window->ResultLine(), text);
  EXPECT_EQ(TipText(), text);
  const size_t asked = asker.Questions().size();
  Click();
  ASSERT_EQ(asker.Questions().size(), asked + 1);
  EXPECT_EQ(asker.Questions().back().text, text);

  // The damage notice of a store opened is read whole the same way.
  ASSERT_TRUE(window->OpenScenery("B.VSF"));
  QApplication::processEvents();
  const std::string notice = window->ResultLine();
  EXPECT_FALSE(notice.empty());
  EXPECT_EQ(TipText(), notice);
  EXPECT_LE(window->width(), 1024);
}
