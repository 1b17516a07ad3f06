#include "common/DbfIndex.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "common/Dbf.h"
#include "common/DbfText.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"

namespace {

// A cell never written holds four blanks.
constexpr int64_t kBlankCell = 0x20202020;

struct Letter {
  unsigned char code;
  char base;
};

// Capital letters of Windows-1250 beyond ASCII with the letter they sort after. Within a base,
// the Polish letter comes first, then the others in code order.
constexpr Letter kPolish[] = {{0xA5, 'A'}, {0xC6, 'C'}, {0xCA, 'E'}, {0xA3, 'L'}, {0xD1, 'N'},
                              {0xD3, 'O'}, {0x8C, 'S'}, {0x8F, 'Z'}, {0xAF, 'Z'}};
constexpr Letter kOther[] = {
    {0x8A, 'S'}, {0x8D, 'T'}, {0x8E, 'Z'}, {0xAA, 'S'}, {0xBC, 'L'}, {0xC0, 'R'}, {0xC1, 'A'}, {0xC2, 'A'},
    {0xC3, 'A'}, {0xC4, 'A'}, {0xC5, 'L'}, {0xC7, 'C'}, {0xC8, 'C'}, {0xC9, 'E'}, {0xCB, 'E'}, {0xCC, 'E'},
    {0xCD, 'I'}, {0xCE, 'I'}, {0xCF, 'D'}, {0xD0, 'D'}, {0xD2, 'N'}, {0xD4, 'O'}, {0xD5, 'O'}, {0xD6, 'O'},
    {0xD8, 'R'}, {0xD9, 'U'}, {0xDA, 'U'}, {0xDB, 'U'}, {0xDC, 'U'}, {0xDD, 'Y'}, {0xDE, 'T'}, {0xDF, 'S'}};

std::array<uint8_t, 256> BuildWeights() {
  std::array<bool, 256> letter{};
  for (int c = 'A'; c <= 'Z'; ++c) letter[c] = true;
  for (const Letter& l : kPolish) letter[l.code] = true;
  for (const Letter& l : kOther) letter[l.code] = true;
  // Small letters are those whose capital is one of the letters above.
  std::array<int, 256> capital{};
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = plat::UpperCase1250(static_cast<unsigned char>(c));
    capital[c] = (u != c && letter[u]) ? u : -1;
  }

  std::array<uint8_t, 256> w{};
  std::array<bool, 256> done{};
  int rank = 0;
  auto give = [&](int c) {
    if (!done[c]) {
      w[c] = static_cast<uint8_t>(rank++);
      done[c] = true;
    }
  };
  give(' ');
  for (int c = 0; c < 0x20; ++c) give(c);
  for (int c = 0x21; c < 256; ++c)
    if (!letter[c] && capital[c] < 0 && !(c >= '0' && c <= '9')) give(c);
  for (int c = '0'; c <= '9'; ++c) give(c);
  for (char base = 'A'; base <= 'Z'; ++base) {
    give(base);
    for (const Letter& l : kPolish)
      if (l.base == base) give(l.code);
    for (const Letter& l : kOther)
      if (l.base == base) give(l.code);
  }
  for (int c = 0; c < 256; ++c)
    if (capital[c] >= 0) {
      w[c] = w[capital[c]];
      done[c] = true;
    }
  for (int c = 0; c < 256; ++c) give(c);  // nothing is left, but no byte may stay unweighted
  return w;
}

using dbftext::Trim;
using dbftext::TrimRight;

std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view name = Trim(list.substr(start, comma - start));
    if (!name.empty()) names.emplace_back(name);
    start = comma + 1;
  }
  return names;
}

}  // namespace

const std::array<uint8_t, 256>& CollationWeights1250() {
  static const std::array<uint8_t, 256> weights = BuildWeights();
  return weights;
}

