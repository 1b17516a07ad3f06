// Values that become one word of scenery text: every field that writes one refuses a value that
// would end the word or open a comment, and a list read from a file skips such a line and counts
// it. Each field is a row of one table, each bad value a column: a new field joins the table.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"
#include "scenery/Symword.h"
#include "viewer/Celltools.h"
#include "viewer/Exportprep.h"
#include "viewer/Groupedit.h"

namespace {

const std::string kTrack =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n"
    "0 0 0 0\r\n0 0 0 0 0 0\r\n10 0 0 0 0\r\nendtrack\r\n";
const std::string kTree = "include przyklad/tree_sosna.inc drzewa/sosna.t3d 100 0 200 0 12 6 end\r\n";

class SceneryWords : public SceneryFixture {
 protected:
  // The scenery of a row, the one before cleared first.
  SymScenery& Fresh(const std::string& text) {
    if (scenery) {
      CurrentScenery = scenery.get();
      scenery->Clear();
    }
    wd.reset();  // the working folder goes back before Load enters it again
    return Load(text);
  }
  // What a field did with a value: true when it took it.
  struct Field {
    const char* name;
    std::function<bool(SceneryWords&, const std::string&)> takes;
  };
  std::vector<Field> Fields() {
    return {
        {"IsSceneryWord", [](SceneryWords&, const std::string& v) { return IsSceneryWord(v); }},
        {"SceneryWord::Checked",
         [](SceneryWords&, const std::string& v) {
           const std::optional<SceneryWord> w = SceneryWord::Checked(v);
           if (w) {
             EXPECT_EQ(w->Text(), v);
           }
           return w.has_value();
         }},
        // The rule for a stored value: it always gives a word, and changes exactly the values
        // the check refuses.
        {"SceneryWord::Mended",
         [](SceneryWords&, const std::string& v) {
           const std::string w = SceneryWord::Mended(v).Text();
           EXPECT_TRUE(IsSceneryWord(w)) << w;
           EXPECT_EQ(w.size(), v.size()) << w;
           return w == v;
         }},
        {"Ustaw grupie: the section's name",
         [](SceneryWords& f, const std::string& v) {
           SymScenery& s = f.Fresh(kTrack);
           const bool checked = viewer::CheckIsolationName(v).empty();
           if (!checked) {
             EXPECT_NE(viewer::CheckIsolationName(v).find("Nazwa odcinka izolowanego"), std::string::npos);
           }
           auto* t = dynamic_cast<SymTrack*>(s.List(symtype::Track)->ObjectOf("t1"));
           t->SetGroupMark(2);
           viewer::GroupEditValue value;
           value.text = v;
           // Past the window's check, the edit itself never writes such a name.
           const bool edited = viewer::EditGroupTracks(s, viewer::GroupEdit::Isolation, value).changed == 1;
           EXPECT_EQ(checked, edited) << v;
           return edited;
         }},
        {"Wymien pliki wg wymiany.txt: a replacement",
         [](SceneryWords& f, const std::string& v) {
           SymScenery& s = f.Fresh(kTree);
           const viewer::ReplaceResult r = viewer::ReplaceFileReferences(s, "drzewa/sosna.t3d=" + v + "\r\n");
           EXPECT_EQ(r.replaced + r.refused, 1) << v;  // a refused line is counted, not lost
           auto* inc = dynamic_cast<SymInclude*>(s.List(symtype::Include)->ObjectAt(0));
           if (r.refused) {
             EXPECT_EQ(inc->Word(1), "drzewa/sosna.t3d");
           }
           return r.replaced == 1;
         }},
        {"naming range: the prefix",
         [](SceneryWords&, const std::string& v) {
           std::vector<viewer::NamingRange> ranges;
           int32_t refused = -1;
           const int32_t added =
               viewer::ParseNamingRanges(v + "=Opis,0,100,10,500\r\n", "GK", 0, 0, ranges, &refused);
           EXPECT_EQ(added + refused, 1) << v;
           return added == 1;
         }},
    };
  }
};

TEST_F(SceneryWords, EveryFieldRefusesWhatWouldSplitTheLine) {
  const std::vector<std::string> bad = {"KO;Iz1", "a/*b", "a//b", "a b", "a\tb", ";", "//"};
  const std::vector<std::string> good = {"KO_Iz1", "a/b", "drzewa/brzoza.t3d", "a*b"};
  for (Field& field : Fields()) {
    SCOPED_TRACE(field.name);
    for (const std::string& v : bad) EXPECT_FALSE(field.takes(*this, v)) << v;
    for (const std::string& v : good) EXPECT_TRUE(field.takes(*this, v)) << v;
  }
}

// The fault as it was met: a section name with ';' set on tracks, saved and read back, left no
// track and error items in their place.
TEST_F(SceneryWords, ARefusedSectionNameLeavesTheTracksReadable) {
  std::string text;
  for (int i = 0; i < 17; ++i) {
    std::string t = kTrack;
    t.replace(t.find("t1"), 2, "t" + std::to_string(i));
    text += t;
  }
  SymScenery& s = Load(text);
  for (int i = 0; i < s.List(symtype::Track)->Count(); ++i)
    dynamic_cast<SymTrack*>(s.List(symtype::Track)->ObjectAt(i))->SetGroupMark(2);
  viewer::GroupEditValue value;
  value.text = "KO;Iz1";
  viewer::EditGroupTracks(s, viewer::GroupEdit::Isolation, value);
  SymStringStream out;
  s.WriteChildren(out);
  SymScenery& again = Fresh(out.text);
  EXPECT_EQ(again.List(symtype::Track)->Count(), 17);
  EXPECT_EQ(again.List(symtype::Error)->Count(), 0);
}

}  // namespace
