// Tracks: read through their schema, written back as read, rebuilt in the written form, checked
// (length, straightness, repairs), mapped, copied, moved, split, and destroyed without leaving
// links behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "StatementTestSupport.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symtrack.h"

namespace {

SymTrack* AsTrack(SymItem* item) { return dynamic_cast<SymTrack*>(item); }

const char* const kStraight =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 10 0 "
    "0 0 0 "
    "endtrack";
const char* const kNovis =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack";
const char* const kSwitch =
    "node -1 0 z1 track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
    "0 0 0 0 0 0 0 0 0 0 20 0 0 0 0 "
    "0 0 0 0 5 0 1 -5 0 -1 20 0 2 0 -300 endtrack";

TEST(SymTrackTest, ReadsTheFieldsOfEveryForm) {
  auto p = symtest::ParseFirst(kStraight);
  auto* t = AsTrack(p.item);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(t->Check(), 0);
  EXPECT_EQ(t->kind, symtrack::Normal);
  EXPECT_EQ(t->environment, symtrack::Flat);
  EXPECT_EQ(t->visible, 1);
  EXPECT_EQ(t->Texture1().FileText(), "none");  // no scenery: no file object
  EXPECT_EQ(t->point2, SymPoint(10, 0, 0));
  EXPECT_DOUBLE_EQ(t->Length(), 10);
  EXPECT_EQ(t->straight, 1);
  EXPECT_EQ(t->ValueD(), 25);
  EXPECT_EQ(t->Category(), 4);
  SymPoint mid;
  t->Position(mid);
  EXPECT_EQ(mid, SymPoint(5, 0, 0));

  auto n = symtest::ParseFirst(kNovis);
  ASSERT_EQ(n.code, 0);
  EXPECT_EQ(AsTrack(n.item)->visible, 0);
  EXPECT_EQ(AsTrack(n.item)->point2, SymPoint(10, 0, 0));

  auto s = symtest::ParseFirst(kSwitch);
  auto* z = AsTrack(s.item);
  ASSERT_EQ(s.code, 0);
  EXPECT_EQ(z->Category(), 2);
  EXPECT_EQ(z->Point(4), SymPoint(20, 0, 2));
  EXPECT_EQ(z->Vector(3), SymPoint(5, 0, 1));
  EXPECT_DOUBLE_EQ(z->Radius2(), -300);
}

// Unchanged tracks keep their bytes; a changed one is written in lines, keywords in list order.
TEST(SymTrackTest, WrittenAsReadAndRebuiltInLines) {
  for (const char* text : {kStraight, kNovis, kSwitch}) {
    auto p = symtest::ParseFirst(text);
    ASSERT_NE(p.item, nullptr);
    EXPECT_EQ(symtest::Written(*p.item), text);
  }
  auto p = symtest::ParseFirst(
      "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis none 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 10 "
      "0 0 "
      "0 0 velocity 60 event1 s1 endtrack // note");
  ASSERT_EQ(p.code, 0);
  p.item->MarkModified();
  EXPECT_EQ(symtest::Written(*p.item),
            "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis\r\n"
            "none 4 none 1 0.2 1.5\r\n"
            "0 0 0 0\r\n"
            "0 0 0\r\n"
            "0 0 0\r\n"
            "10 0 0 0\r\n"
            "0\r\n"
            "event1 s1\r\n"
            "velocity 60\r\n"
            "endtrack // note\r\n");

  auto n = symtest::ParseFirst(
      "node -1 0 t2 track road 0 1 0 0 0 0 flat unvis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack");
  ASSERT_EQ(n.code, 0);
  n.item->MarkModified();
  EXPECT_EQ(symtest::Written(*n.item),
            "node -1 0 t2 track road 0 1 0 0 0 0 flat novis\r\n"
            "0 0 0 0\r\n0 0 0\r\n0 0 0\r\n10 0 0 0\r\n0\r\nendtrack\r\n");

  auto s = symtest::ParseFirst(kSwitch);
  s.item->MarkModified();
  EXPECT_NE(symtest::Written(*s.item).find(
                "20 0 0 0\r\n0\r\n0 0 0 0\r\n5 0 1\r\n-5 0 -1\r\n20 0 2 0\r\n-300\r\nendtrack"),
            std::string::npos);

  // A kind or environment word outside the list is written back as read, not as "ERROR".
  auto k = symtest::ParseFirst(
      "node -1 0 t3 track narrowgauge 0 1 0 0 0 0 swampy novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack");
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(AsTrack(k.item)->kind, 0);
  EXPECT_EQ(AsTrack(k.item)->environment, 0);
  k.item->MarkModified();
  EXPECT_EQ(symtest::Written(*k.item).rfind("node -1 0 t3 track narrowgauge 0 1 0 0 0 0 swampy novis\r\n", 0),
            0u);
  // A copy keeps the words as read.
  SymTrack* copy = AsTrack(k.item)->CopyFrom();
  EXPECT_EQ(symtest::Written(*copy).rfind("node -1 0 t3a track narrowgauge 0 1 0 0 0 0 swampy novis\r\n", 0),
            0u);
}

// The fields few tracks use are read, rebuilt in list order and turned with the track; a track
// without them, or without a second branch, answers the empty values and makes no block for them.
TEST(SymTrackTest, RareFieldsAndTheSecondBranch) {
  auto p = symtest::ParseFirst(
      "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis none 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 10 "
      "0 0 0 0 isolated I1 vradius 300 event2 e2 overhead 1 eventall1 a1 event0 e0 velocity 40 eventall0 a0 "
      "event1 e1 eventall2 a2 endtrack");
  ASSERT_EQ(p.code, 0);
  auto* t = AsTrack(p.item);
  EXPECT_EQ(t->Event(0), "e0");
  EXPECT_EQ(t->EventAll(2), "a2");
  EXPECT_EQ(t->Isolated(), "I1");
  EXPECT_DOUBLE_EQ(t->Overhead(), 1);
  EXPECT_DOUBLE_EQ(t->VRadius(), 300);
  EXPECT_FALSE(t->HasBranchBlock());
  t->MarkModified();
  EXPECT_NE(symtest::Written(*t).find("0\r\nevent0 e0\r\nevent1 e1\r\nevent2 e2\r\neventall0 a0\r\n"
                                      "eventall1 a1\r\neventall2 a2\r\nisolated I1\r\noverhead 1\r\n"
                                      "velocity 40\r\nvradius 300\r\nendtrack\r\n"),
            std::string::npos);
  t->Reverse();
  EXPECT_EQ(t->Event(1), "e2");
  EXPECT_EQ(t->Event(2), "e1");
  EXPECT_EQ(t->EventAll(1), "a2");
  EXPECT_EQ(t->EventAll(2), "a1");
  t->SetEvent(1, "");
  EXPECT_EQ(t->Event(1), "");

  auto plain = symtest::ParseFirst(kStraight);
  const auto* q = AsTrack(plain.item);
  EXPECT_EQ(q->Event(1), "");
  EXPECT_EQ(q->Isolated(), "");
  EXPECT_DOUBLE_EQ(q->Overhead(), -1);
  EXPECT_EQ(q->Attached(0), nullptr);
  EXPECT_TRUE(q->Poles().empty());
  EXPECT_EQ(q->Point(3), SymPoint());
  EXPECT_EQ(q->LinkByCode(symtrack::ToPoint4).track, nullptr);
  EXPECT_DOUBLE_EQ(q->Radius2(), 0);
  EXPECT_FALSE(q->HasBranchBlock());
  EXPECT_FALSE(SymTrack::Disconnect(nullptr));
  EXPECT_TRUE(SymTrack::Disconnect(AsTrack(plain.item)));
  EXPECT_FALSE(q->HasBranchBlock());

  auto s = symtest::ParseFirst(kSwitch);
  EXPECT_TRUE(AsTrack(s.item)->HasBranchBlock());
}

TEST(SymTrackTest, SchemaFailures) {
  struct Row {
    const char* text;
    int code;
  };
  const Row rows[] = {
      // "speed" is no keyword of a track.
      {"node -1 0 t track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 speed 40 endtrack",
       '^'},
      // a normal track given a second branch expects a keyword at its first number
      {"node -1 0 t track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 0 0 0 0 endtrack",
       '^'},
      {"node -1 0 t track normal 0 1 0 0 0 0 flat maybe 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack", '^'},
      // a switch without its branch
      {"node -1 0 z track switch 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack", '3'},
      // cut mid-number
      {"node -1 0 t track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 1", '3'},
  };
  for (const Row& r : rows) {
    auto p = symtest::ParseFirst(r.text);
    ASSERT_NE(p.item, nullptr) << r.text;
    EXPECT_EQ(p.code, r.code) << r.text;
  }
}

// A whole text: damaged tracks become error items, the rest reads on, and everything is written
// back byte for byte.
TEST(SymTrackTest, DamagedTracksInATextBecomeErrorItems) {
  const std::string text =
      std::string(kStraight) +
      "\r\n"
      "node -1 0 z track switch 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n"
      "node -1 0 s track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 speed 4 "
      "endtrack\r\n"
      "node -1 0 e track normal 1e300 1 0 0 0 0 flat novis 1e300 0 1e300 0 0 0 0 0 0 0 -1e300 0 "
      "1e300 0 0 endtrack\r\n"
      "node -1 0 short track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 0.0001 0 0 0 0 "
      "endtrack\r\n"
      "sky a endsky\r\n";
  InstallStatementParser();
  SymBuffer b(nullptr, text);
  b.Load();
  int errors = 0, tracks = 0;
  for (SymItem* c = b.firstChild; c; c = c->Next()) {
    errors += c->TypeId() == symtype::Error;
    tracks += c->TypeId() == symtype::Track;
    c->UpdateGeometry();  // saturates
  }
  EXPECT_EQ(errors, 3);  // the switch without branch, "speed", the track 0.0001 m long
  EXPECT_EQ(tracks, 2);
  EXPECT_EQ(Written(b), text);
}

// A track that fails on a number leaves nothing behind for the next one read on the thread.
TEST(SymTrackTest, AFailedNumberDoesNotReachTheNextTrack) {
  const std::string text =
      "node -1 0 bad track normal 0 1 0 0 0 0 flat vis rail 7.5 grass 0.3 x 1 0 0 0 0 0 0 0 0 0 10 0 0 0 0 "
      "endtrack\r\n"
      "node -1 0 bad2 track normal 0 1 0 0 0 0 flat novis 0 0 0 0.25 0 0 0 0 0 0 10 0 0 y 0 endtrack\r\n"
      "node -1 0 good track normal 0 1 0 0 0 0 flat vis rail 2 grass 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 10 0 0 0 "
      "0 "
      "endtrack\r\n";
  InstallStatementParser();
  SymBuffer b(nullptr, text);
  b.Load();
  std::vector<SymTrack*> tracks;
  for (SymItem* c = b.firstChild; c; c = c->Next())
    if (auto* t = AsTrack(c)) tracks.push_back(t);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]->Name(), "good");
  EXPECT_EQ(tracks[0]->Texture1Value(), 2);
  EXPECT_EQ(tracks[0]->Texture2Value(0), 1);
  EXPECT_EQ(tracks[0]->Texture2Value(1), 0.2);
  EXPECT_EQ(tracks[0]->Cant(2), 0);
  EXPECT_EQ(Written(b), text);
}

