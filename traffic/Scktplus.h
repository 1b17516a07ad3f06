#pragma once
// The traffic server's TCP transport: a listening socket and one connection object per client,
// every event delivered on the GUI thread through Qt's event loop (QTcpServer/QTcpSocket), with
// the classes, events, error kinds and order of events of the original socket components.
// A receive never hands out more bytes than are waiting; a send takes a whole buffer or nothing.
// Nothing is thrown: an error that its handler leaves standing is reported to the user (the asker)
// or to the installed error procedure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QTcpSocket;
class QTcpServer;

// Socket events, in the order of their values.
enum TSocketEventPlus {
  seLookup,
  seConnecting,
  seConnect,
  seDisconnect,
  seListen,
  seAccept,
  seWrite,
  seRead
};
// Error kinds, by the notification that carried the error.
enum TErrorEventPlus { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept };
// Only the non-blocking server exists; the thread-blocking one has no caller.
enum TServerType { stNonBlocking, stThreadBlocking };
// The server component's client events, by index.
enum TClientEventIndex { ciRead = 0, ciWrite = 1, ciConnect = 2, ciDisconnect = 3 };

// Windows-socket error codes the layer reports; the server's log keeps them as they are.
namespace wsa {
constexpr int kAccess = 10013;               // WSAEACCES
constexpr int kAddressInUse = 10048;         // WSAEADDRINUSE
constexpr int kAddressNotAvailable = 10049;  // WSAEADDRNOTAVAIL
constexpr int kNetworkDown = 10050;          // WSAENETDOWN
constexpr int kConnectionAborted = 10053;    // WSAECONNABORTED
constexpr int kConnectionReset = 10054;      // WSAECONNRESET
constexpr int kNoBufferSpace = 10055;        // WSAENOBUFS
constexpr int kNotConnected = 10057;         // WSAENOTCONN
constexpr int kTimedOut = 10060;             // WSAETIMEDOUT
constexpr int kConnectionRefused = 10061;    // WSAECONNREFUSED
constexpr int kHostUnreachable = 10065;      // WSAEHOSTUNREACH
constexpr int kHostNotFound = 11001;         // WSAHOST_NOT_FOUND
}  // namespace wsa

// What the original raised: a message, the error code (0 for the layer's own refusals) and the
// failed socket operation ("bind", "listen", "connect"...).
struct ESocketError {
  std::string message;
  int code = 0;
  std::string operation;
};

// The layer's error procedure for this thread: while one is installed, failed socket operations
// call it with their code instead of telling the user. Answers the previous one.
using TSocketErrorProc = std::function<void(int code)>;
TSocketErrorProc SetErrorProc(TSocketErrorProc proc);
// Tells the user of an error (or the error procedure, when one is installed and the error has a code).
void RaiseSocketError(const ESocketError& error);

class TCustomWinSocketPlus;
class TServerWinSocketPlus;

using TSocketNotifyEvent = std::function<void(TCustomWinSocketPlus* socket)>;
// The error callback gets the code by reference: cleared to 0 the error goes no further.
using TSocketErrorEvent = std::function<void(TCustomWinSocketPlus* socket, TErrorEventPlus kind, int& code)>;
using TSocketEventCallback = std::function<void(TCustomWinSocketPlus* socket, TSocketEventPlus event)>;

// One stream socket: a connection (accepted or opened) or, in the server class, the listening socket.
class TCustomWinSocketPlus {
 public:
  // Unsent bytes a connection holds at most; past this a send answers -1 ("would block").
  static constexpr int kSendCap = 64 * 1024;
  // Received bytes a connection holds at most before it stops reading from the system.
  static constexpr int kReadCap = 64 * 1024;

  TCustomWinSocketPlus();
  virtual ~TCustomWinSocketPlus();
  TCustomWinSocketPlus(const TCustomWinSocketPlus&) = delete;
  TCustomWinSocketPlus& operator=(const TCustomWinSocketPlus&) = delete;

  bool Connected() const { return connected_; }
  // Fires the disconnect event (the handler may still use the object), then closes. Only the
  // first call on an open socket does anything.
  virtual void Close();

