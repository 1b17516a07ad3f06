#pragma once
// Whole-file reads and atomic replacing writes. A write that replaces a file goes through a
// temporary file in the same folder and a rename: a failed write leaves the old file untouched
// and is reported to the caller, never announced as saved.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace plat {

// Reads a whole file. False (with a reason in `error`) when it cannot be opened or read, or
// when it is larger than `maxBytes`. Only a plain file is read: a folder, a FIFO, a socket or a
// device in its place is refused with a reason (never waited on).
bool ReadWholeFile(const std::filesystem::path& file, std::string& out, std::string* error = nullptr,
                   uint64_t maxBytes = UINT64_MAX);

// Replaces `file` with `bytes` atomically. A read-only file is kept and the write refused; a
// symbolic link is written through to its target, unless the file lies in the simulator's root and
// the way to it leads out of the root: the kernel refuses that write (platform/Checkedfs.h);
// owner, group and permissions are kept.
// Failures are told in Polish, naming the file (and the folder when it refuses new files).
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

// Streaming form of the same: write in pieces, then Commit(). Destroying it uncommitted removes
// the temporary file and leaves the old one. The temporary file has the program's own name
// (platform/Owntemp.h), held while it is written; temporaries of the same file that a stopped
// writer left are removed when the file is written next.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path file);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool Write(const void* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Writes out what is buffered, so that the file read through Descriptor() holds all written.
  bool WriteOut() { return !failed_ && fd_ >= 0 && Flush(); }
  // The temporary file being written (-1 once committed or failed to open): what was written may
  // be read through it, by it and not by a name that anyone could swap meanwhile.
  int Descriptor() const { return fd_; }
  // Takes the run bits off the file being written, whatever the file it replaces had: what came
  // from elsewhere (a download) is never run.
  void DropRunBits();
  // Flushes to disk and renames over the target; false when any step (or an earlier Write) failed,
  // or when the temporary name no longer leads to the file written (swapped): that is not moved.
  bool Commit();
  void Abort();
  const std::string& Error() const { return error_; }
  // The code of the failure (plat::IsLinkOut tells a link leading out of the root).
  const std::error_code& ErrorCode() const { return code_; }

 private:
  bool Flush();
  void Fail(std::string text, std::error_code code);
  std::filesystem::path file_, target_;
  // The folder that receives the file, opened through the checked functions (platform/Checkedfs.h):
  // the temporary file is made and renamed relative to it.
  int dirfd_ = -1;
  std::string name_, tempName_;
  std::error_code code_;
  int fd_ = -1;
  int hold_ = -1;  // keeps the temporary file's lock from the close to the rename
  bool failed_ = false;
  std::string error_;
  std::string buffer_;
};

}  // namespace plat