TEST(SymTrackTest, CheckDerivesAndRepairs) {
  // Too short: 76, but not for a switch of the same length.
  auto shortTrack = symtest::ParseFirst(
      "node -1 0 t track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 0.0001 0 0 0 0 endtrack");
  EXPECT_EQ(AsTrack(shortTrack.item)->Check(), 76);
  auto shortSwitch = symtest::ParseFirst(
      "node -1 0 z track switch 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 0.0001 0 0 0 0 "
      "0 0 0 0 0 0 0 0 0 0 0.0001 0 0 0 0 endtrack");
  EXPECT_EQ(AsTrack(shortSwitch.item)->Check(), 0);

  // A curve: turn angle and arc centre; a positive radius puts the centre at that distance.
  auto arc = symtest::ParseFirst(
      "node -1 0 a track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 5.5228 -5.5228 0 0 10 0 10 0 10 "
      "endtrack");
  auto* a = AsTrack(arc.item);
  ASSERT_EQ(arc.code, 0);
  EXPECT_EQ(a->Check(), 0);
  EXPECT_EQ(a->straight, 0);
  EXPECT_NEAR(a->TurnAngle(), std::acos(0.0), 1e-9);  // a quarter turn
  EXPECT_NEAR(a->ArcCentre().x, 10, 1e-9);
  EXPECT_NEAR(a->ArcCentre().z, 0, 1e-9);

  // One flat control vector makes the track straight; the other is cleared and written anew.
  auto half = symtest::ParseFirst(
      "node -1 0 h track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0.5 0 1 0 0 0 0 10 0 0 0 0 endtrack");
  auto* h = AsTrack(half.item);
  EXPECT_EQ(h->Check(), 0);
  EXPECT_EQ(h->straight, 1);
  EXPECT_EQ(h->vector1, SymPoint());
  EXPECT_TRUE(h->IsModified());

  // Inner points beyond the chord with long vectors: straightened.
  auto over = symtest::ParseFirst(
      "node -1 0 o track normal 0 1 0 0 0 0 flat novis 0 0 0 0 -8 0 1 8 0 1 10 0 0 0 -50 endtrack");
  auto* o = AsTrack(over.item);
  EXPECT_EQ(o->Check(), 0);
  EXPECT_EQ(o->straight, 1);
  EXPECT_EQ(o->vector2, SymPoint());
  EXPECT_EQ(o->radius, 0);
  EXPECT_EQ(o->Next(), nullptr);
}

