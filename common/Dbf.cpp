#include "common/Dbf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/Convert.h"
#include "common/DbfText.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/ErrorText.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"

namespace {

constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kEndOfDescriptors = 0x0D;
constexpr size_t kDescriptorSize = 32;
// Bulk reads and writes go in pieces of about this size, so a large table never needs one
// allocation of its whole size.
constexpr size_t kChunkBytes = 1 << 20;

std::filesystem::path PathOf(std::string_view name) { return plat::Root().ResolveUser(name); }

void PutU16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t GetU32(const unsigned char* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

using dbftext::Trim;
using dbftext::TrimRight;

// Whole number of a field text; 0 when it holds none.
long long WholeNumber(std::string_view s) {
  long long v = 0;
  s = Trim(s);
  if (s.empty() || !plat::StrictToInt(s, v)) return 0;
  return v;
}

double Pow10(int d) {
  double p = 1;
  for (int i = 0; i < d; ++i) p *= 10;
  return p;
}

// value x 10^decimals truncated toward zero, worked on the shortest decimal text of the value:
// 19.99 x 100 is 1998.9999... in binary, yet the number meant is 1999, while 2.999 gives 299.
// False when the result does not fit 64 bits (or the value is not finite).
bool ScaleTruncated(double value, int decimals, int64_t& out) {
  if (!std::isfinite(value)) return false;
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  if (r.ec != std::errc()) return false;
  // "-d.ddde+XX": the digits without the point, and the power of ten of the first digit.
  std::string_view t(text, static_cast<size_t>(r.ptr - text));
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  const size_t e = t.find('e');
  if (e == std::string_view::npos) return false;
  int exponent = 0;
  if (std::from_chars(t.data() + e + 1 + (t[e + 1] == '+'), t.data() + t.size(), exponent).ec != std::errc())
    return false;
  std::string digits;
  for (char c : t.substr(0, e))
    if (c != '.') digits += c;
  // Digits before the point of the scaled value.
  const long long whole = 1LL + exponent + decimals;
  if (whole <= 0) {
    out = 0;
    return true;
  }
  if (whole > 19) return false;
  digits.resize(static_cast<size_t>(whole), '0');
  unsigned long long magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  if (digits.size() == 19 && digits > "9223372036854775807") return false;
  out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool IsNumericType(char t) { return t == 'N' || t == 'Y'; }

void TodayInto(uint8_t& year, uint8_t& month, uint8_t& day) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  int y = tm.tm_year + 1900;
  // dBase III keeps the year since 1900 in one byte; from 2000 on the byte holds the year since
  // 2000 (2024 is 24), which is what readers of these tables expect.
  year = static_cast<uint8_t>(y < 2000 ? y - 1900 : y - 2000);
  month = static_cast<uint8_t>(tm.tm_mon + 1);
  day = static_cast<uint8_t>(tm.tm_mday);
}

// True when another table object or process holds the file. Replacing it then would leave the
// holder writing into a file that is no longer there.
bool HeldByOthers(const std::filesystem::path& path) {
  const plat::PlainFile in = plat::OpenPlainFileForReading(path);
  return in && ::flock(in.Fd(), LOCK_EX | LOCK_NB) != 0;
}

}  // namespace

DBFile::DBFile() = default;

DBFile::~DBFile() { Close(); }

bool DBFile::Fail(std::string_view message) {
  error_ = name_.empty() ? std::string(message) : name_ + ": " + std::string(message);
  failed_ = true;
  return false;
}

// ---- creation ---------------------------------------------------------------------------------

bool DBFile::Create(std::string_view name, std::string_view fieldList) {
  Close();
  failed_ = false;
  error_.clear();
  std::string saveName(name);
  name_ = saveName;

  std::vector<Field> fields;
  uint32_t recordLength = 1;
  size_t i = 0;
  const size_t n = fieldList.size();
  auto digits = [&](int& out) {
    // A digit is taken only while it is not the last character of the text.
    while (i + 1 < n && fieldList[i] >= '0' && fieldList[i] <= '9') {
      out = out * 10 + (fieldList[i] - '0');
      if (out > 100000) out = 100000;
      ++i;
    }
  };
  while (i < n) {
    Field f;
    f.type = fieldList[i++];
    int length = 0, decimals = 0;
    digits(length);
    if (i < n && fieldList[i] == '.') {
      ++i;
      digits(decimals);
    }
    if (length == 0) length = 1;
    size_t start = i;
    while (i < n && fieldList[i] != ',') ++i;
    std::string_view fieldName = Trim(fieldList.substr(start, i - start));
    switch (f.type) {
      case 'B':
      case 'L':
        length = 1;
        decimals = 0;
        break;
      case 'C':
        decimals = 0;
        break;
      case 'D':
      case 'E':
        length = 8;
        decimals = 0;
        break;
      case 'F':
      case 'I':
        length = 4;
        decimals = 0;
        break;
      case 'N':
        if (decimals > 0 && length < decimals + 2) length = decimals + 2;
        break;
      case 'S':
        length = 2;
        decimals = 0;
        break;
      case 'Y':
        break;
      default:
        return Fail(std::string("nieznany typ pola '") + f.type + std::string("' w liście pól"_cp));
    }
    // Lengths the descriptor cannot hold would make the header disagree with the records.
    if (IsNumericType(f.type) ? (length > 255 || decimals > 255) : length > 65535)
      return Fail("pole za długie dla swojego opisu w nagłówku"_cp);
    f.length = static_cast<uint16_t>(length);
    f.decimals = static_cast<uint8_t>(decimals);
    if (fieldName.empty()) {
      std::string def = std::string(1, f.type) + std::to_string(fields.size());
      std::memcpy(f.name, def.data(), std::min<size_t>(def.size(), 10));
    } else {
      std::memcpy(f.name, fieldName.data(), std::min<size_t>(fieldName.size(), 10));
    }
    f.offset = recordLength;
    recordLength += f.length;
    fields.push_back(f);
    size_t commas = 0;
    while (i < n && fieldList[i] == ',') ++i, ++commas;
    if (i == n && commas > 0) return Fail("lista pól kończy się przecinkiem"_cp);
  }
  if (fields.empty()) return Fail("lista pól jest pusta"_cp);
  const uint32_t headerLength = 33 + 32 * static_cast<uint32_t>(fields.size());
  if (recordLength > 65535 || headerLength > 65535) return Fail("za dużo pól albo za długie pola"_cp);

  fields_ = std::move(fields);
  version_ = 3;
  headerLength_ = static_cast<uint16_t>(headerLength);
  recordLength_ = static_cast<uint16_t>(recordLength);
  std::memset(reserved_, 0, sizeof reserved_);
  std::string image = HeaderImage(true, 0);
  fields_.clear();
  std::string err;
  const std::filesystem::path path = PathOf(saveName);
  if (HeldByOthers(path)) return Fail("plik jest w użyciu"_cp);
  if (!plat::WriteFileAtomic(path, image, &err)) return Fail(err);
  // A companion index of the table this one replaces would be trusted again once the new table
  // reaches the same record count, and would then answer with the old table's rows.
  // (An index table is itself created through here: its companion name is its own.)
  const std::filesystem::path index = PathOf(IndexFileName());
  std::error_code ec;
  if (index != path) plat::RemovePath(index, ec);
  name_.clear();
  return true;
}

// The whole file of an empty table: header, descriptors, terminator, padding and end byte.
std::string DBFile::HeaderImage(bool date, int32_t count) const {
  std::string s(headerLength_ + 1, '\0');
  uint8_t y = year_, m = month_, d = day_;
  if (date) TodayInto(y, m, d);
  s[0] = static_cast<char>(version_);
  s[1] = static_cast<char>(y);
  s[2] = static_cast<char>(m);
  s[3] = static_cast<char>(d);
  PutU32(s, 4, static_cast<uint32_t>(count));
  PutU16(s, 8, headerLength_);
  PutU16(s, 10, recordLength_);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    size_t at = 32 + i * kDescriptorSize;
    std::memcpy(&s[at], f.name, 10);
    s[at + 11] = f.type;
    PutU32(s, at + 12, f.offset);
    if (IsNumericType(f.type)) {
      s[at + 16] = static_cast<char>(f.length);
      s[at + 17] = static_cast<char>(f.decimals);
    } else {
      PutU16(s, at + 16, f.length);
    }
    std::memcpy(&s[at + 18], f.rest, sizeof f.rest);
  }
  size_t end = 32 + fields_.size() * kDescriptorSize;
  if (end < headerLength_) s[end] = static_cast<char>(kEndOfDescriptors);
  s[headerLength_] = static_cast<char>(kEndOfFile);
  return s;
}

