#pragma once
// The catalogue of the archives in the user's package folders, "download\install\PACKS.DBF": an
// archive named by a script is found by its length and CRC-32 whatever its name and folder. The
// table is a cache: the records are also held in memory, in the order of date and length in which
// they are searched, so a damaged or read-only table only costs the file, never the search.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DBFile;

class ArchiveCatalogue {
 public:
  static constexpr const char* kTable = "download\\install\\PACKS.DBF";
  static constexpr const char* kFields = "C22CODE,D8DATE,N10LEN,C8CRC,N2DIR,C128PATH";

  ArchiveCatalogue();
  ~ArchiveCatalogue();

  // At the installer window's creation: the table is created when missing, then closed.
  void Prepare();
  // Empties the catalogue and fills it from the folders (names as the user keeps them in [DIRS];
  // a folder that does not exist is skipped).
  void Rebuild(const std::vector<std::string>& folders);
  // The path of a catalogued archive of that length and CRC; each CRC is computed at most once
  // per rebuild. Empty when none matches.
  std::string Find(int64_t length, uint32_t crc);
  // A downloaded archive, recorded with its checked length and CRC.
  void Add(const std::string& path, int64_t length, uint32_t crc, double date);

  bool IsOpen() const;
  size_t Count() const { return records_.size(); }
  // CRCs computed since the last rebuild (for tests and the benchmark).
  int CrcComputed() const { return crcComputed_; }
  // Whether a name is of a catalogued type: .EXE, .RAR, .ZIP, .7Z, .WAV.
  static bool CataloguedName(const std::string& name);

 private:
  struct Record {
    int32_t number = 0;  // in the table; 0 when it could not be written
    double date = 0;
    int64_t length = 0;
    bool crcKnown = false;
    uint32_t crc = 0;
    std::string path;
    double day = 0;    // the whole days of the date, the first key of the order
    std::string disk;  // where the rebuild found it (a disk path); empty for an added one
  };
  bool OpenTable();
  void WriteRecord(const Record& r);

  std::unique_ptr<DBFile> db_;
  std::vector<Record> records_;  // in the order of date, then length
  std::vector<int64_t> lengths_;  // records_[i].length, searched apart
  int crcComputed_ = 0;
};

// The package folders: the key names of VARNOLET.INI [DIRS], or "download" when it has none.
std::vector<std::string> PackageFolderNames();