// With short vectors the check splits the track while its file is read: the second half follows
// it, both are in the track index, and the splitting ends even where the halves overshoot again.
TEST(SymTrackTest, CheckSplitsWhileReadingAndEnds) {
  SymScenery s(nullptr, "scenery\\none.scn");
  CurrentScenery = &s;
  s.BuildIndex();
  InstallStatementParser();
  {
    const std::string text =
        "node -1 0 c track normal 0 1 0 0 0 0 flat novis 0 0 0 0 -6 0 0.5 6 0 0.5 10 0 0 0 -30 endtrack\r\n"
        "node -1 0 n track normal 0 1 0 0 0 0 flat novis 10 0 0 0 0 0 0 0 0 0 20 0 0 0 0 endtrack\r\n";
    SymBuffer b(&s, text);
    b.Load();
    std::vector<std::string> names;
    for (SymItem* c = b.firstChild; c; c = c->Next())
      if (auto* t = AsTrack(c)) names.push_back(t->Name());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "c");
    EXPECT_EQ(names.back(), "n");
    EXPECT_LE(names.size(), 40u);  // the splitting ended
    SymList* index = s.List(symtype::Track);
    EXPECT_EQ(index->Count(), static_cast<int>(names.size()));
    EXPECT_NE(index->ObjectOf("ca"), nullptr);
    // The halves join up end to end.
    auto* first = AsTrack(b.firstChild);
    ASSERT_NE(first, nullptr);
    auto* second = first->LinkByCode(1).track;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->point1, first->point2);
    EXPECT_EQ(second->LinkByCode(0).track, first);
  }
  CurrentScenery = nullptr;
}

TEST(SymTrackTest, MapPointsAndKeyTexts) {
  const double scale = MapScale;
  MapScale = 1000;
  auto p = symtest::ParseFirst(
      "node -1 0 t track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 -3 0 0 0 0 endtrack");
  auto* t = AsTrack(p.item);
  t->point1.x = 1.2344;
  t->Check();
  t->UpdateGeometry();
  EXPECT_EQ(t->MapPoints()[0], -1233);
  EXPECT_EQ(t->MapPoints()[6], 3000);
  EXPECT_EQ(t->MapPoints()[2], (2 * -1233 + 3000) / 3);  // a third of the way, rounded
  EXPECT_EQ(t->MapPoints()[4], 1589);
  EXPECT_EQ(t->MapRect()[0], -1233);
  EXPECT_EQ(t->MapRect()[2], 3000);
  EXPECT_EQ(t->MapLength(), 4234);
  EXPECT_EQ(t->Texture1Text(), "none=250,200,25000,10,8");
  EXPECT_EQ(t->Texture2ProfileText(), "none,0,0,0");
  MapScale = scale;
}

TEST(SymTrackTest, CopiesAndMoves) {
  InstallStatementParser();
  SymBuffer b(
      nullptr,
      "node -1 0 t1 track normal 2.5 1 0 0 0 0 flat novis 0 0 0 0 1 0 1 -1 0 1 10 0 0 0 -50 velocity 40 "
      "event1 e1 vradius 500 endtrack\r\n");
  b.Load();
  auto* t = AsTrack(b.firstChild);
  ASSERT_NE(t, nullptr);
  t->flags |= symflag::OwnsSource;  // a copy must never take over the text
  SymTrack* c = t->CopyFrom();
  EXPECT_EQ(t->Next(), c);
  EXPECT_EQ(c->Name(), "t1a");
  EXPECT_EQ(c->chainage, 0);
  EXPECT_EQ(c->Event(1), "");
  EXPECT_EQ(c->VRadius(), 0);
  EXPECT_EQ(c->Velocity(), 40);
  EXPECT_EQ(c->direction, 0);
  EXPECT_EQ(c->vector1, t->vector1);
  EXPECT_TRUE(c->IsModified());
  EXPECT_FALSE(c->flags & symflag::OwnsSource);
  t->flags &= ~symflag::OwnsSource;
  t->SetNodeName("none");
  EXPECT_EQ(t->CopyFrom()->Name(), "none");

  // A pure move keeps the control vectors as vectors.
  const SymPoint v1 = t->vector1, v2 = t->vector2;
  t->Transform(SymTransform(5, 1, -2, 0, 0, 1));
  EXPECT_EQ(t->point1, SymPoint(5, 1, -2));
  EXPECT_EQ(t->point2, SymPoint(15, 1, -2));
  EXPECT_EQ(t->vector1, v1);
  EXPECT_EQ(t->vector2, v2);
  EXPECT_TRUE(t->IsModified());
}

