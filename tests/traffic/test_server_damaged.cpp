// Hostile and broken input to the whole server: every type as a one-byte packet, texts with NUL
// bytes, reports that are only punctuation, junk, thousands of vehicle names, a flood of reports,
// a peer that never reads while tasks pile up, and packets after a kick. The server neither
// crashes nor grows without bound, and another user is served throughout.
#include <gtest/gtest.h>

#include <random>

#include "Bytes.h"
#include "ServerFixture.h"
#include "store/Binclass.h"

using namespace traffic_test;

namespace {

// The other user still gets answers: an occupancy report counts, an empty frame is answered.
void ExpectServed(ServerCore& server, Peer& good, int& occupied) {
  const size_t before = good.raw.inbox.size();
  ASSERT_TRUE(good.Send(8, "tor1"));
  ASSERT_TRUE(good.raw.Send(Bytes({0})));
  ++occupied;
  ASSERT_TRUE(loopback::WaitFor([&] { return server.OccupiedCount == occupied; }, 30000));
  ASSERT_TRUE(good.raw.WaitReceived(before + 1));
}

}  // namespace

TEST_F(ServerTest, DamagedPacketsLeaveTheServerAndOtherUsersUnharmed) {
  Start();
  auto bad = Connect(), good = Connect();
  int occupied = 0;

  std::string stream;
  for (int type = -128; type < 128; ++type) stream += Bytes({1, type});  // one-byte packets
  std::string nul(252, 'a');
  nul[5] = '\0';
  for (int type : {0, 1, 2, 4, 6, 8, 9}) stream += Bytes({255, type, '@', '@'}) + nul;
  for (const char* report : {"_", "x_1", "__1", "_a1", "ac", "_s", "a_b_c_", "zw12_", "_1"}) {
    std::string text(report);
    stream += std::string(1, char(3 + text.size())) + Bytes({2, '@', '@'}) + text;
  }
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    std::string junk(255, '\0');
    for (char& c : junk) c = char(random());
    stream += char(255) + junk;
  }
  ASSERT_TRUE(bad->raw.Send(stream));
  ExpectServed(*server, *good, occupied);
  EXPECT_LE(server->memo.size(), ServerCore::kMemoCap);
  EXPECT_EQ(server->userSlots[1].connection != nullptr, true);

  // 10 000 vehicle names and a flood of reports: the lists and the memo stay bounded.
  std::string many;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "EP09-" + std::to_string(i);
    many += std::string(1, char(3 + name.size())) + Bytes({6, '@', '@'}) + name;
  }
  for (int i = 0; i < 5000; ++i) {
    const std::string report = "s" + std::to_string(i % 50) + "_s2";
    many += std::string(1, char(3 + report.size())) + Bytes({2, '@', '@'}) + report;
  }
  ASSERT_TRUE(bad->raw.Send(many));
  ExpectServed(*server, *good, occupied);
  EXPECT_LE(server->vehicles.size(), ServerCore::kVehicleCap);
  EXPECT_LE(server->memo.size(), ServerCore::kMemoCap);
  server->Timer1Timer();
}

TEST_F(ServerTest, APeerThatNeverReadsKeepsItsTasksPendingAndOthersGetTheirs) {
  Start();
  Peer deaf(server->ListeningPort(), 4096);
  ASSERT_TRUE(Wait([&] { return (server->FreeSlotMask & 1) == 0; }));
  auto good = Connect();
  // Enough tasks to fill the deaf peer's buffers many times over.
  for (int round = 0; round < 40; ++round) {
    for (const char* name : {"zw12", "zw13a", "zw13b", "zw13c", "zw13d"}) {
      store::VsfRecord* r = Record(name);
      server->AddObjectTask(r, round % 2 ? "-" : "+", "x");
    }
    for (int i = 0; i < 50; ++i) server->Timer1Timer();
    good->Frames();
  }
  ASSERT_TRUE(good->Send(8, "tor1"));
  ASSERT_TRUE(Wait([&] { return server->OccupiedCount == 1; }));
  EXPECT_TRUE(good->WaitFrames(40));
  EXPECT_EQ(server->userSlots[0].state, 1);
}

TEST_F(ServerTest, PacketsAfterAKickGoNowhere) {
  Start();
  auto kicked = Connect(), good = Connect();
  server->ButtonKickClick(0);
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += Bytes({7, 8, '@', '@', 't', 'o', 'r', '1'});
  kicked->raw.SendOnce(burst);
  EXPECT_TRUE(kicked->WaitClosed());
  int occupied = 0;
  ExpectServed(*server, *good, occupied);
  EXPECT_EQ(server->OccupiedCount, 1);
}