bool DBFile::CopyStructure(std::string_view name) {
  if (!IsOpen()) return Fail("tabela nie jest otwarta"_cp);
  std::string err;
  const std::filesystem::path path = PathOf(name);
  if (HeldByOthers(path)) return Fail("plik jest w użyciu"_cp);
  if (!plat::WriteFileAtomic(path, HeaderImage(true, 0), &err)) return Fail(err);
  return true;
}

// ---- open and close ---------------------------------------------------------------------------

bool DBFile::Open(std::string_view name, int mode, std::string_view templ) {
  return OpenConverted(name, mode, templ, nullptr, nullptr);
}

bool DBFile::OpenConverted(std::string_view name, int mode, std::string_view templ, const Conversion* write,
                           const Conversion* read) {
  Close();
  failed_ = false;
  lastRecordCut_ = false;
  error_.clear();
  name_ = std::string(name);
  if (mode != dbReadWrite && mode != dbReadShared) return Fail("nieznany tryb otwarcia"_cp);
  const std::filesystem::path path = PathOf(name);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (templ.empty()) return Fail("plik nie istnieje"_cp);
    DBFile t;
    if (!t.Open(templ, dbReadShared))
      return Fail(std::string("plik nie istnieje, a jego wzoru nie można odczytać: "_cp) + t.LastError());
    if (!t.CopyStructure(name)) return Fail(t.LastError());
    t.Close();
  }

  std::error_code oec;
  plat::PlainFile reading;
  if (mode != dbReadWrite) reading = plat::OpenPlainFileForReading(path);
  if (reading.NotPlain()) return Fail("to nie jest zwykły plik"_cp);
  int fd = mode == dbReadWrite ? plat::OpenForWriting(path, plat::OpenFor::kUpdate, oec) : reading.Release();
  if (fd < 0) return Fail(oec ? plat::CheckedErrorText(oec) : plat::SystemErrorText(reading.Errno()));
  // why is empty when a failed read has already said what went wrong.
  auto refuse = [&](std::string_view why) {
    ::close(fd);
    fd_ = -1;
    fields_.clear();
    if (why.empty()) return (failed_ = true, false);
    return Fail(why);
  };
  if (::flock(fd, (mode == dbReadWrite ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    return refuse("plik jest w użyciu"_cp);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(plat::SystemErrorText(errno));
  if (!S_ISREG(st.st_mode)) return refuse("to nie jest zwykły plik"_cp);
  fd_ = fd;
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  unsigned char head[32];
  if (size < sizeof head) return refuse("plik za krótki na nagłówek tabeli"_cp);
  if (!ReadAt(0, head, sizeof head)) return refuse({});
  version_ = head[0];
  year_ = head[1];
  month_ = head[2];
  day_ = head[3];
  const uint32_t headerCount = GetU32(head + 4);
  headerLength_ = GetU16(head + 8);
  recordLength_ = GetU16(head + 10);
  std::memcpy(reserved_, head + 12, sizeof reserved_);
  // One descriptor without its terminator (64 bytes) is the shortest header holding a field.
  if (headerLength_ < 32 + kDescriptorSize || headerLength_ > size)
    return refuse("długość nagłówka nie pasuje do pliku"_cp);

  std::string descr(headerLength_ - 32, '\0');
  if (!ReadAt(32, descr.data(), descr.size())) return refuse({});
  // The field count follows from the header length; a descriptor area that ends early with its
  // terminator (longer headers of later dBase versions) stops there.
  const size_t maxFields = headerLength_ / 32 - 1;
  uint32_t offset = 1;
  for (size_t i = 0; i < maxFields; ++i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(descr.data()) + i * kDescriptorSize;
    if (p[0] == kEndOfDescriptors) break;
    if ((i + 1) * kDescriptorSize > descr.size()) break;
    Field f;
    std::memcpy(f.name, p, 10);
    f.name[10] = '\0';
    f.type = static_cast<char>(p[11]);
    if (IsNumericType(f.type)) {
      f.length = p[16];
      f.decimals = p[17];
    } else {
      f.length = GetU16(p + 16);
      f.decimals = 0;
    }
    std::memcpy(f.rest, p + 18, sizeof f.rest);
    f.rest[0] = f.rest[1] = 0;
    f.offset = offset;
    offset += f.length;
    fields_.push_back(f);
  }
  if (fields_.empty()) return refuse("tabela nie ma pól"_cp);
  if (offset != recordLength_) return refuse("długości pól nie zgadzają się z długością rekordu"_cp);

  if (headerCount > 0x7FFFFFFFu) return refuse("liczba rekordów poza zakresem"_cp);
  const uint64_t room = (size - headerLength_) / recordLength_;
  bool lastRecordCut = false;
  if (headerCount == 0) {
    // A table written by another program without a count still shows its records.
    count_ = static_cast<int32_t>(std::min<uint64_t>(room, 0x7FFFFFFF));
  } else if (headerCount <= room) {
    count_ = static_cast<int32_t>(headerCount);
  } else if (headerCount - 1 == room) {
    // An append cut off before its record was whole: the whole records stay readable, and the
    // next write of the last record or of the header puts the table right again.
    count_ = static_cast<int32_t>(room);
    lastRecordCut = true;
  } else {
    return refuse("plik jest krótszy, niż podaje liczba rekordów"_cp);
  }

  fileSize_ = size;
  mode_ = mode;
  writeMap_ = write;
  readMap_ = read;
  buffer_.assign(recordLength_, ' ');
  current_ = 1;
  dirty_ = false;
  written_ = false;
  if (count_ >= 1 && !ReadRecord(1)) {
    mode_ = -1;
    return refuse({});
  }
  if (lastRecordCut) {
    lastRecordCut_ = true;
    error_ = name_ + ": " +
             std::string("ostatni rekord jest niepełny (przerwany zapis); otwarto pełne rekordy: "_cp) +
             std::to_string(count_);
  }
  return true;
}

bool DBFile::Close() {
  bool ok = true;
  if (IsOpen()) ok = WriteBack();
  if (index_) {
    if (!index_->Close() && IsOpen()) {
      Fail(std::string("indeks: "_cp) + index_->LastError());
      ok = false;
    }
    index_.reset();
  }
  indexStale_ = false;
  if (fd_ >= 0) {
    // Data written into the page cache can still fail to reach a full disk; fsync reports it.
    if (written_ && ::fsync(fd_) != 0) ok = Fail(plat::SystemErrorText(errno));
    if (::close(fd_) != 0 && written_) ok = Fail(plat::SystemErrorText(errno));
    fd_ = -1;
  }
  mode_ = -1;
  fields_.clear();
  count_ = 0;
  current_ = 0;
  buffer_.clear();
  dirty_ = false;
  written_ = false;
  writeMap_ = readMap_ = nullptr;
  lastKeyPos_ = lastColumn_ = -1;
  lastSearch_.clear();
  DropImage();
  lookupsWithoutImage_ = 0;
  rowKeys_.reset();
  rowKeysField_ = rowKeysColumn_ = -1;
  cleanRecord_ = 0;
  return ok;
}

// ---- raw file access --------------------------------------------------------------------------

bool DBFile::ReadAt(uint64_t offset, void* data, size_t size) {
  if (image_ && offset >= headerLength_ && offset - headerLength_ <= imageBytes_ &&
      size <= imageBytes_ - (offset - headerLength_) && ImageCurrent()) {
    std::memcpy(data, image_.get() + (offset - headerLength_), size);
    return true;
  }
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t got = ::pread(fd_, p, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(plat::SystemErrorText(errno));
    }
    if (got == 0) return Fail("nieoczekiwany koniec pliku"_cp);
    p += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool DBFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (mode_ != dbReadWrite) return Fail("tabela jest otwarta tylko do odczytu"_cp);
  // A change from outside not yet noticed must not be covered by the new stamp taken below.
  if (image_ && !ImageCurrent(true)) DropImage();
  ++changes_;
  const uint64_t first = offset;
  const size_t total = size;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t put = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      DropImage();
      return Fail(plat::SystemErrorText(errno));
    }
    if (put == 0) {
      DropImage();
      return Fail("nic nie zapisano"_cp);
    }
    p += put;
    size -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
    if (offset > fileSize_) fileSize_ = offset;
  }
  written_ = true;
  if (image_) {
    // The held records take the same bytes, and the file's new stamp is ours.
    const uint64_t from = std::max<uint64_t>(first, headerLength_);
    const uint64_t to = std::min<uint64_t>(first + total, headerLength_ + uint64_t(imageBytes_));
    if (from < to)
      std::memcpy(image_.get() + (from - headerLength_), static_cast<const char*>(data) + (from - first),
                  to - from);
    if (!TakeStamp()) DropImage();
  }
  return true;
}

