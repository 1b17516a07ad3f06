/*
 * Builds outgoing frames, reads fields out of received payloads and drains a socket into whole
 * frames. The typed builders put a text together and leave layout and length check to MakeFrame,
 * so Ok() tells whether there are bytes to send. Read pulls chunks from the socket, runs them
 * through Feed and passes each non-empty payload to the sink. A frame cut off between two reads
 * stays in the FrameReassembly object, tied to the connection's serial.
 */
#include "traffic/Protocol.h"

#include "platform/Cp1250Literal.h"
#include "shell/Globals.h"
#include "traffic/Scktplus.h"

std::string_view PacketView::Text() const {
  const int offset = PacketTextOffset(Type());
  // A payload that ends at the offset has no text: an order of 12 bytes gives an empty view, one
  // of 13 a single character.
  if (length <= offset) return {};
  return {reinterpret_cast<const char*>(data) + offset, static_cast<size_t>(length - offset)};
}

bool PacketView::Position(float& x, float& y) const {
  constexpr int kX = 11, kY = 15;
  // Both numbers need 19 bytes; on false x and y are left untouched.
  if (length < kY + 4) return false;
  auto f32 = [this](int at) {
    const uint32_t bits = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                          static_cast<uint32_t>(data[at + 2]) << 16 |
                          static_cast<uint32_t>(data[at + 3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  };
  x = f32(kX);
  y = f32(kY);
  return true;
}

Frame MakeFrame(int type, std::string_view text) {
  Frame frame;
  const int offset = PacketTextOffset(type);
  if (text.size() > static_cast<size_t>(MaxPacketText(type))) {
    // The length byte would wrap and the peer would read the rest of the text as further frames.
    frame.error = std::string("Tekst pakietu typu "_cp) + std::to_string(type) + " ma " +
                  std::to_string(text.size()) + std::string(" bajtów, a mieści się najwyżej "_cp) +
                  std::to_string(MaxPacketText(type));
    return frame;
  }
  frame.bytes.reserve(1 + static_cast<size_t>(offset) + text.size());
  // Counts type, filler and text but not itself: type 2 with "abc" gives 3 + 3 = 6, an order with
  // the same text 12 + 3 = 15.
  frame.bytes.push_back(static_cast<char>(offset + static_cast<int>(text.size())));
  frame.bytes.push_back(static_cast<char>(type));
  frame.bytes.append(type == 0 ? "\r\n" : "@@");
  frame.bytes.append(static_cast<size_t>(offset - kTextOffset), '@');
  frame.bytes.append(text);
  return frame;
}

Frame GreetingFrame(std::string_view exeName, std::string_view version, std::string_view storeName,
                    bool noFreeSlot) {
  std::string text;
  text.append(exeName).append(",").append(version).append(",");
  text.append(noFreeSlot ? std::string_view("Too many connections") : storeName);
  return MakeFrame(0, text);
}

Frame GreetingFrame(std::string_view storeName, bool noFreeSlot) {
  return GreetingFrame(ExeName, ProgramVersion, storeName, noFreeSlot);
}

Frame EventFrame(std::string_view device, std::string_view wanted, bool colonForm) {
  std::string text(device);
  if (colonForm) text += ':';
  text.append(wanted);
  return MakeFrame(2, text);
}

Frame VehiclesFrame(std::string_view vehicle) { return MakeFrame(6, vehicle); }

Frame OccupancyQueryFrame() { return MakeFrame(8, {}); }

// The explicit length is needed: a view made from the literal alone would stop at the zero and be
// empty.
std::string_view EmptyFrame() { return {"\0", 1}; }

void FrameReassembly::Read(TCustomWinSocketPlus& socket, const Sink& sink) {
  const uint64_t serial = socket.Serial();
  if (owner_ != serial) {
    expected = received = 0;
    owner_ = serial;
  }
  // Empty frames are answered together, though never after a frame that followed them.
  int answers = 0;
  auto answer = [&] {
    static constexpr uint8_t kZeros[256] = {};
    while (answers > 0) {
      const int n = std::min(answers, static_cast<int>(sizeof kZeros));
      answers -= n;
      if (socket.SendBuf(kZeros, n) < 0) answers = 0;  // a peer that reads nothing gets no more
    }
  };
  uint8_t chunk[16384];
  bool stopped = false;
  while (!stopped) {
    const int waiting = socket.ReceiveLength();
    if (waiting <= 0) break;
    const int n = socket.ReceiveBuf(chunk, std::min(waiting, static_cast<int>(sizeof chunk)));
    if (n <= 0) break;
    Feed(chunk, static_cast<size_t>(n), [&](const uint8_t* payload, int length) {
      if (length == 0) {
        ++answers;
        return true;
      }
      // Answers owed for earlier empty frames leave before the sink can send anything of its own.
      answer();
      sink(payload, length);
      if (!socket.Connected()) {
        stopped = true;  // the rest belongs to nobody now
        return false;
      }
      // The sink may have called Reset, which clears owner_; without this line the next Read would
      // discard a frame begun in this chunk.
      owner_ = serial;
      return true;
    });
  }
  answer();
}
