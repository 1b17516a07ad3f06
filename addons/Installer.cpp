#include "addons/Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/Crc.h"
#include "common/Files.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"
#include "shell/Webservice.h"

namespace fs = std::filesystem;

namespace packindex {

namespace {
std::string KeyOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }
}  // namespace

std::vector<std::string> Types(const std::vector<std::string>& categoryEntries) {
  std::vector<std::string> types;
  for (const std::string& e : categoryEntries) {
    std::string key = KeyOf(e);
    size_t dot = key.rfind('.');
    if (dot != std::string::npos && dot >= 2) key.resize(dot);
    if (!ListHasNoCase(types, key)) types.push_back(key);
  }
  return types;
}

std::vector<std::string> Versions(const std::vector<std::string>& categoryEntries, const std::string& type) {
  std::vector<std::string> out;
  for (const std::string& e : categoryEntries) {
    std::string key = KeyOf(e);
    size_t dot = key.rfind('.');
    std::string t = dot == std::string::npos || dot == 0 ? key : key.substr(0, dot);
    if (t == type) out.push_back(key);
  }
  return out;
}

std::vector<std::string> Packages(const std::vector<std::string>& versionEntries) {
  std::vector<std::string> out;
  for (const std::string& e : versionEntries) {
    std::string key = KeyOf(e);
    if (!key.empty() && key[0] != '*') out.push_back(key);
  }
  return out;
}

std::string ValueOf(const std::vector<std::string>& entries, const std::string& key) {
  for (const std::string& e : entries) {
    size_t eq = e.find('=');
    if (eq != std::string::npos && plat::EqualNoCase1250(std::string_view(e).substr(0, eq), key))
      return e.substr(eq + 1);
  }
  return {};
}

Package Resolve(const std::vector<std::string>& versionEntries, const std::string& key) {
  Package p;
  std::string value = ValueOf(versionEntries, key);
  if (!value.empty() && value[0] == '*') {
    p.script = value.substr(1);
    p.description = ValueOf(versionEntries, value);
  } else {
    p.script = key;
    p.description = value;
  }
  return p;
}

}  // namespace packindex

std::string FailedDownloadNote(const std::string& what, const std::string& url, const std::string& why) {
  return "Nie udało się pobrać "_cp.data() + what + " z " + url + (why.empty() ? std::string() : ": " + why);
}

bool ListHasNoCase(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return plat::EqualNoCase1250(s, name); });
}

AddonSession::AddonSession() {
  download = [](const std::string& url, const std::string& local, const FetchKind& kind, std::string* why) {
    // Each caller of the session names what its file must be.
    return DownloadFile(url, local, kind, why) == mrOk;
  };
  unpack = [](const std::string& archive, const std::string& folder, const std::string& file) {
    return UnpackWith7Zip(archive, folder, file);
  };
}

AddonSession::~AddonSession() = default;

bool AddonSession::ScriptFileExists() const {
  if (scriptPath.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(plat::Root().ResolveUser(scriptPath), ec);
}

bool AddonSession::OpenScript() {
  if (!ScriptFileExists()) return false;
  if (!script) script = std::make_unique<plat::IniFile>(plat::Root().ResolveUser(scriptPath));
  return true;
}

void AddonSession::CloseScript() {
  script.reset();
  FreeFileInfos(archives);
  // The archives a verification found necessary belong to the script it checked.
  missingArchives.clear();
  verified = false;
}

bool AddonSession::FetchScript() {
  if (ScriptFileExists()) return true;
  if (serverPath.empty()) return false;
  std::string why;
  if (download(serverPath, scriptPath, FetchKind::AddonScript(), &why) && ScriptFileExists()) return true;
  notes.push_back(FailedDownloadNote(scriptPath, serverPath, why));
  return false;
}

AddonSession::Description AddonSession::Describe() const {
  Description d;
  if (!script) return d;
  std::string code = "pl";
  if (!script->ValueExists("INFO", "pl") && script->ValueExists("INFO", "en")) code = "en";
  if (script->SectionExists(code)) {
    for (const std::string& key : script->ReadSection(code)) {
      std::string value = script->ReadString(code, key, "");
      d.lines.push_back(value.empty() ? key : key + "=" + value);
    }
  } else {
    d.lines.push_back(script->ReadString("INFO", code, "?"));
  }
  d.required = script->ReadString("INFO", "requires", "");
  // Versions compare part by part as numbers: 9.0 is older than 22.3.157.17266.
  if (!d.required.empty()) d.tooNew = CompareVersions(d.required, ProgramVersion) > 0;
  return d;
}

std::vector<AddonSession::Preview> AddonSession::Previews() const {
  std::vector<Preview> out;
  if (!script) return out;
  for (const std::string& key : script->ReadSection("PREVIEW")) {
    std::string lower = plat::LowerCase1250(key);
    if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, ".jpg") != 0) continue;
    if (!IsPlainFileName(key)) continue;
    Preview p;
    p.name = key;
    p.thumb = lower.substr(0, lower.size() - 4) + "_.jpg";
    p.hint = script->ReadString("PREVIEW", key, "");
    out.push_back(std::move(p));
  }
  return out;
}

