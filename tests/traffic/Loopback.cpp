/*
 * Lets a test wait on a condition and drive a TCP client while a server runs on the same thread.
 * The client's waiting calls give WaitFor a predicate that does the socket work itself, so the
 * server gets its turns in between. An fd_ of -1 means no connection, and closedByPeer_ stays set
 * once seen.
 */
#include "Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>

namespace loopback {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // Wakes the loop now and then, so that conditions met outside Qt's sockets are seen too.
  QTimer tick;
  tick.start(2);
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return done();
    // Blocks until an event comes; the 2 ms tick bounds that, or the deadline above might not be
    // looked at again.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void Settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

RawClient::RawClient(int port, int receiveBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connects while the socket still blocks, so success or failure is known when the constructor
  // ends.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

RawClient::~RawClient() { Close(); }

int RawClient::LocalPort() const {
  sockaddr_in me{};
  socklen_t size = sizeof me;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&me), &size) != 0) return -1;
  return ntohs(me.sin_port);
}

bool RawClient::Send(std::string_view bytes) {
  size_t done = 0;
  return WaitFor([&] {
           while (fd_ >= 0 && done < bytes.size()) {
             const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
             if (n > 0) {
               done += static_cast<size_t>(n);
               continue;
             }
             // A full buffer ends this try with false, so the event loop can let the reader drain
             // it before the next.
             if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
             return true;  // failed: stop waiting
           }
           return true;
         }) &&
         done == bytes.size();
}

long RawClient::SendOnce(std::string_view bytes) {
  return fd_ < 0 ? -1 : static_cast<long>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

bool RawClient::Pump() {
  if (fd_ < 0) return false;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      inbox.append(chunk, static_cast<size_t>(n));
      continue;
    }
    // Zero means an orderly end, and other errors count as closed too; what arrived before stays
    // in inbox.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) closedByPeer_ = true;
    return !closedByPeer_;
  }
}

bool RawClient::WaitReceived(size_t count) {
  return WaitFor([&] {
           Pump();
           return inbox.size() >= count || closedByPeer_;
         }) &&
         inbox.size() >= count;
}

bool RawClient::WaitClosed() {
  return WaitFor([&] { return !Pump(); });
}

void RawClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawClient::Reset() {
  if (fd_ < 0) return;
  // Linger on with zero seconds makes close() drop unsent data and send RST instead of FIN.
  linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

}  // namespace loopback
