// Joining all tracks through the end-point grid gives exactly the links of comparing every pair in
// list order, on generated networks and on damaged ones.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "TrackTestSupport.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "support/TestSupport.h"

namespace {

using tracktest::Add;

// The loop the join stands for.
void PlainJoin(const std::vector<SymTrack*>& t, bool checkCant, double tol, bool horizontal) {
  for (size_t a = 0; a < t.size(); ++a) {
    if (t[a]->IsFullyConnected()) continue;
    for (size_t b = a + 1; b < t.size(); ++b) {
      if (t[b]->IsFullyConnected()) continue;
      if (horizontal)
        t[a]->ConnectIfNear2D(*t[b], checkCant, tol);
      else
        t[a]->ConnectIfNear3D(*t[b], checkCant, tol);
    }
  }
}

// Every link as "track/link=partner/code", by positions in the list.
std::vector<std::string> Links(const std::vector<SymTrack*>& t) {
  std::unordered_map<const SymTrack*, size_t> at;
  for (size_t i = 0; i < t.size(); ++i) at.emplace(t[i], i);
  std::vector<std::string> out;
  for (size_t i = 0; i < t.size(); ++i)
    for (int l = 0; l < 4; ++l)
      if (const SymTrack* p = t[i]->LinkByCode(l).track)
        out.push_back(std::to_string(i) + "/" + std::to_string(l) + "=" + std::to_string(at.at(p)) + "/" +
                      std::to_string(t[i]->LinkByCode(l).code));
  return out;
}

// A network built twice, joined once each way.
class Network {
 public:
  using Build = void (*)(Network&, std::mt19937&);
  SymPack pack{nullptr};
  std::vector<SymTrack*> tracks;

