#pragma once
// Paths of the simulator's root. Names in the system's texts use '\' ("scenery\x.inc",
// "dynamic\PKP\x.fiz"), are Windows-1250 and match files on disk without case. This is the one
// resolver for all of them.
//
// Content names (scenery includes, textures, add-on entries, names from the network) are confined
// to the root: an absolute path, a drive name or ".." leaving the root is refused and behaves as
// a missing file. Names chosen by the user in settings or dialogs go through ResolveUser and may
// lie anywhere.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Splits a name at '\' and '/', dropping empty and "." elements. nullopt when the name is
// absolute, carries a drive ("C:"), or its ".." elements climb above the start.
std::optional<std::string> NormalizeRelative(std::string_view name);

class RootPath {
 public:
  // The root is the given folder; by default the process's working folder at the time of each call.
  RootPath() = default;
  explicit RootPath(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& Root() const { return root_; }

  // The file on disk for a content name: every existing element matched without case, the rest
  // kept as written (so a new file reuses existing folders whatever their case). nullopt when
  // the name is refused. The result exists only when Exists() says so.
  std::optional<std::filesystem::path> Resolve(std::string_view name) const;
  // True when the content name resolves to an existing file or folder.
  bool Exists(std::string_view name) const;
  // A user's choice: absolute paths are taken as they stand (elements still matched without
  // case where they exist), relative ones as Resolve without the confinement.
  std::filesystem::path ResolveUser(std::string_view name) const;

  // Whether `file` really lies inside the root: the links of its folders resolved, and with
  // `followFile` its own link too (a replace writes through it; a delete removes the link alone).
  // Deletes and replaces leave files outside the root alone; reading through links stays free.
  bool LiesInside(const std::filesystem::path& file, bool followFile = false) const;

  // Drops the folder listings cached for case matching (they are also refreshed whenever a
  // folder's modification time changes).
  static void ClearCache();

 private:
  std::filesystem::path root_;
};

// The process's root: the working folder.
const RootPath& Root();

// Whether `file` really lies inside `folder` (links resolved as RootPath::LiesInside does).
bool LiesInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder,
                      bool followFile = false);

// The same rule the checked functions (platform/Checkedfs.h) keep, asked ahead of a command so it
// can tell the user before it starts: a file whose path lies in the root as it reads must really
// lie there, the links of its folders and its own link followed, or a link planted in the root (by
// an add-on, a download or an archive) would carry the write out. A path outside the root is a
// place the user chose (an export folder picked in a dialog) and passes. False, with the reason in
// `error` (Windows-1250), when refused. The write itself is confined by the kernel all the same.
bool WriteStaysInsideRoot(const std::filesystem::path& file, std::string* error = nullptr);

// Deletes a file (or an empty folder) of the root; one that really lies outside the root (behind
// a linked folder) is left alone and the answer is false with `ec` set to "operation not
// permitted".
bool RemoveInsideRoot(const std::filesystem::path& file, std::error_code& ec);

// A folder or file as the settings keep it (VARNOLET.INI): one inside the root, links followed, as
// a name relative to the root ("download", "eksport\ats"), so that a root moved elsewhere still
// finds its own; one outside the root as the absolute path it is. A relative path stays as given.
// Windows-1250; ResolveUser reads both forms back.
std::string SettingsPathName(const std::filesystem::path& path, const RootPath& root = Root());
// A file or folder as a message names it: one inside the root by its name relative to the root,
// with the simulator's separator ("vsfdata\a.vsf", "eksport\ats"), one outside as its absolute
// path; the name the settings keep.
inline std::string ShownPathName(const std::filesystem::path& path) { return SettingsPathName(path); }

// A disk path (UTF-8, or Windows-1250 bytes where it is no UTF-8) as Windows-1250 text, and back.
std::string PathTo1250(const std::filesystem::path& p);
std::filesystem::path PathFrom1250(std::string_view name);

}  // namespace plat
