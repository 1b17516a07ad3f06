#pragma once
// Loopback helpers: waiting on a condition while Qt's event loop runs, and a plain client
// socket on 127.0.0.1 that the test drives byte by byte.
#include <functional>
#include <string>
#include <string_view>

namespace loopback {

// Runs the event loop until `done` holds or `timeoutMs` passed; answers `done`'s last value.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000);
// Runs the event loop until nothing more is pending.
void Settle();

// A non-blocking client connected to 127.0.0.1:port.
class RawClient {
 public:
  // A receive buffer size > 0 is set before connecting (a peer that takes little).
  explicit RawClient(int port, int receiveBuffer = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  int LocalPort() const;
  // Sends every byte, running the event loop while the system's buffers are full.
  bool Send(std::string_view bytes);
  // One send without the event loop (for other threads); answers the bytes taken.
  long SendOnce(std::string_view bytes);
  // Moves what has arrived into `inbox`; false once the server closed the connection.
  bool Pump();
  // Waits until `inbox` holds at least `count` bytes.
  bool WaitReceived(size_t count);
  // Waits until the server closed the connection.
  bool WaitClosed();
  // Orderly close, or a reset (the peer sees WSAECONNRESET).
  void Close();
  void Reset();

  std::string inbox;

 private:
  int fd_ = -1;
  bool closedByPeer_ = false;
};

}  // namespace loopback
