#include "platform/RootPath.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Text1250.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// One folder's names, grouped by their upper-cased Windows-1250 form. Refreshed when the folder's
// modification time changes, so files created since are found.
struct Listing {
  struct timespec mtime {};
  std::unordered_map<std::string, std::vector<std::string>> byFolded;
};

std::mutex gCacheMutex;
std::unordered_map<std::string, Listing> gCache;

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

// The name on disk in `dir` that matches `element` (UTF-8) without case; empty when none.
std::string MatchInFolder(const fs::path& dir, const std::string& element) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const std::string key = dir.string();
  std::lock_guard<std::mutex> lock(gCacheMutex);
  auto it = gCache.find(key);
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

// Walks the elements below `base`, matching each existing one without case.
fs::path Walk(const fs::path& base, const std::vector<std::string>& elements) {
  fs::path cur = base;
  bool exists = true;
  for (const auto& e : elements) {
    std::string utf8 = Utf8FromCp1250(e);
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
  return Walk(root_, SplitElements(*norm));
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

void RootPath::ClearCache() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCache.clear();
}

const RootPath& Root() {
  static const RootPath root;
  return root;
}

bool LiesInsideFolder(const fs::path& file, const fs::path& folder, bool followFile) {
  std::error_code ec;
  const fs::path realFolder = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  const fs::path abs = fs::absolute(file, ec).lexically_normal();
  if (ec) return false;
  fs::path real;
  if (followFile || !abs.has_filename() || abs.filename() == "..") {
    real = fs::weakly_canonical(abs, ec);
  } else {
    real = fs::weakly_canonical(abs.parent_path(), ec) / abs.filename();
  }
  if (ec) return false;
  auto f = realFolder.begin(), r = real.begin();
  for (; f != realFolder.end(); ++f, ++r) {
    if (f->empty()) continue;  // the empty last element of a folder named with a trailing '/'
    if (r == real.end() || *r != *f) return false;
  }
  return true;
}

bool RootPath::LiesInside(const fs::path& file, bool followFile) const {
  std::error_code ec;
  return LiesInsideFolder(file, root_.empty() ? fs::current_path(ec) : root_, followFile);
}

bool RemoveInsideRoot(const fs::path& file, std::error_code& ec) {
  if (!Root().LiesInside(file)) {
    ec = std::make_error_code(std::errc::operation_not_permitted);
    return false;
  }
  return fs::remove(file, ec);
}

std::string PathTo1250(const fs::path& p) { return DiskNameTo1250(p.generic_string()); }

fs::path PathFrom1250(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return fs::path(Utf8FromCp1250(s));
}

}  // namespace plat