  // Takes the whole buffer (what the system cannot take now waits in order) and answers count;
  // -1 when the unsent bytes would pass kSendCap (nothing is taken, the connection stays); 0
  // when not connected. Sends made while a read event is handled go out when it ends.
  int SendBuf(const void* buffer, int count);
  int SendText(std::string_view text) { return SendBuf(text.data(), static_cast<int>(text.size())); }
  // Takes at most the bytes waiting (never more than count); count -1 answers how many wait.
  int ReceiveBuf(void* buffer, int count);
  // Bytes waiting; 0 on a closed connection.
  int ReceiveLength();
  // True while bytes wait, read in or still in the system's socket (which the capped read
  // buffer may not have taken yet).
  bool MoreWaiting();
  std::string ReceiveText();

  // Dotted-quad addresses. Without a socket the local port is -1; when not connected the remote
  // address is empty and the remote port 0.
  virtual std::string GetLocalAddress() const;
  virtual int GetLocalPort() const;
  std::string GetLocalHost() const;
  std::string GetRemoteAddress() const;
  int GetRemotePort() const;

  // The user's data, owned by the user (the traffic server points it at the client's slot).
  void* Data = nullptr;
  // A number no other socket object of this run carries.
  uint64_t Serial() const { return serial_; }

  void SetOnEvent(TSocketEventCallback handler) { onEvent_ = std::move(handler); }
  void SetOnError(TSocketErrorEvent handler) { onError_ = std::move(handler); }

 protected:
  // Fires an event through the callback.
  virtual void Event(TSocketEventPlus event);
  // Hands an error to the callback; answers the code it left.
  int Error(TErrorEventPlus kind, int code);
  // Takes over a connected Qt socket (and a duplicate of its descriptor, or -1) and starts its events.
  void Attach(QTcpSocket* socket, int spareFd);
  // Takes over a Qt socket and connects its signals.
  void Wire(QTcpSocket* socket);
  // The Qt socket's connect, read, write, error and close notifications.
  void Connect();
  void Read();
  void Write();
  void QtError(int qtError);
  // Gives the Qt socket up: unsent bytes still go out, then it closes by itself.
  void ReleaseSocket();
  // Hands bytes to the system, or to Qt's buffer what the system cannot take now.
  bool Put(const char* bytes, int64_t count);
  // Sends what was answered during a read event.
  void FlushBatch();
  // Deletes this object once control is back in the event loop.
  void DeferFree();
  // Clears the callbacks, so that destruction fires nothing.
  void Silence();
  // True when the Qt socket's connection ended by a reset rather than an orderly close.
  bool PeerReset() const;
  bool Alive(const std::weak_ptr<char>& token) const { return !token.expired(); }

  QTcpSocket* socket_ = nullptr;
  QObject* guard_;    // receiver of the Qt socket's signals; cut off when the socket is given up
  int spareFd_ = -1;  // a duplicate descriptor that tells a reset from an orderly close
  bool connected_ = false;
  bool closing_ = false;
  bool writeRefused_ = false;
  bool inRead_ = false;  // a read event is being handled
  std::string batch_;    // what was sent meanwhile
  std::string remoteAddress_;
  int remotePort_ = 0;
  std::shared_ptr<char> alive_;
  TSocketEventCallback onEvent_;
  TSocketErrorEvent onError_;

 private:
  friend class TServerWinSocketPlus;
  uint64_t serial_;
};

// A client connection opened by this program (non-blocking).
class TClientWinSocket : public TCustomWinSocketPlus {
 public:
  // Starts connecting to host (a name) or address (dotted quad) and port; the connect event or a
  // connect error follows. False (reported) when the socket is open or there is no address.
  bool Open(std::string_view host, std::string_view address, int port);
};

// One accepted connection; it stands in its server's list from creation to destruction.
class TServerClientWinSocketPlus : public TCustomWinSocketPlus {
 public:
  TServerClientWinSocketPlus(TServerWinSocketPlus* server, QTcpSocket* socket, int spareFd);
  ~TServerClientWinSocketPlus() override;
  TServerWinSocketPlus* ServerWinSocket() const { return server_; }

