#include "shell/Unpack7z.h"

#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <system_error>

#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Diskwatch.h"
#include "platform/ErrorText.h"
#include "platform/FileIo.h"
#include "platform/Movejournal.h"
#include "platform/Numbers.h"
#include "platform/Owntemp.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Fwait.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

namespace {

// What 7-Zip said about a failure (its code and first lines of error output), after a message
// of our own; empty when it said nothing.
std::string SevenZipSaid(const plat::ProcessResult& pr) {
  return pr.error.empty() ? std::string() : " (" + pr.error + ")";
}

constexpr int kListTimeoutMs = 120000;
constexpr uint64_t kMaxListing = 256ull << 20;  // a listing past this is no archive we install
constexpr fs::perms kRunBits = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

std::string Utf8Of(const fs::path& p) { return p.generic_string(); }

// The listing of the archive, written by 7-Zip into a temporary file; false with a message when
// 7-Zip cannot list it or the user stopped it. It runs through the same runner as the extraction,
// so in the launcher the wait window stands (and answers) from the first step.
bool ListArchive(const std::string& sevenZip, const fs::path& archive, const SevenZipRunner& run,
                 std::string& listing, std::string& error) {
  QTemporaryFile file;
  if (!file.open()) {
    error = "Nie można utworzyć pliku tymczasowego"_cp;
    return false;
  }
  file.close();
  // "-p" with no password: an encrypted archive fails at once instead of asking.
  plat::ProcessResult pr =
      run(sevenZip, {"l", "-slt", "-ba", "-sccUTF-8", "-p", Utf8Of(archive)}, file.fileName().toStdString(), {});
  if (!pr.started) {
    error = pr.error.empty() ? std::string("Nie można uruchomić programu 7-Zip"_cp) : pr.error;
    return false;
  }
  if (!pr.finished) {
    error = pr.error.empty() ? std::string("Archiwum jest uszkodzone lub nie jest archiwum"_cp) : pr.error;
    return false;
  }
  if (pr.exitCode != 0) {
    error = "Archiwum jest uszkodzone lub nie jest archiwum"_cp.data() + SevenZipSaid(pr);
    return false;
  }
  if (!plat::ReadWholeFile(file.fileName().toStdString(), listing, nullptr, kMaxListing)) {
    error = "Spis archiwum jest zbyt duży"_cp;
    return false;
  }
  return true;
}

// The unpacking's own folder in the target (".varnolet-unpack-<writer>-…", platform/Owntemp.h): 7-Zip
// writes in its folder "archive" there, the journal of the moves and the files put aside lie beside. Held (its lock taken)
// for the unpacking's life, so that a sweep leaves it alone until its writer is gone; removed at the
// end unless it keeps files of the user's.
class UnpackFolder {
 public:
  UnpackFolder(const plat::FolderHandle& target, const fs::path& targetPath) {
    std::string name;
    fd_ = plat::MakeOwnTempFolder(target.Descriptor(), "unpack", name);
    if (fd_ >= 0) path_ = targetPath / name;
  }
  ~UnpackFolder() {
    std::error_code ec;
    if (!path_.empty() && !keep_) {
      // The journal goes first: a stop while the folder is removed leaves none behind that would
      // read the files already removed as moves made.
      if (fd_ >= 0) plat::DropMoveJournal(fd_);
      plat::RemoveTree(path_, ec);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  UnpackFolder(const UnpackFolder&) = delete;
  UnpackFolder& operator=(const UnpackFolder&) = delete;
  bool Made() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const fs::path& Path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  int fd_ = -1;
  fs::path path_;
  bool keep_ = false;
};

// Windows tools write archive names with '\' between folders ("scenery\bs\plik.scn"); 7-Zip
// here keeps such a name as one file name. Inside the staging folder every such entry moves to
// the folders its name gives (existing folders reused whatever their case); with `flat` (a mask:
// no folders) only the part after the last '\' stays. `files` and `folders` are the staged
// entries whose names below the staging folder hold a '\'. The staging folder is ours alone, so
// a failure here only ends the unpacking.
bool SplitBackslashNames(const fs::path& staging, bool flat, const std::vector<fs::path>& files,
                         std::vector<fs::path> folders, std::string& error) {
  std::error_code ec;
  // The folder of `rel`'s elements below the staging folder, each matched without case.
  auto place = [&](const std::string& rel, bool lastIsFolder) -> fs::path {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : rel + '/') {
      if (c != '\\' && c != '/') {
        cur += c;
      } else if (!cur.empty() && cur != ".") {
        parts.push_back(std::move(cur));
        cur.clear();
      } else {
        cur.clear();
      }
    }
    if (flat && parts.size() > 1) parts.erase(parts.begin(), parts.end() - 1);
    fs::path at = staging;
    for (size_t i = 0; i < parts.size(); ++i) {
      fs::path next = at / parts[i];
      std::string match;
      for (auto d = fs::directory_iterator(at, ec); !ec && d != fs::directory_iterator(); d.increment(ec))
        if (plat::EqualNoCase1250(plat::PathTo1250(d->path().filename()), plat::PathTo1250(parts[i]))) {
          match = d->path().filename().string();
          if (match == parts[i]) break;
        }
      if (!match.empty()) next = at / match;
      const bool folder = i + 1 < parts.size() || lastIsFolder;
      if (folder && !fs::is_directory(next, ec) && !plat::MakeFolder(next, ec)) return {};
      at = next;
    }
    return parts.empty() ? fs::path() : at;
  };
  for (const fs::path& f : files) {
    fs::path dest = place(f.lexically_relative(staging).string(), false);
    if (std::string refused; !dest.empty() && !plat::WriteStaysInsideRoot(dest, &refused)) {
      error = refused;
      return false;
    }
    if (dest.empty() || fs::exists(fs::symlink_status(dest, ec))) {
      error =
          "Archiwum zawiera dwa wpisy o nazwie "_cp.data() + plat::PathTo1250(f.lexically_relative(staging));
      return false;
    }
    plat::MovePath(f, dest, ec);
    if (ec) {
      error = "Nie można rozpakować "_cp.data() + plat::PathTo1250(f.lexically_relative(staging));
      return false;
    }
  }
  if (!flat)
    for (const fs::path& d : folders) place(d.lexically_relative(staging).string(), true);
  // The folders named with '\' are empty now; the deepest go first.
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  for (const fs::path& d : folders)
    if (d.filename().string().find('\\') != std::string::npos) plat::RemovePath(d, ec);
  return true;
}

using unpack_detail::PlannedMove;

// Plans how what `from` holds goes into `to` without touching either: an entry that `to` lacks
// (names compared without case) moves in one rename, a whole folder at once; a folder that exists
// is merged into, keeping its case; a file replaces the file of the same name. Every conflict is
// found here, before the first move. Entries of the staging folder `staging` are named as the
// archive names them (the folder 7-Zip wrote in is the unpacking's own, never the user's).
bool PlanMerge(const fs::path& from, const fs::path& to, const fs::path& target, const fs::path& staging,
               const fs::path& archive, std::vector<PlannedMove>& moves, std::string& error) {
  std::error_code ec;
  std::map<std::string, fs::path, plat::NoCaseLess1250> existing;
  for (auto it = fs::directory_iterator(to, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    existing.emplace(plat::PathTo1250(it->path().filename()), it->path().filename());
  if (ec) {
    error = "Nie można odczytać folderu "_cp.data() + plat::ShownPathName(to);
    return false;
  }
  std::map<std::string, fs::path, plat::NoCaseLess1250> planned;
  auto inArchive = [&staging](const fs::path& p) {
    std::string name = plat::PathTo1250(p.lexically_relative(staging));
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  };
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    fs::path name = it->path().filename();
    const std::string key = plat::PathTo1250(name);
    if (auto [first, fresh] = planned.emplace(key, it->path()); !fresh) {
      // On the simulator's disk the two would be one file: which one wins is no choice to make here.
      std::string a = inArchive(first->second), b = inArchive(it->path());
      if (b < a) std::swap(a, b);
      error = "Archiwum "_cp.data() + plat::ShownPathName(archive) +
              " zawiera dwa wpisy o nazwach różniących się tylko wielkością liter: "_cp.data() + a + " i " +
              b;
      return false;
    }
    auto match = existing.find(key);
    fs::path dest = to / (match == existing.end() ? name : match->second);
    bool folder = it->is_directory(ec);
    bool destFolder = match != existing.end() && fs::is_directory(dest, ec);
    if (match != existing.end() && folder != destFolder) {
      error = (folder ? "Folder z archiwum zastąpiłby plik "_cp.data()
                      : "Plik z archiwum zastąpiłby folder "_cp.data()) +
              plat::ShownPathName(dest);
      return false;
    }
    if (destFolder) {
      if (!PlanMerge(it->path(), dest, target, staging, archive, moves, error)) return false;
      continue;
    }
    const bool replaces = match != existing.end();
    // A replaced file is one that really lies in the target: never one behind a link leading out.
    if (replaces && !plat::LiesInsideFolder(dest, target, true)) {
      error = "Rozpakowanie zapisałoby plik poza folderem docelowym: "_cp.data() + plat::ShownPathName(dest);
      return false;
    }
    if (!plat::WriteStaysInsideRoot(dest, &error)) return false;
    moves.push_back({it->path(), dest, replaces});
  }
  if (ec) {
    error = "Nie można odczytać folderu "_cp.data() + plat::ShownPathName(from);
    return false;
  }
  return true;
}

}  // namespace

namespace unpack_detail {

bool CarryOut(const std::vector<PlannedMove>& moves, const fs::path& aside, std::string& error, bool& asideKept,
              const Mover& mover) {
  asideKept = false;
  const auto move = [&mover](const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (mover) return mover(from, to, ec);
    // Never over a file: the place was free when the moves were planned (or its file put aside),
    // and one that appeared there since is another's.
    return plat::MovePath(from, to, ec, false);
  };
  // Each staged entry by its inode (a rename keeps it): the undo takes back only what it moved in.
  const auto inode = [](const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? uint64_t(st.st_ino) : uint64_t(0);
  };
  std::vector<uint64_t> staged(moves.size(), 0);
  std::error_code ec;
  size_t done = 0;
  bool asideMade = false;
  for (; done < moves.size(); ++done) {
    const PlannedMove& m = moves[done];
    staged[done] = inode(m.from);
    plat::StopPoint();
    if (m.replaces) {
      move(m.to, aside / std::to_string(done), ec);
      if (ec) {
        error = "Nie można zastąpić "_cp.data() + plat::ShownPathName(m.to) + ": " + plat::CheckedErrorText(ec);
        break;
      }
      asideMade = true;
    }
    if (m.replaces) plat::StopPoint();
    move(m.from, m.to, ec);
    if (ec) {
      error = "Nie można zapisać "_cp.data() + plat::ShownPathName(m.to) + ": " + plat::CheckedErrorText(ec);
      asideMade = m.replaces;
      break;
    }
    asideMade = false;
  }
  if (done == moves.size()) return true;
  // Undo, newest first: the failed step may have put its file aside already. A replaced file that
  // cannot be put back stays in the folder it was put aside in, which is then kept and named.
  bool restored = true;
  std::error_code uec;
  if (asideMade) {
    move(aside / std::to_string(done), moves[done].to, uec);
    restored = restored && !uec;
    asideKept = asideKept || uec;
  }
  while (done-- > 0) {
    const PlannedMove& m = moves[done];
    // What stands at the place now is another's (put there since): it stays, and so does the file
    // put aside from there.
    if (staged[done] == 0 || inode(m.to) != staged[done]) {
      restored = false;
      asideKept = asideKept || m.replaces;
      continue;
    }
    move(m.to, m.from, uec);
    restored = restored && !uec;
    if (m.replaces) {
      move(aside / std::to_string(done), m.to, uec);
      restored = restored && !uec;
      asideKept = asideKept || uec;
    }
  }
  if (!restored)
    error += "\n" + std::string("Nie udało się przywrócić wszystkich plików folderu docelowego"_cp);
  if (asideKept)
    error += std::string("; pliki, których nie przywrócono, pozostały w folderze "_cp) + plat::ShownPathName(aside);
  return false;
}

}  // namespace unpack_detail

namespace {

UnpackResult Fail(std::string error) {
  UnpackResult r;
  r.error = std::move(error);
  return r;
}

UnpackResult lastResult;

// The kind of an entry from the first letter of its Unix mode as 7-Zip writes it: "-" a file, "0" a
// mode with no kind at all (as Python's zipfile writes 0644), also a file; "d" a folder; "l" a link;
// any other kind (a device, a FIFO, a socket, a kind unknown) is special.
// A word that is no mode (the attributes in hex alone) says nothing.
void KindFromMode(std::string_view mode, ArchiveEntry& e) {
  if (mode.size() != 10 || mode.find_first_not_of("rwxsStT-", 1) != std::string_view::npos) return;
  const char type = mode[0];
  if (type == 'd') e.folder = true;
  else if (type == 'l') e.link = true;
  else if (type != '-' && type != '0') e.special = true;
}

}  // namespace

std::vector<ArchiveEntry> ParseSevenZipListing(std::string_view listing) {
  std::vector<ArchiveEntry> entries;
  bool open = false, blockStart = true;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t end = listing.find('\n', pos);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) {
      if (line.empty()) open = false;
      if (line.empty()) blockStart = true;
      continue;
    }
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 3);
    // A stream of one file (bzip2, xz) lists no path, and often no size: its one entry is named
    // after the archive by the caller, its size unknown.
    if (blockStart && entries.empty() && key == "Size") {
      entries.push_back({});
      entries.back().sizeKnown = false;
      open = true;
    }
    blockStart = false;
    if (key == "Path") {
      entries.push_back({std::string(value)});
      open = true;
      continue;
    }
    if (!open) continue;
    ArchiveEntry& e = entries.back();
    if (key == "Folder") {
      e.folder = value == "+";
    } else if (key == "Size") {
      uint64_t n = 0;
      const std::from_chars_result read = std::from_chars(value.data(), value.data() + value.size(), n);
      // A size past the range is as large as a size can be, never nothing.
      e.sizeKnown = !value.empty();
      if (read.ec == std::errc()) e.size = n;
      else if (read.ec == std::errc::result_out_of_range) e.size = UINT64_MAX;
    } else if (key == "Attributes") {
      // Windows letters ("D" folder), then, when the archive keeps a Unix mode, the mode as a
      // word ("-rw-r--r--"), after the attributes in hex where they are no Windows ones.
      size_t blank = value.find(' ');
      std::string_view win = value.substr(0, blank);
      if (win.find('D') != std::string_view::npos) e.folder = true;
      if (blank != std::string_view::npos) {
        KindFromMode(value.substr(value.find_last_of(' ') + 1), e);
      }
    } else if (key == "Mode") {  // tar and other Unix archives
      KindFromMode(value, e);
    } else if ((key == "Symbolic Link" || key == "Hard Link") && !value.empty()) {
      e.link = true;
    }
  }
  return entries;
}

