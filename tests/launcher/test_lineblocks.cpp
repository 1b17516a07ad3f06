// The line-block generator of the debugger page: the two worked examples as golden texts, the
// clamped track counts and the option switches, then the page itself.
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Lineblocks.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"

using launcher::LineBlockLines;
using launcher::LineBlockOptions;
using Lines = std::vector<std::string>;

namespace {

// The generator delivers Windows-1250 bytes while the Polish literals in this source are UTF-8, so
// generated text with Polish letters passes through here before it is compared.
std::string U(const std::string& text1250) { return plat::Utf8FromCp1250(text1250); }
Lines Utf8(const Lines& lines) {
  Lines out;
  for (const auto& l : lines) out.push_back(U(l));
  return out;
}

// The six lines of track i without SBL; its parity is i's (1 and 2 here).
Lines Track(const std::string& T, const std::string& i) {
  // The runs of blanks are part of the expected text, because the default options keep them. The
  // argument i is both the number after "free" and the track number in the comment; for track 3
  // these are 1 and 3, so this helper does not fit it.
  return {"node -1 0 " + T + " memcell 0 0 0 free " + i + " 0 none endmemcell //zajętość toru " + i +
              " szlaku z Lis do Kwc",
          "event    ++" + T + "    addvalues 0 " + T + " * * 1 endevent",
          "event    --" + T + "    addvalues 0 " + T + " * * -1 endevent",
          "event    --" + T + " updatevalues 0 " + T + " free * * condition memcompare * * 0 endevent",
          "event      " + T + "_whois  whois 0 " + T +
              " 1 endevent //pobranie nazwy rozkładu (zastępuje nazwę toru, który zarezerwował blokadę)",
          "event " + T + ":free updatevalues 0 " + T +
              " free * * condition memcompare * * 0 endevent //szlak jest wolny"};
}

}  // namespace

// Untouched options mean two tracks, comments on, blanks kept and no SBL: the header and 2 * 6
// lines, 13 in all.
TEST(LineBlocks, DefaultsGiveTheWorkedExample) {
  Lines want = {"//szlak Lis - Kwc, liczba torów 2"};
  for (const auto& l : Track("Lis1-Kwc1", "1")) want.push_back(l);
  for (const auto& l : Track("Lis2-Kwc2", "2")) want.push_back(l);
  EXPECT_EQ(Utf8(LineBlockLines(LineBlockOptions())), want);
}

// Switching comments off drops the texts at the line ends but keeps the header, itself a "//"
// line. Collapsing turns "event    ++" into "event ++". The ten lines are the header, the track's
// cell with its two counting events, two direction events, and a cell with its event for each end.
TEST(LineBlocks, SblWithoutCommentsCollapsedWithDirectionsGivesTheSecondExample) {
  LineBlockOptions o;
  o.tracks = "1";
  o.sbl = true;
  o.comments = false;
  o.keepSpaces = false;
  o.directions = true;
  const Lines want = {"//szlak Lis - Kwc, liczba torów 1, SBL",
                      "node -1 0 Lis1-Kwc1 memcell 0 0 0 SBL1 1 0 none endmemcell",
                      "event ++Lis1-Kwc1 addvalues 0 Lis1-Kwc1 * * 1 endevent",
                      "event --Lis1-Kwc1 addvalues 0 Lis1-Kwc1 * * -1 endevent",
                      "event Lis1>Kwc1 updatevalues 0 Lis1-Kwc1 * 1 * endevent",
                      "event Kwc1>Lis1 updatevalues 0 Lis1-Kwc1 * 2 * endevent",
                      "node -1 0 Lis_Lis1-Kwc1 memcell 0 0 0 free 1 0 none endmemcell",
                      "event Lis_Lis1-Kwc1_free updatevalues 0 Lis_Lis1-Kwc1 free * 0 endevent",
                      "node -1 0 Kwc_Lis1-Kwc1 memcell 0 0 0 free 1 0 none endmemcell",
                      "event Kwc_Lis1-Kwc1_free updatevalues 0 Kwc_Lis1-Kwc1 free * 0 endevent"};
  EXPECT_EQ(Utf8(LineBlockLines(o)), want);
}

