// Operations on tracks: connecting ends, disconnecting, walking and numbering chains, reversing,
// taking a switch branch, fitting curves to neighbours, the sign of the radius, splitting between
// signals and taking geometry from editor store records.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TrackTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

using tracktest::Add;
using tracktest::LinksText;
constexpr double kPi = std::numbers::pi;

void ExpectNear(const SymPoint& a, const SymPoint& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

// A signal-like include standing at `at`, first parameter `name`.
std::unique_ptr<SymInclude> Signal(const std::string& name, const SymPoint& at,
                                   uint8_t kind = symkind::Signal) {
  auto inc = std::make_unique<SymInclude>(nullptr);
  inc->SetWords({"sygnaly/ss.inc", name, "0", "0", "0", "0"});
  inc->kind = kind;
  inc->SetPosition(at);
  return inc;
}

TEST(TrackConnectTest, EndsCantsAndKindsDecideTheLinks) {
  struct Row {
    const char* what;
    SymPoint a1, a2;
    double aCant1, aCant2;
    uint8_t aKind;
    SymPoint b1, b2;
    double bCant1, bCant2;
    uint8_t bKind;
    bool check;
    double tol;
    bool answer;
    const char* aLinks;
    const char* bLinks;
  };
  const SymPoint o{0, 0, 0};
  // clang-format off
  const Row rows[] = {
      // what; a: ends, cants, kind; b: ends, cants, kind; cant check, tolerance; answer, links
      {"head to tail, cants 0.1 and 0.25 agree",
       o, {10, 0, 0}, 0, 0.1, 1, {10.005, 0, 0}, {20, 0, 0}, 0.25, 0, 1, true, 0.01, true, "B=b/0", "A=a/1"},
      {"head to tail, cants 0.1 and 0.35 differ",
       o, {10, 0, 0}, 0, 0.1, 1, {10.005, 0, 0}, {20, 0, 0}, 0.35, 0, 1, true, 0.01, true, "-", "-"},
      {"cants ignored",
       o, {10, 0, 0}, 0, 0.1, 1, {10.005, 0, 0}, {20, 0, 0}, 0.35, 0, 1, false, 0.01, true, "B=b/0", "A=a/1"},
      {"first ends meet with opposite cants",
       o, {-10, 0, 0}, 0.1, 0, 1, {0.005, 0, 0}, {10, 0, 0}, -0.1, 0, 1, true, 0.01, true, "A=b/0", "A=a/0"},
      {"first ends meet with like cants",
       o, {-10, 0, 0}, 0.1, 0, 1, {0.005, 0, 0}, {10, 0, 0}, 0.15, 0, 1, true, 0.01, true, "-", "-"},
      {"second ends meet",
       o, {10, 0, 0}, 0, 0.1, 1, {20, 0, 0}, {10, 0, 0}, 0, -0.1, 1, true, 0.01, true, "B=b/1", "B=a/1"},
      {"both ends at once (a ring of two)",
       o, {10, 0, 0}, 0, 0, 1, {10, 0, 0}, o, 0, 0, 1, true, 0.01, true, "A=b/1 B=b/0", "A=a/1 B=a/0"},
      {"exactly the tolerance apart is not near",
       o, {10, 0, 0}, 0, 0, 1, {10.5, 0, 0}, {20, 0, 0}, 0, 0, 1, true, 0.5, true, "-", "-"},
      {"two switches never",
       o, {10, 0, 0}, 0, 0, 2, {10, 0, 0}, {20, 0, 0}, 0, 0, 2, false, 1, false, "-", "-"},
      {"first points 1000 m apart",
       o, {1000, 0, 0}, 0, 0, 1, {1000, 0, 0}, {1010, 0, 0}, 0, 0, 1, false, 1, false, "-", "-"},
      {"first points just within 1000 m",
       o, {999.9, 0, 0}, 0, 0, 1, {999.9, 0, 0}, {1010, 0, 0}, 0, 0, 1, false, 1, true, "B=b/0", "A=a/1"},
      {"heights apart in 3-D",
       o, {10, 0, 0}, 0, 0, 1, {10, 1, 0}, {20, 1, 0}, 0, 0, 1, false, 0.01, true, "-", "-"},
  };
  // clang-format on

  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SymPack pack(nullptr);
    SymTrack* a = Add(pack, "a", r.a1, r.a2, r.aKind);
    SymTrack* b = Add(pack, "b", r.b1, r.b2, r.bKind);
    a->SetCant(1, r.aCant1), a->SetCant(2, r.aCant2), b->SetCant(1, r.bCant1), b->SetCant(2, r.bCant2);
    EXPECT_EQ(a->ConnectIfNear3D(*b, r.check, r.tol), r.answer);
    EXPECT_EQ(LinksText(*a), r.aLinks);
    EXPECT_EQ(LinksText(*b), r.bLinks);
  }
}