std::string RefusedEntryReason(const ArchiveEntry& entry) {
  std::string p = entry.path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return "pusta nazwa"_cp.data();
  if (p[0] == '/') return "ścieżka bezwzględna"_cp.data();
  if (p.size() >= 2 && p[1] == ':') return "nazwa dysku"_cp.data();
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    if (p.compare(start, slash - start, "..") == 0 && slash - start == 2)
      return "wyjście z folderu (..)"_cp.data();
    start = slash + 1;
  }
  if (entry.link) return "dowiązanie"_cp.data();
  if (entry.special) return "plik specjalny"_cp.data();
  return {};
}

namespace {

// The archive's entries as 7-Zip lists them; empty, with `error` set, when it cannot be listed,
// lists nothing or holds an entry that would land outside the target.
std::vector<ArchiveEntry> CheckedEntries(const std::string& sevenZip, const fs::path& archive,
                                         const SevenZipRunner& run, std::string& error) {
  std::error_code ec;
  std::string listing;
  if (!ListArchive(sevenZip, fs::absolute(archive, ec), run, listing, error)) return {};
  std::vector<ArchiveEntry> entries = ParseSevenZipListing(listing);
  if (entries.empty()) error = "Archiwum jest puste"_cp.data();
  // The one file of a stream (bzip2, xz) is named by 7-Zip after the archive, its last extension off.
  if (entries.size() == 1 && entries[0].path.empty()) {
    const fs::path stem = archive.stem();
    entries[0].path = stem.empty() || stem == "." || stem == ".." ? std::string("archive") : stem.string();
  }
  for (const ArchiveEntry& e : entries)
    if (std::string why = RefusedEntryReason(e); !why.empty()) {
      error = "Archiwum "_cp.data() + plat::ShownPathName(archive) + " zawiera niedozwolony wpis ("_cp.data() + why +
              "): " + plat::Cp1250FromUtf8(e.path);
      return {};
    }
  return entries;
}

// The bytes the unpacking writes: every file of the archive, or with a mask the files it names (7-Zip
// matches a mask against the whole path, a bare name only at the archive's top; compared here
// without case, so that nothing is left out). A mask with wildcards counts the whole archive. Sums
// past the range stop at its end.
uint64_t UnpackedBytes(const std::vector<ArchiveEntry>& entries, const std::string& mask) {
  std::string wanted = mask;
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  const bool all = wanted.empty() || wanted.find_first_of("*?") != std::string::npos;
  uint64_t sum = 0;
  for (const ArchiveEntry& e : entries) {
    if (e.folder) continue;
    if (!all) {
      std::string path = plat::Cp1250FromUtf8(e.path);
      std::replace(path.begin(), path.end(), '\\', '/');
      if (!plat::EqualNoCase1250(path, wanted)) continue;
    }
    sum = e.size > UINT64_MAX - sum ? UINT64_MAX : sum + e.size;
  }
  return sum;
}

// The bytes free for us on the disk of the folder held by `fd`; nothing when it cannot be told.
std::optional<uint64_t> FreeBytes(const UnpackRoom& room, int fd) {
  if (room.freeSpace) return room.freeSpace(fd);
  struct statvfs st {};
  if (::fstatvfs(fd, &st) != 0) return std::nullopt;
  const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  if (unit && st.f_bavail > UINT64_MAX / unit) return UINT64_MAX;
  return uint64_t(st.f_bavail) * unit;
}

// The nearest folder that exists on the way up from `target` (the target itself when it does): the
// disk the unpacking would write on, before any folder of the target is made.
fs::path ExistingFolderOf(const fs::path& target) {
  std::error_code ec;
  fs::path at = fs::absolute(target, ec).lexically_normal();
  while (!at.empty() && !fs::is_directory(at, ec)) {
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  return at;
}

// Whether 7-Zip's failure was the disk filling up: it says so (its errno 28, ENOSPC, or the text
// of either system), or it stopped with a fatal error while next to nothing is left free.
bool DiskFilled(const plat::ProcessResult& pr, std::optional<uint64_t> freeNow) {
  for (const char* said : {"errno=28", "No space left on device", "not enough space on the disk"})
    if (pr.error.find(said) != std::string::npos) return true;
  constexpr uint64_t kNearlyFull = 64 << 10;
  return pr.finished && pr.exitCode == 2 && freeNow && *freeNow < kNearlyFull;
}

// The file-size limit this process (and 7-Zip after it) runs under; 0 for none.
uint64_t FileSizeLimit() {
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 0;
  return uint64_t(lim.rlim_cur);
}

// The size of the largest file below `folder`.
uint64_t LargestFileIn(const fs::path& folder) {
  std::error_code ec;
  uint64_t largest = 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code fec;
    if (it->is_regular_file(fec) && !it->is_symlink(fec)) largest = std::max<uint64_t>(largest, it->file_size(fec));
  }
  return largest;
}

std::string NoRoomText(uint64_t needed, uint64_t free) {
  return "Za mało miejsca na dysku: potrzeba "_cp.data() + ShownByteSize(needed) + ", wolne " +
         ShownByteSize(free);
}

}  // namespace

