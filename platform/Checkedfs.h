#pragma once
// The one way the program changes the disk. Every creation, write, append, rename, copy and
// delete of a file or folder, and every change of its times or mode, goes through these functions (the replacing writes through
// WriteFileAtomic / AtomicFileWriter, which stand on them); nothing outside platform/ calls the
// file system's writing functions itself.
//
// A path that lies in the simulator's root (as it reads) is opened beneath a handle on the root
// with the kernel's own confinement (openat2 with RESOLVE_BENEATH): the folder that receives the
// change is opened that way, and the change is made relative to it (openat, renameat, unlinkat,
// mkdirat, utimensat, fchmodat). A link planted in the root that leads out of it is refused by the kernel at the moment
// of the write, with no gap between a check and the write. Links that stay inside keep working.
//
// A path that reaches the root (or a folder of it) by another name, through a link to it, is a path
// in the root all the same: its folders are resolved up to the point where they enter the root. So
// is one through a bind mount of the root: the root is known by its device and inode, and the
// confinement begins at the first folder on the way that is the root.
//
// A path outside the root is a place the user chose (an export folder picked in a dialog, the GIS
// data folder set in the settings) and is written as it stands.
//
// A file of the root that has more than one name (a hard link, perhaps to a file elsewhere) is
// never changed in place: a replace makes it a file of its own, an append or an update is refused,
// and so is a change of its times or mode (which its other names share).
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace plat {

// Why a checked function refused, beside the system's own error codes.
enum class WriteRefusal {
  kLinkOut = 1,         // the way to the file leaves the simulator's root through a link
  kNoConfinement = 2,   // the kernel lacks openat2, so a write into the root cannot be confined
  kOpenat2Refused = 3,  // the system (a container's system-call filter) refuses openat2, with the
                        // same effect
  kHardLink = 4,        // the file has other names (hard links): changing it in place changes them
  kNotAFile = 5,        // a FIFO, a socket or a device stands where a file is written or read
  kSwapped = 6          // the file's name was taken for another file again and again while it was
                        // checked, so nothing was changed
};
const std::error_category& WriteRefusalCategory();
// (found by std::error_code's constructor)
std::error_code make_error_code(WriteRefusal r);
// True when `ec` is the refusal of a link leading out of the root.
bool IsLinkOut(const std::error_code& ec);
// The Polish (Windows-1250) text of an error of these functions ("odnośnik prowadzi poza folder
// symulatora", "brak uprawnień").
std::string CheckedErrorText(const std::error_code& ec);

enum class OpenFor {
  kReplace,   // created or emptied
  kAppend,    // created or appended to
  kCreateNew, // created; an existing file (or link) is an error (EEXIST)
  kUpdate     // an existing file opened for reading and writing in place, neither made nor emptied
};
// Opens a file for writing through the check, a link at the file itself followed (for kReplace and
// kAppend) as long as it stays where the path lies. A descriptor the caller closes, or -1 with `ec`.
// In the root, a file of several names is not opened in place: kReplace puts a new empty file (of
// the old one's permissions) in its place, kAppend and kUpdate are refused (WriteRefusal::kHardLink).
// A FIFO, a socket or a device in the file's place is refused (WriteRefusal::kNotAFile), never
// waited on.
int OpenForWriting(const std::filesystem::path& file, OpenFor how, std::error_code& ec, mode_t mode = 0644);

// Appends bytes to a file (made when missing). A failed append (a full disk, the file-size limit:
// EFBIG) leaves the file as it was.
bool AppendToFile(const std::filesystem::path& file, std::string_view bytes, std::error_code& ec);

// Makes a folder and the folders above it that are missing. True when the folder exists afterwards.
bool MakeFolders(const std::filesystem::path& folder, std::error_code& ec);
// Makes one new folder in an existing one. False (and `ec` clear) when a folder of that name was
// already there, as std::filesystem::create_directory answers.
bool MakeFolder(const std::filesystem::path& folder, std::error_code& ec);

// Renames a file or folder (a link is moved as the link); an existing file at `to` is replaced
// as rename(2) does, or with `replace` false is an error (EEXIST). Both places are checked.
bool MovePath(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec,
              bool replace = true);

// Copies a file's bytes over `to` through the atomic replace (reading is free; the write is
// checked). A file replaced keeps its permissions; a new one gets the usual ones. `from` must be a
// file: a FIFO or a device there is refused, never waited on.
bool CopyFileTo(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Sets the times of a file as utimensat(2) takes them: {last access, last change}, either of them
// UTIME_OMIT to leave it or UTIME_NOW. A link at the file is followed as long as it stays where the
// path lies (as OpenForWriting does); the entry is then opened once in the folder opened through the
// check, never through a link, and checked (a file or a folder; in the root, a file of one name)
// and changed through that one descriptor, so a name swapped meanwhile changes nothing elsewhere.
bool SetFileTimes(const std::filesystem::path& file, const struct timespec times[2], std::error_code& ec);

enum class ModeChange { kSet, kAdd, kRemove };
// Sets, adds or removes permission bits (07777) of a file or folder, a link at it followed as
// SetFileTimes does; a link itself has no mode to change.
bool SetFileMode(const std::filesystem::path& file, mode_t bits, std::error_code& ec,
                 ModeChange how = ModeChange::kSet);

// Deletes a file, a link (never what it points to) or an empty folder. False with `ec` clear
// when there was nothing there.
bool RemovePath(const std::filesystem::path& path, std::error_code& ec);
// Deletes a file or a folder with everything in it; links inside are removed as links, never
// followed. The number of entries removed (0 when nothing was there); on an error `ec` is set.
uintmax_t RemoveTree(const std::filesystem::path& path, std::error_code& ec);

}  // namespace plat

namespace std {
template <>
struct is_error_code_enum<plat::WriteRefusal> : true_type {};
}  // namespace std
