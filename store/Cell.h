#pragma once
// The km-square cell map: 1000 x 1000 squares of the coordinate plane, each assigned to a cell of
// a three-letter code, with names and extents of the cells; read and written as ".DEF" files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class CellFile {
 public:
  static constexpr int kSide = 1000;
  static constexpr int kIds = 16384;
  static constexpr size_t kGridBytes = size_t(kSide) * kSide * 2;  // 2,000,000
  static constexpr size_t kIdTableBytes = size_t(kIds) * 8;        // 131,072
  // Larger files are no cell maps (the names reachable by 16-bit offsets need 64 KiB).
  static constexpr size_t kMaxFileBytes = kGridBytes + kIdTableBytes + (size_t(1) << 24);

  // One cell: centre square, name offset in the pool (0: none), size in squares (255: more).
  struct IdEntry {
    uint16_t centreColumn = 0, centreRow = 0, nameOffset = 0;
    uint8_t width = 0, height = 0;
  };

  CellFile();

  // Reads a ".DEF" file (a name below the root or an absolute path). The name is remembered
  // even when reading fails; the map then keeps what it had. False with a reason on failure.
  bool LoadFromFile(const std::string& name, std::string* error = nullptr);
  // Writes the whole map, replacing the file at once; false with a reason on failure.
  bool SaveToFile(const std::string& name, std::string* error = nullptr);
  // Rewrites one square of an existing file, then the id table and the names after it. An empty
  // name means the one remembered. False when there is no name, no file, or a write failed.
  bool SaveCell(const std::string& name, int column, int row, std::string* error = nullptr);

  // Squares outside 0..999 answer 0 ("AAA") and are not changed.
  uint16_t ValueAt(int column, int row) const;
  int IdAt(int column, int row) const { return ValueAt(column, row) >> 2; }
  std::string CodeAt(int column, int row) const;
  void SetIdAt(int column, int row, int id);
  // The square's whole word, flag bits included; squares outside 0..999 are not changed.
  void SetValueAt(int column, int row, uint16_t value);
  void SetCodeAt(int column, int row, std::string_view code) { SetIdAt(column, row, IdFromCode(code)); }
  // Square = value with its old flag bits; extents renewed; the square saved when a file is
  // remembered. False when that save failed.
  bool SetCellAndSave(int column, int row, uint16_t value);
  void ClearId(int id);
  void ClearCode(std::string_view code) { ClearId(IdFromCode(code)); }

  std::string NameOfId(int id) const;
  // False for an id outside 0..16383, or when the names outgrow 16-bit offsets even compacted.
  bool SetNameOfId(int id, std::string_view name);
  bool SetNameOfCode(std::string_view code, std::string_view name) {
    return SetNameOfId(IdFromCode(code), name);
  }
  // The id of a code: padded with 'A', characters outside 'A'..'Z' count as 'A' ('+' second as
  // 'Q'), a first 'Z' as 'X'.
  static int IdFromCode(std::string_view code);

  void UpdateExtents();
  // How giving the square a value fits its cell: -1 not allowed (border, or already there),
  // 0 fine, 1 corner contact of a one-square cell, 2 single contact, 3 detached, 4 big cell.
  int CheckAssign(int column, int row, uint16_t value) const;

  const IdEntry& Entry(int id) const { return ids_[size_t(id)]; }
  const std::string& FileName() const { return fileName_; }
  bool Loaded() const { return loaded_; }
  size_t PoolSize() const { return pool_.size(); }

 private:
  bool Compact();
  std::string Bytes() const;

  std::vector<uint16_t> grid_;
  std::vector<IdEntry> ids_;
  std::vector<char> pool_;
  std::string fileName_;
  bool loaded_ = false;
};

// The three letters of an id ("AAA" .. "YGD", a first 'X' written 'Z'); "AAA" outside the ids.
std::string CellCodeFromId(int id);
// The cell value of a code (id << 2 | 1), or 0 for texts of at most one character and for codes
// beyond the last id.
uint16_t CellValueFromCode(std::string_view code);

// The one cell map of the process; none until its first user creates it.
extern CellFile* CurrentCellFile;

}  // namespace store
