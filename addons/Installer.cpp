#include "addons/Installer.h"

#include <algorithm>
#include <filesystem>

#include "common/Crc.h"
#include "common/Files.h"
#include "launcher/Globals.h"
#include "launcher/Webservice.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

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

bool ListHasNoCase(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return plat::EqualNoCase1250(s, name); });
}

AddonSession::AddonSession() {
  download = [](const std::string& url, const std::string& local) {
    return DownloadFile(url, local) == mrOk;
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
}

bool AddonSession::FetchScript() {
  if (ScriptFileExists()) return true;
  if (serverPath.empty()) return false;
  download(serverPath, scriptPath);
  return ScriptFileExists();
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
    if (out.size() == 2) break;
  }
  return out;
}

std::string AddonSession::InstallFile(const std::string& name) {
  if (!IsPlainFileName(name)) return {};
  std::string local = std::string(packindex::kFolder) + name;
  if (!plat::Root().Exists(local)) download("/install/" + name, local);
  return plat::Root().Exists(local) ? local : std::string();
}

bool AddonSession::ReloadRequested() const {
  if (!script) return false;
  auto n = plat::IniTextToInteger(script->ReadString("INFO", "reloadscn", "0"));
  return !n || *n != 0;
}

bool AddonSession::ResolveInRoot(const std::string& name, std::string* disk) {
  auto p = plat::Root().Resolve(name);
  if (!p) {
    notes.push_back("Odrzucona ścieżka spoza folderu symulatora: "_cp.data() + name);
    return false;
  }
  if (disk) *disk = p->string();
  return true;
}

bool AddonSession::DownloadMissing() {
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
    if (std::string found = catalogue.Find(a.info.length, a.info.crc);
        !found.empty() && (a.info.state & fiLengthGiven) && (a.info.state & fiCrcGiven)) {
      a.info.extra = found;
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
    const std::string part = target + ".part";
    for (const std::string& link : links) {
      size_t eq = link.find('=');
      if (eq == std::string::npos || link.substr(eq + 1) != a.path) continue;
      const std::string url = link.substr(0, eq);
      std::optional<fs::path> disk = plat::Root().Resolve(part);
      if (!disk) break;
      std::error_code ec;
      fs::remove(*disk, ec);
      if (!download(url, part) || !fs::is_regular_file(*disk, ec)) {
        fs::remove(*disk, ec);
        notes.push_back("Nie udało się pobrać "_cp.data() + a.path + " z " + url);
        continue;
      }
      uint32_t crc = 0;
      const int64_t length = static_cast<int64_t>(fs::file_size(*disk, ec));
      if (ec || length != a.info.length || !FileCrc32(*disk, crc) || crc != a.info.crc) {
        // A file of another length or CRC is not the archive the script describes.
        fs::remove(*disk, ec);
        notes.push_back("Pobrany plik ma inną długość lub CRC niż podaje skrypt: "_cp.data() + a.path +
                        " z " + url);
        continue;
      }
      fs::path final = disk->parent_path() / plat::PathFrom1250(a.path);
      if (auto resolved = plat::Root().Resolve(target)) final = *resolved;
      fs::rename(*disk, final, ec);
      if (ec) {
        fs::remove(*disk, ec);
        notes.push_back("Nie można zapisać "_cp.data() + target);
        continue;
      }
      if (a.info.date >= 1) SetFileDateTime(final, a.info.date);
      catalogue.Add(target, a.info.length, a.info.crc, a.info.date);
      a.info.extra = target;
      break;
    }
  }
  return everyFound;
}
