// Damaged and hostile input over loopback: junk frames, 1 MB in one write, payloads cut by a
// disconnection, a peer flooding empty frames and never reading, connect-and-drop storms. The
// server stays up, holds bounded buffers, and its other clients are served as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "Loopback.h"
#include "Probe.h"

using loopback::Probe;
using loopback::RawClient;
using loopback::WaitFor;

namespace {

// A well-behaved client: one event report and one empty frame, answered with one zero.
void ExpectServed(Probe& probe, RawClient& client, const std::string& id) {
  const size_t frames = probe.frames.size(), inbox = client.inbox.size();
  ASSERT_TRUE(client.Send(Bytes({5, 2}) + "@@ok" + Bytes({0})));
  ASSERT_TRUE(client.WaitReceived(inbox + 1));
  ASSERT_TRUE(WaitFor([&] { return probe.frames.size() > frames; }));
  EXPECT_EQ(probe.frames.back(), id + " " + Bytes({2}) + "@@ok");
}

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

}  // namespace

TEST(DamagedInput, JunkFramesOfEveryTypeInOneMegabyteArriveWholeBesideAnotherClient) {
  Probe probe(true);
  RawClient junk(probe.Port()), good(probe.Port());
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 2; }));

  std::mt19937 random(7);
  std::string stream;
  std::vector<std::string> expected;
  int type = 0;
  while (stream.size() < (1u << 20)) {
    std::string payload(255, '\0');
    for (char& c : payload) c = static_cast<char>(random());
    payload[0] = static_cast<char>(type == 0 ? 5 : 9 + type);  // 5, then 10..255 round and round
    type = (type + 1) % 247;
    stream += static_cast<char>(255) + payload;
    expected.push_back("#1 " + payload);
  }
  ASSERT_TRUE(junk.Send(stream));
  ExpectServed(probe, good, "#2");
  ASSERT_TRUE(WaitFor([&] { return probe.frames.size() == expected.size() + 1; }));
  std::erase_if(probe.frames, [](const std::string& f) { return f.rfind("#2", 0) == 0; });
  EXPECT_EQ(probe.frames, expected);
  EXPECT_LE(probe.maxWaiting, TCustomWinSocketPlus::kReadCap);

  // Bytes without any frame structure: whatever they parse into, the server stays up.
  std::string noise(1u << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  ASSERT_TRUE(junk.Send(noise));
  ExpectServed(probe, good, "#2");
  EXPECT_EQ(probe.Connections(), 2);
  EXPECT_LE(probe.maxWaiting, TCustomWinSocketPlus::kReadCap);
}

TEST(DamagedInput, APayloadCutByADisconnectionIsNeverHandedOn) {
  Probe probe(true);
  RawClient good(probe.Port());
  {
    RawClient cut(probe.Port());
    ASSERT_TRUE(cut.Send(Bytes({100, 2}) + std::string(50, 'x')));
    ASSERT_TRUE(WaitFor([&] { return probe.reads > 0; }));
  }
  ASSERT_TRUE(WaitFor([&] { return probe.Count("disconnect #2") == 1; }));
  loopback::Settle();
  EXPECT_TRUE(probe.frames.empty());
  ExpectServed(probe, good, "#1");
}

TEST(DamagedInput, APeerFloodingEmptyFramesAndNeverReadingGetsCappedAnswers) {
  Probe probe(true);
  RawClient flood(probe.Port(), 4096), good(probe.Port());
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 2; }));
  const size_t sent = 4u << 20;
  ASSERT_TRUE(flood.Send(std::string(sent, '\0') + Bytes({4, 2}) + "@@F"));
  ExpectServed(probe, good, "#2");
  // Once the frame after the flood is in, every empty frame has been answered or refused.
  ASSERT_TRUE(WaitFor([&] { return std::ranges::count(probe.frames, "#1 " + Bytes({2}) + "@@F") == 1; }));
  TCustomWinSocketPlus* c = probe.server->Socket()->GetConnections(0);
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(probe.Connections(), 2);

  // Read at last, the flooder gets zeros only, fewer than it sent empty frames: the answers it
  // left unread stopped at the cap. The connection then takes whole sends again.
  ASSERT_TRUE(WaitFor([&] {
    flood.Pump();
    return c->SendBuf("end", 3) == 3;
  }));
  ASSERT_TRUE(WaitFor([&] {
    flood.Pump();
    return flood.inbox.ends_with("end");
  }));
  const std::string zeros = flood.inbox.substr(0, flood.inbox.size() - 3);
  EXPECT_EQ(zeros.find_first_not_of('\0'), std::string::npos);
  EXPECT_GE(zeros.size(), static_cast<size_t>(TCustomWinSocketPlus::kSendCap) - 256);
  EXPECT_LT(zeros.size(), sent);
  ExpectServed(probe, good, "#2");
}

TEST(DamagedInput, AConnectAndDropStormLeavesNoConnectionsAndServesTheOthers) {
  Probe probe(true);
  RawClient good(probe.Port());
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 1; }));
  const int port = probe.Port();
  const size_t descriptors = OpenDescriptors();
  constexpr int kStorm = 50;
  std::thread storm([port, &probe] {
    for (int i = 0; i < kStorm; ++i) {
      // Never more than a few connections ahead of the server's accepting.
      while (i - probe.accepted > 8) std::this_thread::yield();
      RawClient c(port);
      if (i % 3 == 1) c.SendOnce(Bytes({200, 2, '@'}));  // a frame begun and never finished
      if (i % 2) c.Reset();
    }
  });
  const bool done = WaitFor([&] { return probe.Count("disconnect #" + std::to_string(kStorm + 1)) == 1; });
  storm.join();
  ASSERT_TRUE(done);
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 1; }));
  auto count = [&](const std::string& prefix) {
    return std::count_if(probe.log.begin(), probe.log.end(),
                         [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("connect "), kStorm + 1);
  EXPECT_EQ(count("disconnect "), kStorm);
  EXPECT_TRUE(probe.frames.empty());
  loopback::Settle();
  EXPECT_EQ(OpenDescriptors(), descriptors);  // every connection gave its descriptors back
  ExpectServed(probe, good, "#1");
}
