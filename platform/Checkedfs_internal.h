#pragma once
// The pieces of the checked functions that the atomic writer shares (platform/ only).
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// A path walked element by element the way the system walks it: a link is replaced by its target,
// read from the folder the link really lies in (so a ".." after it climbs from where it leads), a
// dangling link too; an element that does not exist is taken as it reads. The last element is
// followed only with `followLast`. The one walk behind "where does this path really lead" of the
// checked functions and of the root check (RootPath).
class PathWalk {
 public:
  enum class Step {
    kElement,  // stepped into an element: Current() is it, Exists() says whether it is there
    kUp,       // climbed a "..": Left() is the folder left
    kEnd,      // nothing left to walk
    kBroken    // a link that cannot be read, or too many links (a loop)
  };
  PathWalk(const std::filesystem::path& abs, bool followLast);
  Step Next();
  const std::filesystem::path& Current() const { return cur_; }
  const std::filesystem::path& Left() const { return left_; }
  bool Exists() const { return exists_; }
  // The element just taken came from a link's target, not from the path as written.
  bool FromLink() const { return fromLink_; }
  // The elements not walked yet, in their order.
  std::filesystem::path Rest() const;

 private:
  struct Element {
    std::filesystem::path part;
    bool ofLink;
  };
  std::vector<Element> todo_;  // the elements still to walk, the next one last
  std::filesystem::path cur_, left_;
  bool followLast_, exists_ = true, fromLink_ = false;
  int links_ = 0;
};

bool OpenParent(const std::filesystem::path& file, Parent& out, std::error_code& ec);
// Follows a link at the entry itself to the entry it names (the parent reopened the same way); a
// link from inside the root to a place outside it is refused.
bool FollowFileLink(Parent& p, std::error_code& ec);

}  // namespace plat::checked
