/*
 * Works on a loaded scenery and on plain lists of lines. Pole exchange and post renumbering walk
 * the scenery's includes through ForEachInclude and change them in place. Merging clone files and
 * sorting track lines both rest on LineIndex, which finds the first unused line of a text and
 * drops it once it is used, so repeated lines pair off one to one. ReadLineFile and WriteLineFile
 * bring such lists in from files below the root and back, keeping the line end.
 */
#include "launcher/Chores.h"

#include <cmath>
#include <system_error>
#include <unordered_map>

#include "common/Funkcje.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace launcher {

namespace {

// Clone and track files are scenery texts; one past this is no file the tools were made for.
constexpr uint64_t kMaxLineFileBytes = 512ull << 20;

std::string Folded(std::string_view s) { return plat::LowerCase1250(s); }

// A file name with '/' for every '\' and folded, for comparing names written either way.
std::string FileKey(std::string_view s) {
  std::string k = Folded(s);
  for (char& c : k)
    if (c == '\\') c = '/';
  return k;
}

// Every live include of the scenery.
template <class F>
void ForEachInclude(SymScenery& scenery, F&& f) {
  const SymList* list = scenery.List(symtype::Include);
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    SymItem* item = list->ObjectAt(i);
    if (!item || item->TypeId() != symtype::Include || item->IsConverted()) continue;
    f(*static_cast<SymInclude*>(item));
  }
}

// Lines of the same text without regard to letter case, in the order they stand: the first line
// of each text, and from every line the next one of the same text. A line taken out leaves the
// front of its chain. (One map entry a text and one number a line: no list for every text.)
constexpr size_t kNone = static_cast<size_t>(-1);
struct LineIndex {
  std::unordered_map<std::string, size_t> first;
  std::vector<size_t> next;
  // The first line left of the text's chain, kNone when none is.
  size_t* Front(const std::string& key) {
    auto it = first.find(key);
    return it == first.end() || it->second == kNone ? nullptr : &it->second;
  }
  // Needs a pointer that Front has just returned: its number is a line index there, never kNone.
  // After the last line of a text the entry stays in the map with kNone, which Front reports as
  // null.
  void PopFront(size_t* front) { *front = next[*front]; }
};

LineIndex IndexLines(const std::vector<std::string>& lines) {
  LineIndex index;
  index.first.reserve(lines.size());
  index.next.assign(lines.size(), kNone);
  for (size_t i = lines.size(); i-- > 0;) {
    auto [it, added] = index.first.try_emplace(Folded(lines[i]), i);
    if (!added) {
      index.next[i] = it->second;
      it->second = i;
    }
  }
  return index;
}

constexpr size_t kProgressStep = 1024;

}  // namespace

std::vector<std::string> DefaultPoleRules() {
  return {"tr\\p-stb1-3k.inc=tra/sb165-3k.inc", "tr\\p-stb1-3d.inc=tra/sb165-3d.inc",
          "tr\\l-stb1-3k.inc=~tra/sb165-3k.inc", "tr\\l-stb1-3d.inc=~tra/sb165-3d.inc"};
}

std::vector<PoleRule> ParsePoleRules(const std::vector<std::string>& lines) {
  std::vector<PoleRule> rules;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    PoleRule r;
    r.from = line.substr(0, eq);
    r.to = line.substr(eq + 1);
    // The whole line is searched, both file names included, with letter case as written. "3k" is
    // tested first and wins when both occur; a line with neither keeps the default shift of
    // PoleRule.
    if (line.find("3k") != std::string::npos)
      r.shift = 2.4;
    else if (line.find("3d") != std::string::npos)
      r.shift = 3.0;
    rules.push_back(std::move(r));
  }
  return rules;
}

