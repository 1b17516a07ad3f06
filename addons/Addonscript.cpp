/*
 * Turns lines of a package script into file entries and back into script text, without any state
 * shared between calls. LoadFileList takes the lines of one section, passes each through
 * RepairDdsLine before cutting it at the first "=", and hands the right side to ParseFileInfo.
 * That splits the value with SplitCommaFields and reads the fields by position, setting a state
 * bit for each part it could use, so callers should test the bits rather than the values. The
 * remaining functions stand alone: version order, a file name check, and the text of generated
 * scripts and installation marks.
 */
#include "addons/Addonscript.h"

#include <algorithm>
#include <cstdio>

#include "platform/DateTime.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"

namespace {

// The cast matters where char is signed: Windows-1250 letters from 0x80 up would be negative there
// and pass for blanks.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

// A whole number of the text, or `def` when it is none (blanks before the digits allowed).
long long NumberOr(std::string_view text, long long def) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  long long v;
  return plat::StrictToInt(text, v) ? v : def;
}

// The digits a date part begins with ("0 *" of a listing's date "0" reads as year 0), or `def`.
long long LeadingNumberOr(std::string_view text, long long def) {
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  long long v;
  return n > 0 && plat::StrictToInt(text.substr(0, n), v) ? v : def;
}

// substr throws when the start lies past the end, so a short date yields empty parts here and its
// missing pieces take their defaults.
std::string_view Part(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

// The 32-bit pattern of hexadecimal digits; 0 for text that is no such number.
uint32_t HexOrZero(std::string_view text) {
  // A ninth digit would push the first one out of the 32 bits, so longer text is refused instead
  // of cut.
  if (text.empty() || text.size() > 8) return 0;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace

std::vector<std::string> SplitCommaFields(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == '"') {
      ++i;
      // A quote that is never closed takes the rest of the text as its field.
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      size_t start = i;
      while (i < n && !IsBlank(text[i]) && text[i] != ',') ++i;
      field.assign(text.substr(start, i - start));
    }
    out.push_back(std::move(field));
    while (i < n && IsBlank(text[i])) ++i;
    // Stepping over one comma per round gives "a,,b" three fields, the middle one empty, while
    // "a," gives only one because the loop ends with the text.
    if (i < n && text[i] == ',') {
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  return out;
}

bool ReadFixedDate(std::string_view text, double& out) {
  plat::CivilTime t;
  t.year = static_cast<int>(LeadingNumberOr(Part(text, 0, 4), 2000));
  t.month = static_cast<int>(LeadingNumberOr(Part(text, 5, 2), 1));
  t.day = static_cast<int>(LeadingNumberOr(Part(text, 8, 2), 1));
  t.hour = static_cast<int>(LeadingNumberOr(Part(text, 11, 2), 0));
  t.minute = static_cast<int>(LeadingNumberOr(Part(text, 14, 2), 0));
  t.second = static_cast<int>(LeadingNumberOr(Part(text, 17, 2), 0));
  // "2020-05" passes as the first of May at midnight, since absent parts have defaults; a
  // listing's "0" gives year 0 and fails.
  if (t.year < 1 || t.year > 9999 || !plat::ValidCivil(t)) return false;
  out = plat::EncodeDateTime(t);
  return true;
}

TFileInfo ParseFileInfo(std::string_view value) {
  TFileInfo r;
  std::vector<std::string> f = SplitCommaFields(value);
  if (f.empty() || f[0] == "+") return r;
  r.state |= fiLengthField;
  if (f[0] == "*") return r;
  r.length = NumberOr(f[0], 0);
  if (r.length >= 0) r.state |= fiLengthGiven;
  // A "*" in place of the CRC ends the reading, so a date or extra field after it is ignored.
  if (f.size() < 2 || f[1] == "*") return r;
  r.crc = HexOrZero(f[1]);
  r.state |= fiCrcGiven;
  if (f.size() >= 3 && !f[2].empty() && f[2] != "*") {
    std::string date = f[2];
    // The blank between date and time has split them into two fields; they are joined again for
    // the fixed positions, which is why the extra text is the fifth field.
    if (f.size() >= 4) date += " " + f[3];
    // An unreadable date (package listings write "0") is no date; the entry is still read.
    if (ReadFixedDate(date, r.date)) r.state |= fiDateGiven;
  }
  if (f.size() >= 5) r.extra = f[4];
  return r;
}

std::string RepairDdsLine(std::string line) {
  // In "tex=dds,10" the match is at 3, so positions 3 and 7 change.
  if (size_t at = line.find("=dds,"); at != std::string::npos) {
    line[at] = '.';
    line[at + 4] = '=';
  } else if (size_t dds = line.find(".dds,"); dds != std::string::npos) {
    line[dds + 4] = '=';
    size_t eq = line.find('=');
    // Without an earlier "=", the search finds the one just written at dds + 4, which must stay.
    if (eq != std::string::npos && eq < dds + 4) line[eq] = ',';
  }
  return line;
}

void LoadFileList(const plat::IniFile* script, std::string_view section, FileList& list) {
  if (!list.empty() || !script) return;
  std::vector<std::string> lines = script->ReadSectionValues(section);
  list.reserve(lines.size());
  for (std::string& raw : lines) {
    std::string line = RepairDdsLine(std::move(raw));
    size_t eq = line.find('=');
    FileEntry e;
    e.path = line.substr(0, eq);
    if (eq != std::string::npos) e.value = line.substr(eq + 1);
    if (plat::EqualNoCase1250(e.path, "info.txt")) continue;
    e.info = ParseFileInfo(e.value);
    list.push_back(std::move(e));
  }
}

int CompareVersions(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& s) {
    size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    return part;
  };
  // Running until both are used up, with "0" for a missing part, makes "1.2" equal to "1.2.0";
  // "1.10" ranks above "1.9" because 10 > 9.
  while (!a.empty() || !b.empty()) {
    std::string_view pa = next(a), pb = next(b);
    long long na, nb;
    bool numA = plat::StrictToInt(pa.empty() ? "0" : pa, na),
         numB = plat::StrictToInt(pb.empty() ? "0" : pb, nb);
    if (numA && numB) {
      if (na != nb) return na < nb ? -1 : 1;
    } else if (int c = pa.compare(pb); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  return 0;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32;
  });
}

std::string WriteScriptText(const ScriptText& s) {
  std::string out = "[INFO]\r\npurpose=" + s.purpose + "\r\n";
  if (!s.pl.empty()) out += "pl=" + s.pl + "\r\n";
  if (!s.en.empty()) out += "en=" + s.en + "\r\n";
  auto lines = [&out](const std::vector<std::string>& v) {
    for (const std::string& l : v) out += l + "\r\n";
  };
  if (!s.longPl.empty()) {
    out += "\r\n[PL]\r\n";
    lines(s.longPl);
  }
  out += "\r\n[VERIFY]\r\n";
  lines(s.verify);
  out += "\r\n[ARCHIVES]\r\n";
  lines(s.archives);
  out += "\r\n[DOWNLOAD]\r\n";
  lines(s.download);
  // Each archive line also gets a section named by its text before "=": "a.7z=5" adds "[a.7z]".
  for (const std::string& a : s.archives) out += "\r\n[" + a.substr(0, a.find('=')) + "]\r\n*=raw\r\n";
  return out;
}

std::string InstallMarkTime(double dateTime) {
  plat::CivilTime t = plat::DecodeDateTime(dateTime);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}
