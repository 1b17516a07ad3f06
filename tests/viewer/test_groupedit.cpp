// Groups from track properties, the moved set, the batch edits of the group and of every track:
// the edges of each condition, a group used up by one edit, long tracks halved to the limit (and a
// switch or a damaged track over the limit passed over instead of tried for ever), flattening that
// keeps a crossing's joints, and the 2-5-13 profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "viewer/Groupedit.h"
#include "viewer/Trackrepair.h"
#include "ViewerTestSupport.h"

namespace {

std::string GeNum(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

// A plain track from (x1, y1, z1) to (x2, y2, z2); `look` the part from the kind to the textures.
std::string GePlain(const std::string& name, double x1, double y1, double z1, double x2, double y2, double z2,
                  const std::string& tail = "", const std::string& kind = "normal", double chainage = 0,
                  const std::string& look = "rail 4 grass 0.2 0.5 1.1") {
  return "node -1 0 " + name + " track " + kind + " " + GeNum(chainage) + " 1.435 0.25 20 25 1 flat vis\r\n" + look +
         "\r\n" + GeNum(x1) + " " + GeNum(y1) + " " + GeNum(z1) + " 0\r\n0 0 0 0 0 0\r\n" + GeNum(x2) + " " + GeNum(y2) + " " +
         GeNum(z2) + " 0 0\r\n" + tail + "endtrack\r\n";
}

// A switch of `length` m from (x, 0, 0) westwards, its branch bending to z = 1.
std::string GeSwitch(const std::string& name, double x, double length) {
  const std::string a = GeNum(x), b = GeNum(x - length);
  return "node -1 0 " + name + " track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 0.2 0.5 1.1\r\n" + a +
         " 0 0 0 0 0 0 0 0 0 " + b + " 0 0 0 0\r\n" + a + " 0 0 0 -8 0 0 8 0 -0.5 " + b + " 0 1 0 300\r\nendtrack\r\n";
}

class GroupEditTest : public SceneryFixture {
 protected:
  SymTrack* Track(const char* name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Tracks() { return TracksOf(*scenery->List(symtype::Track)); }
};

TEST_F(GroupEditTest, PropertyConditionsAtTheirEdges) {
  Load(GePlain("two", 0, 0, 0, 2, 0, 0) + GePlain("short", 10, 0, 0, 11.99, 0, 0) +
       GePlain("long490", 0, 0, 10, 490, 0, 10) + GePlain("long489", 0, 0, 20, 489, 0, 20) +
       GePlain("kmneg", 0, 0, 30, 30, 0, 30, "", "normal", -300) + GePlain("km500", 0, 0, 40, 30, 0, 40, "", "normal", 500) +
       GePlain("km501", 0, 0, 50, 30, 0, 50, "", "normal", 501) + GePlain("sloped", 0, 0, 60, 30, 0.5, 60) +
       GePlain("event", 0, 0, 70, 30, 0, 70, "event1 sem_info\r\n") + GeSwitch("zw", 100, 27));
  struct Row {
    const char* track;
    viewer::GroupProperty property;
    bool member;
  };
  const Row rows[] = {
      {"two", viewer::GroupProperty::TooShort, false},       // exactly 2 m
      {"short", viewer::GroupProperty::TooShort, true},      // 1.99 m
      {"long490", viewer::GroupProperty::TooLong, true},     // 490 m
      {"long489", viewer::GroupProperty::TooLong, false},    // 489 m: below 489.9
      {"kmneg", viewer::GroupProperty::NoChainage, false},   // -300
      {"km500", viewer::GroupProperty::NoChainage, true},    // 500 inclusive
      {"km501", viewer::GroupProperty::NoChainage, false},   // 501
      {"two", viewer::GroupProperty::NoChainage, true},      // 0
      {"long489", viewer::GroupProperty::Reducible, true},   // level straight
      {"sloped", viewer::GroupProperty::Reducible, false},   // ends at two heights
      {"event", viewer::GroupProperty::Reducible, false},    // an event name
      {"zw", viewer::GroupProperty::Reducible, false},       // a switch
  };
  for (const Row& r : rows) {
    SymTrack* t = Track(r.track);
    ASSERT_NE(t, nullptr) << r.track;
    EXPECT_EQ(viewer::HasProperty(*t, r.property), r.member) << r.track << " " << int(r.property);
  }
  // The marks are written into every track: 2 for members, 0 for the rest, the count in the caption.
  Track("sloped")->SetGroupMark(2);
  EXPECT_EQ(viewer::GroupFromProperty(*scenery, viewer::GroupProperty::TooLong), 1);
  EXPECT_EQ(Track("long490")->GroupMark(), 2);
  EXPECT_EQ(Track("sloped")->GroupMark(), 0);
  EXPECT_EQ(viewer::GroupCaption(viewer::GroupProperty::TooLong, 1), "Znaleziono odcinków zbyt długich: 1"_cp);
  // Cant at an end spoils a merge too.
  Track("long489")->SetCant(2, 0.5);
  EXPECT_FALSE(viewer::IsReducibleStraight(*Track("long489")));
}

TEST_F(GroupEditTest, MarkThreeJoinsTheMovedSetButIsNoMemberOfTheEdits) {
  Load(GePlain("a", 0, 0, 0, 10, 0, 0) + GePlain("b", 10, 0, 0, 20, 0, 0) + GePlain("c", 20, 0, 0, 30, 0, 0) +
       GePlain("d", 30, 0, 0, 40, 0, 0));
  Track("a")->SetGroupMark(3);
  Track("b")->SetGroupMark(2);
  Track("c")->SetGroupMark(1);
  EXPECT_EQ(viewer::MovedSetFromGroup(*scenery, true), 2);
  EXPECT_TRUE(Track("a")->flags & symflag::Moved);
  EXPECT_TRUE(Track("b")->flags & symflag::Moved);
  EXPECT_FALSE(Track("c")->flags & symflag::Moved);
  EXPECT_FALSE(Track("a")->IsModified());

  viewer::GroupEditValue v;
  v.number = 80;
  const viewer::GroupEditOutcome out = viewer::EditGroupTracks(*scenery, viewer::GroupEdit::Velocity, v);
  EXPECT_EQ(out.members, 1);
  EXPECT_EQ(Track("b")->Velocity(), 80);
  EXPECT_EQ(Track("b")->GroupMark(), 0);
  EXPECT_TRUE(Track("b")->IsModified());
  EXPECT_EQ(Track("a")->Velocity(), -1);
  EXPECT_EQ(Track("a")->GroupMark(), 3);
  // The group is used up: a second edit finds nobody.
  EXPECT_EQ(viewer::EditGroupTracks(*scenery, viewer::GroupEdit::Velocity, v).members, 0);

  EXPECT_EQ(viewer::MovedSetFromGroup(*scenery, false), 1);
  EXPECT_FALSE(Track("a")->flags & symflag::Moved);
  EXPECT_TRUE(Track("b")->flags & symflag::Moved);
}

TEST_F(GroupEditTest, ClatterAndBallastPassOverSwitchesButTakeTheirMarks) {
  Load(GePlain("a", 0, 0, 0, 10, 0, 0) + GeSwitch("zw", 100, 27) + GePlain("b", 10, 0, 0, 20, 0, 0));
  for (const char* n : {"a", "zw"}) Track(n)->SetGroupMark(2);
  viewer::GroupEditOutcome out = viewer::EditGroupTracks(*scenery, viewer::GroupEdit::NoClatter, {});
  EXPECT_EQ(out.members, 2);
  EXPECT_EQ(out.changed, 1);
  EXPECT_EQ(Track("a")->ValueC(), -1);
  EXPECT_EQ(Track("zw")->ValueC(), 20);
  EXPECT_EQ(Track("zw")->GroupMark(), 0);
  EXPECT_FALSE(Track("zw")->IsModified());
  EXPECT_EQ(Track("b")->ValueC(), 20);

  for (const char* n : {"a", "zw", "b"}) Track(n)->SetGroupMark(2);
  Track("b")->SetTexture2Value(0, 0.6);
  out = viewer::EditGroupTracks(*scenery, viewer::GroupEdit::BallastHeight, {});
  EXPECT_EQ(out.changed, 1);  // b had it already, the switch keeps its own
  EXPECT_EQ(Track("a")->Texture2Value(0), 0.6);
  EXPECT_EQ(Track("zw")->Texture2Value(0), 0.2);
  // With no member nothing changes.
  EXPECT_EQ(viewer::EditGroupTracks(*scenery, viewer::GroupEdit::BallastHeight, {}).changed, 0);
}

TEST_F(GroupEditTest, SectionNameWithABlankIsRefusedAndAPlainOneReachesTheFile) {
  Load(GePlain("a", 0, 0, 0, 10, 0, 0) + GePlain("b", 10, 0, 0, 20, 0, 0));
  for (const char* bad : {"KO Iz1", "KO\tIz1", "KO\r\nIz1", " "})
    EXPECT_FALSE(viewer::CheckIsolationName(bad).empty()) << bad;
  EXPECT_TRUE(viewer::CheckIsolationName("KO_Iz1").empty());
  EXPECT_TRUE(viewer::CheckIsolationName("").empty());
  Track("a")->SetGroupMark(2);
  viewer::GroupEditValue v;
  v.text = "KO_Iz1";
  EXPECT_EQ(viewer::EditGroupTracks(*scenery, viewer::GroupEdit::Isolation, v).changed, 1);
  SymStringStream text;
  Track("a")->WriteTo(text);
  EXPECT_NE(text.text.find("isolated KO_Iz1"), std::string::npos) << text.text;
}

TEST_F(GroupEditTest, VelocityTextsGiveANumberInRangeOrARefusal) {
  struct Row {
    const char* text;
    bool accepted;
    double velocity;
  };
  const Row rows[] = {{"", false, 0},      {"80", true, 80},      {"abc", false, 0},    {"-1", true, -1},
                      {"1e308", false, 0},  {"nan", false, 0},     {"1000.5", false, 0}, {"-2", false, 0},
                      {"6O", false, 0},     {"1e999", false, 0},   {" 40,5 ", true, 40.5}};
  for (const Row& r : rows) {
    double v = -7;
    const std::string refusal = viewer::CheckVelocityText(r.text, v);
    EXPECT_EQ(refusal.empty(), r.accepted) << r.text;
    if (r.accepted) {
      EXPECT_EQ(v, r.velocity) << r.text;
    } else {
      EXPECT_NE(refusal.find("Prędkość"_cp), std::string::npos);
      EXPECT_NE(refusal.find("od -1 do 1000"), std::string::npos) << refusal;
      EXPECT_EQ(v, -7) << r.text;  // nothing read
    }
  }
}

TEST_F(GroupEditTest, DivideHalvesToTheLimit) {
  struct Row {
    const char* text;
    std::optional<int32_t> limit;
  };
  for (const Row& r : {Row{"30", 50}, Row{"abc", {}}, Row{"99999999999", {}}, Row{" 120 ", 120}, Row{"", {}},
                       Row{"12O", {}}, Row{"120.5", {}}}) {
    std::string refusal;
    EXPECT_EQ(viewer::DivideLimit(r.text, &refusal), r.limit) << r.text;
    EXPECT_EQ(refusal.empty(), r.limit.has_value()) << r.text;
  }

  for (const auto& [limit, pieces, each] : {std::tuple{100, 8, 52.5}, std::tuple{105, 4, 105.0}}) {
    Load(GePlain("d", 0, 0, 0, 420, 0, 0));
    const viewer::DivideOutcome out = viewer::DivideLongTracks(*scenery, limit);
    EXPECT_EQ(out.splits, pieces - 1);
    EXPECT_EQ(out.passedOver, 0);
    const std::vector<SymTrack*> tracks = Tracks();
    ASSERT_EQ(int(tracks.size()), pieces);
    for (SymTrack* t : tracks) EXPECT_NEAR(t->Length(), each, 1e-6) << limit;
    // The pieces are joined in one chain: only the two outer ends are free.
    int free = 0;
    for (SymTrack* t : tracks) free += !t->LinkByCode(0).track + !t->LinkByCode(1).track;
    EXPECT_EQ(free, 2);
    TearDown();
    SetUp();
  }
}

// A switch longer than the limit cannot be split and a track of no finite length cannot be
// shortened: each is passed over after one look (the halving loop would otherwise run for ever).
TEST_F(GroupEditTest, DivideReturnsOverAnUnsplittableSwitchAndADamagedTrack) {
  Load(GeSwitch("zw", 0, 120) + GePlain("far", 0, 0, 100, 60, 0, 100) + GePlain("ok", 0, 0, 200, 120, 0, 200));
  SymTrack* far = Track("far");
  ASSERT_NE(far, nullptr);
  far->point2.x = std::numeric_limits<double>::infinity();
  const viewer::DivideOutcome out = viewer::DivideLongTracks(*scenery, 50);
  EXPECT_EQ(out.passedOver, 2);
  EXPECT_EQ(out.splits, 3);  // "ok": 120 m into four pieces of 30
  EXPECT_EQ(Tracks().size(), 6u);
  EXPECT_FALSE(Track("zw")->IsModified());
}

TEST_F(GroupEditTest, FlattenLevelsBothBranchesSoCrossingJointsStayClosed) {
  const std::string cross =
      "node -1 0 kr track cross 0 1.435 0.25 20 25 1 flat vis rail 4 grass 0.2 0.5 1.1\r\n"
      "0 3 0 0 0 0 0 0 0 0 -20 3 0 0 0\r\n-10 3 -5 0 0 0 0 0 0 0 -10 3 5 0 0\r\nendtrack\r\n";
  Load(cross + GePlain("n4", -10, 3, 5, -10, 3, 20) + GePlain("n1", 10, 3, 0, 0, 3, 0));
  SymTrack *kr = Track("kr"), *n4 = Track("n4"), *n1 = Track("n1");
  ASSERT_TRUE(kr->Point(4) == n4->point1);
  ASSERT_TRUE(kr->point1 == n1->point2);
  EXPECT_EQ(viewer::FlattenTracks(*scenery), 3);
  for (SymTrack* t : Tracks()) {
    EXPECT_TRUE(t->IsModified());
    for (int end = 1; end <= (t->HasBranch() ? 4 : 2); ++end) EXPECT_EQ(t->Point(end).y.Value(), 0.2) << end;
  }
  // The crossing's branch end still meets the track beyond it.
  EXPECT_TRUE(kr->Point(4) == n4->point1);
  EXPECT_TRUE(kr->point1 == n1->point2);
}

TEST_F(GroupEditTest, ProfileTwoFiveThirteenTakesOnlyPlainTracksOfItsShape) {
  Load(GePlain("p1", 0, 0, 0, 10, 0, 0) + GePlain("p2", 10, 0, 0, 20, 0, 0) +
       GePlain("wide", 0, 0, 10, 10, 0, 10, "", "normal", 0, "rail 4 grass 0.2 0.6 1.1") +
       GePlain("road", 0, 0, 20, 10, 0, 20, "", "road", 0) +
       GePlain("bare", 0, 0, 30, 10, 0, 30, "", "normal", 0, "rail 4 none 0.2 0.5 1.1") +
       GePlain("nextbare", 10, 0, 30, 20, 0, 30));
  JoinAllTracks(Tracks(), false, 0.01);
  viewer::BallastProfile2513(*scenery);
  for (const char* n : {"p1", "p2"}) EXPECT_EQ(Track(n)->Texture2Value(2), 1.3) << n;
  for (const char* n : {"wide", "road", "nextbare"}) {
    EXPECT_EQ(Track(n)->Texture2Value(2), 1.1) << n;
    EXPECT_FALSE(Track(n)->IsModified()) << n;
  }
}

}  // namespace