bool DBFile::CutAt(uint64_t size) {
  if (fileSize_ == size) return true;
  if (image_ && (size < headerLength_ + uint64_t(imageBytes_) || !ImageCurrent(true))) DropImage();
  ++changes_;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    DropImage();
    return Fail(plat::SystemErrorText(errno));
  }
  fileSize_ = size;
  if (image_ && !TakeStamp()) DropImage();
  return true;
}

bool DBFile::ReadRecord(int32_t n) {
  if (n < 1 || n > count_) return true;
  cleanRecord_ = 0;
  if (!ReadAt(RecordOffset(n), buffer_.data(), buffer_.size())) {
    buffer_.assign(recordLength_, ' ');
    return false;
  }
  if (readMap_) readMap_->Translate(buffer_.data() + 1, buffer_.data() + 1, buffer_.size() - 1);
  clean_ = buffer_;
  cleanRecord_ = n;
  return true;
}

bool DBFile::WriteRecord(int32_t n) {
  if (n < 1 || n > count_) return true;  // a change of no record is dropped
  // Fields set to the values they had change nothing; the last record of a table cut short is
  // still written, as that puts the end of the file right.
  if (cleanRecord_ == n && buffer_ == clean_ && !(lastRecordCut_ && n == count_)) return true;
  cleanRecord_ = 0;
  std::string data = buffer_;
  if (writeMap_) writeMap_->Translate(data.data() + 1, data.data() + 1, data.size() - 1);
  const uint64_t at = RecordOffset(n);
  bool ok;
  if (n == count_) {
    data.push_back(static_cast<char>(kEndOfFile));
    ok = WriteAt(at, data.data(), data.size()) && CutAt(at + data.size());
  } else {
    ok = WriteAt(at, data.data(), data.size());
  }
  if (ok) {
    clean_ = buffer_;
    cleanRecord_ = n;
  }
  return ok;
}

