/*
 * Works on scenery files as names, links and loaded trees. ListSceneryFiles collects and sorts the
 * names, leaving out numbered edit copies; separate helpers decide what is hidden and how a row
 * reads. ParseSceneryLink splits a header note, and OpenLinkTarget hands a file to the opener only
 * after LinkFile has placed it inside the root and found it to be no program. SceneryLoadReport
 * walks a loaded scenery and builds a text of what failed.
 */
#include "launcher/Scenerylist.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <system_error>

#include "common/DbfIndex.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "shell/Documents.h"
#include "shell/Globals.h"
#include "shell/Language.h"

namespace fs = std::filesystem;

namespace {

// "name_N.ext" is the N-th copy that a save kept of "name.ext" when the settings count that many
// copies of it ([EDITS], written by NextEditName): a copy of the old text, not a file of its own.
bool IsEditCopy(const std::string& rootName) {
  const size_t dot = rootName.rfind('.');
  const size_t underscore = rootName.rfind('_');
  const size_t slash = rootName.find_last_of("\\/");
  if (dot == std::string::npos || underscore == std::string::npos || underscore + 1 >= dot ||
      (slash != std::string::npos && underscore < slash))
    return false;
  long long n = 0;
  for (size_t i = underscore + 1; i < dot; ++i) {
    // The bound on `n` stops a long row of digits before it can overflow; such a name is taken for
    // a file of its own.
    if (rootName[i] < '0' || rootName[i] > '9' || n > 100000000) return false;
    n = n * 10 + (rootName[i] - '0');
  }
  const std::string original = rootName.substr(0, underscore) + rootName.substr(dot);
  // With 5 stored for "scenery\a.scn", "scenery\a_3.scn" is a copy and "scenery\a_7.scn" a file of
  // its own; without an entry the default 0 makes neither a copy.
  return n >= 1 && n <= IniInt("EDITS", original.c_str(), 0);
}

}  // namespace

std::vector<std::string> ListSceneryFiles(const std::string& folder, const std::string& pattern,
                                          bool subfolders) {
  std::vector<std::string> names;
  auto dir = plat::Root().Resolve(folder);
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec)) return names;
  const std::string ext = pattern.size() > 1 ? pattern.substr(1) : std::string();
  // Scans one folder without descending; IsEditCopy gets the whole root name, since the settings
  // are asked under that name, while the list gets `prefix` and name.
  auto scan = [&](const fs::path& d, const std::string& prefix) {
    std::error_code e;
    for (fs::directory_iterator it(d, e), end; !e && it != end; it.increment(e)) {
      if (!it->is_regular_file(e)) continue;
      std::string name = plat::PathTo1250(it->path().filename());
      if (plat::EndsWithNoCase1250(name, ext) && !IsEditCopy(folder + prefix + name)) names.push_back(prefix + name);
    }
  };
  scan(*dir, "");
  if (subfolders)
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      std::string name = plat::PathTo1250(it->path().filename());
      if (it->is_directory(e) && !name.empty() && name[0] != '.') scan(it->path(), name + "\\");
    }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CollateNoCase1250(a, b) < 0; });
  return names;
}

bool SceneryEntryHidden(const std::string& name, int userMode, bool tempSceneryFiles) {
  if (plat::EqualNoCase1250(name, "$.scn")) return true;
  if (!name.empty() && name[0] == '$' && tempSceneryFiles) return true;
  return !name.empty() && name[0] == '!' && userMode < 2;
}

std::string SceneryRowText(const std::string& name) {
  if (name.size() >= 4 && plat::EqualNoCase1250(std::string_view(name).substr(name.size() - 4), ".scn"))
    return name.substr(0, name.size() - 4);
  return name;
}

std::string SceneryShortName(const std::string& fileName) {
  size_t slash = fileName.find('\\');
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // Cutting at the last mark until none is left ends at the first one: "vista_2011-a.scn" becomes
  // "vista_2011-a", "vista_2011", then "vista".
  for (size_t cut; (cut = name.find_last_of("-_.")) != std::string::npos;) name.resize(cut);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Drops a single final digit from names of five or more characters: "track7" gives "track", but
  // "track12" and "abc1" stay.
  if (name.size() >= 5 && digit(name.back()) && !digit(name[name.size() - 2])) name.pop_back();
  return name;
}

std::optional<SceneryLink> ParseSceneryLink(const std::string& note) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < note.size() && blank(note[i])) ++i;
  };
  auto word = [&] {
    skipBlanks();
    size_t b = i;
    while (i < note.size() && !blank(note[i])) ++i;
    return note.substr(b, i - b);
  };
  // The first word is the line's mark and is thrown away: "$f readme.txt  Read me " gives the file
  // "readme.txt" and the caption "Read me".
  word();
  SceneryLink link;
  link.file = word();
  skipBlanks();
  link.caption = note.substr(i);
  while (!link.caption.empty() && blank(link.caption.back())) link.caption.pop_back();
  if (link.file.empty()) return std::nullopt;
  return link;
}

