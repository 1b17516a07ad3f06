/*
 * Provides event-driven TCP client and server sockets on top of Qt, with Windows socket error
 * codes and byte-count results. Qt's signals reach a connection object, which turns them into
 * events; an accepted connection hands its events to the server's client handlers, while a
 * component takes those of its own socket and keeps its active flag in step. Handlers may close or
 * delete the very object that called them, so code that goes on after such a call first takes a
 * weak token and checks it afterwards. Sends made inside a read event are gathered and go out when
 * it ends. Signals, retries and delayed deletion need a running Qt event loop.
 */
#include "traffic/Scktplus.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <utility>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"

namespace {

// One handler per thread: a handler set in one thread isn't seen by sockets that raise errors in
// another.
thread_local TSocketErrorProc errorProc;
// Atomic, so sockets created in different threads still get different serial numbers.
std::atomic<uint64_t> nextSerial{1};

// How long a closed connection may still spend handing its queued bytes to a slow peer.
constexpr int kLingerMs = 10000;
// How soon accepting is tried again after an accept failed.
constexpr int kAcceptRetryMs = 250;

constexpr auto kAlreadyOpen = "Gniazdo sieciowe jest już otwarte"_cp;
constexpr auto kListenOnOpen = "Nie można nasłuchiwać na otwartym gnieździe sieciowym"_cp;
constexpr auto kNoAddress = "Nie podano adresu"_cp;
constexpr auto kChangeWhileActive = "Nie można zmienić tej wartości, gdy gniazdo sieciowe jest aktywne"_cp;
constexpr auto kBadPort = "Niewłaściwy numer portu"_cp;
constexpr auto kNoThreadServer = "Serwer obsługujący połączenia w wątkach nie jest dostępny"_cp;

// Code 0 makes RaiseSocketError show the message instead of calling the thread's error handler.
void RaiseFixed(std::string_view message) { RaiseSocketError({std::string(message), 0, ""}); }

// "Windows socket error: <text> (<code>), on API '<operation>'" of the original, in Polish.
ESocketError CallError(const QString& text, int code, std::string_view operation) {
  std::string message = std::string("Błąd gniazda sieciowego: "_cp) + plat::Cp1250FromQString(text) + " (" +
                        std::to_string(code) + "), wywołanie '"_cp.data() + std::string(operation) + "'";
  return {message, code, std::string(operation)};
}

ESocketError AsyncError(int code) {
  return {std::string("Asynchroniczny błąd gniazda sieciowego "_cp) + std::to_string(code), code, ""};
}

// The Windows-socket code of a Qt socket error. An orderly close by the peer is no error and
// never reaches this; a reset is told apart by the caller.
int WinSockCode(QAbstractSocket::SocketError error, bool connecting) {
  // The same Qt error can give two codes: NetworkError means an unreachable host while connecting,
  // but an aborted connection later. Errors without a case of their own are split the same way.
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return wsa::kConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
      return wsa::kConnectionReset;
    case QAbstractSocket::HostNotFoundError:
      return wsa::kHostNotFound;
    case QAbstractSocket::SocketAccessError:
      return wsa::kAccess;
    case QAbstractSocket::SocketResourceError:
      return wsa::kNoBufferSpace;
    case QAbstractSocket::SocketTimeoutError:
      return wsa::kTimedOut;
    case QAbstractSocket::AddressInUseError:
      return wsa::kAddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return wsa::kAddressNotAvailable;
    case QAbstractSocket::NetworkError:
      return connecting ? wsa::kHostUnreachable : wsa::kConnectionAborted;
    default:
      return connecting ? wsa::kNetworkDown : wsa::kConnectionAborted;
  }
}

// Dotted quad of an IPv4 address, also when Qt gives it IPv4-mapped.
std::string Dotted(const QHostAddress& address) {
  bool ok = false;
  const quint32 v4 = address.toIPv4Address(&ok);
  if (ok) return QHostAddress(v4).toString().toStdString();
  return address.isNull() ? std::string() : address.toString().toStdString();
}

