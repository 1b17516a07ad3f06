#pragma once
// The link between the relay and a running simulator, in place of the window messages of the
// original: the simulator offers a local (Unix) socket named after its window class in the
// user's runtime folder, and each record goes over it as dwData (u32), cbData (u32) and the
// cbData bytes, both ways, little endian. Only a peer of this user is taken (its credentials are
// checked), a class name is letters, digits, "_" and "-", and a record carries at most 256 bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLocalSocket;
class QObject;

// The bytes of one record's header on the link: dwData and cbData.
constexpr int kLinkHeader = 8;
// The most bytes a record may carry.
constexpr int kLinkMaxRecord = 256;

// A window class name that may name a link: 1..64 letters, digits, "_" or "-".
bool ValidWindowClass(std::string_view name);
// The user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path, else /tmp/runtime-<uid>.
std::string LinkRuntimeFolder();
// Where the simulator of this window class offers its link.
std::string LinkSocketPath(std::string_view windowClass);
// One record as it goes over the link.
std::string EncodeLinkRecord(uint32_t dwData, const uint8_t* data, int size);

// Cuts the link's byte stream into records.
class LinkRecordReader {
 public:
  enum Result { NeedMore, Record, Damaged };
  // Takes bytes from `data` (`size` of them) up to the end of the next record; `used` answers how
  // many. Record: `dwData` and the record's bytes are set. Damaged: cbData passes 256 and the
  // stream cannot be followed any further.
  Result Next(const char* data, size_t size, size_t& used);
  uint32_t dwData = 0;
  std::string record;
  uint32_t badSize = 0;  // the cbData of a damaged header

 private:
  std::string header_;
  uint32_t want_ = 0;
  bool inRecord_ = false;
};

class SimulatorLink {
 public:
  SimulatorLink();
  ~SimulatorLink();
  SimulatorLink(const SimulatorLink&) = delete;
  SimulatorLink& operator=(const SimulatorLink&) = delete;

  // Connects to the simulator that offers this window class, dropping any link before. False
  // with the reason when no simulator offers it, the name is not allowed, or the peer is not
  // this user's process.
  bool Find(const std::string& windowClass, std::string* error);
  void Drop();
  bool Connected() const;
  const std::string& WindowClass() const { return class_; }
  // The simulator's process id (shown where the original showed the window handle); 0 when none.
  long long PeerPid() const { return pid_; }

  // Queues a record to the simulator; false when there is no link or the simulator has not
  // taken the records queued before (more than kWriteCap bytes wait), when it is dropped.
  bool Send(uint32_t dwData, const uint8_t* data, int size);
  // Hands at most `max` waiting records to `sink` (dwData, bytes, cbData); the rest waits in the
  // socket, so that a flood slows its sender. A damaged stream drops the link and sets `error`.
  using Sink = std::function<void(uint32_t dwData, const uint8_t* data, int size)>;
  int Take(int max, const Sink& sink, std::string* error);
  // Told when the simulator closes the link.
  std::function<void()> closed;

  // True while the simulator has not taken most of what was sent: the relay then leaves the
  // server's frames in their socket.
  bool Busy() const;

  // Bytes waiting to go to the simulator at most.
  static constexpr int64_t kWriteCap = 256 * 1024;

 private:
  std::unique_ptr<QObject> guard_;
  QLocalSocket* socket_ = nullptr;
  bool inRecord_ = false;  // a header was read, its record is under way
  uint32_t dwData_ = 0, cbData_ = 0;
  std::string class_;
  long long pid_ = 0;
};
