/*
 * Keeps registry-style values in one INI file. Opening a key puts its section name in section_,
 * and the value calls that follow work on that section, so a key must be opened first; without
 * one, reads come back empty and writes return false. A key opened read-only refuses writes as
 * well, until it is closed or another is opened.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/Checkedfs.h"

namespace plat {

std::filesystem::path Registry::StorePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // A relative or empty value is ignored, so the store cannot move with the working folder.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    // Without HOME the account's own folder, never a shared one such as /tmp, where another user
    // could have planted the store.
    const char* home = std::getenv("HOME");
    std::string folder = home && *home == '/' ? home : std::string();
    if (folder.empty())
      if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') folder = pw->pw_dir;
    base = std::filesystem::path(folder.empty() ? "." : folder) / ".config";
  }
  return base / "varnolet" / "registry.ini";
}

Registry::Registry(RegistryRoot root) : root_(root), ini_(StorePath()) {
  std::error_code ec;
  std::filesystem::create_directories(ini_.FileName().parent_path(), ec);
  // The store keeps the user's own values, the web-service key among them: readable by its owner
  // alone. Replacing writes keep the mode of the file they replace.
  const std::string file = ini_.FileName().string();
  // O_EXCL makes this create the file or fail, never open an existing one; a store already there
  // takes the else branch, which narrows its mode to 0600.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  else SetFileMode(file, 0600, ec);
}

// For the current user "/Software/Varnolet/" becomes "HKEY_CURRENT_USER\Software\Varnolet". Even
// an empty key yields the root name and a backslash, so an open key never has an empty section_,
// which HasCurrentKey relies on.
std::string Registry::SectionOf(std::string_view key) const {
  std::string path(key);
  for (char& c : path)
    if (c == '/') c = '\\';
  while (!path.empty() && path.front() == '\\') path.erase(path.begin());
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return std::string(root_ == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE") + "\\" + path;
}

std::string Registry::ValueKey(std::string_view name) { return name.empty() ? "@" : std::string(name); }

bool Registry::KeyExists(std::string_view key) const { return ini_.SectionExists(SectionOf(key)); }

bool Registry::OpenKey(std::string_view key, bool create) {
  // Closing first means a failed open leaves no key open, and a read-only mark does not carry over
  // to the next key.
  CloseKey();
  std::string sec = SectionOf(key);
  if (!create && !ini_.SectionExists(sec)) return false;
  section_ = sec;
  return true;
}

void Registry::CloseKey() {
  section_.clear();
  readOnly_ = false;
}

bool Registry::ValueExists(std::string_view name) const {
  return HasCurrentKey() && ini_.ValueExists(section_, ValueKey(name));
}

std::vector<std::string> Registry::ValueNames() const {
  std::vector<std::string> names;
  if (!HasCurrentKey()) return names;
  // Turns "@" back into the empty name, so each result can be passed straight to ReadString.
  for (std::string& k : ini_.ReadSection(section_)) names.push_back(k == "@" ? std::string() : std::move(k));
  return names;
}

std::string Registry::ReadString(std::string_view name) const {
  return HasCurrentKey() ? ini_.ReadString(section_, ValueKey(name), "") : std::string();
}

std::optional<long long> Registry::ReadInteger(std::string_view name) const {
  if (!ValueExists(name)) return std::nullopt;
  return IniTextToInteger(ReadString(name));
}

bool Registry::WriteString(std::string_view name, std::string_view value) {
  if (!HasCurrentKey() || readOnly_) return false;
  return ini_.WriteString(section_, ValueKey(name), value);
}

bool Registry::WriteInteger(std::string_view name, long long value) {
  return WriteString(name, std::to_string(value));
}

bool Registry::DeleteValue(std::string_view name) {
  if (!HasCurrentKey() || readOnly_) return false;
  return ini_.DeleteKey(section_, ValueKey(name));
}

}  // namespace plat