// Numbers are held as ten-thousandths where those give the very double back and whole where
// not, and material colours beside the texture files: every value reads, rebuilds, copies and
// reads back bit for bit, whatever its form.
TEST(SymTrackTest, EveryNumberAndColourComesBackAsItWas) {
  auto p = symtest::ParseFirst(kStraight);
  auto* t = AsTrack(p.item);
  ASSERT_NE(t, nullptr);
  const double values[] = {0,       1.435,     -0.25, 214748.3647, -214748.3647, 214748.3648,  1e300,    1e-7,
                           0.12345, 0.1 + 0.2, -0.0,  40,          -1,           std::nan(""), -INFINITY};
  for (double v : values) {
    t->SetValueA(v);
    t->SetTexture2Value(1, v);
    t->SetCant(2, v);
    t->SetVelocity(v);
    for (double got : {t->ValueA(), t->Texture2Value(1), t->Cant(2), t->Velocity()})
      EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v << " came back as " << got;
  }
  t->SetValueA(2.5);  // a plain value again after odd ones
  EXPECT_EQ(t->ValueA(), 2.5);
  EXPECT_EQ(t->Texture2Value(1), -INFINITY);

  const std::string text =
      "node -1 0 t1 track normal 0 1.43512 0.25 20 25 1 flat vis material ambient: 10 20 30 endmaterial rail "
      "4.00001 grass 1 0.2 1e-5 0 0 0 0.123456 0 0 0 0 0 0 10 0 0 -0.5 0 velocity 33.333333 endtrack";
  auto r = symtest::ParseFirst(text);
  auto* u = AsTrack(r.item);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(u->ValueA(), 1.43512);
  EXPECT_EQ(u->Texture1Value(), 4.00001);
  EXPECT_EQ(u->Texture2Value(2), 1e-5);
  EXPECT_EQ(u->Cant(1), 0.123456);
  EXPECT_EQ(u->Cant(2), -0.5);
  EXPECT_EQ(u->Velocity(), 33.333333);
  EXPECT_EQ(u->Texture1().ambient, 0x1E140Au);
  EXPECT_EQ(u->Texture1().diffuse, 0xFFFFFFu);
  EXPECT_EQ(u->Texture2().ambient, 0xFFFFFFu);
  SymTrack* c = u->CopyFrom();
  u->MarkModified();
  const std::string rebuilt = symtest::Written(*u);
  // The rebuilt form rounds as it always has; the values behind it are untouched.
  EXPECT_NE(
      rebuilt.find("vis\r\nmaterial ambient: 10 20 30 endmaterial none 4 none 1 0.2 0\r\n0 0 0 0.123456\r\n"),
      std::string::npos)
      << rebuilt;
  EXPECT_EQ(symtest::Written(*c), rebuilt.substr(0, 12) + "a" + rebuilt.substr(12))
      << "the copy holds the same";
  EXPECT_EQ(c->Texture1Value(), 4.00001);
  EXPECT_EQ(c->Cant(1), 0.123456);
  auto again = symtest::ParseFirst(rebuilt);
  ASSERT_EQ(again.code, 0);
  again.item->MarkModified();
  EXPECT_EQ(symtest::Written(*again.item), rebuilt);
}

TEST(SymTrackTest, SplittingMovesLinksAndHalvesTheLength) {
  InstallStatementParser();
  SymBuffer b(
      nullptr,
      "node -1 0 a track normal 1.5 1 0 0 0 0 flat novis 0 0 0 0.1 0 0 0 0 0 0 10 0 0 0.3 0 endtrack\r\n"
      "node -1 0 b track normal 0 1 0 0 0 0 flat novis 10 0 0 0.3 0 0 0 0 0 0 20 0 0 0 0 endtrack\r\n");
  b.Load();
  auto* a = AsTrack(b.firstChild);
  auto* n = AsTrack(a->Next());
  a->SetLink(1, {n, symtrack::ToPoint1});
  n->SetLink(0, {a, symtrack::ToPoint2});
  SymTrack* c = a->SplitInTwo(false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->Next(), c);
  EXPECT_EQ(c->Next(), n);
  EXPECT_EQ(a->point2, SymPoint(5, 0, 0));
  EXPECT_EQ(c->point1, SymPoint(5, 0, 0));
  EXPECT_EQ(c->point2, SymPoint(10, 0, 0));
  EXPECT_DOUBLE_EQ(a->Length(), 5);
  EXPECT_DOUBLE_EQ(c->Length(), 5);
  EXPECT_DOUBLE_EQ(c->chainage, 1.505);  // kilometres: half of 10 m further on
  EXPECT_DOUBLE_EQ(a->Cant(2), 0.2);
  EXPECT_DOUBLE_EQ(c->Cant(1), 0.2);
  EXPECT_EQ(a->LinkByCode(1).track, c);
  EXPECT_EQ(a->LinkByCode(1).code, symtrack::ToPoint1);
  EXPECT_EQ(c->LinkByCode(0).track, a);
  EXPECT_EQ(c->LinkByCode(0).code, symtrack::ToPoint2);
  EXPECT_EQ(c->LinkByCode(1).track, n);
  EXPECT_EQ(n->LinkByCode(0).track, c);

  // A curve is cut at its parameter 1/2 and the halves still join.
  a->vector1 = {3, 0, 1};
  a->vector2 = {-1, 0, 1};
  a->straight = 0;
  SymTrack* d = a->SplitInTwo(false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->point1, a->point2);
  EXPECT_EQ(d->point2, SymPoint(5, 0, 0));

  auto z = symtest::ParseFirst(kSwitch);
  EXPECT_EQ(AsTrack(z.item)->SplitInTwo(false), nullptr);
}

// The halves of a track the map has not drawn (a scenery being read splits its long tracks) get
// no map units until the map draws them; the halves of a drawn track get theirs at once.
TEST(SymTrackTest, SplitHalvesGetMapUnitsOnlyOnceDrawn) {
  InstallStatementParser();
  const double scale = MapScale;
  MapScale = 10;
  SymBuffer b(nullptr,
              "node -1 0 a track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n"
              "node -1 0 b track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n");
  b.Load();
  auto* fresh = AsTrack(b.firstChild);
  auto* drawn = AsTrack(fresh->Next());
  drawn->UpdateGeometry();
  SymTrack* freshHalf = fresh->SplitInTwo(false);
  SymTrack* drawnHalf = drawn->SplitInTwo(false);
  ASSERT_NE(freshHalf, nullptr);
  ASSERT_NE(drawnHalf, nullptr);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(fresh->MapPoints()[i], 0) << i;
    EXPECT_EQ(freshHalf->MapPoints()[i], 0) << i;
  }
  EXPECT_EQ(drawn->MapPoints()[6], -49);  // the cut, at x = 5 (-49.5 cut to a whole unit)
  EXPECT_EQ(drawnHalf->MapPoints()[0], -49);
  EXPECT_EQ(drawnHalf->MapPoints()[6], -99);
  EXPECT_EQ(drawnHalf->MapLength(), 50);
  // Drawn later, the halves of the fresh track come out as the drawn ones.
  fresh->UpdateGeometry();
  freshHalf->UpdateGeometry();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(fresh->MapPoints()[i], drawn->MapPoints()[i]) << i;
    EXPECT_EQ(freshHalf->MapPoints()[i], drawnHalf->MapPoints()[i]) << i;
  }
  MapScale = scale;
}

// Destroying a track clears the links of its partners and the track of its includes; destroying
// an include clears its slot in the track.
TEST(SymTrackTest, DestructionLeavesNoDanglingLinks) {
  SymPack pack(nullptr);
  auto* a = new SymTrack(&pack);
  auto* b = new SymTrack(&pack);
  auto* inc = new SymInclude(&pack);
  auto* inc2 = new SymInclude(&pack);
  pack.Append(a);
  pack.Append(b);
  pack.Append(inc);
  pack.Append(inc2);
  a->SetLink(1, {b, symtrack::ToPoint1});
  b->SetLink(0, {a, symtrack::ToPoint2});
  b->SetAttached(1, inc);
  inc->SetTrack(b);
  a->SetAttached(0, inc2);
  inc2->SetTrack(a);
  pack.Delete(inc2);
  EXPECT_EQ(a->Attached(0), nullptr);
  pack.Delete(b);
  EXPECT_EQ(a->LinkByCode(1).track, nullptr);
  EXPECT_EQ(inc->Track(), nullptr);
}