std::string AddonSession::InstallFile(const std::string& name) {
  if (!IsPlainFileName(name)) return {};
  std::string local = std::string(packindex::kFolder) + name;
  if (plat::Root().Exists(local)) return local;
  std::string why;
  // The session's own files by name are the previews of [PREVIEW]: JPEG pictures.
  if (download("/install/" + name, local, FetchKind::Jpeg(), &why) && plat::Root().Exists(local)) return local;
  notes.push_back(FailedDownloadNote(local, "/install/" + name, why));
  return {};
}

bool AddonSession::ReloadRequested() const {
  if (!script) return false;
  auto n = plat::IniTextToInteger(script->ReadString("INFO", "reloadscn", "0"));
  return !n || *n != 0;
}

namespace {

// The settings file, the registry store and the program's own files are never replaced or
// deleted by an add-on. Found once for a whole installation; `Covers` takes a path whose links
// are resolved.
struct ProtectedFiles {
  fs::path root, ini, exe, registry;
  ProtectedFiles() {
    std::error_code ec;
    root = fs::weakly_canonical(fs::current_path(ec), ec);
    if (ProgramIni) ini = fs::weakly_canonical(ProgramIni->FileName(), ec);
    exe = fs::weakly_canonical(fs::read_symlink("/proc/self/exe", ec), ec);
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
      registry = fs::weakly_canonical(fs::path(config) / "varnolet", ec);
  }
  bool Covers(const fs::path& abs) const {
    if (abs.parent_path() == root && plat::EqualNoCase1250(plat::PathTo1250(abs.filename()), "VARNOLET.INI"))
      return true;
    if (!ini.empty() && ini == abs) return true;
    if (!exe.empty() && (abs == exe || abs.parent_path() == exe.parent_path())) return true;
    if (!registry.empty()) {
      auto rel = abs.lexically_relative(registry);
      if (!rel.empty() && *rel.begin() != "..") return true;
    }
    return false;
  }
};

// A confined name of a list on disk. The spelling as written is tried first: when that file
// exists, matching without case would find this same file, so only the other names walk the
// root's folders. nullopt when the name would leave the root; `st` filled when the file exists.
std::optional<fs::path> ListedFile(const fs::path& base, const std::string& name, struct stat& st,
                                   bool& exists, int* fd = nullptr) {
  exists = false;
  auto rel = plat::NormalizeRelative(name);
  if (!rel) return std::nullopt;
  // With `fd` the file is opened for reading and its status taken from the open file.
  auto look = [&](const fs::path& p) {
    if (!fd) return ::stat(p.c_str(), &st) == 0;
    *fd = plat::OpenPlainFileForReading(p).Release();  // a pipe never blocks the check
    if (*fd >= 0 && ::fstat(*fd, &st) == 0) return true;
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
    return false;
  };
  fs::path disk = base / plat::PathFrom1250(*rel);
  if (look(disk)) {
    exists = true;
    return disk;
  }
  auto walked = plat::Root().Resolve(*rel);
  if (walked && *walked != disk) exists = look(*walked);
  return walked;
}

// The CRC-32 of an open file from where it stands to its end, as FileCrc32 gives it.
bool CrcOfOpenFile(int fd, std::vector<char>& buffer, uint32_t& crc) {
  uint32_t r = 0xFFFFFFFFu;
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    r = ~Crc32Update(buffer.data(), got, r);
  }
  crc = ~r;
  return true;
}

}  // namespace

bool ProtectedFile(const fs::path& disk) {
  std::error_code ec;
  return ProtectedFiles().Covers(fs::weakly_canonical(fs::absolute(disk, ec), ec));
}

bool AddonSession::ResolveInRoot(const std::string& name, fs::path* disk, bool forWriting) {
  auto p = plat::Root().Resolve(name);
  if (!p) {
    notes.push_back("Odrzucona ścieżka spoza folderu symulatora: "_cp.data() + name);
    return false;
  }
  if (forWriting && ProtectedFile(*p)) {
    notes.push_back("Odrzucona ścieżka pliku programu lub ustawień: "_cp.data() + name);
    return false;
  }
  if (disk) *disk = *p;
  return true;
}

bool AddonSession::DownloadMissing() {
  downloaded.clear();
  found.clear();
  if (!FetchScript() || !OpenScript()) return false;
  if (ReloadRequested()) SceneryListStale = true;
  catalogue.Rebuild(PackageFolderNames());
  LoadFileList(script.get(), "ARCHIVES", archives);
  const bool all = missingArchives.empty() || ListHasNoCase(missingArchives, "*");
  std::vector<std::string> links;
  bool linksRead = false;
  bool everyFound = true;
  for (FileEntry& a : archives) {
    if (!all && !ListHasNoCase(missingArchives, a.path)) continue;
    if (!IsPlainFileName(a.path)) {
      notes.push_back("Niedozwolona nazwa archiwum: "_cp.data() + a.path);
      everyFound = false;
      continue;
    }
    if (std::string where = catalogue.Find(a.info.length, a.info.crc);
        !where.empty() && (a.info.state & fiLengthGiven) && (a.info.state & fiCrcGiven)) {
      a.info.extra = where;
      found.emplace_back(a.path, where);
      continue;
    }
    everyFound = false;
    if ((a.info.state & (fiLengthGiven | fiCrcGiven)) != (fiLengthGiven | fiCrcGiven)) {
      notes.push_back("Skrypt nie podaje długości i CRC archiwum, więc nie można go sprawdzić: "_cp.data() +
                      a.path);
      continue;
    }
    if (!linksRead) {
      links = script->ReadSectionValues("DOWNLOAD");
      linksRead = true;
    }
    const std::string target = "download\\" + a.path;
    // The script's length and CRC prove the archive, whatever its name says; it comes straight
    // through the door into its name, and only when they match.
    const FetchKind described = FetchKind::Described(static_cast<uint64_t>(a.info.length), a.info.crc);
    for (const std::string& link : links) {
      size_t eq = link.find('=');
      if (eq == std::string::npos || link.substr(eq + 1) != a.path) continue;
      const std::string url = link.substr(0, eq);
      std::optional<fs::path> disk = plat::Root().Resolve(target);
      if (!disk) break;
      std::error_code ec;
      if (std::string why; !download(url, target, described, &why) || !fs::is_regular_file(*disk, ec)) {
        notes.push_back(FailedDownloadNote(a.path, url, why));
        continue;
      }
      const fs::path final = *disk;
      downloaded.push_back(target);
      if (a.info.date >= 1) SetFileDateTime(final, a.info.date);
      catalogue.Add(target, a.info.length, a.info.crc, a.info.date);
      a.info.extra = target;
      break;
    }
  }
  return everyFound;
}

