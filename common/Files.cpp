/*
 * Reads and sets file times, measures files and makes folders, reporting failure through return
 * values or not at all. Times pass through the packed DOS form and back, so a time read here and
 * one written here fall on the same grid and can be compared. Size queries share one lookup that
 * also accepts wildcards; the other functions take the path literally.
 */
#include "common/Files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/DateTime.h"

namespace fs = std::filesystem;

namespace {

double DosRounded(std::time_t t) {
  uint32_t dos = plat::DosFromDateTime(plat::DateTimeFromUnix(t));
  return dos ? plat::DateTimeFromDos(dos) : 0.0;
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The first match of the path (a wildcard pattern in its last element is matched in sorted
// order, without case, as the file systems the system was made for do).
bool FirstMatch(const fs::path& path, struct stat& st) {
  const std::string name = path.filename().string();
  if (!HasWildcards(name)) return ::stat(path.c_str(), &st) == 0;
  fs::path dir = path.parent_path();
  // A bare pattern such as "*.txt" has an empty parent, which cannot be listed, so the current
  // folder stands in.
  if (dir.empty()) dir = ".";
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
    std::string n = d->path().filename().string();
    // FNM_PERIOD keeps "*" from matching names that begin with a dot.
    if (::fnmatch(name.c_str(), n.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) names.push_back(std::move(n));
  }
  // Directory order is arbitrary; sorting by bytes makes the choice repeatable, with "B.txt"
  // before "a.txt".
  std::sort(names.begin(), names.end());
  for (const auto& n : names)
    if (::stat((dir / n).c_str(), &st) == 0) return true;
  return false;
}

}  // namespace

double GetFileDateTime(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0.0;
  return DosRounded(st.st_mtime);
}

double FileDateTimeFromUnix(std::int64_t seconds) { return DosRounded(static_cast<std::time_t>(seconds)); }

bool SetFileDateTime(const fs::path& path, double dateTime) {
  uint32_t dos = plat::DosFromDateTime(dateTime);
  // A date without a DOS form is written unrounded.
  double rounded = dos ? plat::DateTimeFromDos(dos) : dateTime;
  std::time_t t = plat::UnixFromDateTime(rounded);
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time untouched.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  // Set beneath the root: a link planted there that leads out is refused, never followed.
  std::error_code ec;
  return plat::SetFileTimes(path, times, ec);
}

int64_t GetFileSize(const fs::path& path) {
  uint32_t dos = 0;
  return GetFileSizeAndTime(path, dos);
}

int64_t GetFileSizeAndTime(const fs::path& path, uint32_t& dosTime) {
  struct stat st;
  // Cleared first, so a failed lookup leaves 0 and no stale time.
  dosTime = 0;
  if (!FirstMatch(path, st)) return -1;
  dosTime = plat::DosFromDateTime(plat::DateTimeFromUnix(st.st_mtime));
  return S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
}

bool DirExists(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceDirs(const fs::path& path, bool alsoLast) {
  if (path.empty()) return;
  // For "a/b.txt" without alsoLast only "a" is made; a bare "b.txt" needs nothing.
  fs::path target = alsoLast ? path : path.parent_path();
  if (target.empty()) return;
  std::error_code ec;
  plat::MakeFolders(target, ec);
}