bool DBFile::WriteBack() {
  if (!dirty_) return true;
  dirty_ = false;
  return WriteRecord(current_);
}

bool DBFile::ReadRecords(int32_t first, int32_t count, std::string& out) {
  out.resize(static_cast<size_t>(count) * recordLength_);
  if (count <= 0) return true;
  if (!ReadAt(RecordOffset(first), out.data(), out.size())) return false;
  if (readMap_)
    for (size_t r = 0; r < static_cast<size_t>(count); ++r)
      readMap_->Translate(&out[r * recordLength_ + 1], &out[r * recordLength_ + 1], recordLength_ - 1u);
  return true;
}

bool DBFile::WriteRecords(int32_t first, std::string_view data) {
  if (!writeMap_) return WriteAt(RecordOffset(first), data.data(), data.size());
  std::string copy(data);
  for (size_t at = 0; at + recordLength_ <= copy.size(); at += recordLength_)
    writeMap_->Translate(&copy[at + 1], &copy[at + 1], recordLength_ - 1u);
  return WriteAt(RecordOffset(first), copy.data(), copy.size());
}

// Parts of the header writer: the date and the first 12 bytes; the descriptors; the end byte
// after the last record with the file cut there.
bool DBFile::WriteHeader(bool date, bool descriptors, bool end) {
  if (date) {
    TodayInto(year_, month_, day_);
    std::string image = HeaderImage(false, count_);
    if (!WriteAt(0, image.data(), 12)) return false;
  }
  if (descriptors) {
    std::string image = HeaderImage(false, count_);
    if (!WriteAt(32, image.data() + 32, headerLength_ - 32u)) return false;
  }
  if (end) {
    const uint64_t at = RecordOffset(count_ + 1);
    const char eof = static_cast<char>(kEndOfFile);
    if (!WriteAt(at, &eof, 1) || !CutAt(at + 1)) return false;
  }
  return true;
}