 private:
  friend class TServerWinSocketPlus;
  TServerWinSocketPlus* server_;
};

// The listening socket with its connections in order of acceptance.
class TServerWinSocketPlus : public TCustomWinSocketPlus {
 public:
  TServerWinSocketPlus();
  ~TServerWinSocketPlus() override;

  // Listens on the given host name or dotted address only (every local address when both are
  // empty) and port (0: a free port, read back by GetLocalPort). Fires the listen event. False
  // when it failed (reported).
  bool Listen(std::string_view host, std::string_view address, int port);
  // Stops: frees every connection without events and closes the listening socket.
  void Disconnect();
  void Close() override { Disconnect(); }
  bool Listening() const;

  int GetActiveConnections() const { return static_cast<int>(connections_.size()); }
  // The i-th connection in order of acceptance, none outside the list.
  TCustomWinSocketPlus* GetConnections(int index) const;

  TServerType ServerType() const { return serverType_; }
  void SetServerType(TServerType type);

  std::string GetLocalAddress() const override;
  int GetLocalPort() const override;

  TSocketNotifyEvent OnClientConnect, OnClientDisconnect, OnClientRead, OnClientWrite;
  TSocketErrorEvent OnClientError;

 private:
  friend class TServerClientWinSocketPlus;
  friend class ServerListener;
  void Accept(intptr_t descriptor);
  void AcceptFailed(int qtError);
  void RenewListener();
  void Watch(QTcpServer* listener);
  void ClientEvent(TCustomWinSocketPlus* socket, TSocketEventPlus event);
  void ClientError(TCustomWinSocketPlus* socket, TErrorEventPlus kind, int& code);

  std::unique_ptr<QTcpServer> listener_;
  std::vector<TServerClientWinSocketPlus*> connections_;
  TServerType serverType_ = stNonBlocking;
  bool acceptFailing_ = false;
};

// The component side: Active, host, address and port, which cannot change while active.
class TAbstractSocket {
 public:
  virtual ~TAbstractSocket() = default;
  bool Active() const { return active_; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  const std::string& Host() const { return host_; }
  const std::string& Address() const { return address_; }
  int Port() const { return port_; }
  void SetHost(std::string_view host);
  void SetAddress(std::string_view address);
  void SetPort(int port);

 protected:
  // Activates or deactivates the owned socket.
  virtual void DoActivate(bool value) = 0;
  // False (reported) while active.
  bool CanChange();

  bool active_ = false;
  std::string host_, address_;
  int port_ = 0;
};

// The event properties shared by the client and the server components.
class TCustomSocketPlus : public TAbstractSocket {
 public:
  TSocketNotifyEvent OnConnect, OnDisconnect, OnListen, OnAccept, OnRead, OnWrite;
  TSocketErrorEvent OnError;

 protected:
  // Routes the owned socket's events: connect and listen make the component active, disconnect inactive.
  void DoEvent(TCustomWinSocketPlus* socket, TSocketEventPlus event);
  void DoError(TCustomWinSocketPlus* socket, TErrorEventPlus kind, int& code);
};

class TClientSocketPlus : public TCustomSocketPlus {
 public:
  TClientSocketPlus();
  ~TClientSocketPlus() override;
  TClientWinSocket* Socket() const { return socket_.get(); }

 protected:
  void DoActivate(bool value) override;

 private:
  std::unique_ptr<TClientWinSocket> socket_;
};

class TCustomServerSocketPlus : public TCustomSocketPlus {
 public:
  TCustomServerSocketPlus();
  ~TCustomServerSocketPlus() override;
  TServerWinSocketPlus* Socket() const { return socket_.get(); }

  // Client events by index: read 0, write 1, connect 2, disconnect 3.
  void SetOnClientEvent(int index, TSocketNotifyEvent handler);
  void SetOnClientError(TSocketErrorEvent handler);
  TServerType ServerType() const { return socket_->ServerType(); }
  void SetServerType(TServerType type);

 protected:
  void DoActivate(bool value) override;

 private:
  std::unique_ptr<TServerWinSocketPlus> socket_;
};

class TServerSocketPlus : public TCustomServerSocketPlus {};
