#include "scenery/Symfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Crc.h"
#include "common/Files.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace {

// The file on disk for a root-relative name; empty when the name is refused or nothing is there.
fs::path ExistingFile(const std::string& name) {
  if (name.empty()) return {};
  auto p = plat::Root().Resolve(name);
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec)) return {};
  return *p;
}

// The size, DOS date and CRC of a content file, read through one open file: the name is
// resolved once and the file's own status gives its kind, size and date. False when the name is
// refused or no regular file is there (a pipe or device is not waited on).
bool MeasureOnDisk(const std::string& name, int64_t& bytes, uint32_t& dos, uint32_t& crc, uint64_t maxBytes) {
  if (name.empty()) return false;
  const auto p = plat::Root().Resolve(name);
  if (!p) return false;
  const plat::PlainFile in = plat::OpenPlainFileForReading(*p);
  if (!in) return false;
  bytes = static_cast<int64_t>(in.Size());
  dos = plat::DosFromDateTime(plat::DateTimeFromUnix(in.Status().st_mtime));
  if (bytes >= 0 && static_cast<uint64_t>(bytes) <= maxBytes && !FileCrc32(in.Fd(), bytes, crc)) crc = 0;
  return true;
}

std::string Cut100(std::string s) {
  if (s.size() > 100) s.resize(100);
  return s;
}

}  // namespace

SymStockFiles& StockFiles() {
  static SymStockFiles makers;
  return makers;
}

SymFile::SymFile(SymPack* owner, std::string_view name, bool exists) : SymBuffer(owner), fileName(name) {
  SetActive(exists);
  size = exists ? -1 : 0;
  SetSource(this);
}

SymFile::~SymFile() {
  if (CurrentScenery && !unregistered) CurrentScenery->ForgetFile(this);
}

std::string SymFile::Name() const {
  auto p = fileName.find('\\');
  return Cut100(p == std::string::npos ? fileName : fileName.substr(p + 1));
}

