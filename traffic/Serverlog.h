#pragma once
// "server.log", the traffic server's communication log: records without a header, each a
// four-byte magic and a little-endian i32: "VK45" + payload length + the payload of a received
// frame, or "ERRR" + the socket error code of a client connection.
//
// The log is capped: a record that would take it past the limit first moves the full log aside
// to "server.log.old" (replacing the one before) and starts the log anew, so one peer sending
// junk cannot fill the disk. When the full log cannot be moved aside, it is kept as it is and
// takes no more records; the failure is told once (TakeCutFailure).
#include <cstdint>
#include <filesystem>
#include <string>

class ServerLog {
 public:
  ServerLog() = default;
  ~ServerLog() { Close(); }
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Creates the log anew (an existing file is emptied). False with the reason when it cannot.
  bool Create(const std::filesystem::path& file, std::string* error = nullptr);
  // "server.log" in the simulator's root.
  bool CreateInRoot(std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // One packet record. A login's password (the text after its first comma) is written as '*'
  // of the same length. False when the record could not be written.
  bool WritePacket(const uint8_t* payload, int length);
  bool WriteError(int32_t code);

  static constexpr uint64_t kDefaultLimit = 64ull << 20;
  void SetLimit(uint64_t bytes) { limit_ = bytes; }
  uint64_t Limit() const { return limit_; }
  // The older file kept beside the log.
  static std::filesystem::path OlderFile(const std::filesystem::path& file);
  // True once after the log was cut (for the server's message list); clears the flag.
  bool TakeCutNotice();
  // Once after a cut failed: the reason ("server.log.old: <why>"); empty otherwise. Clears it.
  std::string TakeCutFailure();

 private:
  bool WriteRecord(const char magic[4], int32_t value, const uint8_t* payload, int length);
  bool CutIfFull(size_t recordBytes);
  int fd_ = -1;
  std::filesystem::path file_;
  uint64_t size_ = 0, limit_ = kDefaultLimit;
  bool cut_ = false;
  bool full_ = false;  // at its limit and could not be cut: records are refused
  std::string cutFailure_;
};