  SymTrack* Track(const SymPoint& p1, const SymPoint& p2, uint8_t kind = symtrack::Normal, double c1 = 0,
                  double c2 = 0) {
    SymTrack* t = Add(pack, "t" + std::to_string(tracks.size()), p1, p2, kind);
    t->SetCant(1, c1), t->SetCant(2, c2);
    tracks.push_back(t);
    return t;
  }
};

struct JoinCase {
  const char* what;
  Network::Build build;
  double tol;
  bool checkCant;
  bool horizontal;
};

// Chains of tracks along x with cants, ends off by up to 4 mm, every third laid the other way,
// in shuffled order.
void Chains(Network& n, std::mt19937& rng) {
  std::uniform_real_distribution<double> jit(-0.004, 0.004);
  std::uniform_int_distribution<int> cant(-3, 3);
  for (int chain = 0; chain < 20; ++chain)
    for (int i = 0; i < 30; ++i) {
      const double z = chain * 7.0, x = i * 25.0;
      SymPoint a{x + jit(rng), 0, z + jit(rng)}, b{x + 25 + jit(rng), 0, z + jit(rng)};
      if (i % 3 == 1) std::swap(a, b);  // some laid the other way
      n.Track(a, b, symtrack::Normal, cant(rng) * 0.1, cant(rng) * 0.1);
    }
  std::shuffle(n.tracks.begin(), n.tracks.end(), rng);
}

// Switches with their branches at every station of a line, and crossovers between branches.
void Switches(Network& n, std::mt19937& rng) {
  for (int s = 0; s < 40; ++s) {
    const double x = s * 40.0;
    SymTrack* sw = n.Track({x, 0, 0}, {x + 30, 0, 0}, s % 4 == 0 ? symtrack::Cross : symtrack::Switch);
    sw->Point(4) = {x + 30, 0, 3};
    n.Track({x + 30, 0, 0}, {x + 40, 0, 0});
    n.Track({x + 30, 0, 3}, {x + 40, 0, 3});
    n.Track({x + 40, 0, 3}, {x + 30.001, 0, 3.001});          // a third end at the branch end
    if (s % 5 == 0) n.Track({x + 40, 0, 0}, {x + 40, 0, 0});  // zero length
  }
  std::shuffle(n.tracks.begin(), n.tracks.end(), rng);
}

// Many ends at one point: most cannot link (two switches, cants), a few can.
void Crowd(Network& n, std::mt19937& rng) {
  std::uniform_real_distribution<double> dir(0, 6.283);
  for (int i = 0; i < 6700; ++i) {
    const double a = dir(rng);
    const uint8_t kind = i % 2 ? symtrack::Switch : symtrack::Normal;
    SymTrack* t = n.Track({0, 0, 0}, {10 * std::cos(a), 0, 10 * std::sin(a)}, kind, 0.15, 0);
    if (kind == symtrack::Switch) t->Point(4) = {0, 0, 0};
  }
}

// Rings, far-off and undefined coordinates, tracks longer than a kilometre, heights apart.
void Damaged(Network& n, std::mt19937& rng) {
  for (int r = 0; r < 5; ++r)
    for (int i = 0; i < 6; ++i) {
      const double a0 = i * 1.0471975511965976, a1 = (i + 1) * 1.0471975511965976, cx = r * 300.0;
      n.Track({cx + 100 * std::cos(a0), 0, 100 * std::sin(a0)},
              {cx + 100 * std::cos(a1), 0, 100 * std::sin(a1)});
    }
  const double big = 1e300, inf = INFINITY, nan = NAN;
  n.Track({big, 0, big}, {-big, 0, -big});
  n.Track({-big, 0, -big}, {big, 0, big});
  n.Track({big, 0, big}, {big, 0, big});
  n.Track({1e17, 0, 0}, {1e17 + 16, 0, 0});
  n.Track({1e17 + 16, 0, 0}, {1e17 + 32, 0, 0});
  n.Track({inf, 0, 0}, {inf, 0, 0});
  n.Track({nan, 0, nan}, {0, 0, 0});
  n.Track({0, 0, 0}, {0, nan, 0});
  n.Track({5000, 0, 0}, {6500, 0, 0});  // first points too far apart to link at 6500
  n.Track({6500, 0, 0}, {6600, 0, 0});
  n.Track({7000, 0, 0}, {7010, 0, 0});
  n.Track({7010, 0.5, 0}, {7020, 0, 0});  // meets only horizontally
  std::shuffle(n.tracks.begin(), n.tracks.end(), rng);
}

TEST(TrackJoinTest, GridGivesThePlainLoopsLinks) {
  const JoinCase cases[] = {
      {"chains", Chains, 0.01, true, false},
      {"chains without cants", Chains, 0.01, false, false},
      {"chains horizontally", Chains, 0.01, true, true},
      {"chains, tolerance 0", Chains, 0, false, false},
      {"chains, negative tolerance", Chains, -0.01, false, false},
      {"chains, tolerance 30 m", Chains, 30, false, false},
      {"chains, tolerance 5 km", Chains, 5000, false, false},
      {"chains, tolerance infinite", Chains, INFINITY, false, false},
      {"chains, tolerance undefined", Chains, NAN, false, false},
      {"chains, tolerance 1e-200", Chains, 1e-200, false, false},
      {"switches", Switches, 0.01, true, false},
      {"switches, tolerance 2 km", Switches, 2000, false, true},
      {"10 000 ends at one point", Crowd, 0.01, true, false},
      {"damaged", Damaged, 0.01, false, false},
      {"damaged horizontally", Damaged, 0.6, false, true},
      {"damaged, tolerance 3 km", Damaged, 3000, false, false},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned seed : {1u, 2u}) {
      Network plain, grid;
      std::mt19937 r1(seed), r2(seed);
      c.build(plain, r1);
      c.build(grid, r2);
      PlainJoin(plain.tracks, c.checkCant, c.tol, c.horizontal);
      const int64_t made = JoinAllTracks(grid.tracks, c.checkCant, c.tol, c.horizontal);
      const std::vector<std::string> expected = Links(plain.tracks);
      EXPECT_EQ(Links(grid.tracks), expected);
      EXPECT_EQ(made * 2, static_cast<int64_t>(expected.size()));
    }
  }
}

TEST(TrackJoinTest, ListOrderDecidesWhereThreeEndsMeet) {
  for (int first : {0, 1, 2}) {
    Network n;
    SymTrack* t[3] = {n.Track({0, 0, 0}, {10, 0, 0}), n.Track({10, 0, 0}, {20, 0, 0}),
                      n.Track({10.001, 0, 0}, {10, 0, 5})};
    std::vector<SymTrack*> order = {t[first], t[(first + 1) % 3], t[(first + 2) % 3]};
    JoinAllTracks(order, false, 0.01);
    // The first in the list takes the first later track whose end is free at the meeting point.
    const SymTrack* partner = order[0]->LinkByCode(order[0] == t[0] ? 1 : 0).track;
    EXPECT_EQ(partner, order[1]);
  }
}

