/*
 * Builds small track stores on disk and runs a traffic server on one of them, with peers that talk
 * to it over loopback. WriteTestStore feeds the ServerTest fixture, whose Start opens that store
 * on a free port and whose Connect returns a peer already greeted. The names given with
 * SetCurveText are what Record later searches by.
 */
#include "ServerFixture.h"

#include <algorithm>
#include <cstring>

#include "store/Binman.h"
#include "store/Binclass.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;

namespace traffic_test {

// Each code must be 0 to 7, or it spills into its neighbour, and ten codes fill 30 of the 32 bits.
// Lights({1, 2, 5}) is 1 + 16 + 320 = 337.
uint32_t Lights(std::initializer_list<int> codes) {
  uint32_t word = 0;
  int shift = 0;
  for (int code : codes) {
    word |= uint32_t(code) << shift;
    shift += 3;
  }
  return word;
}

namespace {

// The built-in template "Rk 190-1:9", the crossing switch of code -8800.
constexpr int kCrossingSwitchTemplate = 14;

// A signal stands at its first control point; its end 1 is the mast's foot beside it.
VsfRecord* Signal(BinManager& s, uint16_t kind, const char* name, uint32_t lights, double xm) {
  VsfRecord* r = s.Allocate(kind, 1, false);
  r->Control1() = P(xm, 5);
  r->End1() = P(xm, 5.5);
  r->SetU32At(104, lights);
  SetCurveText(r, name);
  return r;
}

StorePoint East(const StorePoint& p, double metres) { return MakePoint(p.x + M(metres), p.y, p.z); }

}  // namespace

std::array<VsfRecord*, 4> Crossover(testing_support::StoreBuilder& b, const StorePoint& at, const std::string& base,
                                    int32_t typeCode, int32_t length, int templateNumber) {
  // Each piece starts where an earlier one ends, so the ends meet before they are joined;
  // a->Next() is the second slot, holding the branch.
  VsfRecord* a = b.Turnout(templateNumber, at, 0, true);
  VsfRecord* main = b.Straight(a->End2(), East(a->End2(), 20));
  VsfRecord* bb = b.Turnout(templateNumber, main->End2(), 0, false);
  VsfRecord* branch = b.Straight(a->Next()->End2(), East(a->Next()->End2(), 20));
  VsfRecord* c = b.Turnout(templateNumber, branch->End2(), 0, true);
  VsfRecord* d = b.Turnout(templateNumber, c->End2(), 0, false);
  // Join takes end numbers: on a turnout, 1 is the End2 of the first slot and 3 that of the
  // second, while 0 is a piece's near end.
  b.Join(a, 1, main, 0);
  b.Join(main, 1, bb, 0);
  b.Join(a, 3, branch, 0);
  b.Join(branch, 1, c, 0);
  b.Join(c, 1, d, 0);
  SetCurveText(main, (base + "m").c_str());
  SetCurveText(branch, (base + "x").c_str());
  const std::array<VsfRecord*, 4> halves = {a, bb, c, d};
  for (size_t i = 0; i < halves.size(); ++i) {
    SetCurveText(halves[i], (base + char('a' + i)).c_str());
    if (typeCode != 0) halves[i]->Next()->word108 = uint32_t(typeCode);
    if (length != 0) halves[i]->length = length;
  }
  return halves;
}

void WriteTestStore(const std::filesystem::path& root) {
  CurrentStoreScope keep;
  BinManager s;
  testing_support::StoreBuilder b(s);
  SetCurveText(b.Straight(P(0, 0), P(100, 0)), "Tor1");
  SetCurveText(b.Straight(P(100, 0), P(200, 0)), "tor2_pz");
  SetCurveText(b.Straight(P(200, 0), P(300, 0)), "none");
  SetCurveText(b.Turnout(1, P(300, 0), 0, true), "zw12");
  // half[4] is the letter, so the halves stand at 400, 450, 500 and 550 m; nothing joins them
  // here.
  for (const char* half : {"zw13a", "zw13b", "zw13c", "zw13d"})
    SetCurveText(b.Turnout(1, P(400 + 50 * (half[4] - 'a'), 0), 0, false), half);
  Signal(s, 0x9005, "S1", Lights({1, 2, 5}), 10);  // red, green, white: Ms2 and Sz possible
  Signal(s, 0x9005, "S2", Lights({4, 5}), 20);     // a shunting signal with Ms1
  Signal(s, 0x9005, "S3", Lights({2, 1}), 30);     // no white light
  Signal(s, 0x9006, "D1", Lights({3}), 40);
  Signal(s, 0x9007, "M1", Lights({4}), 50);
  VsfRecord* vehicle = s.Allocate(0xB001, 1, false);
  SetCurveText(vehicle, "ET41-123");
  std::filesystem::create_directories(root / "vsfdata");
  std::string error;
  ASSERT_TRUE(s.SaveToFile(root / "vsfdata" / "linia.vsf", &error)) << error;
}

void WriteMapSampleStore(const std::filesystem::path& file) {
  CurrentStoreScope keep;
  BinManager s;
  testing_support::StoreBuilder b(s);
  const double y = 1000;  // metres north of the origin, as the line's x are east of it
  VsfRecord* t1 = b.Straight(P(200, y), P(600, y));
  SetCurveText(t1, "t1");
  SetCurveText(b.Straight(P(600, y), P(1000, y)), "t2");
  SetCurveText(b.Turnout(1, P(1000, y), 0, false), "zw1");
  VsfRecord* t3 = b.Straight(P(1100, y), P(1500, y));
  SetCurveText(t3, "t3");
  SetCurveText(b.Straight(P(1500, y), P(1800, y)), "t4");
  // Signals stand at their first control point, 5 m north of their track; end 1 is the mast's foot.
  auto signal = [&](const char* name, uint32_t lights, double xm, VsfRecord* track) {
    VsfRecord* r = s.Allocate(0x9005, 1, false);
    r->Control1() = P(xm, y + 5);
    r->End1() = P(xm, y + 5.5);
    // Stores the track's id, so the track must be allocated before its signal.
    r->nameLink = IdOfRecord(track);
    r->value = 1;
    r->SetU16At(80, 5000);
    r->SetU32At(104, lights);
    SetCurveText(r, name);
  };
  // Lamp words the map's lamp table knows, so every mast is drawn lit.
  signal("S1", Lights({5, 2, 1, 3}), 580, t1);
  signal("S2", Lights({5, 2, 1}), 1480, t3);
  signal("Tm1", Lights({5, 4}), 1120, t3);
  // Halves of a crossing switch, laid from its own template: the checker finds their length as
  // the code says (once they lay on 39.45 m of "Rz 500-1:12" and were listed at 448.3 %).
  Crossover(b, P(1200, y - 40), "zw7_", -8800, 0, kCrossingSwitchTemplate);
  // Catenary over the line: a kind whose layer draws as traction wire.
  uint16_t wire = 0;
  // Takes the first of layers 128 to 143 whose low four bits are 8 and which has bit 4 or 5 set.
  // The kind is the layer in the high byte with 1 below, so layer 130 gives 0x8201, and 0 can mean
  // none found yet.
  for (int layer = 8 << 4; layer < 9 << 4 && !wire; ++layer) {
    const uint32_t a = LayerAttributes[size_t(layer)];
    if ((a & 0x0F) == 8 && (a & 0x30) != 0) wire = uint16_t(layer << 8 | 1);
  }
  // Eight spans of 200 m reach from 200 to 1800, the length of the line; the inner points sit at
  // thirds, about 266.7 and 333.3 in the first.
  for (double x = 200; x < 1800; x += 200) {
    VsfRecord* r = s.Allocate(wire, 1, false);
    r->points[0] = P(x, y);
    r->points[1] = P(x + 200.0 / 3, y);
    r->points[2] = P(x + 400.0 / 3, y);
    r->points[3] = P(x + 200, y);
    r->length = M(200);
  }
  VsfHeader* h = s.Header();
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->SetOriginKm(498, 249);
  h->viewX = M(1000);
  h->viewY = M(y);
  h->zoom = 13;
  std::filesystem::create_directories(file.parent_path());
  std::string error;
  ASSERT_TRUE(s.SaveToFile(file, &error)) << error;
}

bool Peer::Send(int type, const std::string& text) {
  std::string payload;
  payload += char(type);
  payload += "@@";
  payload += text;
  // The length byte counts type, filler and text, so the text may hold at most 252 bytes: Send(2,
  // "ok") goes out as 5, 2, "@@ok".
  return raw.Send(std::string(1, char(payload.size())) + payload);
}

std::vector<std::string> Peer::Frames() {
  raw.Pump();
  std::vector<std::string> frames;
  size_t i = 0;
  // Parsing leaves the inbox as it is, so each call starts over and counts run from the
  // connection's first byte.
  while (i < raw.inbox.size()) {
    const size_t length = static_cast<unsigned char>(raw.inbox[i]);
    if (i + 1 + length > raw.inbox.size()) break;
    frames.push_back(raw.inbox.substr(i + 1, length));
    i += 1 + length;
  }
  return frames;
}

bool Peer::WaitFrames(size_t count) {
  return loopback::WaitFor([&] { return Frames().size() >= count; }, 30000);
}

std::vector<std::string> Peer::Texts(int type) {
  std::vector<std::string> texts;
  for (const std::string& f : Frames())
    if (!f.empty() && f[0] == char(type)) texts.push_back(f.substr(3));
  return texts;
}

// The store is on disk and cwd is set before ServerCore is built; the destructor goes the other
// way and settles events before cwd is released.
ServerTest::ServerTest() {
  WriteTestStore(dir.path());
  cwd = std::make_unique<testing_support::WorkingDir>(dir.path());
  server = std::make_unique<ServerCore>();
}

ServerTest::~ServerTest() {
  server.reset();
  loopback::Settle();
  cwd.reset();
}

void ServerTest::Start() {
  // Port 0 lets the system pick a free one, read back through ListeningPort.
  server->portText = "0";
  server->LiBoTerenClick("linia.vsf");
  server->BuStartClick();
  ASSERT_TRUE(server->Listening());
  ASSERT_GT(server->ListeningPort(), 0);
}

std::unique_ptr<Peer> ServerTest::Connect() {
  // Set bits are free slots, so the inverted mask counts the taken ones: 0xFFFFFFFE means one. The
  // wait below wants exactly one more, so other peers must not come or go meanwhile.
  const int before = __builtin_popcount(~server->FreeSlotMask);
  auto peer = std::make_unique<Peer>(server->ListeningPort());
  EXPECT_TRUE(peer->Connected());
  EXPECT_TRUE(peer->WaitFrames(1));
  EXPECT_TRUE(Wait([&] { return __builtin_popcount(~server->FreeSlotMask) == before + 1; }));
  return peer;
}

VsfRecord* ServerTest::Record(const std::string& name) {
  BinManager& s = server->Store();
  CurrentStoreScope keep;
  CurrentStore = &s;
  for (int i = 1; i < s.SlotCount(); ++i) {
    VsfRecord* r = s.SlotAt(i);
    // Slots whose count is not positive are passed over, and the first record of a name wins.
    if (r->count > 0 && GetObjectText(r) == name) return r;
  }
  return nullptr;
}

int ServerTest::SwitchPosition(const std::string& name) {
  VsfRecord* r = Record(name);
  // The position is bit 0 of the word at 112 in the second slot, so the name must be that of a
  // switch; -1 means no such record.
  return r ? int(r->Next()->U32At(112) & 1) : -1;
}

// The result points into server->tasks, so look it up again once the list may have changed.
const TaskRow* ServerTest::Row(const std::string& device) {
  for (const TaskRow& row : server->tasks)
    if (row.task->deviceName == device) return &row;
  return nullptr;
}

bool ServerTest::MemoHas(const std::string& line) const {
  return std::find(server->memo.begin(), server->memo.end(), line) != server->memo.end();
}

}  // namespace traffic_test
