/*
 * Picks the archives of a folder and turns 7-Zip's listing of one into comma-separated package
 * lines. PackageLinesFromListing finds the line naming the archive, asks the caller's callback for
 * its size and CRC, then gathers "name = value" lines into one current entry and writes it at the
 * next line without "=". The number parsers answer nothing for malformed text, so a bad field
 * becomes a zero size or "*". The newest file date is known after the last entry and is then put
 * into the first line.
 */
#include "launcher/Packages.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

namespace {

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string FileNamePart(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// from_chars must use up the whole text: "12x", an empty text, a negative number and one beyond 64
// bits all give nullopt.
std::optional<int64_t> WholeNumber(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

// Eight hexadecimal digits fill 32 bits exactly, so a longer text is refused before parsing; a
// "0x" prefix fails too, as parsing stops at the "x".
std::optional<uint32_t> Hex32(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// 7-Zip of later years adds fractions of a second; the package line keeps whole seconds.
std::string ListingDate(const std::string& value) {
  // The date proper takes 19 characters, so a fraction starts at index 19: "2020-01-02
  // 03:04:05.123" is cut to "2020-01-02 03:04:05", while other forms pass unchanged.
  if (value.size() > 20 && value[19] == '.' &&
      std::all_of(value.begin() + 20, value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return value.substr(0, 19);
  return value;
}

// Why a name cannot stand in a package line: the fields are split at commas and the file at
// line ends, so a comma or a control byte would give the reader another name.
std::string RefusedEntryName(const std::string& path) {
  if (path.empty()) return "wpis bez nazwy"_cp.data();
  // Without the cast, Windows-1250 letters from 0x80 up would be negative where char is signed and
  // count as control bytes.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "znak sterujący w nazwie"_cp.data();
  if (path.find(',') != std::string::npos) return "przecinek w nazwie"_cp.data();
  return {};
}

}  // namespace

bool ListedAsPackage(const std::string& name, int64_t size) {
  if (name.empty() || name[0] == '.') return false;
  if (size <= 0 || size >= kPackageSizeLimit) return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = plat::UpperCase1250(name.substr(dot, 4));
  return ext == ".EXE" || ext == ".RAR" || ext == ".ZIP" || ext == ".7Z";
}

std::string PackageFolderOfChoice(const std::string& chosenFile) {
  const size_t cut = chosenFile.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  std::string folder = chosenFile.substr(0, cut);
  return folder.size() > 3 ? folder : std::string();
}

std::vector<std::string> PackageArchivesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  const fs::path disk = plat::Root().ResolveUser(folder);
  // The iterator reports through the error code instead of throwing: an unreadable folder gives an
  // empty list, and a failure midway keeps what was found so far.
  for (fs::directory_iterator it(disk, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    const std::string name = plat::PathTo1250(it->path().filename());
    const uintmax_t size = it->file_size(e2);
    if (e2) continue;
    if (ListedAsPackage(name, static_cast<int64_t>(std::min<uintmax_t>(size, INT64_MAX))))
      found.push_back(folder + "\\" + name);
  }
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return plat::CompareNoCase1250(a, b) < 0; });
  return found;
}

std::string PackageLine(const std::string& path, int64_t size, std::optional<uint32_t> crc,
                        const std::string& date) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string crcText = "*";
  if (crc) {
    crcText.assign(8, '0');
    // Goes from the highest four bits to the lowest, keeping leading zeros: 0x1A2B becomes
    // "00001A2B".
    for (int i = 7; i >= 0; --i) crcText[7 - i] = kHex[(*crc >> (i * 4)) & 0xF];
  }
  return path + "," + std::to_string(size) + "," + crcText + "," + (date.empty() ? "*" : date);
}

PackageListing PackageLinesFromListing(const std::vector<std::string>& listing,
                                       const std::function<ArchiveFacts(const std::string& path)>& archive) {
  static const std::string kHead = "Listing archive: ";
  PackageListing out;
  size_t i = 0;
  while (i < listing.size() && listing[i].compare(0, kHead.size(), kHead) != 0) ++i;
  if (i == listing.size()) {
    out.error = "Plik nie zawiera spisu archiwum (brak wiersza \"Listing archive: \")."_cp.data();
    return out;
  }
  out.listed = true;
  out.archivePath = Trimmed(listing[i].substr(kHead.size()));
  const std::string archiveName = FileNamePart(out.archivePath);
  if (std::string why = RefusedEntryName(archiveName); !why.empty()) {
    out.error = "Nazwy archiwum nie można zapisać w opisie paczki ("_cp.data() + why + "): " + archiveName;
    return out;
  }
  // Without a callback the default facts have size -1, so this ends in the same error as an
  // unreadable archive.
  const ArchiveFacts facts = archive ? archive(out.archivePath) : ArchiveFacts();
  if (facts.size < 0) {
    out.error = "Nie można odczytać archiwum "_cp.data() + out.archivePath;
    return out;
  }

  // The archive itself is the first open entry, preset with its own values, so the first line
  // without "=" writes it through the same branch as the files.
  std::string path = "PACK:" + archiveName, date;
  int64_t size = facts.size;
  std::optional<uint32_t> crc = facts.crc;
  bool open = false;  // a file's values were read since the last nameless line
  for (++i; i < listing.size(); ++i) {
    const std::string& line = listing[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      // Size 0 marks what gets no line: empty files, entries without a usable size, and repeated
      // separator lines, since the reset below leaves it at 0.
      if (size != 0) {
        if (std::string why = RefusedEntryName(path); !why.empty()) {
          out.leftOut.push_back(path + " (" + why + ")");
        } else {
          // Year-first dates of fixed width compare correctly as text, and "2020-01-02 03:04:05"
          // sorts above the initial "0".
          if (date > out.newest) out.newest = date;
          out.lines.push_back(PackageLine(path, size, crc, date));
        }
      }
      // Every entry starts afresh: a value it lacks is not taken from the entry before.
      path.clear();
      date.clear();
      crc.reset();
      size = 0;
      open = false;
      continue;
    }
    const std::string name = line.substr(0, eq);
    // `name` keeps the blank before "=", so two more characters skip "= ": in "Size = 42" the name
    // is "Size " and the value starts at index 7.
    const std::string value = Trimmed(line.size() > name.size() + 2 ? line.substr(name.size() + 2) : "");
    open = true;
    if (name == "Path ") {
      path = value;
      std::replace(path.begin(), path.end(), '/', '\\');
    } else if (name == "Size ") {
      size = WholeNumber(value).value_or(0);
    } else if (name == "Modified ") {
      date = ListingDate(value);
    } else if (name == "CRC ") {
      crc = Hex32(value);
    }
  }
  // A listing that stops without a closing line may lack later fields of its last entry, so that
  // one is reported and not written.
  if (open && size != 0)
    out.leftOut.push_back(path + " (" + "spis urwany w połowie wpisu"_cp.data() + ")");
  if (out.lines.empty()) {
    out.error = "Spis archiwum nie ma wiersza kończącego opis archiwum."_cp.data();
    return out;
  }
  // The text after the last comma, "*" in the archive's line, gives way to the newest date, or to
  // "0" when no written file had one.
  out.lines[0] = out.lines[0].substr(0, out.lines[0].rfind(',') + 1) + out.newest;
  return out;
}

std::optional<double> PackageDate(const std::string& text) {
  // "yyyy-mm-dd hh:nn:ss", digits where digits stand.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  auto digits = [&](size_t at, size_t n) -> std::optional<int> {
    int v = 0;
    for (size_t k = at; k < at + n; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      v = v * 10 + (text[k] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
       s = digits(17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  plat::CivilTime t;
  t.year = *y;
  t.month = *mo;
  t.day = *d;
  t.hour = *h;
  t.minute = *mi;
  t.second = *s;
  // The year is checked apart from ValidCivil, so "0000-01-01 00:00:00" is refused here.
  if (t.year < 1 || !plat::ValidCivil(t)) return std::nullopt;
  return plat::EncodeDateTime(t);
}

std::vector<std::string> SevenZipListArguments(const std::string& archiveDiskPath) {
  return {"l", "-slt", "--", archiveDiskPath};
}