TEST(TrackConnectTest, SwitchBranchEndsAndHorizontalJoin) {
  SymPack pack(nullptr);
  SymTrack* s = Add(pack, "s", {0, 0, 0}, {30, 0, 0}, symtrack::Switch);
  s->Point(4) = {30, 0, 3};
  s->SetCant(4, 0.1);
  SymTrack* n = Add(pack, "n", {30.001, 0, 3}, {40, 0, 5});
  n->SetCant(1, 0.1);
  SymTrack* m = Add(pack, "m", {50, 0, 5}, {30, 0, 3.001});
  // The normal track meets the switch's point 4 by its first end (like cants) ...
  n->ConnectIfNear3D(*s, true, 0.01);
  EXPECT_EQ(LinksText(*n), "A=s/3");
  EXPECT_EQ(LinksText(*s), "D=n/0");
  EXPECT_FALSE(s->IsFullyConnected());
  // ... and a switch's own point 4 looks for the partner's free ends; D is taken now.
  s->ConnectIfNear3D(*m, true, 0.01);
  EXPECT_EQ(LinksText(*m), "-");

  // Ends at different heights join only horizontally.
  SymTrack* low = Add(pack, "low", {100, 0, 0}, {110, 0, 0});
  SymTrack* high = Add(pack, "high", {110, 2, 0}, {120, 2, 0});
  low->ConnectIfNear3D(*high, false, 0.01);
  EXPECT_EQ(LinksText(*low), "-");
  EXPECT_TRUE(low->ConnectIfNear2D(*high, false, 0.01));
  EXPECT_EQ(LinksText(*low), "B=high/0");
}

TEST(TrackConnectTest, DisconnectClearsBothSidesAndOnlyLinksBack) {
  SymPack pack(nullptr);
  SymTrack* a = Add(pack, "a", {0, 0, 0}, {10, 0, 0});
  SymTrack* b = Add(pack, "b", {10, 0, 0}, {20, 0, 0});
  SymTrack* c = Add(pack, "c", {-10, 0, 0}, {0, 0, 0});
  a->ConnectIfNear3D(*b, false, 0.01);
  a->ConnectIfNear3D(*c, false, 0.01);
  // A stale one-sided link of c's first end to b must not cost b its link to a.
  c->SetLink(0, {b, 0});
  EXPECT_FALSE(SymTrack::Disconnect(nullptr));
  EXPECT_TRUE(SymTrack::Disconnect(c));
  EXPECT_EQ(LinksText(*c), "-");
  EXPECT_EQ(LinksText(*a), "B=b/0");
  EXPECT_EQ(LinksText(*b), "A=a/1");
  EXPECT_EQ(c->LinkByCode(1).code, 0);  // codes stay
  // A switch loses its branch links too, C included.
  SymTrack* s = Add(pack, "s", {20, 0, 0}, {50, 0, 0}, symtrack::Switch);
  SymTrack* d = Add(pack, "d", {60, 0, 0}, {70, 0, 0});
  s->SetLink(2, {d, 1});
  d->SetLink(1, {s, 2});
  s->SetLink(1, {b, 1});
  b->SetLink(1, {s, 1});
  SymTrack::Disconnect(s);
  EXPECT_EQ(LinksText(*d), "-");
  EXPECT_EQ(LinksText(*b), "A=a/1");
}