// ---- navigation -------------------------------------------------------------------------------

bool DBFile::Flush() {
  if (!IsOpen()) return true;
  return WriteBack();
}

int32_t DBFile::Go(int32_t n) {
  if (!IsOpen()) return 0;
  WriteBack();
  if (n >= 1 && n <= count_) {
    ReadRecord(n);
    current_ = n;
  } else {
    current_ = n < 1 ? 0 : count_ + 1;
  }
  return current_;
}

int32_t DBFile::Skip(int32_t n) {
  if (!IsOpen() || current_ > count_) return current_;
  const int64_t target = static_cast<int64_t>(current_) + n;
  return Go(static_cast<int32_t>(std::clamp<int64_t>(target, 0, static_cast<int64_t>(count_) + 1)));
}

bool DBFile::Append(int32_t n) {
  if (!IsOpen()) return Fail("tabela nie jest otwarta"_cp);
  if (n <= 0) return true;
  if (mode_ != dbReadWrite) return Fail("tabela jest otwarta tylko do odczytu"_cp);
  if (!WriteBack()) return false;
  if (n > 0x7FFFFFFF - count_) return Fail("za dużo rekordów"_cp);
  const int32_t oldCount = count_;
  cleanRecord_ = 0;
  std::string blank(recordLength_, ' ');
  // Binary currency fields start at zero: blanks there would read as a huge number.
  for (const Field& f : fields_)
    if (f.type == 'Y') std::memset(&blank[f.offset], 0, f.length);
  buffer_ = blank;
  if (writeMap_) writeMap_->Translate(blank.data() + 1, blank.data() + 1, blank.size() - 1);

  // Records first, then the count: a failure part-way leaves the header telling the old count,
  // with the end byte put back, so the table stays readable.
  const size_t perChunk = std::max<size_t>(1, kChunkBytes / recordLength_);
  std::string chunk;
  uint64_t at = RecordOffset(oldCount + 1);
  bool ok = true;
  for (int64_t left = n; left > 0 && ok;) {
    size_t k = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(perChunk)));
    chunk.clear();
    chunk.reserve(k * recordLength_ + 1);
    for (size_t j = 0; j < k; ++j) chunk += blank;
    left -= static_cast<int64_t>(k);
    if (left == 0) chunk.push_back(static_cast<char>(kEndOfFile));
    ok = WriteAt(at, chunk.data(), chunk.size());
    at += chunk.size();
  }
  if (ok) {
    count_ = oldCount + n;
    ok = CutAt(at) && WriteHeader(true, false, false);
  }
  if (!ok) {
    std::string why = error_;
    count_ = oldCount;
    const char eof = static_cast<char>(kEndOfFile);
    if (WriteAt(RecordOffset(count_ + 1), &eof, 1)) CutAt(RecordOffset(count_ + 1) + 1);
    current_ = count_ + 1;
    return Fail(why);
  }
  current_ = count_;
  if (index_) {
    if (index_->IsOpen()) index_->Append(n);
    indexStale_ = true;
  }
  return true;
}

