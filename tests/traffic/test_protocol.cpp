// The frame codec and the server's frames, byte for byte, and the reassembly of a byte stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "shell/Globals.h"
#include "traffic/Protocol.h"

namespace {

// The view points into payload without owning it, so the string must outlive the view. The payload
// starts at the type byte; the length byte in front of it on the wire is not part of it.
PacketView View(const std::string& payload) {
  return {reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size())};
}

// Runs pieces through one reassembly; frames come out as their payload, empty frames as "<0>".
std::vector<std::string> Reassemble(FrameReassembly& state, const std::vector<std::string>& pieces) {
  // The state belongs to the caller, so a frame left unfinished by one call is continued by the
  // next call on the same state.
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    // The sink returns true for every frame, so Feed must take the whole piece, even when it ends
    // in the middle of a frame.
    const size_t used =
        state.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(),
                   [&](const uint8_t* payload, int length) {
                     out.push_back(length == 0 ? std::string("<0>")
                                               : std::string(reinterpret_cast<const char*>(payload),
                                                             static_cast<size_t>(length)));
                     return true;
                   });
    EXPECT_EQ(used, piece.size());
  }
  return out;
}

}  // namespace

TEST(Codec, ReadsPacketsAsTheServerDoes) {
  struct Row {
    std::string payload;
    int type;
    std::string text;
  };
  // Text starts at index 3, after the type and two filler bytes, but at 12 for type 3.
  // "@@123456789" after the type byte makes 12 bytes, indexes 0 to 11, so that order has no text.
  // Type byte 200 reads as 200 - 256 = -56.
  const std::vector<Row> rows = {
      {Bytes({0}) + "\r\n*", 0, "*"},
      {Bytes({1}) + "@@jan,tajne", 1, "jan,tajne"},
      {Bytes({2}) + "@@", 2, ""},                   // L = 3: empty text
      {Bytes({4}) + "@", 4, ""},                    // shorter than its text offset
      {Bytes({2}), 2, ""},                          // the type byte alone
      {Bytes({3}) + "@@123456789", 3, ""},          // an order shorter than 12
      {Bytes({3}) + "@@123456789jedz", 3, "jedz"},  // an order's text starts at 12
      {Bytes({200}) + "@@abc", -56, "abc"},         // the type is signed
      {Bytes({255}) + "@@", -1, ""},
      {Bytes({127}) + "@@x", 127, "x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.payload);
    EXPECT_EQ(View(r.payload).Type(), r.type);
    EXPECT_EQ(View(r.payload).Text(), r.text);
  }

  // Positions: little-endian f32 at 11 and 15; a shorter packet has none.
  std::string position =
      Bytes({7}) + "@@12345678" + Bytes({0x00, 0x00, 0x80, 0x3F}) + Bytes({0x00, 0x00, 0x48, 0xC2});
  // The bytes 00 00 80 3F are 0x3F800000, which is 1.0; 00 00 48 C2 are 0xC2480000, which is
  // -50.0.
  float x = 0, y = 0;
  ASSERT_TRUE(View(position).Position(x, y));
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, -50.0f);
  // The full packet has 11 + 4 + 4 = 19 bytes. Cut to 18 it still holds all of x but lacks the
  // last byte of y, and it must give no position at all.
  EXPECT_FALSE(View(position.substr(0, 18)).Position(x, y));
}

TEST(Codec, BuildsTheServersFramesByteForByte) {
  struct Row {
    const char* name;
    Frame frame;
    std::string bytes;
  };
  // The first byte counts everything after itself. The first greeting has 1 type byte, 2 for
  // "\r\n" and 37 of text, so 40; the order has 1 + 11 filler bytes + 4 = 16.
  const std::vector<Row> rows = {
      {"greeting", GreetingFrame("VARNOLET.EXE", "22.3.157.17266", "Linia.vsf", false),
       Bytes({40, 0}) + "\r\nVARNOLET.EXE,22.3.157.17266,Linia.vsf"},
      {"greeting without a free slot", GreetingFrame("V.EXE", "1.2", "Linia.vsf", true),
       Bytes({33, 0}) + "\r\nV.EXE,1.2,Too many connections"},
      {"greeting with no store", GreetingFrame("V.EXE", "1.2", "", false), Bytes({13, 0}) + "\r\nV.EXE,1.2,"},
      {"event", EventFrame("s12", "S1", false), Bytes({8, 2}) + "@@s12S1"},
      {"event, colon form", EventFrame("zwr3", "+", true), Bytes({9, 2}) + "@@zwr3:+"},
      {"vehicle list request", VehiclesFrame(""), Bytes({3, 6}) + "@@"},
      {"follow a vehicle", VehiclesFrame("ET22-001"), Bytes({11, 6}) + "@@ET22-001"},
      {"occupancy query", OccupancyQueryFrame(), Bytes({3, 8}) + "@@"},
      {"order", MakeFrame(3, "jedz"), Bytes({16, 3}) + "@@@@@@@@@@@jedz"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.frame.Ok());
    EXPECT_EQ(r.frame.bytes, r.bytes);
  }
  EXPECT_EQ(EmptyFrame(), std::string(1, '\0'));
  // The program's own greeting carries its executable name and version.
  EXPECT_EQ(GreetingFrame("a.vsf", false).bytes.substr(4), ExeName + "," + ProgramVersion + ",a.vsf");
}

