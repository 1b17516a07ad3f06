// The launcher in other languages: switching with the language selector on "Ustawienia" and
// back, and "Zapis pliku językowego".
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "LauncherTest.h"
#include "editor/Ferrors.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "support/WindowText.h"

namespace {

using testing_support::S;

// Sets locale variables for one test and puts the old values back.
class LocaleScope {
 public:
  LocaleScope(const char* lang) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
    Set(lang);
  }
  void Set(const char* lang) { ::setenv("LANG", lang, 1); }
  ~LocaleScope() {
    for (const auto& [name, value] : saved_) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class LauncherLanguage : public RootTest {
 protected:
  void SetUp() override {
    CurrentLanguage = TLanguage();
    MakeDir("scenery");
    Write("vk45.ini", "");
  }
  void TearDown() override {
    delete FMain;
    CurrentLanguage = TLanguage();
  }
  void CopySampleLanguages() {
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "download", root_ / "download",
                          std::filesystem::copy_options::recursive);
  }
  void Choose(const std::string& code) {
    for (int i = 0; i < FMain->CoBoLang->count(); ++i)
      if (S(FMain->CoBoLang->itemText(i)).substr(0, 2) == code) {
        FMain->CoBoLang->setCurrentIndex(i);
        FMain->CoBoLangChange();
        return;
      }
    FAIL() << "no language " << code;
  }
};

}  // namespace

TEST_F(LauncherLanguage, SwitchesToEnglishAndBack) {
  CopySampleLanguages();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=pl\r\n");
  plat::IniFile& ini = OpenIni();
  new TFMain();
  FMain->show();
  ASSERT_EQ(FMain->LanguageCode, "pl");
  FMain->ComboBoxTryb->setCurrentIndex(2);
  int modeChanges = 0;
  QObject::connect(FMain->ComboBoxTryb, &QComboBox::currentIndexChanged, [&] { ++modeChanges; });
  const std::string polishHint = HintOf(FMain->Button12);

  Choose("en");
  EXPECT_EQ(FMain->LanguageCode, "en");
  EXPECT_EQ(ini.ReadString("VARNOLET", "lang", ""), "en");
  EXPECT_EQ(S(FMain->ButtonQuit->text()), "Exit");
  EXPECT_EQ(S(FMain->GroupBoxSc->title()), "Choose a scenery");
  EXPECT_EQ(S(FMain->PageControl1->tabText(FMain->PageControl1->indexOf(FMain->TabShSet))), "Settings");
  EXPECT_EQ(HintOf(FMain->Button12),
            "Writes the texts of this window into a language file in the download folder");
  EXPECT_EQ(S(FMain->ComboBoxTryb->itemText(0)), "simple - for beginners");
  EXPECT_EQ(FMain->ComboBoxTryb->currentIndex(), 2);
  EXPECT_EQ(FMain->MessageText("train"), "Train set name:");
  EXPECT_EQ(S(FMain->ButtonSCN->text()), "SCN");  // codes stay
  // The train-set views' columns follow the language too.
  EXPECT_EQ(S(FMain->ListViewT->headerItem()->text(0)), "Name");
  EXPECT_EQ(S(FMain->ListViewM->headerItem()->text(2)), "Train set");

  Choose("pl");
  EXPECT_EQ(FMain->LanguageCode, "pl");
  EXPECT_EQ(ini.ReadString("VARNOLET", "lang", ""), "pl");
  EXPECT_EQ(S(FMain->ButtonQuit->text()), "Wyjście"_cp);
  EXPECT_EQ(S(FMain->GroupBoxSc->title()), "Wybierz scenerię"_cp);
  EXPECT_EQ(HintOf(FMain->Button12), polishHint);
  EXPECT_EQ(S(FMain->ComboBoxTryb->itemText(0)), "prosty - dla początkujących"_cp);
  EXPECT_EQ(FMain->ComboBoxTryb->currentIndex(), 2);
  EXPECT_EQ(FMain->MessageText("train"), "Nazwa składu:"_cp);
  EXPECT_EQ(S(FMain->ListViewT->headerItem()->text(2)), "Skład"_cp);
  EXPECT_EQ(modeChanges, 0);
}

