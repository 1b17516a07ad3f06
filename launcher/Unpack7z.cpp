/*
 * Installs an archive in stages: 7-Zip lists it, the listing is checked entry by entry, 7-Zip
 * unpacks into a fresh folder inside the target, and the result is checked again and merged into
 * place. UnpackArchive keeps that order and returns at the first failure, so nothing is moved into
 * the target's own folders until both checks have passed. How the unpacking program is run is
 * passed in as a function. UnpackWith7Zip supplies one, shows a failure to the user and stores the
 * outcome that LastUnpackResult hands out.
 */
#include "launcher/Unpack7z.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <map>
#include <random>
#include <system_error>

#include "launcher/Fwait.h"
#include "launcher/Globals.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

namespace {

constexpr int kListTimeoutMs = 120000;
constexpr uint64_t kMaxListing = 256ull << 20;  // a listing past this is no archive we install

std::string Utf8Of(const fs::path& p) { return p.generic_string(); }

// The listing of the archive, written by 7-Zip into a temporary file; false with a message when
// 7-Zip cannot list it.
bool ListArchive(const std::string& sevenZip, const fs::path& archive, std::string& listing,
                 std::string& error) {
  // The object must live until the listing has been read back, because its destructor deletes the
  // file.
  QTemporaryFile file;
  if (!file.open()) {
    error = "Nie można utworzyć pliku tymczasowego"_cp;
    return false;
  }
  QProcess p;
  p.setStandardOutputFile(file.fileName());
  p.setStandardErrorFile(QProcess::nullDevice());
  // -slt prints one "key = value" line per property, the form ParseSevenZipListing reads, and -ba
  // leaves out the headings around them. The names come as UTF-8, which is why UnpackArchive
  // converts them before showing one.
  p.start(QString::fromStdString(sevenZip),
          {"l", "-slt", "-ba", "-sccUTF-8", "-p", QString::fromStdString(Utf8Of(archive))});
  if (!p.waitForStarted()) {
    error = "Nie można uruchomić programu 7-Zip"_cp;
    return false;
  }
  p.closeWriteChannel();  // an encrypted archive asks for a password: it gets none
  if (!p.waitForFinished(kListTimeoutMs)) {
    p.kill();
    p.waitForFinished();
  }
  // A listing stopped by the time-out arrives here as well: a killed process does not count as a
  // normal exit, so it is reported like a damaged archive.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error = "Archiwum jest uszkodzone lub nie jest archiwum"_cp;
    return false;
  }
  if (!plat::ReadWholeFile(file.fileName().toStdString(), listing, nullptr, kMaxListing)) {
    error = "Spis archiwum jest zbyt duży"_cp;
    return false;
  }
  return true;
}

fs::path FreshStagingFolder(const fs::path& target, std::error_code& ec) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Lying inside the target keeps the staging folder on the same volume as a rule, which the
    // plain renames in MergeInto depend on.
    fs::path candidate = target / (".varnolet-unpack-" + std::to_string(rd()));
    // create_directory answers false without an error when the name is already there; then another
    // number is drawn. A real error ends the search at once.
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec) return {};
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

