/*
 * Keeps an INI file in memory as a list of lines, each with its own line break, and serves reads
 * and edits from it. A lookup first compares the file's stamp with the one last loaded, reloads
 * when they differ, and then finds the key through an index of line numbers built on demand. Edits
 * change the lines and go through Save, which writes the whole file atomically and renews the
 * stamp, so untouched lines keep their bytes. An edit has to refresh before it asks whether the
 * file was unreadable, and moving lines makes the index stale.
 */
#include "platform/Ini.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace plat {

namespace {

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

enum class Kind { Blank, Comment, Section, Key, Bare };

// Both views point into the text given to ParseLine, so they hold only while that line is neither
// changed nor moved.
struct Parsed {
  Kind kind = Kind::Blank;
  std::string_view name;   // section name or key
  std::string_view value;  // raw value after '=' (trimmed)
};

Parsed ParseLine(std::string_view text) {
  Parsed p;
  std::string_view t = Trim(text);
  if (t.empty()) return p;
  // Tested before the search for "=", so ";a=1" is a comment and not a key.
  if (t[0] == ';') {
    p.kind = Kind::Comment;
    return p;
  }
  if (t[0] == '[') {
    p.kind = Kind::Section;
    size_t close = t.find(']');
    // For "[Main]" the bracket is at 5 and the name takes 4 characters. Without a closing bracket
    // the rest of the line is the name; text after the bracket is ignored.
    p.name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return p;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    p.kind = Kind::Bare;
    p.name = t;
    return p;
  }
  p.kind = Kind::Key;
  // Split at the first "=", so "a=b=c" is the key "a" with the value "b=c".
  p.name = Trim(t.substr(0, eq));
  p.value = Trim(t.substr(eq + 1));
  return p;
}

// Takes off one matching pair of single or double quotes. The size test keeps a lone quote
// character from counting as both ends of a pair.
std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A section name or key that would read back as something else: a line break, "]" in a section,
// "=" in a key, or a key read as a section or a comment.
bool BadName(std::string_view sec, std::string_view k) {
  // An empty key passes, which lets WriteSection check the section name by itself.
  return sec.empty() || HasLineBreak(sec) || sec.find(']') != std::string_view::npos || HasLineBreak(k) ||
         k.find('=') != std::string_view::npos || (!k.empty() && (k[0] == '[' || k[0] == ';'));
}

// A value has to stay on its line, or its remainder would be read back as further keys or
// sections. "a\r\nb" becomes "a", two spaces, "b".
std::string OneLine(std::string_view value) {
  std::string v(value);
  std::replace(v.begin(), v.end(), '\r', ' ');
  std::replace(v.begin(), v.end(), '\n', ' ');
  return v;
}

}  // namespace

// Accepts an optional sign, then decimal digits or hexadecimal ones after "0x" or "$". Nothing is
// returned for empty text, a stray character or a number out of range, so the caller can tell
// these from a real 0.
std::optional<long long> IniTextToInteger(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return std::nullopt;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are required: a bare "0x" stays decimal and is refused at its "x".
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  } else if (t.size() > 1 && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  unsigned long long v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    // Checked before multiplying, since unsigned arithmetic would wrap silently: v * base + d fits
    // exactly when v is not above this quotient.
    if (v > (~0ULL - d) / base) return std::nullopt;
    v = v * base + d;
  }
  // Hexadecimal text is a bit pattern ("0x80000018" is a colour), decimal text a signed value.
  if (base == 16) {
    // Above this limit the cast would turn negative. "0x80000018" fits and gives the positive
    // 2147483672.
    if (v > 0x7FFFFFFFFFFFFFFFULL) return std::nullopt;
    long long r = static_cast<long long>(v);
    return neg ? -r : r;
  }
  // The negative range reaches one further: 9223372036854775808 is accepted only with a minus.
  // Subtracting in unsigned arithmetic gives that lowest value without a signed overflow.
  if (v > 0x7FFFFFFFFFFFFFFFULL + (neg ? 1ULL : 0ULL)) return std::nullopt;
  return neg ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

// Takes CR LF, a lone CR or a lone LF as one break each. A break at the very end adds no empty
// last line, while an empty line in the middle is kept.
std::vector<std::string> IniFile::SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find_first_of("\r\n", b);
    if (e == std::string_view::npos) {
      out.emplace_back(text.substr(b));
      break;
    }
    out.emplace_back(text.substr(b, e - b));
    b = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  return out;
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {}

