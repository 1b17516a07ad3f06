#pragma once
// Watches the disk while a program we run writes into a held folder (7-Zip unpacking into its
// staging folder): what the program writes is known only as it is written (an archive may list
// 1,000 bytes and hold 100 MB), so the free space of the folder's disk is read every few
// milliseconds, and the program is stopped when it falls below a floor or when the program has
// taken more than a limit. The program is known by its working folder: a child of this process
// whose current folder is the held folder.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace plat {

// The bytes free for us on the disk of the folder held by `fd` (fstatvfs); nothing when unknown.
std::optional<uint64_t> FreeBytesOf(int fd);

class DiskWatch {
 public:
  enum class Cause { kNone, kFloor, kLimit };
  using FreeSpace = std::function<std::optional<uint64_t>(int folderFd)>;
  // Starts watching the folder `folderFd` (kept open by the caller for the watch's life): stops the
  // program when the free space falls below `floor` or falls by more than `limit` from the start.
  // `freeSpace` reads the free space (FreeBytesOf when empty).
  DiskWatch(int folderFd, uint64_t floor, uint64_t limit, FreeSpace freeSpace = {});
  ~DiskWatch();
  DiskWatch(const DiskWatch&) = delete;
  DiskWatch& operator=(const DiskWatch&) = delete;
  // Ends the watch (the program has ended); what it found stays.
  void Stop();
  Cause Tripped() const { return cause_.load(); }
  // The free space when it stopped the program (or the least seen).
  uint64_t FreeAtStop() const { return freeAtStop_.load(); }
  uint64_t FreeAtStart() const { return freeAtStart_; }

 private:
  void Run();
  int fd_;
  uint64_t floor_, limit_;
  FreeSpace freeSpace_;
  uint64_t freeAtStart_ = 0;
  bool known_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<Cause> cause_{Cause::kNone};
  std::atomic<uint64_t> freeAtStop_{UINT64_MAX};
  std::thread thread_;
};

// Stops (SIGKILL) every child of this process whose current folder is the folder held by `fd`; the
// number stopped.
int StopChildrenWorkingIn(int fd);

}  // namespace plat