// The IPv4 address of a host name, else of a dotted address; false when neither gives one.
bool ResolveAddress(std::string_view host, std::string_view address, QHostAddress& out) {
  // A host name takes precedence: when it doesn't resolve, the address isn't tried. The lookup
  // blocks the calling thread until it ends.
  if (!host.empty()) {
    const QHostInfo info =
        QHostInfo::fromName(QString::fromLatin1(host.data(), static_cast<int>(host.size())));
    for (const QHostAddress& a : info.addresses())
      if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        out = a;
        return true;
      }
    return false;
  }
  if (!address.empty()) {
    QHostAddress a;
    // The text is only parsed here, without a lookup, and an IPv6 address is refused.
    if (!a.setAddress(QString::fromLatin1(address.data(), static_cast<int>(address.size()))) ||
        a.protocol() != QAbstractSocket::IPv4Protocol)
      return false;
    out = a;
    return true;
  }
  return false;
}

}  // namespace

// Listening socket whose accepted descriptors go straight to the server object.
class ServerListener : public QTcpServer {
 public:
  explicit ServerListener(TServerWinSocketPlus* owner) : owner_(owner) {}

 protected:
  // Overriding this keeps Qt from making a socket of its own for the descriptor, so Accept must
  // wrap it or close it.
  void incomingConnection(qintptr descriptor) override { owner_->Accept(descriptor); }

 private:
  TServerWinSocketPlus* owner_;
};

// Returns the handler it replaces, so a caller can put that one back later.
TSocketErrorProc SetErrorProc(TSocketErrorProc proc) { return std::exchange(errorProc, std::move(proc)); }

void RaiseSocketError(const ESocketError& error) {
  // A nonzero code goes to the thread's handler, if one is set, and then no message is shown. The
  // handler is copied because it may call SetErrorProc while it runs.
  if (error.code != 0 && errorProc) {
    TSocketErrorProc proc = errorProc;
    proc(error.code);
    return;
  }
  plat::ShowMessage(error.message, "Varnolet", plat::AskIcon::Error);
}

// ---- TCustomWinSocketPlus ----

TCustomWinSocketPlus::TCustomWinSocketPlus()
    : guard_(new QObject), alive_(std::make_shared<char>(0)), serial_(nextSerial++) {}

// The callbacks go first, so that releasing the socket can't call into an owner that is itself
// being destroyed.
TCustomWinSocketPlus::~TCustomWinSocketPlus() {
  Silence();
  ReleaseSocket();
  // The guard may be the receiver of the signal being delivered right now.
  guard_->deleteLater();
}

void TCustomWinSocketPlus::Silence() {
  onEvent_ = nullptr;
  onError_ = nullptr;
}

void TCustomWinSocketPlus::Event(TSocketEventPlus event) {
  if (!onEvent_) return;
  TSocketEventCallback handler = onEvent_;  // the handler may replace the callback
  handler(this, event);
}

// The handler gets the code by reference and may change it. What it leaves is returned: callers
// take 0 as dealt with and raise anything else. Without a handler the code comes back unchanged.
int TCustomWinSocketPlus::Error(TErrorEventPlus kind, int code) {
  if (onError_) {
    TSocketErrorEvent handler = onError_;
    handler(this, kind, code);
  }
  return code;
}