std::string RestoredFilesLine(uint64_t restored) {
  if (!restored) return {};
  return "Przywrócono pliki sprzed przerwanego rozpakowania: "_cp.data() + std::to_string(restored);
}

std::string ShownByteSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double v = double(bytes) / 1024;
  size_t unit = 0;
  while (v >= 1024 && unit + 1 < std::size(kUnits)) {
    v /= 1024;
    ++unit;
  }
  return plat::FormatFloat("0.#", v) + " " + kUnits[unit];
}

namespace {

UnpackResult Unpack(const std::string& sevenZip, const fs::path& archive, const fs::path& target,
                    const std::string& mask, const SevenZipRunner& run, const UnpackRoom& room,
                    std::string& restoredNote) {
  if (sevenZip.empty()) return Fail(std::string("Nie posiadasz programu 7-Zip"_cp));
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec))
    return Fail("Brak pliku archiwum "_cp.data() + plat::ShownPathName(archive));
  // A mask is handed to 7-Zip as an argument: one that reads as a switch or a list file is refused.
  if (!mask.empty() && (mask[0] == '-' || mask[0] == '@'))
    return Fail("Niedozwolona nazwa pliku w archiwum: "_cp.data() + mask);

  std::string error;
  std::vector<ArchiveEntry> entries = CheckedEntries(sevenZip, archive, run, error);
  if (entries.empty()) return Fail(error);

  // What the entries take once unpacked is known from the listing: an archive that would write more
  // than one unpacking may, or more than the disk holds, is refused before the target is touched.
  const std::string notUnpacked =
      "; nic nie rozpakowano z archiwum "_cp.data() + plat::ShownPathName(archive);
  const uint64_t needed = UnpackedBytes(entries, mask);
  if (needed > room.limit)
    return Fail("Archiwum rozpakowałoby się do "_cp.data() + ShownByteSize(needed) +
                ", więcej niż dopuszczalne "_cp.data() + ShownByteSize(room.limit) + notUnpacked);
  std::optional<uint64_t> freeBefore;
  if (const plat::FolderHandle disk(ExistingFolderOf(target)); disk.IsOpen())
    freeBefore = FreeBytes(room, disk.Descriptor());
  if (freeBefore && needed > *freeBefore) return Fail(NoRoomText(needed, *freeBefore) + notUnpacked);

  plat::MakeFolders(target, ec);
  if (ec) return Fail("Nie można utworzyć folderu "_cp.data() + plat::ShownPathName(target));
  const plat::FolderHandle targetHeld(target);
  if (!targetHeld.IsOpen()) return Fail(targetHeld.Error());
  // An unpacking into this folder stopped before (the program killed, the power cut) is finished or
  // rolled back first, and what was put back is told with the result.
  uint64_t restored = 0, unsettled = 0;
  plat::SweepFolder(targetHeld.Descriptor(), {}, plat::JournalSettler(&restored, &unsettled));
  restoredNote = RestoredFilesLine(restored);
  if (unsettled)
    return Fail("Nie udało się przywrócić plików sprzed przerwanego rozpakowania w folderze "_cp.data() +
                plat::ShownPathName(target) + "; nic nie rozpakowano"_cp.data());
  UnpackFolder work(targetHeld, target);
  if (!work.Made())
    return Fail("Nie można utworzyć folderu roboczego w "_cp.data() + plat::ShownPathName(target));
  // 7-Zip writes into a folder of its own inside the unpacking's folder: the journal and the files
  // put aside lie beside it, where no entry of the archive reaches, whenever the program stops.
  const fs::path staging = work.Path() / "archive";
  if (!plat::MakeFolder(staging, ec))
    return Fail("Nie można utworzyć folderu roboczego w "_cp.data() + plat::ShownPathName(target));

  // 7-Zip gets the staging folder as its working folder, entered by the descriptor opened here and
  // checked, and writes to "." in it: never the folder's name, which another program could turn
  // into a link leading elsewhere before 7-Zip starts.
  const plat::FolderHandle held(staging);
  if (!held.IsOpen()) return Fail(held.Error());
  std::vector<std::string> args{mask.empty() ? "x" : "e", Utf8Of(fs::absolute(archive, ec))};
  if (!mask.empty()) {
    std::string m = plat::Utf8FromCp1250(mask);
    std::string asWritten = m;
    std::replace(m.begin(), m.end(), '\\', '/');  // the system's texts separate folders with a backslash
    args.push_back(m);
    // Archives from Windows tools name their entries with the backslash itself.
    if (asWritten != m) args.push_back(asWritten);
  }
  args.insert(args.end(), {"-o.", "-y", "-p", "-bd"});
  // What 7-Zip writes is known only as it writes: the disk is watched, and 7-Zip stopped at the
  // floor or at the limit, whatever the listing said.
  // The floor never asks for more than half of what the listing leaves free: an archive that fits
  // as listed (its files taking whole blocks of the disk) is stopped only when it writes more than it
  // listed.
  const uint64_t floor = freeBefore ? std::min(room.floor, (*freeBefore - needed) / 2) : room.floor;
  plat::DiskWatch watch(held.Descriptor(), floor, room.limit, room.freeSpace);
  plat::ProcessResult pr = run(sevenZip, args, {}, held);
  watch.Stop();
  plat::StopPoint();
  // The staging folder's name no longer leads to the folder 7-Zip wrote in: what it wrote is removed
  // there, through the descriptor, and nothing is moved.
  if (!held.IsAt(staging)) {
    held.RemoveContents(ec);
    return Fail("Folder roboczy "_cp.data() + plat::ShownPathName(staging) +
                " został podmieniony w czasie rozpakowania; archiwum "_cp.data() + plat::ShownPathName(archive) +
                " nie zostało rozpakowane"_cp.data());
  }
  if (!pr.Ok() || watch.Tripped() != plat::DiskWatch::Cause::kNone) {
    // The disk filled while 7-Zip wrote (another program took the room, or the listing told less
    // than the archive holds), or the watch stopped it: that is the cause the user can act on. The
    // listing's sizes are told as what the listing said, never as what was needed.
    const bool sizeKnown =
        std::all_of(entries.begin(), entries.end(), [](const ArchiveEntry& e) { return e.sizeKnown || e.folder; });
    const std::string listed = sizeKnown ? " (spis archiwum podaje "_cp.data() + ShownByteSize(needed) + ")"
                                         : std::string(" (spis archiwum nie podaje rozmiaru)"_cp);
    const std::optional<uint64_t> freeNow = FreeBytes(room, held.Descriptor());
    if (watch.Tripped() == plat::DiskWatch::Cause::kLimit)
      return Fail("Rozpakowanie zatrzymano: archiwum rozpakowywało się do więcej niż dopuszczalne "_cp.data() +
                  ShownByteSize(room.limit) + listed + notUnpacked);
    if (DiskFilled(pr, freeNow))
      return Fail("Za mało miejsca na dysku: dysk zapełnił się w czasie rozpakowania"_cp.data() + listed +
                  notUnpacked + SevenZipSaid(pr));
    if (watch.Tripped() == plat::DiskWatch::Cause::kFloor)
      return Fail("Za mało miejsca na dysku: rozpakowanie zatrzymano, gdy wolne zostało "_cp.data() +
                  ShownByteSize(watch.FreeAtStop()) + listed + notUnpacked);
    if (const uint64_t cap = FileSizeLimit(); cap && LargestFileIn(staging) >= cap)
      return Fail("Plik z archiwum przekroczył ograniczenie rozmiaru pliku ustawione dla programu ("_cp.data() +
                  ShownByteSize(cap) + ")" + notUnpacked + SevenZipSaid(pr));
    return Fail(pr.error.empty() ? "7-Zip zakończył pracę z błędem "_cp.data() + std::to_string(pr.exitCode)
                                 : pr.error);
  }

  // What 7-Zip wrote is checked again before anything reaches the target; the same walk finds
  // the names written with '\'.
  int files = 0;
  std::vector<fs::path> backslashFiles, backslashFolders;
  for (auto it = fs::recursive_directory_iterator(staging, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    const bool folder = fs::is_directory(st);
    if (fs::is_regular_file(st)) {
      ++files;
      if ((st.permissions() & kRunBits) != fs::perms::none && !DropRunBits(it->path(), ec))
        return Fail("Nie można rozpakować "_cp.data() + plat::PathTo1250(it->path().lexically_relative(staging)) +
                    ": " + plat::CheckedErrorText(ec));
    } else if (!folder) {
      return Fail("Archiwum "_cp.data() + plat::ShownPathName(archive) +
                  " zawiera niedozwolony wpis: "_cp.data() +
                  plat::PathTo1250(it->path().lexically_relative(staging)));
    }
    if (it->path().lexically_relative(staging).native().find('\\') != std::string::npos)
      (folder ? backslashFolders : backslashFiles).push_back(it->path());
  }
  if (ec) return Fail("Nie można odczytać folderu roboczego"_cp.data());
  if (!SplitBackslashNames(staging, !mask.empty(), backslashFiles, std::move(backslashFolders), error))
    return Fail("Archiwum "_cp.data() + plat::ShownPathName(archive) + ": " + error);

  // A name of the program's own temporary form is never an archive's: the next sweep would take
  // such a folder, and the journal in it, for one a stopped run of ours left.
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (plat::IsOwnTempName(it->path().filename().native()))
      return Fail("Archiwum "_cp.data() + plat::ShownPathName(archive) + " zawiera niedozwolony wpis: "_cp.data() +
                  plat::PathTo1250(it->path().lexically_relative(staging)));
  if (ec) return Fail("Nie można odczytać folderu roboczego"_cp.data());

  UnpackResult result;
  // The unpacking's own names in its folder are never an archive's.
  for (const char* own : {plat::kJournalName, plat::kAsideFolder})
    if (fs::exists(fs::symlink_status(staging / own, ec)))
      return Fail("Archiwum "_cp.data() + plat::ShownPathName(archive) + " zawiera niedozwolony wpis: "_cp.data() +
                  own);
  std::vector<PlannedMove> moves;
  if (!PlanMerge(staging, target, target, staging, archive, moves, error)) return Fail(error);
  const fs::path aside = work.Path() / plat::kAsideFolder;
  if (!plat::MakeFolder(aside, ec))
    return Fail("Nie można utworzyć folderu roboczego w "_cp.data() + plat::ShownPathName(target));
  // The journal reaches the disk before the first move: a stop from here on is finished or rolled
  // back by the next start, or by the next unpacking into this folder.
  std::vector<plat::JournalMove> journal;
  journal.reserve(moves.size());
  for (const PlannedMove& m : moves)
    journal.push_back({m.from.lexically_relative(work.Path()).string(), m.to.lexically_relative(target).string(),
                       m.replaces});
  if (!plat::WriteMoveJournal(work.Descriptor(), target.string(), journal))
    return Fail("Nie można zapisać dziennika rozpakowania w "_cp.data() + plat::ShownPathName(work.Path()) + ": " +
                plat::SystemErrorText(errno));
  bool asideKept = false;
  if (!unpack_detail::CarryOut(moves, aside, error, asideKept)) {
    // Files of the user's that could not be put back are never deleted with the folder: its journal
    // puts them back at the next start or the next unpacking here.
    if (asideKept) work.Keep();
    return Fail(error);
  }
  plat::StopPoint();  // every move made, the folder with the files put aside not yet gone
  result.files = files;
  result.ok = true;
  return result;
}

}  // namespace