// ---- verification ----------------------------------------------------------------------------

int AddonSession::CheckFiles(FileList& list, bool quick) {
  if (list.empty()) return 0;
  missingArchives.clear();
  int good = 0;
  const fs::path base = plat::Root().Root();
  std::vector<char> buffer(size_t(1) << 16);
  for (FileEntry& e : list) {
    TFileInfo& r = e.info;
    r.state &= fiLengthField | fiLengthGiven | fiCrcGiven | fiDateGiven;
    fs::path disk;
    struct stat st {};
    bool found = false;
    // One status call gives presence and length; a file whose CRC is checked is opened once for both.
    int fd = -1;
    const bool wantCrc = !quick && (r.state & fiCrcGiven);
    struct Closer {
      int& fd;
      ~Closer() {
        if (fd >= 0) ::close(fd);
      }
    } closer{fd};
    if (auto p = ListedFile(base, e.path, st, found, wantCrc ? &fd : nullptr)) {
      disk = std::move(*p);
      if (found && S_ISREG(st.st_mode)) r.state |= fiExists;
    } else {
      notes.push_back("Odrzucona ścieżka spoza folderu symulatora: "_cp.data() + e.path);
    }
    if ((r.state & fiLengthGiven) && (r.state & fiExists) && static_cast<int64_t>(st.st_size) == r.length)
      r.state |= fiLengthOk;
    if (!quick) {
      uint32_t crc = 0;
      if ((r.state & fiCrcGiven) && (r.state & fiExists) &&
          (fd >= 0 ? CrcOfOpenFile(fd, buffer, crc) : FileCrc32(disk, crc)) && crc == r.crc)
        r.state |= fiCrcOk;
      if ((r.state & fiDateGiven) && (r.state & fiExists)) {
        const double d = std::floor((GetFileDateTime(disk) - r.date) * 86400 + 0.5);
        const double a = std::fabs(d);
        if (a <= 2 || std::fabs(a - 3600) <= 2 || std::fabs(a - 7200) <= 2) {
          r.state |= fiDateOk;
        } else if (d > 7200 && (r.state & 0xFF & ~(fiLengthField | fiCrcGiven)) == 0x7A &&
                   ResolveInRoot(e.path, nullptr, true)) {
          // A newer copy of the right bytes only lost its time (an unpacker that does not keep it).
          if (SetFileDateTime(disk, r.date)) r.state |= fiDateOk;
        }
      }
    }
    const uint32_t low = r.state & 0xFF;
    bool ok = false;
    for (uint32_t g : {0x10u, 0x11u, 0x33u, 0x55u, 0x77u, 0xBBu, 0xDDu, 0xFFu})
      if (low == g) ok = true;
    if (ok) {
      r.state |= fiGood;
      ++good;
    } else if (quick && (r.state & fiExists) && ((r.state & fiLengthOk) || !(r.state & fiLengthGiven)) &&
               (r.state & (fiCrcGiven | fiDateGiven))) {
      ++good;
    } else {
      std::string name = r.extra.empty() ? "*" : r.extra;
      if (!ListHasNoCase(missingArchives, name)) missingArchives.push_back(name);
    }
  }
  return static_cast<int>(static_cast<int64_t>(good) * 10000 / static_cast<int64_t>(list.size()));
}

void AddonSession::LoadAlternativeList(FileList& list, int n) {
  FreeFileInfos(list);
  LoadFileList(script.get(), "VERIFY", list);
  if (!script) return;
  const std::string section = "DIRS." + std::to_string(n);
  for (FileEntry& e : list) {
    size_t slash = e.path.rfind('\\');
    if (slash == std::string::npos) continue;
    std::string folder = e.path.substr(0, slash);
    std::string to = script->ReadString(section, folder, "");
    if (!to.empty()) e.path = to + e.path.substr(slash);
  }
}