// Ties a new socket to this object. The signals are connected with guard_ as their context, which
// lets ReleaseSocket cut them off in one call.
void TCustomWinSocketPlus::Wire(QTcpSocket* socket) {
  socket_ = socket;
  // Once Qt holds this many unread bytes it stops reading, the rest stays in the system and TCP
  // slows the peer down. MoreWaiting therefore has to ask the system as well.
  socket->setReadBufferSize(kReadCap);
  // Frames are a few bytes each and answered one by one: none waits for the one before it.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  QObject::connect(socket, &QTcpSocket::connected, guard_, [this] { Connect(); });
  QObject::connect(socket, &QTcpSocket::readyRead, guard_, [this] { Read(); });
  QObject::connect(socket, &QTcpSocket::bytesWritten, guard_, [this] { Write(); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, guard_,
                   [this](QAbstractSocket::SocketError e) { QtError(static_cast<int>(e)); });
  QObject::connect(socket, &QTcpSocket::disconnected, guard_, [this] { Close(); });
}

// For a socket that is already connected and so won't emit `connected`. It records the same
// details as Connect but raises no event; Accept does that once the object is complete. spareFd
// belongs to this object from here on.
void TCustomWinSocketPlus::Attach(QTcpSocket* socket, int spareFd) {
  Wire(socket);
  spareFd_ = spareFd;
  remoteAddress_ = Dotted(socket->peerAddress());
  remotePort_ = socket->peerPort();
  connected_ = true;
}

void TCustomWinSocketPlus::Connect() {
  if (!socket_) return;
  const qintptr fd = socket_->socketDescriptor();
  // A second descriptor for the same connection, through which PeerReset can ask for the TCP state
  // whatever Qt has done with its own. If duplicating fails, the value is negative and PeerReset
  // answers false.
  spareFd_ = fd >= 0 ? ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0) : -1;
  // Kept as copies, so that the remote address and port don't depend on the state of the Qt socket
  // when the disconnect handler asks for them.
  remoteAddress_ = Dotted(socket_->peerAddress());
  remotePort_ = socket_->peerPort();
  connected_ = true;
  Event(seConnect);
}

void TCustomWinSocketPlus::Read() {
  const std::weak_ptr<char> token = alive_;
  // While this is set, SendBuf only collects. The handler may delete this object, hence the token
  // check before the flag is touched again. If it merely closes the connection, the two calls at
  // the end find nothing to do.
  inRead_ = true;
  Event(seRead);
  if (!Alive(token)) return;
  inRead_ = false;
  FlushBatch();
  Write();  // a send refused meanwhile may fit now that the system took the answers
}

void TCustomWinSocketPlus::Write() {
  // seWrite comes only after a refused send and once Qt's buffer is empty, not after each write.
  if (!writeRefused_ || !socket_ || socket_->bytesToWrite() > 0) return;
  // Cleared before the event, because the handler may send again and be refused again, which has
  // to set it anew.
  writeRefused_ = false;
  Event(seWrite);
}

// Tells a reset from an orderly close by the TCP state of the spare descriptor. Where the state
// can't be read it answers false, and QtError then treats the end as orderly.
bool TCustomWinSocketPlus::PeerReset() const {
#ifdef __linux__
  if (spareFd_ < 0) return false;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(spareFd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
  // After an orderly close the peer's end waits for ours (CLOSE_WAIT); a reset ends it at once.
  return info.tcpi_state == TCP_CLOSE;
#else
  return false;
#endif
}

void TCustomWinSocketPlus::QtError(int qtError) {
  // Errors that arrive while the connection is being closed are dropped; the close already under
  // way ends it.
  if (!socket_ || closing_) return;
  const auto error = static_cast<QAbstractSocket::SocketError>(qtError);
  const std::weak_ptr<char> token = alive_;
  if (error == QAbstractSocket::RemoteHostClosedError && !PeerReset()) {
    Close();  // an orderly close
    return;
  }
  // Taken before the handler runs, since the handler may close the connection and so change
  // connected_.
  const bool connecting = !connected_;
  const int code = error == QAbstractSocket::RemoteHostClosedError ? wsa::kConnectionReset
                                                                   : WinSockCode(error, connecting);
  const int left = Error(connecting ? eeConnect : eeDisconnect, code);
  if (!Alive(token)) return;
  // Raising runs a foreign handler or shows a message, so the object may be gone afterwards and
  // the token is checked once more.
  if (left != 0) RaiseSocketError(AsyncError(left));
  // The connection is over whatever the handler did with the code: closing it tells its owner,
  // so that a reset client does not keep its place.
  if (Alive(token)) Close();
}

void TCustomWinSocketPlus::Close() {
  if (!socket_ || closing_) return;
  // A handler that calls Close during seDisconnect returns at the check above instead of raising
  // the event twice.
  closing_ = true;
  const std::weak_ptr<char> token = alive_;
  // connected_ stays true during the event, so the handler can still read waiting bytes and the
  // remote address. An attempt that never connected ends without this event.
  if (connected_) Event(seDisconnect);
  if (!Alive(token)) return;
  ReleaseSocket();
  closing_ = false;
}

// Ends the connection without raising events and leaves the object ready for another Wire. It also
// works when there is no socket, which the destructor relies on.
void TCustomWinSocketPlus::ReleaseSocket() {
  // Has to come before socket_ is cleared: FlushBatch throws the gathered bytes away when there is
  // no socket.
  FlushBatch();
  inRead_ = false;
  connected_ = false;
  writeRefused_ = false;
  // The spare descriptor would keep the TCP connection open after Qt closed its own, and the peer
  // wouldn't see the end.
  if (spareFd_ >= 0) {
    ::close(spareFd_);
    spareFd_ = -1;
  }
  QTcpSocket* s = std::exchange(socket_, nullptr);
  if (!s) return;
  // Must precede the abort or disconnect below, whose signals would otherwise come back into
  // Close.
  QObject::disconnect(s, nullptr, guard_, nullptr);
  // With bytes still queued, the Qt socket outlives this object: it deletes itself when
  // disconnected, or is aborted after kLingerMs. The callbacks hold only `s`, and the timer has
  // `s` as its context, so it goes away with the socket.
  if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0) {
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    QTimer::singleShot(kLingerMs, s, [s] {
      s->abort();
      s->deleteLater();
    });
    s->disconnectFromHost();
  } else {
    s->abort();
    s->deleteLater();
  }
}

