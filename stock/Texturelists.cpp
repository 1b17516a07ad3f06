/*
 * Works on description lists as plain vectors of "name=value" lines whose order is kept and whose
 * names are looked up without case. AllFolderDescriptions runs a folder with a section in the
 * collection through CheckTextureList, then through MergeTextureDescriptions with the lines that
 * passed SafeDownloadedLine, then through SaveTextureList. The check has to come before the merge,
 * because the merge drops a downloaded texture whose name the list does not hold yet. The
 * functions for the texture tab only read a list. Apart from the constant table of joining lines
 * nothing is kept between calls.
 */
#include "stock/Texturelists.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symstatements.h"
#include "stock/Dynamics.h"
#include "stock/Stocktext.h"

namespace fs = std::filesystem;

namespace {

using plat::UpperCase1250;

// A description list is small; anything larger is damaged and is not read whole.
constexpr uint64_t kMaxListBytes = 64u << 20;

// A line without '=' counts as all name here and as an empty value in ValueOf. Both views point
// into the caller's line and end with it or with its next change.
std::string_view NameOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? line : line.substr(0, eq);
}
std::string_view ValueOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

// The first match counts, and lines without '=' are passed over. The -1 has to be tested before
// the result serves as an index.
int IndexOfName(const TextLines& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find('=') != std::string::npos && plat::EqualNoCase1250(NameOf(lines[i]), name))
      return static_cast<int>(i);
  return -1;
}

// The value of a default table's entry; of equal names the first line in sorted order counts.
std::string DefaultValue(const TextLines* table, std::string_view name) {
  if (!table) return {};
  const std::string* best = nullptr;
  for (const std::string& line : *table) {
    if (line.find('=') == std::string::npos || !plat::EqualNoCase1250(NameOf(line), name)) continue;
    // The names being equal, comparing whole lines orders them by value: "A=2" and "A=10" give
    // "10".
    if (!best || plat::CompareNoCase1250(line, *best) < 0) best = &line;
  }
  return best ? std::string(ValueOf(*best)) : std::string();
}

bool OneOf(char c, std::string_view set) { return c != 0 && set.find(c) != std::string_view::npos; }

// The joining lines that units of well-known defaults get from the check.
struct KnownJoins {
  std::string_view defaultValue;
  // The name of one of `lines`, so a list that was joined once is recognised and not joined again.
  std::string_view marker;
  std::vector<std::string_view> lines;
};
const std::vector<KnownJoins>& Joins() {
  static const std::vector<KnownJoins> joins = {
      {"*", "**6BS", {"**6BB=6BS,S-R,SB-R,SB-RB", "**6BS=6BA,R-S,R-SA,RA-SA,RA-S=6BS,SA-SB,-"}},
      {"303E,VK45", "**203E-B", {"**203E-B=203E-A,A-B,-"}},
      {"BIPA-A,BHP-A=BIPA-B,BHP-B=BIPA-CD,BHP-CD",
       "**BIPA-B",
       {"**BIPA-B=BIPA-A,-=BIPA-CD,-", "**BIPA-CD=BIPA-A,-"}},
  };
  return joins;
}

// Takes an unsigned byte: as a signed char, a letter above 0x7F would be negative and pass for a
// control byte.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

// A negative number or one above 2097152 (1 << 21) also gives 192, which keeps the cast to int in
// range. "0" is accepted and lets files of any size through.
int TextureMinimumKb(std::string_view text) {
  long long v = 0;
  if (!plat::StrictToInt(stocktext::Trim(text), v) || v < 0 || v > (1 << 21)) return 192;
  return static_cast<int>(v);
}

