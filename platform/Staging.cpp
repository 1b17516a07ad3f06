#include "platform/Staging.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/Owntemp.h"
#include "platform/Process.h"

namespace plat {

StagingFolder::StagingFolder(const std::filesystem::path& target, std::string_view prefix) {
  // A name of the program's own (platform/Owntemp.h), held while the object lives: the kind is the
  // word the prefix gives (".varnolet-7z-" makes ".varnolet-7z-<writer>-…").
  std::string_view kind = prefix;
  if (kind.substr(0, kOwnPrefix.size()) == kOwnPrefix) kind.remove_prefix(kOwnPrefix.size());
  while (!kind.empty() && kind.back() == '-') kind.remove_suffix(1);
  const bool word = !kind.empty() && std::all_of(kind.begin(), kind.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  // Checked: a target in the root reached through a link leading out gets no folder.
  const FolderHandle folder(target);
  if (!folder.IsOpen()) return;
  std::string name;
  hold_ = MakeOwnTempFolder(folder.Descriptor(), word ? kind : std::string_view("staging"), name);
  if (hold_ >= 0) path_ = target / name;
}

StagingFolder::~StagingFolder() {
  if (!path_.empty()) {
    std::error_code ec;
    RemoveTree(path_, ec);
  }
  if (hold_ >= 0) ::close(hold_);
}

PrivateFolder::PrivateFolder(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700 under a name that did not exist.
  if (::mkdtemp(name.data())) path_ = name.data();
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  RemoveTree(path_, ec);
}

}  // namespace plat