int AddonSession::Verify() {
  if (!script) return 0;
  verified = true;
  FreeFileInfos(verify);
  LoadFileList(script.get(), "VERIFY", verify);
  int best = CheckFiles(verify, false);
  if (best == 10000) {
    if (ProgramIni) ProgramIni->WriteString("INSTALLED", ScriptName(), InstallMarkTime(plat::Now()));
    return best;
  }
  bool replaced = false;
  for (int n = 1; best < 10000 && script->SectionExists("DIRS." + std::to_string(n)); ++n) {
    FileList alt;
    LoadAlternativeList(alt, n);
    int s = CheckFiles(alt, true);
    if (s > best) {
      best = s;
      verify = std::move(alt);
      replaced = true;
    }
  }
  if (replaced) CheckFiles(verify, false);
  return best;
}

std::vector<std::pair<std::string, std::string>> AddonSession::DeletionCandidates() {
  FreeFileInfos(deletes);
  LoadFileList(script.get(), "DELETE", deletes);
  std::vector<std::pair<std::string, std::string>> out;
  for (const FileEntry& e : deletes) {
    fs::path disk;
    std::error_code ec;
    if (!ResolveInRoot(e.path, &disk) || !fs::is_regular_file(disk, ec)) continue;
    out.emplace_back(e.path, e.info.extra.substr(0, e.info.extra.find(':')));
  }
  return out;
}

bool AddonSession::DeleteListedFile(const std::string& path) {
  fs::path disk;
  if (!ResolveInRoot(path, &disk, true)) return false;
  std::error_code ec;
  // A folder of the root may link elsewhere: nothing outside the root is deleted through it.
  if (plat::RemoveInsideRoot(disk, ec) && !ec) return true;
  notes.push_back("Nie można usunąć pliku: "_cp.data() + path);
  return false;
}

std::string AddonSession::ScriptName() const {
  size_t cut = scriptPath.find_last_of("\\/");
  return cut == std::string::npos ? scriptPath : scriptPath.substr(cut + 1);
}

// ---- installation ----------------------------------------------------------------------------

void ForceFolders(const std::string& path, bool alsoLast) {
  auto disk = plat::Root().Resolve(path);
  if (!disk) return;
  std::error_code ec;
  plat::MakeFolders(alsoLast ? *disk : disk->parent_path(), ec);
}

void SetValueLine(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    size_t eq = it->find('=');
    if (eq == std::string::npos || !plat::EqualNoCase1250(std::string_view(*it).substr(0, eq), key)) continue;
    if (value.empty())
      lines.erase(it);
    else
      *it = key + "=" + value;
    return;
  }
  if (!value.empty()) lines.push_back(key + "=" + value);
}

void AddonSession::DeleteTerrainCache() {
  std::vector<std::string> keys = script->ReadSection("SBT");
  if (keys.empty()) return;
  auto dir = plat::Root().Resolve("scenery");
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec)) return;
  for (const auto& entry : fs::directory_iterator(*dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string n = plat::PathTo1250(entry.path().filename());
    if (n.size() < 4 || plat::LowerCase1250(n.substr(n.size() - 4)) != ".sbt") continue;
    std::string m = !n.empty() && n[0] == '$' ? n.substr(1) : n;
    for (const std::string& key : keys) {
      size_t star = key.find('*');
      bool match = star != std::string::npos && star >= 1
                       ? m.compare(0, star, key, 0, star) == 0 && m.size() >= star
                       : key == m;
      if (match) {
        std::error_code e;
        if (!plat::RemoveInsideRoot(entry.path(), e))
          notes.push_back("Nie można usunąć pliku: scenery\\"_cp.data() + n);
        break;
      }
    }
  }
}

bool AddonSession::MoveInto(const fs::path& from, const std::string& target, bool folders) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return false;
  fs::path disk;
  if (!ResolveInRoot(target, &disk, true)) return false;
  disk = fs::absolute(disk, ec);
  if (folders) plat::MakeFolders(disk.parent_path(), ec);
  if (!fs::is_directory(disk.parent_path(), ec)) return false;
  if (fs::is_directory(disk, ec)) return false;
  if (!plat::WriteStaysInsideRoot(disk)) return false;
  plat::MovePath(from, disk, ec);
  if (ec) {
    plat::CopyFileTo(from, disk, ec);
    if (ec) return false;
  }
  // Nothing unpacked may be run.
  DropRunBits(disk, ec);
  return true;
}

