// What every window shows a user on a small screen: no caption is text misread from another
// code page, and at 1024 x 600 (less a panel and a title bar) every caption of a label, button,
// check box or group stands whole and every such control can be reached, in the window or in a
// part of it that scrolls.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <memory>
#include <set>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/QtText.h"
#include "scenery/Symclass.h"
#include "shell/Language.h"
#include "support/WindowTexts.h"

namespace {

class WindowTexts : public RootTest {
 protected:
  void SetUp() override { CurrentLanguage = TLanguage(); }
  void TearDown() override { CurrentLanguage = TLanguage(); }
};

}  // namespace

TEST_F(WindowTexts, NoCaptionIsMisreadFromAnotherCodePage) {
  OpenIni();
  UserMode = 3;
  for (const LanguageWindow& row : LanguageWindows()) {
    if (!row.make) continue;
    SCOPED_TRACE(row.section);
    std::unique_ptr<QWidget> window(row.make());
    for (const QString& text : testing_support::ShownTexts(window.get())) EXPECT_FALSE(testing_support::LooksMisread(text)) << text.toStdString();
  }
  new TFMain();
  for (const QString& text : testing_support::ShownTexts(FMain)) EXPECT_FALSE(testing_support::LooksMisread(text)) << text.toStdString();
  delete FMain;
}

TEST_F(WindowTexts, EveryWindowShowsWholeCaptionsWithinTheSmallScreen) {
  OpenIni();
  UserMode = 3;
  for (const LanguageWindow& row : LanguageWindows()) {
    if (!row.make) continue;
    std::unique_ptr<QWidget> window(row.make());
    EXPECT_EQ(testing_support::SmallScreenFaults(window.get()), std::vector<std::string>()) << row.section;
  }
  new TFMain();
  EXPECT_EQ(testing_support::SmallScreenFaults(FMain), std::vector<std::string>()) << "FMain";
  delete FMain;
}

// The grey controls of the launcher a new user meets first say why they are grey, and the reason
// goes once they are enabled.
TEST_F(WindowTexts, GreyLauncherControlsSayWhyInTheirTips) {
  OpenIni();
  UserMode = 3;
  new TFMain();
  for (QWidget* grey : std::initializer_list<QWidget*>{FMain->BuManifestIni, FMain->BuManifestCsv, FMain->BuManifest7z,
                                                        FMain->BuSPT4, FMain->ChBoDumb, FMain->ChBoWrak,
                                                        FMain->CheckBox3, FMain->CheckBox4, FMain->ButtonStart,
                                                        FMain->BuSPT1, FMain->Button26, FMain->BuEditItem,
                                                        FMain->BuMeteoSave, FMain->BuMeteoDel, FMain->BuPackSend,
                                                        FMain->BuTexSave, FMain->Button25}) {
    ASSERT_NE(grey, nullptr);
    EXPECT_FALSE(grey->isEnabled()) << grey->objectName().toStdString();
    EXPECT_FALSE(grey->toolTip().trimmed().isEmpty()) << grey->objectName().toStdString();
  }
  const QString why = FMain->BuSPT4->toolTip();
  EXPECT_TRUE(why.contains(QString::fromUtf8("Połącz tory"))) << why.toStdString();
  FMain->BuSPT4->setEnabled(true);
  EXPECT_TRUE(FMain->BuSPT4->toolTip().isEmpty()) << FMain->BuSPT4->toolTip().toStdString();
  FMain->BuSPT4->setEnabled(false);
  EXPECT_EQ(FMain->BuSPT4->toolTip(), why);
  // A hint set later stays, with the reason while the control is grey.
  FMain->BuManifestIni->setToolTip("hint");
  EXPECT_TRUE(FMain->BuManifestIni->toolTip().startsWith("hint\n")) << FMain->BuManifestIni->toolTip().toStdString();
  FMain->BuManifestIni->setEnabled(true);
  EXPECT_EQ(FMain->BuManifestIni->toolTip(), "hint");
  EXPECT_EQ(HintOf(FMain->BuManifestIni), "hint");
  delete FMain;
}

// The map windows' "Tory" is grey without the map background, and says so.
TEST_F(WindowTexts, TheMapWindowsSayWhyTracksAreGrey) {
  OpenIni();
  for (const LanguageWindow& row : LanguageWindows()) {
    if (!row.make || (row.section != "FEditor" && row.section != "FTeren")) continue;
    std::unique_ptr<QWidget> window(row.make());
    auto* tracks = window->findChild<QCheckBox*>("ChBoTracks");
    ASSERT_NE(tracks, nullptr) << row.section;
    if (tracks->isEnabled()) continue;
    EXPECT_TRUE(tracks->toolTip().contains(QString::fromUtf8("Tło mapy"))) << row.section;
  }
}

