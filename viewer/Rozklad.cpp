/*
 * Lists the timetables under "scenery\", reads a pasted HAFAS journey into station rows and writes
 * rows out as a boxed text table. ParseHafas steps through the pasted lines and cuts each station
 * line with ParseHafasRow and HafasTime. TimetableLines fills a header and lets FormatRow draw
 * three lines per row by replacing characters at 1-based columns, so a drawing step has to keep
 * the line's length. Times travel as seconds after midnight, -1 for none.
 */
#include "viewer/Rozklad.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

namespace viewer {

namespace {

// Returns a view into the caller's text, which must outlive it. The casts matter: as a signed
// char, a Polish letter above 127 would be negative, compare below the blank and be cut off.
std::string_view Trim(std::string_view s) {
  // Blanks and control characters go, as the form's trimming takes them.
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The characters of 1-based columns [from, from + count) that the line has.
std::string_view Columns(std::string_view line, size_t from, size_t count) {
  // substr would throw for a start past the end, while it shortens a count that runs over: on a 20
  // character line, columns 15 to 24 give the last six.
  if (from < 1 || from > line.size()) return {};
  return line.substr(from - 1, count);
}

// Delete and Insert of the table writer, 1-based and bounded as the original's string routines
// are: a delete starting outside the text removes nothing, an insert before column 1 goes to the
// front and one past the end appends.
void Delete(std::string& s, long long pos, long long count) {
  if (pos < 1 || pos > static_cast<long long>(s.size()) || count <= 0) return;
  s.erase(static_cast<size_t>(pos - 1), static_cast<size_t>(count));
}
void Insert(std::string_view what, std::string& s, long long pos) {
  if (pos < 1) pos = 1;
  if (pos > static_cast<long long>(s.size()) + 1) pos = static_cast<long long>(s.size()) + 1;
  s.insert(static_cast<size_t>(pos - 1), what);
}
// Removes as many characters as it writes, so everything to the right keeps its column while the
// text fits the line. An empty text changes nothing.
void Put(std::string& s, long long pos, std::string_view what) {
  const long long n = static_cast<long long>(what.size());
  Delete(s, pos, n);
  Insert(what, s, pos);
}

// Blanks of a trimmed name become '_', so a name is one word of the table.
std::string Underscored(std::string_view text) {
  std::string s(Trim(text));
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

int IntOrZero(std::string_view text) {
  long long v = 0;
  if (!plat::StrictToInt(Trim(text), v) || v > 2147483647LL || v < -2147483648LL) return 0;
  return static_cast<int>(v);
}

// The time of day a count of seconds gives (whole days dropped, as a calendar time shows it).
void DayTime(int seconds, int& hours, int& minutes) {
  long long s = seconds % 86400;
  // The remainder of a negative count is negative, so a day is added: -60 becomes 86340, which is
  // 23:59.
  if (s < 0) s += 86400;
  hours = static_cast<int>(s / 3600);
  minutes = static_cast<int>(s / 60 % 60);
}
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

bool IsLinkedFolder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_symlink(ec);
}

bool IsFolder(const fs::directory_entry& e) {
  std::error_code ec;
  return !IsLinkedFolder(e) && e.is_directory(ec);
}

bool IsFile(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec);
}

// The entries of a folder, or none when it cannot be read.
std::vector<fs::directory_entry> Entries(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) out.push_back(*it);
  return out;
}

bool MatchesTxt(const std::string& name) { return plat::EndsWithNoCase1250(name, ".txt"); }

// Texts beside the timetables that are none: read-me files, and the files the sceneries of
// "scenery\" link in their headers as descriptions ("//$f opis scenery\przyklad\opis.txt ...").
// Listed names, lower case, without ".txt".
std::set<std::string> NotTimetables(const fs::path& scenery) {
  std::set<std::string> out = {"readme"};
  for (const auto& e : Entries(scenery)) {
    std::error_code ec;
    if (!e.is_regular_file(ec) || !plat::EndsWithNoCase1250(plat::PathTo1250(e.path().filename()), ".scn")) continue;
    // The header stands at the top: its first 64 KB are enough, whatever the scenery's size.
    std::string text;
    if (!plat::ReadFilePrefix(e.path(), 64 * 1024, text)) text.clear();
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
      start = end + 1;
      if (!line.starts_with("//")) break;  // the header ends at the first line of scenery
      if (!line.starts_with("//$f")) continue;
      for (size_t at = 4; at < line.size();) {
        while (at < line.size() && line[at] == ' ') ++at;
        size_t stop = line.find(' ', at);
        if (stop == std::string_view::npos) stop = line.size();
        std::string word = plat::LowerCase1250(std::string(line.substr(at, stop - at)));
        at = stop;
        if (!word.starts_with("scenery\\") || !plat::EndsWithNoCase1250(word, ".txt")) continue;
        // Cuts the 8 characters of "scenery\" and the 4 of ".txt", leaving the form the list
        // holds: "scenery\przyklad\opis.txt" gives "przyklad\opis". The tests above make the word
        // at least 12 long, so the count cannot wrap.
        out.insert(word.substr(8, word.size() - 12));
      }
    }
  }
  return out;
}

}  // namespace