namespace {

constexpr fs::perms kExecBits = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
constexpr fs::perms kFolderBits = fs::perms::owner_all | fs::perms::group_write | fs::perms::others_write;

// One entry of the staging tree as its walk saw it, the entry itself not followed.
struct StagedEntry {
  fs::path path;
  int depth = 0;
  bool folder = false, regular = false, exec = false;
  bool followsToFile = false;   // a file, or a link leading to one
  bool ordinaryFolder = false;  // rwx for its owner, writable by nobody else
};

// A staged folder that the root lacks goes in with one rename instead of a rename per file. Only
// a plain subtree qualifies: folders and files alone (no links or special files), every name a
// confined one, no two names in a folder that differ only in case (the root would join them), no
// empty folder, no folder whose mode from the archive differs from an ordinary one (the owner's
// all, nobody else writing), and no file that would land on a protected path. The rename never
// replaces anything: a folder that appeared meanwhile, or one the root has in another case, is
// joined file by file instead. Answers which entries went in this way.
std::vector<bool> MoveNewFoldersWhole(const fs::path& staging, const std::vector<StagedEntry>& entries,
                                      const ProtectedFiles& guard) {
  std::vector<bool> moved(entries.size(), false);
  // The end of each folder's subtree in the pre-order walk, and whether the subtree is plain.
  std::vector<size_t> end(entries.size());
  std::vector<bool> plain(entries.size(), true);
  std::vector<size_t> open;
  std::vector<std::unordered_set<std::string>> names;  // folded names per open folder
  auto close = [&](size_t k) {
    end[open.back()] = k;
    // An empty folder is not carried over (files bring their folders), so its subtree is not plain.
    if (k == open.back() + 1) plain[open.back()] = false;
    const bool ok = plain[open.back()];
    open.pop_back();
    names.pop_back();
    if (!ok && !open.empty()) plain[open.back()] = false;
  };
  std::unordered_set<std::string> topNames;
  for (size_t k = 0; k < entries.size(); ++k) {
    const StagedEntry& e = entries[k];
    while (static_cast<int>(open.size()) > e.depth) close(k);
    std::string name = plat::PathTo1250(e.path.filename());
    const bool fine = ((e.folder && e.ordinaryFolder) || e.regular) && plat::NormalizeRelative(name) &&
                      name.find_first_of("\\/") == std::string::npos &&
                      (open.empty() ? topNames : names.back()).insert(plat::UpperCase1250(name)).second;
    if (!fine) {
      plain[k] = false;
      if (!open.empty()) plain[open.back()] = false;
    }
    if (e.folder) {
      open.push_back(k);
      names.emplace_back();
    } else {
      end[k] = k + 1;
    }
  }
  while (!open.empty()) close(entries.size());

  std::error_code ec;
  const fs::path root = plat::Root().Root().empty() ? fs::path(".") : plat::Root().Root();
  const fs::path rootCanonical = fs::weakly_canonical(fs::absolute(root, ec), ec);
  bool any = false;
  for (size_t k = 0; k < entries.size();) {
    const StagedEntry& e = entries[k];
    if (!e.folder || !plain[k]) {
      ++k;
      continue;
    }
    const fs::path rel = e.path.lexically_relative(staging);
    std::string rel1250 = plat::PathTo1250(rel);
    std::replace(rel1250.begin(), rel1250.end(), '/', '\\');
    auto dest = plat::Root().Resolve(rel1250);
    std::error_code e2;
    // Only a folder whose place is free and whose parent is a real folder of the root.
    if (dest && !dest->is_absolute()) dest = fs::absolute(*dest, e2);
    if (!dest || e2 || fs::exists(fs::symlink_status(*dest, e2)) ||
        !fs::is_directory(dest->parent_path(), e2) || !plat::Root().LiesInside(*dest)) {
      ++k;
      continue;
    }
    const fs::path destCanonical = fs::weakly_canonical(fs::absolute(*dest, e2), e2);
    bool guarded = e2 || destCanonical.lexically_relative(rootCanonical).empty() ||
                   *destCanonical.lexically_relative(rootCanonical).begin() == "..";
    for (size_t j = k + 1; j < end[k] && !guarded; ++j)
      if (entries[j].regular)
        guarded = guard.Covers(destCanonical / entries[j].path.lexically_relative(e.path));
    if (!guarded) {
      // Nothing unpacked may be run.
      for (size_t j = k + 1; j < end[k]; ++j)
        if (entries[j].regular && entries[j].exec) DropRunBits(entries[j].path, e2);
      if (plat::MovePath(e.path, *dest, e2, false)) {
        std::fill(moved.begin() + static_cast<long>(k), moved.begin() + static_cast<long>(end[k]), true);
        any = true;
        k = end[k];
        continue;
      }
    }
    ++k;  // joined file by file, its subfolders still tried
  }
  // The case-matching listings of the folders just filled are stale.
  if (any) plat::RootPath::ClearCache();
  return moved;
}

}  // namespace

