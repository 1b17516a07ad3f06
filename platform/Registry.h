#pragma once
// The user's registry keys ("Software\Varnolet" and its sub-keys under the current user) kept as
// sections of one INI file in the user's configuration folder:
// $XDG_CONFIG_HOME/varnolet/registry.ini, or ~/.config/varnolet/registry.ini. A key is a section
// named by its root and path ("HKEY_CURRENT_USER\Software\Varnolet"), a value a key of it; the
// unnamed default value is "@". Key paths match without case, as the registry's do.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ini.h"

namespace plat {

enum class RegistryRoot { CurrentUser, LocalMachine };

class Registry {
 public:
  explicit Registry(RegistryRoot root = RegistryRoot::CurrentUser);

  // Opens a key; with `create` a missing key comes into being with its first value. False when
  // the key does not exist and may not be created.
  bool OpenKey(std::string_view key, bool create);
  bool OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false) && (readOnly_ = true); }
  void CloseKey();
  bool KeyExists(std::string_view key) const;
  bool HasCurrentKey() const { return !section_.empty(); }

  // The empty name stands for the key's unnamed default value.
  bool ValueExists(std::string_view name) const;
  std::vector<std::string> ValueNames() const;
  // Empty when the value is missing.
  std::string ReadString(std::string_view name) const;
  // nullopt when the value is missing or holds no integer.
  std::optional<long long> ReadInteger(std::string_view name) const;
  // False when no key is open for writing, or when the store could not be written.
  bool WriteString(std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view name, long long value);
  bool DeleteValue(std::string_view name);

  // The file behind the store (honours XDG_CONFIG_HOME, as tests rely on).
  static std::filesystem::path StorePath();

 private:
  std::string SectionOf(std::string_view key) const;
  static std::string ValueKey(std::string_view name);

  RegistryRoot root_;
  std::string section_;
  bool readOnly_ = false;
  IniFile ini_;
};

}  // namespace plat
