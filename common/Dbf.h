#pragma once
// DBFile: a dBase III table with a one-record buffer, typed field access and a companion index
// table ("<name>.YDX", see DbfIndex.h). Names and texts are Windows-1250 bytes; file names go
// through the root resolver as the user's own names (relative to the working folder, or absolute).
//
// Every read and write of the file is checked. A failure leaves a reason in LastError() and the
// operation answers false (or, for Go/Skip, leaves Failed() set); nothing is announced as
// written that did not reach the file. A file whose header, descriptors or record length
// disagree with its size is refused on open.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/LargeBlock.h"

class Conversion;

// The two ways a table is opened.
enum DBOpenMode : int {
  dbReadWrite = 0,  // read and write, the file held exclusively (every table that is changed)
  dbReadShared = 1  // read only, others may still read (tables only looked up, and templates)
};

// One record number attached to a sort key while an index column is built.
struct DBRecord {
  int32_t Number = 0;
};

class DBFile {
 public:
  DBFile();
  ~DBFile();
  DBFile(const DBFile&) = delete;
  DBFile& operator=(const DBFile&) = delete;

  // Writes a new empty table from a field list such as "C22CODE,D8DATE,N10.2LEN"; an
  // existing file of that name is replaced only when the whole table was written. The object is
  // closed afterwards.
  bool Create(std::string_view name, std::string_view fieldList);
  // Opens a table; a missing file is first created empty from the template's structure.
  bool Open(std::string_view name, int mode, std::string_view templ = {});
  // The same with byte maps applied to every record byte but the deletion flag.
  bool OpenConverted(std::string_view name, int mode, std::string_view templ, const Conversion* write,
                     const Conversion* read);
  // Writes back a pending change and releases the table and its index; false when a write failed.
  bool Close();
  // Writes back the current record when it was changed.
  bool Flush();
  bool IsOpen() const { return mode_ != -1; }
  int32_t RecordCount() const { return count_; }
  // Writes an empty table with this table's header and fields.
  bool CopyStructure(std::string_view name);
  // Cuts the table to n records (nothing when n is not below the count and n is not 0); a
  // pending change of the current record is dropped.
  bool Truncate(int32_t n);
  // Appends n blank records; the last becomes current. An open index gets n blank rows and
  // turns stale.
  bool Append(int32_t n);
  // Makes record n current (0 below the first, count + 1 past the last) and answers the number.
  int32_t Go(int32_t n);
  int32_t Skip(int32_t n);
  bool Eof() const { return count_ <= 0 || current_ > count_; }
  int32_t RecNo() const { return current_; }

  // Fields, by position from 0 or by exact (case-sensitive) name. Out of range reads "", 0, false
  // and writes nothing.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  int FieldIndex(std::string_view name) const;
  std::string FieldName(int pos) const;
  char FieldType(int pos) const;
  int FieldDecimals(int pos) const;
  // The position, or -1 when it is out of range or the descriptors asked to be written were not.
  int SetFieldName(int pos, std::string_view name, bool write);
  int FieldLength(int pos) const;
  int FieldLengthByName(std::string_view name) const { return FieldLength(FieldIndex(name)); }

  std::string GetRaw(int pos) const;
  std::string GetString(int pos) const;
  std::string GetString(std::string_view name) const { return GetString(FieldIndex(name)); }
  void SetString(int pos, std::string_view text);
  void SetString(std::string_view name, std::string_view text) { SetString(FieldIndex(name), text); }
  void SetStringRight(int pos, std::string_view text);
  bool GetBool(int pos) const;
  bool GetBool(std::string_view name) const { return GetBool(FieldIndex(name)); }
  void SetBool(int pos, bool value);
  void SetBool(std::string_view name, bool value) { SetBool(FieldIndex(name), value); }
  int64_t GetInteger(int pos) const;
  int64_t GetInteger(std::string_view name) const { return GetInteger(FieldIndex(name)); }
  // False when the number does not fit the field: the field then holds the dBase overflow
  // mark ('*' over its whole length) rather than a different number.
  bool SetInteger(int pos, int64_t value);
  bool SetInteger(std::string_view name, int64_t value) { return SetInteger(FieldIndex(name), value); }
  double GetFloat(int pos) const;
  double GetFloat(std::string_view name) const { return GetFloat(FieldIndex(name)); }
  // decimals < 0: the field's own. Overflow as SetInteger.
  bool SetFloat(int pos, double value, int decimals = -1);
  bool SetFloat(std::string_view name, double value, int decimals = -1) {
    return SetFloat(FieldIndex(name), value, decimals);
  }
  void SetDate(int pos, double dateTime);
  void SetDate(std::string_view name, double dateTime) { SetDate(FieldIndex(name), dateTime); }