bool AddonSession::MoveAllInto(const fs::path& staging) {
  // Thousands of files land in a few folders: each folder of the root is resolved, made and
  // listed once, and its files join it by name (matched without case against that listing).
  struct Folder {
    bool ok = false;
    fs::path disk, canonical;
    std::unordered_map<std::string, std::vector<std::string>> byFolded;
  };
  const ProtectedFiles guard;
  // By the folder's name in the archive, and by the folder of the root it resolved to: archive
  // folders that differ only in case share one folder of the root and one listing.
  std::unordered_map<std::string, Folder*> byStagingName;
  std::unordered_map<std::string, Folder> folders;
  Folder refused;
  std::error_code ec;
  auto open = [&](const fs::path& rel) -> Folder* {
    std::string name = plat::PathTo1250(rel);
    std::replace(name.begin(), name.end(), '/', '\\');
    fs::path disk;
    if (name.empty())
      disk = plat::Root().Root().empty() ? fs::path(".") : plat::Root().Root();
    else if (!ResolveInRoot(name, &disk))
      return &refused;
    auto [slot, fresh] = folders.try_emplace(disk.string());
    Folder& f = slot->second;
    if (!fresh) return &f;
    f.disk = disk;
    std::error_code e;
    plat::MakeFolders(f.disk, e);
    if (!fs::is_directory(f.disk, e)) return &f;
    f.canonical = fs::weakly_canonical(fs::absolute(f.disk, e), e);
    for (fs::directory_iterator d(f.disk, e), end; !e && d != end; d.increment(e)) {
      std::string onDisk = d->path().filename().string();
      f.byFolded[plat::UpperCase1250(plat::PathTo1250(onDisk))].push_back(std::move(onDisk));
    }
    f.ok = !e;
    return &f;
  };
  // The listing is taken whole before the first move empties its folders.
  std::vector<StagedEntry> entries;
  for (auto it = fs::recursive_directory_iterator(staging, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e;
    fs::file_status st = it->symlink_status(e);
    entries.push_back({it->path(), it.depth(), fs::is_directory(st), fs::is_regular_file(st),
                       (st.permissions() & kExecBits) != fs::perms::none, it->is_regular_file(e),
                       (st.permissions() & kFolderBits) == fs::perms::owner_all});
  }
  // A file of the archive that would land on a folder of the root, or a folder on a file, is a
  // conflict the user must settle: it is found before anything moves, and nothing moves then.
  bool conflict = false;
  for (const StagedEntry& e : entries) {
    if (!e.folder && !e.followsToFile) continue;
    std::string rel1250 = plat::PathTo1250(e.path.lexically_relative(staging));
    std::replace(rel1250.begin(), rel1250.end(), '/', '\\');
    auto dest = plat::Root().Resolve(rel1250);
    std::error_code e2;
    if (!dest || !fs::exists(*dest, e2)) continue;
    if (e.folder != fs::is_directory(*dest, e2)) {
      notes.push_back((e.folder ? "Folder z archiwum zastąpiłby plik "_cp.data()
                                : "Plik z archiwum zastąpiłby folder "_cp.data()) +
                      rel1250);
      conflict = true;
    }
  }
  if (conflict) return false;
  bool ok = true;
  std::vector<bool> moved = MoveNewFoldersWhole(staging, entries, guard);
  // Folders of the archive come along even when empty: files bring the others with them.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (moved[i] || !entries[i].folder) continue;
    std::string rel1250 = plat::PathTo1250(entries[i].path.lexically_relative(staging));
    std::replace(rel1250.begin(), rel1250.end(), '/', '\\');
    fs::path disk;
    if (!plat::NormalizeRelative(rel1250) || !ResolveInRoot(rel1250, &disk)) continue;
    std::error_code e2;
    if (!fs::is_directory(disk, e2) && plat::Root().LiesInside(disk)) plat::MakeFolders(disk, e2);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (moved[i] || !entries[i].followsToFile) continue;
    const fs::path& from = entries[i].path;
    const fs::path rel = from.lexically_relative(staging);
    std::string rel1250 = plat::PathTo1250(rel);
    std::replace(rel1250.begin(), rel1250.end(), '/', '\\');
    if (!plat::NormalizeRelative(rel1250)) {
      notes.push_back("Odrzucona ścieżka spoza folderu symulatora: "_cp.data() + rel1250);
      continue;
    }
    auto [slot, fresh] = byStagingName.try_emplace(rel.parent_path().generic_string(), nullptr);
    if (fresh) slot->second = open(rel.parent_path());
    Folder& folder = *slot->second;
    if (!folder.ok) continue;
    const std::string name = rel.filename().string();
    const std::string folded = plat::UpperCase1250(plat::PathTo1250(name));
    std::string onDisk = name;
    auto match = folder.byFolded.find(folded);
    if (match != folder.byFolded.end()) {
      const auto& names = match->second;
      onDisk = std::find(names.begin(), names.end(), name) != names.end() ? name : names.front();
    }
    const fs::path dest = folder.disk / onDisk;
    std::error_code e;
    if (match != folder.byFolded.end()) {
      // An existing entry: never a folder, and through its links never a protected file.
      if (fs::is_directory(dest, e)) {
        notes.push_back("Plik z archiwum zastąpiłby folder "_cp.data() + rel1250);
        ok = false;
        continue;
      }
      if (guard.Covers(fs::weakly_canonical(fs::absolute(dest, e), e))) {
        notes.push_back("Odrzucona ścieżka pliku programu lub ustawień: "_cp.data() + rel1250);
        continue;
      }
    } else if (guard.Covers(folder.canonical / onDisk)) {
      notes.push_back("Odrzucona ścieżka pliku programu lub ustawień: "_cp.data() + rel1250);
      continue;
    }
    if (std::string refused; !plat::WriteStaysInsideRoot(dest, &refused)) {
      notes.push_back(refused);
      continue;
    }
    // Renamed within the root's file system; copied only where the staging folder lies elsewhere.
    plat::MovePath(from, dest, e);
    if (e) {
      e.clear();
      plat::CopyFileTo(from, dest, e);
      if (e) {
        notes.push_back("Nie można zapisać "_cp.data() + rel1250);
        ok = false;
        continue;
      }
    }
    if (match == folder.byFolded.end()) folder.byFolded[folded].push_back(onDisk);
    // Nothing unpacked may be run; a file without execute bits is left as it is.
    if (entries[i].exec || !entries[i].regular) DropRunBits(dest, e);
  }
  return ok;
}

