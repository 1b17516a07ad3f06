// Controls keep their places: the rows of the scenery list stand where the next refill with the
// same settings leaves them, so a click lands on the row the user saw.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "LauncherTest.h"
#include "launcher/Fmain.h"

namespace fs = std::filesystem;

namespace {

class LauncherPlaces : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(), fs::copy_options::recursive);
  }
  void TearDown() override { delete FMain; }
  void Open(int mode) {
    Write("VARNOLET.INI", "[VARNOLET]\r\nusermode=" + std::to_string(mode) + "\r\n");
    OpenIni();
    UserMode = static_cast<int8_t>(mode);
    new TFMain();
    FMain->show();
    QApplication::processEvents();
  }
  // Each row's text with its place in the list.
  static std::vector<std::pair<std::string, QRect>> Rows() {
    std::vector<std::pair<std::string, QRect>> rows;
    for (int i = 0; i < FMain->ListBoxSc->count(); ++i) {
      QListWidgetItem* item = FMain->ListBoxSc->item(i);
      rows.emplace_back(item->text().toStdString(), FMain->ListBoxSc->visualItemRect(item));
    }
    return rows;
  }
  static void ChooseMode(int index) {
    FMain->ComboBoxTryb->setCurrentIndex(index);
    FMain->ComboBoxTrybChange();
    QApplication::processEvents();
  }
  static int RowOf(const char* text) {
    const auto found = FMain->ListBoxSc->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : FMain->ListBoxSc->row(found.front());
  }
};

}  // namespace

TEST_F(LauncherPlaces, RowsStandAsTheNextRefillLeavesThem) {
  // Started in each mode, and with each mode chosen after the start: pressing "SCN" again moves
  // no row.
  struct Case {
    int start, chosen;
  } const cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 2}, {1, 3}, {2, 0}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.start << " then " << c.chosen);
    Open(c.start);
    if (c.chosen != c.start) ChooseMode(c.chosen);
    const auto before = Rows();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(RowOf("!robocza") >= 0, c.chosen >= 2);
    FMain->ButtonSCN->click();
    QApplication::processEvents();
    EXPECT_EQ(Rows(), before);
    delete FMain;
  }
}

// The rows a higher mode shows join the list in their places; the loaded row moves with its
// scenery, so a click on it still loads nothing again.
TEST_F(LauncherPlaces, ARowJoiningKeepsTheLoadedOne) {
  Open(0);
  const int stacja = RowOf("stacja");
  ASSERT_GE(stacja, 0);
  ASSERT_EQ(RowOf("!robocza"), -1);
  FMain->ListBoxSc->setProperty("Tag", stacja);
  void* scenery = FMain->ListBoxSc->item(stacja)->data(Qt::UserRole).value<void*>();
  ChooseMode(2);
  ASSERT_GE(RowOf("!robocza"), 0);
  EXPECT_EQ(FMain->ListBoxSc->property("Tag").toInt(), RowOf("stacja"));
  EXPECT_EQ(FMain->ListBoxSc->item(RowOf("stacja"))->data(Qt::UserRole).value<void*>(), scenery);
}