namespace {

// The controls a window has greyed itself (not those grey within a grey parent) that it shows
// and whose tip gives no reason beyond their hint.
std::vector<std::string> GreyWithoutReason(QWidget* window, const std::string& section) {
  std::vector<std::string> faults;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->testAttribute(Qt::WA_ForceDisabled) || !w->isVisibleTo(window)) continue;
    if (qobject_cast<QTabBar*>(w->parentWidget())) continue;  // the tab bar's own scroll arrows
    if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QGroupBox*>(w) &&
        !w->inherits("QLineEdit") && !w->inherits("QAbstractSpinBox") && !w->inherits("QAbstractSlider") &&
        !w->inherits("QAbstractItemView"))
      continue;
    const QString tip = w->toolTip().trimmed();
    if (tip.isEmpty() || tip == plat::QStringFromCp1250(HintOf(w)).trimmed()) {
      QString name = w->objectName();
      if (name.isEmpty())
        if (auto* b = qobject_cast<QAbstractButton*>(w)) name = "\"" + b->text() + "\"";
      faults.push_back(section + "." + (name.isEmpty() ? w->metaObject()->className() : name.toStdString()));
    }
  }
  return faults;
}

}  // namespace

// Every control a window greys says why in its tip while it is grey: every window as it opens,
// and the launcher also with the sample scenery chosen and its includes loaded.
TEST_F(WindowTexts, EveryGreyControlOfEveryWindowSaysWhy) {
  std::filesystem::copy(testing_support::SourceDir() / "sample", root_.path(),
                        std::filesystem::copy_options::recursive);
  Write("VARNOLET.INI", "");
  OpenIni();
  UserMode = 3;
  std::vector<std::string> faults;
  for (const LanguageWindow& row : LanguageWindows()) {
    if (!row.make) continue;
    std::unique_ptr<QWidget> window(row.make());
    for (std::string& f : GreyWithoutReason(window.get(), row.section)) faults.push_back(std::move(f));
  }
  UserMode = 2;
  new TFMain();
  FMain->show();
  for (std::string& f : GreyWithoutReason(FMain, "FMain")) faults.push_back(std::move(f));
  auto items = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  FMain->ListBoxSc->setCurrentItem(items.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->Button1Click();  // "Wczytaj wszystkie include"
  for (std::string& f : GreyWithoutReason(FMain, "FMain with the sample")) faults.push_back(std::move(f));
  delete FMain;
  EXPECT_EQ(faults, std::vector<std::string>());
}

// Controls that go grey only later, by what the user does (a record shown, a mode chosen, a
// connection made), say why as soon as they are grey.
TEST_F(WindowTexts, ControlsGreyedLaterSayWhy) {
  OpenIni();
  const std::pair<const char*, const char*> later[] = {
      {"FProper", "ChBoIdValid"},    {"FProper", "BuPoprzek"},   {"FProper", "CoBoPosF"},
      {"FProper", "ChBoAngle"},      {"FProper", "CoBoMaps"},    {"FProper", "BuPolicz"},
      {"FProper", "CoBoSzablon"},    {"FSterow", "RaGrPracujZ"}, {"FSterow", "BuPosterunki2"},
      {"FServer", "LiBoLights"},     {"FServer", "BuSwitch"},    {"VK45SRK", "CoBoConnect"},
      {"FInstall", "BuTypesGet"},    {"FInstall", "LiBoVer"},    {"FInstall", "BuDownload"},
      {"FGisData", "BuMapDownload"}, {"FWarstwy", "BuZapisz"},
  };
  for (const LanguageWindow& row : LanguageWindows()) {
    if (!row.make) continue;
    std::unique_ptr<QWidget> window;
    for (const auto& [section, name] : later) {
      if (row.section != section) continue;
      if (!window) window.reset(row.make());
      auto* control = window->findChild<QWidget*>(name);
      ASSERT_NE(control, nullptr) << section << "." << name;
      control->setEnabled(false);
      const QString tip = control->toolTip().trimmed();
      EXPECT_TRUE(!tip.isEmpty() && tip != plat::QStringFromCp1250(HintOf(control)).trimmed())
          << section << "." << name << ": " << tip.toStdString();
      control->setEnabled(true);
      EXPECT_EQ(control->toolTip().trimmed(), plat::QStringFromCp1250(HintOf(control)).trimmed())
          << section << "." << name;
    }
  }
}