namespace {

// The work folder of an installation ("temp\varnolet-<time>"): it goes with everything in it when
// the installation ends, and so does "temp" when the installation made it (once it is empty).
class InstallWork {
 public:
  InstallWork()
      : name_("temp\\varnolet-" + std::to_string(static_cast<long long>(plat::Now() * 86400000.0))) {
    std::error_code ec;
    const auto temp = plat::Root().Resolve("temp");
    madeTemp_ = temp && !fs::exists(fs::symlink_status(*temp, ec));
  }
  ~InstallWork() {
    std::error_code ec;
    if (auto w = plat::Root().Resolve(name_)) plat::RemoveTree(*w, ec);
    if (!madeTemp_) return;
    // Only an empty folder is removed: whatever else came to lie in it stays.
    if (auto temp = plat::Root().Resolve("temp"); temp && fs::is_directory(fs::symlink_status(*temp, ec)))
      plat::RemovePath(*temp, ec);
  }
  InstallWork(const InstallWork&) = delete;
  InstallWork& operator=(const InstallWork&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  bool madeTemp_ = false;
};

}  // namespace

bool AddonSession::UnpackAddonArchive(const std::string& archive) {
  const InstallWork work;
  fs::path staging;
  if (!ResolveInRoot(work.Name(), &staging)) return false;
  bool ok = unpack(archive, work.Name(), "");
  if (ok) ok = MoveAllInto(staging);
  return ok;
}

bool InstallAddonArchive(const std::string& archive) {
  AddonSession session;
  const bool ok = session.UnpackAddonArchive(archive);
  std::string text;
  for (const std::string& n : session.notes) text += n + "\n";
  if (!text.empty())
    plat::ShowMessage(text, std::string("Instalator dodatków"_cp), ok ? plat::AskIcon::Warning : plat::AskIcon::Error);
  return ok;
}

void AddonSession::InstallArchive(const FileEntry& a, const std::string& work) {
  const std::string mode = script->ReadString(a.path, "*", "");
  const std::string local = a.info.extra;
  std::vector<std::string> keys = script->ReadSection(a.path);
  keys.erase(std::remove(keys.begin(), keys.end(), "*"), keys.end());
  const plat::RootPath& root = plat::Root();
  std::error_code ec;
  auto exists = [&](const std::string& name) {
    auto p = root.Resolve(name);
    return p && fs::exists(*p, ec);
  };
  auto workFile = [&](const std::string& inside) -> std::optional<fs::path> {
    auto rel = plat::NormalizeRelative(inside);
    if (!rel) {
      notes.push_back("Odrzucona ścieżka w archiwum: "_cp.data() + inside);
      return std::nullopt;
    }
    return root.Resolve(work + "\\" + *rel);
  };
  if (mode == "copy") {
    std::string bytes, error;
    fs::path src;
    if (local.empty() || !ResolveInRoot(local, &src) || !plat::ReadWholeFile(src, bytes, &error)) {
      notes.push_back("Brak archiwum "_cp.data() + a.path);
      return;
    }
    for (const std::string& key : keys) {
      fs::path disk;
      if (exists(key) || !ResolveInRoot(key, &disk, true)) continue;
      ForceFolders(key, false);
      if (!plat::WriteFileAtomic(disk, bytes, &error)) notes.push_back(error);
    }
  } else if (mode == "temp" || mode == "raw") {
    if (local.empty()) {
      notes.push_back("Brak archiwum "_cp.data() + a.path);
      return;
    }
    fs::path staging;
    if (!ResolveInRoot(work, &staging)) return;
    plat::RemoveTree(staging, ec);
    if (!unpack(local, work, "")) {
      notes.push_back("Rozpakowanie archiwum nie powiodło się: "_cp.data() + a.path);
      return;
    }
    if (mode == "temp") {
      for (const std::string& key : keys) {
        if (exists(key)) continue;
        if (auto from = workFile(script->ReadString(a.path, key, ""))) MoveInto(*from, key, true);
      }
    } else if (!MoveAllInto(staging)) {
      notes.push_back("Archiwum "_cp.data() + a.path + " nie zostało zainstalowane"_cp.data());
    }
    plat::RemoveTree(staging, ec);
  } else if (mode == "one" || mode == "miss") {
    InstallChosenFiles(a, work, keys, mode == "one");
  }
}

// Modes "one" and "miss": every file that is to be written is first unpacked into a staging
// folder of its own and checked (it arrived, as a plain file, with the length and CRC its
// [VERIFY] line gives); only when every file of the archive passed do they go into place, each
// with one rename over the user's file. A damaged archive, a missing entry or a failed download
// thus leave every file as it was.
void AddonSession::InstallChosenFiles(const FileEntry& a, const std::string& work,
                                      const std::vector<std::string>& keys, bool replace) {
  const std::string local = a.info.extra;
  std::error_code ec;
  FileList expected;
  LoadFileList(script.get(), "VERIFY", expected);
  struct Staged {
    std::string key;
    fs::path staged;
  };
  std::vector<Staged> staged;
  bool failed = false;
  auto fail = [&](const std::string& why) {
    notes.push_back(why);
    failed = true;
  };
  for (const std::string& key : keys) {
    const std::string inside = script->ReadString(a.path, key, "");
    // Names of files inside the archive are taken literally.
    if (inside.empty() || inside.find_first_of("*?") != std::string::npos || inside[0] == '-' ||
        inside[0] == '@') {
      notes.push_back("Niedozwolona nazwa pliku w archiwum: "_cp.data() + inside);
      continue;
    }
    fs::path disk;
    if (!ResolveInRoot(key, &disk, true)) continue;
    const bool present = fs::exists(fs::symlink_status(disk, ec));
    if (present && !replace) continue;
    if (present && fs::is_directory(disk, ec)) {
      fail("Plik z archiwum zastąpiłby folder "_cp.data() + key);
      continue;
    }
    if (present && !plat::Root().LiesInside(disk, true)) {
      fail("Rozpakowanie zapisałoby plik poza folderem symulatora: "_cp.data() + key);
      continue;
    }
    // These modes make no folders: a file whose folder is missing is not installed.
    if (!fs::is_directory(fs::absolute(disk, ec).parent_path(), ec)) {
      fail("Brak folderu dla pliku "_cp.data() + key);
      continue;
    }
    if (local.empty()) {
      fail("Brak archiwum "_cp.data() + a.path + ": " + key + " pozostaje bez zmian"_cp.data());
      break;
    }
    const std::string folder = work + "\\" + std::to_string(staged.size());
    fs::path stagingFolder;
    if (!ResolveInRoot(folder, &stagingFolder)) {
      failed = true;
      break;
    }
    plat::RemoveTree(stagingFolder, ec);
    if (!unpack(local, folder, inside)) {
      fail("Rozpakowanie archiwum nie powiodło się: "_cp.data() + a.path);
      break;
    }
    const size_t cut = inside.find_last_of("\\/");
    const std::string base = cut == std::string::npos ? inside : inside.substr(cut + 1);
    auto from = plat::NormalizeRelative(base) ? plat::Root().Resolve(folder + "\\" + base) : std::nullopt;
    if (!from || !fs::is_regular_file(fs::symlink_status(*from, ec))) {
      fail("Archiwum "_cp.data() + a.path + " nie zawiera pliku "_cp.data() + inside);
      continue;
    }
    for (const FileEntry& e : expected) {
      if (!plat::EqualNoCase1250(e.path, key)) continue;
      uint32_t crc = 0;
      const auto length = static_cast<int64_t>(fs::file_size(*from, ec));
      if (((e.info.state & fiLengthGiven) && (ec || length != e.info.length)) ||
          ((e.info.state & fiCrcGiven) && (!FileCrc32(*from, crc) || crc != e.info.crc)))
        fail("Plik "_cp.data() + inside + " z archiwum "_cp.data() + a.path +
             " ma inną długość lub CRC niż podaje skrypt"_cp.data());
      break;
    }
    staged.push_back({key, *from});
  }
  if (failed) {
    notes.push_back("Archiwum "_cp.data() + a.path + " nie zostało zainstalowane; pliki pozostały bez zmian"_cp.data());
    return;
  }
  for (const Staged& s : staged)
    if (!MoveInto(s.staged, s.key, false)) notes.push_back("Nie można zapisać "_cp.data() + s.key);
}

void AddonSession::MergeTextures() {
  if (!script->SectionExists("textures.txt")) return;
  for (const std::string& folder : script->ReadSection("textures.txt")) {
    const std::string section = script->ReadString("textures.txt", folder, "");
    auto norm = plat::NormalizeRelative(folder);
    // Texture descriptions belong to vehicle folders only.
    if (!norm || !plat::StartsWithNoCase1250(*norm + "/", "dynamic/") ||
        plat::EqualNoCase1250(*norm, "dynamic")) {
      notes.push_back("Odrzucony folder opisów tekstur: "_cp.data() + folder);
      continue;
    }
    const std::string t = folder + "\\textures.txt";
    fs::path disk;
    if (!ResolveInRoot(t, &disk, true)) continue;
    std::string bytes;
    std::vector<std::string> lines;
    if (plat::ReadWholeFile(disk, bytes)) lines = plat::IniFile::SplitLines(bytes);
    for (const std::string& entry : script->ReadSection(section))
      SetValueLine(lines, entry, script->ReadString(section, entry, ""));
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    std::error_code ec;
    plat::MakeFolders(disk.parent_path(), ec);
    std::string error;
    if (!plat::WriteFileAtomic(disk, out, &error)) {
      notes.push_back(error);
      continue;
    }
    if (ProgramIni) ProgramIni->WriteString("textures.txt", t, "1");
  }
  StockRescanPending = true;
  if (auto ini = plat::Root().Resolve("dynamic\\textures.ini")) {
    std::error_code ec;
    plat::RemovePath(*ini, ec);
  }
}

void AddonSession::Install() {
  if (!FetchScript() || !OpenScript()) return;
  // The archives to install are those a check of this script found necessary.
  if (!verified) Verify();
  DeleteTerrainCache();
  LoadFileList(script.get(), "ARCHIVES", archives);
  if (ListHasNoCase(missingArchives, "*")) {
    missingArchives.clear();
    for (const FileEntry& a : archives) missingArchives.push_back(a.path);
  } else if (!missingArchives.empty()) {
    std::vector<std::string> subset = script->ReadSectionValues("SUBSET");
    for (bool changed = true; changed;) {
      changed = false;
      for (auto it = missingArchives.begin(); it != missingArchives.end(); ++it) {
        std::string container = packindex::ValueOf(subset, *it);
        if (!container.empty() && ListHasNoCase(missingArchives, container)) {
          missingArchives.erase(it);
          changed = true;
          break;
        }
      }
    }
  }
  if (!missingArchives.empty()) {
    DownloadMissing();
    // A fresh work folder for each installation, removed after it.
    const InstallWork work;
    for (const FileEntry& a : archives)
      if (ListHasNoCase(missingArchives, a.path) && IsPlainFileName(a.path)) InstallArchive(a, work.Name());
  }
  MergeTextures();
}
