// The traffic-control script written from hand-made route tables: golden texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text1250.h"
#include "viewer/Ctrscript.h"
#include "viewer/Topolog.h"

namespace {

// Ends every line with a newline, the last one too, so an empty string in the list becomes a blank
// line and the result finishes the way the raw literal below does.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  // The script lines hold Windows-1250 bytes while the expected text is compared as UTF-8; without
  // the conversion every Polish letter, as in "sterujący", would differ.
  return plat::Utf8FromCp1250(out);
}

// Each row is chosen for a branch of the writer. The sign in the name sets the number in the
// definition line: ">" gives 7, "<" gives 6 and "=" gives 2. The "<" and "=" rows to XY are
// otherwise equal: both yield a KO_It1_check line, so that line appears twice, but they share one
// KO_Ig1_go line. KO_It2<YY has an empty first field and so gets no _go line. The "junk" row has
// two fields instead of six and leaves no trace in the script.
std::vector<RouteRow> KoTable() {
  return {
      {"KO_It1>XY", {"KO_C", "12:+,1:+", "KO_Ig1", "ItA", "KO-XY", "1"}},
      {"KO_It1<XY", {"KO_A", "12:+,1:+", "KO_Ig1", "ItA", "KO-XY", "2"}},
      {"KO_It1=XY", {"KO_A", "12:+,1:+", "KO_Ig1", "ItA", "KO-XY", "2"}},
      {"KO_It2>YY", {"KO_D", "1:-", "KO_Ig1,KO_Ig2,KO_Ig3", "ItA", "blok_YY", ""}},
      {"KO_It2<YY", {"", "1:-", "KO_Ig2,KO_Ig1,KO_Ig3", "ItB", "YY", "0"}},
      {"junk", {"x", "y"}},
  };
}

// Every character counts here, including blank lines and the double space before "endevent" in the
// busy events. Names such as KO_It1)XY may stand in the raw string because only a parenthesis
// directly followed by a double quote would end it. In a route with several heads the order
// matters: KO_It2<YY writes its update to KO_Ig2|KO_Ig1|KO_Ig3, but its multiple event names just
// the first, KO_Ig2.
const char* const kKoScript = R"(//skrypt sterujący ruchem dla stacji

//definicje przebiegów - wpisywanie do komórek torów
event KO_It1>XY updatevalues 0 KO_It1 XY 7 1 endevent
event KO_It1<XY updatevalues 0 KO_It1 XY 6 1 endevent
event KO_It1=XY updatevalues 0 KO_It1 XY 2 1 endevent
event KO_It2>YY updatevalues 0 KO_It2 YY 7 1 endevent
event KO_It2<YY updatevalues 0 KO_It2 YY 6 1 endevent
//wyjazdy po zajęciu toru
event KO_It1_n XY updatevalues 0 KO_It1_n XY 7 1 endevent
event KO_It2_n YY updatevalues 0 KO_It2_n YY 7 1 endevent

//grupowanie izolacji rozjazdów
area KO_Ig1 KO_Iz12 endarea
area KO_Ig2 KO_Iz3 endarea


//komórki i pętle głowic

node -1 0 KO_Ig1 memcell 0 0 0 none 0 0 none endmemcell
event KO_Ig1:start multiple 1 KO_Ig1 KO_Ig1_loop endevent
event KO_Ig1_loop multiple 5 KO_Ig1 KO_Ig1_loop KO_Ig1_go condition memcompare * * 1 randomdelay 15 endevent
event KO_Ig1_go multiple 0 KO_Ig1 KO_Ig1_done KO_C_S10 condition memcompare It1-XY 1 1 endevent
event KO_Ig1_go multiple 0 KO_Ig1 KO_Ig1_done KO_A_S13 condition memcompare It1-XY 2 1 endevent
event KO_Ig1_go multiple 0 KO_Ig1 KO_Ig1_done KO_D_S10 condition memcompare It2-YY 1 1 endevent
event KO_Ig1_done updatevalues 0 KO_Ig1 * * 2 endevent
event KO_Ig1_free updatevalues 0 KO_Ig1 * * 0 endevent
event KO_Ig1:busy multiple 0 none  endevent

node -1 0 KO_Ig2 memcell 0 0 0 none 0 0 none endmemcell
event KO_Ig2:start multiple 1 KO_Ig2 KO_Ig2_loop endevent
event KO_Ig2_loop multiple 5 KO_Ig2 KO_Ig2_loop KO_Ig2_go condition memcompare * * 1 randomdelay 15 endevent
event KO_Ig2_done updatevalues 0 KO_Ig2 * * 2 endevent
event KO_Ig2_free updatevalues 0 KO_Ig2 * * 0 endevent
event KO_Ig2:busy multiple 0 none  endevent