TEST(TrackJoinTest, JoinsAgainWithoutChangeAndCountsProgress) {
  Network n;
  std::mt19937 rng(3);
  Chains(n, rng);
  std::atomic<int32_t> outer{-1}, inner{-1};
  std::atomic<bool> done{false};
  int32_t seenMax = -1;
  // A reader on another thread sees counters within the list.
  std::thread reader([&] {
    while (!done.load()) {
      const int32_t o = outer.load(std::memory_order_relaxed);
      if (o > seenMax) seenMax = o;
    }
  });
  const int64_t made = JoinAllTracks(n.tracks, true, 0.01, false, {&outer, &inner});
  done = true;
  reader.join();
  EXPECT_GT(made, 0);
  EXPECT_EQ(outer.load(), static_cast<int32_t>(n.tracks.size()));
  EXPECT_GE(inner.load(), 1);
  EXPECT_LE(seenMax, static_cast<int32_t>(n.tracks.size()));
  const std::vector<std::string> once = Links(n.tracks);
  EXPECT_EQ(JoinAllTracks(n.tracks, true, 0.01), 0);
  EXPECT_EQ(Links(n.tracks), once);
}

// The sample line as the launcher loads it, in a copy of the sample's scenery folder.
class SampleLine : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", dir_.path() / "scenery",
                          std::filesystem::copy_options::recursive);
    wd_ = std::make_unique<testing_support::WorkingDir>(dir_.path());
    CurrentScenery = &s;
    ASSERT_TRUE(s.Load(true));
    s.ExpandIncludes(0);
  }
  void TearDown() override {
    s.Clear();
    CurrentScenery = nullptr;
  }

  testing_support::ScratchDir dir_;
  std::unique_ptr<testing_support::WorkingDir> wd_;
  SymScenery s{nullptr, "scenery\\przyklad.scn"};
};

// Its track file is included twice, so every end of it meets its double: the join links the
// station's switch to both its tracks and equals the loop.
TEST_F(SampleLine, JoinsLikeThePairLoop) {
  const std::vector<SymTrack*> tracks = TracksOf(*s.List(symtype::Track));
  ASSERT_GE(tracks.size(), 8u);
  EXPECT_GT(JoinAllTracks(tracks, true, 0.0015), 0);
  const std::vector<std::string> joined = Links(tracks);
  auto* zw1 = dynamic_cast<SymTrack*>(s.List(symtype::Track)->ObjectOf("zw1"));
  ASSERT_NE(zw1, nullptr);
  ASSERT_NE(zw1->LinkByCode(1).track, nullptr);
  ASSERT_NE(zw1->LinkByCode(3).track, nullptr);
  EXPECT_EQ(zw1->LinkByCode(1).track->Name(), "t3");
  EXPECT_EQ(zw1->LinkByCode(3).track->Name(), "t4");
  for (SymTrack* t : tracks) SymTrack::Disconnect(t);
  PlainJoin(tracks, true, 0.0015, false);
  EXPECT_EQ(Links(tracks), joined);
}

// Before a join, a track whose check now finds a fault leaves the track index for the list of
// faulty entries under its file and line; the others stay, and a second pass finds nothing.
TEST_F(SampleLine, FaultyTracksAreSetAsideUnderTheirFileAndLine) {
  SymList& index = *s.List(symtype::Track);
  const int before = index.Count();
  const int errorsBefore = s.List(symtype::Error)->Count();
  auto* t5 = dynamic_cast<SymTrack*>(index.ObjectOf("t5"));
  ASSERT_NE(t5, nullptr);
  t5->point2 = t5->point1;  // no length left
  t5->SetLength(0);
  EXPECT_EQ(SetAsideFaultyTracks(s), 1);
  EXPECT_EQ(index.Count(), before - 1);
  EXPECT_EQ(index.ObjectOf("t5"), nullptr);
  ASSERT_EQ(s.List(symtype::Error)->Count(), errorsBefore + 1);
  const std::string key = s.List(symtype::Error)->TextAt(errorsBefore);
  EXPECT_NE(key.find("stacja.inc, "), std::string::npos) << key;
  EXPECT_EQ(SetAsideFaultyTracks(s), 0);
}

}  // namespace