TEST(TrackChainTest, NeighbourKeepsTheSenseOfTravel) {
  SymPack pack(nullptr);
  SymTrack* a = Add(pack, "a", {0, 0, 0}, {10, 0, 0});
  SymTrack* b = Add(pack, "b", {20, 0, 0}, {10, 0, 0});  // laid the other way
  SymTrack* c = Add(pack, "c", {20, 0, 0}, {30, 0, 0});
  a->ConnectIfNear3D(*b, false, 0.01);
  b->ConnectIfNear3D(*c, false, 0.01);
  bool forward = true;
  EXPECT_EQ(SymTrack::Neighbour(a, forward), b);
  EXPECT_FALSE(forward);  // on b the way on is towards its point 1
  EXPECT_EQ(SymTrack::Neighbour(b, forward), c);
  EXPECT_TRUE(forward);
  EXPECT_EQ(SymTrack::Neighbour(c, forward), nullptr);
  EXPECT_TRUE(forward);
  bool back = false;
  EXPECT_EQ(SymTrack::Neighbour(c, back), b);
  EXPECT_TRUE(back);
  EXPECT_EQ(SymTrack::Neighbour(b, back), a);
  EXPECT_FALSE(back);
  EXPECT_EQ(SymTrack::Neighbour(nullptr, back), nullptr);
}

TEST(TrackChainTest, NumberingFollowsTheLinksFromAnyTrack) {
  struct Row {
    const char* what;
    bool reverseMiddle;
    int groups[3];
    int flags[3];
  };
  const Row rows[] = {
      {"head to tail", false, {1, 2, 3}, {1, 1, 1}},
      {"middle reversed beforehand", true, {3, 2, 1}, {0, 1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SymScenery scenery(nullptr, "x.scn");
    scenery.BuildIndex();
    CurrentScenery = &scenery;
    {
      SymPack pack(nullptr);
      std::vector<SymTrack*> t;
      for (int i = 0; i < 3; ++i) {
        t.push_back(Add(pack, "a", {10.0 * i, 0, 0}, {10.0 * i + 10, 0, 0}));
        scenery.List(symtype::Track)->Add("a", t.back());
      }
      t[0]->ConnectIfNear3D(*t[1], false, 0.01);
      t[1]->ConnectIfNear3D(*t[2], false, 0.01);
      if (r.reverseMiddle) t[1]->Reverse();
      SymTrack* first = t[1]->NumberNamedChain("L1");
      EXPECT_EQ(first, r.reverseMiddle ? t[2] : t[0]);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i]->GroupNumber(), r.groups[i]) << i;
        EXPECT_EQ(t[i]->direction, r.flags[i]) << i;
        EXPECT_EQ(t[i]->Name(), "L1");
      }
      // The index finds the tracks by their new name; numbered again, the chain stays as it is.
      EXPECT_EQ(scenery.List(symtype::Track)->IndexOf("a"), -1);
      EXPECT_NE(scenery.List(symtype::Track)->ObjectOf("L1"), nullptr);
      EXPECT_EQ(t[0]->NumberNamedChain("other"), first);
      EXPECT_EQ(t[2]->Name(), "L1");
    }
    CurrentScenery = nullptr;
  }
}

TEST(TrackChainTest, ChainsStopAtOtherNamesKindsSwitchesAndRings) {
  SymPack pack(nullptr);
  SymTrack* a = Add(pack, "a", {0, 0, 0}, {10, 0, 0});
  SymTrack* b = Add(pack, "a", {10, 0, 0}, {20, 0, 0}, symtrack::Road);
  SymTrack* c = Add(pack, "x", {-10, 0, 0}, {0, 0, 0});
  a->ConnectIfNear3D(*b, false, 0.01);
  a->ConnectIfNear3D(*c, false, 0.01);
  EXPECT_EQ(a->NumberNamedChain("a"), a);
  EXPECT_EQ(a->GroupNumber(), 1);
  EXPECT_EQ(b->GroupNumber(), 0);
  EXPECT_EQ(c->GroupNumber(), 0);
  SymTrack* s = Add(pack, "s", {30, 0, 0}, {40, 0, 0}, symtrack::Switch);
  EXPECT_EQ(s->NumberNamedChain("s"), s);
  EXPECT_EQ(s->GroupNumber(), 1);

  // A ring of one name: the walk back ends where it began, numbering stops at the numbered.
  std::vector<SymTrack*> ring;
  for (int i = 0; i < 4; ++i) {
    const double a0 = i * kPi / 2, a1 = (i + 1) * kPi / 2;
    ring.push_back(Add(pack, "r", {100 * std::cos(a0), 0, 100 * std::sin(a0)},
                       {100 * std::cos(a1), 0, 100 * std::sin(a1)}));
  }
  for (int i = 0; i < 4; ++i) ring[i]->ConnectIfNear3D(*ring[(i + 1) % 4], false, 0.01);
  EXPECT_EQ(ring[2]->NumberNamedChain("r"), ring[3]);
  EXPECT_EQ(ring[3]->GroupNumber(), 1);
  EXPECT_EQ(ring[2]->GroupNumber(), 4);
  // Reversing a numbered track afterwards must not send the walk back to and fro for ever.
  ring[1]->Reverse();
  EXPECT_NE(ring[1]->NumberNamedChain("r"), nullptr);

  // Stale one-sided links that lead from a track into a ring without it: the walk back ends.
  SymTrack* x = Add(pack, "q", {0, 0, 500}, {10, 0, 500});
  SymTrack* q[3];
  for (int i = 0; i < 3; ++i) q[i] = Add(pack, "q", {20.0 * i, 0, 600}, {20.0 * i + 10, 0, 600});
  x->SetLink(0, {q[0], 1});
  for (int i = 0; i < 3; ++i) q[i]->SetLink(0, {q[(i + 1) % 3], 1});
  EXPECT_NE(x->NumberNamedChain("q"), nullptr);
  // A track that dies looks at the partners it links to; these one-sided links would lead it into
  // tracks already gone, so they go before the pack is cleared.
  x->SetLink(0, {nullptr, 1});
  for (SymTrack* t : q) t->SetLink(0, {nullptr, 1});
}