node -1 0 KO_Ig9 memcell 0 0 0 none 0 0 none endmemcell
event KO_Ig9:start multiple 1 KO_Ig9 KO_Ig9_loop endevent
event KO_Ig9_loop multiple 5 KO_Ig9 KO_Ig9_loop KO_Ig9_go condition memcompare * * 1 randomdelay 15 endevent
event KO_Ig9_done updatevalues 0 KO_Ig9 * * 2 endevent
event KO_Ig9_free updatevalues 0 KO_Ig9 * * 0 endevent
event KO_Ig9:busy multiple 0 none  endevent


//komórki i pętle torów stacyjnych

node -1 0 KO_It1 memcell 0 0 0 none 0 0 none endmemcell
node -1 0 KO_It1_n memcell 0 0 0 none 0 0 none endmemcell
event KO_It1:loop multiple 5 KO_It1 KO_It1:loop KO_It1_check condition memcompare * * 1 randomdelay 15 endevent
event KO_It1_check multiple 0 KO_It1 KO_It1)XY condition memcompare XY 7 * endevent
event KO_It1_check multiple 0 KO_It1 KO_It1(XY condition memcompare XY 6 * endevent
event KO_It1_check multiple 0 KO_It1 KO_It1(XY condition memcompare XY 6 * endevent
event KO_It1)XY updatevalues 0 KO-XY KO_It1 1 * condition memcompare free * 0 endevent
event KO_It1)XY multiple 0 KO-XY KO_It1]XY condition memcompare KO_It1 1 0 endevent
event KO_It1]XY updatevalues 0 KO_Ig1 It1-XY 1 1 condition memcompare * * 0 endevent
event KO_It1]XY multiple 0 KO_Ig1 KO_12:+ KO_1:+ KO_It1_done KO_Ig1:start else KO-XY:free condition memcompare It1-XY 1 1 endevent
event KO_It1(XY updatevalues 0 KO_Ig1 It1-XY 2 1 condition memcompare * * 0 endevent
event KO_It1(XY multiple 0 KO_Ig1 KO_12:+ KO_1:+ KO_It1_done KO_Ig1:start condition memcompare It1-XY 2 1 endevent
event KO_It1_done updatevalues 0 KO_It1 * * 2 endevent
event KO_It1:busy multiple 0 KO_It1_n else KO_It1_next condition memcompare * 0 * endevent
event KO_It1_next copyvalues 0 KO_It1 KO_It1_n endevent
event KO_It1_next updatevalues 0 KO_It1_n * 0 * endevent
event KO_It1_next multiple 0 KO_It1 KO_It1:loop endevent

node -1 0 KO_It2 memcell 0 0 0 none 0 0 none endmemcell
node -1 0 KO_It2_n memcell 0 0 0 none 0 0 none endmemcell
event KO_It2:loop multiple 5 KO_It2 KO_It2:loop KO_It2_check condition memcompare * * 1 randomdelay 15 endevent
event KO_It2_check multiple 0 KO_It2 KO_It2)YY condition memcompare YY 7 * endevent
event KO_It2_check multiple 0 KO_It2 KO_It2(YY condition memcompare YY 6 * endevent
event KO_It2)YY updatevalues 0 blok_YY KO_It2 1 1 condition memcompare * * 0 endevent
event KO_It2)YY multiple 0 blok_YY KO_It2]YY condition memcompare KO_It2 1 1 endevent
event KO_It2(YY updatevalues 0 KO_Ig2|KO_Ig1|KO_Ig3 It2-YY 2 1 condition memcompare * * 0 endevent
event KO_It2(YY multiple 0 KO_Ig2 KO_1:- KO_It2_done KO_Ig2:start condition memcompare It2-YY 2 1 endevent
event KO_It2_done updatevalues 0 KO_It2 * * 2 endevent
event KO_It2:busy multiple 0 KO_It2_n else KO_It2_next condition memcompare * 0 * endevent
event KO_It2_next copyvalues 0 KO_It2 KO_It2_n endevent
event KO_It2_next updatevalues 0 KO_It2_n * 0 * endevent
event KO_It2_next multiple 0 KO_It2 KO_It2:loop endevent


//komórki torów przy semaforach wjazdowych

)";

TEST(ControlScript, StationKoGolden) {
  SymTopologia topo;
  // An entry reads isolation=head, so "KO_Iz12=KO_Ig1" becomes "area KO_Ig1 KO_Iz12 endarea".
  // KO_Iz4 has nothing after the sign and must give no area line.
  topo.IsolationMap = {"KO_Iz12=KO_Ig1", "KO_Iz3=KO_Ig2", "KO_Iz4="};
  // The head list, not the route table, decides which heads get a cell and a loop: KO_Ig9 is in no
  // route yet gets its block without a _go line, while KO_Ig3 is named in routes but not listed
  // here and gets none.
  const auto lines =
      WriteControlScript(KoTable(), {"KO_Ig1", "KO_Ig2", "KO_Ig9"}, {"KO_It1", "KO_It2"}, topo);
  // The comparison is by content, so a deliberate change to the writer's wording or line order
  // needs the same edit in the literal.
  EXPECT_EQ(Join(lines), kKoScript);
}

}  // namespace
