/*
 * Opens a listening server whose event handlers turn connects, reads, writes, disconnects and
 * errors into log lines, or feed the bytes read to a frame reassembler. The handlers are set
 * before Open and capture this, so the probe must stay where it was built. Entries name
 * connections by Id, which numbers serials in the order first seen.
 */
#include "Probe.h"

#include <algorithm>

namespace loopback {

Probe::Probe(bool frames) {
  server->SetAddress("127.0.0.1");
  server->SetPort(0);
  server->SetOnClientEvent(ciConnect, [this](TCustomWinSocketPlus* s) {
    log.push_back("connect " + Id(s));
    ++accepted;
  });
  server->SetOnClientEvent(ciDisconnect, [this](TCustomWinSocketPlus* s) {
    log.push_back("disconnect " + Id(s));
    states_.erase(s->Serial());
  });
  server->SetOnClientEvent(ciWrite, [this](TCustomWinSocketPlus* s) { log.push_back("write " + Id(s)); });
  server->SetOnClientEvent(ciRead, [this, frames](TCustomWinSocketPlus* s) {
    ++reads;
    maxWaiting = std::max(maxWaiting, s->ReceiveLength());
    if (onRead) return onRead(s);
    if (!frames) {
      log.push_back("read " + Id(s));
      return;
    }
    // Keyed by serial, a half frame is dropped with its connection; shared_ outlives connections.
    FrameReassembly& state = sharedState ? shared_ : states_[s->Serial()];
    state.Read(*s, [this, s](const uint8_t* payload, int length) {
      std::string bytes(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
      if (onFrame) onFrame(s, bytes);
      this->frames.push_back(Id(s) + " " + bytes);
    });
  });
  server->SetOnClientError([this](TCustomWinSocketPlus* s, TErrorEventPlus kind, int& code) {
    log.push_back("error " + Id(s) + " " + std::to_string(kind) + " " + std::to_string(code));
    // Logged first, so the log shows the code before keepCode changes it.
    code = keepCode(code);
  });
  server->Open();
}

std::string Probe::Id(TCustomWinSocketPlus* socket) {
  auto it = ids_.find(socket->Serial());
  // The size is read before the insertion, so the first serial gets 1.
  if (it == ids_.end()) it = ids_.emplace(socket->Serial(), static_cast<int>(ids_.size()) + 1).first;
  return "#" + std::to_string(it->second);
}

size_t Probe::Count(const std::string& entry) const {
  return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

}  // namespace loopback
