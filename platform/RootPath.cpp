#include "platform/RootPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/Checkedfs_internal.h"
#include "platform/Cp1250Literal.h"
#include "platform/HeldListings.h"
#include "platform/Text1250.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// One folder's names, grouped by their upper-cased Windows-1250 form. Refreshed when the folder's
// modification time changes, so files created since are found.
struct Listing {
  struct timespec mtime {};
  std::unordered_map<std::string, std::vector<std::string>> byFolded;
  uint64_t heldSince = 0;  // the hold under which its time was last compared
};

std::mutex gCacheMutex;
std::unordered_map<std::string, Listing> gCache;
// The current hold of the listings (0 for none), and how many HeldListings keep it.
std::atomic<uint64_t> gHeld{0};
uint64_t gHolds = 0, gLastHold = 0;  // under gCacheMutex

// Disk names that are no UTF-8 come from archives made on Windows: their bytes already are
// Windows-1250.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string DiskNameTo1250(const std::string& name) { return IsUtf8(name) ? Cp1250FromUtf8(name) : name; }

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The name on disk in `dir` that matches `element` (UTF-8) without case; empty when none. Under
// a hold, a folder whose time was compared since the hold began is not looked at again.
std::string MatchInFolder(const fs::path& dir, const std::string& element) {
  const std::string key = dir.string();
  const uint64_t held = gHeld.load(std::memory_order_acquire);
  std::unique_lock<std::mutex> lock(gCacheMutex);
  auto it = gCache.find(key);
  if (held == 0 || it == gCache.end() || it->second.heldSince != held) {
    lock.unlock();
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    lock.lock();
    it = gCache.find(key);
    if (it == gCache.end() || !SameTime(it->second.mtime, st.st_mtim)) {
      Listing listing;
      listing.mtime = st.st_mtim;
      std::error_code ec;
      for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
        std::string name = d->path().filename().string();
        listing.byFolded[UpperCase1250(DiskNameTo1250(name))].push_back(std::move(name));
      }
      if (gCache.size() > 4096) gCache.clear();  // bound the cache on huge trees
      it = gCache.insert_or_assign(key, std::move(listing)).first;
    }
    it->second.heldSince = held;
  }
  auto found = it->second.byFolded.find(UpperCase1250(Cp1250FromUtf8(element)));
  if (found == it->second.byFolded.end()) return {};
  for (const auto& name : found->second)
    if (name == element) return name;  // an exact match wins over other spellings
  return found->second.front();
}

std::vector<std::string> SplitElements(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(std::move(cur));
  return parts;
}

// Walks the elements below `cur`, matching each existing one without case while `exists` (the
// elements before were all found); `exists` tells at the end whether all of them were.
fs::path WalkOn(fs::path cur, bool& exists, std::vector<std::string>::const_iterator from,
                std::vector<std::string>::const_iterator to) {
  for (auto e = from; e != to; ++e) {
    std::string utf8 = Utf8FromCp1250(*e);
    if (exists) {
      const fs::path dir = cur.empty() ? fs::path(".") : cur;
      std::string disk = MatchInFolder(dir, utf8);
      if (!disk.empty()) {
        cur /= disk;
        continue;
      }
      exists = false;
    }
    cur /= utf8;
  }
  return cur;
}

fs::path Walk(const fs::path& base, const std::vector<std::string>& elements) {
  bool exists = true;
  return WalkOn(base, exists, elements.begin(), elements.end());
}

// Under a hold, the folder part of each name resolved, by root and folder part: the files of one
// folder walk its path once.
struct HeldFolder {
  fs::path path;
  bool exists = true;
};
std::unordered_map<std::string, HeldFolder> gHeldFolders;  // under gCacheMutex
uint64_t gHeldFoldersOf = 0;                                // the hold they belong to

}  // namespace

std::optional<std::string> NormalizeRelative(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name[0] == '\\' || name[0] == '/') return std::nullopt;
  std::vector<std::string> stack;
  for (auto& e : SplitElements(name)) {
    if (e.empty() || e == ".") continue;
    if (e.find(':') != std::string::npos) return std::nullopt;  // drives and streams
    if (e == "..") {
      if (stack.empty()) return std::nullopt;
      stack.pop_back();
      continue;
    }
    stack.push_back(std::move(e));
  }
  if (stack.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += '/';
    out += stack[i];
  }
  return out;
}

