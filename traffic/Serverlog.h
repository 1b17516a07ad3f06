#pragma once
// "server.log", the traffic server's communication log: records without a header, each a
// four-byte magic and a little-endian i32: "VK45" + payload length + the payload of a received
// frame, or "ERRR" + the socket error code of a client connection.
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

 private:
  bool WriteRecord(const char magic[4], int32_t value, const uint8_t* payload, int length);
  int fd_ = -1;
};
