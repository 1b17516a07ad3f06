#pragma once
// A traffic server on a scratch root: "vsfdata\linia.vsf" with named tracks, a switch "zw12",
// the compound halves "zw13a".."zw13d", main, distant and shunting signals with their light
// words and a vehicle on a track; and peers that speak the protocol over loopback.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Loopback.h"
#include "support/TestSupport.h"
#include "traffic/ServerCore.h"

namespace store {
struct VsfRecord;
struct StorePoint;
}  // namespace store
namespace testing_support {
class StoreBuilder;
}

namespace traffic_test {

// Light codes packed from bit 0 upwards, three bits each.
uint32_t Lights(std::initializer_list<int> codes);

// The four halves "<base>a".."<base>d" of a double crossover south-east of `at`: the main route of
// "a" leads over one track into "b", its branch over another into "c", which runs on into "d".
// The halves are laid from built-in template `templateNumber` (StoreBuilder::Turnout). A non-zero
// `typeCode` goes into every second slot (+108), a non-zero `length` into every half.
std::array<store::VsfRecord*, 4> Crossover(testing_support::StoreBuilder& b, const store::StorePoint& at,
                                           const std::string& base, int32_t typeCode, int32_t length,
                                           int templateNumber = 1);

// Writes the test store into `root`/vsfdata/linia.vsf.
void WriteTestStore(const std::filesystem::path& root);

// The sample's map store (sample/vsfdata/a_mapa_ruchu.vsf): a line "t1".."t4" along
// 1.6 km with the switch "zw1", main signals "S1", "S2" and a shunting signal "Tm1" bound to their
// tracks, a double crossover "zw7_a".."zw7_d" 40 m south of the line (halves of the crossing
// switch "Rk 190-1:9", code -8800, laid from that template), catenary over the line, in
// "PUWG1992" with the origin of the sample's pl500px tiles, opened at 500px/km.
void WriteMapSampleStore(const std::filesystem::path& file);

// One client of the server: sends packets and collects the frames it is sent.
class Peer {
 public:
  // A receive buffer > 0 makes a peer that takes little.
  explicit Peer(int port, int receiveBuffer = 0) : raw(port, receiveBuffer) {}
  bool Connected() const { return raw.Connected(); }
  // A packet of the type with the filler "@@" and the text.
  bool Send(int type, const std::string& text);
  bool Login(const std::string& text) { return Send(1, text); }
  bool Report(const std::string& text) { return Send(2, text); }
  // The frames received so far (payloads, type byte first; "" for an empty frame).
  std::vector<std::string> Frames();
  // Waits until `count` frames arrived.
  bool WaitFrames(size_t count);
  // The texts of the received frames of one type.
  std::vector<std::string> Texts(int type);
  bool WaitClosed() { return raw.WaitClosed(); }

  loopback::RawClient raw;
};

class ServerTest : public ::testing::Test {
 protected:
  ServerTest();
  ~ServerTest() override;

  // Starts on 127.0.0.1 and a free port with the test store chosen.
  void Start();
  // A peer whose greeting arrived and whose slot the server took.
  std::unique_ptr<Peer> Connect();
  // Runs the event loop until the condition holds.
  bool Wait(const std::function<bool()>& done) { return loopback::WaitFor(done, 30000); }
  // A record of the server's store by its name.
  store::VsfRecord* Record(const std::string& name);
  int SwitchPosition(const std::string& name);
  // The task row of a device, or null.
  const TaskRow* Row(const std::string& device);
  bool MemoHas(const std::string& line) const;

  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::WorkingDir> cwd;
  std::unique_ptr<ServerCore> server;
};

}  // namespace traffic_test