  // Companion index table (DbfIndex.cpp).
  std::string IndexFileName() const;
  int CreateIndex(std::string_view fields);
  bool UseIndex(bool open) { return SetIndex(open, {}); }
  bool SetIndex(bool open, std::string_view fields);
  bool Reindex();
  bool ReindexField(std::string_view name);
  bool IndexReady() const;
  bool IndexHasField(std::string_view name) const;
  bool Locate(std::string_view name, std::string_view value);
  bool LocateFirst(std::string_view name, std::string_view value);
  int64_t GetIndexNumber(int pos) const;
  void SetIndexNumber(int pos, int64_t number);
  DBFile* IndexTable() const { return index_.get(); }

  // The reason of the last failure ("" when none); Failed() stays set until the next open. A
  // failure is told by the call that met it: later calls work as on a fresh open.
  const std::string& LastError() const { return error_; }
  bool Failed() const { return failed_; }
  // True when the file ends inside its last record (an append cut off): the table was opened
  // with its whole records, and LastError() says so.
  bool LastRecordCut() const { return lastRecordCut_; }

  // Header image.
  uint8_t Version() const { return version_; }
  uint16_t HeaderLength() const { return headerLength_; }
  uint16_t RecordLength() const { return recordLength_; }

 private:
  struct Field {
    char name[11] = {};
    char type = 'C';
    uint32_t offset = 0;  // within the record, the deletion flag being byte 0
    uint16_t length = 0;
    uint8_t decimals = 0;
    uint8_t rest[14] = {};  // descriptor bytes 18-31 as the file holds them
  };

  // A file's size and times, by which a change from outside is noticed.
  struct Stamp {
    int64_t size = -1, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Stamp&) const = default;
  };

  bool Fail(std::string_view message);
  bool ValidPos(int pos) const { return pos >= 0 && pos < FieldCount(); }
  void StoreField(int pos, std::string_view bytes, bool right);
  bool StoreOverflow(int pos);
  bool ReadRecord(int32_t n);
  bool WriteRecord(int32_t n);
  bool WriteBack();
  bool WriteHeader(bool date, bool descriptors, bool end);
  std::string HeaderImage(bool date, int32_t count) const;
  bool ReadAt(uint64_t offset, void* data, size_t size);
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  bool CutAt(uint64_t size);
  uint64_t RecordOffset(int32_t n) const {
    return headerLength_ + static_cast<uint64_t>(n - 1) * recordLength_;
  }
  // Bulk access for index builds: count records from first, raw (untranslated for the index).
  bool ReadRecords(int32_t first, int32_t count, std::string& out);
  bool WriteRecords(int32_t first, std::string_view data);
  int32_t IndexRecordAt(int column, int32_t row);
  bool HoldImage();
  void DropImage();
  bool ImageCurrent(bool compareNow = false);
  bool TakeStamp();
  bool GatherRowKeys(int keyPos, int column);
  bool ReadStamp(Stamp& out) const;
  std::string_view CurrentText(int pos) const;
  bool LocateIn(std::string_view name, std::string_view value, bool first);
  void DropIndex();
  bool FitIndexRows();
  bool NameColumns(const std::vector<std::string>& names);

  int fd_ = -1;
  std::string name_;
  int mode_ = -1;
  uint8_t version_ = 3, year_ = 0, month_ = 1, day_ = 1;
  int32_t count_ = 0;
  uint16_t headerLength_ = 0, recordLength_ = 0;
  uint8_t reserved_[20] = {};  // header bytes 12-31 as read
  std::vector<Field> fields_;
  int32_t current_ = 0;
  std::string buffer_;
  bool dirty_ = false;
  uint64_t fileSize_ = 0;
  bool written_ = false;

  std::unique_ptr<DBFile> index_;
  bool indexStale_ = false;
  int lastKeyPos_ = -1, lastColumn_ = -1;
  std::string lastSearch_;

  // The record area held in memory for repeated lookups (DbfIndex.cpp): the file's bytes from
  // the first record on, kept equal to the file by every write through this object, and let go
  // as soon as the file's size or times show a change from outside. Reads are served from it.
  static constexpr size_t kMaxImageBytes = size_t(256) << 20;
  largeblock::Ptr image_;
  size_t imageBytes_ = 0;
  Stamp stamp_;
  int64_t stampTick_ = -1;  // the coarse clock's tick when the stamp was last compared
  int lookupsWithoutImage_ = 0;
  // Counts every write and every image taken or let go: what was gathered from the images stays
  // good while the counts of both tables stand.
  uint64_t changes_ = 0;
  // After a run of lookups with no change in between, the keys of one index column in index
  // order (as collation weights), so that a probe reads one place in memory rather than a row and
  // then its record.
  largeblock::Ptr rowKeys_;
  size_t rowSamples_ = 0;
  int rowKeysField_ = -1, rowKeysColumn_ = -1;
  std::pair<uint64_t, uint64_t> rowKeysMark_{}, lastLookupMark_{};
  int64_t quietLookups_ = 0;
  // The current record as it was read or last written: a write-back that would change nothing
  // in it is not made.
  std::string clean_;
  int32_t cleanRecord_ = 0;

  const Conversion* writeMap_ = nullptr;
  const Conversion* readMap_ = nullptr;

  std::string error_;
  bool failed_ = false;
  bool lastRecordCut_ = false;
};
