/*
 * Gathers three launcher jobs that work on files under the simulator's root. The report walks the
 * root depth first, collecting text lines that WriteFileReport joins and writes in one go. The
 * time-file functions list a folder's time*.sct files and pick the one closest to the clock.
 * CopyLogo takes the given picture or a random candidate, rescales it where needed, saves it as
 * the start-screen bitmap and only then removes the older variants. No state is kept here between
 * calls; paths go through plat::Root().
 */
#include "launcher/Launchertools.h"

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Crc.h"
#include "common/Files.h"
#include "launcher/Simsettings.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Language.h"
#include "shell/Picture.h"

namespace fs = std::filesystem;

namespace {

// With no root set, the current folder stands in. The error_code overload gives an empty path
// instead of throwing when that folder cannot be determined.
fs::path RootFolder() {
  std::error_code ec;
  return plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root();
}

std::string DateText(double when) {
  const plat::CivilTime t = plat::DecodeDateTime(when);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// "size,CRC,time" as a scenery file's information gives it. A file whose contents cannot be read
// keeps what the folder tells (its size and time) with the CRC the file model leaves at 0, and is
// added to `unreadable`.
std::string FileInfo(const fs::path& path, const std::string& name, std::vector<std::string>* unreadable) {
  // GetFileSizeAndTime fills this second result by reference; it supplies the date even on the
  // path where the size is negative.
  uint32_t dos = 0;
  const int64_t size = GetFileSizeAndTime(path, dos);
  uint32_t crc = 0;
  // The size tests come first, so a file over 0x7FFFFFFF bytes is never read for its CRC: it keeps
  // its real size, gets 00000000 and counts as unreadable.
  if (size < 0 || size > 0x7FFFFFFF || !FileCrc32(path, crc)) {
    crc = 0;
    if (unreadable) unreadable->push_back(name);
    if (size < 0) return "0,00000000," + DateText(plat::DateTimeFromDos(dos));
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld,%08X,", static_cast<long long>(size), crc);
  return buf + DateText(plat::DateTimeFromDos(dos));
}

void ReportDisk(std::vector<std::string>& lines, const fs::path& disk, const std::string& folder,
                std::vector<std::string>* unreadable) {
  std::error_code ec;
  // Names are collected before anything is written, because a folder's own section has to be
  // complete before the sections of its sub-folders begin. Both lists keep the order in which the
  // folder was read, which is not sorted.
  std::vector<std::string> files, subs;
  for (const auto& entry : fs::directory_iterator(disk, ec)) {
    std::error_code fec;
    const std::string name = entry.path().filename().string();
    // A link to a folder could lead outside the root or round in a loop.
    if (entry.is_symlink(fec)) {
      // is_directory and is_regular_file follow the link, so a link to a report file is still
      // listed while one to a folder is dropped.
      if (!entry.is_directory(fec) && entry.is_regular_file(fec) && IsReportFile(name)) files.push_back(name);
      continue;
    }
    if (entry.is_directory(fec)) {
      if (name.rfind('.', 0) != 0) subs.push_back(name);
    } else if (entry.is_regular_file(fec) && IsReportFile(name)) {
      files.push_back(name);
    }
  }
  // In folder "scenery" the file a.scn is noted as "scenery\a.scn"; at the root the prefix is
  // empty and the name stands alone.
  const std::string prefix = folder.empty() ? std::string() : folder + "\\";
  if (!files.empty()) {
    lines.push_back("[" + (folder.empty() ? std::string(".") : folder) + "]");
    for (const std::string& f : files) lines.push_back(f + "=" + FileInfo(disk / f, prefix + f, unreadable));
    lines.emplace_back();
  }
  for (const std::string& s : subs) ReportDisk(lines, disk / s, prefix + s, unreadable);
}

}  // namespace

bool IsReportFile(const std::string& name) {
  // Only the last extension counts: "a.scn.bak" yields ".BAK" and is not listed.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = plat::UpperCase1250(name.substr(dot));
  for (const char* e : {".FIZ", ".CHK", ".MMD", ".SCN", ".SCM", ".INC", ".CTR", ".T3D", ".EXE"})
    if (ext == e) return true;
  return false;
}

void ReportFolder(std::vector<std::string>& lines, const std::string& folder, std::vector<std::string>* unreadable) {
  fs::path disk = RootFolder();
  if (!folder.empty()) {
    auto p = plat::Root().Resolve(folder);
    // A folder name that does not resolve adds no lines, and the caller gets no sign of it.
    if (!p) return;
    disk = *p;
  }
  ReportDisk(lines, disk, folder, unreadable);
}

bool WriteFileReport(std::string* error, std::vector<std::string>* unreadable) {
  std::vector<std::string> lines{"[INFO]", "date=" + DateText(plat::Now()), ""};
  // The whole tree is read before the output is written. The report never lists itself, since .txt
  // is not among the report's extensions.
  ReportFolder(lines, "", unreadable);
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  return plat::WriteFileAtomic(plat::Root().ResolveUser("raport.txt"), bytes, error);
}

int TimeFileDistance(const std::string& name, int nowMinutes) {
  // Reads two digits at a fixed place in the name; a name that is too short, or a non-digit there,
  // counts as 0 instead of making std::stoi throw.
  auto number = [&](size_t at) {
    if (name.size() < at + 2) return 0;
    const std::string two = name.substr(at, 2);
    return two.find_first_not_of("0123456789") == std::string::npos ? std::stoi(two) : 0;
  };
  int d = std::abs(number(4) * 60 + number(6) - nowMinutes);
  // The clock is a circle of 1440 minutes, so the shorter way round wins. For time2350.sct at
  // 00:10 the difference is 1430 - 10 = 1420, which becomes 20.
  return d > 720 ? 1440 - d : d;
}

std::string TimeFileWord(const std::string& edited) {
  std::string word;
  for (char c : edited)
    if (c >= '0' && c <= '9') word += c;
  return word;
}

TimeFiles FindTimeFiles(const std::string& folder, int nowMinutes) {
  TimeFiles out;
  auto disk = plat::Root().Resolve(folder);
  std::error_code ec;
  if (!disk || !fs::is_directory(*disk, ec)) return out;
  // Larger than any distance between two times of day, so the first matching file becomes the
  // nearest.
  int best = 1 << 30;
  for (const auto& entry : fs::directory_iterator(*disk, ec)) {
    std::error_code fec;
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(fec) || !MatchesMask(name, "time*.sct")) continue;
    const int d = TimeFileDistance(name, nowMinutes);
    out.files.push_back(name);
    // files and rows grow together and share indexes, which nearest relies on. A name too short to
    // hold four characters after "time" is shown whole.
    out.rows.push_back(name.size() >= 8 ? name.substr(4, 2) + ":" + name.substr(6, 2) : name);
    // The strict comparison keeps the earlier file when two are equally near.
    if (d < best) {
      best = d;
      out.nearest = static_cast<int>(out.files.size()) - 1;
    }
  }
  return out;
}

int NextPowerOfTwo(int n) {
  // Doubling starts at 4 and stops at 1 << 30, so the shift cannot overflow an int: 640 gives
  // 1024, 512 stays 512, and 0 gives 4.
  int p = 4;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

std::vector<std::string> LogoCandidates() {
  std::vector<std::string> out;
  auto list = [&](const std::string& folder, const char* mask, bool skipLogo) {
    auto disk = plat::Root().Resolve(folder);
    std::error_code ec;
    if (!disk || !fs::is_directory(*disk, ec)) return;
    for (const auto& entry : fs::directory_iterator(*disk, ec)) {
      std::error_code fec;
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file(fec) || !MatchesMask(name, mask)) continue;
      // logo.bmp is the file CopyLogo writes, so offering it would let the current picture be
      // chosen as its own replacement.
      if (skipLogo && plat::EqualNoCase1250(name, "logo.bmp")) continue;
      out.push_back(folder + "\\" + name);
    }
  };
  list("textures", "logo*.bmp", true);
  list("textures", "logo*.jp*", false);
  list("textures\\logo", "*.bmp", false);
  list("textures\\logo", "*.jp*", false);
  return out;
}

bool CopyLogo(const std::string& picture, const plat::IniFile* ini, const std::function<int(int)>& random,
              std::string* error) {
  std::string name = picture;
  // The picture the user tied to a scenery is the user's own choice and may lie anywhere; the
  // candidates are files of the root.
  std::optional<fs::path> path;
  if (!name.empty()) {
    std::error_code ec;
    const fs::path chosen = plat::Root().ResolveUser(name);
    if (fs::is_regular_file(chosen, ec)) path = chosen;
  }
  if (!path) {
    const std::vector<std::string> candidates = LogoCandidates();
    // The modulo keeps the index in range whatever random returns. With fewer than two candidates,
    // or no random function, the name stays empty and the call succeeds without touching the
    // current picture.
    name = candidates.size() < 2 || !random
               ? std::string()
               : candidates[random(static_cast<int>(candidates.size())) % candidates.size()];
    if (name.empty()) return true;
    path = plat::Root().Resolve(name);
    if (!path) return true;
  }
  const size_t dot = name.rfind('.');
  // Four characters are the dot and three letters, so ".jpeg" is cut to ".JPE" and accepted below.
  const std::string ext = dot == std::string::npos ? std::string() : plat::UpperCase1250(name.substr(dot, 4));
  QImage out;
  if (ext == ".BMP" || ext == ".JPG" || ext == ".JPE") {
    QImage source;
    if (!LoadPictureFile(source, *path, ext == ".BMP" ? "BMP" : "JPEG") ||
        source.isNull()) {
      if (error) *error = LauncherText("logoread") + " " + name;
      return false;
    }
    QSize size = source.size();
    if (ext != ".BMP") {
      long long v = 0x300000;
      // Without settings the value is -1, the same as a missing key. Text that is no integer
      // becomes 1, which matches neither branch below and leaves v at 0x300000.
      const long long safe =
          ini ? plat::IniTextToInteger(ini->ReadString("VARNOLET", "logosafesize", "-1")).value_or(1) : -1;
      if (safe == -1) {
        if (auto logo = plat::Root().Resolve("textures\\logo.bmp")) {
          const int64_t s = GetFileSize(*logo);
          if (s >= 0) v = s - 54;
        }
      } else if (safe == 0) {
        v = 0x12345;
      }
      // Sides are rounded up when the second-lowest byte of v is zero. 0x300000 / 256 = 0x3000,
      // whose low byte is 0, so a 640x480 JPEG becomes 1024x512. 0x12345 / 256 = 0x123 leaves
      // 0x23, so the size is kept.
      if (v >= 0 && (v / 256) % 256 == 0)
        size = QSize(NextPowerOfTwo(size.width()), NextPowerOfTwo(size.height()));
    }
    out = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB888);
  } else {
    // A picture of another kind would only blank the start screen: the old one stays.
    return true;
  }
  const fs::path target = plat::Root().ResolveUser("textures\\logo.bmp");
  // Encoded in memory and written through the checked atomic writer: a failed save leaves the
  // old picture, and a link leading out of the root is refused with its reason.
  std::string why;
  if (!SavePictureFile(out, target, "BMP", &why)) {
    // A refusal for leaving the root is passed on word for word, recognised by its Polish text;
    // changing that message means changing this search too. Other failures get the general save
    // message.
    if (error) *error = why.find("poza folder"_cp) != std::string::npos ? why : LauncherText("logosave");
    return false;
  }
  std::error_code ec;
  // Runs only after a successful save, so a failure above leaves these files in place. The outcome
  // of a removal does not affect the result.
  for (const char* old : {"textures\\logo.dds", "textures\\logo.tga"})
    if (auto p = plat::Root().Resolve(old)) plat::RemoveInsideRoot(*p, ec);
  return true;
}
