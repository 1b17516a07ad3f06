#pragma once
// INI files with the semantics the simulator and this system have always relied on: section and
// key names match without case, the first of equal sections or keys wins, values are trimmed of
// blanks and of one pair of enclosing quotes, and the file keeps its order, comments, line ends
// and Windows-1250 bytes. There is no cache the user could lose: a read sees the file as it is on
// disk, and every write reaches the file at once through an atomic replace.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Text1250.h"

namespace plat {

class IniFile {
 public:
  explicit IniFile(std::filesystem::path file);

  const std::filesystem::path& FileName() const { return file_; }

  // The value of the first key of that name in the first section of that name, or `def`.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // The integer rule of the settings: decimal with an optional sign, or hexadecimal written
  // "0x..." or "$..."; `def` when the text is no integer (surrounding blanks are allowed).
  long long ReadInteger(std::string_view section, std::string_view key, long long def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // False (with LastError) when the file could not be replaced; the old file then stays.
  // Line breaks in a value would split the line into new settings, so they become blanks.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, long long value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Key names of the first section of that name, in file order (a line without "=" counts as a
  // key of its own text).
  std::vector<std::string> ReadSection(std::string_view section) const;
  // "key=value" lines of the same keys, each value as ReadString gives it.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  std::vector<std::string> ReadSections() const;

  // Removes every section of that name with all its lines.
  bool EraseSection(std::string_view section);
  // Replaces every section of that name with one holding these keys and values, in this order, in
  // one rewrite of the file (a list of thousands of lines is one write, not thousands). The new
  // section stands where the first old one stood, or at the end; with no values there is none.
  bool WriteSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values);
  // Removes the first key of that name from the first section of that name.
  bool DeleteKey(std::string_view section, std::string_view key);

  const std::string& LastError() const { return error_; }

  // Parses an INI text (tests and callers that hold the bytes already).
  static std::vector<std::string> SplitLines(std::string_view text);

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r" or "" for a last line without one
  };
  // Where a key stands: the line index, or -1.
  struct Found {
    long section = -1;  // header line of the section
    long line = -1;     // key line
    long sectionEnd = -1;  // first line after the section's last non-empty line
  };

  // Where the first section of each name starts and ends, and its first key of each name: reads
  // of big files (the vehicle index, language files) stay fast however many keys are read.
  struct SectionIndex {
    long header = -1;
    long end = -1;
    std::unordered_map<std::string, long, NoCaseHash1250, NoCaseEqual1250> keys;
  };

  void Refresh() const;
  void BuildIndex() const;
  Found Find(std::string_view section, std::string_view key) const;
  bool Save();

  std::filesystem::path file_;
  mutable std::vector<Line> lines_;
  mutable bool loaded_ = false;
  // What the lines were read from. Every replace gives the file a new inode (the old one is still
  // in use while the new one is written), so the inode tells apart two writes of the same size
  // within one tick of the file system's clock, which the time alone cannot.
  struct Stamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::filesystem::path& file);
  mutable Stamp stamp_;
  // The file exists but could not be read: reads give their defaults, and writes are refused,
  // since a write would replace every setting the file holds with the few just written.
  mutable bool unreadable_ = false;
  bool RefuseUnreadable();
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, SectionIndex, NoCaseHash1250, NoCaseEqual1250> index_;
  std::string error_;
};

// The integer rule of IniFile::ReadInteger on its own.
std::optional<long long> IniTextToInteger(std::string_view text);

}  // namespace plat
