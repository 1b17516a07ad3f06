/*
 * Plays both neighbours of the relay, a TCP traffic server and a local-socket simulator, and ties
 * them to a RelayCore in a test fixture. Each peer keeps only its newest connection and gathers
 * what arrives on it, while the waiting calls run the event loop until enough is there. The
 * fixture starts the server first, as the relay needs its port, and takes the relay down first.
 */
#include "RelayFixture.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "traffic/Scktplus.h"

namespace relay_test {

EnvSet::EnvSet(const char* name, const std::string& value) : name_(name) {
  // Copies the old value at once, since setenv may invalidate the pointer getenv gave; had_ tells
  // an empty value from an unset one.
  if (const char* v = std::getenv(name)) old_ = v, had_ = true;
  ::setenv(name, value.c_str(), 1);
}

EnvSet::~EnvSet() {
  if (had_)
    ::setenv(name_, old_.c_str(), 1);
  else
    ::unsetenv(name_);
}

// ---- the server

ScriptServer::ScriptServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      if (socket_) socket_->deleteLater();
      socket_ = s;
      ++accepted_;
      inbox.clear();
      QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
        // A replaced socket may still deliver until it is deleted; its bytes must not mix into the
        // new inbox.
        if (s != socket_) return;
        const QByteArray bytes = s->readAll();
        const size_t before = inbox.size();
        inbox.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (!answerKeepAlive) return;
        // The bytes of frames: an empty one is answered with one.
        size_t i = 0;
        while (i < inbox.size()) {
          const size_t length = static_cast<unsigned char>(inbox[i]);
          if (i + 1 + length > inbox.size()) break;
          // The walk restarts at the inbox's beginning because a frame can span reads; before
          // keeps empty frames of earlier reads from being answered twice. With 3 'a' 'b' read,
          // then 'c' 0, the 0 at index 4 is past before = 3 and gets its answer.
          if (length == 0 && i >= before) s->write("\0", 1);
          i += 1 + length;
        }
      });
    }
  });
}

bool ScriptServer::WaitConnection(int count) {
  return loopback::WaitFor([&] { return accepted_ >= count && Connected(); }, 30000);
}

std::vector<std::string> ScriptServer::Frames() const {
  std::vector<std::string> frames;
  size_t i = 0;
  while (i < inbox.size()) {
    const size_t length = static_cast<unsigned char>(inbox[i]);
    // An unfinished last frame is left out: 2 'h' 'i' 0 5 'x' gives "hi" and "".
    if (i + 1 + length > inbox.size()) break;
    frames.push_back(inbox.substr(i + 1, length));
    i += 1 + length;
  }
  return frames;
}

bool ScriptServer::WaitFrames(size_t count) {
  return loopback::WaitFor([&] { return Frames().size() >= count; }, 30000);
}

void ScriptServer::Send(const std::string& bytes) {
  if (!socket_) return;
  socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_->flush();
}

void ScriptServer::Close() {
  if (socket_) socket_->disconnectFromHost();
}

// ---- the simulator

ScriptSimulator::ScriptSimulator(const std::string& windowClass) {
  const QString path = QString::fromStdString(LinkSocketPath(windowClass));
  // A socket file left by a run that crashed would make listen fail.
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(path);
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
      if (socket_) socket_->deleteLater();
      socket_ = s;
    }
  });
}

void ScriptSimulator::SendRaw(const std::string& bytes) {
  loopback::WaitFor([&] { return Connected(); }, 30000);
  if (!socket_) return;
  socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_->flush();
}

void ScriptSimulator::Send(const std::vector<uint8_t>& record, uint32_t dwData) {
  SendRaw(EncodeLinkRecord(dwData, record.data(), static_cast<int>(record.size())));
}

std::vector<std::string> ScriptSimulator::Records() {
  if (socket_) {
    // readAll takes the bytes off the socket, so finished records are kept in records_ and each
    // call returns them all.
    const QByteArray bytes = socket_->readAll();
    size_t at = 0;
    while (at < static_cast<size_t>(bytes.size())) {
      size_t used = 0;
      const auto r = reader_.Next(bytes.constData() + at, static_cast<size_t>(bytes.size()) - at, used);
      at += used;
      if (r == LinkRecordReader::Record) records_.push_back(reader_.record);
      if (r == LinkRecordReader::Damaged) break;
    }
  }
  return records_;
}

bool ScriptSimulator::WaitRecords(size_t count) {
  return loopback::WaitFor([&] { return Records().size() >= count; }, 30000);
}

void ScriptSimulator::Close() {
  if (socket_) socket_->disconnectFromServer();
}

std::vector<uint8_t> SimRecord(int type, const std::string& body, int size) {
  // Takes at least 8 bytes so the header copies fit, then cuts to size below: size 6 leaves "VK45"
  // and two bytes of the type.
  std::vector<uint8_t> r(static_cast<size_t>(std::max(size, 8)), 0);
  std::memcpy(r.data(), "VK45", 4);
  const int32_t t = type;
  std::memcpy(r.data() + 4, &t, 4);
  std::memcpy(r.data() + 8, body.data(), std::min(body.size(), r.size() - 8));
  r.resize(static_cast<size_t>(size));
  return r;
}

std::string Text(const std::string& text) { return std::string(1, char(text.size())) + text + '\0'; }

int RecordType(const std::string& record) {
  if (record.size() < 8) return -1;
  int32_t t;
  std::memcpy(&t, record.data() + 4, 4);
  return t;
}

std::string RecordText(const std::string& record) {
  if (record.size() < 9) return {};
  const size_t n = static_cast<unsigned char>(record[8]);
  return record.substr(9, std::min(n, record.size() - 9));
}

// ---- the fixture

RelayTest::RelayTest() {
  server = std::make_unique<ScriptServer>();
  relay = std::make_unique<RelayCore>();
  relay->port = std::to_string(server->Port());
}

RelayTest::~RelayTest() {
  // The scratch folders and environment are members and still stand here, so late events run
  // before they go.
  relay.reset();
  server.reset();
  loopback::Settle();
}

void RelayTest::LogIn() {
  relay->BuLoginClick();
  // A failed ASSERT leaves only LogIn; the test that called it goes on.
  ASSERT_TRUE(Wait([&] { return relay->connected == 1; }));
  ASSERT_TRUE(server->WaitConnection(1));
}

void RelayTest::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    relay->Timer1Timer();
    loopback::Settle();
  }
}

bool RelayTest::MemoHas(const std::string& line) const {
  return std::find(relay->memo.begin(), relay->memo.end(), line) != relay->memo.end();
}

}  // namespace relay_test