TEST_F(LauncherLanguage, StartsInTheStoredLanguageWithoutWritingIt) {
  CopySampleLanguages();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=en\r\n");
  OpenIni();
  new TFMain();
  const std::string before = Read("VARNOLET.INI");
  FMain->show();
  EXPECT_EQ(FMain->LanguageCode, "en");
  EXPECT_EQ(S(FMain->ButtonQuit->text()), "Exit");
  EXPECT_EQ(Read("VARNOLET.INI").find("lang=en"), before.find("lang=en"));
}

TEST_F(LauncherLanguage, TheSamplePolishFileIsWhatTheButtonWrites) {
  OpenIni();
  new TFMain();
  FMain->show();
  FMain->Button12Click();
  // The user hears that the file was written, and where.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find(" download\\lang-pl.ini"), std::string::npos) << asker_.Questions()[0].text;
  plat::IniFile written(root_ / "download" / "lang-pl.ini");
  plat::IniFile sample(testing_support::SourceDir() / "sample" / "download" / "lang-pl.ini");
  plat::IniFile english(testing_support::SourceDir() / "sample" / "download" / "lang-en.ini");
  EXPECT_FALSE(written.ValueExists("FMain", "ButtonSCN.Caption"));  // in the skip list
  EXPECT_TRUE(written.ValueExists("FMain", "ButtonQuit.Caption"));
  for (const char* view : {"ListViewT", "ListViewM"})
    for (const char* key : {"0.Caption", "3.Caption"})
      EXPECT_TRUE(written.ValueExists(view, key)) << view << key;
  for (const std::string& section : written.ReadSections()) {
    ASSERT_FALSE(written.ReadSection(section).empty());
    for (const std::string& key : written.ReadSection(section)) {
      EXPECT_EQ(sample.ReadString(section, key, "?"), written.ReadString(section, key, ""))
          << section << " " << key;
      EXPECT_TRUE(english.ValueExists(section, key)) << section << " " << key;
    }
  }
  // Every other window has its section, written from the window as designed: an open window
  // showing something else (here a status on a button) changes nothing.
  auto* errors = new TFErrors();
  errors->Button4->setText("123");
  FMain->Button12Click();
  plat::IniFile again(root_ / "download" / "lang-pl.ini");
  for (const LanguageWindow& window : LanguageWindows())
    if (window.make && window.section.find('_') == std::string::npos) {
      EXPECT_TRUE(again.SectionExists(window.section)) << window.section;
    }
  EXPECT_EQ(again.ReadString("FErrors", "Button4.Caption", ""), "Wszystkie");
  EXPECT_EQ(again.ReadString("FInstall", "FInstall.Caption", ""), "Instalator dodatków"_cp);
  delete errors;
  // The messages are written by hand, in both languages.
  for (const std::string& line : FMain->LiBoFMain) {
    const std::string key = line.substr(0, line.find('='));
    EXPECT_EQ(sample.ReadString("LiBoFMain", key, ""), line.substr(key.size() + 1)) << key;
    EXPECT_TRUE(english.ValueExists("LiBoFMain", key)) << key;
  }
}

// What a control shows live (a link of the chosen scenery, a loaded store's name) never reaches
// the language file: it gets the texts as designed.
TEST_F(LauncherLanguage, TheLanguageFileGetsTheDesignedTextsNotLiveOnes) {
  OpenIni();
  new TFMain();
  FMain->show();
  const std::string quit = S(FMain->ButtonQuit->text());
  FMain->BuFile1->setText("opis.txt");
  FMain->ButtonQuit->setText("bledy.vsf");
  FMain->ButtonQuit->setToolTip("bledy.vsf");
  FMain->Button12Click();
  plat::IniFile written(root_ / "download" / "lang-pl.ini");
  EXPECT_FALSE(written.ValueExists("FMain", "BuFile1.Caption"));
  EXPECT_EQ(written.ReadString("FMain", "ButtonQuit.Caption", ""), quit);
  EXPECT_FALSE(written.ValueExists("FMain", "ButtonQuit.Hint"));
}

