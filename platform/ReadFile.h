#pragma once
// The one way a file is opened for reading. The open never blocks and never takes a terminal, and
// the descriptor it opened is judged: only a plain file is read, as only one is written. A folder,
// a FIFO, a socket or a device in the file's place is refused with a reason naming the file, never
// waited on (a FIFO would wait for a writer for ever, a device could be read without end).
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace plat {

// An open plain file, for reading; the descriptor is closed with the object.
class PlainFile {
 public:
  PlainFile() = default;
  ~PlainFile() { Close(); }
  PlainFile(PlainFile&& other) noexcept;
  PlainFile& operator=(PlainFile&& other) noexcept;
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The file's status as the descriptor saw it when opened (size, times).
  const struct stat& Status() const { return status_; }
  uint64_t Size() const { return static_cast<uint64_t>(status_.st_size); }
  // Of a failed open: the system's code (EISDIR for a folder; 0 for a FIFO, a socket or a device),
  // and whether something other than a plain file stood there.
  int Errno() const { return errno_; }
  bool NotPlain() const { return notPlain_; }
  // Hands the descriptor over to the caller, who closes it.
  int Release();
  void Close();

 private:
  friend PlainFile OpenPlainFileForReading(const std::filesystem::path& file, std::string* error);
  int fd_ = -1;
  struct stat status_ {};
  int errno_ = 0;
  bool notPlain_ = false;
};

// Opens `file` for reading, blocking reads as usual once it is known to be a plain file. On a
// failure the object is closed and `error` gets "Nie można otworzyć pliku <file>: <reason>" (the
// open failed) or "Nie można odczytać pliku <file>: <reason>" (not a plain file), in Windows-1250;
// errno is left telling the failure (EISDIR for a folder, ENODEV for a FIFO, socket or device).
PlainFile OpenPlainFileForReading(const std::filesystem::path& file, std::string* error = nullptr);

// Reads from an open file's current offset to its end, at most `maxBytes` (more is an error: "Plik
// jest za duży: <file>"). `file` names it in the reasons.
bool ReadRest(PlainFile& in, const std::filesystem::path& file, std::string& out, std::string* error = nullptr,
              uint64_t maxBytes = UINT64_MAX);

// Reads at most `limit` bytes from the start of a plain file; `size` (when given) gets its whole
// length. A longer file is no error: the caller judges the rest by `size`.
bool ReadFilePrefix(const std::filesystem::path& file, size_t limit, std::string& out, std::string* error = nullptr,
                    uint64_t* size = nullptr);

}  // namespace plat
