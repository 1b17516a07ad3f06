/*
 * Merges package listings into the archive, file and texture lists of one installer script. Scan
 * takes the archive from the first line of a listing and ties each accepted file line to it,
 * replacing earlier lines with the same key. The lists grow over successive scans, and the file
 * list is sorted again at the end of each one. Both name functions read only the archive list, so
 * their results depend on what has been scanned so far.
 */
#include "addons/Scriptgen.h"

#include <algorithm>

#include "platform/Text1250.h"

namespace {

// A line without "=" is its own key, since substr then takes all of it.
std::string KeyOf(const std::string& line) { return line.substr(0, line.find('=')); }
std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
// A replaced line keeps its place in the list; keys are compared case-sensitively.
void AddOrReplace(std::vector<std::string>& list, const std::string& line) {
  const std::string key = KeyOf(line);
  for (std::string& l : list)
    if (KeyOf(l) == key) {
      l = line;
      return;
    }
  list.push_back(line);
}

}  // namespace

void ScriptGenerator::Scan(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string first = lines[0];
  // "PACK:a.7z,10,FF,d" is stored as "a.7z=10,FF,d". Swapping one character for another leaves
  // `comma` valid for cutting out the name below.
  if (size_t colon = first.find(':'); colon != std::string::npos) first.erase(0, colon + 1);
  size_t comma = first.find(',');
  if (comma != std::string::npos) first[comma] = '=';
  const std::string archive = FileNameOf(comma == std::string::npos ? first : first.substr(0, comma));
  bool replaced = false;
  for (std::string& l : archives)
    if (KeyOf(l) == archive) {
      l = first;
      replaced = true;
    }
  if (!replaced) archives.push_back(first);

  static const char* const kSkipped[] = {"info.txt", "readme.txt", "czytajto.txt", "Thumbs.db"};
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    size_t c1 = line.find(',');
    if (c1 == std::string::npos || c1 == 0) continue;
    // A point before the next comma means the first comma lies inside a folder name.
    size_t c2 = line.find(',', c1 + 1);
    // In "a,b\c.txt,10,FF,d" the point comes before the second comma, so the path ends at the
    // comma after ".txt". In "a.txt,10,FF,d" no point precedes the second comma and the first one
    // ends the path.
    size_t dot = line.find('.', c1 + 1);
    size_t end = c1;
    if (dot != std::string::npos && (c2 == std::string::npos || dot < c2)) end = line.find(',', dot);
    if (end == std::string::npos) continue;
    line[end] = '=';
    const std::string path = line.substr(0, end);
    const std::string name = FileNameOf(path);
    // The names match in whatever folder they lie, but only in exactly this case.
    if (std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* s) { return name == s; }))
      continue;
    // The key is the path alone, so a file listed by two archives ends up with the one scanned
    // last.
    AddOrReplace(files, line + "," + archive);
    if (plat::StartsWithNoCase1250(path, "dynamic\\")) {
      size_t p = name.rfind('.');
      std::string ext = p == std::string::npos ? "" : plat::UpperCase1250(name.substr(p + 1, 3));
      if ((ext == "DDS" || ext == "TGA" || ext == "BMP" || ext == "PNG" || ext == "MAT") &&
          std::find(textures.begin(), textures.end(), path) == textures.end())
        textures.push_back(path);
    }
  }
  // The order ignores case; a stable sort keeps lines that compare equal in their previous order.
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return plat::CompareNoCase1250(a, b) < 0;
  });
}

std::string ScriptGenerator::ProposedName() const {
  if (archives.size() != 1) return {};
  return archives[0].substr(0, archives[0].find('.')) + ".v_i";
}

// Unlike ProposedName it always gives a name: the first archive's when there are several, a fixed
// one when there are none.
std::string ScriptGenerator::DialogName() const {
  if (archives.empty()) return "instalacja.v_i";
  return archives[0].substr(0, archives[0].find('.')) + ".v_i";
}
