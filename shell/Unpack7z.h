#pragma once
// Unpacking with the system's 7-Zip, without a batch file or shell: the archive is listed, every
// entry is checked (no absolute path, drive, "..", link or device, after turning '\' into '/'),
// the archive is extracted into a fresh staging folder inside the target, held by a descriptor
// that 7-Zip enters (never named to it), and only then moved into place; a failure of any step
// leaves the target as it was and removes the staging folder. Nothing unpacked keeps a run bit.
// Before anything is written the sizes the listing gives are summed and held against a limit and
// against the free space of the target's disk; while 7-Zip writes, the disk is watched and 7-Zip
// stopped at a floor of free space, as an archive may hold more than it lists.
//
// The moves into place are a transaction: its journal lies in the staging folder (platform/
// Movejournal.h) before the first move, so that a stop at any moment is finished or rolled back by
// the next start or the next unpacking into the same folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Process.h"

struct ArchiveEntry {
  std::string path;  // as 7-Zip lists it (UTF-8)
  bool folder = false;
  bool link = false;     // a symbolic or hard link
  bool special = false;  // a device, pipe or socket
  uint64_t size = 0;     // bytes once unpacked, as the listing gives them
  bool sizeKnown = true;  // false when the listing gives no size (a bzip2 stream)
};

// The entries of a technical listing ("7z l -slt -ba").
std::vector<ArchiveEntry> ParseSevenZipListing(std::string_view listing);

// Why an entry may not be unpacked; empty when it may.
std::string RefusedEntryReason(const ArchiveEntry& entry);

struct UnpackResult {
  bool ok = false;
  std::string error;  // for the user (Windows-1250)
  int files = 0;      // files moved into place
  // "Przywrócono pliki sprzed przerwanego rozpakowania: N" when an unpacking into the same folder,
  // stopped before, was rolled back first; empty otherwise.
  std::string note;
};

// The one line that tells what was put back after a stopped unpacking; empty for nothing.
std::string RestoredFilesLine(uint64_t restored);

// Runs 7-Zip and waits for it: the listing (its output into `outputFile`) and the extraction
// (`outputFile` empty: the output is dropped), which runs in the staging folder held by
// `workFolder` (7-Zip enters it by its descriptor and writes to "."; empty for the listing). In the
// launcher both run under the wait window.
using SevenZipRunner =
    std::function<plat::ProcessResult(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& outputFile, const plat::WorkFolder& workFolder)>;
// Runs 7-Zip for a check that writes nothing (the listing and the test), in the current folder.
using SevenZipReader = std::function<plat::ProcessResult(
    const std::string& program, const std::vector<std::string>& args, const std::string& outputFile)>;

// The most one unpacking may write: eight times the largest download an add-on may be (4 GiB), so
// that no archive of a size we fetch can fill a disk with what it packs small (zeros, repeats).
inline constexpr uint64_t kMaxUnpackedBytes = 32ull << 30;

// What an unpacking may take of the disk. `freeSpace` tells the bytes free for us on the disk of
// the held folder given by its descriptor (fstatvfs when empty; nothing when it cannot be told).
struct UnpackRoom {
  uint64_t limit = kMaxUnpackedBytes;
  // While 7-Zip writes, it is stopped when the disk's free space falls below this (or below half of
  // what the listing's sizes leave free, when that is less), or when it has taken more than
  // `limit`, whatever the listing said.
  uint64_t floor = 16ull << 20;
  std::function<std::optional<uint64_t>(int folderFd)> freeSpace;
};

// A size as the user reads it ("512 B", "1.5 kB", "38.1 MB", "2 GB"; units of 1024).
std::string ShownByteSize(uint64_t bytes);

// The checked unpacking. With an empty mask the whole archive keeps its folders ("x"), else the
// files matching the mask are taken without folders ("e"). Existing files are overwritten;
// folders of the target are reused whatever their case. What the entries to unpack (the listing's
// sizes) would take is held against `room` before the target is touched: over the limit or over
// the disk's free space nothing is unpacked and the cause is named; a disk that fills all the same
// while 7-Zip writes is named as the cause too.
UnpackResult UnpackArchive(const std::string& sevenZip, const std::filesystem::path& archive,
                           const std::filesystem::path& target, const std::string& mask,
                           const SevenZipRunner& run, const UnpackRoom& room = {});

// Checks an archive without unpacking it: every entry may be unpacked (RefusedEntryReason) and
// 7-Zip's integrity test ("t") passes. `ok` false with the reason otherwise.
UnpackResult TestArchive(const std::string& sevenZip, const std::filesystem::path& archive,
                         const SevenZipReader& run);

// Nothing unpacked may be run: the execute bits of an unpacked file are dropped (a file without
// them is left as it is). The one place that does it, for the unpacking and the add-on installer.
bool DropRunBits(const std::filesystem::path& file, std::error_code& ec);

// The launcher's unpacking: `archive` and `targetFolder` as the user or a caller names them
// (relative to the root; the target empty for the root itself), 7-Zip run under the wait window.
// An empty archive path does nothing and answers true. A failure is shown to the user.
bool UnpackWith7Zip(const std::string& archive, const std::string& targetFolder, const std::string& fileMask);
// The entries of an archive (`archive` as UnpackWith7Zip takes it), listed by 7-Zip under the
// wait window; false with a message for the user when it cannot be listed.
bool ListArchiveEntries(const std::string& archive, std::vector<ArchiveEntry>& entries, std::string& error);
// The last unpacking's outcome (for callers that report it themselves).
const UnpackResult& LastUnpackResult();

namespace unpack_detail {
// One step of putting the staged files in place: `from` (in the staging folder) becomes `to`;
// `replaces` when `to` is a file of the target that is put aside first.
struct PlannedMove {
  std::filesystem::path from, to;
  bool replaces = false;
};
// Moves one entry (plat::MovePath when none is given; tests give one that fails on purpose).
using Mover = std::function<bool(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>;
// Carries out the planned moves. Replaced files are put aside in `aside` first; when a move fails,
// every move made is undone and the replaced files come back, so the target is as it was. False
// with the cause in `error` when a move failed; `asideKept` then tells that some replaced file could
// not be put back and stays in `aside` (named in `error`), which the caller must not delete.
bool CarryOut(const std::vector<PlannedMove>& moves, const std::filesystem::path& aside, std::string& error,
              bool& asideKept, const Mover& mover = {});
}  // namespace unpack_detail