TEST(TrackChainTest, ReverseTwiceRestoresTrackPartnersAndIncludes) {
  SymPack pack(nullptr);
  SymTrack* a = Add(pack, "a", {0, 0, 0}, {10, 0, 0});
  SymTrack* t = Add(pack, "t", {10, 0, 0}, {20, 1, 5});
  SymTrack* c = Add(pack, "c", {20, 1, 5}, {30, 0, 0});
  a->ConnectIfNear3D(*t, false, 0.01);
  t->ConnectIfNear3D(*c, false, 0.01);
  t->vector1 = {3, 0, 0};
  t->vector2 = {-3, 0, -1};
  t->SetCant(1, 0.05), t->SetCant(2, 0.1);
  t->SetEvent(1, "e1");
  t->SetEvent(2, "e2");
  t->SetEventAll(1, "all1");
  auto s1 = Signal("S1", {11, 0, 0}), s2 = Signal("S2", {19, 0, 4});
  s1->SetNumber(1), s2->SetNumber(0);
  t->SetAttached(1, s1.get());
  t->SetAttached(0, s2.get());
  t->Reverse();
  EXPECT_EQ(t->point1, SymPoint(20, 1, 5));
  EXPECT_EQ(t->vector1, SymPoint(-3, 0, -1));
  EXPECT_DOUBLE_EQ(t->Cant(1), -0.1);
  EXPECT_DOUBLE_EQ(t->Cant(2), -0.05);
  EXPECT_EQ(t->Event(1), "e2");
  EXPECT_EQ(t->EventAll(2), "all1");
  EXPECT_EQ(t->Attached(1), s2.get());
  EXPECT_EQ(s2->Number(), 1);
  EXPECT_EQ(LinksText(*t), "A=c/0 B=a/1");
  EXPECT_EQ(LinksText(*a), "B=t/1");
  EXPECT_EQ(LinksText(*c), "A=t/0");
  EXPECT_TRUE(t->IsModified());
  t->Reverse();
  EXPECT_EQ(t->point1, SymPoint(10, 0, 0));
  EXPECT_EQ(t->vector2, SymPoint(-3, 0, -1));
  EXPECT_DOUBLE_EQ(t->Cant(1), 0.05);
  EXPECT_EQ(t->Event(1), "e1");
  EXPECT_EQ(t->Attached(1), s1.get());
  EXPECT_EQ(s1->Number(), 1);
  EXPECT_EQ(LinksText(*t), "A=a/1 B=c/0");
  EXPECT_EQ(LinksText(*a), "B=t/0");
  EXPECT_EQ(LinksText(*c), "A=t/1");
  t->SetAttached(0, nullptr);
  t->SetAttached(1, nullptr);
  // A stale one-sided link: the partner's link belongs to another track and keeps its code.
  SymTrack* r = Add(pack, "r", {50, 0, 0}, {60, 0, 0});
  r->SetLink(0, {a, 1});
  r->Reverse();
  EXPECT_EQ(LinksText(*a), "B=t/0");
}