TEST(Codec, ATextTooLongForTheLengthByteMakesNoFrame) {
  struct Row {
    int type;
    size_t length;
    bool fits;
  };
  // The limit is a payload of 255: 3 + 252 fits and 3 + 253 does not. An order's text starts at
  // 12, so there 12 + 243 is the last that fits.
  for (const Row& r :
       {Row{2, 252, true}, Row{2, 253, false}, Row{0, 1000, false}, Row{3, 243, true}, Row{3, 244, false}}) {
    SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.length));
    const Frame f = MakeFrame(r.type, std::string(r.length, 'a'));
    EXPECT_EQ(f.Ok(), r.fits);
    if (r.fits) {
      // The cast is needed because a plain char may be signed, and 255 would then compare as -1.
      EXPECT_EQ(static_cast<uint8_t>(f.bytes[0]), 255);
      EXPECT_EQ(f.bytes.size(), 256u);
    } else {
      EXPECT_TRUE(f.bytes.empty());
      EXPECT_NE(f.error.find(std::to_string(r.length)), std::string::npos);
    }
  }
  // A greeting whose store name would overflow is refused, not wrapped.
  EXPECT_FALSE(GreetingFrame("V.EXE", "1.2", std::string(250, 's'), false).Ok());
  // With no free slot the refusal text replaces the store name, so the 250 characters never enter
  // the frame.
  EXPECT_TRUE(GreetingFrame("V.EXE", "1.2", std::string(250, 's'), true).Ok());
}

TEST(Reassembly, AStreamSplitAnywhereGivesTheSameFramesInOrder) {
  const std::string big(255, '\xEE');
  // The stream mixes empty frames, single and adjacent, with the longest and the shortest payload.
  // A reader that lost its place inside big would take 0xEE for a length of 238.
  const std::string stream = Bytes({5, 2}) + "@@ab" + Bytes({0}) + Bytes({3, 0}) + "\r\n" + Bytes({0, 0}) +
                             Bytes({255}) + big + Bytes({1, 200});
  const std::vector<std::string> expected = {
      Bytes({2}) + "@@ab", "<0>", Bytes({0}) + "\r\n", "<0>", "<0>", big, Bytes({200})};
  FrameReassembly whole;
  EXPECT_EQ(Reassemble(whole, {stream}), expected);
  // The cuts at 0 and at the full size feed an empty piece, which must change nothing.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    FrameReassembly state;
    EXPECT_EQ(Reassemble(state, {stream.substr(0, cut), stream.substr(cut)}), expected);
    // Zero means that no frame is under way, so the next byte is read as a length.
    EXPECT_EQ(state.expected, 0);
  }
  // Fed singly, every length byte arrives without its payload, and big is gathered over 255 calls.
  std::vector<std::string> bytes;
  for (char c : stream) bytes.emplace_back(1, c);
  FrameReassembly byByte;
  EXPECT_EQ(Reassemble(byByte, bytes), expected);
}

TEST(Reassembly, AFrameBrokenOffIsForgottenOnReset) {
  FrameReassembly state;
  EXPECT_TRUE(Reassemble(state, {Bytes({10, 2}) + "@@half"}).empty());
  // Seven of the ten payload bytes have arrived. Without the reset, the next three bytes, 4, 1 and
  // '@', would complete this old frame.
  EXPECT_EQ(state.expected, 10);
  state.Reset();
  EXPECT_EQ(Reassemble(state, {Bytes({4, 1}) + "@@x"}), std::vector<std::string>{Bytes({1}) + "@@x"});
}

TEST(Reassembly, TheSinkCanStopTheFeed) {
  FrameReassembly state;
  const std::string stream = Bytes({1, 'a', 1, 'b', 1, 'c'});
  int frames = 0;
  // The sink returns true for 'a' and false for 'b'. The frame that stops the feed still counts as
  // used, so 2 + 2 = 4 bytes are taken and the frame with 'c' is left.
  const size_t used = state.Feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                                 [&](const uint8_t*, int) { return ++frames < 2; });
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(used, 4u);
}
