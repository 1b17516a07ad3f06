#pragma once
// The traffic-server protocol: a frame is one length byte L and L payload bytes (type byte,
// two filler bytes, text); the frames the server sends; and the reassembly of received bytes
// into whole frames, one state per connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

class TCustomWinSocketPlus;

// The length byte caps a payload at 255 bytes.
constexpr int kMaxFramePayload = 255;
// Orders (type 3) carry their text from offset 12; every other packet from offset 3.
constexpr int kOrderType = 3;
constexpr int kOrderTextOffset = 12;
constexpr int kTextOffset = 3;

// Where the text of a packet of this type begins.
constexpr int PacketTextOffset(int type) { return type == kOrderType ? kOrderTextOffset : kTextOffset; }
// The longest text a frame of this type carries: 252 bytes, 243 for an order.
constexpr int MaxPacketText(int type) { return kMaxFramePayload - PacketTextOffset(type); }

// A received payload (type byte first), read as the server reads it.
struct PacketView {
  const uint8_t* data;
  int length;

  // Byte 0 as a signed 8-bit number: 200 reads as -56.
  int Type() const { return length > 0 ? static_cast<int8_t>(data[0]) : 0; }
  // The text from the type's offset to the end; empty when the payload is shorter.
  std::string_view Text() const;
  // A position (type 7): little-endian f32 x at byte 11 and y at byte 15. False when shorter.
  bool Position(float& x, float& y) const;
};

// One frame to send: its bytes, or no bytes and the reason when the text does not fit.
struct Frame {
  std::string bytes;
  std::string error;
  bool Ok() const { return error.empty(); }
};

// A frame of any type: length byte, type, filler ("\r\n" for type 0, "@@" otherwise), text.
// An order's bytes 3..11, which no reader looks at, are '@'.
Frame MakeFrame(int type, std::string_view text);
// The greeting (type 0): the executable's name, the program's version and the store's file name
// joined by ","; with no free slot the store's name gives way to "Too many connections".
Frame GreetingFrame(std::string_view exeName, std::string_view version, std::string_view storeName,
                    bool noFreeSlot);
// The same with this program's ExeName and ProgramVersion.
Frame GreetingFrame(std::string_view storeName, bool noFreeSlot);
// A device's wanted state (type 2): the name followed by the state, or joined by ":" (colon form).
Frame EventFrame(std::string_view device, std::string_view wanted, bool colonForm);
// Type 6: empty asks for the vehicle list, a name asks to follow that vehicle.
Frame VehiclesFrame(std::string_view vehicle);
// Type 8 with no text: every occupied track is to be reported again.
Frame OccupancyQueryFrame();
// The empty frame, a single 0x00 byte.
std::string_view EmptyFrame();

// The frame under way on one connection (the server keeps one in each user slot).
class FrameReassembly {
 public:
  int32_t expected = 0;  // length byte of the frame under way; 0: none
  int32_t received = 0;  // its payload bytes received so far
  uint8_t buffer[256];

  // Forgets the frame under way; a frame broken off by one connection is never continued by another.
  void Reset() {
    expected = received = 0;
    owner_ = 0;
  }

  using Sink = std::function<void(const uint8_t* payload, int length)>;
  // Takes every byte waiting on the connection, hands each whole non-empty frame on in order and
  // answers each empty frame with one 0x00 byte. Stops when the sink closes the connection.
  void Read(TCustomWinSocketPlus& socket, const Sink& sink);

  // Runs bytes through the reassembly: onFrame(payload, length) for each whole frame, with
  // length 0 (and no payload) for an empty one; it answers false to stop. Answers the bytes used.
  template <class OnFrame>
  size_t Feed(const uint8_t* bytes, size_t count, OnFrame&& onFrame);

 private:
  uint64_t owner_ = 0;  // the connection whose frame is under way
};

template <class OnFrame>
size_t FrameReassembly::Feed(const uint8_t* bytes, size_t count, OnFrame&& onFrame) {
  size_t i = 0;
  while (i < count) {
    if (expected <= 0) {
      const int length = bytes[i++];
      if (length == 0) {
        if (!onFrame(nullptr, 0)) return i;
        continue;
      }
      if (count - i >= static_cast<size_t>(length)) {
        // The whole payload is at hand: no copy.
        const uint8_t* payload = bytes + i;
        i += static_cast<size_t>(length);
        expected = received = 0;
        if (!onFrame(payload, length)) return i;
        continue;
      }
      expected = length;
      received = 0;
    }
    const size_t take = std::min(static_cast<size_t>(expected - received), count - i);
    std::memcpy(buffer + received, bytes + i, take);
    received += static_cast<int32_t>(take);
    i += take;
    if (received >= expected) {
      const int length = expected;
      expected = received = 0;
      if (!onFrame(buffer, length)) return i;
    }
  }
  return i;
}