// Identifies one state of the file. The inode tells a file renamed into place from the old one,
// and the change time moves even when a program sets the modification time back. Anything but a
// regular file counts as absent.
IniFile::Stamp IniFile::StampOf(const std::filesystem::path& file) {
  Stamp s;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.exists = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// The stamp is taken before the bytes are read, so a change made during the reading shows as a
// difference at the next call. An absent file loads as no lines, which is not an error.
void IniFile::Refresh() const {
  Stamp now = StampOf(file_);
  if (loaded_ && now == stamp_) return;
  const bool exists = now.exists;
  lines_.clear();
  std::string bytes;
  unreadable_ = exists && !ReadWholeFile(file_, bytes);
  if (unreadable_) bytes.clear();
  size_t b = 0;
  while (b < bytes.size()) {
    size_t e = bytes.find_first_of("\r\n", b);
    if (e == std::string::npos) {
      lines_.push_back({bytes.substr(b), ""});
      break;
    }
    size_t len = (bytes[e] == '\r' && e + 1 < bytes.size() && bytes[e + 1] == '\n') ? 2 : 1;
    lines_.push_back({bytes.substr(b, e - b), bytes.substr(e, len)});
    b = e + len;
  }
  loaded_ = !unreadable_;  // an unreadable file is tried again at the next call
  indexed_ = false;
  stamp_ = now;
}

// Guards the edits: an unreadable file looks empty in memory, and saving that would replace its
// contents with the edit alone. It relies on the flag set by the latest Refresh.
bool IniFile::RefuseUnreadable() {
  if (!unreadable_) return false;
  error_ = std::string("Nie można odczytać pliku "_cp) + ShownPathName(file_);
  return true;
}

// Lines before the first section are left out, and of repeated keys in a section the first is the
// one indexed.
void IniFile::BuildIndex() const {
  index_.clear();
  SectionIndex* current = nullptr;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Parsed p = ParseLine(lines_[i].text);
    if (p.kind == Kind::Section) {
      auto [it, fresh] = index_.try_emplace(std::string(p.name));
      current = fresh ? &it->second : nullptr;  // a later section of the same name is never read
      if (current) {
        current->header = static_cast<long>(i);
        current->end = static_cast<long>(i) + 1;
      }
      continue;
    }
    if (!current) continue;
    // The end stays just after the last line that is not blank, so a new key goes above the blank
    // lines that part two sections. With the header at 4, keys at 5 and 6 and a blank at 7, the
    // end is 7.
    if (p.kind != Kind::Blank) current->end = static_cast<long>(i) + 1;
    if (p.kind == Kind::Key) current->keys.try_emplace(std::string(p.name), static_cast<long>(i));
  }
  indexed_ = true;
}

// The result holds line numbers, good only until the lines change or are reloaded. A negative
// section or line means that it was not found.
IniFile::Found IniFile::Find(std::string_view section, std::string_view key) const {
  Refresh();
  if (!indexed_) BuildIndex();
  Found f;
  auto it = index_.find(Trim(section));
  if (it == index_.end()) return f;
  f.section = it->second.header;
  f.sectionEnd = it->second.end;
  auto k = it->second.keys.find(Trim(key));
  if (k != it->second.keys.end()) f.line = k->second;
  return f;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  Found f = Find(section, key);
  if (f.line < 0) return std::string(def);
  return Unquote(ParseLine(lines_[f.line].text).value);
}

// The default also stands in for a value that is present but is no number.
long long IniFile::ReadInteger(std::string_view section, std::string_view key, long long def) const {
  Found f = Find(section, key);
  if (f.line < 0) return def;
  auto v = IniTextToInteger(Unquote(ParseLine(lines_[f.line].text).value));
  return v ? *v : def;
}

// Any number but 0 is true; a word such as "true" is no number and gives the default.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  error_.clear();
  std::string_view sec = Trim(section);
  std::string_view k = Trim(key);
  if (BadName(sec, k)) {
    error_ = std::string("Nieprawidłowa nazwa sekcji lub klucza"_cp);
    return false;
  }
  const std::string v = OneLine(value);

  Found f = Find(sec, k);
  if (RefuseUnreadable()) return false;
  // New lines take the line break of the file's first line; a file without one gets CR LF.
  std::string nl = lines_.empty() || lines_.front().end.empty() ? "\r\n" : lines_.front().end;
  if (f.line >= 0) {
    std::string& text = lines_[f.line].text;
    // Everything up to "=" stays as the user wrote it, indentation included: "  Key = old" becomes
    // "  Key =new".
    text = text.substr(0, text.find('=') + 1) + v;
  } else {
    auto ensureEnd = [&](size_t idx) {
      if (idx < lines_.size() && lines_[idx].end.empty()) lines_[idx].end = nl;
    };
    std::string keyLine = std::string(k) + "=" + v;
    if (f.section >= 0) {
      // The section's last line may end the file without a break; the new key would otherwise run
      // on in that same line.
      ensureEnd(f.sectionEnd - 1);
      std::string end = nl;
      lines_.insert(lines_.begin() + f.sectionEnd, Line{keyLine, end});
    } else {
      if (!lines_.empty()) ensureEnd(lines_.size() - 1);
      lines_.push_back({"[" + std::string(sec) + "]", nl});
      lines_.push_back({keyLine, nl});
    }
  }
  return Save();
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const { return Find(section, {}).section >= 0; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key).line >= 0;
}