// Tracks of every form in a generated text read and write back byte for byte, and rebuilt they
// read back alike.
TEST(SymTrackTest, GeneratedTracksRoundTrip) {
  InstallStatementParser();
  std::string text;
  for (int i = 0; i < 60; ++i) {
    const int x = i * 10;
    const char* kinds[] = {"normal", "road", "river", "switch", "cross", "turn"};
    const std::string kind = kinds[i % 6];
    text += "node -1 0 t" + std::to_string(i) + " track " + kind + " 0." + std::to_string(i) +
            " 1.435 0.25 20 25 1 flat " + (i % 2 ? "vis rail 4 tpbeton 1 0.2 1.5" : "novis") + "\r\n" +
            std::to_string(x) + " 0 0 0.0" + std::to_string(i % 10) + " " +
            (i % 3 ? "3 0 0.5 -3 0 0.5 " : "0 0 0 0 0 0 ") + std::to_string(x + 10) + " 0 0 0 " +
            (i % 3 ? "-500" : "0");
    if (kind == "switch" || kind == "cross")
      text += " " + std::to_string(x) + " 0 0 0 3 0 0.3 -3 0 -0.3 " + std::to_string(x + 10) + " 0 1 0 -200";
    if (i % 4 == 1) text += " event0 e0_" + std::to_string(i) + " isolated iso" + std::to_string(i);
    if (i % 5 == 2) text += " vradius 2000 overhead 1.5 velocity 60";
    text += " endtrack\r\n";
  }
  SymBuffer first(nullptr, text);
  first.Load();
  EXPECT_EQ(Written(first), text);
  int count = 0;
  for (SymItem* c = first.firstChild; c; c = c->Next()) {
    EXPECT_EQ(c->TypeId(), symtype::Track) << c->ToText();
    c->MarkModified();
    ++count;
  }
  EXPECT_EQ(count, 60);
  const std::string rebuilt = Written(first);
  SymBuffer second(nullptr, rebuilt);
  second.Load();
  for (SymItem* c = second.firstChild; c; c = c->Next()) c->MarkModified();
  EXPECT_EQ(Written(second), rebuilt);
  EXPECT_EQ(second.ChildCount(), 60);
}

using testing_support::SameBits;
bool SameBits(const SymPoint& a, const SymPoint& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// The geometry's numbers are held in 4 bytes each: every form a text may give reads back as the
// very double the text reader makes of it, a copy holds the same, the text comes back byte for
// byte, and the numbers that took a slot of the store give it back with their track.
TEST(SymTrackTest, GeometryNumbersReadBackAsTheTextGaveThem) {
  const char* const numbers[] = {"0",
                                 "-0",
                                 "10",
                                 "0.125",
                                 "-3.75",
                                 "123456.789",
                                 "0.1",
                                 "-0.0001",
                                 "1e3",
                                 "-2.5E-3",
                                 "1234567890.5",
                                 "0.30000000000000004",
                                 "1e300",
                                 "-1.7976931348623157e308",
                                 "12345678.12345678",
                                 "134217728",
                                 "-134217727",
                                 "3.141592653589793"};
  const size_t slotsBefore = SymNumber::SlotsInUse();
  for (const char* number : numbers) {
    SCOPED_TRACE(number);
    const std::string v(number), v3 = v + " " + v + " " + v;
    const std::string text = "node -1 0 t1 track switch " + v + " 1.435 0.25 20 25 1 flat novis " + v3 +
                             " 0 " + v3 + " " + v3 + " " + v3 + " 0 " + v + " " + v3 + " 0 " + v3 + " " + v3 +
                             " " + v3 + " 0 " + v + " endtrack";
    double want = 0;
    ASSERT_TRUE(plat::StrictToDouble(v, want));
    const SymPoint wanted(want, want, want);
    auto p = symtest::ParseFirst(text);
    auto* t = AsTrack(p.item);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(symtest::Written(*t), text);
    SymTrack* c = t->CopyFrom();
    for (const SymTrack* k : {t, c}) {
      EXPECT_TRUE(SameBits(k->radius, want));
      for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(SameBits(k->Point(n), wanted)) << "point " << n;
        EXPECT_TRUE(SameBits(k->Vector(n), wanted)) << "vector " << n;
      }
    }
    EXPECT_TRUE(SameBits(t->chainage, want));
    // A value a tool sets reads back as set, whatever it is.
    for (double set : {1.0 / 3, -0.0, 2.5, 1e-300, -HUGE_VAL}) {
      t->point2.z = set;
      t->vector1 = SymPoint(set, set, set);
      t->chainage = set;
      t->SetLength(set);
      EXPECT_TRUE(SameBits(t->point2.z, set) && SameBits(t->vector1, SymPoint(set, set, set)) &&
                  SameBits(t->chainage, set) && SameBits(t->Length(), set))
          << set;
    }
  }
  EXPECT_EQ(SymNumber::SlotsInUse(), slotsBefore);
}

// A checked track's length is the chord of its ends, held as that and no number of its own: the
// tracks of a text take no slot of the store. Once the ends move, the length stays the chord it
// was (as a number of its own) until the next check measures again.
TEST(SymTrackTest, ALengthThatIsTheChordTakesNoSlot) {
  InstallStatementParser();
  const size_t slotsBefore = SymNumber::SlotsInUse();
  {
    SymBuffer b(nullptr,
                "node -1 0 a track normal 0 1 0 0 0 0 flat novis 1.5 2 3.25 0 0 0 0 0 0 0 17.125 2.5 9 0 0 "
                "endtrack\r\n"
                "node -1 0 b track normal 0 1 0 0 0 0 flat novis 0 0 0 0 3 0 1 -3 0 1 9.875 0 0.5 0 -50 "
                "endtrack\r\n");
    b.Load();
    auto* a = AsTrack(b.firstChild);
    ASSERT_NE(a, nullptr);
    auto* c = AsTrack(a->Next());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(SymNumber::SlotsInUse(), slotsBefore);
    for (const SymTrack* t : {a, c})
      EXPECT_TRUE(SameBits(t->Length(), SymPoint::Distance(t->point1, t->point2)));

    const double chord = a->Length();
    a->Transform(SymTransform(3, 0, 1, std::sin(0.3), 0.3 * 180 / 3.141592653589793, std::cos(0.3)));
    EXPECT_TRUE(SameBits(a->Length(), chord));
    EXPECT_GT(SymNumber::SlotsInUse(), slotsBefore);  // the turned ends are no short decimals
    a->point2.x = 100;                                // a tool moving an end alone
    EXPECT_TRUE(SameBits(a->Length(), chord));
    a->Check();
    EXPECT_TRUE(SameBits(a->Length(), SymPoint::Distance(a->point1, a->point2)));
  }
  EXPECT_EQ(SymNumber::SlotsInUse(), slotsBefore);
}

