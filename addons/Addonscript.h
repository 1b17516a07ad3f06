#pragma once
// Add-on scripts (*.v_i): INI files in Windows-1250 that describe one installable package. This
// unit reads their file lists ([VERIFY], [ARCHIVES], [DELETE]) into entries with length, CRC-32,
// date and state bits, and writes the layout the script generator produces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class IniFile;
}

// State bits of a file entry.
enum : uint32_t {
  fiLengthField = 0x01,  // the length field is "*" or a number
  fiLengthGiven = 0x02,  // a length of 0 or more
  fiCrcGiven = 0x04,
  fiDateGiven = 0x08,
  fiExists = 0x10,
  fiLengthOk = 0x20,
  fiCrcOk = 0x40,
  fiDateOk = 0x80,
  fiGood = 0x10000,
};

struct TFileInfo {
  int64_t length = -1;
  uint32_t crc = 0;
  double date = 0;  // days since 1899-12-30; 0: none
  uint32_t state = 0;
  std::string extra;  // [VERIFY]: the archive; [DELETE]: the reason; [ARCHIVES]: later the local path
};

// One line of a file list: "path=fields" with its parsed record.
struct FileEntry {
  std::string path;
  std::string value;
  TFileInfo info;
  std::string Line() const { return path + "=" + value; }
};
using FileList = std::vector<FileEntry>;

// The comma-text rule: fields end at a comma or a blank; blanks around a comma make no field of
// their own; an empty place between two commas is an empty field; double quotes group (a doubled
// quote stands for one).
std::vector<std::string> SplitCommaFields(std::string_view text);

// A date "yyyy-mm-dd[ hh:nn:ss]" read by fixed character positions. False for a year 0, a month,
// day or time out of range; `out` is then untouched.
bool ReadFixedDate(std::string_view text, double& out);

// The record of one value of a file list.
TFileInfo ParseFileInfo(std::string_view value);

// Two spoilt forms of texture names: "tex=dds,10" becomes "tex.dds=10", "a=b.dds,10" becomes
// "a,b.dds=10".
std::string RepairDdsLine(std::string line);

// Fills an empty list from the section of the script (nothing when the list holds entries or no
// script is given). The entry "info.txt" is dropped.
void LoadFileList(const plat::IniFile* script, std::string_view section, FileList& list);
inline void FreeFileInfos(FileList& list) { list.clear(); }

// Versions as dot-separated numbers: <0, 0, >0. A part that is no number compares as text.
int CompareVersions(std::string_view a, std::string_view b);

// A name taken from outside (the package index, a script) that may name a file in a fixed folder:
// not empty, no folder separator, no "..", no drive colon, no control byte.
bool IsPlainFileName(std::string_view name);

// The text of a generated script, CR LF line ends, Windows-1250.
struct ScriptText {
  std::string purpose, pl, en;
  std::vector<std::string> longPl, verify, archives, download;
};
std::string WriteScriptText(const ScriptText& s);

// The mark written into [INSTALLED] for a complete installation: "yyyy-mm-ddThh:nn".
std::string InstallMarkTime(double dateTime);
