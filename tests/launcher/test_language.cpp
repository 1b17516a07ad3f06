// The windows' languages: language files read into a window's controls and lists, and a window's
// texts written out as a language file.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "support/WindowText.h"

namespace {

using testing_support::S;

// A small window with one control of each translated kind, a list and a combo box.
struct Form {
  explicit Form(const char* name) : window(new QWidget) {
    window->setObjectName(name);
    auto* layout = new QVBoxLayout(window.get());
    auto add = [&](QWidget* w, const char* n) {
      w->setObjectName(n);
      layout->addWidget(w);
    };
    add(label = new QLabel("Etykieta"), "Label1");
    add(button = new QPushButton("Przycisk"), "Button1");
    button->setToolTip("Podpowiedź");
    add(edit = new QLineEdit("dane"), "Edit1");
    add(check = new QCheckBox("Pole"), "ChBo1");
    add(group = new QGroupBox("Grupa"), "GroupBox1");
    add(tabs = new QTabWidget, "Pages");
    page = new QWidget;
    page->setObjectName("TabSh1");
    tabs->addTab(page, "Strona");
    action = new QAction("Menu", window.get());
    action->setObjectName("Menu1");
    add(combo = new QComboBox, "Combo1");
    combo->addItems({"jeden", "dwa", "trzy"});
    combo->setCurrentIndex(1);
    add(list = new QListWidget, "List1");
    list->addItems({"pierwszy", "", "trzeci"});
    new QLabel("bez nazwy", window.get());  // no name: no key
  }
  std::unique_ptr<QWidget> window;
  QLabel* label;
  QPushButton* button;
  QLineEdit* edit;
  QCheckBox* check;
  QGroupBox* group;
  QTabWidget* tabs;
  QWidget* page;
  QAction* action;
  QComboBox* combo;
  QListWidget* list;
};

class Language : public RootTest {
 protected:
  void SetUp() override { CurrentLanguage = TLanguage(); }
  void TearDown() override { CurrentLanguage = TLanguage(); }
};

}  // namespace