// Geometry is worked out in doubles: a turn and a split give the very doubles the same steps give
// on plain points, also for numbers that are no short decimals.
TEST(SymTrackTest, MovesAndSplitsGiveTheDoublesOfPlainPoints) {
  InstallStatementParser();
  SymBuffer b(nullptr,
              "node -1 0 a track normal 0 1 0 0 0 0 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n");
  b.Load();
  auto* t = AsTrack(b.firstChild);
  ASSERT_NE(t, nullptr);
  const SymPoint p1(100.0 / 3, 0.1 + 0.2, -7.123456789), v1(-20.0 / 3, 0.01, 2 + 1.0 / 7);
  const SymPoint v2(7, -0.02, -2.5 + 2.0 / 7), p2(40.0 / 3, 1.0 / 9, 1e-3 / 3);
  t->point1 = p1, t->vector1 = v1, t->vector2 = v2, t->point2 = p2;
  t->straight = 0;

  const SymTransform turn(1.0 / 3, 2, -0.7, std::sin(1.1), 1.1 * 180 / 3.141592653589793, std::cos(1.1));
  SymPoint e1 = p1, e2 = p2, a = p1, c = p2;
  a.Add(v1);
  c.Add(v2);
  e1.Transform(turn), a.Transform(turn), c.Transform(turn), e2.Transform(turn);
  a.Subtract(e1);
  c.Subtract(e2);
  t->Transform(turn);
  EXPECT_TRUE(SameBits(t->point1, e1));
  EXPECT_TRUE(SameBits(t->vector1, a));
  EXPECT_TRUE(SameBits(t->vector2, c));
  EXPECT_TRUE(SameBits(t->point2, e2));

  // De Casteljau at 1/2 on rounded midpoints.
  auto mid = [](const SymPoint& x, const SymPoint& y) {
    SymPoint m;
    m.MidpointRounded(x, y);
    return m;
  };
  SymPoint h1 = e1, h2 = e2;
  h1.Add(a);
  h2.Add(c);
  const SymPoint m = mid(h1, h2), q0 = mid(e1, h1), r2 = mid(h2, e2);
  const SymPoint q1 = mid(q0, m), r1 = mid(m, r2), s = mid(q1, r1);
  const double length = t->Length();
  SymTrack* second = t->SplitInTwo(false);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(SameBits(t->point2, s) && SameBits(second->point1, s));
  EXPECT_TRUE(SameBits(second->point2, e2));
  if (!t->IsStraight()) {
    EXPECT_TRUE(SameBits(t->vector1, SymPoint(q0.x - e1.x, q0.y - e1.y, q0.z - e1.z)));
    EXPECT_TRUE(SameBits(second->vector2, SymPoint(r2.x - e2.x, r2.y - e2.y, r2.z - e2.z)));
  }
  EXPECT_TRUE(SameBits(second->Length(), length / 2) ||
              SameBits(second->Length(), SymPoint::Distance(second->point1, second->point2)));
}

static_assert(sizeof(SymTrack) <= 192, "a track's numbers take 4 bytes each");

}  // namespace

namespace {

// What a track holds after a read, in full bits; `whole` adds what the track takes in only once
// its shape's fields are read (the textures, their profile, values A to E).
std::string TrackHolds(const SymTrack& t, bool whole) {
  std::string s;
  const auto num = [&s](double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a ", v);
    s += text;
  };
  const auto point = [&](const SymPoint& p) {
    num(p.x);
    num(p.y);
    num(p.z);
  };
  s += t.KindText() + ' ' + t.EnvironmentText() + ' ' + std::to_string(t.visible) + ' ';
  num(t.chainage);
  for (int n = 1; n <= 4; ++n) {
    point(t.Point(n));
    point(t.Vector(n));
    num(t.Cant(n));
  }
  num(t.radius);
  num(t.Radius2());
  s += std::to_string(t.HasBranchBlock()) + '|';
  for (int n = 0; n < 3; ++n) s += t.Event(n) + '|' + t.EventAll(n) + '|';
  s += t.Isolated() + '|';
  num(t.Overhead());
  num(t.Velocity());
  num(t.VRadius());
  s += std::to_string(t.LineBreaks()) + ' ' + t.Trailing() + '|' + std::to_string(t.IsActive()) + ' ' +
       std::to_string(t.line) + ' ' + std::to_string(t.SourceSpan().size());
  if (whole) {
    s += t.Texture1().FileText() + ' ' + t.Texture2().FileText() + ' ';
    for (uint32_t c : {t.Texture1().ambient, t.Texture1().diffuse, t.Texture1().specular,
                       t.Texture2().ambient, t.Texture2().diffuse, t.Texture2().specular})
      s += std::to_string(c) + ' ';
    for (double v : {t.ValueA(), t.ValueB(), t.ValueC(), t.Texture1Value(), t.Texture2Value(0),
                     t.Texture2Value(1), t.Texture2Value(2)})
      num(v);
    s += std::to_string(t.ValueD()) + ' ' + std::to_string(t.ValueE());
  }
  return s;
}

struct TrackRead {
  int code = -1;
  ptrdiff_t pos = -1, tokenStart = -1;
  std::string holds, written;
};

// Reads the statement in `text` with the track's own reader, or with the generic walk of its
// schema.
TrackRead ReadTrack(const std::string& text, bool walk) {
  TrackRead r;
  SymBuffer b(nullptr, text);
  SymPos pos = nullptr;
  bool inComment = false;
  auto* t = dynamic_cast<SymTrack*>(symtest::MakeFirst(b, pos, inComment));
  if (!t) return r;
  r.code = walk ? SchemaRead(*t, &b, pos, false) : t->Parse(&b, pos, false);
  r.pos = pos - b.TextBegin();
  r.tokenStart = b.TokenStart() - b.TextBegin();
  // A walk that failed before the shape's fields were through leaves them to Parse; only a read
  // that got through has them on both ways.
  r.holds = TrackHolds(*t, r.code == 0);
  if (r.code == 0) {
    t->MarkModified();
    r.written = symtest::Written(*t);
  }
  return r;
}

}  // namespace