std::optional<fs::path> LinkFile(const std::string& name) {
  auto file = plat::Root().Resolve(name);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec) || IsProgramFile(*file)) return std::nullopt;
  // A link inside the root must not lead out of it.
  fs::path real = fs::weakly_canonical(*file, ec);
  fs::path root =
      fs::weakly_canonical(plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root(), ec);
  if (ec) return std::nullopt;
  // Compares whole path parts, so "/sim2/a.txt" is not taken to lie below "/sim"; `r` must reach
  // the end of the root.
  auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  // The program test is repeated on the resolved path, as a symbolic link named like a document
  // may lead to a program.
  if (r != root.end() || IsProgramFile(real)) return std::nullopt;
  return fs::absolute(*file, ec);
}

bool OpenLinkTarget(const std::string& target) {
  const DocumentOpener& open = DocumentOpenerRef();
  if (!open) return false;
  if (target.compare(0, 7, "http://") == 0) return open(target);
  auto file = LinkFile(target);
  if (!file) return false;
  // The file goes out as an encoded URL, so a blank in its name becomes "%20".
  return open(
      QUrl::fromLocalFile(QString::fromStdString(file->string())).toString(QUrl::FullyEncoded).toStdString());
}

namespace {

// One line of a report: the text up to its first line break, at most 80 characters.
std::string ReportLine(std::string text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

}  // namespace

std::string SceneryLoadReport(const SymScenery& scenery, size_t shown) {
  std::string report;
  auto add = [&report](const std::string& line) { report += (report.empty() ? "" : "\n") + line; };
  if (scenery.loadState == SymFile::LoadState::Missing)
    add(LauncherText("scnmissing", scenery.fileName));
  else if (scenery.loadState == SymFile::LoadState::Unreadable)
    add(LauncherText("scnunread", scenery.fileName) + " " + scenery.loadError);
  if (SymList* errors = scenery.List(symtype::Error); errors && errors->Count() > 0) {
    add(LauncherText("scnerrors", std::to_string(errors->Count())));
    for (int i = 0; i < errors->Count() && size_t(i) < shown; ++i) {
      // Keys are "file, line"; those of the scenery's own text are the line alone.
      std::string where = errors->TextAt(i);
      if (where.find(',') == std::string::npos) where = scenery.fileName + ", " + where;
      std::string text;
      // The statement's own source text is preferred; Text() serves when its span is missing or
      // empty, and a null item leaves the text blank.
      if (SymItem* item = errors->ObjectAt(i))
        text = item->SpanBegin() && item->SpanEnd() > item->SpanBegin()
                   ? std::string(item->SpanBegin(), item->SpanEnd())
                   : item->Text();
      add("  " + where + ": " + ReportLine(text));
    }
  }
  {
    // Includes anywhere in what was loaded (origin blocks, expanded files), in file order.
    std::vector<std::string> missing;
    // Counts top-level items other than remarks; the walk below does not add to it.
    size_t statements = 0;
    std::vector<const SymItem*> stack;
    for (const SymItem* item = scenery.firstChild; item; item = item->Next()) {
      statements += item->TypeId() != symtype::Remark;
      stack.push_back(item);
    }
    // The stack gives back its last element first, so items go in reversed, as children do below,
    // and the report keeps file order.
    std::reverse(stack.begin(), stack.end());
    // Stops collecting at 10000, which also bounds the number reported.
    while (!stack.empty() && missing.size() < 10000) {
      const SymItem* item = stack.back();
      stack.pop_back();
      // An include counts as missing when it has no file, an inactive one or one not found;
      // Count() must not be 0, as Word(0) is read below.
      if (auto* include = dynamic_cast<const SymInclude*>(item);
          include && include->IsActive() && include->Count() != 0 &&
          (!include->file || !include->file->IsActive() ||
           include->file->loadState == SymFile::LoadState::Missing)) {
        // An include inside another file is reported under that file's name, otherwise under the
        // scenery's.
        auto* source = dynamic_cast<const SymFile*>(include->Source());
        missing.push_back((source ? source->fileName : scenery.fileName) + ", " +
                          std::to_string(include->line) + ": " + std::string(include->Word(0)));
      }
      if (auto* pack = dynamic_cast<const SymPack*>(item)) {
        std::vector<const SymItem*> children;
        for (const SymItem* c = pack->firstChild; c; c = c->Next()) children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
      }
    }
    // A file of words the program does not know (or of bytes that are no text) loads as nothing.
    if (statements == 0 && scenery.size > 0 && scenery.loadState == SymFile::LoadState::Loaded)
      add(LauncherText("scnempty"));
    if (!missing.empty()) {
      add(LauncherText("scnincmiss", std::to_string(missing.size())));
      for (size_t i = 0; i < missing.size() && i < shown; ++i) add("  " + missing[i]);
    }
  }
  if (scenery.refusedIncludes > 0) {
    add(LauncherText("scnincref", std::to_string(scenery.refusedIncludes)));
    // `refusedIncludes` gives the total, but the lines come from `includeReport`, so its own size
    // bounds the loop as well as `shown`.
    for (size_t i = 0; i < scenery.includeReport.size() && i < shown; ++i)
      add("  " + scenery.includeReport[i]);
  }
  return report;
}
