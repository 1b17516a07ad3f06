/*
 * Works on the simulator's errors.txt: it lists the files the log reports missing and corrects the
 * sample rate in the headers of sounds it reports as bad. The log is read into memory once, and
 * both jobs then walk that text line by line, picking their lines by keyword. A sound goes through
 * a name check, path resolution, a header patch in memory, a backup and an atomic write, in that
 * order. Apart from the log, there are helpers that sort files into kinds by extension and refuse
 * archives that must not be unpacked over the root.
 */
#include "shell/Logtools.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr uint32_t kTargetRate = 22050;
// A sound file past this is not read into memory to have eight of its bytes changed.
constexpr uint64_t kMaxSoundBytes = 256ull << 20;

// Strips spaces and control characters from both ends. The unsigned cast matters: as negative
// chars, CP1250 letters above 127 would count as blanks and be cut. The result points into the
// caller's text.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Reads four bytes, lowest first: 22 56 00 00 in hex gives 0x5622, which is 22050. There is no
// bounds check, so the caller must make sure that at + 4 lies within the string.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A name from the log that would leave "sounds\": absolute, with a drive or with "..".
bool LeavesSoundFolder(std::string_view name) {
  if (name.empty() || name.front() == '\\' || name.front() == '/' || name.find(':') != std::string_view::npos)
    return true;
  size_t at = 0;
  // Compares whole path parts, so "a\..\b" is caught while "a..b" passes. The part after the last
  // separator is checked too, even when it is empty.
  while (at <= name.size()) {
    size_t end = name.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

// The file that a "Bad sound:" name stands for, inside the root's "sounds\" folder; empty when
// the name is refused or names no regular file.
fs::path SoundFile(const std::string& name) {
  if (LeavesSoundFolder(name)) return {};
  const plat::RootPath& root = plat::Root();
  std::optional<fs::path> folder = root.Resolve("sounds");
  std::optional<fs::path> file = root.Resolve("sounds\\" + name);
  std::error_code ec;
  if (!folder || !file || !fs::is_regular_file(*file, ec)) return {};
  // A link inside the folder may still lead out of it.
  if (!plat::LiesInsideFolder(*file, *folder, true)) return {};
  return *file;
}

}  // namespace

bool ReadSimulatorLog(std::string& text, std::string& error) {
  std::optional<fs::path> file = plat::Root().Resolve("errors.txt");
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) {
    error = "Brak pliku errors.txt - uruchom najpierw symulator."_cp;
    return false;
  }
  std::string why;
  if (!plat::ReadWholeFile(*file, text, &why, kMaxLogBytes)) {
    error = "Nie można odczytać pliku errors.txt: "_cp.data() + why;
    return false;
  }
  return true;
}

std::vector<std::string> MissedFiles(std::string_view logText) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> paths;
  // The shortest keyword handled, "Missed file:", has 12 characters, hence the length test.
  // Includes and timetables are looked for under "scenery\", and textures and timetables get the
  // extension the log leaves out.
  ForEachLogLine(logText, [&](std::string_view keyword, std::string_view restRaw) {
    // The keywords all begin "Missed "; the other lines are passed over at the first letters.
    if (keyword.size() < 12 || keyword.compare(0, 7, "Missed ") != 0) return;
    std::string_view rest = Trimmed(restRaw);
    if (rest.empty()) return;  // names nothing
    std::string path;
    if (keyword == "Missed file:") {
      path = rest;
    } else if (keyword == "Missed include:") {
      path.reserve(8 + rest.size());
      path.append("scenery\\").append(rest);
    } else if (keyword == "Missed texture:") {
      path.reserve(rest.size() + 4);
      path.append(rest).append(".dds");
    } else if (keyword == "Missed timetable:") {
      path.reserve(12 + rest.size());
      path.append("scenery\\").append(rest).append(".txt");
    } else {
      return;
    }
    // Duplicates are dropped by exact bytes, so two spellings that differ in case both stay. The
    // set takes its copy before the path is moved into the list.
    if (seen.insert(path).second) paths.push_back(std::move(path));
  });
  // Names equal but for case fall back to byte order, which makes the result independent of the
  // order in the log.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const int c = plat::CompareNoCase1250(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  return paths;
}

std::string MissedListText(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text.append(p).append("\r\n");
  return text;
}

