#pragma once
// The 256-byte record that the relay and the simulator exchange: magic "VK45", a record type and,
// by type, a text with its length byte, an order (two f32 parameters, command, vehicle) or a
// position (k words and a vehicle name). Building a record never writes past its 256 bytes and
// reading one never reads past the bytes that came (cbData): what does not fit is refused with
// the reason, which the relay logs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kRelayRecordSize = 256;
// The magic "VK45" read as a little-endian 32-bit number: the dwData of every record.
constexpr uint32_t kRelayMagic = 0x35344B56u;
// The longest texts a record holds: 246 bytes of event text (offset 9, a NUL after it), and 236
// bytes of order command and vehicle name together.
constexpr int kMaxRecordText = kRelayRecordSize - 10;
constexpr int kMaxOrderTexts = kRelayRecordSize - 20;

// Record types.
enum RelayRecordType {
  rtVersion = 0,
  rtEvent1 = 1,
  rtEvent = 2,
  rtOrder = 3,
  rtTrackFreed = 4,
  rtVehicle = 6,
  rtPosition = 7,
  rtTrackOccupied = 8,
  rtTrackFreed2 = 9
};

struct RelayRecord {
  std::array<uint8_t, kRelayRecordSize> bytes{};
  int size = kRelayRecordSize;  // cbData: the bytes that count
};

// A record built for the simulator, or the reason it was not built.
struct MadeRecord {
  RelayRecord record;
  std::string error;
  bool Ok() const { return error.empty(); }
};

// A text record of the type: the text's length as one byte at offset 8, the text in lower case
// with its NUL from offset 9. Refused when the text passes 246 bytes.
MadeRecord MakeEventRecord(std::string_view text, int type);
// An order (type 3): "Shunt" with parameter 1 above 1 sends 1; the parameters as f32 at 8 and 12,
// the command's length and the command (as chosen) with its NUL from 16, the vehicle's length and
// the lower-case vehicle with its NUL after it. Refused when command and vehicle pass 236 bytes.
// `p1` answers the parameter 1 that was written.
MadeRecord MakeOrderRecord(std::string_view vehicle, std::string_view command, double& p1, double p2);

// A record from the simulator as the relay reads it.
struct RelayRead {
  enum Kind { Ignored, Text, Event, Position, Damaged };
  Kind kind = Ignored;
  int type = 0;
  std::string text;  // the text (types 0, 1, 2, 4, 6, 8, 9)
  std::string who;   // the vehicle of an event, empty when none (a length of 1 counts as none)
  std::string frame; // a position's frame: length byte L = 4k + b + 5, type 7, 0, 0, words, name
  std::string error; // why a damaged record was refused
};

// Reads `size` bytes of a record (cbData): every length is checked against them. Records shorter
// than 8 bytes or without "VK45" are damaged; types without a use (3, 5, below 0, above 9) are
// ignored. A position whose frame would pass 255 bytes or reach past the record is damaged.
RelayRead ReadRelayRecord(const uint8_t* data, int size);

// Whether an event of the simulator goes to the server (the four naming rules of switch,
// compound switch, signal and cross-over events); the others stay local.
bool IsServerEvent(std::string_view name);