int ExchangePoles(SymScenery& scenery, const std::vector<PoleRule>& rules, bool movedOnly) {
  std::vector<std::string> keys;
  // keys[i] belongs to rules[i]; folding the names once here saves doing it again for every
  // include.
  for (const PoleRule& r : rules) keys.push_back(FileKey(r.from));
  int changed = 0;
  ForEachInclude(scenery, [&](SymInclude& inc) {
    // Only the plain poles change kind; an include of another class would only be moved.
    if (inc.kind != symkind::Pole || (movedOnly && !(inc.flags & symflag::Moved))) return;
    if (!inc.file || inc.file->loadState == SymFile::LoadState::Missing ||
        inc.file->loadState == SymFile::LoadState::Unreadable)
      return;
    const std::string name = FileKey(inc.file->Name());
    for (size_t i = 0; i < rules.size(); ++i)
      if (keys[i] == name) {
        inc.ConvertPoleKind(rules[i].to, static_cast<float>(rules[i].shift));
        ++changed;
        // One exchange per include: a later rule for the same file must not convert it a second
        // time.
        break;
      }
  });
  return changed;
}

std::vector<std::string> TakeCommonLines(std::vector<std::vector<std::string>>& files,
                                         const std::function<void(size_t)>& progress) {
  std::vector<std::string> common;
  if (files.empty()) return common;
  std::vector<LineIndex> others;
  std::vector<std::vector<char>> taken(files.size());
  for (size_t f = 1; f < files.size(); ++f) {
    // The first file is not indexed, so others[o] describes files[o + 1]; the marking below relies
    // on that shift.
    others.push_back(IndexLines(files[f]));
    taken[f].assign(files[f].size(), 0);
  }
  std::vector<std::string>& first = files[0];
  taken[0].assign(first.size(), 0);
  std::vector<size_t*> hits(others.size());
  for (size_t r = 0; r < first.size(); ++r) {
    if (progress && r % kProgressStep == 0) progress(r);
    const std::string key = Folded(first[r]);
    bool everywhere = true;
    for (size_t o = 0; o < others.size() && everywhere; ++o) {
      // Only looks. Nothing is taken until every other file is known to have the line, or a line
      // missing from the last file would already be lost from the ones before it.
      hits[o] = others[o].Front(key);
      everywhere = hits[o] != nullptr;
    }
    if (!everywhere) continue;
    // The spelling of the first file is kept. If a text stands twice there and once in another
    // file, only its first occurrence is common; the second finds an empty chain and stays.
    common.push_back(first[r]);
    taken[0][r] = 1;
    for (size_t o = 0; o < others.size(); ++o) {
      taken[o + 1][*hits[o]] = 1;
      others[o].PopFront(hits[o]);
    }
  }
  for (size_t f = 0; f < files.size(); ++f) {
    size_t kept = 0;
    for (size_t i = 0; i < files[f].size(); ++i)
      if (!taken[f][i]) {
        // Kept lines slide down in their order; the test avoids moving a string onto itself, which
        // could lose its text.
        if (kept != i) files[f][kept] = std::move(files[f][i]);
        ++kept;
      }
    files[f].resize(kept);
  }
  return common;
}

bool TrackKey(std::string_view line, std::string& key) {
  const size_t track = line.find(" track ");
  if (track == std::string_view::npos) return false;
  // 7 is the length of " track ". From "x track a;b;c;d" the rest is "a;b;c;d" with semicolons at
  // 1, 3 and 5, so the key is the one character from 4, "c". When the function returns false, the
  // caller's key is left as it was.
  std::string_view rest = line.substr(track + 7);
  const size_t first = rest.find(';');
  if (first == std::string_view::npos) return false;
  const size_t second = rest.find(';', first + 1);
  if (second == std::string_view::npos) return false;
  const size_t third = rest.find(';', second + 1);
  key = rest.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
  return true;
}

int KeysOfTrackLines(std::vector<std::string>& a) {
  int replaced = 0;
  std::string key;
  for (std::string& line : a)
    if (TrackKey(line, key)) {
      line = key;
      ++replaced;
    }
  return replaced;
}

int SortTrackLines(std::vector<std::string>& a, std::vector<std::string>& b,
                   const std::function<void(size_t)>& progress) {
  // Whole lines of A are indexed, so a line can be matched only if it is already a bare key, the
  // form KeysOfTrackLines leaves.
  LineIndex index = IndexLines(a);
  int moved = 0;
  std::string key;
  for (size_t i = 0; i < b.size(); ++i) {
    if (progress && i % kProgressStep == 0) progress(i);
    if (!TrackKey(b[i], key)) continue;
    size_t* front = index.Front(Folded(key));
    if (!front) continue;
    // The line of A takes the track's text, so it no longer stands for its key.
    a[*front] = std::move(b[i]);
    index.PopFront(front);
    // A moved-from string has no certain content, so it is emptied explicitly. The line itself
    // stays, and B keeps its number of lines.
    b[i].clear();
    ++moved;
  }
  return moved;
}

