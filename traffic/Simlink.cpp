/*
 * Carries records between the relay and a simulator process of the same user over a local stream
 * socket. Find turns a window class into a socket path, connects, checks who owns the other end
 * and then sets the process id; after that Send queues encoded records and Take cuts arriving
 * bytes into records for a callback. A header already read is kept between Take calls, because its
 * body may come later, and Drop clears that state with the socket. LinkRecordReader does the same
 * cutting on bytes its caller hands in.
 */
#include "traffic/Simlink.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QObject>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Cp1250Literal.h"

using namespace plat::literals;

namespace {

uint32_t U32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Records the relay keeps unread in its buffer at most: one tick's worth; the rest stays in the
// system's socket buffer, where it stops the sender.
constexpr qint64 kReadBuffer = 256 * (kLinkHeader + kLinkMaxRecord);

}  // namespace

bool ValidWindowClass(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::string LinkRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  return "/tmp/runtime-" + std::to_string(::getuid());
}

std::string LinkSocketPath(std::string_view windowClass) {
  return LinkRuntimeFolder() + "/varnolet-link-" + std::string(windowClass);
}

std::string EncodeLinkRecord(uint32_t dwData, const uint8_t* data, int size) {
  std::string out;
  out.reserve(kLinkHeader + static_cast<size_t>(size));
  PutU32(out, dwData);
  PutU32(out, static_cast<uint32_t>(size));
  out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  return out;
}

// Stops at the end of one record, so the caller skips `used` bytes and calls again with the rest.
// With cbData 5 and chunks of 6 and 10 bytes, the first call takes 6 and needs more; the second
// takes 2 header and 5 body bytes, answers Record with `used` 7 and leaves 3.
LinkRecordReader::Result LinkRecordReader::Next(const char* data, size_t size, size_t& used) {
  used = 0;
  if (!inRecord_) {
    const size_t take = std::min(size, kLinkHeader - header_.size());
    header_.append(data, take);
    used += take;
    if (header_.size() < static_cast<size_t>(kLinkHeader)) return NeedMore;
    dwData = U32(header_.data());
    want_ = U32(header_.data() + 4);
    header_.clear();
    if (want_ > static_cast<uint32_t>(kLinkMaxRecord)) {
      badSize = want_;
      return Damaged;
    }
    inRecord_ = true;
    record.clear();
  }
  const size_t take = std::min(size - used, static_cast<size_t>(want_) - record.size());
  record.append(data + used, take);
  used += take;
  if (record.size() < want_) return NeedMore;
  inRecord_ = false;
  return Record;
}

SimulatorLink::SimulatorLink() : guard_(std::make_unique<QObject>()) {}

SimulatorLink::~SimulatorLink() { Drop(); }

bool SimulatorLink::Connected() const {
  return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

// socket_ is emptied and the signal cut before the abort, so dropping the link here does not call
// `closed`. The object goes by deleteLater because Drop may run inside one of its own signals.
void SimulatorLink::Drop() {
  QLocalSocket* s = std::exchange(socket_, nullptr);
  pid_ = 0;
  class_.clear();
  inRecord_ = false;
  if (!s) return;
  QObject::disconnect(s, nullptr, guard_.get(), nullptr);
  s->abort();
  s->deleteLater();
}

bool SimulatorLink::Find(const std::string& windowClass, std::string* error) {
  Drop();
  // A failure ends in Drop, so a refused peer or a half-made connection leaves socket_ null and no
  // process id. An earlier link is gone by then too.
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    Drop();
    return false;
  };
  if (!ValidWindowClass(windowClass))
    return fail(std::string("Nazwa okna może mieć tylko litery, cyfry, \"_\" i \"-\": "_cp) + windowClass);
  socket_ = new QLocalSocket();
  socket_->setReadBufferSize(kReadBuffer);
  socket_->connectToServer(QString::fromStdString(LinkSocketPath(windowClass)));
  // A local connection is made at once, or after the listener took its queue, a moment later.
  if (socket_->state() == QLocalSocket::ConnectingState) socket_->waitForConnected(200);
  if (socket_->state() != QLocalSocket::ConnectedState)
    return fail(std::string("Nie znaleziono symulatora z oknem "_cp) + windowClass);
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      peer.uid != ::getuid() || peer.pid <= 0)
    return fail(std::string("Symulator z oknem "_cp) + windowClass + std::string(" nie należy do tego użytkownika"_cp));
  pid_ = peer.pid;
  class_ = windowClass;
  // Connected after the last check, and it only tells the owner: socket_ and pid_ stay set until
  // Drop.
  QObject::connect(socket_, &QLocalSocket::disconnected, guard_.get(), [this] {
    if (closed) closed();
  });
  return true;
}

bool SimulatorLink::Busy() const { return socket_ && socket_->bytesToWrite() > kWriteCap / 4; }

bool SimulatorLink::Send(uint32_t dwData, const uint8_t* data, int size) {
  if (!Connected() || size < 0 || size > kLinkMaxRecord) return false;
  // Tested before this record is added, so 262144 waiting bytes still let in one more record of at
  // most 264.
  if (socket_->bytesToWrite() > kWriteCap) return false;
  const std::string bytes = EncodeLinkRecord(dwData, data, size);
  return socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

int SimulatorLink::Take(int max, const Sink& sink, std::string* error) {
  int taken = 0;
  uint8_t record[kLinkMaxRecord];
  while (taken < max && socket_) {
    if (!inRecord_) {
      if (socket_->bytesAvailable() < kLinkHeader) break;
      char header[kLinkHeader];
      if (socket_->read(header, kLinkHeader) != kLinkHeader) break;
      dwData_ = U32(header);
      cbData_ = U32(header + 4);
      if (cbData_ > static_cast<uint32_t>(kLinkMaxRecord)) {
        if (error)
          *error = std::string("Rekord symulatora o długości "_cp) + std::to_string(cbData_) +
                   std::string(" (> 256): połączenie z symulatorem zamknięte"_cp);
        Drop();
        break;
      }
      inRecord_ = true;
    }
    if (socket_->bytesAvailable() < static_cast<qint64>(cbData_)) break;
    if (cbData_ > 0 && socket_->read(reinterpret_cast<char*>(record), cbData_) != static_cast<qint64>(cbData_)) break;
    // Cleared before the sink runs, and the loop tests socket_ again after it, so a sink may call
    // Drop. The sink must copy what it keeps, since `record` is a local buffer reused for the next
    // one.
    inRecord_ = false;
    ++taken;
    if (sink) sink(dwData_, record, static_cast<int>(cbData_));
  }
  return taken;
}