// LineBlockCountValid and the generator judge the text separately: "15" is not offered, yet gives
// 10 tracks, and "-3" gives 1. Text that is no whole number counts as 0, and so does
// "99999999999", which is beyond a 32-bit int and is not clamped to 10.
TEST(LineBlocks, TrackCountIsClampedAndReadAsAnInteger) {
  struct Case {
    const char* typed;
    bool offered;
    size_t lines;  // header + 6 lines a track with the defaults
    const char* header;
  } cases[] = {
      {"0", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {"abc", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {"-3", false, 7, "//szlak Lis - Kwc, liczba torów 1"},
      {"15", false, 61, "//szlak Lis - Kwc, liczba torów 10"},
      {"10", true, 61, "//szlak Lis - Kwc, liczba torów 10"},
      {"2.5", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {"", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {"nan", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {"6O", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {" 3 ", true, 19, "//szlak Lis - Kwc, liczba torów 3"},
      {"1e3", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
      {"99999999999", false, 1, "//szlak Lis - Kwc, liczba torów 0"},
  };
  for (const Case& c : cases) {
    LineBlockOptions o;
    o.tracks = c.typed;
    const Lines lines = LineBlockLines(o);
    EXPECT_EQ(launcher::LineBlockCountValid(c.typed), c.offered) << c.typed;
    EXPECT_EQ(lines.size(), c.lines) << c.typed;
    EXPECT_EQ(U(lines.front()), c.header) << c.typed;
  }
}

TEST(LineBlocks, ParityCommentsAndBlanks) {
  LineBlockOptions o;
  o.tracks = "3";
  Lines lines = LineBlockLines(o);
  // Index 13 is the first line of track 3: the header takes 0, track 1 takes 1 to 6 and track 2
  // takes 7 to 12. An odd track gets 1 after "free", while the comment keeps the real number 3.
  EXPECT_EQ(
      U(lines[13]),
      "node -1 0 Lis3-Kwc3 memcell 0 0 0 free 1 0 none endmemcell //zajętość toru 3 szlaku z Lis do Kwc");
  o.sbl = true;
  // With SBL and no direction events a track has seven lines, so track 3 starts at 1 + 2 * 7 = 15.
  // The text is compared as raw Windows-1250 bytes, without U, which pins the encoding the
  // generator itself delivers.
  EXPECT_EQ(LineBlockLines(o)[15],
            "node -1 0 Lis3-Kwc3 memcell 0 0 0 SBL1 1 0 none endmemcell //zaj\xEAto\x9c\xe6 toru 3 szlaku z "
            "Lis do Kwc");

  o = LineBlockOptions();
  o.comments = false;
  for (const std::string& line : LineBlockLines(o))
    if (!line.starts_with("//")) {
      EXPECT_EQ(line.find("//"), std::string::npos) << line;
    }

  o = LineBlockOptions();
  // The generator accepts a post with blanks; refusing such names is left to the page. Collapsing
  // reaches into the name too: two blanks become one, and the track is called "L s1-Kwc1".
  o.from = "L  s";
  o.keepSpaces = false;
  lines = LineBlockLines(o);
  EXPECT_EQ(U(lines[0]), "//szlak L s - Kwc, liczba torów 2");
  EXPECT_EQ(lines[2], "event ++L s1-Kwc1 addvalues 0 L s1-Kwc1 * * 1 endevent");
  for (const std::string& line : lines) EXPECT_EQ(line.find("  "), std::string::npos) << line;
}

// With SBL and direction events, the four per-end lines follow the two direction lines, and
// neither the "--" update, the whois nor the ":free" line is made.
TEST(LineBlocks, SblLeavesOutTheWhoisAndFreeLines) {
  LineBlockOptions o;
  o.tracks = "1";
  o.sbl = true;
  o.directions = true;
  const Lines lines = LineBlockLines(o);
  ASSERT_EQ(lines.size(), 10u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("whois"), std::string::npos);
    EXPECT_EQ(line.find(":free"), std::string::npos);
    // This word stands in the "--" update line as well as in the ":free" line, so its absence
    // shows that both are gone.
    EXPECT_EQ(line.find("condition"), std::string::npos);
  }
  EXPECT_EQ(U(lines[4]),
            "event      Lis1>Kwc1 updatevalues 0 Lis1-Kwc1 * 1 * endevent //rezerwacja toru szlakowego");
  EXPECT_EQ(U(lines[6]),
            "node -1 0 Lis_Lis1-Kwc1 memcell 0 0 0 free 1 0 none endmemcell //skrajny od strony Lis");
}

class DebuggerPage : public RootTest {
 protected:
  // The scenery folder and the opened INI are in place before the window is built. The tests reach
  // the window through FMain, and TearDown deletes it through the same pointer.
  void SetUp() override {
    MakeDir("scenery");
    Write("vk45.ini", "");
    OpenIni();
    new TFMain();
  }
  void TearDown() override { delete FMain; }
  // Chooses a scenery of the list as a click on its row does.
  void Choose(const char* name) {
    FMain->show();
    FMain->FillSceneryList();
    auto items = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    // A failed ASSERT leaves this helper but not the test that called it, so the test's own checks
    // still run.
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    FMain->TabShDebugEnter();
  }
};

TEST_F(DebuggerPage, GeneratorFollowsTheTypedCountAndFillsTheMemo) {
  EXPECT_EQ(FMain->EdBloLinOd->text(), "Lis");
  EXPECT_EQ(FMain->EdBloLinDo->text(), "Kwc");
  EXPECT_TRUE(FMain->MeBloLinText->isReadOnly());
  EXPECT_FALSE(FMain->Button27->isEnabled());
  FMain->EdBloLinTory->setText("15");
  EXPECT_FALSE(FMain->BuBloLinGeneruj->isEnabled());
  EXPECT_TRUE(FMain->BuBloLinGeneruj->toolTip().contains(QString::fromUtf8("\"Liczba torów\" przyjmuje liczbę całkowitą od 1 do 10")))
      << FMain->BuBloLinGeneruj->toolTip().toStdString();
  FMain->EdBloLinTory->setText("abc");
  EXPECT_FALSE(FMain->BuBloLinGeneruj->isEnabled());
  // The handler is called directly, since click() on a disabled button does nothing in Qt. "abc"
  // counts as 0 tracks, so the header appears alone.
  FMain->BuBloLinGenerujClick();
  EXPECT_EQ(FMain->MeBloLinText->toPlainText(), QString::fromUtf8("//szlak Lis - Kwc, liczba torów 0"));
  FMain->EdBloLinTory->setText("1");
  EXPECT_TRUE(FMain->BuBloLinGeneruj->isEnabled());
  FMain->ChBoBloLinSBL->setChecked(true);
  FMain->BuBloLinGeneruj->click();
  // The header and the seven SBL lines of one track. A line end after the last line would show up
  // as a ninth block.
  EXPECT_EQ(FMain->MeBloLinText->document()->blockCount(), 8);
  EXPECT_TRUE(FMain->MeBloLinText->toPlainText().startsWith(
      QString::fromUtf8("//szlak Lis - Kwc, liczba torów 1, SBL\n")));
  // What was generated goes to the clipboard with the file's line ends.
  ASSERT_TRUE(FMain->Button27->isEnabled());
  QGuiApplication::clipboard()->clear();
  FMain->Button27->click();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(QString::fromUtf8("//szlak Lis - Kwc, liczba torów 1, SBL\r\n"))) << copied.toStdString();
}

// The posts become words of memory cell and event names: what would split a line is refused with
// the field named, and nothing is generated.
TEST_F(DebuggerPage, PostsThatWouldSplitTheLinesAreRefused) {
  // A successful run first gives the memo a text, so that a refused run which still generated or
  // cleared something would be noticed.
  FMain->EdBloLinTory->setText("1");
  FMain->BuBloLinGeneruj->click();
  const QString before = FMain->MeBloLinText->toPlainText();
  for (const char* bad : {"Li;s", "Li s", "Li//s", "Li/*s"}) {
    for (QLineEdit* field : {FMain->EdBloLinOd, FMain->EdBloLinDo}) {
      // Both posts are made good again in every round before one is spoiled, so the message has to
      // name the right field.
      FMain->EdBloLinOd->setText("Lis");
      FMain->EdBloLinDo->setText("Kwc");
      field->setText(bad);
      const size_t asked = asker_.Questions().size();
      FMain->BuBloLinGeneruj->click();
      ASSERT_EQ(asker_.Questions().size(), asked + 1) << bad;
      EXPECT_NE(asker_.Questions().back().text.find(field == FMain->EdBloLinOd ? "Posterunek od" : "Posterunek do"),
                std::string::npos)
          << asker_.Questions().back().text;
      EXPECT_EQ(FMain->MeBloLinText->toPlainText(), before) << bad;
    }
  }
}

TEST_F(DebuggerPage, TimetableButtonOpensTheEditorThroughItsOpener) {
  QWidget* made = nullptr;
  // Hands back the widget made by the first click, so two clicks end with a single window, which
  // the test owns and deletes.
  Faces().timetable = [&] { return made ? made : made = new QWidget(); };
  FMain->Button32->click();
  FMain->Button32->click();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isVisible());
  delete made;
}

// "Formularz edycyjny": the named track of the loaded scenery goes to the entry form, also when it
// stands in an include that the scenery's load has not read yet; an unknown name is told.
TEST_F(DebuggerPage, EntryFormShowsANamedTrackOfTheLoadedScenery) {
  Write("scenery/linia.scn", "include linia/tory.inc end\r\n");
  Write("scenery/linia/tory.inc",
        "node -1 0 t7 track normal 100 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
        "0 0 0 0 0 0 0 0 0 0 -100 0 0 0 0 endtrack\r\n");
  std::vector<std::string> shown;
  Faces().editEntry = [&](SymItem* entry) { shown.push_back(entry ? entry->Name() : "null"); };
  Choose("linia");
  EXPECT_TRUE(FMain->BuEditItem->isEnabled());
  FMain->EdEntryName->setText("T7");
  FMain->BuEditItemClick();
  EXPECT_EQ(shown, (std::vector<std::string>{"t7"}));
  FMain->EdEntryName->setText("brak");
  FMain->BuEditItemClick();
  EXPECT_EQ(shown.size(), 1u);
  // One question in all: the unknown name was told, and the lookup of "T7", which found "t7"
  // regardless of case, asked nothing.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("\"brak\""), std::string::npos);
}

// "Generator skryptów sterujących": enabled with a loaded scenery, it opens the traffic-control
// generator in scenery mode through the face registry.
TEST_F(DebuggerPage, GeneratorOpensInSceneryModeOnceASceneryIsLoaded) {
  std::vector<int> modes;
  Faces().trafficGenerator = [&](int mode) { modes.push_back(mode); };
  FMain->TabShDebugEnter();
  EXPECT_FALSE(FMain->Button26->isEnabled());
  // Calling the handler gets past the disabled button, so the handler itself has to stop when no
  // scenery is loaded.
  FMain->Button26Click();  // nothing to work on
  EXPECT_TRUE(modes.empty());

  Write("scenery/linia.scn",
        "node -1 0 t7 track normal 100 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
        "0 0 0 0 0 0 0 0 0 0 -100 0 0 0 0 isolated KO_It1 endtrack\r\n");
  Choose("linia");
  ASSERT_TRUE(FMain->Button26->isEnabled());
  EXPECT_EQ(FMain->Button26->text(), QString::fromUtf8("Generator skryptów sterujących"));
  FMain->Button26->click();
  EXPECT_EQ(modes, std::vector<int>{1});
}
