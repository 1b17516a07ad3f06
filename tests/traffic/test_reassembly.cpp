// Frames taken from real connections: pieces, several frames at once, empty frames answered in
// order, and a frame broken off by one client never continued by the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "Loopback.h"
#include "Probe.h"

using loopback::Probe;
using loopback::RawClient;
using loopback::WaitFor;

TEST(ConnectionFrames, AFrameSplitAtEveryOffsetArrivesOnceWhenItsLastByteDoes) {
  Probe probe(true);
  RawClient client(probe.Port());
  const std::string frame = Bytes({9, 2}) + "@@zwr12+";
  for (size_t cut = 1; cut < frame.size(); ++cut) {
    SCOPED_TRACE(cut);
    const size_t frames = probe.frames.size();
    const int reads = probe.reads;
    ASSERT_TRUE(client.Send(frame.substr(0, cut)));
    // The server reads the first piece before the second is sent.
    ASSERT_TRUE(WaitFor([&] { return probe.reads > reads; }));
    EXPECT_EQ(probe.frames.size(), frames);
    ASSERT_TRUE(client.Send(frame.substr(cut)));
    ASSERT_TRUE(WaitFor([&] { return probe.frames.size() == frames + 1; }));
    EXPECT_EQ(probe.frames.back(), "#1 " + frame.substr(1));
  }
  loopback::Settle();
  EXPECT_EQ(probe.frames.size(), frame.size() - 1);
}

TEST(ConnectionFrames, SeveralFramesInOneWriteAreHandledInOrderAndEachEmptyFrameGetsOneZero) {
  Probe probe(true);
  // The version request is answered by a greeting, as the server does: the answers must keep
  // the order of the requests.
  probe.onFrame = [](TCustomWinSocketPlus* s, const std::string& payload) {
    if (payload == Bytes({0}) + "\r\n*") s->SendText(GreetingFrame("V.EXE", "1", "a.vsf", false).bytes);
  };
  RawClient client(probe.Port());
  const std::string greeting = GreetingFrame("V.EXE", "1", "a.vsf", false).bytes;
  ASSERT_TRUE(client.Send(Bytes({0, 0, 4, 0}) + "\r\n*" + Bytes({0}) + Bytes({5, 2}) + "@@s1" + Bytes({0})));
  ASSERT_TRUE(client.WaitReceived(4 + greeting.size()));
  EXPECT_EQ(client.inbox, Bytes({0, 0}) + greeting + Bytes({0, 0}));
  const std::vector<std::string> frames = {"#1 " + Bytes({0}) + "\r\n*", "#1 " + Bytes({2}) + "@@s1"};
  EXPECT_EQ(probe.frames, frames);
  loopback::Settle();
  client.Pump();
  EXPECT_EQ(client.inbox.size(), 4 + greeting.size());  // no more than one zero per empty frame
}

TEST(ConnectionFrames, AFrameBrokenOffByOneClientIsNeverContinuedByTheNext) {
  Probe probe(true);
  probe.sharedState = true;  // one state, as a user slot taken again holds it
  {
    RawClient first(probe.Port());
    ASSERT_TRUE(first.Send(Bytes({20, 2}) + "@@cut"));
    ASSERT_TRUE(WaitFor([&] { return probe.reads > 0; }));
  }
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 0; }));
  RawClient second(probe.Port());
  ASSERT_TRUE(second.Send(Bytes({4, 8}) + "@@t" + Bytes({4, 4}) + "@@t"));
  ASSERT_TRUE(WaitFor([&] { return probe.frames.size() >= 2; }));
  const std::vector<std::string> frames = {"#2 " + Bytes({8}) + "@@t", "#2 " + Bytes({4}) + "@@t"};
  EXPECT_EQ(probe.frames, frames);
}

TEST(ConnectionFrames, AHandlerThatClosesTheConnectionStopsTheReading) {
  Probe probe(true);
  probe.onFrame = [](TCustomWinSocketPlus* s, const std::string&) { s->Close(); };
  RawClient client(probe.Port());
  ASSERT_TRUE(client.Send(Bytes({1, 'a', 1, 'b', 0})));
  ASSERT_TRUE(client.WaitClosed());
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 0; }));
  EXPECT_EQ(probe.frames, std::vector<std::string>{"#1 a"});
  EXPECT_EQ(client.inbox, "");
}
