#include <gtest/gtest.h>

#include "ConvertTestSupport.h"
#include "convert/Eventtext.h"
#include "convert/Exporter.h"
#include "store/Binman.h"
#include "store/Texts.h"

using namespace convert;
using convert_test::Id;
using convert_test::Named;
using store::VsfRecord;

namespace {

struct Store : ::testing::Test {
  store::BinManager bin;
  // A signal of `type` named `name` using include file `file` (none when empty).
  VsfRecord* Signal(int type, const std::string& name, const std::string& file) {
    VsfRecord* s = bin.Allocate(uint16_t(0x9000 | type), 1, false);
    store::SetCurveText(s, name);
    if (!file.empty()) s->word84 = Id(Named(0x2090, file));
    return s;
  }
};

TEST_F(Store, NameRecordsByLinkCode) {
  VsfRecord* n = Named(0x2E40, "ev_a");
  uint32_t id = Id(n);
  EXPECT_EQ(EventLinkText(n, "\r\nevent1 ", id | 2), "\r\nevent1 ev_a");
  EXPECT_EQ(EventLinkText(n, "\r\nevent1 ", id | 3), "");
  EXPECT_EQ(EventAllLinkText(n, "\r\neventall1 ", id | 3), "\r\neventall1 ev_a");
  EXPECT_EQ(EventAllLinkText(n, "\r\neventall1 ", id | 4), "\r\neventall1 ++ev_a");
  EXPECT_EQ(EventAllLinkText(n, "\r\neventall1 ", id | 5), "\r\neventall1 --ev_a");
  EXPECT_EQ(EventAllLinkText(n, "\r\neventall1 ", id | 2), "");
  EXPECT_EQ(EventLinkText(nullptr, "p", 2), "");
  EXPECT_EQ(LinkedObjectText(nullptr), "none");
}

TEST_F(Store, SignalTextsByTypeAndFile) {
  struct Case {
    int type;
    const char* name;
    const char* file;
    const char* event;
    const char* eventAll;
  } cases[] = {
      {7, "Sp1-Tm", "sem/SS3.inc", " Sp1-Tm_sem_info", " Sp1_s1"},
      {5, "A-2", "sem/x.inc", " A_sem_info", " A_s1"},
      {5, "Tm3-1", "x.inc", " Tm3_sem_info", " Tm3_ms1"},
      {0, "w", "znaki\\W5.inc", " lineinfo:w", ""},
      {0, "w", "W4x.inc", " w_stopinfo", ""},
      {0, "p", "ps1.inc", "", ""},
      {2, "r", "re.inc", " r_shp", ""},
      {2, "r", "w7.inc", " r_warning", ""},
      {2, "k7", "dir/aw28.inc", " #setradiochannel7", ""},
      {3, "v", "w9.inc", " v_speedinfo", " v_zamykaj"},
      {6, "d", "tm.inc", " d_sem_distinfo", ""},
      {7, "s", "none", "", " s_s1"},
      {7, "s", "void_sem.inc", "", " s_s1"},
  };
  for (const Case& c : cases) {
    VsfRecord* s = Signal(c.type, c.name, c.file);
    EXPECT_EQ(SignalEventText(s, " "), c.event) << c.name << " " << c.file;
    EXPECT_EQ(SignalEventAllText(s, " "), c.eventAll) << c.name << " " << c.file;
  }
}

// The type holds for the run (the export's SignalTypes); the store keeps the signal's type 0.
TEST_F(Store, TypeZeroSignalKeepsTheTypeItsFileGives) {
  VsfRecord* ps = Signal(0, "a", "ps.inc");
  VsfRecord* w5 = Signal(0, "b", "w5.inc");
  {
    SignalTypes run;
    EXPECT_EQ(SignalEventText(ps, " "), "");
    EXPECT_EQ(SignalType(ps), 6);
    EventLinkText(w5, " ", Id(w5) | 0);
    EXPECT_EQ(SignalType(w5), 1);
  }
  EXPECT_EQ(ps->kind & 7, 0);
  EXPECT_EQ(w5->kind & 7, 0);
  EXPECT_EQ(SignalType(ps), 0);
  // A signal linked with code 1 gives its eventall line, never its event line.
  EXPECT_EQ(EventLinkText(w5, " ", Id(w5) | 1), "");
}

TEST_F(Store, NamesStayOneWord) {
  VsfRecord* n = Named(0x2E40, "two words\tand");
  EXPECT_EQ(EventLinkText(n, " ", Id(n) | 2), " two_words_and");
  // The radio channel of a signal without a name reads nothing outside it.
  VsfRecord* s = bin.Allocate(0x9002, 1, false);
  s->word84 = Id(Named(0x2090, "w28.inc"));
  EXPECT_EQ(SignalEventText(s, " ").substr(0, 17), " #setradiochannel");
}

// Within one run a stored name is written alike at every use, a mended name never takes a known
// name's word nor another mended one's, and a name written unchanged after a mended one took its
// word (a name no list knew) is named as a clash. Without a run the rule alone applies.
TEST(MendedNames, KeepTheRunsWordsApartOrNameTheClash) {
  EXPECT_EQ(OneWordName("a;b").Text(), "a_b");
  {
    MendedNames run([](const MendedNames::NameVisitor& visit) {
      visit("k_1");
      visit("not a word");  // no word: it cannot be written unchanged, so it reserves nothing
    });
    EXPECT_EQ(OneWordName("k;1").Text(), "k_1_2");
    EXPECT_EQ(OneWordName("k 1").Text(), "k_1_3");
    EXPECT_EQ(OneWordName("k;1").Text(), "k_1_2");  // the same name, the same word
    EXPECT_EQ(OneWordName("k_1").Text(), "k_1");
    EXPECT_EQ(OneWordName("not;a;word").Text(), "not_a_word");
    EXPECT_EQ(OneWordName("x;y").Text(), "x_y");
    EXPECT_EQ(OneWordName("x_y").Text(), "x_y");  // unknown beforehand: written, and named
    EXPECT_EQ(OneWordName("X_Y").Text(), "X_Y");
    EXPECT_EQ(run.changed, (std::vector<std::pair<std::string, std::string>>{
                               {"k;1", "k_1_2"}, {"k 1", "k_1_3"}, {"not;a;word", "not_a_word"}, {"x;y", "x_y"}}));
    ASSERT_EQ(run.clashes.size(), 2u);
    EXPECT_EQ(run.clashes[0].word, "x_y");
    EXPECT_EQ(run.clashes[0].first, "x;y");
    EXPECT_EQ(run.clashes[0].other, "x_y");
    EXPECT_EQ(run.clashes[1].other, "X_Y");
  }
  EXPECT_EQ(OneWordName("k;1").Text(), "k_1");
  // The export's result names each clash with both stored names.
  store::BinManager bin;
  SceneryExporter exporter(bin);
  exporter.nameClashes = {{"x_y", "x;y", "x_y"}};
  EXPECT_NE(ExportWarnings(exporter).find("\"x;y\", \"x_y\" -> \"x_y\"\r\n"), std::string::npos)
      << ExportWarnings(exporter);
}

}  // namespace