// Finds the place by binary search, so the list must already be sorted by the same comparison. Of
// names differing only in case the first one added stays. The '-' test sees the folder part too.
void AddTimetableName(std::vector<std::string>& list, std::string_view name) {
  if (name.find('-') != std::string_view::npos) return;
  std::string item(name);
  if (item.size() >= 4 && plat::EndsWithNoCase1250(item, ".txt")) item.resize(item.size() - 4);
  auto less = [](const std::string& a, const std::string& b) { return plat::CompareNoCase1250(a, b) < 0; };
  auto at = std::lower_bound(list.begin(), list.end(), item, less);
  if (at != list.end() && plat::EqualNoCase1250(*at, item)) return;
  list.insert(at, std::move(item));
}

std::vector<std::string> ListTimetables() {
  std::vector<std::string> list;
  const auto scenery = plat::Root().Resolve("scenery");
  if (!scenery) return list;
  for (const auto& e : Entries(*scenery)) {
    const std::string name = plat::PathTo1250(e.path().filename());
    if (IsFile(e) && MatchesTxt(name)) AddTimetableName(list, name);
  }
  const std::set<std::string> skipped = NotTimetables(*scenery);
  const auto drop = [&] {
    std::erase_if(list, [&](const std::string& n) { return skipped.count(plat::LowerCase1250(n)) > 0; });
  };
  for (const auto& f : Entries(*scenery)) {
    const std::string folder = plat::PathTo1250(f.path().filename());
    if (!IsFolder(f) || folder.starts_with('.')) continue;
    for (const auto& e : Entries(f.path())) {
      const std::string name = plat::PathTo1250(e.path().filename());
      // Inside a folder the original looked for ".txt" in its exact case anywhere in the name.
      if (IsFile(e) && name.find(".txt") != std::string::npos) AddTimetableName(list, folder + "\\" + name);
      if (!IsFolder(e) || name.starts_with('.')) continue;
      for (const auto& g : Entries(e.path())) {
        const std::string inner = plat::PathTo1250(g.path().filename());
        if (IsFile(g) && MatchesTxt(inner)) AddTimetableName(list, folder + "\\" + name + "\\" + inner);
      }
    }
  }
  // Filtering waits until the folders are in the list, because a linked description may lie in one
  // of them.
  drop();
  return list;
}

std::string TimetableFileName(std::string_view listed) { return "scenery\\" + std::string(listed) + ".TXT"; }

int HafasTime(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return -1;
  // A part that is no integer counts as 0, so ":30" is 1800. Hours may pass a day: "25:10" gives
  // 90600, which DayTime turns into 1:10.
  const long long hours = IntOrZero(text.substr(0, colon));
  const long long minutes = IntOrZero(text.substr(colon + 1, 6));
  const long long s = hours * 3600 + minutes * 60;
  // Huge hours ("99999999:") saturate instead of wrapping into a negative "none".
  return static_cast<int>(std::clamp<long long>(s, -2147483647LL, 2147483647LL));
}

TRozPozycja ParseHafasRow(std::string_view line) {
  TRozPozycja row;
  // A line that ends early gives empty columns; HafasTime finds no ':' there and returns -1, so a
  // station without arrival or departure needs no special case.
  row.Station = std::string(Trim(Columns(line, 2, 31)));
  row.Arrival = HafasTime(Trim(Columns(line, 33, 9)));
  row.Departure = HafasTime(Trim(Columns(line, 51, 7)));
  return row;
}

