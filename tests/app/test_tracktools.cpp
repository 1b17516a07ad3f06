// The debugger page's track repairs and signal bindings on small sceneries the tests write: each
// repair is checked on its edge cases, and the repaired scenery, saved and read again, joins at
// 1.5 mm into the very links it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LauncherTest.h"
#include "foreign/Ats2009.h"
#include "launcher/Tracktools.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"

namespace {

// A track statement on one line: kind, end points, cants, control vectors and events.
struct TtTrack {
  // The defaults describe a straight, unbanked track of 10 m along x from the origin, so a test
  // spells out only what matters to its case. The values are kept as text and go into the
  // statement exactly as written.
  std::string name, kind = "normal";
  std::string p1 = "0 0 0", p2 = "10 0 0";
  std::string r1 = "0", r2 = "0";
  std::string v1 = "0 0 0", v2 = "0 0 0";
  std::string radius = "0";
  std::string branch;  // a switch's "p3 r3 v3 v4 p4 r4 radius2"
  std::string extra;
  explicit TtTrack(std::string n) : name(std::move(n)) {}
  // Each setter assigns through the comma operator and returns the object itself, so calls chain
  // on a temporary up to Text().
  TtTrack& Kind(std::string v) { return kind = std::move(v), *this; }
  TtTrack& P1(std::string v) { return p1 = std::move(v), *this; }
  TtTrack& P2(std::string v) { return p2 = std::move(v), *this; }
  TtTrack& R1(std::string v) { return r1 = std::move(v), *this; }
  TtTrack& R2(std::string v) { return r2 = std::move(v), *this; }
  TtTrack& V1(std::string v) { return v1 = std::move(v), *this; }
  TtTrack& V2(std::string v) { return v2 = std::move(v), *this; }
  TtTrack& Radius(std::string v) { return radius = std::move(v), *this; }
  TtTrack& Branch(std::string v) { return branch = std::move(v), *this; }
  TtTrack& Extra(std::string v) { return extra = std::move(v), *this; }
  std::string Text() const {
    // The order matters: the first end with its cant, then both control vectors, and only then the
    // second end with its cant and the radius. Branch and extra are left out whole when empty, so
    // a plain track has no stray blanks before "endtrack".
    return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat novis " + p1 + " " + r1 + " " + v1 +
           " " + v2 + " " + p2 + " " + r2 + " " + radius + (branch.empty() ? "" : " " + branch) +
           (extra.empty() ? "" : " " + extra) + " endtrack\r\n";
  }
};

// Holds one scenery at a time and keeps the global CurrentScenery pointing at it. Load() must come
// before any of the lookups, since they dereference scenery_ unchecked.
class TrackTools : public RootTest {
 protected:
  void TearDown() override { Drop(); }
  void Drop() {
    if (scenery_) {
      // The global has to name this scenery while Clear() runs; it is set to null only once the
      // object is gone, so later code finds no stale pointer. With nothing loaded, Drop() only
      // resets the pointers.
      CurrentScenery = scenery_.get();
      scenery_->Clear();
    }
    scenery_.reset();
    CurrentScenery = nullptr;
  }
  // With empty text nothing is written and the file already on disk is read, which is how a saved
  // scenery is read back. The reference returned, and any track or include looked up in it, ends
  // with the next Load().
  SymScenery& Load(const std::string& text, const std::string& name = "scenery\\tt.scn") {
    if (!text.empty()) Write(FileOf(name), text);
    Drop();
    scenery_ = std::make_unique<SymScenery>(nullptr, name);
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    return *scenery_;
  }
  // Scenery names use backslashes, while the test's file helpers take paths with forward slashes.
  static std::string FileOf(std::string name) {
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }
  SymList& Tracks() { return *scenery_->List(symtype::Track); }
  // Gives null when the object found is not a SymTrack. Look the track up again after each Load(),
  // because the scenery that held it has been replaced.
  SymTrack* Track(const std::string& name) { return dynamic_cast<SymTrack*>(Tracks().ObjectOf(name)); }
  SymInclude* Include(const std::string& name) {
    return dynamic_cast<SymInclude*>(scenery_->List(symtype::Include)->ObjectOfName(name));
  }
  // The tolerance is in metres: 0.0015 is 1.5 mm.
  void Join() { JoinAllTracks(TracksOf(Tracks()), true, 0.0015); }
  // Every link by names: "a/1=b/0".
  std::set<std::string> Links() {
    // A joint shows up once from each side, "a/1=b/0" and "b/0=a/1", so two joints make four
    // entries. Codes 0 and 1 are a track's first and second points, and 3 is a switch's fourth.
    // Comparing names instead of pointers lets the sets be compared across a reload.
    std::set<std::string> out;
    for (SymTrack* t : TracksOf(Tracks()))
      for (int l = 0; l < 4; ++l)
        if (const SymTrack* p = t->LinkByCode(l).track)
          out.insert(t->Name() + "/" + std::to_string(l) + "=" + p->Name() + "/" +
                     std::to_string(t->LinkByCode(l).code));
    return out;
  }
  // Saves the scenery, reads it again and joins it at 1.5 mm: the links must be the ones it had.
  void ExpectSameLinksAfterSave() {
    const std::set<std::string> before = Links();
    std::string error;
    ASSERT_TRUE(SaveFileItems(*scenery_, &error)) << error;
    // This must be a copy: Load() takes the name by reference and destroys the scenery that owns
    // fileName before it has finished with the name. The links are likewise collected before the
    // reload.
    const std::string name = scenery_->fileName;
    Load("", name);
    Join();
    EXPECT_EQ(Links(), before);
  }
  std::unique_ptr<SymScenery> scenery_;
};

// Heading 0 looks along +z and 90 along +x, and each end looks into its own track, so the two ends
// of a straight differ by 180. A nonzero control vector overrides the chord: in row "c" the chord
// alone would give 45 at the first end, but vector (0, 0, 5) gives 0. The last row's ends differ
// only in height, which leaves no horizontal direction.
TEST_F(TrackTools, NullstopLinesFollowTheFreeEndsTheirHeadingAndKind) {
  struct Row {
    const char* what;
    TtTrack track;
    std::vector<std::string> lines;
  } rows[] = {
      {"heading 0 at end 1",
       TtTrack("a").P1("10 0 20").P2("10 0 30"),
       {"include nullstop/track.inc none 10 0 20 0 0 0 end", "include nullstop/track.inc none 10 0 30 180 0 0 end"}},
      {"heading 90",
       TtTrack("b").P1("10 0 20").P2("20 0 20"),
       {"include nullstop/track.inc none 10 0 20 90 0 0 end", "include nullstop/track.inc none 20 0 20 -90 0 0 end"}},
      {"the control vector rules",
       TtTrack("c").P1("0 1.5 0").P2("10 1.5 10").V1("0 0 5").V2("-5 0 0").Radius("10"),
       {"include nullstop/track.inc none 0 1.5 0 0 0 0 end", "include nullstop/track.inc none 10 1.5 10 -90 0 0 end"}},
      {"river", TtTrack("d").Kind("river").P1("0 0 0").P2("0 0 -10"),
       {"include nullstop/river.inc none 0 0 0 180 0 0 end", "include nullstop/river.inc none 0 0 -10 0 0 0 end"}},
      {"road", TtTrack("e").Kind("road").P1("0 0 0").P2("0 0 -10"),
       {"include nullstop/road.inc none 0 0 0 180 0 0 end", "include nullstop/road.inc none 0 0 -10 0 0 0 end"}},
      {"a zero chord has no heading", TtTrack("f").P1("5 0 5").P2("5 3 5"), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Load(r.track.Text());
    EXPECT_EQ(launcher::NullstopLines(Tracks()), r.lines);
  }
  // An end that is no number gives no line (its heading would be cast from NaN).
  Load(TtTrack("g").P1("0 0 0").P2("0 0 10").Text());
  // The NaN is put in after loading. Both lines must vanish, not just the one at the second end:
  // with zero control vectors the heading of the first end also comes from the chord.
  Track("g")->point2 = SymPoint(std::numeric_limits<double>::quiet_NaN(), 0, 10);
  const std::vector<std::string> lines = launcher::NullstopLines(Tracks());
  // The message is evaluated only when the assertion fails, that is when there is at least one
  // line, so lines[0] exists whenever it is read.
  ASSERT_EQ(lines.size(), 0u) << lines[0];
}

// The switch's first and third points coincide at the origin and must give one line, not two. The
// branch end's heading comes from its vector (-11.2, 0, -1.3), about -96.6 degrees, and the
// expected -96 shows that the fraction is cut off, not rounded.
TEST_F(TrackTools, NullstopLinesSkipJoinedEndsAndAddASwitchsBranchEnd) {
  Load(TtTrack("s").Kind("switch").P1("0 0 0").P2("34 0 0").Branch("0 0 0 0 11.3 0 0 -11.2 0 -1.3 33.9 0 1.9 0 300").Text() +
       TtTrack("n").P1("34 0 0").P2("44 0 0").Text());
  Join();
  EXPECT_EQ(launcher::NullstopLines(Tracks()),
            (std::vector<std::string>{"include nullstop/track.inc none 0 0 0 90 0 0 end",
                                      "include nullstop/track.inc none 33.9 0 1.9 -96 0 0 end",
                                      "include nullstop/track.inc none 44 0 0 -90 0 0 end"}));
}

// Only the last extension is replaced, so "x.y.scn" becomes "x.y.inc", and a name without one
// gains ".inc". Subfolders are kept below "nullstop". A name with ".." or a drive colon gives an
// empty result.
TEST_F(TrackTools, NullstopFileStaysInItsFolder) {
  const std::pair<const char*, const char*> rows[] = {
      {"scenery\\abc.scn", "scenery\\nullstop\\abc.inc"},
      {"scenery\\linie\\x.y.scn", "scenery\\nullstop\\linie\\x.y.inc"},
      {"scenery\\bez", "scenery\\nullstop\\bez.inc"},
      {"scenery\\..\\..\\etc\\passwd.scn", ""},
      {"scenery\\c:x.scn", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(launcher::NullstopFileName(in), out) << in;
  std::string error;
  ASSERT_TRUE(launcher::WriteNullstopFile("scenery\\nullstop\\abc.inc", {"a", "b"}, &error)) << error;
  EXPECT_EQ(Read("scenery/nullstop/abc.inc"), "a\r\nb\r\n");
  // The writer checks the folder itself and does not rely on the name having come from
  // NullstopFileName().
  EXPECT_FALSE(launcher::WriteNullstopFile("scenery\\inne\\abc.inc", {"a"}, &error));
}

TEST_F(TrackTools, ToleranceIsMillimetresAndJunkIsRefused) {
  // A decimal comma and surrounding blanks are accepted, and both limits, 0 and 10000 mm, belong
  // to the range. The result is in metres: "2,5" gives 2.5 / 1000 = 0.0025.
  const std::pair<const char*, double> good[] = {{"2,5", 0.0025}, {"1.5", 0.0015}, {" 0 ", 0}, {"10000", 10}};
  for (const auto& [text, metres] : good) {
    double m = -1;
    std::string error;
    EXPECT_TRUE(launcher::ReadToleranceMm(text, m, &error)) << text;
    EXPECT_DOUBLE_EQ(m, metres) << text;
  }
  // "1e400" overflows a double, and "nan" compares false with either limit, so a check written as
  // "below 0 or above 10000" would let it through.
  for (const char* text : {"", "abc", "-1", "10001", "1e400", "nan"}) {
    // The 7 is a marker: a refused text must leave the caller's value untouched.
    double m = 7;
    std::string error;
    EXPECT_FALSE(launcher::ReadToleranceMm(text, m, &error)) << text;
    EXPECT_EQ(m, 7) << text;
    EXPECT_NE(error.find("Tolerancja [mm]"), std::string::npos) << error;
    EXPECT_NE(error.find("10000"), std::string::npos) << error;
  }
}

TEST_F(TrackTools, CantsTakeTheSignOfTheSideTheCurveTurnsTo) {
  struct Row {
    const char* what;
    std::string v1, r1, r2;
    double c1, c2;
    bool changed;
  } rows[] = {
      // chord (10, 0), vector1 (5, 0, 5): s = 10 * 5 - 0 = 50 >= 0, positive cants turn negative
      {"s > 0", "5 0 5", "0.1", "0.1", -0.1, -0.1, true},
      {"s > 0, already right", "5 0 5", "-0.1", "0", -0.1, 0, false},
      // vector1 (5, 0, -5): s = -50, negative cants turn positive
      {"s < 0", "5 0 -5", "-0.1", "0.1", 0.1, 0.1, true},
      // vector1 along the chord: s = 0 counts as the first side
      {"s = 0", "5 0 0", "0.1", "-0.1", -0.1, -0.1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The radius is what makes "k" a curve. "n" touches its second end so that there is a joint to
    // compare after the save, and "prosty" has cants but no radius, so it must stay as it is.
    Load(TtTrack("k").P2("10 0 0").R1(r.r1).R2(r.r2).V1(r.v1).V2("-5 0 0").Radius("20").Text() +
         TtTrack("n").P1("10 0 0").P2("20 0 0").Text() +
         TtTrack("prosty").P1("50 0 0").P2("60 0 0").R1("0.1").R2("0.1").Text());
    Join();
    // The result counts tracks, not cants: in the first row both cants turn and it is still 1.
    EXPECT_EQ(launcher::FixCants(Tracks()), r.changed ? 1 : 0);
    EXPECT_DOUBLE_EQ(Track("k")->Cant(1), r.c1);
    EXPECT_DOUBLE_EQ(Track("k")->Cant(2), r.c2);
    // A curve whose cants already have the right sign must not be marked as modified. A zero cant
    // has no side and stays zero.
    EXPECT_EQ(Track("k")->IsModified(), r.changed);
    EXPECT_DOUBLE_EQ(Track("prosty")->Cant(1), 0.1);  // straight: not a curve's cant
    ExpectSameLinksAfterSave();
  }
}

TEST_F(TrackTools, SwitchTemplatesOf34mTakeChordsFrom33_5To34_5AndKeepTheirJoints) {
  struct Row {
    double chord;
    // Both limits are included. 33.5 and 34.5 are exact in binary, but the chord is recomputed
    // from 100 - chord, which is exact for them too, so the rows do test the limits themselves.
    bool changed;
  } rows[] = {{33.5, true}, {34.5, true}, {34.6, false}, {33.4, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.chord);
    const std::string e = std::to_string(r.chord);
    Load(TtTrack("zw").Kind("switch").P1("100 1 0").P2(e + " 1 0").Radius("0").Branch("100 1 0 0 -11.3 0 0 11.2 0 1.3 66.1 1 1.9 0 190")
             .Text() +
         TtTrack("glowny").P1(e + " 1 0").P2("0 1 0").Text() +
         TtTrack("boczny").P1("66.1 1 1.9").P2("50 1 4").V1("-5 0 0.5").V2("5 0 -0.4").Radius("200")
             .Text() +
         TtTrack("przed").P1("110 1 0").P2("100 1 0").Text());
    // The chord given runs from x = 100 to e: set it exactly as the row says.
    Track("zw")->point2 = SymPoint(100 - r.chord, 1, 0);
    // The neighbour's end moves with the switch's, otherwise Join() would not find the two within
    // 1.5 mm.
    Track("glowny")->point1 = SymPoint(100 - r.chord, 1, 0);
    Join();
    const std::set<std::string> joined = Links();
    // Checked before the repair: without these three joints the later checks on the neighbours
    // would prove nothing.
    ASSERT_TRUE(joined.count("zw/1=glowny/0") && joined.count("zw/3=boczny/0") && joined.count("zw/0=przed/1"));
    EXPECT_EQ(launcher::FixSwitchTemplates34m(Tracks()), r.changed ? 1 : 0);
    SymTrack& zw = *Track("zw");
    if (!r.changed) {
      // Outside the range nothing may be half done: the chord and the old radius 190 both stay.
      EXPECT_DOUBLE_EQ(zw.point2.x, 100 - r.chord);
      EXPECT_EQ(zw.Radius2(), 190);
      continue;
    }
    // The chord runs west (phi = pi) and the branch lies on its side l = +1.
    EXPECT_NEAR(zw.point2.x, 66, 1e-9);
    EXPECT_NEAR(zw.point2.z, 0, 1e-9);
    // The template is laid from the switch's first point in the chord's own direction, so along
    // this westward chord the distances are subtracted from 100. The straight end lands at 100 -
    // 34 = 66.
    EXPECT_NEAR(zw.Point(4).x, 100 - 33.927261545, 1e-9);
    EXPECT_NEAR(zw.Point(4).z, 1.9246053025, 1e-9);
    EXPECT_NEAR(zw.Vector(3).x, -11.336367, 1e-9);
    EXPECT_NEAR(zw.Vector(4).x, 11.26364025, 1e-9);
    // The vector at the branch end points back towards the switch, from z = 1.92 down to 0, so its
    // z is negative although the text gave +1.3. The vectors are replaced by the template's, not
    // adjusted.
    EXPECT_NEAR(zw.Vector(4).z, -1.28203963, 1e-9);
    EXPECT_EQ(zw.Radius2(), 300);
    EXPECT_EQ(zw.point2.y, 1);  // heights stay
    EXPECT_TRUE(zw.IsModified());
    // The joined tracks followed the moved ends.
    EXPECT_EQ(Track("glowny")->point1.Point(), zw.point2.Point());
    EXPECT_EQ(Track("boczny")->point1.x, zw.Point(4).x);
    EXPECT_EQ(Track("boczny")->point1.z, zw.Point(4).z);
    // Moving the ends must not cost any link, and the reload after it shows that the written
    // coordinates still meet within the tolerance.
    EXPECT_EQ(Links(), joined);
    ExpectSameLinksAfterSave();
  }
}

TEST_F(TrackTools, PulledEndsMeetAtTheirMeanOrAtTheSwitch) {
  // The gap between a and b is 1 mm in x and 1 mm in y, about 1.41 mm in all, so it just joins at
  // 1.5 mm. The one between b and the switch is 1 mm.
  Load(TtTrack("a").P1("0 0 0").P2("10 0 0").Text() +
       TtTrack("b").P1("10.001 0.001 0").P2("20 0 0").Text() +
       TtTrack("zw").Kind("switch").P1("20.001 0 0").P2("54 0 0").Branch("20.001 0 0 0 11.3 0 0 -11.2 0 -1.3 53.9 0 1.9 0 300")
           .Text());
  Join();
  // Two joints, each seen from both sides.
  ASSERT_EQ(Links().size(), 4u);
  EXPECT_EQ(launcher::PullJoinedEnds(Tracks()), 2);  // a and b; the switch is left alone
  const SymPoint mean = Track("a")->point2;
  EXPECT_NEAR(mean.x, 10.0005, 1e-12);
  EXPECT_NEAR(mean.y, 0.0005, 1e-12);
  EXPECT_EQ(mean.z, 0);
  // Compared exactly, unlike the mean itself: both tracks must hold the very same point, not two
  // nearly equal ones.
  EXPECT_EQ(Track("b")->point1.Point(), mean);
  // Next to a switch no mean is taken: the plain track moves the whole millimetre and the switch
  // keeps its geometry.
  EXPECT_EQ(Track("b")->point2.Point(), SymPoint(20.001, 0, 0));
  EXPECT_EQ(Track("zw")->point1.Point(), SymPoint(20.001, 0, 0));
  ExpectSameLinksAfterSave();
}

TEST_F(TrackTools, RoadsJoinOnTheGroundAndDollarRoadsGiveTheirHeights) {
  Load(TtTrack("d$1").Kind("road").P1("0 5 0").P2("10 5 0").Text() +
       TtTrack("d2").Kind("road").P1("10.002 3 0").P2("20 3 0").Text() +
       TtTrack("d$3").Kind("road").P1("0 1 0").P2("-10 1 0").Text() +
       TtTrack("tor").P1("20 3 0").P2("30 3 0").Text());
  // No Join() comes first, since the repair makes the road links itself. The tolerance of 2.5 mm
  // is measured without height; at 1.5 mm the 2 mm gap would stay open.
  const launcher::RoadRepair r = launcher::RepairRoads(Tracks(), 0.0025);
  EXPECT_EQ(r.links, 2);  // d$1-d2 across 2 mm and 2 m of height; d$1-d$3; never the track
  EXPECT_EQ(r.heights, 1);
  EXPECT_EQ(Track("d2")->point1.y, 5);
  EXPECT_TRUE(Track("d2")->IsModified());
  EXPECT_EQ(Track("d$3")->point1.y, 1);  // a "$" road keeps its own
  EXPECT_EQ(Track("tor")->LinkByCode(0).track, nullptr);
}

TEST_F(TrackTools, BindingFileRoundTripAndItsDamagedLines) {
  const std::string tracks = TtTrack("t1").Extra("event2 S1_sem_info").Text() +
                             TtTrack("t2").P1("10 0 0").P2("20 0 0").Text();
  // The includes S2 to S4 and W4_1 have no event naming them and stay unbound. The last include
  // has no name at all and must give no line in the binding text.
  const std::string includes =
      "include sem/ss1.inc S1 9 0 2 90 end\r\n"
      "include sem/ss1.inc S2 19 0 2 90 end\r\n"
      "include sem/ss1.inc S3 19 0 2 90 end\r\n"
      "include sem/ss1.inc S4 19 0 2 90 end\r\n"
      "include sem/w4.inc W4_1 19 0 2 end\r\n"
      "include sem/ss1.inc end\r\n";
  Load(tracks + includes);
  ASSERT_EQ(launcher::BindSignalsByEvents(*scenery_), 1);
  EXPECT_EQ(Include("S1")->Track(), Track("t1"));
  EXPECT_EQ(Include("S1")->Number(), 1);
  EXPECT_EQ(launcher::SignalBindingText(*scenery_), "S1=t1\r\nS2=\r\nS3=\r\nS4=\r\nW4_1=\r\n");

  // A folder of "scenery\" only, made when missing; the file replaced whole.
  std::string error;
  ASSERT_TRUE(launcher::SaveSignalBindings(*scenery_, "scenery\\tt", &error)) << error;
  EXPECT_EQ(Read("scenery/tt/SEMAFORY.TXT"), "S1=t1\r\nS2=\r\nS3=\r\nS4=\r\nW4_1=\r\n");
  // The folder must be exactly one level below "scenery\"; a parent step, a second level and
  // another root are each refused.
  for (const char* folder : {"scenery\\..", "scenery\\a\\b", "inne\\tt", "scenery\\..\\..\\x"})
    EXPECT_FALSE(launcher::SaveSignalBindings(*scenery_, folder, &error)) << folder;

  // A damaged file: lines without "=", an empty name, a repeated name (the first holds), a
  // value naming no track, a path for a value, a megabyte line, names in another case.
  const std::string megabyte(1 << 20, 'x');
  Write("scenery/tt/SEMAFORY.TXT", "bez znaku\r\n=t1\r\ns2=T2\r\nS2=t1\r\nS3=brak\r\nS4=..\\..\\t2\r\n" + megabyte +
                                       "=t2\r\nw4_1=t2\n" + megabyte + "\r\n");
  // Loading again gives includes with no bindings, so that what follows comes from the file alone.
  // S1 has no line in it and therefore ends up unbound.
  Load(tracks + includes);
  int bound = -1;
  ASSERT_TRUE(launcher::LoadSignalBindings(*scenery_, "scenery\\tt", &bound));
  // S2 and W4_1. The line "s2=T2" matches both the signal and the track in another case, and the
  // later "S2=t1" is ignored. W4_1 stands after a megabyte line and ends in a bare line feed, so
  // neither may stop the reading.
  EXPECT_EQ(bound, 2);
  EXPECT_EQ(Include("S1")->Track(), nullptr);
  EXPECT_EQ(Include("S2")->Track(), Track("t2"));
  EXPECT_EQ(Include("S3")->Track(), nullptr);
  EXPECT_EQ(Include("S4")->Track(), nullptr);
  EXPECT_EQ(Include("W4_1")->Track(), Track("t2"));
  // A second load binds only what is unbound; "name=" binds nothing.
  Write("scenery/tt/SEMAFORY.TXT", "S1=\r\nS2=t1\r\n");
  // The count covers this call only and is set back to 0. S2 keeps t2 although the file now says
  // t1.
  ASSERT_TRUE(launcher::LoadSignalBindings(*scenery_, "scenery\\tt", &bound));
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(Include("S2")->Track(), Track("t2"));
  EXPECT_EQ(Include("S1")->Track(), nullptr);
  // No file: the caller binds by the events instead.
  EXPECT_FALSE(launcher::LoadSignalBindings(*scenery_, "scenery\\inna", &bound));
  EXPECT_FALSE(launcher::LoadSignalBindings(*scenery_, "scenery\\..\\tt", &bound));
}

TEST_F(TrackTools, FailedBindingSaveKeepsTheFile) {
  Load(TtTrack("t1").Text() + "include sem/ss1.inc S1 9 0 2 90 end\r\n");
  Write("scenery/tt/SEMAFORY.TXT", "S1=stary\r\n");
  // Replacing the file by a rename would succeed here on POSIX, because that needs rights on the
  // folder and not on the file. The save has to respect the file's own read-only state.
  std::filesystem::permissions(root_ / "scenery" / "tt" / "SEMAFORY.TXT", std::filesystem::perms::owner_read);
  std::string error;
  EXPECT_FALSE(launcher::SaveSignalBindings(*scenery_, "scenery\\tt", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read("scenery/tt/SEMAFORY.TXT"), "S1=stary\r\n");
}

TEST_F(TrackTools, SceneryFolderIsAFolderOfScenery) {
  // The extension goes, and so does everything from the underscore on: "linia_2019" shares the
  // folder "linia". An empty name or a deeper path gives an empty result.
  const std::pair<const char*, const char*> rows[] = {
      {"scenery\\stacja.scn", "scenery\\stacja"},
      {"scenery\\linia_2019.scn", "scenery\\linia"},
      {"scenery\\..scn", ""},
      {"scenery\\a\\b.scn", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(launcher::SceneryFolderOf(in), out) << in;
}

TEST_F(TrackTools, TriangleLayersByTheirStoreNames) {
  const std::vector<std::string> items = launcher::TriangleLayerItems();
  ASSERT_EQ(items.size(), 7u);
  // rfind with position 0 tests whether the item starts with the text. The prefix "0x34: " is 6
  // characters long, so a size above 6 below means that a layer name follows it.
  EXPECT_EQ(items[0].rfind("0x30: ", 0), 0u);
  EXPECT_EQ(items[6].rfind("0x36: ", 0), 0u);
  EXPECT_GT(items[4].size(), 6u);
}

TEST_F(TrackTools, LiniaDumpReadsWholeRecordsOnly) {
  // Two records of 603 words: the second begins exactly at word 603, not a word early.
  std::string bytes(2 * 603 * 4, '\0');
  // Stores a 32-bit word lowest byte first, at a word index and not a byte offset.
  auto put = [&](size_t word, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[word * 4 + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 3);
  put(1, 7);
  put(2, 0x3FC00000);  // 1.5f
  // The sixth field is printed as an integer: the same bits read as a float would be a tiny
  // fraction, not 9.
  put(7, 9);           // the first vertex's sixth word and the second's number
  put(603, 5);
  put(604, 11);
  const std::string text = launcher::LiniaDumpText(bytes);
  EXPECT_EQ(text.rfind("3\r\n7\r\n1.5,0,0,0,0,9\r\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("\r\n5\r\n11\r\n0,0,0,0,0,0\r\n"), std::string::npos);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Each record gives 102 lines: two with a single number, then 100 with six fields.
  EXPECT_EQ(lines, 2u * 102);
  // Nothing, a few bytes, a record cut short, ten megabytes of junk: whole lines, no more.
  EXPECT_EQ(launcher::LiniaDumpText(""), "");
  // Seven bytes hold one whole word, yet nothing is written: the two leading numbers come out
  // together or not at all.
  EXPECT_EQ(launcher::LiniaDumpText(std::string(7, 'x')), "");
  // 37 bytes: 8 for the two numbers, 24 for one line of six fields, and 5 left over that are
  // dropped.
  EXPECT_EQ(launcher::LiniaDumpText(std::string(8 + 24 + 5, '\0')), "0\r\n0\r\n0,0,0,0,0,0\r\n");
  const std::string junk(10 << 20, '\x7F');
  EXPECT_GT(launcher::LiniaDumpText(junk).size(), junk.size());
}

// The dump over sample/linia.dat (the polylines traced from the tram sample): a record of 102
// lines per polyline, each headed by its vertex count, and every line whole.
TEST_F(TrackTools, LiniaDumpWalksTheSampleFile) {
  const auto sample = testing_support::SourceDir() / "sample";
  testing_support::ScratchDir scratch;
  std::filesystem::copy_file(sample / "linia.dat", scratch / "linia.dat");
  // LoadFromFiles() takes one base path, so the three files are gathered in a single folder under
  // their common beginning.
  for (const char* name : {"liniad.dat", "liniar.dat"})
    std::filesystem::copy_file(sample / "ats/data/maps/probna" / name, scratch / name);
  foreign::AtsKomplet set;
  std::string error;
  ASSERT_TRUE(set.LoadFromFiles(scratch / "linia", &error)) << error;
  // With one polyline an error in the step from record to record would go unnoticed.
  ASSERT_GT(set.PolylineCount(), 1);
  const std::string text = launcher::LiniaDumpText(testing_support::ReadFile(sample / "linia.dat"));
  std::vector<std::string> lines;
  // Splits the text by hand so that a last line without its line end fails the test instead of
  // passing as a whole one.
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find("\r\n", from);
    ASSERT_NE(end, std::string::npos) << "a line cut short at " << from;
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  ASSERT_EQ(lines.size(), size_t(set.PolylineCount()) * 102);
  for (int p = 0; p < set.PolylineCount(); ++p) {
    SCOPED_TRACE(p);
    // The count comes from AtsKomplet, which reads the same file by separate code, so a dump that
    // slips by a word shows up at the next record.
    EXPECT_EQ(lines[size_t(p) * 102], std::to_string(int32_t(set.polylines[size_t(p)].vertexCount)));
    for (size_t k = 2; k < 102; ++k) EXPECT_EQ(std::count(lines[size_t(p) * 102 + k].begin(), lines[size_t(p) * 102 + k].end(), ','), 5);
  }
}

}  // namespace
