#pragma once
// The add-on installer's work without its window: the package index, the open script with its
// description and previews, the archive catalogue and the download of missing archives, the
// verification of an installation and the installation itself. Texts are Windows-1250; paths
// are names of the simulator's root.
//
// Names that come from outside (the index, scripts, [DOWNLOAD]) name files only as plain file
// names; paths of a script's lists resolve inside the root or are refused with a report line.
// Downloads go through the web-service client and are kept only when their length and CRC-32
// are those the script gives; nothing downloaded is ever run.
#include <cstdint>
#include <filesystem>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "shell/Fetchkind.h"
#include "addons/Addonscript.h"
#include "addons/Catalogue.h"
#include "platform/Ini.h"

// The package index (install.ini): "type.version=description" entries of a category, one section
// per version with "package=description" entries.
namespace packindex {
constexpr const char* kIndexFile = "download\\install\\install.ini";
constexpr const char* kFolder = "download\\install\\";
// The types of a category's entries: a key cut before its last point when that point stands
// after the second character; no repeats (without case).
std::vector<std::string> Types(const std::vector<std::string>& categoryEntries);
// The whole keys of the entries whose type (cut before the last point unless it is the first
// character) is `type`.
std::vector<std::string> Versions(const std::vector<std::string>& categoryEntries, const std::string& type);
// The keys of a version's entries that do not begin with "*".
std::vector<std::string> Packages(const std::vector<std::string>& versionEntries);
struct Package {
  std::string script;  // the script's name without extension
  std::string description;
};
// "pkg=*other" names the script "other", described by the entry "*other".
Package Resolve(const std::vector<std::string>& versionEntries, const std::string& key);
// The value of a "key=value" entry of the list; empty when missing.
std::string ValueOf(const std::vector<std::string>& entries, const std::string& key);
}  // namespace packindex

class AddonSession {
 public:
  AddonSession();
  ~AddonSession();

  // Downloads a server path or URL into a root name as a body of `kind`: true when the file
  // arrived; when it did not, `why` gets the cause (no connection, refused, time-out, the HTTP
  // status, a size limit, a body of another kind ...). By default through the web-service
  // client's modal window.
  std::function<bool(const std::string& url, const std::string& local, const FetchKind& kind, std::string* why)>
      download;

  std::string scriptPath;  // root name or the user's path of the open script
  std::string serverPath;  // "/install/<name>.v_i", empty when the script came from elsewhere
  std::unique_ptr<plat::IniFile> script;
  FileList verify, archives, deletes;
  std::vector<std::string> missingArchives;
  ArchiveCatalogue catalogue;
  // Lines for the user about refused names, failed downloads and the like; the window shows them.
  std::vector<std::string> notes;

  bool ScriptFileExists() const;
  // Opens the reader when the file exists.
  bool OpenScript();
  // Closes the reader and frees the ARCHIVES list.
  void CloseScript();
  // The script file, downloaded from serverPath when missing; false when it is still missing
  // (a failed download leaves a note with its cause).
  bool FetchScript();

  struct Description {
    std::vector<std::string> lines;
    std::string required;
    bool tooNew = false;  // the script requires a newer program
  };
  Description Describe() const;

  struct Preview {
    std::string name;   // the [PREVIEW] key
    std::string thumb;  // its thumbnail file name
    std::string hint;
  };
  // The previews of plain ".jpg" names, in script order; the window shows the first two whose
  // pictures arrive.
  std::vector<Preview> Previews() const;
  // The file "download\install\<name>", downloaded from "/install/<name>" when missing; its root
  // name, or empty when it is not there (a failed download leaves a note with its cause).
  std::string InstallFile(const std::string& name);

  // [INFO] "reloadscn": true when the launcher must reload its scenery list.
  bool ReloadRequested() const;

  // Finds or downloads every archive needed; true when each was found or skipped. The archives it
  // downloaded are named in `downloaded`, those found on the disk in `found` (name, where).
  bool DownloadMissing();
  std::vector<std::string> downloaded;
  std::vector<std::pair<std::string, std::string>> found;

  // The disk path of a name of a script's list; false (with a note) when it would leave the
  // root. With `forWriting`, the settings file and the program's own files are refused too.
  bool ResolveInRoot(const std::string& name, std::filesystem::path* disk = nullptr, bool forWriting = false);

  // Verification: the score 0..10000 of a list, setting the state bits and missingArchives.
  int CheckFiles(FileList& list, bool quick);
  // [VERIFY] with its folders rewritten by [DIRS.n].
  void LoadAlternativeList(FileList& list, int n);
  // The whole check with the alternative layouts; writes the installation mark on a first 100%.
  int Verify();
  bool verified = false;  // a verification ran for the open script
  // [DELETE] entries whose files exist: path and reason key (the text before a colon).
  std::vector<std::pair<std::string, std::string>> DeletionCandidates();
  // Deletes a file of the deletion list; false (with a note) when it stays.
  bool DeleteListedFile(const std::string& path);

  // The installation up to and without its closing verification.
  void Install();
  // The script's file name without folder: the key of its installation mark.
  std::string ScriptName() const;
  // Unpacking through the checked 7-Zip unpacking, replaceable by tests: archive root name,
  // target folder root name, file inside (empty: all, with folders). False when it failed.
  std::function<bool(const std::string& archive, const std::string& folder, const std::string& file)> unpack;

  // An add-on archive of the launcher's list unpacked whole into the root, through the same
  // checks as the raw mode; false when the unpacking failed.
  bool UnpackAddonArchive(const std::string& archive);

 private:
  // False (with notes) when a file could not go into place; a file of the archive that meets a
  // folder of the root, or a folder that meets a file, stops it before anything moves.
  bool MoveAllInto(const std::filesystem::path& staging);
  bool MoveInto(const std::filesystem::path& from, const std::string& target, bool folders);
  void InstallArchive(const FileEntry& archive, const std::string& work);
  void InstallChosenFiles(const FileEntry& archive, const std::string& work, const std::vector<std::string>& keys,
                          bool replace);
  void MergeTextures();
  void DeleteTerrainCache();
};

// The launcher's add-on archive unpacked whole into the root; what went wrong is shown to the
// user before it answers. False when the unpacking failed.
bool InstallAddonArchive(const std::string& archive);

// Whether a file on disk is the settings file, the registry store or one of the program's own
// files, which nothing fetched or unpacked may replace.
bool ProtectedFile(const std::filesystem::path& disk);

// The note of a failed download for the user: what did not arrive, from which URL, and the cause
// when one is known. Windows-1250.
std::string FailedDownloadNote(const std::string& what, const std::string& url, const std::string& why);

// Whether a name of outside input is one of "missingArchives" (without case).
bool ListHasNoCase(const std::vector<std::string>& list, const std::string& name);

// Creates the missing parent folders of a root name from the outermost inwards, and the path
// itself with `alsoLast`.
void ForceFolders(const std::string& path, bool alsoLast);
// Sets, replaces or (with an empty value) removes "key=value" in lines, keys without case.
void SetValueLine(std::vector<std::string>& lines, const std::string& key, const std::string& value);
