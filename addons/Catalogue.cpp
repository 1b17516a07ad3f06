#include "addons/Catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/Crc.h"
#include "common/Dbf.h"
#include "common/Files.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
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

bool ArchiveCatalogue::CataloguedName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = plat::UpperCase1250(name.substr(dot));
  if (ext.size() > 4) return false;
  return ext == ".EXE" || ext == ".RAR" || ext == ".ZIP" || ext == ".7Z" || ext == ".WAV";
}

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
      std::string name = plat::PathTo1250(fs::path(entry->d_name));
      if (name.empty() || name[0] == '.' || !CataloguedName(name)) continue;
      // One look at the file gives its kind, length and time.
      struct stat st;
      if (::fstatat(::dirfd(listing), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      Record r;
      r.length = static_cast<int64_t>(st.st_size);
      r.date = FileDateTimeFromUnix(st.st_mtime);
      r.path = folder + "\\" + name;
      r.day = std::floor(r.date);
      r.disk = dir.native() + '/' + entry->d_name;
      records_.push_back(std::move(r));
    }
    ::closedir(listing);
  }
  std::stable_sort(records_.begin(), records_.end(), [](const Record& a, const Record& b) {
    return a.day != b.day ? a.day < b.day : a.length < b.length;
  });
  if (db_->IsOpen() && !records_.empty() && db_->Append(static_cast<int32_t>(records_.size()))) {
    for (size_t i = 0; i < records_.size(); ++i) {
      records_[i].number = static_cast<int32_t>(i + 1);
      WriteRecord(records_[i]);
    }
  }
}

std::string ArchiveCatalogue::Find(int64_t length, uint32_t crc) {
  for (Record& r : records_) {
    if (r.length != length) continue;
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