TEST_F(Language, FileTextsReplaceCaptionsHintsAndListItems) {
  Write("download/lang-en.ini",
        "[FTest]\r\nLabel1.Caption=<b>Label</b>\r\nButton1.Caption=Button\r\nButton1.Hint=A hint\r\n"
        "Edit1.Caption=never\r\nEdit1.Hint=Edit hint\r\nChBo1.Caption=Box\r\nGroupBox1.Caption=Group\r\n"
        "GroupBox1.Hint=never\r\nTabSh1.Caption=Page\r\nMenu1.Caption=Menu item\r\nGone.Caption=x\r\n"
        "[Combo1]\r\n0.Caption=one\r\n2.Caption=three\r\n-1.Caption=x\r\n7.Caption=x\r\n"
        "[List1]\r\n0.Caption=first\r\n-1.Caption=x\r\n99.Caption=x\r\n");
  Form f("FTest_2");  // the section is the name up to its first "_"
  int changes = 0;
  QObject::connect(f.combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
  QObject::connect(f.combo, &QComboBox::currentTextChanged, [&] { ++changes; });

  CurrentLanguage.Select("en");
  ASSERT_TRUE(CurrentLanguage.HasFile());
  EXPECT_EQ(CurrentLanguage.TranslateForm(f.combo, "pl"), "en");
  EXPECT_EQ(CurrentLanguage.TranslateForm(f.list, "pl"), "en");
  EXPECT_EQ(CurrentLanguage.TranslateForm(f.window.get(), "pl"), "en");

  // Texts from a file are shown as they stand, never as markup.
  EXPECT_EQ(S(f.label->text()), "<b>Label</b>");
  EXPECT_EQ(f.label->textFormat(), Qt::PlainText);
  EXPECT_EQ(S(f.button->text()), "Button");
  EXPECT_EQ(HintOf(f.button), "A hint");
  EXPECT_EQ(S(f.edit->text()), "dane");  // an edit's caption is its data
  EXPECT_EQ(HintOf(f.edit), "Edit hint");
  EXPECT_EQ(S(f.check->text()), "Box");
  EXPECT_EQ(S(f.group->title()), "Group");
  EXPECT_EQ(HintOf(f.group), "");
  EXPECT_EQ(S(f.tabs->tabText(0)), "Page");
  EXPECT_EQ(S(f.action->text()), "Menu item");
  // Lists: missing keys keep their text; keys beyond the items change nothing.
  EXPECT_EQ(S(f.combo->itemText(0)), "one");
  EXPECT_EQ(S(f.combo->itemText(1)), "dwa");
  EXPECT_EQ(S(f.combo->itemText(2)), "three");
  EXPECT_EQ(f.combo->currentIndex(), 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(S(f.list->item(0)->text()), "first");
  EXPECT_EQ(S(f.list->item(2)->text()), "trzeci");

  // Shown already in English: nothing is read again.
  f.button->setText("changed");
  EXPECT_EQ(CurrentLanguage.TranslateForm(f.window.get(), "en"), "en");
  EXPECT_EQ(S(f.button->text()), "changed");
}

TEST_F(Language, MarkupInAHintIsShownAsText) {
  Write("download/lang-en.ini", "[FTest]\r\nButton1.Hint=<img src=x> <b>bold</b>\r\n");
  Form f("FTest");
  CurrentLanguage.Select("en");
  CurrentLanguage.TranslateForm(f.window.get(), "pl");
  EXPECT_EQ(HintOf(f.button), "<img src=x> <b>bold</b>");
  EXPECT_NE(f.button->toolTip().toStdString().find("&lt;img"), std::string::npos);
}

TEST_F(Language, MissingOrBrokenFilesLeaveTheTexts) {
  Form f("FTest");
  CurrentLanguage.Select("de");  // no file
  EXPECT_EQ(CurrentLanguage.Code(), "de");
  EXPECT_FALSE(CurrentLanguage.HasFile());
  EXPECT_EQ(CurrentLanguage.TranslateForm(f.window.get(), "pl"), "de");
  EXPECT_EQ(S(f.button->text()), "Przycisk");
  EXPECT_EQ(CurrentLanguage.ReadCaption("FTest", "Button1"), "");

  Write("download/lang-cs.ini", std::string("\0\xFF[FTest\r\n=\r\nButton1.Caption\r\n[]\r\n", 30));
  CurrentLanguage.Select("cs");
  EXPECT_EQ(CurrentLanguage.TranslateForm(f.window.get(), "pl"), "cs");
  EXPECT_EQ(S(f.button->text()), "Przycisk");
}

TEST_F(Language, SectionsSetTheirKeysAndKeepTheRest) {
  Write("download/lang-en.ini", "[LiBoFMain]\r\nTRAIN=Train set name:\r\nnew=Added\r\nempty=\r\n");
  std::vector<std::string> texts = {std::string("train=Nazwa składu:"_cp), "drive=Prowadzimy"};
  EXPECT_EQ(CurrentLanguage.ReadSection("LiBoFMain", texts, "pl"), "pl");  // no file open yet
  EXPECT_EQ(texts[0], "train=Nazwa składu:"_cp);
  CurrentLanguage.Select("en");
  EXPECT_EQ(CurrentLanguage.ReadSection("LiBoFMain", texts, "pl"), "en");
  EXPECT_EQ(texts, (std::vector<std::string>{"train=Train set name:", "drive=Prowadzimy", "new=Added"}));
  EXPECT_EQ(TableText(texts, "Train"), "Train set name:");
  EXPECT_EQ(TableText(texts, "missing"), "");
}

TEST_F(Language, WrittenFileHoldsCaptionsOutsideTheSkipListAndHints) {
  Form f("FTest");
  f.edit->setToolTip("Wpisz dane");
  // Without a skip list only hints are written, into the Polish file.
  ASSERT_TRUE(CurrentLanguage.WriteForm(f.window.get()));
  EXPECT_EQ(Read("download/lang-pl.ini"),
            "[FTest]\r\nButton1.Hint=Podpowiedź\r\nEdit1.Hint=Wpisz dane\r\n"_cp);

  CurrentLanguage.skipList = std::vector<std::string>{"FTest.Button1", "FTest.ChBo1"};
  ASSERT_TRUE(CurrentLanguage.WriteForm(f.window.get()));
  ASSERT_TRUE(CurrentLanguage.WriteForm(f.list));
  plat::IniFile pl(root_ / "download/lang-pl.ini");
  EXPECT_EQ(pl.ReadString("FTest", "Label1.Caption", ""), "Etykieta");
  EXPECT_FALSE(pl.ValueExists("FTest", "Button1.Caption"));  // skipped caption, hint still written
  EXPECT_EQ(pl.ReadString("FTest", "Button1.Hint", ""), "Podpowiedź"_cp);
  EXPECT_FALSE(pl.ValueExists("FTest", "ChBo1.Caption"));
  EXPECT_FALSE(pl.ValueExists("FTest", "Edit1.Caption"));
  EXPECT_EQ(pl.ReadString("FTest", "GroupBox1.Caption", ""), "Grupa");
  EXPECT_EQ(pl.ReadString("FTest", "TabSh1.Caption", ""), "Strona");
  EXPECT_EQ(pl.ReadString("FTest", "Menu1.Caption", ""), "Menu");
  EXPECT_EQ(pl.ReadSection("List1"), (std::vector<std::string>{"0.Caption", "2.Caption"}));  // no empty item

  // A window named with "_" is never written.
  Form other("F_ATS");
  ASSERT_TRUE(CurrentLanguage.WriteForm(other.window.get()));
  EXPECT_FALSE(pl.SectionExists("F"));
  EXPECT_FALSE(pl.SectionExists("F_ATS"));
}

// A text that ends (or starts) with a blank is held as the reader gives it back: a file that holds
// it without the blank is left byte for byte, and a new entry gets none.
TEST_F(Language, BlanksAroundATextAreNotWritten) {
  const std::string file = "[List1]\r\n0.Caption=pierwszy\r\n2.Caption=trzeci\r\n";
  Write("download/lang-pl.ini", file);
  CurrentLanguage.Select("en");
  CurrentLanguage.Select("pl");  // opens the Polish file
  ASSERT_TRUE(CurrentLanguage.HasFile());
  CurrentLanguage.skipList = std::vector<std::string>{};
  Form f("FTest");
  f.list->item(0)->setText("pierwszy ");
  f.list->item(2)->setText("\ttrzeci");
  ASSERT_TRUE(CurrentLanguage.WriteForm(f.list));
  EXPECT_EQ(Read("download/lang-pl.ini"), file);
  f.list->item(1)->setText(" drugi  ");
  ASSERT_TRUE(CurrentLanguage.WriteForm(f.list));
  EXPECT_EQ(Read("download/lang-pl.ini"),
            "[List1]\r\n0.Caption=pierwszy\r\n2.Caption=trzeci\r\n1.Caption=drugi\r\n");
}

TEST_F(Language, WritingWithAnotherLanguageOpenAddsToThatFile) {
  Write("download/lang-en.ini", "[FTest]\r\nLabel1.Caption=Label\r\n");
  Form f("FTest");
  CurrentLanguage.Select("en");
  CurrentLanguage.TranslateForm(f.window.get(), "pl");
  CurrentLanguage.skipList = std::vector<std::string>{};
  ASSERT_TRUE(CurrentLanguage.WriteForm(f.window.get()));
  EXPECT_FALSE(Exists("download/lang-pl.ini"));
  plat::IniFile en(root_ / "download/lang-en.ini");
  EXPECT_EQ(en.ReadString("FTest", "Label1.Caption", ""), "Label");
  EXPECT_EQ(en.ReadString("FTest", "Button1.Caption", ""), "Przycisk");  // missing keys added as shown
}

TEST_F(Language, AFileThatCannotBeWrittenIsReported) {
  Write("download", "a file where the folder should be");
  Form f("FTest");
  CurrentLanguage.skipList = std::vector<std::string>{};
  EXPECT_FALSE(CurrentLanguage.WriteForm(f.window.get()));
  EXPECT_FALSE(CurrentLanguage.LastError().empty());
}