// The move that refreshes the map units from the values in hand leaves every track as the move
// followed by a redraw does: numbers bit for bit (and kept as decimals alike), map units, length
// and the written text; straight (the length the chord), curved (a length of its own), a switch, a
// road, with ends that keep some of their numbers and ends that move in all three (a height of 14
// decimals, which is read into the number store, goes to its decimal as a new value would).
TEST(SymTrackTest, MovingInViewLeavesWhatAMoveAndARedrawLeave) {
  InstallStatementParser();
  const double scale = MapScale;
  MapScale = 7.5;
  const std::string text =
      "node -1 0 s track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
      "-12.5 0.25000000000000 3 0 0 0 0 0 0 0 17.125 0.25000000000000 3 0 0 endtrack\r\n"
      "node -1 0 c track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
      "0 1 0 0.05 3 0 1 -3 0 1 10 1.5 2 0 50 endtrack\r\n" +
      std::string(kSwitch) + "\r\n" +
      "node -1 0 r track road 0 1 0 0 0 0 flat novis 100.0001 0 -3 0 0 0 0 0 0 0 90 0 -3 0 0 endtrack\r\n";
  SymBuffer moved(nullptr, text), redrawn(nullptr, text);
  moved.Load();
  redrawn.Load();
  // A shift along x alone (y and z keep their numbers), and a turn with a shift in all three.
  const SymTransform along(2.5, 0, 0, 0, 0, 1);
  const SymTransform turn(1.0 / 3, 0.7, -2, std::sin(0.4), 0.4 * 180 / 3.141592653589793, std::cos(0.4));
  int count = 0;
  for (SymItem *a = moved.firstChild, *b = redrawn.firstChild; a && b; a = a->Next(), b = b->Next()) {
    auto* x = AsTrack(a);
    auto* y = AsTrack(b);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ++count;
    for (const auto& [t1, t2] : {std::pair(along, turn), std::pair(turn, along), std::pair(along, along)}) {
      x->TransformEndsInView(t1, t2, x->point1, x->point2, SymPoint());
      y->TransformEnds(t1, t2);
      y->UpdateGeometry();
      const std::string name = x->Name();
      EXPECT_EQ(symtest::Written(*x), symtest::Written(*y)) << name;
      EXPECT_TRUE(SameBits(x->Length(), y->Length())) << name;
      for (int n = 1; n <= 4; ++n) {
        const SymTrack& cx = *x;
        const SymTrack& cy = *y;
        EXPECT_TRUE(SameBits(cx.Point(n), cy.Point(n))) << name << " " << n;
        EXPECT_TRUE(SameBits(cx.Vector(n), cy.Vector(n))) << name << " " << n;
        for (const auto& [u, v] : {std::pair(&cx.Point(n), &cy.Point(n)), std::pair(&cx.Vector(n), &cy.Vector(n))}) {
          EXPECT_EQ(u->x.Decimal(), v->x.Decimal()) << name << " " << n;
          EXPECT_EQ(u->y.Decimal(), v->y.Decimal()) << name << " " << n;
          EXPECT_EQ(u->z.Decimal(), v->z.Decimal()) << name << " " << n;
        }
      }
      for (int i = 0; i < 16; ++i) EXPECT_EQ(x->MapPoints()[i], y->MapPoints()[i]) << name << " " << i;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(x->MapRect()[i], y->MapRect()[i]) << name << " " << i;
      EXPECT_EQ(x->MapLength(), y->MapLength()) << name;
      EXPECT_TRUE(x->IsModified()) << name;
    }
  }
  EXPECT_EQ(count, 4);
  EXPECT_EQ(AsTrack(redrawn.firstChild)->straight, 1);
  EXPECT_EQ(AsTrack(redrawn.firstChild->Next())->straight, 0);
  MapScale = scale;
}

// The track reads its fields straight rather than walking its schema entry by entry: both ways
// give the same answer, stop at the same place and leave the same fields, for whole statements of
// every form and for many damaged forms of them.
TEST(SymTrackTest, TheStraightReadIsTheSchemaWalk) {
  InstallStatementParser();
  const std::vector<std::string> tracks = {
      kStraight,
      kNovis,
      kSwitch,
      "node -1 0 u track normal 0 1 0 0 0 0 flat unvis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack // note",
      "node -1 0 w track wibble 0.5 1.435 0.12345 20 -25 1 wobble vis material ambient: 10 20 30 "
      "diffuse: 1 2 3 endmaterial rail 1e300 grass -0 0.2 1.5\r\n0 0 0 0.001 1 2 3 -1 -2 -3 10 0 0 0.5 "
      "-700 event0 a event1 b event2 c eventall0 d eventall1 e eventall2 f isolated g overhead 1.5 "
      "velocity 40 vradius 300 endtrack\r\n\r\n",
      "node -1 0 c track cross 0 1 0 0 0 0 flat vis rail 4 grass 1 0.2 1.5 0 0 0 0 1 0 1 -1 0 -1 20 0 0 "
      "0 -50 0 0 5 0 1 0 0 -1 0 0 20 0 5 0 -300 velocity 0.33333 endtrack",
  };
  const std::vector<std::string> extra = {
      "endtrack", "vis",    "novis",    "x",        "-0", "1e300",  "0.00001", "material", "endmaterial",
      "ambient:", "event0", "isolated", "velocity", "//", "normal", "switch",  "cross",    "rail"};
  const std::vector<std::string> texts = symtest::DamagedForms(tracks, extra, 300);
  for (const std::string& text : texts) {
    const TrackRead straight = ReadTrack(text, false), walked = ReadTrack(text, true);
    EXPECT_EQ(straight.code, walked.code) << text;
    EXPECT_EQ(straight.pos, walked.pos) << text;
    EXPECT_EQ(straight.tokenStart, walked.tokenStart) << text;
    EXPECT_EQ(straight.holds, walked.holds) << text;
    EXPECT_EQ(straight.written, walked.written) << text;
  }
  EXPECT_EQ(ReadTrack(tracks[4], false).code, 0);
  EXPECT_EQ(ReadTrack(tracks[5], false).code, 0);
}