bool DBFile::Truncate(int32_t n) {
  if (!IsOpen()) return Fail("tabela nie jest otwarta"_cp);
  if (n < 0) n = 0;
  if (!(n == 0 || n < count_)) return true;
  if (mode_ != dbReadWrite) return Fail("tabela jest otwarta tylko do odczytu"_cp);
  const bool changed = n != count_;
  count_ = n;
  dirty_ = false;
  cleanRecord_ = 0;
  if (current_ > count_ + 1) current_ = count_ + 1;
  if (changed && index_) indexStale_ = true;
  return WriteHeader(true, false, true);
}

// ---- fields -----------------------------------------------------------------------------------

int DBFile::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (name == std::string_view(fields_[i].name)) return static_cast<int>(i);
  return -1;
}

std::string DBFile::FieldName(int pos) const {
  return ValidPos(pos) ? std::string(fields_[pos].name) : std::string();
}
char DBFile::FieldType(int pos) const { return ValidPos(pos) ? fields_[pos].type : '\0'; }
int DBFile::FieldDecimals(int pos) const { return ValidPos(pos) ? fields_[pos].decimals : 0; }
int DBFile::FieldLength(int pos) const { return ValidPos(pos) ? fields_[pos].length : 0; }

int DBFile::SetFieldName(int pos, std::string_view name, bool write) {
  if (!ValidPos(pos)) return -1;
  Field& f = fields_[pos];
  std::string stored =
      name.empty() ? std::string(1, f.type) + std::to_string(pos) : std::string(name.substr(0, 10));
  std::memset(f.name, 0, sizeof f.name);
  std::memcpy(f.name, stored.data(), std::min<size_t>(stored.size(), 10));
  // A rename that did not reach the file is not answered as done.
  if (write && !WriteHeader(false, true, false)) return -1;
  return pos;
}