TEST(TrackChainTest, HandednessAndTakingABranch) {
  SymPack pack(nullptr);
  SymTrack* s = Add(pack, "s", {0, 0, 0}, {30, 0, 0}, symtrack::Switch);
  s->Point(3) = {0, 0, 0};
  s->Point(4) = {30, 0, 2};
  EXPECT_GT(s->SwitchHandedness(), 0);
  s->Point(4) = {30, 0, -2};
  EXPECT_LT(s->SwitchHandedness(), 0);
  SymTrack* plain = Add(pack, "p", {0, 0, 0}, {30, 0, 2});
  EXPECT_EQ(plain->SwitchHandedness(), 0);

  // The branch's geometry and its neighbours move over to the switch.
  SymTrack* before = Add(pack, "before", {-10, 0, 0}, {0, 0, 0});
  SymTrack* after = Add(pack, "after", {30, 0, 2}, {40, 0, 3});
  plain->SetCant(1, 0.02), plain->SetCant(2, 0.03), plain->radius = 300;
  plain->vector1 = {10, 0, 0};
  plain->SetLink(0, {before, 1}), before->SetLink(1, {plain, 0});
  plain->SetLink(1, {after, 0}), after->SetLink(0, {plain, 1});
  EXPECT_TRUE(s->TakeBranchFrom(*plain, true));
  EXPECT_EQ(s->Point(4), SymPoint(30, 0, 2));
  EXPECT_EQ(s->Vector(3), SymPoint(10, 0, 0));
  EXPECT_DOUBLE_EQ(s->Cant(4), 0.03);
  EXPECT_DOUBLE_EQ(s->Radius2(), 300);
  EXPECT_EQ(LinksText(*s), "C=before/1 D=after/0");
  EXPECT_EQ(LinksText(*after), "A=s/3");
  EXPECT_EQ(LinksText(*before), "B=s/2");
  // Without the start only the far end's neighbour moves over.
  SymTrack* s2 = Add(pack, "s2", {100, 0, 0}, {130, 0, 0}, symtrack::Switch);
  SymTrack* b2 = Add(pack, "b2", {100, 0, 0}, {130, 0, 2});
  SymTrack* n2 = Add(pack, "n2", {130, 0, 2}, {140, 0, 3});
  b2->ConnectIfNear3D(*n2, false, 0.01);
  b2->SetLink(0, {before, 0});
  EXPECT_TRUE(s2->TakeBranchFrom(*b2, false));
  EXPECT_EQ(LinksText(*s2), "D=n2/0");
  EXPECT_EQ(LinksText(*n2), "A=s2/3");
  b2->SetLink(0, {});
}

// A track between two straight neighbours whose directions are given in degrees.
struct FitCase {
  SymPack pack{nullptr};
  SymTrack* prev;
  SymTrack* t;
  SymTrack* next;
  FitCase(double inDeg, const SymPoint& p1, const SymPoint& p2, double outDeg) {
    const double i = inDeg * kPi / 180, o = outDeg * kPi / 180;
    prev = Add(pack, "prev", {p1.x - 10 * std::cos(i), p1.y, p1.z - 10 * std::sin(i)}, p1);
    t = Add(pack, "t", p1, p2);
    next = Add(pack, "next", p2, {p2.x + 10 * std::cos(o), p2.y, p2.z + 10 * std::sin(o)});
    prev->ConnectIfNear3D(*t, false, 0.01);
    t->ConnectIfNear3D(*next, false, 0.01);
    t->straight = 0;
    t->vector1 = {1, 0, 0};
    t->vector2 = {-1, 0, 0};
  }
};