// The order of the steps matters: the type line must exist before step 3 reads it, the default
// value must be known before entries are drafted, and step 7 comes last so that it also covers the
// lines added here. Nothing is written to disk.
TextureCheck CheckTextureList(const DynamicInfo& library, std::string_view folderKey, int minKb) {
  TextureCheck check;
  TextLines& list = check.lines;
  const std::string f(folderKey);
  const std::optional<fs::path> folder = plat::Root().Resolve("dynamic\\" + f);
  // 1. The folder's own list, in its order.
  if (auto file = plat::Root().Resolve("dynamic\\" + f + "\\textures.txt")) {
    std::error_code ec;
    std::string text;
    if (fs::is_regular_file(*file, ec) && plat::ReadWholeFile(*file, text, nullptr, kMaxListBytes))
      list = stocktext::SplitLines(text);
  }
  // 2. The type line.
  if (IndexOfName(list, "!") < 0) {
    // Step 3 uses the position of "!" as an index without testing it, so a line is added whatever
    // the default table holds.
    std::string type = DefaultValue(library.DefaultTypes(), f);
    list.push_back("!=" + (type.empty() ? std::string("?,OTHER") : type));
    check.changed = true;
  }
  // 3. Powered folders describe only numbered textures.
  const std::string typeValue(ValueOf(list[IndexOfName(list, "!")]));
  // Just the first character of the value is looked at, in lower case. When this is set, files
  // without a '-' in their name are skipped below.
  const bool powered = !typeValue.empty() && OneOf(typeValue[0], "aepsz");
  // 4. The default value of a new entry.
  std::string d = DefaultValue(library.DefaultModels(), f);
  // For "PKP\X" the second try asks for "PKP\" plus the type the library gives for X. A key
  // without a backslash goes straight to the fallback.
  const size_t slash = f.rfind('\\');
  if (d.empty() && slash != std::string::npos)
    d = DefaultValue(library.DefaultModels(),
                     f.substr(0, slash + 1) + library.VehicleTypeOf(f.substr(slash + 1)));
  if (d.empty()) d = "?,OTHER";
  // 5. Every texture file of the folder that the list does not name.
  std::vector<std::pair<std::string, uint64_t>> files;
  std::unordered_set<std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250> names;
  std::error_code ec;
  if (folder && fs::is_directory(*folder, ec)) {
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      const std::string name = plat::PathTo1250(it->path().filename());
      // Taken before any filter, so that the physics file looked up below is found whatever its
      // extension or size.
      names.insert(name);
      if (!it->is_regular_file(e2)) continue;
      files.emplace_back(name, it->file_size(e2));
    }
  }
  // Directory order is not defined; sorting makes the drafted entries come out in the same order
  // each time. Names that differ just in case are ordered by their bytes.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    const int c = plat::CompareNoCase1250(a.first, b.first);
    return c != 0 ? c < 0 : a.first < b.first;
  });
  // Widened before the multiplication, so the product is formed in 64 bits: 192 kB gives 196608
  // bytes.
  const uint64_t minBytes = static_cast<uint64_t>(minKb) * 1024;
  for (const auto& [file, size] : files) {
    if (file.empty() || file[0] == '.') continue;
    const std::string name = UpperCase1250(file);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = name.substr(dot, 4);
    if (ext != ".BMP" && ext != ".TEX" && ext != ".TGA" && ext != ".DDS") continue;
    if (powered && name.find('-') == std::string::npos) continue;
    // The list already includes the entries drafted in this loop, so two files whose names differ
    // only in case get one entry.
    if (size < minBytes || IndexOfName(list, name) >= 0) continue;
    const size_t dash = name.rfind('-');
    const std::string base = dash == std::string::npos ? std::string() : name.substr(0, dash);
    // A physics file named like the part before the last '-' replaces the model of the default
    // value. With "203E" beside "203E-001.TGA" and the default "303E,VK45", the entry is
    // "203E-001.TGA=203E,VK45".
    if (!base.empty() && names.count(base + "." + DefaultPhysicsExt)) {
      const size_t comma = d.find(',');
      list.push_back(name + "=" + base + (comma == std::string::npos ? std::string() : d.substr(comma)));
    } else if (d != "*") {
      list.push_back(name + "=" + d);
    } else if (dot > 0 && name[dot - 1] == 'R') {
      // For the default "*" the letter before the dot decides: "X-R.TGA" gets this value of two
      // parts, "X-S.TGA" the single one below.
      list.push_back(name + "=6BA,EN57-ra=6BB,EN57-rb");
    } else {
      list.push_back(name + "=6BS,EN57-s");
    }
  }
  // 6. Joining lines of known units. (The two-car unit of "PKP\BIPA" is matched without case:
  // its built-in default spells the type names in capitals.)
  for (const KnownJoins& j : Joins()) {
    const bool same = j.marker == "**BIPA-B" ? plat::EqualNoCase1250(d, j.defaultValue) : d == j.defaultValue;
    // These lines depend on the default value alone, so they are added even when no texture was
    // missing from the list.
    if (!same || IndexOfName(list, j.marker) >= 0) continue;
    for (std::string_view line : j.lines) list.emplace_back(line);
  }
  // 7. A value that begins with '=' loses it.
  for (std::string& line : list) {
    // "A==B,C" becomes "A=B,C"; one sign is removed, not a whole run.
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq + 1 < line.size() && line[eq + 1] == '=') line.erase(eq + 1, 1);
  }
  return check;
}