// Moves what `from` holds into `to`. An entry that `to` lacks (names compared without case) moves
// in one rename, a whole folder at once; a folder that exists is merged into, keeping its case; a
// file replaces the file of the same name.
bool MergeInto(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  std::map<std::string, fs::path, plat::NoCaseLess1250> existing;
  // The target's names are gathered before anything moves. Keyed without case, "Models" from the
  // archive finds "models" on disk even where the file system tells the two apart.
  for (auto it = fs::directory_iterator(to, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    existing.emplace(plat::PathTo1250(it->path().filename()), it->path().filename());
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    fs::path name = it->path().filename();
    auto match = existing.find(plat::PathTo1250(name));
    fs::path dest = to / (match == existing.end() ? name : match->second);
    bool folder = it->is_directory(ec);
    bool destFolder = match != existing.end() && fs::is_directory(dest, ec);
    // A file never replaces a folder, nor a folder a file. The merge stops here, and entries moved
    // earlier stay where they went.
    if (match != existing.end() && folder != destFolder) {
      error = (folder ? "Folder z archiwum zastąpiłby plik "_cp.data()
                      : "Plik z archiwum zastąpiłby folder "_cp.data()) +
              plat::PathTo1250(dest);
      return false;
    }
    if (destFolder) {
      // The emptied source folder stays behind in staging and goes when UnpackArchive cleans up.
      if (!MergeInto(it->path(), dest, error)) return false;
      continue;
    }
    fs::rename(it->path(), dest, ec);
    if (ec) {
      error = "Nie można zapisać "_cp.data() + plat::PathTo1250(dest) + ": " + ec.message();
      return false;
    }
  }
  if (ec) error = "Nie można odczytać folderu "_cp.data() + plat::PathTo1250(from);
  return !ec;
}

UnpackResult Fail(std::string error) {
  UnpackResult r;
  r.error = std::move(error);
  return r;
}

// Replaced as a whole by each unpacking, so a reference obtained from LastUnpackResult shows the
// newest outcome and not the one it was taken for.
UnpackResult lastResult;

}  // namespace

std::vector<ArchiveEntry> ParseSevenZipListing(std::string_view listing) {
  std::vector<ArchiveEntry> entries;
  // True from a "Path" line until the blank line that ends its block. Property lines outside a
  // block are ignored, so entries.back() is never taken from an empty list.
  bool open = false;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t end = listing.find('\n', pos);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first " = " divides the line, so a name may contain one itself: "Path = a = b" gives the
    // value "a = b".
    size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) {
      if (line.empty()) open = false;
      continue;
    }
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 3);
    if (key == "Path") {
      entries.push_back({std::string(value)});
      open = true;
      continue;
    }
    if (!open) continue;
    ArchiveEntry& e = entries.back();
    if (key == "Folder") {
      e.folder = value == "+";
    } else if (key == "Attributes") {
      // Windows letters ("D" folder), then a blank and the Unix mode when the archive keeps one.
      size_t blank = value.find(' ');
      std::string_view win = value.substr(0, blank);
      if (win.find('D') != std::string_view::npos) e.folder = true;
      if (blank != std::string_view::npos && blank + 1 < value.size()) {
        // In "A -rw-r--r--" the letter after the blank is '-', a plain file; 'd' is a folder and
        // 'l' a link. Another letter, such as that of a pipe or device, makes the entry special.
        char type = value[blank + 1];
        if (type == 'd') e.folder = true;
        if (type == 'l') e.link = true;
        if (type != 'd' && type != '-' && type != 'l') e.special = true;
      }
    } else if ((key == "Symbolic Link" || key == "Hard Link") && !value.empty()) {
      e.link = true;
    }
  }
  return entries;
}

std::string RefusedEntryReason(const ArchiveEntry& entry) {
  std::string p = entry.path;
  // With both separators made one, the tests below catch "..\x" as well as "../x". An empty answer
  // means the entry is accepted.
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return "pusta nazwa"_cp.data();
  if (p[0] == '/') return "ścieżka bezwzględna"_cp.data();
  if (p.size() >= 2 && p[1] == ':') return "nazwa dysku"_cp.data();
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    // Whole elements are compared: "a/../b" is refused, while "a..b" and "..a" are ordinary names.
    if (p.compare(start, slash - start, "..") == 0 && slash - start == 2)
      return "wyjście z folderu (..)"_cp.data();
    start = slash + 1;
  }
  if (entry.link) return "dowiązanie"_cp.data();
  if (entry.special) return "plik specjalny"_cp.data();
  return {};
}