// Goes on to the next header and not just to the indexed end. Lines without "=" are listed too, by
// their whole text.
std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  Found f = Find(section, {});
  if (f.section < 0) return keys;
  for (long i = f.section + 1; i < static_cast<long>(lines_.size()); ++i) {
    Parsed p = ParseLine(lines_[i].text);
    if (p.kind == Kind::Section) break;
    if (p.kind == Kind::Key || p.kind == Kind::Bare) keys.emplace_back(p.name);
  }
  return keys;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> out;
  for (const std::string& k : ReadSection(section)) out.push_back(k + "=" + ReadString(section, k, ""));
  return out;
}

// Names repeated in another letter case are listed once, in the spelling met first.
std::vector<std::string> IniFile::ReadSections() const {
  Refresh();
  std::vector<std::string> out;
  for (const Line& l : lines_) {
    Parsed p = ParseLine(l.text);
    if (p.kind != Kind::Section) continue;
    bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& s) { return EqualNoCase1250(s, p.name); });
    if (!seen) out.emplace_back(p.name);
  }
  return out;
}

bool IniFile::EraseSection(std::string_view section) {
  error_.clear();
  Refresh();
  if (RefuseUnreadable()) return false;
  std::string_view sec = Trim(section);
  std::vector<Line> kept;
  bool inErased = false, changed = false;
  for (Line& l : lines_) {
    Parsed p = ParseLine(l.text);
    // Decided anew at each header, so every section of that name goes, with its comments and blank
    // lines, and lines before the first header stay.
    if (p.kind == Kind::Section) inErased = EqualNoCase1250(p.name, sec);
    if (inErased) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(l));
  }
  lines_ = std::move(kept);
  // When nothing matched, the same lines are back in their old order: the index still holds and
  // the disk is not touched.
  return changed ? Save() : true;
}

// Puts the new section where the first of that name stood and drops its old lines, comments
// included, and later sections of the same name. Without values the section is removed.
bool IniFile::WriteSection(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  error_.clear();
  std::string_view sec = Trim(section);
  const bool bad = BadName(sec, {}) || std::any_of(values.begin(), values.end(), [&](const auto& kv) {
                     return BadName(sec, Trim(kv.first));
                   });
  if (bad) {
    error_ = std::string("Nieprawidłowa nazwa sekcji lub klucza"_cp);
    return false;
  }
  Refresh();
  if (RefuseUnreadable()) return false;
  std::string nl = lines_.empty() || lines_.front().end.empty() ? "\r\n" : lines_.front().end;
  std::vector<Line> fresh;
  if (!values.empty()) {
    fresh.reserve(values.size() + 1);
    fresh.push_back({"[" + std::string(sec) + "]", nl});
    for (const auto& [key, value] : values) fresh.push_back({std::string(Trim(key)) + "=" + OneLine(value), nl});
  }
  std::vector<Line> kept;
  kept.reserve(lines_.size() + fresh.size());
  bool inReplaced = false, placed = false;
  for (Line& l : lines_) {
    Parsed p = ParseLine(l.text);
    if (p.kind == Kind::Section) {
      inReplaced = EqualNoCase1250(p.name, sec);
      if (inReplaced && !placed) {
        if (!kept.empty() && kept.back().end.empty()) kept.back().end = nl;
        std::move(fresh.begin(), fresh.end(), std::back_inserter(kept));
        placed = true;
      }
    }
    if (!inReplaced) kept.push_back(std::move(l));
  }
  if (!placed && !fresh.empty()) {
    if (!kept.empty() && kept.back().end.empty()) kept.back().end = nl;
    std::move(fresh.begin(), fresh.end(), std::back_inserter(kept));
  }
  lines_ = std::move(kept);
  return Save();
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  error_.clear();
  Found f = Find(section, key);
  // Asked before the test for a missing key, which would report success for a file that could not
  // be read.
  if (RefuseUnreadable()) return false;
  if (f.line < 0) return true;
  lines_.erase(lines_.begin() + f.line);
  return Save();
}

// Every edit that changes lines ends here. The index goes first, as its line numbers may have
// shifted.
bool IniFile::Save() {
  indexed_ = false;
  std::string bytes;
  size_t total = 0;
  for (const Line& l : lines_) total += l.text.size() + l.end.size();
  bytes.reserve(total);
  for (const Line& l : lines_) {
    bytes += l.text;
    bytes += l.end;
  }
  std::string err;
  bool ok = WriteFileAtomic(file_, bytes, &err);
  if (!ok) {
    error_ = err.empty() ? std::string("Nie można zapisać pliku "_cp) + ShownPathName(file_) : err;
    loaded_ = false;  // forget the change: the next read sees what the disk still holds
    return false;
  }
  // Takes the new file's stamp, so that the program's own write does not cause a reload.
  stamp_ = StampOf(file_);
  if (!stamp_.exists) loaded_ = false;
  return true;
}

}  // namespace plat