TEST(TrackFitTest, CurvesTakeTheArcBetweenTheirNeighbours) {
  struct Row {
    const char* what;
    double in;
    SymPoint p2;
    double out;
    double wanted;
    double radius;
  };
  const Row rows[] = {
      {"quarter circle", 0, {10, 0, 10}, 90, 0, 10},
      // Directions of 350 and 10 degrees: a turn of 20 degrees, not of 340.
      {"turning across 0 degrees takes the smaller angle", -10, {10, 0, 0}, 10, 0, 5 / std::sin(kPi / 18)},
      {"radius given", 0, {10, 0, 10}, 90, 25, 25},
      {"straight on", 0, {10, 0, 0}, 0, 0, 1000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FitCase f(r.in, {0, 0, 0}, r.p2, r.out);
    EXPECT_TRUE(f.t->FitToNeighbours(r.wanted));
    EXPECT_NEAR(std::fabs(f.t->radius), r.radius, 1e-6);
    EXPECT_TRUE(f.t->IsModified());
  }
  // The quarter circle's handles run along the neighbours, 4/3 r tan(22.5°) long.
  FitCase q(0, {0, 0, 0}, {10, 0, 10}, 90);
  q.t->FitToNeighbours(0);
  const double k = std::floor(40.0 / 3 * std::tan(kPi / 8) * 10000 + 0.5) / 10000;
  EXPECT_NEAR(q.t->vector1.x, k, 1e-9);
  EXPECT_NEAR(q.t->vector1.z, 0, 1e-9);
  EXPECT_NEAR(q.t->vector2.z, -k, 1e-9);
  EXPECT_GT(q.t->radius, 0);  // symmetric: an arc
  EXPECT_EQ(q.t->straight, 0);
}

TEST(TrackFitTest, EndsSnapToPartnersAndStraightsLoseHandles) {
  SymPack pack(nullptr);
  SymTrack* prev = Add(pack, "prev", {-10, 0, 0}, {0, 0, 0});
  SymTrack* t = Add(pack, "t", {0.004, 0, 0}, {10, 0, 0});
  SymTrack* s = Add(pack, "s", {10, 0, 0}, {40, 0, 0}, symtrack::Cross);
  s->Point(3) = {10.003, 0, 0.002};
  s->Point(4) = {40, 0, 3};
  prev->ConnectIfNear3D(*t, false, 0.01);
  t->SetLink(1, {s, symtrack::ToPoint3});  // the crossing's branch start
  s->SetLink(2, {t, symtrack::ToPoint2});
  t->vector1 = {1, 0, 0};
  t->radius = 50;
  t->FitToNeighbours(0);
  EXPECT_EQ(t->point1, SymPoint(0, 0, 0));
  EXPECT_EQ(t->point2, s->Point(3));
  EXPECT_EQ(t->vector1, SymPoint());
  EXPECT_EQ(t->radius, 0);

  // Curved into a branch start: the end takes the branch's direction (control vector 3).
  SymTrack* u = Add(pack, "u", {0, 0, -10}, {0, 0, 0});
  SymTrack* x = Add(pack, "x", {10, 0, 10}, {50, 0, 10}, symtrack::Cross);
  x->Point(3) = {10, 0, 10};
  x->Vector(3) = {0, 0, 5};
  x->Point(4) = {10, 0, 50};
  x->Vector(4) = {0, 0, -5};
  u->SetLink(1, {x, symtrack::ToPoint3});
  x->SetLink(2, {u, symtrack::ToPoint2});
  u->straight = 0;
  u->vector1 = {0, 0, 1};
  u->vector2 = {0, 0, -1};
  u->FitToNeighbours(0);
  // No neighbour at point 1: its own handle (+z); the branch leaves along +z too: straight on.
  EXPECT_EQ(u->point2, SymPoint(10, 0, 10));
  EXPECT_DOUBLE_EQ(u->radius, 1000000);

  // Into a switch's branch end whose control vector 4 has x = 0 but z not: the branch is curved
  // there and its handle gives the direction (-z, the way the track runs on), not its chord.
  SymTrack* w = Add(pack, "w", {20, 0, 20}, {20, 0, 0});
  SymTrack* y = Add(pack, "y", {0, 0, 0}, {20, 0, -10}, symtrack::Switch);
  y->Point(3) = {0, 0, 0};
  y->Point(4) = {20, 0, 0};
  y->Vector(4) = {0, 0, -5};
  w->SetLink(1, {y, symtrack::ToPoint4});
  y->SetLink(3, {w, symtrack::ToPoint2});
  w->straight = 0;
  w->vector1 = {0, 0, -1};
  w->vector2 = {0, 0, 1};
  w->FitToNeighbours(0);
  EXPECT_DOUBLE_EQ(w->radius, 1000000);
}

TEST(TrackFitTest, RadiusSignTellsArcsFromOtherCurves) {
  // An arc of radius 100 turning through 30 degrees from point 1 along +x.
  const double r = 100, b = 30 * kPi / 180, h = 4.0 / 3 * r * std::tan(b / 4);
  auto arc = [&](SymPack& pack, double handleScale, double radius) {
    SymTrack* t = Add(pack, "t", {0, 0, 0}, {r * std::sin(b), 0, r - r * std::cos(b)});
    t->straight = 0;
    t->vector1 = {h * handleScale, 0, 0};
    t->vector2 = {-h * handleScale * std::cos(b), 0, -h * handleScale * std::sin(b)};
    t->radius = radius;
    return t;
  };
  struct Row {
    const char* what;
    double scale, radius;
    bool straight;
    double vradius;
    bool changed;
    double after;
  };
  const Row rows[] = {
      {"an arc marked as other curve", 1, -100, false, 0, true, 100},
      {"an arc already positive", 1, 100, false, 0, false, 100},
      {"handles 10 % longer", 1.1, 100, false, 0, true, -100},
      {"handles 4 % longer are still an arc", 1.04, -100, false, 0, true, 100},
      {"a straight track keeps no radius", 1, 100, true, 0, true, 0},
      {"a straight track with radius 0", 1, 0, true, 0, false, 0},
      {"a vertical radius leaves it alone", 1.1, 100, false, 500, false, 100},
      {"radius 0", 1, 0, false, 0, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SymPack pack(nullptr);
    SymTrack* t = arc(pack, row.scale, row.radius);
    t->straight = row.straight ? 1 : 0;
    t->SetVRadius(row.vradius);
    EXPECT_EQ(t->FixRadiusSign(), row.changed);
    EXPECT_DOUBLE_EQ(t->radius, row.after);
    EXPECT_EQ(t->IsModified(), row.changed);
  }
}

TEST(TrackSplitTest, SplitBetweenSignalsCutsMidwayAndHandsOverTheFarSignal) {
  SymPack pack(nullptr);
  SymTrack* t = Add(pack, "t", {0, 0, 0}, {10, 1, 0});
  SymTrack* n = Add(pack, "n", {10, 1, 0}, {20, 1, 0});
  t->ConnectIfNear3D(*n, false, 0.01);
  t->SetCant(1, 0.1), t->SetCant(2, 0.2);
  t->SetEvent(1, "s1");
  t->SetEvent(2, "s2");
  t->chainage = 1.5;
  // Slot 1 holds the signal of the first end, slot 0 that of the second.
  auto first = Signal("S1", {1, 0, 0.5}), second = Signal("S2", {9, 0, -0.5});
  first->SetTrack(t), second->SetTrack(t);
  t->SetAttached(1, first.get());
  t->SetAttached(0, second.get());
  SymTrack* c = t->SplitBetweenAttached();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(t->Next(), c);
  ExpectNear(c->point1, {5, 0.5, 0});
  EXPECT_EQ(t->point2, c->point1);
  EXPECT_EQ(c->point2, SymPoint(10, 1, 0));
  EXPECT_DOUBLE_EQ(t->Length(), c->Length());
  EXPECT_DOUBLE_EQ(c->chainage, 0);
  EXPECT_DOUBLE_EQ(t->Cant(2), 0.15);
  EXPECT_DOUBLE_EQ(c->Cant(1), 0.15);
  EXPECT_DOUBLE_EQ(c->Cant(2), 0.2);
  EXPECT_EQ(LinksText(*t), "B=" + c->Name() + "/0");
  EXPECT_EQ(LinksText(*n), "A=" + c->Name() + "/1");
  // The second end's signal and event go to the second half.
  EXPECT_EQ(t->Attached(1), first.get());
  EXPECT_EQ(c->Attached(0), second.get());
  EXPECT_EQ(t->Attached(0), nullptr);
  EXPECT_EQ(second->Track(), c);
  EXPECT_EQ(c->Event(2), "s2");
  EXPECT_EQ(t->Event(2), "");
  EXPECT_EQ(t->Event(1), "s1");
  // Names: the first end's signal names the first half; the second half keeps the old name.
  EXPECT_EQ(t->Name(), "S1");
  EXPECT_EQ(c->Name(), "t");
  t->SetAttached(1, nullptr);
  c->SetAttached(0, nullptr);
}

TEST(TrackSplitTest, SplitBetweenSignalsFallsBackOrRefuses) {
  SymPack pack(nullptr);
  SymTrack* s = Add(pack, "s", {0, 0, 0}, {10, 0, 0}, symtrack::Switch);
  EXPECT_EQ(s->SplitBetweenAttached(), nullptr);
  EXPECT_EQ(s->Next(), nullptr);
  // Without both signals the track is halved.
  SymTrack* t = Add(pack, "t", {0, 0, 0}, {10, 0, 0});
  SymTrack* c = t->SplitBetweenAttached();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->point1, SymPoint(5, 0, 0));
}

TEST(TrackStoreTest, GeometryFromStoreRecords) {
  SymScenery scenery(nullptr, "x.scn");
  CurrentScenery = &scenery;
  {
    SymPack pack(nullptr);
    SymTrack* t = Add(pack, "t", {0, 0, 0}, {1, 0, 0});
    t->kind = symtrack::Normal;
    using SP = SymTrack::StorePoint;
    // x = 8192 store units is 1 m east: scene x -1; a rail record at height 1475 lies at y 0.
    const SP straight[4] = {{8192, 0, 1475}, {0, 0, 1475}, {0, 0, 1475}, {0, 81920, 1475 + 8192}};
    t->LoadGeometryFromRecord(straight, true, false, nullptr);
    ExpectNear(t->point1, {-1, 0, 0});
    ExpectNear(t->point2, {0, 1, 10});
    // The handles' heights differ (-1 + 0): not level, so the plan handles are kept.
    EXPECT_EQ(t->straight, 0);
    ExpectNear(t->vector1, {1, 0, 0});

    const SP level[4] = {{0, 0, 1475}, {-8192, 0, 1475}, {-8192, 8192, 1475}, {0, 16384, 1475}};
    t->radius = 20;
    t->LoadGeometryFromRecord(level, true, false, nullptr);
    EXPECT_EQ(t->straight, 1);
    EXPECT_EQ(t->radius, 0);
    EXPECT_EQ(t->vector1, SymPoint());

    // Store offsets and a road (no rail height): curved handles relative to their ends.
    scenery.storeOffsetX = 100;
    scenery.storeOffsetZ = -50;
    t->kind = symtrack::Road;
    t->LoadGeometryFromRecord(level, false, false, nullptr);
    ExpectNear(t->point1, {100, 0.1801, -50});
    ExpectNear(t->vector1, {1, 0, 0});
    ExpectNear(t->vector2, {1, 0, -1});
    EXPECT_TRUE(t->IsModified());
  }
  CurrentScenery = nullptr;
}

TEST(TrackStoreTest, BranchAndNeighboursFollowTheRecord) {
  SymScenery scenery(nullptr, "x.scn");
  CurrentScenery = &scenery;
  {
    SymPack pack(nullptr);
    SymTrack* prev = Add(pack, "prev", {10, 0, 0}, {0.5, 0, 0});
    SymTrack* s = Add(pack, "s", {0.5, 0, 0}, {-30, 0, 0}, symtrack::Switch);
    SymTrack* far = Add(pack, "far", {-40, 0, 0}, {-35, 0, 0});
    prev->SetLink(1, {s, 0}), s->SetLink(0, {prev, 1});
    far->SetLink(1, {s, 1}), s->SetLink(1, {far, 1});
    using SP = SymTrack::StorePoint;
    const SP main[4] = {{0, 0, 1475}, {0, 0, 1475}, {0, 0, 1475}, {245760, 0, 1475}};
    const SP branch[4] = {{0, 0, 1475}, {81920, 0, 1475}, {163840, 8192, 1475}, {245760, 16384, 1475}};
    s->LoadGeometryFromRecord(main, true, false, branch);
    EXPECT_EQ(s->Point(3), s->point1);
    ExpectNear(s->Point(4), {-30, 0, 2});
    ExpectNear(s->Vector(3), {-10, 0, 0});
    ExpectNear(s->Vector(4), {10, 0, -1});
    // The neighbour half a metre off follows; the one five metres off stays.
    EXPECT_EQ(prev->point2, SymPoint(0, 0, 0));
    EXPECT_TRUE(prev->IsModified());
    EXPECT_EQ(far->point2, SymPoint(-35, 0, 0));
    EXPECT_FALSE(far->IsModified());
  }
  CurrentScenery = nullptr;
}

}  // namespace