std::string DBFile::GetRaw(int pos) const {
  if (!ValidPos(pos) || buffer_.empty()) return std::string();
  return buffer_.substr(fields_[pos].offset, fields_[pos].length);
}

std::string DBFile::GetString(int pos) const { return std::string(TrimRight(GetRaw(pos))); }

void DBFile::StoreField(int pos, std::string_view text, bool right) {
  if (!ValidPos(pos) || buffer_.empty()) return;
  const Field& f = fields_[pos];
  char* p = buffer_.data() + f.offset;
  const size_t len = f.length;
  const size_t take = std::min(len, text.size());
  if (right) {
    std::memset(p, ' ', len - take);
    std::memcpy(p + (len - take), text.data(), take);
  } else {
    std::memcpy(p, text.data(), take);
    std::memset(p + take, ' ', len - take);
  }
  dirty_ = true;
}

bool DBFile::StoreOverflow(int pos) {
  StoreField(pos, std::string(fields_[pos].length, '*'), false);
  return false;
}

void DBFile::SetString(int pos, std::string_view text) { StoreField(pos, text, false); }
void DBFile::SetStringRight(int pos, std::string_view text) { StoreField(pos, text, true); }

bool DBFile::GetBool(int pos) const {
  if (!ValidPos(pos) || buffer_.empty()) return false;
  const char c = buffer_[fields_[pos].offset];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void DBFile::SetBool(int pos, bool value) { StoreField(pos, value ? "T" : "F", false); }

int64_t DBFile::GetInteger(int pos) const {
  if (!ValidPos(pos) || buffer_.empty()) return 0;
  const Field& f = fields_[pos];
  if (f.type == 'Y') {
    const double v = GetFloat(pos);
    return std::fabs(v) < 9.2e18 ? std::llround(v) : 0;
  }
  const std::string text = GetRaw(pos);
  const size_t d = IsNumericType(f.type) ? f.decimals : 0;
  if (d == 0) return WholeNumber(text);
  const size_t len = text.size();
  long long whole = len > d + 1 ? WholeNumber(std::string_view(text).substr(0, len - d - 1)) : 0;
  // The digit right after the point rounds the magnitude half up.
  if (len >= d && text[len - d] > '4' && text[len - d] <= '9') {
    if (text.find('-') == std::string::npos)
      ++whole;
    else
      --whole;
  }
  return whole;
}

bool DBFile::SetInteger(int pos, int64_t value) {
  if (!ValidPos(pos) || buffer_.empty()) return false;
  const Field& f = fields_[pos];
  if (f.type == 'Y') return SetFloat(pos, static_cast<double>(value), -1);
  std::string text = std::to_string(value);
  if (IsNumericType(f.type) && f.decimals > 0) text += "." + std::string(f.decimals, '0');
  if (text.size() > f.length) return StoreOverflow(pos);
  SetStringRight(pos, text);
  return true;
}

double DBFile::GetFloat(int pos) const {
  if (!ValidPos(pos) || buffer_.empty()) return 0.0;
  const Field& f = fields_[pos];
  if (f.type == 'Y') {
    if (f.length < 8) return 0.0;
    int64_t raw = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer_.data() + f.offset);
    for (int i = 7; i >= 0; --i) raw = static_cast<int64_t>((static_cast<uint64_t>(raw) << 8) | p[i]);
    return static_cast<double>(raw) / Pow10(f.decimals);
  }
  const std::string text = GetRaw(pos);
  const size_t d = IsNumericType(f.type) ? f.decimals : 0;
  if (d == 0) return static_cast<double>(WholeNumber(text));
  const size_t len = text.size();
  std::string_view view(text);
  const long long a = len > d + 1 ? WholeNumber(view.substr(0, len - d - 1)) : 0;
  const long long b = WholeNumber(len >= d ? view.substr(len - d) : view);
  double v =
      static_cast<double>(a < 0 ? -a : a) + static_cast<double>(b < 0 ? -b : b) / Pow10(static_cast<int>(d));
  return text.find('-') != std::string::npos ? -v : v;
}

