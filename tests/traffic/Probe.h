#pragma once
// A server on 127.0.0.1 and a free port that records its events in order, and optionally
// reassembles frames per connection.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "traffic/Protocol.h"
#include "traffic/Scktplus.h"

namespace loopback {

class Probe {
 public:
  // Listens at once; frames = true reassembles every connection's bytes into `frames`.
  explicit Probe(bool frames = false);
  virtual ~Probe() = default;

  int Port() const { return server->Socket()->GetLocalPort(); }
  int Connections() const { return server->Socket()->GetActiveConnections(); }
  // "#n": the n-th connection accepted, from 1.
  std::string Id(TCustomWinSocketPlus* socket);
  size_t Count(const std::string& entry) const;

  std::unique_ptr<TServerSocketPlus> server = std::make_unique<TServerSocketPlus>();
  std::vector<std::string> log;     // "connect #1", "read #1", "disconnect #1", "error #1 4 10054"
  std::vector<std::string> frames;  // "#1 " + payload
  int reads = 0;                    // read events of every connection
  std::atomic<int> accepted = 0;    // connect events, readable from other threads
  int maxWaiting = 0;               // the most bytes ever waiting at a read event
  // Read handling in place of recording or reassembling.
  std::function<void(TCustomWinSocketPlus*)> onRead;
  // What the error handler leaves of the code (default: the code as it came).
  std::function<int(int)> keepCode = [](int code) { return code; };
  // Called with each reassembled payload before it is recorded.
  std::function<void(TCustomWinSocketPlus*, const std::string&)> onFrame;
  // One reassembly state for every connection, as a reused user slot holds it.
  bool sharedState = false;

 private:
  std::map<uint64_t, int> ids_;
  std::map<uint64_t, FrameReassembly> states_;
  FrameReassembly shared_;
};

}  // namespace loopback
