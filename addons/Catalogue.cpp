#include "addons/Catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/Crc.h"
#include "common/Dbf.h"
#include "common/Files.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

namespace {

std::string Hex8(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace

ArchiveCatalogue::ArchiveCatalogue() : db_(std::make_unique<DBFile>()) {}
ArchiveCatalogue::~ArchiveCatalogue() { db_->Close(); }

bool ArchiveCatalogue::IsOpen() const { return db_->IsOpen(); }

namespace {

// The catalogued extensions are plain letters and digits: the other characters of code page
// 1250 never fold to one of them, so the test folds only ASCII letters, in place.
bool CataloguedExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot > 4) return false;
  char ext[4] = {};
  for (size_t i = dot; i < name.size(); ++i) {
    const char c = name[i];
    ext[i - dot] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  const std::string_view e(ext, name.size() - dot);
  return e == ".EXE" || e == ".RAR" || e == ".ZIP" || e == ".7Z" || e == ".WAV";
}

bool Ascii(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool ArchiveCatalogue::CataloguedName(const std::string& name) { return CataloguedExtension(name); }

void ArchiveCatalogue::Prepare() {
  if (!plat::Root().Exists(kTable)) db_->Create(kTable, kFields);
  db_->Close();
}

bool ArchiveCatalogue::OpenTable() {
  if (db_->IsOpen()) return true;
  if (db_->Open(kTable, dbReadWrite)) return true;
  // The table only caches what the folders hold: a damaged one is made anew.
  if (db_->Create(kTable, kFields) && db_->Open(kTable, dbReadWrite)) return true;
  return false;
}

void ArchiveCatalogue::WriteRecord(const Record& r) {
  if (!db_->IsOpen() || r.number <= 0) return;
  db_->Go(r.number);
  db_->SetDate("DATE", r.date);
  db_->SetInteger("LEN", r.length);
  db_->SetString("CRC", r.crcKnown ? Hex8(r.crc) : "");
  db_->SetString("PATH", r.path);
  db_->Flush();
}

void ArchiveCatalogue::Rebuild(const std::vector<std::string>& folders) {
  records_.clear();
  lengths_.clear();
  crcComputed_ = 0;
  if (OpenTable() && !db_->Truncate(0)) db_->Close();
  const plat::RootPath& root = plat::Root();
  for (const std::string& folder : folders) {
    std::error_code ec;
    fs::path dir = root.ResolveUser(folder);
    if (!fs::is_directory(dir, ec)) continue;
    // Read with the folder held open: each file is looked at by its name in the folder, not by
    // its path walked from the top again.
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) continue;
    while (const dirent* entry = ::readdir(listing)) {
      // A name in ASCII reads the same in code page 1250: it is tested as it stands, and copied
      // only when catalogued.
      const std::string_view onDisk(entry->d_name);
      std::string name;
      if (Ascii(onDisk)) {
        if (onDisk.empty() || onDisk[0] == '.' || !CataloguedExtension(onDisk)) continue;
        name.assign(onDisk);
      } else {
        name = plat::PathTo1250(fs::path(entry->d_name));
        if (name.empty() || name[0] == '.' || !CataloguedExtension(name)) continue;
      }
      // One look at the file gives its kind, length and time.
      struct stat st;
      if (::fstatat(::dirfd(listing), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      Record r;
      r.length = static_cast<int64_t>(st.st_size);
      r.date = FileDateTimeFromUnix(st.st_mtime);
      r.day = std::floor(r.date);
      // Each path made at its full size at once.
      r.path.reserve(folder.size() + 1 + name.size());
      r.path.append(folder).append(1, '\\').append(name);
      r.disk.reserve(dir.native().size() + 1 + onDisk.size());
      r.disk.append(dir.native()).append(1, '/').append(onDisk);
      records_.push_back(std::move(r));
    }
    ::closedir(listing);
  }
  // Ordered by their keys alone, each record then moved once to its place.
  struct Key {
    double day;
    int64_t length;
    size_t at;
  };
  std::vector<Key> keys(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) keys[i] = {records_[i].day, records_[i].length, i};
  // The place found breaks ties: the order of equal keys stays the order found.
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.day != b.day ? a.day < b.day : a.length != b.length ? a.length < b.length : a.at < b.at;
  });
  std::vector<Record> ordered;
  ordered.reserve(records_.size());
  for (const Key& k : keys) ordered.push_back(std::move(records_[k.at]));
  records_ = std::move(ordered);
  lengths_.clear();
  for (const Record& r : records_) lengths_.push_back(r.length);
  if (db_->IsOpen() && !records_.empty() && db_->Append(static_cast<int32_t>(records_.size()))) {
    for (size_t i = 0; i < records_.size(); ++i) {
      records_[i].number = static_cast<int32_t>(i + 1);
      WriteRecord(records_[i]);
    }
  }
}

std::string ArchiveCatalogue::Find(int64_t length, uint32_t crc) {
  // The lengths are searched in their own array; a record is looked at only when its length matches.
  for (size_t i = 0; i < lengths_.size(); ++i) {
    if (lengths_[i] != length) continue;
    Record& r = records_[i];
    if (!r.crcKnown) {
      uint32_t value = 0;
      FileCrc32(r.disk.empty() ? plat::Root().ResolveUser(r.path) : fs::path(r.disk), value);
      ++crcComputed_;
      r.crcKnown = true;
      r.crc = value;
      WriteRecord(r);
    }
    if (r.crc == crc) return r.path;
  }
  return {};
}

void ArchiveCatalogue::Add(const std::string& path, int64_t length, uint32_t crc, double date) {
  Record r;
  r.length = length;
  r.crc = crc;
  r.crcKnown = true;
  r.date = date;
  r.day = std::floor(date);
  r.path = path;
  if (OpenTable() && db_->Append(1)) r.number = db_->RecordCount();
  WriteRecord(r);
  lengths_.push_back(r.length);
  records_.push_back(std::move(r));
}

std::vector<std::string> PackageFolderNames() {
  std::vector<std::string> folders;
  if (ProgramIni) folders = ProgramIni->ReadSection("DIRS");
  folders.erase(
      std::remove_if(folders.begin(), folders.end(), [](const std::string& f) { return f.empty(); }),
      folders.end());
  if (folders.empty()) folders.push_back("download");
  return folders;
}