int CollateNoCase1250(std::string_view a, std::string_view b) {
  const std::array<uint8_t, 256>& w = CollationWeights1250();
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = int(w[static_cast<unsigned char>(a[i])]) - int(w[static_cast<unsigned char>(b[i])]);
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// ---- the index of a DBFile --------------------------------------------------------------------

std::string DBFile::IndexFileName() const {
  // Only the file name's own '.' counts: a dotted folder must not swallow the extension.
  const size_t slash = name_.find_last_of("/\\");
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name_.rfind('.');
  if (dot == std::string::npos || dot < from) return name_.substr(0, from) + "YDX";
  return name_.substr(0, dot + 1) + "YDX";
}

void DBFile::DropIndex() {
  if (index_) {
    if (!index_->Close() && IsOpen()) Fail(std::string("indeks: "_cp) + index_->LastError());
    index_.reset();
  }
  indexStale_ = false;
  lastKeyPos_ = lastColumn_ = -1;
  lookupsWithoutImage_ = 0;
  rowKeys_.reset();
  rowKeysField_ = rowKeysColumn_ = -1;
}

int DBFile::CreateIndex(std::string_view fields) {
  DropIndex();
  const std::vector<std::string> names = SplitNames(fields);
  if (!IsOpen()) return -1;
  if (names.empty()) return 0;
  // The columns are made under names of their own and then take their fields' names: a name
  // that begins with digits or ".digits" would read as a length in the field list ("C4" +
  // "1NAZWA" is a field 41 long named "NAZWA").
  std::string fieldList;
  for (size_t c = 0; c < names.size(); ++c) fieldList += (c == 0 ? "C4X" : ",C4X") + std::to_string(c);
  index_ = std::make_unique<DBFile>();
  if (!index_->Create(IndexFileName(), fieldList)) {
    Fail(std::string("indeks: "_cp) + index_->LastError());
    return -1;
  }
  if (!NameColumns(names)) return -1;
  const bool ok = UseIndex(true);
  if (index_ && index_->IsOpen() && !index_->Close()) {
    Fail(std::string("indeks: "_cp) + index_->LastError());
    return -1;
  }
  return ok ? 0 : -1;
}

// Gives the columns of the freshly created index table the names of their fields.
bool DBFile::NameColumns(const std::vector<std::string>& names) {
  bool ok =
      index_->Open(IndexFileName(), dbReadWrite) && index_->FieldCount() == static_cast<int>(names.size());
  for (size_t c = 0; ok && c < names.size(); ++c)
    ok = index_->SetFieldName(static_cast<int>(c), names[c], true) >= 0;
  if (!index_->Close()) ok = false;
  if (!ok) Fail(std::string("indeks: "_cp) + index_->LastError());
  return ok;
}

bool DBFile::SetIndex(bool open, std::string_view fields) {
  if (!IsOpen()) return false;
  if (!open) {
    DropIndex();
    return false;
  }
  const std::vector<std::string> names = SplitNames(fields);
  if (!names.empty()) {
    SetIndex(true, {});
    if (!IndexHasField(names.front())) {
      if (CreateIndex(fields) != 0) return false;
      return SetIndex(true, {});
    }
    return true;
  }

  if (!index_) index_ = std::make_unique<DBFile>();
  if (!index_->IsOpen()) {
    lookupsWithoutImage_ = 0;
    if (!index_->Open(IndexFileName(), dbReadWrite)) {
      error_ = std::string("indeks: "_cp) + index_->LastError();
      return false;
    }
    // Every cell is read as a 4-byte number (8 for 'Y'); a narrower column would read past it.
    for (int c = 0; c < index_->FieldCount(); ++c) {
      const int need = index_->FieldType(c) == 'Y' ? 8 : 4;
      if (index_->FieldLength(c) < need) {
        index_->Close();
        error_ = std::string("indeks: kolumna "_cp) + index_->FieldName(c) + std::string(" jest za wąska"_cp);
        return false;
      }
    }
  }
  if (index_->RecordCount() != count_) {
    if (!FitIndexRows()) return false;
    return Reindex();
  }
  // An index opened in step with its table is opened to be looked up in: both are taken into
  // memory now rather than in the middle of the lookups, with the keys of its first column.
  if (!indexStale_ && count_ > 1 && index_->HoldImage() && !readMap_ && HoldImage()) {
    const int keyPos = FieldIndex(index_->FieldName(0));
    if (keyPos >= 0) GatherRowKeys(keyPos, 0);
  }
  return true;
}

// Gives the open index as many rows as the table has records.
bool DBFile::FitIndexRows() {
  const int32_t rows = index_->RecordCount();
  if (rows == count_) return true;
  if (rows > count_ ? index_->Truncate(count_) : index_->Append(count_ - rows)) return true;
  return Fail(std::string("indeks: "_cp) + index_->LastError());
}

bool DBFile::Reindex() {
  lastKeyPos_ = lastColumn_ = -1;
  if (!index_ || !index_->IsOpen()) return false;
  // A table cut short since the index was built has fewer records than the index has rows.
  if (!FitIndexRows()) return false;
  bool ok = true;
  for (int c = 0; c < index_->FieldCount(); ++c) ok = ReindexField(index_->FieldName(c)) && ok;
  if (ok) indexStale_ = false;
  return ok;
}

bool DBFile::ReindexField(std::string_view name) {
  if (!IsOpen() || !index_ || !index_->IsOpen()) return false;
  const int keyPos = FieldIndex(name);
  const int column = index_->FieldIndex(name);
  if (column < 0) return false;
  if (!WriteBack() || !index_->WriteBack()) return false;
  if (index_->RecordCount() != count_) return Fail("liczba wierszy indeksu różni się od liczby rekordów"_cp);

  // Keys as collation weights of fixed width: the blank weighs 0, so padding a text with blanks
  // does not move it, and a plain byte comparison of two keys follows CollateNoCase1250.
  const std::array<uint8_t, 256>& w = CollationWeights1250();
  const size_t width = keyPos >= 0 ? FieldLength(keyPos) : 0;
  const size_t n = static_cast<size_t>(count_);
  std::vector<uint8_t> keys(n * width);
  if (width > 0) {
    const size_t perChunk = std::max<size_t>(1, (1u << 20) / recordLength_);
    const size_t off = fields_[keyPos].offset;
    std::string chunk;
    for (size_t first = 0; first < n; first += perChunk) {
      const size_t k = std::min(perChunk, n - first);
      if (!ReadRecords(static_cast<int32_t>(first + 1), static_cast<int32_t>(k), chunk)) return false;
      for (size_t r = 0; r < k; ++r) {
        const unsigned char* src =
            reinterpret_cast<const unsigned char*>(chunk.data()) + r * recordLength_ + off;
        uint8_t* dst = keys.data() + (first + r) * width;
        for (size_t j = 0; j < width; ++j) dst[j] = w[src[j]];
      }
    }
  }
  // Records with equal keys keep their record order.
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 1);
  if (width > 0)
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      const int c = std::memcmp(&keys[(a - 1) * width], &keys[(b - 1) * width], width);
      return c != 0 ? c < 0 : a < b;
    });
  keys.clear();
  keys.shrink_to_fit();

  // The column is written straight into the index rows, a piece at a time.
  DBFile& ix = *index_;
  const size_t cellAt = ix.fields_[column].offset;
  const bool wide = ix.fields_[column].type == 'Y';
  const size_t perChunk = std::max<size_t>(1, (1u << 20) / ix.recordLength_);
  std::string rows;
  for (size_t first = 0; first < n; first += perChunk) {
    const size_t k = std::min(perChunk, n - first);
    if (!ix.ReadRecords(static_cast<int32_t>(first + 1), static_cast<int32_t>(k), rows))
      return Fail(std::string("indeks: "_cp) + ix.LastError());
    for (size_t r = 0; r < k; ++r) {
      char* cell = rows.data() + r * ix.recordLength_ + cellAt;
      const int64_t v = wide ? int64_t(order[first + r]) * 100 : order[first + r];
      for (int b = 0; b < (wide ? 8 : 4); ++b) cell[b] = static_cast<char>((uint64_t(v) >> (8 * b)) & 0xFF);
    }
    if (!ix.WriteRecords(static_cast<int32_t>(first + 1), rows))
      return Fail(std::string("indeks: "_cp) + ix.LastError());
  }
  ix.ReadRecord(ix.current_);
  Go(1);
  return true;
}

