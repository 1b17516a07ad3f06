#pragma once
// File times, sizes and folders. Paths are disk paths: names from the system's texts are first
// resolved through plat::Root() (platform/RootPath.h).
#include <cstdint>
#include <filesystem>

// Last-write time of a file as a calendar value (local time, on the two-second grid of the DOS
// form); 0 when the file cannot be read or its time has no DOS form.
double GetFileDateTime(const std::filesystem::path& path);
// The same date and time from a modification time already read (seconds since 1970).
double FileDateTimeFromUnix(std::int64_t seconds);
// Sets a file's last-write time; seconds go to the two-second grid. False when it could not.
bool SetFileDateTime(const std::filesystem::path& path, double dateTime);
// Size in bytes of the first match of a path, which may be a folder (size 0) or carry the
// wildcards '*' and '?' in its last element; -1 when nothing matches. 64-bit: a 4 GiB file does
// not read as 0.
int64_t GetFileSize(const std::filesystem::path& path);
// The same, with the match's last-write time as a packed DOS date-time (0 when nothing matches).
int64_t GetFileSizeAndTime(const std::filesystem::path& path, uint32_t& dosTime);
// True when the path names an existing folder.
bool DirExists(const std::filesystem::path& path);
// Creates the folders of a path, outermost first; with `alsoLast` the path itself becomes a folder
// too, otherwise its last element is taken for a file name. Failures are not reported: callers
// check with DirExists.
void ForceDirs(const std::filesystem::path& path, bool alsoLast);