UnpackResult UnpackArchive(const std::string& sevenZip, const fs::path& archive, const fs::path& target,
                           const std::string& mask, const SevenZipRunner& run) {
  if (sevenZip.empty()) return Fail(std::string("Nie posiadasz programu 7-Zip"_cp));
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec))
    return Fail("Brak pliku archiwum "_cp.data() + plat::PathTo1250(archive));
  // A mask is handed to 7-Zip as an argument: one that reads as a switch or a list file is refused.
  if (!mask.empty() && (mask[0] == '-' || mask[0] == '@'))
    return Fail("Niedozwolona nazwa pliku w archiwum: "_cp.data() + mask);

  std::string listing, error;
  // An absolute path cannot start with '-' or '@', so 7-Zip does not take the archive's name for a
  // switch or a list file.
  if (!ListArchive(sevenZip, fs::absolute(archive, ec), listing, error)) return Fail(error);
  std::vector<ArchiveEntry> entries = ParseSevenZipListing(listing);
  if (entries.empty()) return Fail(std::string("Archiwum jest puste"_cp));
  // One refused entry refuses the whole archive, at a point where neither the target nor the
  // staging folder has been made.
  for (const ArchiveEntry& e : entries)
    if (std::string why = RefusedEntryReason(e); !why.empty())
      return Fail("Archiwum zawiera niedozwolony wpis ("_cp.data() + why +
                  "): " + plat::Cp1250FromUtf8(e.path));

  fs::create_directories(target, ec);
  if (ec) return Fail("Nie można utworzyć folderu "_cp.data() + plat::PathTo1250(target));
  fs::path staging = FreshStagingFolder(target, ec);
  if (staging.empty())
    return Fail("Nie można utworzyć folderu roboczego w "_cp.data() + plat::PathTo1250(target));
  // Removes the staging folder on each way out from here on, after success too, when just emptied
  // folders are left in it. The error code form keeps the destructor from throwing.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(dir, e);
    }
  } cleanup{staging};

  // "x" restores the archive's folders, "e" drops them: with the mask "a\b.txt" the file arrives
  // as plain "b.txt".
  std::vector<std::string> args{mask.empty() ? "x" : "e", Utf8Of(fs::absolute(archive, ec))};
  if (!mask.empty()) {
    std::string m = plat::Utf8FromCp1250(mask);
    std::replace(m.begin(), m.end(), '\\', '/');  // the system's texts separate folders with a backslash
    args.push_back(m);
  }
  // -y answers questions with yes and the bare -p gives an empty password, so the run does not
  // stop to wait for input.
  args.insert(args.end(), {"-o" + Utf8Of(staging), "-y", "-p", "-bd"});
  plat::ProcessResult pr = run(sevenZip, args);
  if (!pr.Ok())
    return Fail(pr.error.empty() ? "7-Zip zakończył pracę z błędem "_cp.data() + std::to_string(pr.exitCode)
                                 : pr.error);

  // What 7-Zip wrote is checked again before anything reaches the target.
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(staging, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // symlink_status looks at the entry itself; following a link would make it pass for the file
    // or folder it points to.
    fs::file_status st = it->symlink_status(ec);
    if (fs::is_regular_file(st)) {
      ++files;
    } else if (!fs::is_directory(st)) {
      return Fail("Archiwum zawiera niedozwolony wpis: "_cp.data() +
                  plat::PathTo1250(it->path().lexically_relative(staging)));
    }
  }
  if (ec) return Fail("Nie można odczytać folderu roboczego"_cp.data());

  UnpackResult result;
  if (!MergeInto(staging, target, error)) return Fail(error);
  result.files = files;
  result.ok = true;
  return result;
}

bool UnpackWith7Zip(const std::string& archive, const std::string& targetFolder,
                    const std::string& fileMask) {
  // No archive counts as done, and the stored result stays that of the previous run.
  if (archive.empty()) return true;
  const plat::RootPath& root = plat::Root();
  fs::path target = targetFolder.empty() ? fs::current_path() : root.ResolveUser(targetFolder);
  SevenZipRunner run = [](const std::string& program, const std::vector<std::string>& args) {
    // Chosen by the kind of application object at the moment of the run. Without any application
    // the cast yields null, and the plain runner is used.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? RunAndWaitCommand(program, args)
                                                                        : plat::RunProgram(program, args);
  };
  lastResult = UnpackArchive(Find7Zip(), root.ResolveUser(archive), target, fileMask, run);
  if (!lastResult.ok) plat::ShowMessage(lastResult.error, "7-Zip", plat::AskIcon::Error);
  return lastResult.ok;
}

const UnpackResult& LastUnpackResult() { return lastResult; }