namespace {
// What a check leaves of a track: its answer, the ends and handles (signs of zeros too), the
// length, the flags, and the track after it (a split's second half).
std::string CheckedTrack(SymTrack& t, int answer) {
  std::string s = std::to_string(answer) + ' ';
  auto num = [&s](double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g%s ", v, v == 0 && std::signbit(v) ? "-" : "");
    s += b;
  };
  for (const SymNumberPoint* p : {&t.point1, &t.vector1, &t.vector2, &t.point2})
    for (const SymNumber* n : {&p->x, &p->y, &p->z}) num(n->Value());
  num(t.Length());
  num(t.radius);
  s += std::to_string(t.straight) + std::to_string(t.equalHandles) + std::to_string(t.IsModified());
  if (auto* next = dynamic_cast<SymTrack*>(t.Next())) {
    s += " | ";
    for (const SymNumberPoint* p : {&next->point1, &next->point2})
      for (const SymNumber* n : {&p->x, &p->y, &p->z}) num(n->Value());
    num(next->Length());
  }
  return s;
}
}  // namespace

// The check's answers over the forms of geometry it treats apart: tiny heights and handles
// cleared (either sign), straight and curved tracks, handles overshooting the chord (split when
// short, cleared when long), equal handles of a free curve, a chord too short, a switch, and a
// second check after an end moved (the length stays as it stood).
TEST(SymTrackTest, CheckAnswersOverTheGeometries) {
  struct Case {
    const char* ends;  // point 1, cant, vector 1, vector 2, point 2, cant, radius
    const char* expected;
  };
  const Case cases[] = {
      {"0 0 0 0 0 0 0 0 0 0 10 0 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 "
       "0 10.00000000002 0 100"},
      {"0 0.00001 0 0 0 0 0 0 0 0 10 -0.00004 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 "
       "0 10.00000000002 0 100"},
      {"0 -0 0 0 0 0 0 0 0 0 10 -0 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 "
       "0 10.00000000002 0 100"},
      {"0 0 0 0 0.00001 -0.00002 0 0 0.00003 0 10 0 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 100 / 0 0 0 0 0 0 0 0 0 0 10 0 "
       "0 10.00000000002 0 100"},
      {"0 0 0 0 5.5228 -5.5228 0 0 10 0 10 0 10 0 10",
       "0 0 0 0 0 0 0 0 0 0 10 0 10 14.142135623730951 10 101 / 0 0 0 0 0 0 0 0 0 0 10 0 10 "
       "14.142135623730951 10 101 / 0 0 0 0 0 0 0 0 0 0 10 0 10 14.142135623745093 10 101"},
      {"0 0 0 0 5.5228 0 0 0 0 -5.5228 10 0 10 0 -1",
       "0 0 0 0 5.5228000000000002 0 0 0 0 -5.5228000000000002 10 0 10 14.142135623730951 -1 000 / 0 0 0 0 "
       "5.5228000000000002 0 0 0 0 -5.5228000000000002 10 0 10 14.142135623730951 -1 000 / 0 0 0 0 "
       "5.5228000000000002 0 0 0 0 -5.5228000000000002 10 0 10 14.142135623745093 -1 000"},
      {"0 0 0 0 5 0 0 0 0 -3 10 0 10 0 -1",
       "0 0 0 0 5 0 0 0 0 -3 10 0 10 14.142135623730951 -1 000 / 0 0 0 0 5 0 0 0 0 -3 10 0 10 "
       "14.142135623730951 -1 000 / 0 0 0 0 5 0 0 0 0 -3 10 0 10 14.142135623745093 -1 000"},
      {"0 0 0 0 -3 0 1 3 0 1 10 0 0 0 -50",
       "0 0 0 0 0 0 0 0 0 0 0.71879999999999999 0 0.5625 0.91273199242713088 0 101 | 0.71879999999999999 0 "
       "0.5625 5 0 0.75 4.285303920377177  / 0 0 0 0 0 0 0 0 0 0 0.71879999999999999 0 0.5625 "
       "0.91273199242713088 0 101 | 0.71879999999999999 0 0.5625 5 0 0.75 4.285303920377177  / 0 0 0 0 0 0 0 "
       "0 0 0 0.71879999999999999 0 0.5625 0.91273199264625327 0 101 | 0.71879999999999999 0 0.5625 5 0 0.75 "
       "4.285303920377177 "},
      {"0 0 0 0 -8 0 1 8 0 1 10 0 0 0 -50",
       "0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 101 / 0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 101 / 0 0 0 0 0 0 0 0 0 0 10 0 "
       "0 10.00000000002 0 101"},
      {"0 0 0 0 0 0 0 0 0 0 0.0001 0 0 0 0",
       "76 0 0 0 0 0 0 0 0 0 0.0001 0 0 0.0001 0 100 / 76 0 0 0 0 0 0 0 0 0 0.0001 0 0 0.0001 0 100 / 76 0 0 "
       "0 0 0 0 0 0 0 0.0001 0 0 0.00010198039027185569 0 100"},
      {"0 0 0 0 0 0.5 0 1 0 0 10 0 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 101 / 0 0 0 0 0 0 0 0 0 0 10 0 0 10 0 101 / 0 0 0 0 0 0 0 0 0 0 10 0 "
       "0 10.00000000002 0 101"},
      {"1.5 2.25 -3 0 0.5 0.00001 2 -1 -0.00001 -2 20 2.25 5 0 0",
       "0 1.5 2.25 -3 0.5 0 2 -1 0 -2 20 2.25 5 20.155644370746373 0 000 / 0 1.5 2.25 -3 0.5 0 2 -1 0 -2 20 "
       "2.25 5 20.155644370746373 0 000 / 0 1.5 0 -3 0.5 0 2 -1 0 -2 20 2.25 5 20.280840712357069 0 000"},
  };
  InstallStatementParser();
  for (const Case& c : cases) {
    auto p = symtest::ParseFirst(std::string("node -1 0 t track normal 0 1 0 0 0 0 flat novis ") + c.ends +
                                 " endtrack");
    auto* t = AsTrack(p.item);
    ASSERT_NE(t, nullptr) << c.ends;
    ASSERT_EQ(p.code, 0) << c.ends;
    std::string got = CheckedTrack(*t, t->Check());
    // Checked again, and once more after its first end moved by a tiny height.
    got += " / " + CheckedTrack(*t, t->Check());
    t->point1.y = 0.00002;
    got += " / " + CheckedTrack(*t, t->Check());
    EXPECT_EQ(got, c.expected) << c.ends;
  }
  auto sw = symtest::ParseFirst(kSwitch);
  ASSERT_NE(AsTrack(sw.item), nullptr);
  EXPECT_EQ(CheckedTrack(*AsTrack(sw.item), AsTrack(sw.item)->Check()), "0 0 0 0 0 0 0 0 0 0 20 0 0 20 0 100")
      << kSwitch;
}
