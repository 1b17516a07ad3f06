// One language for every window: each window of the program is in the table, has every caption
// it shows in the sample's English file, and takes the launcher's language when it shows.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>

#include "LauncherTest.h"
#include "addons/Fclient.h"
#include "addons/Finstall.h"
#include "addons/Fscript.h"
#include "addons/Fsurvey.h"
#include "convert/Fexport.h"
#include "editor/Feditor.h"
#include "editor/Ferrors.h"
#include "editor/Fkatalog.h"
#include "editor/Fopisowe.h"
#include "editor/Fpoprzek.h"
#include "editor/Fpost.h"
#include "editor/Fprofile.h"
#include "editor/Fproper.h"
#include "editor/Fwarstwy.h"
#include "foreign/F_ats.h"
#include "foreign/F_bve.h"
#include "gis/Fgisdata.h"
#include "launcher/Freplace.h"
#include "launcher/Fstart.h"
#include "platform/QtText.h"
#include "shell/Fpreview.h"
#include "shell/Fwait.h"
#include "shell/Language.h"
#include "shell/Progress.h"
#include "traffic/Fserver.h"
#include "traffic/Srkvk45.h"
#include "viewer/Frozklad.h"
#include "viewer/Fsterow.h"
#include "viewer/Fteren.h"
#include "viewer/Fwpisy.h"

namespace {

struct WindowRow {
  const char* section;
  std::function<QWidget*()> make;  // a new window as designed
  const char* control;             // one named control and its English caption
  const char* english;
};

template <class Window>
std::function<QWidget*()> Make(Window*& global) {
  return [&global] { return MadeKeeping(global); };
}
template <class Window>
std::function<QWidget*()> Make() {
  return [] { return static_cast<QWidget*>(new Window()); };
}

const std::vector<WindowRow>& Windows() {
  static const std::vector<WindowRow> rows = {
      {"F", Make(F_ATS), "Button7", "Generate the VSF file"},
      {"F", Make(F_BVE), "Button2", "Convert route to VSF"},
      {"FClient", Make(FClient), "Button2", "Close the window"},
      {"FEditor", Make(FEditor), "ChBoTracks", "Tracks"},
      {"FErrors", Make(FErrors), "Button4", "All"},
      {"FExport", Make<TFExport>(), "GrBoOpcje", "Options"},
      {"FGisData", Make(FGisData), "BuNew", "Create a new VSF file"},
      {"FInstall", Make(FInstall), "BuVerify", "Check the installation"},
      {"FKatalog", Make(FKatalog), "BuSel", "Choose the marked object"},
      {"FOpisowe", Make(FOpisowe), "TaShRezultat", "Interpretation of the list"},
      {"FPost", Make(FPost), "RaBu1linia", "1 line"},
      {"FPreview", Make(FPreview), "SaveAsBMP", "Save as BMP"},
      {"FProgress", Make(FProgress), "LaWczytywanieSCN", "Loading SCN"},
      {"FProper", Make(FProper), "", ""},
      {"FProfile", Make(FProfile), "BuProper", "Cross section properties"},
      {"FReplace", Make(FReplace), "Button1", "Close"},
      {"FRozklad", Make(FRozklad), "BuOdswiez", "Refresh the list"},
      {"FScript", Make(FScript), "BuDalej", "Next"},
      {"FServer", Make(FServer), "ButtonKick", "Disconnect the user"},
      {"VK45SRK", Make(VK45SRK), "Button7", "Remember the window"},
      {"FStart", Make<TFStart>(), "Button2", "Start the simulator"},
      {"FSterow", Make(FSterow), "BuSkrypt", "Save the control script"},
      {"FSurvey", Make(FSurvey), "BuYes", "Send"},
      {"FTeren", Make(FTeren), "ChBoTracks", "Tracks"},
      {"FWait", Make(FWait), "", ""},
      {"FWarstwy", Make(FWarstwy), "LaNazwawarstwy", "Layer name"},
      {"FWpisy", Make(FWpisy), "", ""},
      // The cross-section window.
      {"FPoprzek", Make(FPoprzek), "BuFlat", "Flat under a station"},
  };
  return rows;
}

// What a named control shows: a label's, button's, menu entry's or group's text, a tab's title.
QString Caption(QWidget* window, const char* name) {
  QObject* o = window->findChild<QObject*>(name);
  if (auto* label = qobject_cast<QLabel*>(o)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(o)) return button->text();
  if (auto* action = qobject_cast<QAction*>(o)) return action->text();
  if (auto* group = qobject_cast<QGroupBox*>(o)) return group->title();
  if (auto* page = qobject_cast<QWidget*>(o))
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
      if (int i = tabs->indexOf(page); i >= 0) return tabs->tabText(i);
  return "?";
}

class WindowLanguages : public RootTest {
 protected:
  void SetUp() override {
    CurrentLanguage = TLanguage();
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "download", root_ / "download",
                          std::filesystem::copy_options::recursive);
  }
  void TearDown() override { CurrentLanguage = TLanguage(); }
};

}  // namespace

// The table holds every window the program registers for the language, and no other.
TEST_F(WindowLanguages, TheTableHoldsEveryRegisteredWindow) {
  std::vector<std::string> registered, listed;
  for (const LanguageWindow& w : LanguageWindows()) {
    QWidget* made = w.make ? w.make() : nullptr;
    registered.push_back(made ? made->objectName().toStdString() : w.section);
    delete made;
  }
  for (const WindowRow& row : Windows()) {
    std::unique_ptr<QWidget> made(row.make());
    listed.push_back(made->objectName().toStdString());
  }
  std::sort(registered.begin(), registered.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(registered, listed);
}

// Every caption of every window has its English text, and each window shows it when it shows
// after the launcher chose English, and Polish again after the launcher went back.
TEST_F(WindowLanguages, TheSampleEnglishFileCoversEveryWindow) {
  TLanguage english;
  english.Select("en");
  ASSERT_TRUE(english.HasFile());
  for (const WindowRow& row : Windows()) {
    SCOPED_TRACE(row.section);
    std::unique_ptr<QWidget> window(row.make());
    TranslateNow(window.get());  // the language is still Polish: this names the designed controls
    EXPECT_EQ(english.MissingCaptions(window.get()), std::vector<std::string>());
    if (!*row.control) continue;
    const QString polish = Caption(window.get(), row.control);
    CurrentLanguage.Select("en");
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(Caption(window.get(), row.control).toStdString(), row.english);
    window->hide();
    CurrentLanguage.Select("pl");
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(Caption(window.get(), row.control), polish);
    window->hide();
    CurrentLanguage = TLanguage();
  }
}

// Every launcher message has an English text of its own: one copied from the Polish would leave
// a Polish box behind English windows.
TEST_F(WindowLanguages, EveryLauncherMessageHasItsEnglishText) {
  plat::IniFile english(testing_support::SourceDir() / "sample" / "download" / "lang-en.ini");
  const std::vector<std::string> texts = DefaultMessageTexts();
  ASSERT_FALSE(texts.empty());
  for (const std::string& line : texts) {
    const size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    const std::string key = line.substr(0, eq), polish = line.substr(eq + 1);
    SCOPED_TRACE(key);
    const std::string text = english.ReadString("LiBoFMain", key, "");
    EXPECT_FALSE(text.empty());
    const bool letters = std::any_of(polish.begin(), polish.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
    if (letters) {
      EXPECT_NE(text, polish);
    }
  }
}