UnpackResult UnpackArchive(const std::string& sevenZip, const fs::path& archive, const fs::path& target,
                           const std::string& mask, const SevenZipRunner& run, const UnpackRoom& room) {
  std::string note;
  UnpackResult r = Unpack(sevenZip, archive, target, mask, run, room, note);
  r.note = note;
  return r;
}

bool DropRunBits(const fs::path& file, std::error_code& ec) {
  ec.clear();
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 0111) == 0) return true;
  return plat::SetFileMode(file, 0111, ec, plat::ModeChange::kRemove);
}

UnpackResult TestArchive(const std::string& sevenZip, const fs::path& archive, const SevenZipReader& read) {
  if (sevenZip.empty()) return Fail(std::string("Nie posiadasz programu 7-Zip"_cp));
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec))
    return Fail("Brak pliku archiwum "_cp.data() + plat::ShownPathName(archive));
  const SevenZipRunner run = [&read](const std::string& program, const std::vector<std::string>& args,
                                     const std::string& output, const plat::WorkFolder&) {
    return read(program, args, output);
  };
  std::string error;
  std::vector<ArchiveEntry> entries = CheckedEntries(sevenZip, archive, run, error);
  if (entries.empty()) return Fail(error);
  plat::ProcessResult pr = read(sevenZip, {"t", "-p", "-bd", Utf8Of(fs::absolute(archive, ec))}, {});
  if (!pr.Ok())
    return Fail(pr.error.empty() || pr.finished
                    ? "Archiwum jest uszkodzone lub nie jest archiwum"_cp.data() + SevenZipSaid(pr)
                    : pr.error);
  UnpackResult result;
  result.ok = true;
  result.files = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                [](const ArchiveEntry& e) { return !e.folder; }));
  return result;
}

