// One language: the editor's captions, its menus included, come from the sample's language
// files when the launcher has chosen a language, and go back to Polish with it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenuBar>
#include <filesystem>
#include <memory>

#include "editor/Feditor.h"
#include "platform/RootPath.h"
#include "shell/Language.h"
#include "store/Cell.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(EditorLanguage, TheSampleEnglishFileCoversTheWindow) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::RootPath::ClearCache();
  fs::create_directories(scratch.path() / "download");
  for (const char* name : {"lang-en.ini", "lang-pl.ini"})
    fs::copy_file(testing_support::SourceDir() / "sample" / "download" / name,
                  scratch.path() / "download" / name);
  struct Reset {
    ~Reset() { CurrentLanguage = TLanguage(); }
  } reset;
  auto* window = new TFEditor();
  TLanguage english;
  english.Select("en");
  ASSERT_TRUE(english.HasFile());
  // Every named control with a caption, the menus' entries among them.
  EXPECT_EQ(english.MissingCaptions(window), std::vector<std::string>());
  QAction* fileMenu = window->menuBar()->actions().value(0);
  ASSERT_NE(fileMenu, nullptr);
  EXPECT_EQ(fileMenu->objectName(), "mmPlik");

  CurrentLanguage.Select("en");
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->ChBoTracks->text(), "Tracks");
  EXPECT_EQ(fileMenu->text(), "File");
  window->hide();
  CurrentLanguage.Select("pl");
  window->show();
  EXPECT_EQ(window->ChBoTracks->text(), "Tory");
  EXPECT_EQ(fileMenu->text(), "Plik");
  delete window;
}

// Each top menu stands once in the bar: the parts of the window that add items to "Mapy" share
// one menu.
TEST(EditorMenus, EachTopMenuStandsOnce) {
  auto window = std::make_unique<TFEditor>();
  QStringList titles;
  for (QAction* a : window->menuBar()->actions())
    if (a->menu()) titles << a->text().remove('&');
  EXPECT_EQ(titles.count("Mapy"), 1) << titles.join(", ").toStdString();
  EXPECT_EQ(titles.removeDuplicates(), 0) << titles.join(", ").toStdString();
}