// Deletes this object from the application's event loop, after the current handlers have returned.
// The token covers the case that someone deletes it sooner: the queued call then does nothing.
void TCustomWinSocketPlus::DeferFree() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  const std::weak_ptr<char> token = alive_;
  QMetaObject::invokeMethod(
      app,
      [this, token] {
        if (!token.expired()) delete this;
      },
      Qt::QueuedConnection);
}

// Takes a buffer whole or not at all. It returns count when accepted, -1 when too much is queued,
// which seWrite follows once there is room, and 0 when there is no connection, nothing to send or
// the write failed.
int TCustomWinSocketPlus::SendBuf(const void* buffer, int count) {
  if (!socket_ || !connected_ || count <= 0) return 0;
  const qint64 pending = socket_->bytesToWrite() + static_cast<qint64>(batch_.size());
  // With nothing pending, a buffer larger than kSendCap is still taken; otherwise it could never
  // be sent.
  if (pending > 0 && pending + count > kSendCap) {
    writeRefused_ = true;
    return -1;
  }
  const char* bytes = static_cast<const char*>(buffer);
  // Here count means accepted, not sent. The batch is part of `pending` above, so the cap holds
  // for it too.
  if (inRead_) {
    // Answers given while a read is handled leave together when it ends.
    batch_.append(bytes, static_cast<size_t>(count));
    return count;
  }
  return Put(bytes, count) ? count : 0;
}

// The caller must make sure that socket_ is set.
bool TCustomWinSocketPlus::Put(const char* bytes, int64_t count) {
  qint64 sent = 0;
  // Going around Qt's buffer is allowed only while it is empty, or new bytes would overtake the
  // older ones in it.
  if (socket_->bytesToWrite() == 0) {
    // Straight to the system, as a socket send is; Qt's buffer takes only what the system
    // cannot take now, and so keeps the bytes in order.
    const ssize_t n = ::send(static_cast<int>(socket_->socketDescriptor()), bytes, static_cast<size_t>(count),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) sent = n;
  }
  // If the system took 60 of 100 bytes, Qt gets the other 40. If the send failed, `sent` is 0 and
  // Qt gets the whole buffer.
  return sent == count || socket_->write(bytes + sent, count - sent) == count - sent;
}

void TCustomWinSocketPlus::FlushBatch() {
  if (batch_.empty()) return;
  if (socket_) Put(batch_.data(), static_cast<int64_t>(batch_.size()));
  batch_.clear();
}