// Lines are applied in order to `target` itself, so a repeated name meets the value its
// predecessor left. Without `overwrite` the first value free of "?" and "OTHER" stays; with it the
// last one wins.
void MergeTextureDescriptions(const TextLines& downloaded, TextLines& target, bool overwrite) {
  for (const std::string& line : downloaded) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = line.substr(0, eq);
    const int at = IndexOfName(target, name);
    if (at < 0) {
      // After the check, a texture name still unknown here belongs to no file the check accepted,
      // so it is dropped.
      if (name[0] == '*' || name[0] == '!' || name == "NONE") target.push_back(line);
      continue;
    }
    std::string& own = target[at];
    // This view points into `own` and must not be used once `own` is assigned. The entry keeps its
    // own spelling of the name: "A.TGA=?,OTHER" merged with "a.tga=X,Y" becomes "A.TGA=X,Y".
    const std::string_view value = ValueOf(own);
    if (value.find('?') != std::string_view::npos || value.find("OTHER") != std::string_view::npos ||
        overwrite)
      own = std::string(NameOf(own)) + "=" + line.substr(eq + 1);
  }
}

bool SafeDownloadedLine(std::string_view line) {
  // A tab is a control byte too and rejects the line, while the Windows-1250 letters from 0x80 up
  // pass.
  if (std::any_of(line.begin(), line.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return false;
  const size_t eq = line.find('=');
  const std::string_view name = eq == std::string_view::npos ? line : line.substr(0, eq);
  if (name.find_first_of("\\/") != std::string_view::npos || name.find("..") != std::string_view::npos)
    return false;
  std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
  // The comment is cut off first, so it may hold '\' or "..". Without a comment find gives npos
  // and the whole value stays. A single '/' in the value is allowed.
  value = value.substr(0, value.find("//"));
  return value.find('\\') == std::string_view::npos && value.find("..") == std::string_view::npos;
}

TextLines SafeDownloadedLines(const TextLines& lines) {
  TextLines safe;
  for (const std::string& l : lines)
    if (SafeDownloadedLine(l)) safe.push_back(l);
  return safe;
}

TextureTabView TextureTabOf(const TextLines& list, size_t maxModels) {
  TextureTabView view;
  for (const std::string& line : list) {
    const std::string_view name = NameOf(line);
    if (name.empty() || name[0] == '!' || name[0] == '@') continue;
    if (name[0] == '*') {
      // Joining lines such as "**6BS=..." are no models. The limit below holds for models alone;
      // textures are still collected after it is reached.
      if (name.size() >= 2 && name[1] == '*') continue;
      if (view.models.size() < maxModels) view.models.emplace_back(name.substr(1));
      continue;
    }
    // A line without '=' has an empty value and is therefore listed under its whole text.
    const std::string_view value = ValueOf(line);
    if (!value.empty() && value[0] == '-') continue;
    view.textures.emplace_back(name);
  }
  return view;
}

TextureValue TextureValueOf(std::string_view value) {
  TextureValue out;
  std::string v(value);
  if (const size_t c = v.find("//"); c != std::string::npos) {
    out.comment = std::string(stocktext::Trim(std::string_view(v).substr(c + 2)));
    v = std::string(stocktext::Trim(std::string_view(v).substr(0, c)));
  }
  // The added '=' closes the last part, so the loop needs no special case for it.
  // "6BA,EN57-ra=6BB,EN57-rb" gives (6BA, EN57-ra) and (6BB, EN57-rb); a part without a comma,
  // such as "-", is dropped.
  v += '=';
  for (size_t p = 0; p < v.size();) {
    const size_t end = v.find('=', p);
    const std::string_view part = std::string_view(v).substr(p, end - p);
    if (const size_t comma = part.find(','); comma != std::string_view::npos)
      out.parts.emplace_back(std::string(part.substr(0, comma)), std::string(part.substr(comma + 1)));
    p = end + 1;
  }
  return out;
}

std::string ListValue(const TextLines& list, std::string_view name) {
  // A missing entry and one with an empty value both give "", so a caller cannot tell them apart.
  const int at = IndexOfName(list, name);
  return at < 0 ? std::string() : std::string(ValueOf(list[at]));
}

TextLines AllTextureListFiles() {
  TextLines files;
  const std::optional<fs::path> dynamic = plat::Root().Resolve("dynamic");
  std::error_code ec;
  if (!dynamic || !fs::is_directory(*dynamic, ec)) return files;
  for (fs::recursive_directory_iterator it(*dynamic, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // Links are neither listed nor entered, so a link back up the tree cannot make the walk
    // endless.
    if (it->is_symlink(e2)) {
      if (it->is_directory(e2)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(e2) ||
        !plat::EqualNoCase1250(plat::PathTo1250(it->path().filename()), "textures.txt"))
      continue;
    // Measured from the parent, so that the path begins with the "dynamic" folder itself.
    const std::string rel = plat::PathTo1250(it->path().lexically_relative(dynamic->parent_path()));
    std::string line;
    for (char c : rel) line += c == '\\' ? '/' : c;
    files.push_back(line);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TextLines PackListOfTabor(const TextLines& tabor) {
  TextLines files;
  for (const std::string& raw : tabor) {
    std::string line(stocktext::Trim(raw));
    if (line.empty()) continue;
    // Has to come before the prefix test, which looks for '/': "dynamic\a\b.dds" passes as
    // "dynamic/a/b.dds".
    for (char& c : line)
      if (c == '\\') c = '/';
    const bool control = std::any_of(line.begin(), line.end(),
                                     [](char c) { return IsControl(static_cast<unsigned char>(c)); });
    // '*' and '?' are wildcards to 7-Zip, and ':' could name a drive. The length test drops a bare
    // "dynamic/", which would stand for the whole folder.
    if (control || line.find("..") != std::string::npos || line.find(':') != std::string::npos ||
        line.find('*') != std::string::npos || line.find('?') != std::string::npos ||
        !plat::EqualNoCase1250(line.substr(0, 8), "dynamic/") || line.size() <= 8)
      continue;
    files.push_back(line);
  }
  return files;
}

bool SaveTextureList(std::string_view folderKey, const TextLines& lines, std::string* error, bool* written) {
  // Cleared first, so it is false both after a failure and when the file was left alone.
  if (written) *written = false;
  const std::string name = "dynamic\\" + std::string(folderKey) + "\\textures.txt";
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  const fs::path file = plat::Root().Resolve(name).value_or(plat::Root().ResolveUser(name));
  // A pass over all folders mostly finds the lists as they were: rewriting them costs a sync each.
  std::string old;
  std::error_code ec;
  // The size is compared first, so a list whose length changed is not read at all.
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == text.size() &&
      plat::ReadWholeFile(file, old, nullptr, kMaxListBytes) && old == text)
    return true;
  std::string why;
  if (plat::WriteFileAtomic(file, text, &why)) {
    if (written) *written = true;
    return true;
  }
  if (error) *error = name + ": " + why;
  return false;
}

TextLines AllFolderDescriptions(
    DynamicInfo& library, const plat::IniFile& collection, int minKb, bool overwrite,
    const std::function<void(const std::string& folder, const TextLines& list)>& shown) {
  TextLines errors;
  TextLines folders;
  library.FolderCounts(folders);
  // The scans below must stay between this call and EndFolderScans. Leaving the loop early would
  // skip the end call, whose result decides whether the scan errors are collected.
  library.BeginFolderScans();
  for (const std::string& line : folders) {
    const std::string folder = line.substr(0, line.find('='));
    TextLines list;
    library.ScanFolder(list, folder, true);
    if (list.empty()) continue;
    TextLines checked = CheckTextureList(library, folder, minKb).lines;
    // A folder without a section is checked and shown but not saved, so its drafted entries stay
    // in memory.
    if (collection.SectionExists(folder)) {
      MergeTextureDescriptions(SafeDownloadedLines(collection.ReadSectionValues(folder)), checked, overwrite);
      std::string error;
      bool written = false;
      if (SaveTextureList(folder, checked, &error, &written)) {
        // The scan above ran before this write, so the folder is scanned again; a file left alone
        // does not need it.
        if (written) library.ScanFolder(list, folder, true);
      } else {
        errors.push_back(error);
      }
    }
    if (shown) shown(folder, checked);
  }
  if (!library.EndFolderScans()) {
    for (const std::string& e : library.ScanErrors()) errors.push_back(e);
  }
  return errors;
}
