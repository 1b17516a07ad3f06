#pragma once
// Package listings without windows: which files of a package folder count as archives, the
// folder of a file the user chose, the arguments that make 7-Zip list an archive, and the turn
// of that listing ("l -slt") into package lines ("PACK:archive,size,CRC,newest", then
// "path,size,CRC,date" per file), which "download\pack.txt" holds and the service receives.
// Texts are Windows-1250.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Archives of a package folder: larger than 0 and smaller than this many bytes.
constexpr int64_t kPackageSizeLimit = 2'097'152'000;

// True for a file the package list shows: a name not beginning with ".", of the extension ".EXE",
// ".RAR", ".ZIP" or ".7Z" (the text from the last "." on, its first 4 characters, any case), and
// a size above 0 and below kPackageSizeLimit.
bool ListedAsPackage(const std::string& name, int64_t size);

// The folder of a chosen file: its path up to the last "\" or "/" (without it). Empty when that
// folder is too short to be one of another simulator (3 characters or fewer, like "C:" or "/ab").
std::string PackageFolderOfChoice(const std::string& chosenFile);

// The archives of a folder (not its subfolders) as "folder\name", in name order.
std::vector<std::string> PackageArchivesIn(const std::string& folder);

// The archive's size and CRC-32, taken from the disk; size -1 when it cannot be read.
struct ArchiveFacts {
  int64_t size = -1;
  uint32_t crc = 0;
};

// One archive's package lines.
struct PackageListing {
  bool listed = false;       // the listing named its archive ("Listing archive: ")
  std::string archivePath;   // as the listing named it
  std::string newest = "0";  // the newest date of a listed file, "0" when none
  std::vector<std::string> lines;
  std::vector<std::string> leftOut;  // entries that cannot stand in a package line, with why
  std::string error;                 // why no lines could be made
};

// One package line: path, size, CRC-32 (8 upper-case hexadecimal digits, "*" when the entry had
// none) and date ("*" when none), joined by ",".
std::string PackageLine(const std::string& path, int64_t size, std::optional<uint32_t> crc,
                        const std::string& date);

// Turns 7-Zip's technical listing into package lines. The first nameless line after "Listing
// archive: " closes the archive's own line (size and CRC from `archive`); every later nameless
// line closes a file entry of non-zero size. Each entry starts with empty values: one without a
// CRC or date of its own writes "*" there. Paths inside the archive are written with "\".
// The first line ends with the newest file date.
PackageListing PackageLinesFromListing(const std::vector<std::string>& listing,
                                       const std::function<ArchiveFacts(const std::string& path)>& archive);

// A date "yyyy-mm-dd hh:nn:ss" (7-Zip's listing form) as a calendar value; nullopt when it does
// not read as one.
std::optional<double> PackageDate(const std::string& text);

// The arguments that make 7-Zip write the technical listing of `archive` (the archive's name
// cannot be taken for a switch).
std::vector<std::string> SevenZipListArguments(const std::string& archiveDiskPath);
