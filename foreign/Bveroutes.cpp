/*
 * Lists the route files below a folder and reads one of them into lines. ListBveRoutes returns
 * names relative to its root; ReadBveRoute takes such a name with the same root, resolves it again
 * and refuses a result outside that folder.
 */
#include "foreign/Bveroutes.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace foreign {

namespace fs = std::filesystem;

namespace {

void ListFolder(const fs::path& dir, const std::string& prefix, int depth, std::vector<std::string>& out) {
  std::error_code ec;
  std::vector<std::string> files, folders;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = plat::PathTo1250(it->path().filename());
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);  // a link is neither searched nor listed
    if (sec || fs::is_symlink(st)) continue;
    if (fs::is_regular_file(st) && plat::EndsWithNoCase1250(name, ".csv"))
      files.push_back(name);
    else if (fs::is_directory(st) && !name.empty() && name[0] != '.')
      folders.push_back(name);
  }
  // A plain directory search hands names out in no fixed order: the list sorts them anyway.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& f : files) out.push_back(prefix + f);
  // The root has depth 0, so a folder at depth 16 still lists its own files but is not searched
  // further.
  if (depth >= kBveRouteDepth) return;
  for (const std::string& f : folders) ListFolder(dir / plat::PathFrom1250(f), prefix + f + "\\", depth + 1, out);
}

}  // namespace

std::vector<std::string> ListBveRoutes(const fs::path& routeRoot) {
  std::vector<std::string> out;
  std::error_code ec;
  if (fs::is_directory(routeRoot, ec)) ListFolder(routeRoot, "", 0, out);
  return out;
}

bool ReadBveRoute(const fs::path& routeRoot, const std::string& entry, std::vector<std::string>& lines,
                  std::string* error) {
  // Cleared before the first check, so after a failure the caller holds no lines of an earlier
  // route.
  lines.clear();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::optional<fs::path> file = plat::RootPath(routeRoot).Resolve(entry);
  std::error_code ec;
  if (!file || !plat::LiesInsideFolder(*file, routeRoot, true))
    return fail(std::string("Niedozwolona nazwa pliku: "_cp) + entry);
  const auto size = fs::file_size(*file, ec);
  if (ec) return fail(std::string("Nie można odczytać pliku "_cp) + entry + ": " + ec.message());
  if (size > kBveRouteFileLimit) return fail(std::string("Plik jest zbyt duży: "_cp) + entry);
  std::string text;
  // The limit is passed again because the file may have grown since its size was asked.
  if (!plat::ReadWholeFile(*file, text, nullptr, kBveRouteFileLimit))
    return fail(std::string("Nie można odczytać pliku "_cp) + entry);
  // A line feed at the end starts no further line: "a\r\nb\n" gives "a" and "b". Empty lines in
  // between are kept, and an empty file gives no lines and true.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t cut = end;
    if (cut > at && text[cut - 1] == '\r') --cut;
    lines.emplace_back(text, at, cut - at);
    at = end + 1;
  }
  return true;
}

}  // namespace foreign
