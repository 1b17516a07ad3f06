#pragma once
// The pieces of the checked functions that the atomic writer shares (platform/ only).
#include <filesystem>
#include <string>
#include <system_error>

namespace plat::checked {

// The folder that receives a change, opened beneath the root when the path lies in it, and the
// name of the entry in it.
struct Parent {
  Parent() = default;
  ~Parent();
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  Parent& operator=(Parent&& o) noexcept;
  void Close();
  int fd = -1;
  std::string name;
  std::filesystem::path path;  // the entry's absolute path as it reads
  bool confined = false;       // opened beneath the root
};

bool OpenParent(const std::filesystem::path& file, Parent& out, std::error_code& ec);
// Follows a link at the entry itself to the entry it names (the parent reopened the same way); a
// link from inside the root to a place outside it is refused.
bool FollowFileLink(Parent& p, std::error_code& ec);

}  // namespace plat::checked