std::string SymFile::FileName() const {
  std::string s = fileName;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string SymFile::ShortName() const {
  auto p = fileName.rfind('\\');
  return Cut100(p == std::string::npos ? fileName : fileName.substr(p + 1));
}

bool SymFile::Load(bool parse) {
  if (parsing_) return false;
  // A text this object read from the disk is parsed again as it is held (an include file is
  // parsed once per include that expands it): its size, CRC and date describe those bytes, and
  // nothing on disk is looked at again. A file read empty stays empty: read again, it could hand
  // the includes after the first another version of a file that changes while the scenery loads.
  if (readText_ && readText_ == TextBegin()) return ParseHeld(parse);
  fs::path path = ExistingFile(fileName);
  if (path.empty()) {
    loadState = LoadState::Missing;
    return false;
  }
  if (!HasText()) {
    if (!ReadText(path.c_str())) {
      loadState = LoadState::Unreadable;
      if (CurrentScenery) CurrentScenery->NoteUnreadable(this);
      return false;
    }
    size = static_cast<int32_t>(TextSize());
    readText_ = TextBegin();
  }
  crc = Crc32Update(TextBegin(), static_cast<int64_t>(TextSize()), 0xFFFFFFFFu);
  uint32_t dos = 0;
  GetFileSizeAndTime(path, dos);
  age = dos;
  return ParseHeld(parse);
}

bool SymFile::ReadAhead() {
  if (parsing_) return false;
  if (HasText() || (readText_ && readText_ == TextBegin())) return HasText() && readText_ == TextBegin();
  fs::path path = ExistingFile(fileName);
  if (path.empty() || !ReadText(path.c_str())) {
    SetText(nullptr, 0);
    loadError.clear();
    return false;
  }
  size = static_cast<int32_t>(TextSize());
  readText_ = TextBegin();
  crc = Crc32Update(TextBegin(), static_cast<int64_t>(TextSize()), 0xFFFFFFFFu);
  uint32_t dos = 0;
  GetFileSizeAndTime(path, dos);
  age = dos;
  return HasText();
}

int64_t SymFile::BytesOnDisk() const {
  const fs::path path = ExistingFile(fileName);
  std::error_code ec;
  const auto n = path.empty() ? std::uintmax_t{0} : fs::file_size(path, ec);
  return path.empty() || ec ? -1 : static_cast<int64_t>(n);
}

bool SymFile::ReadText(const char* path) {
  // Another program (the simulator, an editor) may hold the file open, even for writing: a plain
  // read-only open shares every access on this platform. The bytes go straight into the text the
  // buffer keeps, with no second copy; a file that is not a plain file of a steady size (it grows
  // while read, it cannot be measured) is read by the general reader and copied.
  // Only a plain file is read: a FIFO or a device put in its place is refused, never waited on.
  plat::PlainFile in = plat::OpenPlainFileForReading(fs::path(path), &loadError);
  if (!in) {
    SetText(nullptr, 0);
    return false;
  }
  {
    const int fd = in.Fd();
    bool done = false;
    if (in.Size() > 0 && in.Size() <= kMaxBytes) {
      const size_t want = static_cast<size_t>(in.Size());
      if (char* p = NewText(want)) {
        size_t got = 0;
        bool failed = false;
        while (got < want) {
          const ssize_t r = ::read(fd, p + got, want - got);
          if (r < 0 && errno == EINTR) continue;
          if (r <= 0) {
            failed = r < 0;
            break;
          }
          got += static_cast<size_t>(r);
        }
        char probe;
        ssize_t more = 0;
        if (!failed && got == want) {
          do more = ::read(fd, &probe, 1);
          while (more < 0 && errno == EINTR);
        }
        if (!failed && more == 0) {
          CutText(got);
          done = true;
        }
      }
    }
    if (done) return true;
  }
  // Read again from the start, through the same descriptor.
  std::string bytes;
  if (::lseek(in.Fd(), 0, SEEK_SET) != 0 || !plat::ReadRest(in, fs::path(path), bytes, &loadError, kMaxBytes)) {
    SetText(nullptr, 0);
    return false;
  }
  SetText(bytes);
  return true;
}

bool SymFile::ParseHeld(bool parse) {
  // The heap is prepared before a text is read, as it grows by about as much again; a small file
  // (an include file is parsed once for every include that names it) waits until the files read
  // since the last time make a large one, as that takes a lock, a look at the heap's end and at
  // times a system call.
  constexpr size_t kHeapStep = 64 * 1024;
  thread_local size_t readSinceHeapPrepared = kHeapStep;
  readSinceHeapPrepared += TextSize();
  if (readSinceHeapPrepared >= kHeapStep) {
    SymText::PrepareHeap();
    readSinceHeapPrepared = 0;
  }
  loadState = LoadState::Loaded;
  StartReading();
  // Recorded once the text stands: the progress window reads this file's progress from its own
  // thread from now on.
  if (CurrentScenery && this != static_cast<SymBuffer*>(CurrentScenery))
    CurrentScenery->NoteFileLoading(this);
  // An empty file holds no statements: there is nothing to read, and no position to read from.
  if (parse && HasText()) {
    struct Parsing {
      bool& flag;
      explicit Parsing(bool& f) : flag(f) { flag = true; }
      ~Parsing() { flag = false; }
    } parsing(parsing_);
    SymPos pos = TextBegin();
    // Model and vehicle files (type ids from 33 on) read themselves.
    if (TypeId() >= symtype::IncludeFile) {
      Parse(this, pos, false);
    } else {
      ParseBody(*this, pos, false);
    }
    // Read to its end: the progress of the file is whole, even when its last token is followed
    // by line ends.
    SetTokenStart(TextEnd() - 1);
  }
  return true;
}

std::string SymFile::InfoText() {
  if (size == -1) {
    int64_t n = -1;
    uint32_t dos = 0, sum = 0;
    if (MeasureOnDisk(fileName, n, dos, sum, kMaxBytes) && n >= 0 && static_cast<uint64_t>(n) <= kMaxBytes) {
      size = static_cast<int32_t>(n);
      age = dos;
      crc = sum;
    }
  }
  if (size <= 0 && crc == 0 && age == 0) return "*";
  plat::CivilTime t = plat::DecodeDateTime(plat::DateTimeFromDos(age));
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d,%08X,%04d-%02d-%02d %02d:%02d:%02d", size < 0 ? 0 : size, crc, t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string SymFile::ManifestLine() { return FileName() + "," + InfoText() + "\r\n"; }

namespace {

// The ')' of the placeholder "(pN)" whose '(' is at `open`, before `end`; null when none closes
// there (no 'p', or no ')' after the digits).
const char* PlaceholderEnd(const char* open, const char* end) {
  if (open + 1 >= end || open[1] != 'p') return nullptr;
  const char* at = open + 2;
  while (at < end && *at >= '0' && *at <= '9') ++at;
  return at < end && *at == ')' ? at : nullptr;
}

// Its number N; wraps like the 8-bit number of the file format, and a wrapped value is never an
// entry.
int PlaceholderNumber(const char* open, const char* close) {
  int8_t n = 0;
  for (const char* at = open + 2; at < close; ++at)
    n = static_cast<int8_t>(static_cast<uint8_t>(n * 10 + (*at - '0')));
  return n;
}

}  // namespace

int SubstitutePlaceholder(std::string& token, const std::string_view* entries, int count, int& highest) {
  auto open = token.rfind('(');
  if (open == std::string::npos || open + 1 >= token.size() || token[open + 1] != 'p') return 1;
  const char* const begin = token.data();
  const char* const close = PlaceholderEnd(begin + open, begin + token.size());
  if (!close) return 0;
  const size_t at = static_cast<size_t>(close - begin);
  const int n = PlaceholderNumber(begin + open, close);
  if (n > highest) highest = n;
  if (entries && n >= 0 && n < count) {
    token.replace(open, at + 1 - open, entries[n]);
    return 1;
  }
  token.clear();
  return 0;
}

namespace {

// Byte classes of the include files' tokeniser: the separators that end a token, and the '(' that
// may begin a placeholder.
enum : uint8_t { kIncStop = 1, kIncOpen = 2 };
struct IncBytes {
  uint8_t of[256] = {};
  IncBytes() {
    for (int c = 0; c <= 32; ++c) of[c] = kIncStop;
    of[static_cast<unsigned char>(';')] = kIncStop;
    of[static_cast<unsigned char>('(')] = kIncOpen;
  }
};
const IncBytes kIncBytes;

}  // namespace

int SymIncFile::NextToken(SymPos& pos, std::string& token) {
  std::string_view view;
  const int n = NextTokenInPlace(pos, view);
  token.assign(view);  // the view may lie in the scratch text, which may be `token` itself
  return n;
}

int SymIncFile::NextTokenInPlace(SymPos& pos, std::string_view& token) {
  token = {};
  // The position is moved in a copy of its own, which the line counter's members cannot alias.
  SymPos p = pos;
  if (!SkipSeparators(p)) {
    pos = p;
    SetTokenStart(pos);
    return 0;
  }
  const SymPos start = p;
  SetTokenStartIn(start);
  const SymPos end = TextEnd();
  // One pass finds where the token ends and the last '(' in it, where a placeholder may begin.
  // The text is followed by a NUL, which ends a token: the loop needs no test of the end.
  SymPos open = nullptr;
  bool ended = false;
#if defined(__SSE2__)
  // Sixteen bytes at a time while they lie within the text and its NUL (most tokens end within
  // the first sixteen); the bytes near the end of the text go one by one below.
  const __m128i space = _mm_set1_epi8(' '), semicolon = _mm_set1_epi8(';'), paren = _mm_set1_epi8('(');
  while (end - p >= 15) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x), _mm_cmpeq_epi8(x, semicolon))));
    auto opens = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, paren)));
    if (stops) {
      const int at = std::countr_zero(stops);
      opens &= (1u << at) - 1;  // only those before the token's end
      if (opens) open = p + (std::bit_width(opens) - 1);
      p += at;
      ended = true;
      break;
    }
    if (opens) open = p + (std::bit_width(opens) - 1);
    p += 16;
  }