HafasResult ParseHafas(const std::vector<std::string>& lines) {
  HafasResult r;
  if (lines.size() < 6) return r;
  // 0 waits for the ':' line, 1 for the arrow, 2 for " Stacja ", 3 for the dashes, 4 takes rows
  // and 5 ends at a blank line. A line moves the state one step at most, so number and relation
  // need separate lines, and a missing marker leaves the later parts unset.
  int state = 0;
  for (const std::string& raw : lines) {
    if (state == 5) break;
    std::string_view line = raw;
    switch (state) {
      case 0:
        if (line.find(':') != std::string_view::npos) {
          std::string s(line);
          s.erase(s.find(':'), 1);
          r.number = std::string(Trim(s));
          state = 1;
        }
        break;
      case 1:
        if (line.find(" --> ") != std::string_view::npos) {
          // The relation is split at the arrow of the line without its first ':' (a split at
          // the arrow's place before the removal cut the first letter of the destination).
          std::string s(line);
          if (const size_t c = s.find(':'); c != std::string::npos) s.erase(c, 1);
          // The arrow holds no ':', so it survives the removal and p is valid; 5 is its length
          // with both blanks.
          const size_t p = s.find(" --> ");
          r.from = std::string(Trim(std::string_view(s).substr(0, p)));
          r.to = std::string(Trim(std::string_view(s).substr(p + 5)));
          state = 2;
        }
        break;
      case 2:
        if (line.find(" Stacja ") != std::string_view::npos) state = 3;
        break;
      case 3:
        if (line.find("----") != std::string_view::npos) {
          r.tableStarted = true;
          r.rows.clear();
          state = 4;
        }
        break;
      case 4:
        if (Trim(line).empty()) {
          state = 5;
        } else if (r.rows.size() < static_cast<size_t>(kTimetableRows)) {
          r.rows.push_back(ParseHafasRow(line));
        }
        break;
    }
  }
  return r;
}

std::string GridTime(int seconds) {
  if (seconds <= 0) return "";
  int h = 0, m = 0;
  DayTime(seconds, h, m);
  return TwoDigits(h) + ":" + TwoDigits(m);
}

std::string GridMinutes(int seconds) {
  if (seconds <= 0) return "";
  int h = 0, m = 0;
  DayTime(seconds, h, m);
  return TwoDigits(m);
}

// Overwrites an empty frame whose fixed parts take 15 characters on the left and 14 on the right,
// so width 64 leaves 35 in the middle. A right-aligned field deletes its own length, then inserts
// where the text will end at a fixed column.
std::string FormatRow(const TRozPozycja& row, int width) {
  const long long W = width;
  std::string lines[3];
  const std::string middle(static_cast<size_t>(std::max<long long>(W - 29, 0)), ' ');
  lines[0] = lines[1] = "[       |     |" + middle + "2   |   |    ]";
  lines[2] = "[       |     |" + std::string(middle.size(), '-') + "2-------|----]";
  std::string& A = lines[0];
  std::string& B = lines[1];
  if (row.KmLine >= 0 && row.KmLine <= 2) {
    std::string& L = lines[row.KmLine];
    const double km = std::isfinite(row.Km) ? row.Km : 0;
    const std::string K = plat::FormatFloat(km < 100 ? "0.00" : "0.0", km);
    // The number ends at column 6: "1.23" goes in at 7 - 4 = 3. Deleting from column 2 instead
    // gives the same result, as the cell is blank.
    Delete(L, 2, static_cast<long long>(K.size()));
    Insert(K, L, 7 - static_cast<long long>(K.size()));
    Delete(L, 10, 5);
    Insert("_____", L, 10);
    if (row.KmLine < 2) {  // the speed stands in the next line, which a third line lacks
      std::string& next = lines[row.KmLine + 1];
      const std::string S = std::to_string(row.Speed);
      // Ends at column 13: "120" fills 11 to 13, "60" fills 12 and 13.
      Delete(next, 11, static_cast<long long>(S.size()));
      Insert(S, next, 14 - static_cast<long long>(S.size()));
    }
  }
  const std::string N = Underscored(row.Station);
  Put(A, 17, N);
  if (row.ExtraNumber > -100) {
    const std::string X = plat::FormatFloat("0.000", std::isfinite(row.ExtraNumber) ? row.ExtraNumber : 0);
    Delete(B, 17, static_cast<long long>(X.size()));
    Insert(X, B, 25 - static_cast<long long>(X.size()));
  }
  if (!row.ExtraText.empty()) {
    const std::string& E = row.ExtraText;
    // Ends at column W - 18: at width 64, five characters go in at 64 - 5 - 17 = 42 and reach 46.
    Delete(B, 25, static_cast<long long>(E.size()));
    Insert(E, B, W - static_cast<long long>(E.size()) - 17);
  }
  // The marker column is W - 13, where the frame has '2'; index W - 14 is the same place counted
  // from 0. Set after the station, the '1' wins over a long name that reaches it.
  if (row.Mark != 2)
    for (std::string& l : lines)
      if (W - 13 >= 1 && W - 13 <= static_cast<long long>(l.size())) l[static_cast<size_t>(W - 14)] = '1';
  auto time = [&](std::string& L, int seconds) {
    int h = 0, m = 0;
    DayTime(seconds, h, m);
    const std::string T = std::to_string(h) + "." + TwoDigits(m);
    // The text ends at column W - 7, which puts the dot on the '|' of column 55 at width 64.
    // "7.05" fills 54 to 57; "12.30" deletes 54 to 58 and goes in at 53, so the next '|' stays at
    // 59.
    Delete(L, W - 10, static_cast<long long>(T.size()));
    Insert(T, L, W - static_cast<long long>(T.size()) - 6);
  };
  // 0 is a time here: midnight is written as "0.00".
  if (row.Arrival >= 0) time(A, row.Arrival);
  if (row.Departure >= 0) time(B, row.Departure);
  if (row.StopTime >= 0) {
    int h = 0, m = 0;
    DayTime(row.StopTime, h, m);
    const std::string M = TwoDigits(m);
    // Only the minutes within the hour are written: 300 seconds give "05", and 3720 give "02".
    Delete(B, W - 3, static_cast<long long>(M.size()));
    Insert(M, B, W - static_cast<long long>(M.size()) - 2);
  }
  return lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
}