namespace {

// 7-Zip under the wait window; without windows nobody can stop it, so the listing gets the time
// it always had.
plat::ProcessResult RunUnderWaitWindow(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& output, const plat::WorkFolder& folder) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return RunAndWaitCommand(program, args, output, folder);
  return plat::RunProgram(program, args, folder, output.empty() ? -1 : kListTimeoutMs, output);
}

}  // namespace

bool ListArchiveEntries(const std::string& archive, std::vector<ArchiveEntry>& entries, std::string& error) {
  entries.clear();
  const std::string sevenZip = Find7Zip();
  if (sevenZip.empty()) {
    error = "Nie posiadasz programu 7-Zip"_cp;
    return false;
  }
  std::error_code ec;
  const fs::path file = plat::Root().ResolveUser(archive);
  if (!fs::is_regular_file(file, ec)) {
    error = "Brak pliku archiwum "_cp.data() + plat::ShownPathName(file);
    return false;
  }
  std::string listing;
  if (!ListArchive(sevenZip, fs::absolute(file, ec), RunUnderWaitWindow, listing, error)) return false;
  entries = ParseSevenZipListing(listing);
  return true;
}

bool UnpackWith7Zip(const std::string& archive, const std::string& targetFolder,
                    const std::string& fileMask) {
  if (archive.empty()) return true;
  const plat::RootPath& root = plat::Root();
  fs::path target = targetFolder.empty() ? fs::current_path() : root.ResolveUser(targetFolder);
  SevenZipRunner run = RunUnderWaitWindow;
  lastResult = UnpackArchive(Find7Zip(), root.ResolveUser(archive), target, fileMask, run);
  if (!lastResult.note.empty())
    plat::ShowMessage(lastResult.note, "7-Zip", lastResult.ok ? plat::AskIcon::Information : plat::AskIcon::Warning);
  if (!lastResult.ok) plat::ShowMessage(lastResult.error, "7-Zip", plat::AskIcon::Error);
  return lastResult.ok;
}

const UnpackResult& LastUnpackResult() { return lastResult; }