// Counts what Qt has already read, not what still waits in the system, and caps it to fit an int.
int TCustomWinSocketPlus::ReceiveLength() {
  if (!socket_ || !connected_) return 0;
  return static_cast<int>(std::min<qint64>(socket_->bytesAvailable(), INT32_MAX));
}

bool TCustomWinSocketPlus::MoreWaiting() {
  if (ReceiveLength() > 0) return true;
  if (!socket_ || !connected_ || socket_->socketDescriptor() < 0) return false;
  // Qt's buffer is empty, but bytes may have reached the system that Qt hasn't fetched yet.
  int inSystem = 0;
  return ::ioctl(static_cast<int>(socket_->socketDescriptor()), FIONREAD, &inSystem) == 0 && inSystem > 0;
}

int TCustomWinSocketPlus::ReceiveBuf(void* buffer, int count) {
  // A count of -1 is a question: it returns how many bytes are waiting and reads none.
  if (count == -1) return ReceiveLength();
  if (!socket_ || !connected_ || count <= 0) return 0;
  // Asks for no more than is waiting, so a short answer is normal and 0 covers both no data and no
  // connection.
  const int waiting = ReceiveLength();
  if (waiting < count) count = waiting;
  if (count == 0) return 0;
  const qint64 n = socket_->read(static_cast<char*>(buffer), count);
  return n > 0 ? static_cast<int>(n) : 0;
}

