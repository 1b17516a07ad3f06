/*
 * Keeps a grid of cell assignments with the cells' names and extents, and moves it to and from a
 * binary file. Each grid word holds a cell id above two flag bits; the id indexes a table whose
 * entries point into a pool of zero-terminated names. Bytes lays out grid, table and pool in the
 * order LoadFromFile reads them, for both ways of saving. CheckAssign relies on the sizes that
 * UpdateExtents derives from the grid, so renew them after SetIdAt, SetValueAt or ClearId;
 * SetCellAndSave does so itself.
 */
#include "store/Cell.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/ErrorText.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"

namespace store {

CellFile* CurrentCellFile = nullptr;

namespace {

bool InSquares(int c, int r) { return c >= 0 && c < CellFile::kSide && r >= 0 && r < CellFile::kSide; }
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}
// Plain char may be signed, so each byte passes through uint8_t; otherwise a low byte of 0x80 or
// more would fill the high half with ones.
uint16_t U16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
void PutU16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

}  // namespace

CellFile::CellFile() : grid_(size_t(kSide) * kSide), ids_(kIds) {}

bool CellFile::LoadFromFile(const std::string& name, std::string* error) {
  fileName_ = name;
  std::string bytes, why;
  std::filesystem::path file = plat::Root().ResolveUser(name);
  if (!plat::ReadWholeFile(file, bytes, &why, kMaxFileBytes))
    return Fail(error, std::string("Nie można wczytać mapy komórek "_cp) + name + ": " + why);
  if (bytes.size() < kGridBytes)
    return Fail(error, std::string("Mapa komórek "_cp) + name + std::string(" jest niepełna"_cp));
  for (size_t i = 0; i < grid_.size(); ++i) grid_[i] = U16(bytes.data() + 2 * i);
  std::fill(ids_.begin(), ids_.end(), IdEntry{});
  pool_.assign(1, '\0');
  // The table is read only when at least one name byte follows it. A shorter file still loads,
  // with blank entries, so the sizes stay 0 until UpdateExtents runs.
  if (bytes.size() > kGridBytes + kIdTableBytes) {
    for (size_t i = 0; i < ids_.size(); ++i) {
      const char* p = bytes.data() + kGridBytes + 8 * i;
      ids_[i] = IdEntry{U16(p), U16(p + 2), U16(p + 4), uint8_t(p[6]), uint8_t(p[7])};
    }
    pool_.assign(bytes.begin() + long(kGridBytes + kIdTableBytes), bytes.end());
  }
  loaded_ = true;
  return true;
}

std::string CellFile::Bytes() const {
  std::string out;
  out.reserve(kGridBytes + kIdTableBytes + pool_.size());
  for (uint16_t v : grid_) PutU16(out, v);
  for (const IdEntry& e : ids_) {
    PutU16(out, e.centreColumn), PutU16(out, e.centreRow), PutU16(out, e.nameOffset);
    out += char(e.width), out += char(e.height);
  }
  out.append(pool_.begin(), pool_.end());
  return out;
}

bool CellFile::SaveToFile(const std::string& name, std::string* error) {
  return plat::WriteFileAtomic(plat::Root().ResolveUser(name), Bytes(), error);
}