std::optional<fs::path> RootPath::Resolve(std::string_view name) const {
  auto norm = NormalizeRelative(name);
  if (!norm) return std::nullopt;
  const std::vector<std::string> elements = SplitElements(*norm);
  const uint64_t held = gHeld.load(std::memory_order_acquire);
  const size_t slash = norm->rfind('/');
  if (held == 0 || slash == std::string::npos) return Walk(root_, elements);
  std::string key = root_.string();
  key += '\n';
  key.append(*norm, 0, slash);
  HeldFolder folder;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (gHeldFoldersOf != held) gHeldFolders.clear(), gHeldFoldersOf = held;
    if (auto it = gHeldFolders.find(key); it != gHeldFolders.end()) folder = it->second, known = true;
  }
  if (!known) {
    folder.path = WalkOn(root_, folder.exists, elements.begin(), elements.end() - 1);
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (gHeldFolders.size() > 4096) gHeldFolders.clear();  // bound it on huge trees
    if (gHeldFoldersOf == held) gHeldFolders.emplace(std::move(key), folder);
  }
  return WalkOn(std::move(folder.path), folder.exists, elements.end() - 1, elements.end());
}

bool RootPath::Exists(std::string_view name) const {
  auto p = Resolve(name);
  if (!p) return false;
  std::error_code ec;
  return fs::exists(*p, ec);
}

fs::path RootPath::ResolveUser(std::string_view name) const {
  if (name.empty()) return root_.empty() ? fs::path(".") : root_;
  const bool absolute = name[0] == '/' || name[0] == '\\';
  std::vector<std::string> elements;
  for (auto& e : SplitElements(name))
    if (!e.empty() && e != ".") elements.push_back(std::move(e));
  // ".." is applied as written; the user's own choice may lie anywhere.
  fs::path base = absolute ? fs::path("/") : root_;
  std::vector<std::string> pending;
  for (const auto& e : elements) {
    if (e == "..") {
      if (!pending.empty()) {
        base = Walk(base, pending);
        pending.clear();
      }
      base /= "..";
      continue;
    }
    pending.push_back(e);
  }
  return Walk(base, pending);
}

HeldListings::HeldListings() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (gHolds++ == 0) gHeld.store(++gLastHold, std::memory_order_release);
}

HeldListings::~HeldListings() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (--gHolds == 0) gHeld.store(0, std::memory_order_release);
}

void RootPath::ClearCache() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCache.clear();
}

const RootPath& Root() {
  static const RootPath root;
  return root;
}

namespace {

// Whether `p` is `folder` or lies below it, element by element.
bool Within(const fs::path& p, const fs::path& folder) {
  auto f = folder.begin(), r = p.begin();
  for (; f != folder.end(); ++f, ++r) {
    if (f->empty()) continue;  // the empty last element of a folder named with a trailing '/'
    if (r == p.end() || *r != *f) return false;
  }
  return true;
}

// Where `abs` (absolute) really leads, walked element by element the way the system walks it: a
// link is replaced by its target read from the folder it really lies in (so ".." after it climbs
// from there), a dangling link too, and elements that do not exist yet are taken as they read. The
// last element is followed only with `followLast`. `entered`, when given, learns whether any folder
// on the way really lies inside `bound` (the root by any of its names). False after too many links
// (a loop).
// A ".." of the path itself (not of a link's target) that climbs from the root out of it is the
// way the user spelled a place beside the root ("..\\mapy"): it passed no link of the root, so
// it leaves `entered` as if the root had not been entered.
bool WalkReal(const fs::path& abs, bool followLast, fs::path& out, const fs::path* bound = nullptr,
              bool* entered = nullptr) {
  checked::PathWalk walk(abs, followLast);
  for (auto step = walk.Next(); step != checked::PathWalk::Step::kEnd; step = walk.Next()) {
    switch (step) {
      case checked::PathWalk::Step::kBroken:
        return false;
      case checked::PathWalk::Step::kUp:
        if (bound && entered && !walk.FromLink() && Within(walk.Left(), *bound) && !Within(walk.Current(), *bound))
          *entered = false;
        break;
      default:
        if (bound && entered && !*entered && Within(walk.Current(), *bound)) *entered = true;
    }
  }
  if (bound && entered && !*entered && Within(walk.Current(), *bound)) *entered = true;
  out = walk.Current();
  return true;
}

}  // namespace