// Expects "fmt " as the first chunk, at offset 12. The 32 bytes required reach just past the byte
// rate, the last field read. The two rate fields are changed and the samples are not converted.
WavFix FixWavHeader(std::string& header) {
  if (header.size() < 32 || header.compare(0, 4, "RIFF") != 0 || header.compare(8, 4, "WAVE") != 0 ||
      header.compare(12, 4, "fmt ") != 0 || Le32(header, 16) < 16)
    return WavFix::NotWave;
  const uint32_t rate = Le32(header, 24);
  if (rate == kTargetRate) return WavFix::AlreadyRight;
  if (rate == 0) return WavFix::ZeroRate;
  // Scales the byte rate with the sample rate: 384000 at 96000 Hz becomes 88200. The product
  // exceeds 32 bits here, so it is computed in 64. The zero-rate return above guards this
  // division.
  const uint64_t byteRate = uint64_t(Le32(header, 28)) * kTargetRate / rate;
  PutLe32(header, 24, kTargetRate);
  PutLe32(header, 28, static_cast<uint32_t>(std::min<uint64_t>(byteRate, UINT32_MAX)));
  return WavFix::Fixed;
}

// A sound named twice in the log is fixed once; the second time its header is already right and it
// counts as unchanged.
SoundFixReport FixBadSounds(std::string_view logText) {
  SoundFixReport report;
  ForEachLogLine(logText, [&](std::string_view keyword, std::string_view rest) {
    if (keyword != "Bad sound:") return;
    std::vector<std::string> items = SplitCommaText(std::string(rest));
    const fs::path file = items.empty() ? fs::path() : SoundFile(items.front());
    std::string bytes;
    if (file.empty() || !plat::ReadWholeFile(file, bytes, nullptr, kMaxSoundBytes) || bytes.size() < 32) {
      ++report.skipped;
      return;
    }
    std::string header = bytes.substr(0, 32);
    switch (FixWavHeader(header)) {
      case WavFix::AlreadyRight:
        ++report.unchanged;
        return;
      case WavFix::NotWave:
      case WavFix::ZeroRate:
        ++report.skipped;
        return;
      case WavFix::Fixed:
        break;
    }
    std::string error;
    // The file as it was stays beside it: the first original is kept over later runs.
    fs::path copy = file;
    copy += ".bak";
    std::error_code ec;
    // The backup comes before the overwrite, and a failed backup ends the work on this sound with
    // its file untouched.
    if (!fs::exists(copy, ec) && !plat::WriteFileAtomic(copy, bytes, &error)) {
      report.errors.push_back(error);
      return;
    }
    // Copies back the eight patched bytes, the sample rate at 24 and the byte rate at 28.
    bytes.replace(24, 8, header, 24, 8);
    if (plat::WriteFileAtomic(file, bytes, &error)) {
      ++report.fixed;
      report.files.push_back("sounds\\" + items.front());
      report.copies.push_back("sounds\\" + items.front() + ".bak");
    } else {
      report.errors.push_back(error);
    }
  });
  return report;
}

FileKind KindOfFile(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  std::string ext;
  // A dot before the last separator belongs to a folder name, so "pack.zip\readme" has no
  // extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    ext = plat::UpperCase1250(path.substr(dot));
  // Exactly four characters are compared: ".7Z" is padded to ".7Z " and ".JPEG" is cut to ".JPE",
  // which is why the tables hold those forms. No extension becomes four spaces and matches
  // nothing.
  ext.resize(4, ' ');
  static const char* const kArchives[] = {".7Z ", ".ZIP", ".RAR"};
  static const char* const kPictures[] = {".TGA", ".JPE", ".JPG", ".PNG", ".BMP", ".DDS", ".TEX"};
  for (const char* a : kArchives)
    if (ext == a) return FileKind::Archive;
  for (const char* p : kPictures)
    if (ext == p) return FileKind::Picture;
  if (ext == ".T3D") return FileKind::Model;
  if (ext == ".V_I") return FileKind::Installer;
  return FileKind::None;
}

// Returns the first refused entry with its reason, or an empty string when all entries pass.
std::string RefusedRootArchive(const std::vector<ArchiveEntry>& entries, std::string_view programName) {
  for (const ArchiveEntry& e : entries) {
    if (std::string why = RefusedEntryReason(e); !why.empty())
      return plat::Cp1250FromUtf8(e.path) + " (" + why + ")";
    // Reduces the entry to a plain root-relative name before comparing, so ".\Varnolet.ini" is
    // recognised as VARNOLET.INI. A file of that name in a subfolder does not match.
    std::string name = e.path;
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    while (!name.empty() && name.back() == '/') name.pop_back();
    // The empty check on programName keeps an entry such as "./", which reduces to nothing, from
    // matching an unset program name.
    if (plat::EqualNoCase1250(name, "VARNOLET.INI") ||
        (!programName.empty() && plat::EqualNoCase1250(name, programName)))
      return plat::Cp1250FromUtf8(e.path) + " (zastąpiłby plik programu)"_cp.data();
  }
  return "";
}

}  // namespace launcher