// Messages of code without a window of its own (the simulator start, the scenery report, the
// fix file) follow the launcher's language, and are Polish while there is no launcher.
TEST_F(LauncherLanguage, MessagesOutsideTheWindowFollowItsLanguage) {
  CopySampleLanguages();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=pl\r\n");
  OpenIni();
  const struct {
    const char* key;
    const char* value;
    std::string polish, english;
  } cases[] = {
      {"noopen", "opis.txt",
       "Nie można otworzyć \"opis.txt\": plik nie istnieje, leży poza katalogiem symulatora albo w systemie "
       "nie ma programu, który go otwiera."_cp.data(),
       "\"opis.txt\" cannot be opened: the file does not exist, lies outside the simulator folder, or the "
       "system has no program that opens it."},
      {"scnerrors", "3", "Nieczytelne polecenia: 3, pierwsze z nich:"_cp.data(),
       "Unreadable commands: 3, the first of them:"},
      {"simrun", "", "Nie można uruchomić symulatora:"_cp.data(), "The simulator cannot be started:"},
      {"fixnone", "", "Obecnie: brak tego ustawienia"_cp.data(), "Now: this setting is absent"},
  };
  for (const auto& c : cases) EXPECT_EQ(LauncherText(c.key, c.value), c.polish) << c.key;
  new TFMain();
  FMain->show();
  Choose("en");
  for (const auto& c : cases) EXPECT_EQ(LauncherText(c.key, c.value), c.english) << c.key;
  Choose("pl");
  for (const auto& c : cases) EXPECT_EQ(LauncherText(c.key, c.value), c.polish) << c.key;
}

// Qt's own dialogs and date fields speak the program's language too.
TEST_F(LauncherLanguage, QtsOwnDialogsAndDatesFollowTheProgramsLanguage) {
  CopySampleLanguages();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=pl\r\n");
  OpenIni();
  new TFMain();
  FMain->show();
  ASSERT_EQ(FMain->LanguageCode, "pl");
  const QString basic = QCoreApplication::translate("QColorDialog", "&Basic colors");
  EXPECT_NE(basic, QString("&Basic colors"));
  QDateEdit date(QDate(2026, 12, 16));
  EXPECT_EQ(date.text(), QString("16.12.2026"));
  Choose("en");
  EXPECT_EQ(QCoreApplication::translate("QColorDialog", "&Basic colors"), QString("&Basic colors"));
  EXPECT_FALSE(date.text().contains("gru"));
  Choose("pl");
  EXPECT_EQ(date.text(), QString("16.12.2026"));
}

TEST_F(LauncherLanguage, ALanguageFileThatCannotBeWrittenIsReported) {
  OpenIni();
  Write("download", "a file where the folder should be");
  new TFMain();
  FMain->show();
  FMain->Button12Click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text.find("Nie można zapisać pliku językowego"_cp), 0u);
}

