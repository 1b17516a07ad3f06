// The relay's records with the simulator, byte for byte: events, orders, positions, the naming
// rules that send an event to the server, and damaged records that must be refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "traffic/Relay.h"
#include "traffic/Relayrecord.h"

namespace {

std::string RecordBytes(const RelayRecord& r, size_t from, size_t count) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()) + from, count);
}

// A record of the simulator: "VK45", the type, then the body from offset 8, `size` bytes in all.
std::vector<uint8_t> MakeRecord(int type, const std::string& body, int size = 256) {
  std::vector<uint8_t> r(static_cast<size_t>(std::max(size, 8)), 0);
  std::memcpy(r.data(), "VK45", 4);
  const int32_t t = type;
  std::memcpy(r.data() + 4, &t, 4);
  std::memcpy(r.data() + 8, body.data(), std::min(body.size(), r.size() - 8));
  return r;
}

std::string Text(uint8_t n, const std::string& text) { return std::string(1, char(n)) + text + '\0'; }

RelayRead Read(const std::vector<uint8_t>& r, int size = -1) {
  return ReadRelayRecord(r.data(), size < 0 ? static_cast<int>(r.size()) : size);
}

std::string IntBytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

TEST(RelayRecords, EventNamesGoToTheServerByTheFourRules) {
  struct Row {
    const char* name;
    bool server;
  } rows[] = {
      {"zw12_1", true},    // rule 1: "_" and 0 or 1
      {"zw12_0", true},    //
      {"zw12_2", false},   // another digit
      {"zw12_b1", true},   // rule 2: a letter a-d before the digit
      {"zw12_e1", false},  // e is no half of a compound switch
      {"zw12ac", true},    // rule 3: no "_", more than 3 characters
      {"abc", false},      // rule 3 needs more than 3 characters
      {"s1_sz1", true},    // rule 4: s
      {"s1_st1", false},   // second character t
      {"s1_ms1", true},    // m
      {"s1_os", true},     // o
      {"s_wl1", true},     // w, not "_wyk"
      {"s_wyk", false},    //
      {"s_wyk2", false},   //
      {"s_w", false},      // a single character after "_"
      {"_s1", false},      // "_" first: p = 1
      {"", false},
      {"_", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsServerEvent(row.name), row.server) << row.name;
}

TEST(RelayRecords, EventRecordsCarryTheLowerCaseTextWithItsLengthAndNul) {
  MadeRecord m = MakeEventRecord("ZW12:-", 2);
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(RecordBytes(m.record, 0, 4), "VK45");
  EXPECT_EQ(RecordBytes(m.record, 4, 4), IntBytes(2));
  EXPECT_EQ(RecordBytes(m.record, 8, 8), Text(6, "zw12:-"));
  EXPECT_EQ(m.record.size, 256);

  // 246 bytes fit (the NUL is the record's last byte); 247 are refused, nothing written.
  EXPECT_TRUE(MakeEventRecord(std::string(246, 'a'), 2).Ok());
  EXPECT_EQ(MakeEventRecord(std::string(246, 'a'), 2).record.bytes[255], 0);
  MadeRecord tooLong = MakeEventRecord(std::string(247, 'a'), 2);
  EXPECT_FALSE(tooLong.Ok());
  EXPECT_NE(tooLong.error.find("247"), std::string::npos);
}

TEST(RelayRecords, OrdersClampShuntAndRefuseTextsBeyondTheRecord) {
  double p1 = 3;
  MadeRecord m = MakeOrderRecord("EN57-1001", "Shunt", p1, -1);
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(p1, 1.0);
  const float one = 1.0f, minusOne = -1.0f;
  EXPECT_EQ(RecordBytes(m.record, 4, 4), IntBytes(3));
  EXPECT_EQ(RecordBytes(m.record, 8, 4), std::string(reinterpret_cast<const char*>(&one), 4));
  EXPECT_EQ(RecordBytes(m.record, 12, 4), std::string(reinterpret_cast<const char*>(&minusOne), 4));
  EXPECT_EQ(RecordBytes(m.record, 16, 7), Text(5, "Shunt"));
  EXPECT_EQ(RecordBytes(m.record, 23, 11), Text(9, "en57-1001"));

  double other = 3;
  ASSERT_TRUE(MakeOrderRecord("a", "SetVelocity", other, 0).Ok());
  EXPECT_EQ(other, 3.0);  // only Shunt is clamped
  double shunt = 0.5;
  ASSERT_TRUE(MakeOrderRecord("a", "Shunt", shunt, 0).Ok());
  EXPECT_EQ(shunt, 0.5);

  double p = 0;
  MadeRecord fits = MakeOrderRecord(std::string(136, 'v'), std::string(100, 'c'), p, 0);
  ASSERT_TRUE(fits.Ok());
  EXPECT_EQ(fits.record.bytes[255], 0);  // the vehicle's NUL is the last byte
  EXPECT_FALSE(MakeOrderRecord(std::string(137, 'v'), std::string(100, 'c'), p, 0).Ok());
}

TEST(RelayRecords, SimulatorRecordsAreReadByType) {
  RelayRead r = Read(MakeRecord(2, Text(6, "zw12_1") + Text(9, "EN57-1001")));
  EXPECT_EQ(r.kind, RelayRead::Event);
  EXPECT_EQ(r.text, "zw12_1");
  EXPECT_EQ(r.who, "EN57-1001");

  // A vehicle name of length 1 counts as none; a record that ends after the text has none.
  EXPECT_EQ(Read(MakeRecord(1, Text(6, "zw12_1") + Text(1, "x"))).who, "");
  EXPECT_EQ(Read(MakeRecord(2, Text(6, "zw12_1")), 16).who, "");

  r = Read(MakeRecord(6, Text(4, "none")));
  EXPECT_EQ(r.kind, RelayRead::Text);
  EXPECT_EQ(r.type, 6);
  EXPECT_EQ(r.text, "none");

  for (int type : {-1, 3, 5, 10, 1000}) EXPECT_EQ(Read(MakeRecord(type, "")).kind, RelayRead::Ignored) << type;
}

TEST(RelayRecords, PositionsBecomeOneFrameOfTheirWordsAndName) {
  // k = 3 and a name of 5 bytes: a frame of 4*3 + 5 + 5 = 22 payload bytes.
  const std::string body = IntBytes(3) + IntBytes(11) + IntBytes(22) + std::string(1, char(5)) + "ET22a" + "Z";
  RelayRead r = Read(MakeRecord(7, body));
  ASSERT_EQ(r.kind, RelayRead::Position) << r.error;
  ASSERT_EQ(r.frame.size(), 23u);
  EXPECT_EQ(r.frame.substr(0, 4), std::string("\x16\x07\0\0", 4));
  EXPECT_EQ(r.frame.substr(4), body);

  // The frame may end exactly at cbData.
  EXPECT_EQ(Read(MakeRecord(7, body), 8 + static_cast<int>(body.size())).kind, RelayRead::Position);
}

TEST(RelayRecords, DamagedRecordsAreRefusedWithAReason) {
  struct Row {
    const char* what;
    std::vector<uint8_t> record;
    int size;
  } rows[] = {
      {"0 bytes", MakeRecord(2, ""), 0},
      {"257 bytes", MakeRecord(2, "", 257), 257},
      {"no magic", [] {
         auto r = MakeRecord(2, Text(1, "a"));
         r[0] = 'X';
         return r;
       }(), 256},
      {"text of 255", MakeRecord(2, std::string(1, char(255)) + std::string(255, 'a')), 256},
      {"text past cbData", MakeRecord(2, Text(20, std::string(20, 'a'))), 20},
      {"vehicle past cbData", MakeRecord(2, Text(2, "ab") + std::string(1, char(250))), 256},
      {"k = 0", MakeRecord(7, IntBytes(0) + std::string(1, char(1)) + "a"), 256},
      {"k = 1000", MakeRecord(7, IntBytes(1000)), 256},
      {"k = -1", MakeRecord(7, IntBytes(-1)), 256},
      {"b negative", MakeRecord(7, IntBytes(1) + std::string(1, char(0x80))), 256},
      {"L = 256", MakeRecord(7, IntBytes(60) + std::string(4 * 59, 'w') + std::string(1, char(11))), 256},
      {"frame past cbData", MakeRecord(7, IntBytes(3) + IntBytes(1) + IntBytes(2) + std::string(1, char(5)) + "ET22a"), 25},
  };
  for (const Row& row : rows) {
    const RelayRead r = ReadRelayRecord(row.record.data(), row.size);
    EXPECT_EQ(r.kind, RelayRead::Damaged) << row.what;
    EXPECT_FALSE(r.error.empty()) << row.what;
  }
}

TEST(RelayPackets, FramesCarryTheTypeAndTheFillerAndLoginsLoseTheirCommas) {
  Frame f = RelayFrame(2, "zw12_1");
  ASSERT_TRUE(f.Ok());
  EXPECT_EQ(f.bytes, std::string("\x09\x02@@zw12_1"));
  EXPECT_EQ(RelayFrame(0, "").bytes, std::string("\x03\x00@@", 4));
  EXPECT_EQ(LoginText("a,b", "p,q"), "a_b,p,q");
  EXPECT_TRUE(RelayFrame(6, std::string(252, 'x')).Ok());
  EXPECT_FALSE(RelayFrame(6, std::string(253, 'x')).Ok());
}

TEST(RelayOrders, ParameterLabelsComeFromTheDescriptions) {
  EXPECT_EQ(RelayCore::ParamLabels("Shunt"), std::make_pair(std::string("Ile wagon\xf3w"), std::string(">0=sprz\xeag, 0=roz\xb3\xb9" "cz, -1=nic")));
  EXPECT_EQ(RelayCore::ParamLabels("Emergency_brake").first, "Ignorowany");
  EXPECT_EQ(RelayCore::ParamLabels("Wait_for_orders").second, "Ignorowany");
  EXPECT_EQ(RelayCore::OrderParams().size(), 13u);
}