std::string TCustomWinSocketPlus::ReceiveText() {
  std::string text(static_cast<size_t>(ReceiveLength()), '\0');
  // The string is made as long as the waiting bytes, then cut to the number really read.
  text.resize(static_cast<size_t>(ReceiveBuf(text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string TCustomWinSocketPlus::GetLocalAddress() const {
  return socket_ ? Dotted(socket_->localAddress()) : std::string();
}

int TCustomWinSocketPlus::GetLocalPort() const { return socket_ ? socket_->localPort() : -1; }

std::string TCustomWinSocketPlus::GetLocalHost() const { return QHostInfo::localHostName().toStdString(); }

std::string TCustomWinSocketPlus::GetRemoteAddress() const {
  // The saved address holds through seDisconnect, since ReleaseSocket clears connected_ only after
  // that event.
  return connected_ ? remoteAddress_ : std::string();
}

int TCustomWinSocketPlus::GetRemotePort() const { return connected_ ? remotePort_ : 0; }

// ---- TClientWinSocket ----

bool TClientWinSocket::Open(std::string_view host, std::string_view address, int port) {
  // socket_ is set from the start of an attempt, so a second Open is refused even before the first
  // has connected.
  if (socket_) {
    RaiseFixed(kAlreadyOpen);
    return false;
  }
  QHostAddress target;
  if (!ResolveAddress(host, address, target)) {
    RaiseFixed(kNoAddress);
    return false;
  }
  // Port 0 is refused here, unlike in Listen, where it lets the system choose a free port.
  if (port <= 0 || port > 65535) {
    RaiseFixed(kBadPort);
    return false;
  }
  Wire(new QTcpSocket);
  // Only starts connecting. True means the attempt is under way; the outcome comes later as
  // seConnect or as an eeConnect error.
  socket_->connectToHost(target, static_cast<quint16>(port));
  return true;
}

// ---- TServerClientWinSocketPlus ----

TServerClientWinSocketPlus::TServerClientWinSocketPlus(TServerWinSocketPlus* server, QTcpSocket* socket,
                                                       int spareFd)
    : server_(server) {
  // The server's list owns the connection: Disconnect deletes those still in it. The handlers
  // below hold the plain server pointer, so a connection mustn't raise events after its server is
  // gone.
  server->connections_.push_back(this);
  SetOnEvent([server](TCustomWinSocketPlus* s, TSocketEventPlus e) { server->ClientEvent(s, e); });
  SetOnError(
      [server](TCustomWinSocketPlus* s, TErrorEventPlus k, int& code) { server->ClientError(s, k, code); });
  Attach(socket, spareFd);
}

TServerClientWinSocketPlus::~TServerClientWinSocketPlus() {
  Silence();
  // Null when the server's Disconnect is deleting its connections; it has already emptied the
  // list, so there is nothing to remove.
  if (!server_) return;
  auto& list = server_->connections_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == this) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

// ---- TServerWinSocketPlus ----

TServerWinSocketPlus::TServerWinSocketPlus() = default;

TServerWinSocketPlus::~TServerWinSocketPlus() {
  Silence();
  Disconnect();
}

bool TServerWinSocketPlus::Listening() const { return listener_ && listener_->isListening(); }

bool TServerWinSocketPlus::Listen(std::string_view host, std::string_view address, int port) {
  if (Listening()) {
    RaiseFixed(kListenOnOpen);
    return false;
  }
  if (port < 0 || port > 65535) {
    RaiseFixed(kBadPort);
    return false;
  }
  // With neither host nor address given, the server listens on all IPv4 interfaces.
  QHostAddress bindTo(QHostAddress::AnyIPv4);
  if ((!host.empty() || !address.empty()) && !ResolveAddress(host, address, bindTo)) {
    RaiseSocketError(CallError(QStringLiteral("no such address"),
                               host.empty() ? wsa::kAddressNotAvailable : wsa::kHostNotFound, "bind"));
    return false;
  }
  // Held in a local until listening succeeds, so a failure leaves listener_ unchanged.
  auto listener = std::make_unique<ServerListener>(this);
  Watch(listener.get());
  if (!listener->listen(bindTo, static_cast<quint16>(port))) {
    RaiseSocketError(CallError(listener->errorString(), WinSockCode(listener->serverError(), false), "bind"));
    return false;
  }
  if (listener_) listener_.release()->deleteLater();
  listener_ = std::move(listener);
  // Raised before Listen returns, so a component is already active when its activating call ends.
  Event(seListen);
  return true;
}

void TServerWinSocketPlus::Disconnect() {
  // Connections end without events; each leaves the list.
  std::vector<TServerClientWinSocketPlus*> list = std::move(connections_);
  // The list was moved out first, so the deletions below can't change what the loop walks over. A
  // moved-from vector has no promised content, hence the clear.
  connections_.clear();
  for (TServerClientWinSocketPlus* c : list) {
    c->server_ = nullptr;
    delete c;
  }
  if (listener_) {
    listener_->close();
    // This may run inside the listener's own accept call.
    listener_.release()->deleteLater();
  }
}

TCustomWinSocketPlus* TServerWinSocketPlus::GetConnections(int index) const {
  // An index past the end gives null. Indexes move down when an earlier connection leaves, so they
  // shouldn't be kept.
  if (index < 0 || index >= static_cast<int>(connections_.size())) return nullptr;
  return connections_[static_cast<size_t>(index)];
}

void TServerWinSocketPlus::SetServerType(TServerType type) {
  if (type == stThreadBlocking) {
    RaiseFixed(kNoThreadServer);
    return;
  }
  serverType_ = type;
}

std::string TServerWinSocketPlus::GetLocalAddress() const {
  return Listening() ? Dotted(listener_->serverAddress()) : std::string();
}

int TServerWinSocketPlus::GetLocalPort() const { return Listening() ? listener_->serverPort() : -1; }

void TServerWinSocketPlus::Accept(intptr_t descriptor) {
  const std::weak_ptr<char> token = alive_;
  auto* socket = new QTcpSocket;
  // When Qt refuses the descriptor, it is still ours and has to be closed here.
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    ::close(static_cast<int>(descriptor));
    const int left = Error(eeAccept, wsa::kNoBufferSpace);
    if (left != 0 && Alive(token)) RaiseSocketError(AsyncError(left));
    return;
  }
  // A success ends the run of failures, so the next one is reported again.
  acceptFailing_ = false;
  const int spare = ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
  // The constructor puts the connection into the server's list, which is why no other owner
  // appears here.
  auto* connection = new TServerClientWinSocketPlus(this, socket, spare);
  // The connect event fires while the connection is being created, before the server's accept.
  connection->Event(seConnect);
  if (Alive(token)) Event(seAccept);
}

void TServerWinSocketPlus::AcceptFailed(int qtError) {
  // Qt stops accepting after such an error (no free descriptor, say) and its listening socket
  // keeps reporting it from then on; a fresh one takes over the same listening descriptor a
  // little later. A run of failures is reported once.
  const std::weak_ptr<char> token = alive_;
  // Set before anything is reported, since the error handler may delete the server. guard_ is
  // deleted with a delay and can briefly outlive the server, so the timer also checks the token.
  QTimer::singleShot(kAcceptRetryMs, guard_, [this, token] {
    if (Alive(token)) RenewListener();
  });
  if (acceptFailing_) return;
  acceptFailing_ = true;
  const int left = Error(eeAccept, WinSockCode(static_cast<QAbstractSocket::SocketError>(qtError), false));
  if (left != 0 && Alive(token)) RaiseSocketError(AsyncError(left));
}

void TServerWinSocketPlus::RenewListener() {
  // The server may have been disconnected while the timer ran, and then it must not start
  // listening again.
  if (!Listening()) return;
  // Duplicated before the old listener closes, so the system's listening socket stays open
  // throughout and connections waiting in its queue aren't lost.
  const int fd = ::fcntl(static_cast<int>(listener_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  auto fresh = std::make_unique<ServerListener>(this);
  if (fd < 0 || !fresh->setSocketDescriptor(fd)) {
    // A refused duplicate still belongs to this method.
    if (fd >= 0) ::close(fd);
    AcceptFailed(QAbstractSocket::SocketResourceError);  // tried again later
    return;
  }
  Watch(fresh.get());
  listener_->close();
  listener_.release()->deleteLater();
  listener_ = std::move(fresh);
}

void TServerWinSocketPlus::Watch(QTcpServer* listener) {
  QObject::connect(listener, &QTcpServer::acceptError, guard_,
                   [this](QAbstractSocket::SocketError e) { AcceptFailed(static_cast<int>(e)); });
}

void TServerWinSocketPlus::ClientEvent(TCustomWinSocketPlus* socket, TSocketEventPlus event) {
  // Runs a copy, because the handler may replace the very callback it was called through.
  auto fire = [socket](const TSocketNotifyEvent& handler) {
    if (!handler) return;
    TSocketNotifyEvent copy = handler;
    copy(socket);
  };
  switch (event) {
    case seConnect:
      fire(OnClientConnect);
      break;
    case seDisconnect: {
      // This token is the server's. If the handler deleted the server, its connections went with
      // it and `socket` must not be touched. Otherwise deletion is deferred, because the
      // connection's Close is still running and has yet to release its socket.
      const std::weak_ptr<char> token = alive_;
      fire(OnClientDisconnect);
      // A handler may still use the connection while handling its disconnection.
      if (Alive(token)) socket->DeferFree();
      break;
    }
    case seWrite:
      fire(OnClientWrite);
      break;
    case seRead:
      fire(OnClientRead);
      break;
    default:
      break;
  }
}

void TServerWinSocketPlus::ClientError(TCustomWinSocketPlus* socket, TErrorEventPlus kind, int& code) {
  // Without a handler the code stays as it is, so the connection's QtError raises it.
  if (!OnClientError) return;
  TSocketErrorEvent handler = OnClientError;
  handler(socket, kind, code);
}

// ---- components ----

void TAbstractSocket::SetActive(bool value) {
  // active_ isn't set here when switching on: DoEvent sets it when seConnect or seListen arrives,
  // so a failed start leaves it false.
  if (value != active_) DoActivate(value);
}

// Shared check of the setters: while active it raises the error and the old value stays.
bool TAbstractSocket::CanChange() {
  if (!active_) return true;
  RaiseFixed(kChangeWhileActive);
  return false;
}

void TAbstractSocket::SetHost(std::string_view host) {
  if (CanChange()) host_ = host;
}

void TAbstractSocket::SetAddress(std::string_view address) {
  if (CanChange()) address_ = address;
}

void TAbstractSocket::SetPort(int port) {
  if (CanChange()) port_ = port;
}

void TCustomSocketPlus::DoEvent(TCustomWinSocketPlus* socket, TSocketEventPlus event) {
  // Picks the handler and updates active_ before calling it, so a handler sees the new state.
  // Accept, read and write leave the flag alone.
  const TSocketNotifyEvent* handler = nullptr;
  switch (event) {
    case seConnect:
      active_ = true;
      handler = &OnConnect;
      break;
    case seListen:
      active_ = true;
      handler = &OnListen;
      break;
    case seDisconnect:
      active_ = false;
      handler = &OnDisconnect;
      break;
    case seAccept:
      handler = &OnAccept;
      break;
    case seRead:
      handler = &OnRead;
      break;
    case seWrite:
      handler = &OnWrite;
      break;
    default:
      return;
  }
  if (*handler) {
    // The copy keeps the handler alive if it is replaced during the call, and no member is used
    // after it returns.
    TSocketNotifyEvent copy = *handler;
    copy(socket);
  }
}

void TCustomSocketPlus::DoError(TCustomWinSocketPlus* socket, TErrorEventPlus kind, int& code) {
  if (!OnError) return;
  TSocketErrorEvent copy = OnError;
  copy(socket, kind, code);
}

TClientSocketPlus::TClientSocketPlus() : socket_(std::make_unique<TClientWinSocket>()) {
  // Both callbacks hold `this`, so the component must keep its place in memory for as long as the
  // socket exists.
  socket_->SetOnEvent([this](TCustomWinSocketPlus* s, TSocketEventPlus e) { DoEvent(s, e); });
  socket_->SetOnError([this](TCustomWinSocketPlus* s, TErrorEventPlus k, int& code) { DoError(s, k, code); });
}

TClientSocketPlus::~TClientSocketPlus() = default;

void TClientSocketPlus::DoActivate(bool value) {
  if (value) {
    // The result can be ignored: Open has already raised its error.
    socket_->Open(host_, address_, port_);
  } else {
    socket_->Close();
    // Close raises seDisconnect only for an established connection, so the flag is also cleared
    // here.
    active_ = false;
  }
}

TCustomServerSocketPlus::TCustomServerSocketPlus() : socket_(std::make_unique<TServerWinSocketPlus>()) {
  // These get the listening socket's own events. Those of accepted connections go through the
  // handlers set by SetOnClientEvent.
  socket_->SetOnEvent([this](TCustomWinSocketPlus* s, TSocketEventPlus e) { DoEvent(s, e); });
  socket_->SetOnError([this](TCustomWinSocketPlus* s, TErrorEventPlus k, int& code) { DoError(s, k, code); });
}

TCustomServerSocketPlus::~TCustomServerSocketPlus() = default;

// Stores the handler in the server socket, where ClientEvent looks it up at each event, so a
// change also applies to connections already open.
void TCustomServerSocketPlus::SetOnClientEvent(int index, TSocketNotifyEvent handler) {
  switch (index) {
    case ciRead:
      socket_->OnClientRead = std::move(handler);
      break;
    case ciWrite:
      socket_->OnClientWrite = std::move(handler);
      break;
    case ciConnect:
      socket_->OnClientConnect = std::move(handler);
      break;
    case ciDisconnect:
      socket_->OnClientDisconnect = std::move(handler);
      break;
    default:
      break;
  }
}

void TCustomServerSocketPlus::SetOnClientError(TSocketErrorEvent handler) {
  socket_->OnClientError = std::move(handler);
}

void TCustomServerSocketPlus::SetServerType(TServerType type) {
  // The type can be changed only while the server is inactive.
  if (CanChange()) socket_->SetServerType(type);
}

void TCustomServerSocketPlus::DoActivate(bool value) {
  if (value) {
    socket_->Listen(host_, address_, port_);
  } else {
    socket_->Disconnect();
    // The server's Disconnect raises no event, so nothing else would clear the flag.
    active_ = false;
  }
}