// The system's language is taken only with a file that gives every text the launcher shows: a
// locale that names none (C) or half a translation leaves the launcher Polish like every other
// window. A language the user chose is kept as it is.
TEST_F(LauncherLanguage, SystemLanguageNeedsAFileThatCoversTheWindow) {
  CopySampleLanguages();
  LocaleScope locale("C");
  auto start = [this] {
    OpenIni();
    new TFMain();
    FMain->show();
    std::string code = FMain->LanguageCode, quit = S(FMain->ButtonQuit->text());
    const std::string tab = S(FMain->PageControl1->tabText(FMain->PageControl1->indexOf(FMain->TabShSet)));
    delete FMain;
    return code + " " + quit + " " + tab;
  };
  EXPECT_EQ(start(), "pl Wyjście Ustawienia"_cp);
  // The sample's English file gives every text the window shows; without one train-set column
  // it no longer does.
  locale.Set("en_GB.UTF-8");
  EXPECT_EQ(start(), "en Exit Settings");
  plat::IniFile english(root_ / "download" / "lang-en.ini");
  const std::string column = english.ReadString("ListViewT", "0.Caption", "");
  ASSERT_FALSE(column.empty());
  ASSERT_TRUE(english.DeleteKey("ListViewT", "0.Caption"));
  EXPECT_EQ(start(), "pl Wyjście Ustawienia"_cp);
  ASSERT_TRUE(english.WriteString("ListViewT", "0.Caption", column));
  EXPECT_EQ(start(), "en Exit Settings");
  ASSERT_TRUE(english.DeleteKey("FMain", "TabShSet.Caption"));
  EXPECT_EQ(start(), "pl Wyjście Ustawienia"_cp);
  ASSERT_TRUE(english.DeleteKey("LiBoFMain", "train"));
  ASSERT_TRUE(english.WriteString("FMain", "TabShSet.Caption", "Settings"));
  EXPECT_EQ(start(), "pl Wyjście Ustawienia"_cp);
  // The user's own choice stands.
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=en\r\n");
  EXPECT_EQ(start(), "en Exit Settings");
}

// A file that gives the launcher whole but not the editor or the viewer would leave those two
// Polish behind an English launcher: the system's language then is not taken at all.
TEST_F(LauncherLanguage, SystemLanguageNeedsTheEditorAndTheViewerToo) {
  CopySampleLanguages();
  LocaleScope locale("en_GB.UTF-8");
  auto start = [this] {
    OpenIni();
    new TFMain();
    FMain->show();
    std::string code = FMain->LanguageCode + " " + S(FMain->ButtonQuit->text());
    delete FMain;
    return code;
  };
  EXPECT_EQ(start(), "en Exit");
  for (const char* window : {"FTeren", "FEditor"}) {
    SCOPED_TRACE(window);
    const std::string text = Read("download/lang-en.ini");
    ASSERT_TRUE(plat::IniFile(root_ / "download" / "lang-en.ini").EraseSection(window));
    EXPECT_EQ(start(), "pl Wyjście"_cp);
    Write("download/lang-en.ini", text);
    EXPECT_EQ(start(), "en Exit");
  }
  // Every other window counts to the last caption: a control, a control named from its text, a
  // title, the BVE face's label.
  const std::pair<const char*, const char*> captions[] = {{"FErrors", "Button4.Caption"},
                                                          {"FErrors", "LaZatrzymajpo.Caption"},
                                                          {"FInstall", "FInstall.Caption"},
                                                          {"F", "Label1.Caption"},
                                                          {"FServer", "TabShUytkownicy.Caption"}};
  for (const auto& [section, key] : captions) {
    SCOPED_TRACE(std::string(section) + " " + key);
    const std::string text = Read("download/lang-en.ini");
    ASSERT_TRUE(plat::IniFile(root_ / "download" / "lang-en.ini").DeleteKey(section, key));
    EXPECT_EQ(start(), "pl Wyjście"_cp);
    Write("download/lang-en.ini", text);
  }
  EXPECT_EQ(start(), "en Exit");
}

// A count shown on "Popraw pliki TEXTURES\MINI\*.BMP" after the repair is no caption: the
// language file gets the button's own caption, in either language.
TEST_F(LauncherLanguage, AStatusOnAButtonIsNeverWrittenAsItsCaption) {
  CopySampleLanguages();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=pl\r\n");
  OpenIni();
  new TFMain();
  FMain->show();
  const std::string designed = S(FMain->BuCorrectBMP->text());
  FMain->BuCorrectBMPClick();
  ASSERT_EQ(S(FMain->BuCorrectBMP->text()), FMain->MessageText("miniok"));
  FMain->Button12Click();
  EXPECT_EQ(plat::IniFile(root_ / "download" / "lang-pl.ini").ReadString("FMain", "BuCorrectBMP.Caption", ""),
            designed);
  Choose("en");
  FMain->Button12Click();
  EXPECT_EQ(plat::IniFile(root_ / "download" / "lang-en.ini").ReadString("FMain", "BuCorrectBMP.Caption", ""),
            "Repair the files TEXTURES\\MINI\\*.BMP - use it when they cause problems");
  Choose("pl");
  FMain->Button12Click();
  EXPECT_EQ(plat::IniFile(root_ / "download" / "lang-pl.ini").ReadString("FMain", "BuCorrectBMP.Caption", ""),
            designed);
}