#endif
  for (; !ended; ++p) {
    const uint8_t c = kIncBytes.of[static_cast<unsigned char>(*p)];
    if (c & kIncStop) break;
    if (c & kIncOpen) open = p;
  }
  const SymPos tokenEnd = p;
  if (p < end) {
    // Include files consume the byte that ends a token.
    if (*p == '\n') CountLineFeed(p);
    ++p;
  }
  pos = p;
  // The token with its placeholder put in place, made at once from the text (as
  // SubstitutePlaceholder does it on the token's copy); a token without one is the text itself.
  const SymPos close = open ? PlaceholderEnd(open, tokenEnd) : nullptr;
  if (!close) {
    token = std::string_view(start, static_cast<size_t>(tokenEnd - start));
  } else {
    const int n = PlaceholderNumber(open, close);
    if (n > highest_) highest_ = n;
    if (parameters_ && n >= 0 && n < parameterCount_ && open == start && close + 1 == tokenEnd) {
      // The whole token is the placeholder: the entry itself, which stays while the file is read.
      token = parameters_[n];
    } else if (parameters_ && n >= 0 && n < parameterCount_) {
      // Made apart from the usual token's path, which then keeps fewer registers.
      auto make = [](std::string& into, const char* from, const char* open, std::string_view entry, const char* after,
                     const char* to) __attribute__((noinline)) {
        into.assign(from, open);
        into.append(entry);
        into.append(after, to);
      };
      make(scratch_, start, open, parameters_[n], close + 1, tokenEnd);
      token = scratch_;
    }
  }
  // A token was read even when its placeholder had no entry and it became empty: that is a value
  // (an empty one), not the end of the text, so the statement reads on to its closing word.
  return static_cast<int>(p - start);
}