// The square's value comes from the grid in memory, so it must be set before the call.
bool CellFile::SaveCell(const std::string& name, int column, int row, std::string* error) {
  const std::string& use = name.empty() ? fileName_ : name;
  if (use.empty()) return Fail(error, std::string("Brak nazwy pliku mapy komórek"_cp));
  if (!InSquares(column, row)) return Fail(error, std::string("Kwadrat poza mapą komórek"_cp));
  std::filesystem::path file = plat::Root().ResolveUser(use);
  // In place: the other squares of the file are kept as they are on disk. Opened through the
  // check, so a link leading out of the root is refused.
  std::error_code ec;
  int fd = plat::OpenForWriting(file, plat::OpenFor::kUpdate, ec);
  if (fd < 0)
    return Fail(error, std::string("Nie można otworzyć pliku "_cp) + use + ": " + plat::CheckedErrorText(ec));
  std::string all = Bytes();
  auto put = [&](size_t at, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd, all.data() + at + done, size - done, off_t(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  };
  // Column 3 of row 2 lies at byte (2 * 1000 + 3) * 2 = 4006, in the file as in Bytes().
  size_t square = (size_t(row) * kSide + size_t(column)) * 2;
  // Without the cut to the new size, a pool that became shorter would leave old name bytes at the
  // end of the file.
  bool ok = put(square, 2) && put(kGridBytes, all.size() - kGridBytes) &&
            ::ftruncate(fd, off_t(all.size())) == 0 && ::fsync(fd) == 0;
  // Kept now because close may replace errno.
  int err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (!ok)
    return Fail(error, std::string("Nie można zapisać pliku "_cp) + use + ": " + plat::SystemErrorText(err));
  return true;
}

uint16_t CellFile::ValueAt(int c, int r) const { return InSquares(c, r) ? grid_[size_t(r) * kSide + c] : 0; }

std::string CellFile::CodeAt(int c, int r) const { return CellCodeFromId(IdAt(c, r)); }

void CellFile::SetIdAt(int c, int r, int id) {
  if (!InSquares(c, r) || id < 0 || id >= kIds) return;
  uint16_t& v = grid_[size_t(r) * kSide + c];
  v = uint16_t(id << 2 | (v & 3));
}

void CellFile::SetValueAt(int c, int r, uint16_t value) {
  if (InSquares(c, r)) grid_[size_t(r) * kSide + c] = value;
}

bool CellFile::SetCellAndSave(int c, int r, uint16_t value) {
  if (!InSquares(c, r)) return false;
  uint16_t& v = grid_[size_t(r) * kSide + c];
  // Flag bits in value join the old ones and clear none: 21 over a word with flag bits 2 gives 23.
  v = uint16_t(value | (v & 3));
  // The save below also writes the id table, so the extents must be current by then.
  UpdateExtents();
  return fileName_.empty() || SaveCell(fileName_, c, r);
}

void CellFile::ClearId(int id) {
  if (id < 0 || id >= kIds) return;
  for (uint16_t& v : grid_)
    if ((v >> 2) == id) v = 0;
}

std::string CellFile::NameOfId(int id) const {
  if (id < 0 || id >= kIds) return {};
  size_t at = ids_[size_t(id)].nameOffset;
  if (at == 0 || at >= pool_.size()) return {};
  // A pool read from a file may lack its last zero: the name ends with the pool.
  const char* p = pool_.data() + at;
  return std::string(p, strnlen(p, pool_.size() - at));
}

// Copies the names still reached from the table in id order and swaps the new pool in last, so a
// false answer changes nothing. "Ab" for id 1 and "C" for id 2 get offsets 1 and 4.
bool CellFile::Compact() {
  std::vector<char> pool(1, '\0');
  std::vector<uint16_t> offsets(kIds, 0);
  for (int id = 0; id < kIds; ++id) {
    std::string name = NameOfId(id);
    if (name.empty()) continue;
    if (pool.size() > 0xFFFF) return false;
    offsets[size_t(id)] = uint16_t(pool.size());
    pool.insert(pool.end(), name.begin(), name.end());
    pool.push_back('\0');
  }
  pool_ = std::move(pool);
  for (int id = 0; id < kIds; ++id) ids_[size_t(id)].nameOffset = offsets[size_t(id)];
  return true;
}

bool CellFile::SetNameOfId(int id, std::string_view name) {
  if (id < 0 || id >= kIds) return false;
  // Offset 0 means "no name": the pool always starts with a zero byte.
  if (pool_.empty()) pool_.push_back('\0');
  IdEntry& e = ids_[size_t(id)];
  // A name no longer than the old one reuses its room. The last test keeps the closing zero inside
  // a pool that ends without one.
  if (e.nameOffset != 0 && NameOfId(id).size() >= name.size() && e.nameOffset + name.size() < pool_.size()) {
    std::copy(name.begin(), name.end(), pool_.begin() + e.nameOffset);
    pool_[e.nameOffset + name.size()] = '\0';
    return true;
  }
  // Names start at 16-bit offsets: past them the dead names are dropped first.
  if (pool_.size() > 0xFFFF) {
    std::vector<char> keep = pool_;
    uint16_t old = e.nameOffset;
    // Unlinked first, so that Compact does not carry over the name being replaced.
    e.nameOffset = 0;
    if (!Compact() || pool_.size() > 0xFFFF) {
      pool_ = std::move(keep);
      e.nameOffset = old;
      return false;
    }
  }
  e.nameOffset = uint16_t(pool_.size());
  pool_.insert(pool_.end(), name.begin(), name.end());
  pool_.push_back('\0');
  return true;
}

// "BCD" gives (1 * 26 + 2) * 26 + 3 = 731. Small letters are not folded but count as 'A'. From
// "YGE" on the result is 16384 or more, which SetIdAt, ClearId and SetNameOfId refuse.
int CellFile::IdFromCode(std::string_view code) {
  std::string s(code);
  s += "AAA";
  int v[3];
  for (int i = 0; i < 3; ++i) {
    int d = s[size_t(i)] - 'A';
    if (i == 1 && s[1] == '+') d = 'Q' - 'A';
    v[i] = d < 0 || d > 25 ? 0 : d;
  }
  if (v[0] == 25) v[0] = 23;
  return (v[0] * 26 + v[1]) * 26 + v[2];
}

std::string CellCodeFromId(int id) {
  if (id < 0 || id >= CellFile::kIds) id = 0;
  // Ids stop below 25 * 676, so the first letter gets no further than 'Y' and 'Z' is free to stand
  // for 'X'; IdFromCode turns it back.
  char first = char('A' + id / 676);
  return {first == 'X' ? 'Z' : first, char('A' + (id / 26) % 26), char('A' + id % 26)};
}

uint16_t CellValueFromCode(std::string_view code) {
  if (code.size() <= 1) return 0;
  std::string s(code.substr(0, 3));
  // Filled up with 'Q', not with 'A' as in IdFromCode, and small letters are folded below: "bc"
  // becomes "BCQ", id 676 + 52 + 16 = 744, value 2977.
  if (s.size() == 2) s += 'Q';
  int v[3];
  for (int i = 0; i < 3; ++i) {
    char ch = s[size_t(i)];
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    v[i] = ch >= 'A' && ch <= 'Z' ? ch - 'A' : 'Q' - 'A';
  }
  if (v[0] == 25) v[0] = 23;
  int id = v[0] * 676 + v[1] * 26 + v[2];
  // Codes past "YGD" would wrap into another cell's value.
  if (id >= CellFile::kIds) return 0;
  return uint16_t(id << 2 | 1);
}

void CellFile::UpdateExtents() {
  struct Box {
    int minC = kSide, maxC = -1, minR = kSide, maxR = -1;
  };
  std::vector<Box> boxes(kIds);
  for (int r = 0; r < kSide; ++r) {
    const uint16_t* row = grid_.data() + size_t(r) * kSide;
    for (int c = 0; c < kSide; ++c) {
      Box& b = boxes[row[c] >> 2];
      b.minC = std::min(b.minC, c), b.maxC = std::max(b.maxC, c);
      b.minR = std::min(b.minR, r), b.maxR = std::max(b.maxR, r);
    }
  }
  // Id 0 is left out, so its entry keeps what it had.
  for (int id = 1; id < kIds; ++id) {
    const Box& b = boxes[size_t(id)];
    IdEntry& e = ids_[size_t(id)];
    if (b.maxC < 0) {
      e.width = e.height = 0;
      continue;
    }
    // Columns 10 to 13 give width 4 and centre 10 + 4 / 2 = 12.
    int w = std::min(b.maxC - b.minC + 1, 255), h = std::min(b.maxR - b.minR + 1, 255);
    e.width = uint8_t(w), e.height = uint8_t(h);
    e.centreColumn = uint16_t(b.minC + w / 2);
    e.centreRow = uint16_t(b.minR + h / 2);
  }
}

int CellFile::CheckAssign(int c, int r, uint16_t value) const {
  if (value == 0) return 0;
  int d = value >> 2;
  // Refusing border squares keeps the look at the eight neighbours below on the map.
  if (c < 1 || c > kSide - 2 || r < 1 || r > kSide - 2 || IdAt(c, r) == d) return -1;
  const IdEntry& e = ids_[size_t(d)];
  if (e.width == 0 || e.height == 0) return 0;
  int n = 0, edge = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      if ((dr || dc) && IdAt(c + dc, r + dr) == d) {
        ++n;
        edge += dr == 0 || dc == 0;
      }
    }
  }
  if (n >= 2) return e.width > 16 || e.height > 16 ? 4 : 0;
  // edge counts neighbours that share a side. Beside a one-square cell a shared side is fine and a
  // corner gives 1; a larger cell touched by a single square gives 2.
  if (n == 1) return e.width * e.height == 1 ? (edge == 0 ? 1 : 0) : 2;
  return 3;
}

}  // namespace store