bool LiesInsideFolder(const fs::path& file, const fs::path& folder, bool followFile) {
  std::error_code ec;
  fs::path realFolder;
  const fs::path absFolder = fs::absolute(folder, ec);
  if (ec || !WalkReal(absFolder, true, realFolder)) return false;
  const fs::path abs = fs::absolute(file, ec);  // ".." is climbed from where a link really leads
  if (ec) return false;
  fs::path real;
  const bool follow = followFile || !abs.has_filename() || abs.filename() == "..";
  if (!WalkReal(abs, follow, real)) return false;
  return Within(real, realFolder);
}

bool RootPath::LiesInside(const fs::path& file, bool followFile) const {
  std::error_code ec;
  return LiesInsideFolder(file, root_.empty() ? fs::current_path(ec) : root_, followFile);
}

bool WriteStaysInsideRoot(const fs::path& file, std::string* error) {
  std::error_code ec;
  const fs::path root = fs::absolute(Root().Root().empty() ? fs::current_path(ec) : Root().Root(), ec);
  const fs::path abs = fs::absolute(file, ec);
  if (ec) return true;  // the write itself reports a path it cannot use
  // A place counts as the root's when a folder on its way really lies in the root, whatever the
  // spelling (the root reached through a link to it is the root); a path that never passes through
  // the root is a place the user chose.
  // The root is known by its identity as well, as the checked functions know it: a folder on the
  // way that is the root itself (a bind mount of it, which no link names) is the root by another
  // name, and what lies beneath it lies in the root.
  fs::path realRoot;
  if (!WalkReal(root, true, realRoot)) return true;
  struct stat rootSt;
  const bool rootKnown = ::stat(realRoot.c_str(), &rootSt) == 0;
  std::vector<fs::path> names{realRoot};
  const auto inRoot = [&names](const fs::path& p) {
    return std::any_of(names.begin(), names.end(), [&p](const fs::path& n) { return Within(p, n); });
  };
  bool entered = false, walked = true;
  checked::PathWalk walk(abs, true);
  for (auto step = walk.Next(); step != checked::PathWalk::Step::kEnd; step = walk.Next()) {
    if (step == checked::PathWalk::Step::kBroken) {
      walked = false;
      break;
    }
    if (step == checked::PathWalk::Step::kUp) {
      // A ".." as the user wrote it, out of the root: a place beside the root, not the root's.
      if (!walk.FromLink() && inRoot(walk.Left()) && !inRoot(walk.Current())) entered = false;
      continue;
    }
    struct stat st;
    if (rootKnown && walk.Exists() && !inRoot(walk.Current()) && ::lstat(walk.Current().c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_dev == rootSt.st_dev && st.st_ino == rootSt.st_ino)
      names.push_back(walk.Current());
    if (!entered && inRoot(walk.Current())) entered = true;
  }
  if (walked && !entered && inRoot(walk.Current())) entered = true;
  if (walked && !entered) return true;
  if (walked && inRoot(walk.Current())) return true;
  if (error)
    *error = std::string("Nie można zapisać pliku "_cp) + ShownPathName(file) +
             std::string(": odnośnik prowadzi poza folder symulatora"_cp);
  return false;
}

bool RemoveInsideRoot(const fs::path& file, std::error_code& ec) {
  if (!Root().LiesInside(file)) {
    ec = std::make_error_code(std::errc::operation_not_permitted);
    return false;
  }
  ec.clear();
  return RemovePath(file, ec);
}

std::string PathTo1250(const fs::path& p) { return DiskNameTo1250(p.generic_string()); }

std::string SettingsPathName(const fs::path& path, const RootPath& root) {
  std::string asGiven = PathTo1250(path);
  if (path.empty() || path.is_relative()) {
    for (char& c : asGiven)
      if (c == '/') c = '\\';
    return asGiven;
  }
  std::error_code ec;
  const fs::path given = root.Root().empty() ? fs::current_path(ec) : fs::absolute(root.Root(), ec);
  const fs::path base = fs::weakly_canonical(given, ec);
  if (ec) return asGiven;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return asGiven;
  const fs::path inside = real.lexically_relative(base);
  if (inside.empty() || *inside.begin() == "..") return asGiven;
  std::string name;
  for (const fs::path& part : inside)
    if (!part.empty() && part != ".") name += (name.empty() ? "" : "\\") + PathTo1250(part);
  return name.empty() ? std::string(".") : name;
}

fs::path PathFrom1250(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return fs::path(Utf8FromCp1250(s));
}

}  // namespace plat