long long MirroredPostNumber(long long number, long long mirror) {
  // About 1000, post 250 becomes 750 and post 1200 becomes 200.
  return number <= mirror ? mirror - number : number - mirror;
}

PostReport RenumberPosts(SymScenery& scenery, long long mirror) {
  PostReport report;
  ForEachInclude(scenery, [&](SymInclude& inc) {
    // A post without the four digit parameters has no number to mirror.
    if (inc.kind != symkind::ChainagePost || inc.Count() <= 9) return;
    // Parameter 6 is the thousands digit and 9 the units: 1, 2, 3, 4 give 1234.
    const double value = TextToFloat(inc.GetParameter(6)) * 1000 + TextToFloat(inc.GetParameter(7)) * 100 +
                         TextToFloat(inc.GetParameter(8)) * 10 + TextToFloat(inc.GetParameter(9));
    // Infinity, NaN or a huge number cannot be cast to long long with a defined result, so it is
    // refused before the cast.
    if (!std::isfinite(value) || std::fabs(value) > 1e15) {
      ++report.refused;
      return;
    }
    const long long mirrored = MirroredPostNumber(static_cast<long long>(std::trunc(value)), mirror);
    // Checked before any parameter is set, so a refused post keeps its old digits and label.
    if (mirrored < 0 || mirrored > 9999) {
      ++report.refused;
      return;
    }
    long long n = mirrored;
    // Writes from the units upwards and fills leading zeros: 1234 mirrored about 2000 is 766,
    // stored as 0, 7, 6, 6, and the label is made from 76.6.
    for (int p = 9; p >= 6; --p, n /= 10) inc.SetParameter(p, std::to_string(n % 10));
    // The chainage the map shows follows the number.
    inc.SetLabel(plat::FormatFloat("0.0", static_cast<double>(mirrored) * 0.1));
    ++report.renumbered;
  });
  return report;
}

bool ReadLineFile(const std::string& name, LineFile& file, std::string& error) {
  std::optional<fs::path> path = plat::Root().Resolve(name);
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) {
    error = "Brak pliku "_cp.data() + name;
    return false;
  }
  std::string text, why;
  if (!plat::ReadWholeFile(*path, text, &why, kMaxLineFileBytes)) {
    error = "Nie można odczytać pliku "_cp.data() + name + ": " + why;
    return false;
  }
  file.lines.clear();
  file.lineEnd = "\r\n";
  bool endSeen = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    file.lines.emplace_back(text, at, end - at);
    size_t next = end;
    // Takes "\r\n" as one end, and a lone "\r" or "\n" as one too. An end at the very end of the
    // text adds no empty line after it.
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    // The first end found stands for the whole file, so a file with mixed ends is written back
    // with that one; a text without any keeps "\r\n".
    if (!endSeen && next > end) {
      file.lineEnd = text.substr(end, next - end);
      endSeen = true;
    }
    at = next;
  }
  return true;
}

std::string LineFileText(const LineFile& file) {
  std::string text;
  // The last line gets an end as well, even if the file that was read had none there.
  for (const std::string& line : file.lines) text.append(line).append(file.lineEnd);
  return text;
}

bool WriteLineFile(const std::string& name, const LineFile& file, std::string& error) {
  const plat::RootPath& root = plat::Root();
  std::optional<fs::path> path = root.Resolve(name);
  if (!path) {
    error = "Niedozwolona nazwa pliku: "_cp.data() + name;
    return false;
  }
  std::error_code ec;
  plat::MakeFolders(path->parent_path(), ec);
  if (!root.LiesInside(*path, true)) {
    error = "Plik leży poza folderem symulatora: "_cp.data() + name;
    return false;
  }
  std::string why;
  if (!plat::WriteFileAtomic(*path, LineFileText(file), &why)) {
    error = why;
    return false;
  }
  return true;
}

}  // namespace launcher