bool DBFile::SetFloat(int pos, double value, int decimals) {
  if (!ValidPos(pos) || buffer_.empty()) return false;
  const Field& f = fields_[pos];
  const int d = decimals < 0 ? f.decimals : decimals;
  if (f.type == 'Y') {
    // The stored integer is always scaled by the field's own decimals, the scale GetFloat reads
    // it back with; another count asked by the caller would store a different number.
    // A binary field cannot carry an overflow mark: a value it cannot hold leaves it unchanged.
    int64_t scaled = 0;
    if (f.length < 8 || !ScaleTruncated(value, f.decimals, scaled)) return false;
    uint64_t raw = static_cast<uint64_t>(scaled);
    unsigned char* p = reinterpret_cast<unsigned char*>(buffer_.data() + f.offset);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((raw >> (8 * i)) & 0xFF);
    dirty_ = true;
    return true;
  }
  if (!std::isfinite(value)) return StoreOverflow(pos);
  std::string text;
  if (d > 0) {
    text = plat::FormatFloat("0." + std::string(static_cast<size_t>(std::min(d, 30)), '0'), value);
    for (char& c : text)
      if (c == ',') c = '.';
  } else {
    text = plat::FormatFloat("0", std::trunc(value));
  }
  // No text: a value too large for any field (the formatters print none past 1e21).
  if (text.empty() || text.size() > f.length) return StoreOverflow(pos);
  SetStringRight(pos, text);
  return true;
}

void DBFile::SetDate(int pos, double dateTime) {
  if (!ValidPos(pos) || buffer_.empty()) return;
  const Field& f = fields_[pos];
  const plat::CivilTime t = plat::DecodeDateTime(dateTime);
  if (f.length == 2 || f.length == 3) {
    const int y = t.year <= 1980 ? t.year - 1900 : t.year - 1980;
    if (y < 0 || y > 255 || !std::isfinite(dateTime)) {
      StoreField(pos, "", false);
      return;
    }
    char bytes[3] = {static_cast<char>(y), static_cast<char>(t.month), static_cast<char>(t.day)};
    StoreField(pos, std::string_view(bytes, f.length), false);
    return;
  }
  static const double low = plat::EncodeDateTime(plat::CivilTime{1800, 1, 1});
  static const double high = plat::EncodeDateTime(plat::CivilTime{2199, 12, 31});
  if (!(dateTime > low && dateTime < high)) {
    StoreField(pos, "", false);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  StoreField(pos, text, false);
}