std::vector<std::string> TimetableLines(std::string_view from, std::string_view to,
                                        const std::vector<TRozPozycja>& rows, std::string_view train) {
  const long long W = kTimetableWidth;
  std::vector<std::string> lines = {
      " " + std::string(62, '_'),
      std::string("[ Rodzaj i numer pociągu                 |                     ]"_cp),
      "[________________________________________|_____________________]",
      "[                                        | ?                   ]",
      std::string("[ Relacja pociągu                        |                   ? ]"_cp),
      "[________________________________________|_____________________]",
      std::string("[ Wymagany % ciężaru hamującego          |                     ]"_cp),
      "[________________________________________|_____________________]",
      std::string("[ Seria i obciążenie lokomotywy          |                     ]"_cp),
      "[________________________________________|_____________________]",
  };
  const std::string N = Underscored(train);
  // The right-hand cell begins after the '|' of column 42, so train and origin start at column 44,
  // while the destination ends at column 62. An empty origin or destination replaces nothing and
  // its '?' stays.
  Put(lines[1], W - 20, N);
  const std::string F = Underscored(from);
  Put(lines[3], W - 20, F);
  const std::string T = Underscored(to);
  Put(lines[4], W - static_cast<long long>(T.size()) - 1, T);
  for (const TRozPozycja& row : rows) {
    const std::string three = FormatRow(row, kTimetableWidth);
    size_t start = 0;
    for (size_t end; (end = three.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(three.substr(start, end - start));
  }
  // The last row's dashed line becomes the closing border; its last character stays.
  std::string& last = lines.back();
  // With no rows this is the last header line, which has neither blanks nor dashes and stays as it
  // is.
  for (size_t i = 0; i + 1 < last.size(); ++i)
    if (last[i] == ' ' || last[i] == '-') last[i] = '_';
  return lines;
}

std::string TimetableSaveName(std::string_view typed) {
  std::string name(Trim(typed));
  if (name.empty()) return name;
  if (name.find_first_of("\\/") == std::string::npos) name = "scenery\\" + name;
  // A separator is present by now, so cut is valid. A dot before it belongs to a folder:
  // "old.v2\abc" becomes "old.v2\abc.txt", while "abc.dat" becomes "scenery\abc.dat".
  const size_t cut = name.find_last_of("\\/");
  if (name.find('.', cut + 1) == std::string::npos) name += ".txt";
  return name;
}

int PastedLineCount(std::string_view text) {
  if (text.empty()) return 0;
  int lines = 1;
  for (char c : text)
    if (c == '\n') ++lines;
  // "a\nb\n" counts 1 + 2 and loses one here, giving 2.
  if (text.back() == '\n') --lines;
  return lines;
}

}  // namespace viewer
