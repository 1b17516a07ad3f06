#pragma once
// The relay between two loopback peers: a scripted traffic server on 127.0.0.1 (a plain
// QTcpServer that answers keep-alives only when told to) and a scripted simulator offering its
// link in a scratch runtime folder. Every wait is bounded.
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "Loopback.h"
#include "support/TestSupport.h"
#include "traffic/Relay.h"
#include "traffic/Simlink.h"

namespace relay_test {

// Sets an environment variable for the object's life.
class EnvSet {
 public:
  EnvSet(const char* name, const std::string& value);
  ~EnvSet();

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A traffic server that speaks only as the test says.
class ScriptServer {
 public:
  ScriptServer();
  int Port() const { return server_.serverPort(); }
  int Accepted() const { return accepted_; }
  bool Connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  // Waits for the relay's next connection.
  bool WaitConnection(int count);
  // Every byte received on the current connection.
  std::string inbox;
  // Frames in the inbox (payloads; "" for an empty frame).
  std::vector<std::string> Frames() const;
  bool WaitFrames(size_t count);
  void Send(const std::string& bytes);
  void Close();
  // Answers every empty frame with one, as the traffic server does.
  bool answerKeepAlive = true;

 private:
  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  int accepted_ = 0;
};

// A simulator offering its link for a window class.
class ScriptSimulator {
 public:
  explicit ScriptSimulator(const std::string& windowClass = "VK45");
  bool Listening() const { return server_.isListening(); }
  bool Connected() const { return socket_ && socket_->state() == QLocalSocket::ConnectedState; }
  // Sends raw bytes over the link, or one record with its header.
  void SendRaw(const std::string& bytes);
  void Send(const std::vector<uint8_t>& record, uint32_t dwData = kRelayMagic);
  // The records received (their bytes), read as they come.
  std::vector<std::string> Records();
  bool WaitRecords(size_t count);
  void Close();

 private:
  QLocalServer server_;
  QLocalSocket* socket_ = nullptr;
  LinkRecordReader reader_;
  std::vector<std::string> records_;
};

// A simulator's record: "VK45", the type, then the body from offset 8 (256 bytes unless told).
std::vector<uint8_t> SimRecord(int type, const std::string& body, int size = 256);
// A text with its length byte and NUL, as records carry it.
std::string Text(const std::string& text);
// The type and text of a record the relay sent.
int RecordType(const std::string& record);
std::string RecordText(const std::string& record);

class RelayTest : public ::testing::Test {
 protected:
  RelayTest();
  ~RelayTest() override;
  // Logs in to the script server and waits for the connection.
  void LogIn();
  // Ticks with the event loop run between them.
  void Tick(int count = 1);
  bool MemoHas(const std::string& line) const;
  bool Wait(const std::function<bool()>& done) { return loopback::WaitFor(done, 30000); }

  testing_support::ScratchDir runtime, config, root;
  EnvSet runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
  EnvSet configEnv{"XDG_CONFIG_HOME", config.path().string()};
  std::unique_ptr<ScriptServer> server;
  std::unique_ptr<RelayCore> relay;
};

}  // namespace relay_test