// Under English no list of the launcher keeps Polish items: the test walks every list, combo box
// and tree of the window, not only the named captions, and each list of designed items must be
// in the English file. Lists of data (file names, codes, sizes, language names) are passed over.
TEST_F(LauncherLanguage, EveryListOfDesignedItemsIsTranslated) {
  CopySampleLanguages();
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=en\r\n");
  OpenIni();
  UserMode = 3;
  new TFMain();
  FMain->show();
  ASSERT_EQ(FMain->LanguageCode, "en");
  const std::set<std::string> data = {"CoBoLang",     "CoBoColors", "ComboBoxExt", "ComboBoxFiz", "ListBoxRes",
                                      "LiBoResHidden", "CoBoTriTo", "CoBoDriveAs", "CoBoLoadType", "CoBoSky",
                                      "CBoxWybierzExe", "ListBoxEXE", "CoBoServer", "LiBoMeteo", "LiBoCat"};
  TLanguage probe;
  probe.Select("en");
  ASSERT_TRUE(probe.HasFile());
  std::vector<std::string> missing;
  int walked = 0;
  for (QWidget* w : FMain->findChildren<QWidget*>()) {
    if (!qobject_cast<QListWidget*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QTreeWidget*>(w)) continue;
    if (auto* tree = qobject_cast<QTreeWidget*>(w); tree && tree->isHeaderHidden()) continue;
    if (data.count(w->objectName().toStdString())) continue;
    ++walked;
    for (const std::string& m : probe.MissingCaptions(w)) missing.push_back(m);
  }
  EXPECT_GT(walked, 10);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  // The lists show their English items; the brake setting keeps its code letter.
  EXPECT_EQ(S(FMain->RaGrHamulec->item(1)->text()), "G goods setting");
  EXPECT_EQ(S(FMain->CoBoFeedback->itemText(0)), "0. Off");
  EXPECT_EQ(S(FMain->ChLiBoLog->item(1)->text()), "logging window");
  EXPECT_EQ(S(FMain->ChLiBoPoj->item(1)->text()), "+2 Brake");
  Choose("pl");
  EXPECT_EQ(S(FMain->RaGrHamulec->item(1)->text()), "G nastawa towarowa");
  EXPECT_EQ(S(FMain->ChLiBoLog->item(1)->text()), "okienko z logowaniem");
}

// The shipped Polish file holds the texts as designed: writing them over it changes no byte, also
// where a designed text ends in a blank that a language file cannot hold.
TEST_F(LauncherLanguage, WritingOverTheShippedPolishFileChangesNoByte) {
  CopySampleLanguages();
  const std::string shipped = Read("download/lang-pl.ini");
  Write("VARNOLET.INI", "[VARNOLET]\r\nlang=pl\r\n");
  OpenIni();
  new TFMain();
  FMain->show();
  FMain->Button12Click();
  const std::string written = Read("download/lang-pl.ini");
  EXPECT_EQ(written.size(), shipped.size());
  // The first line that differs.
  std::istringstream a(written), b(shipped);
  std::string lineA, lineB;
  for (int line = 1; std::getline(a, lineA) && std::getline(b, lineB); ++line)
    if (lineA != lineB) {
      ADD_FAILURE() << "line " << line << ": \"" << lineA << "\" for \"" << lineB << "\"";
      break;
    }
  // Written again from the file it wrote, still no byte changes.
  FMain->Button12Click();
  EXPECT_TRUE(Read("download/lang-pl.ini") == written);
}