bool DBFile::IndexReady() const { return index_ && index_->IsOpen() && !indexStale_; }

bool DBFile::IndexHasField(std::string_view name) const {
  return IndexReady() && index_->FieldIndex(name) >= 0;
}

int64_t DBFile::GetIndexNumber(int pos) const {
  if (!index_ || !index_->IsOpen() || !index_->ValidPos(pos) || index_->buffer_.empty()) return kBlankCell;
  const Field& f = index_->fields_[pos];
  const unsigned char* p = reinterpret_cast<const unsigned char*>(index_->buffer_.data() + f.offset);
  if (f.type == 'Y' && f.length >= 8) {
    uint64_t raw = 0;
    for (int i = 7; i >= 0; --i) raw = (raw << 8) | p[i];
    return static_cast<int64_t>(raw) / 100;
  }
  if (f.length < 4) return kBlankCell;
  return static_cast<int32_t>(p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

void DBFile::SetIndexNumber(int pos, int64_t number) {
  if (!index_ || !index_->IsOpen() || !index_->ValidPos(pos) || index_->buffer_.empty()) return;
  const Field& f = index_->fields_[pos];
  unsigned char* p = reinterpret_cast<unsigned char*>(index_->buffer_.data() + f.offset);
  if (f.type == 'Y' && f.length >= 8) {
    const uint64_t raw = static_cast<uint64_t>(number * 100);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((raw >> (8 * i)) & 0xFF);
  } else if (f.length >= 4) {
    const uint32_t raw = static_cast<uint32_t>(number);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((raw >> (8 * i)) & 0xFF);
  } else {
    return;
  }
  index_->dirty_ = true;
}

// The main record that index row `row` names; 0 when the cell does not name a record (a
// damaged or foreign index), which ends the search rather than comparing against a stale buffer.
int32_t DBFile::IndexRecordAt(int column, int32_t row) {
  index_->Go(row);
  const int64_t r = GetIndexNumber(column);
  if (r < 1 || r > count_) {
    error_ = std::string("indeks: wiersz "_cp) + std::to_string(row) +
             std::string(" nie wskazuje żadnego rekordu"_cp);
    return 0;
  }
  Go(static_cast<int32_t>(r));
  return static_cast<int32_t>(r);
}

// Lookup images. A table looked up again gets its record area, and its index table's, read into
// memory once; each probe of a binary search then costs no file read at all. Every write through
// the table goes to the file and into the image alike. A change made by another program shows
// in the file's size or times: they are compared at most once per tick of the coarse clock (a
// few milliseconds, about the grain of the times themselves) and before each write, and the
// image is let go when they moved.

namespace {

// The number in an index cell: four bytes little-endian, or for a 'Y' column eight bytes
// holding the number times 100.
int64_t CellNumber(const unsigned char* p, bool wide) {
  if (!wide)
    return static_cast<int32_t>(p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
  uint64_t raw = 0;
  for (int b = 7; b >= 0; --b) raw = (raw << 8) | p[b];
  return static_cast<int64_t>(raw) / 100;
}

constexpr size_t kSampleStep = 16;

int64_t CoarseNow() {
  timespec ts{};
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

bool DBFile::ReadStamp(Stamp& out) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  out.size = static_cast<int64_t>(st.st_size);
  out.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
  out.mtimeNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  out.ctimeSec = static_cast<int64_t>(st.st_ctim.tv_sec);
  out.ctimeNsec = static_cast<int64_t>(st.st_ctim.tv_nsec);
  return true;
}

bool DBFile::TakeStamp() {
  stampTick_ = CoarseNow();
  return ReadStamp(stamp_);
}

void DBFile::DropImage() {
  if (image_) ++changes_;
  image_.reset();
  imageBytes_ = 0;
  stampTick_ = -1;
}

bool DBFile::ImageCurrent(bool compareNow) {
  if (!image_) return false;
  if (count_ <= 0 || imageBytes_ != static_cast<size_t>(count_) * recordLength_) {
    DropImage();
    return false;
  }
  const int64_t now = CoarseNow();
  if (compareNow || now != stampTick_) {
    Stamp s;
    if (!ReadStamp(s) || !(s == stamp_)) {
      DropImage();
      return false;
    }
    stampTick_ = now;
  }
  return true;
}

bool DBFile::HoldImage() {
  if (ImageCurrent()) return true;
  if (!IsOpen() || count_ <= 0) return false;
  const size_t bytes = static_cast<size_t>(count_) * recordLength_;
  if (bytes > kMaxImageBytes) return false;
  largeblock::Ptr block = largeblock::Allocate(bytes);
  Stamp before, after;
  if (!block || !ReadStamp(before)) return false;
  // Holding the records is only a help: a read that fails here is left to the reads that need
  // the records, which tell it.
  const std::string error = error_;
  const bool failed = failed_;
  if (!ReadAt(headerLength_, block.get(), bytes)) {
    error_ = error;
    failed_ = failed;
    return false;
  }
  // A change while the records were read leaves them to the file.
  if (!ReadStamp(after) || !(after == before)) return false;
  image_ = std::move(block);
  imageBytes_ = bytes;
  stamp_ = after;
  stampTick_ = CoarseNow();
  ++changes_;
  return true;
}

// Both images are held and current. False (and nothing gathered) when a cell names no record,
// so that the search meets it and says so.
bool DBFile::GatherRowKeys(int keyPos, int column) {
  rowKeys_.reset();
  rowKeysField_ = rowKeysColumn_ = -1;
  const DBFile& ix = *index_;
  const Field& cell = ix.fields_[column];
  const bool wide = cell.type == 'Y' && cell.length >= 8;
  const size_t n = static_cast<size_t>(count_), width = fields_[keyPos].length,
               keyAt = fields_[keyPos].offset;
  if (width == 0) return false;
  // Every kSampleStep-th key once more after them all: a small table the first step of a search
  // runs through without leaving the cache.
  const size_t samples = n / kSampleStep;
  largeblock::Ptr keys = largeblock::Allocate((n + samples) * width);
  if (!keys) return false;
  // Row by row; the records the next rows name are fetched ahead, so that many reads of memory
  // are on their way at once. As collation weights: the blank weighs 0, so a byte comparison of
  // two padded keys follows CollateNoCase1250 of the texts without their trailing blanks.
  const std::array<uint8_t, 256>& w = CollationWeights1250();
  const unsigned char* cells = reinterpret_cast<const unsigned char*>(ix.image_.get()) + cell.offset;
  const unsigned char* records = reinterpret_cast<const unsigned char*>(image_.get()) + keyAt;
  constexpr size_t kAhead = 16;
  for (size_t row = 0; row < n; ++row) {
    if (row + kAhead < n) {
      const int64_t ahead = CellNumber(cells + (row + kAhead) * ix.recordLength_, wide);
      if (ahead >= 1 && ahead <= count_)
        __builtin_prefetch(records + static_cast<size_t>(ahead - 1) * recordLength_);
    }
    const int64_t r = CellNumber(cells + row * ix.recordLength_, wide);
    if (r < 1 || r > count_) return false;
    const unsigned char* key = records + static_cast<size_t>(r - 1) * recordLength_;
    char* to = keys.get() + row * width;
    for (size_t j = 0; j < width; ++j) to[j] = static_cast<char>(w[key[j]]);
  }
  for (size_t j = 0; j < samples; ++j)
    std::memcpy(keys.get() + (n + j) * width, keys.get() + ((j + 1) * kSampleStep - 1) * width, width);
  rowKeys_ = std::move(keys);
  rowSamples_ = samples;
  rowKeysField_ = keyPos;
  rowKeysColumn_ = column;
  rowKeysMark_ = {changes_, ix.changes_};
  return true;
}

std::string_view DBFile::CurrentText(int pos) const {
  return TrimRight(std::string_view(buffer_).substr(fields_[pos].offset, fields_[pos].length));
}

bool DBFile::Locate(std::string_view name, std::string_view value) { return LocateIn(name, value, false); }
bool DBFile::LocateFirst(std::string_view name, std::string_view value) {
  return LocateIn(name, value, true);
}

bool DBFile::LocateIn(std::string_view name, std::string_view value, bool first) {
  if (!IndexReady()) return false;
  const int keyPos = FieldIndex(name);
  const int column = index_->FieldIndex(name);
  if (keyPos < 0 || column < 0 || count_ <= 0) return false;
  const std::string search(Trim(value.substr(0, std::min<size_t>(value.size(), FieldLength(keyPos)))));
  lastKeyPos_ = keyPos;
  lastColumn_ = column;
  lastSearch_ = search;

  if (count_ == 1) {
    Go(1);
    return CurrentText(keyPos) == search;
  }

  // A pending change takes part in the search, as the first probe would write it back anyway.
  if (!WriteBack() || !index_->WriteBack()) return false;
  DBFile& ix = *index_;
  bool rowsHeld = ix.ImageCurrent() && ix.RecordCount() == count_;
  bool keysHeld = ImageCurrent() && !readMap_;
  if (!rowsHeld || !keysHeld) {
    // The first lookup after opening (or after a change from outside) reads row by row; the
    // next one takes the tables into memory.
    if (++lookupsWithoutImage_ >= 2) {
      rowsHeld = ix.RecordCount() == count_ && ix.HoldImage();
      keysHeld = !readMap_ && HoldImage();
      // A table that could not be taken in (changing while it was read) is not read whole again
      // at every lookup: the next try waits about as many lookups as reading it costs.
      if (!rowsHeld || !keysHeld)
        lookupsWithoutImage_ = -static_cast<int>(std::min<int32_t>(count_ / 256, 1 << 20));
    }
  } else {
    lookupsWithoutImage_ = 0;
  }
  const Field& cell = ix.fields_[column];
  const bool wideCell = cell.type == 'Y' && cell.length >= 8;
  const size_t keyAt = fields_[keyPos].offset, width = fields_[keyPos].length;

  // The keys in index order are gathered once the lookups have gone on long enough without a
  // change to pay for reading every row (about one lookup's worth per 256 records).
  const std::pair<uint64_t, uint64_t> mark{changes_, ix.changes_};
  quietLookups_ = mark == lastLookupMark_ ? quietLookups_ + 1 : 0;
  lastLookupMark_ = mark;
  bool byRow = rowsHeld && keysHeld && rowKeys_ && rowKeysField_ == keyPos && rowKeysColumn_ == column &&
               rowKeysMark_ == mark;
  if (!byRow && rowsHeld && keysHeld && quietLookups_ >= count_ / 256 + 2)
    byRow = GatherRowKeys(keyPos, column);

  // The search text as gathered keys are held: weights, padded with the blank's weight 0.
  std::string searchWeights;
  if (byRow) {
    const std::array<uint8_t, 256>& w = CollationWeights1250();
    searchWeights.assign(width, '\0');
    for (size_t i = 0; i < search.size() && i < width; ++i)
      searchWeights[i] = static_cast<char>(w[static_cast<unsigned char>(search[i])]);
  }

  // One probe: the record of an index row and its key text. Without the images it makes both
  // tables current, as a row-by-row search does.
  int32_t rec = 0;
  std::string_view text;
  auto probe = [&](int32_t row) {
    if (rowsHeld) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(ix.image_.get()) +
                               static_cast<size_t>(row - 1) * ix.recordLength_ + cell.offset;
      const int64_t r = CellNumber(p, wideCell);
      if (r < 1 || r > count_) {
        error_ = std::string("indeks: wiersz "_cp) + std::to_string(row) +
                 std::string(" nie wskazuje żadnego rekordu"_cp);
        return false;
      }
      rec = static_cast<int32_t>(r);
    } else {
      rec = IndexRecordAt(column, row);
      if (rec == 0) return false;
    }
    if (keysHeld) {
      text = TrimRight(
          std::string_view(image_.get() + static_cast<size_t>(rec - 1) * recordLength_ + keyAt, width));
    } else {
      if (rowsHeld) Go(rec);
      text = CurrentText(keyPos);
    }
    return true;
  };
  auto resolve = [&] {
    if (rec >= 0) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(ix.image_.get()) +
                             static_cast<size_t>(-rec - 1) * ix.recordLength_ + cell.offset;
    rec = static_cast<int32_t>(CellNumber(p, wideCell));
  };
  // The tables stand where the row-by-row search would have left them.
  auto settle = [&](int32_t row) {
    resolve();
    if (keysHeld || current_ != rec) Go(rec);
    if (ix.current_ != row) ix.Go(row);
  };

  // With the keys in index order, the two places the next step may probe are fetched ahead.
  auto fetch = [&](int32_t r) {
    if (r >= 1 && r <= count_) __builtin_prefetch(rowKeys_.get() + static_cast<size_t>(r - 1) * width);
  };

  int32_t lo = 0, hi = count_ + 1, row = 0;
  if (byRow && first) {
    // The first row whose key is not below the search text is the same however it is found:
    // here first among every kSampleStep-th key, then within that block of rows.
    const char* sampled = rowKeys_.get() + static_cast<size_t>(count_) * width;
    size_t a = 0, b = rowSamples_;
    while (a < b) {
      const size_t j = (a + b) / 2;
      if (std::memcmp(searchWeights.data(), sampled + j * width, width) > 0)
        a = j + 1;
      else
        b = j;
    }
    lo = static_cast<int32_t>(a * kSampleStep);
    hi = a < rowSamples_ ? static_cast<int32_t>((a + 1) * kSampleStep) : count_ + 1;
    for (size_t at = static_cast<size_t>(lo) * width; at < static_cast<size_t>(hi - 1) * width; at += 64)
      __builtin_prefetch(rowKeys_.get() + at);
  }
  while (hi > lo + 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (byRow) {
      fetch(lo + (mid - lo) / 2);
      fetch(mid + (hi - mid) / 2);
      // Near the end, the index rows left (a few bytes each, so one or two lines of memory) and
      // then the records they name, which the search will land on.
      if (hi - lo <= 32) {
        __builtin_prefetch(ix.image_.get() + static_cast<size_t>(std::max(lo, 1) - 1) * ix.recordLength_);
        __builtin_prefetch(ix.image_.get() +
                           static_cast<size_t>(std::min(hi, count_) - 1) * ix.recordLength_);
      }
      if (hi - lo <= 4)
        for (int32_t r = std::max(lo, 1); r <= std::min(hi, count_); ++r) {
          const int64_t n = CellNumber(reinterpret_cast<const unsigned char*>(ix.image_.get()) +
                                           static_cast<size_t>(r - 1) * ix.recordLength_ + cell.offset,
                                       wideCell);
          if (n >= 1 && n <= count_)
            __builtin_prefetch(image_.get() + static_cast<size_t>(n - 1) * recordLength_);
        }
    }
    int c;
    row = mid;
    if (byRow) {
      // Every cell named a record when the keys were gathered; which one is read at the end.
      c = std::memcmp(searchWeights.data(), rowKeys_.get() + static_cast<size_t>(mid - 1) * width, width);
      rec = -mid;
    } else {
      if (!probe(mid)) return false;
      c = CollateNoCase1250(search, text);
    }
    if (first) {
      if (c > 0)
        lo = mid;
      else
        hi = mid;
    } else if (c < 0) {
      hi = mid;
    } else if (c > 0) {
      lo = mid;
    } else {
      lo = hi = mid;
    }
  }
  if (byRow && first) {
    // Where the row-by-row search ends: on that row, or on the last when every key is below.
    row = std::min(hi, count_);
    if (!probe(row)) return false;
  } else if (row < hi && hi <= count_) {
    if (!probe(hi)) return false;
    row = hi;
  } else if (byRow && row >= 1) {
    if (!probe(row)) return false;
  }
  const bool exact = text == search;
  const bool sameButCase = !exact && CollateNoCase1250(search, text) == 0;
  if (!sameButCase) {
    settle(row);
    return exact;
  }

  // Same text but for case: the sort left such records in record order, so the one spelled
  // exactly as asked may stand anywhere in their run. Start from the run's first row (a plain
  // search may have stopped inside the run) and walk it.
  if (!first) return LocateIn(name, value, true);
  resolve();
  const int32_t runStart = row, runRecord = rec;
  for (int32_t r = row + 1; r <= count_; ++r) {
    if (!probe(r)) return false;
    if (text == search) {
      settle(r);
      return true;
    }
    if (CollateNoCase1250(search, text) != 0) break;
  }
  rec = runRecord;
  settle(runStart);
  return false;
}
