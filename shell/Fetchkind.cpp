#include "shell/Fetchkind.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <mutex>

#include "common/Crc.h"
#include "platform/Cp1250Literal.h"
#include "platform/ReadFile.h"
#include "platform/Text1250.h"

namespace {

// The longest line a text of the simulator's, a settings file or a line list holds; a longer one
// is no line of theirs (and is not held).
constexpr size_t kLineBytes = 1 << 20;
// A table's header: 32 bytes and 32 for each field, 2 bytes tell its length.
constexpr size_t kDbfHeaderBytes = 65535;
// A picture's file is read in pieces of this size.
constexpr size_t kFilePiece = 64 << 10;
// A ZIP archive's closing directory record lies within its last 22 + 65535 bytes.
constexpr size_t kZipTailBytes = 22 + 65535;
constexpr size_t kHeadBytes = 64;

// The warnings Qt's message handler gets on this thread while one is open: the picture decoder
// tells of data that ends early ("premature end of data segment") only so, and still gives a
// picture, its missing part filled in. The handler is put in place by the first one open and the
// one before it back by the last one closed; messages of other threads, and other kinds, go on
// to the handler before it.
class DecoderWarnings {
 public:
  DecoderWarnings() : outer_(current_) {
    const std::lock_guard<std::mutex> lock(Mutex());
    if (open_++ == 0) before_ = qInstallMessageHandler(&Handle);
    current_ = this;
  }
  ~DecoderWarnings() {
    current_ = outer_;
    const std::lock_guard<std::mutex> lock(Mutex());
    if (--open_ == 0) qInstallMessageHandler(before_);
  }
  DecoderWarnings(const DecoderWarnings&) = delete;
  DecoderWarnings& operator=(const DecoderWarnings&) = delete;
  int Count() const { return count_; }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (current_ && (type == QtWarningMsg || type == QtCriticalMsg)) {
      ++current_->count_;
      return;
    }
    QtMessageHandler before;
    {
      const std::lock_guard<std::mutex> lock(Mutex());
      before = before_;
    }
    if (before) before(type, context, message);
  }
  static thread_local DecoderWarnings* current_;
  static inline int open_ = 0;
  static inline QtMessageHandler before_ = nullptr;
  DecoderWarnings* outer_;
  int count_ = 0;
};
thread_local DecoderWarnings* DecoderWarnings::current_ = nullptr;

uint32_t Be32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}
uint64_t Le(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + static_cast<size_t>(i)]);
  return v;
}
uint32_t Crc(std::string_view b) {
  return Crc32Update(b.data(), static_cast<int64_t>(b.size()), 0xFFFFFFFFu);
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte no text file of the simulator holds: NUL and the control bytes but tab, line ends, form
// feed and the old end-of-file mark.
bool BinaryByte(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A;
}

bool BinaryText(std::string_view body) {
  return std::any_of(body.begin(), body.end(),
                     [](char c) { return BinaryByte(static_cast<unsigned char>(c)); });
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    start = end + 1;
  }
}

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a line holds a web page's tag ("<b>", "</td>", "<br />", "<!-- ", "<?php"): a '<' that
// opens one of the tags a server's page or message is made of, and a '>' after it. A '<' of a
// plain text ("v <60 km/h", "<-- tu", "<brak>") opens none.
bool HoldsTag(std::string_view line) {
  static constexpr std::string_view kTags[] = {
      "a", "b", "i", "u", "p", "br", "hr", "em", "tt", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
      "tr", "td", "th", "div", "pre", "img", "span", "font", "form", "html", "head", "body", "meta", "link",
      "title", "style", "table", "script", "strong", "center", "noscript", "iframe", "input", "button"};
  for (size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
    size_t name = at + 1;
    if (name < line.size() && (line[name] == '!' || line[name] == '?')) {
      if (line.find('>', name) != std::string_view::npos) return true;
      continue;
    }
    if (name < line.size() && line[name] == '/') ++name;
    size_t end = name;
    while (end < line.size() && (Letter(line[end]) || (end > name && line[end] >= '1' && line[end] <= '6'))) ++end;
    if (end == name || end == line.size()) continue;
    const char after = line[end];
    if (after != '>' && after != ' ' && after != '\t' && after != '/') continue;
    if (line.find('>', end) == std::string_view::npos) continue;
    const std::string tag = plat::LowerCase1250(std::string(line.substr(name, end - name)));
    if (std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags)) return true;
  }
  return false;
}

// Whether an INI text's sections hold those its reader needs: "NAME.*" any section beginning
// with "NAME.", "A|B" one of the names. Empty when they do, else the words of what is missing.
std::string MissingSections(const std::vector<std::string>& sections, const std::vector<std::string>& needed) {
  auto has = [&](const std::string& need) {
    const std::string upper = plat::UpperCase1250(need);
    const bool prefix = upper.size() >= 2 && upper.compare(upper.size() - 2, 2, ".*") == 0;
    const std::string stem = prefix ? upper.substr(0, upper.size() - 1) : upper;
    return std::any_of(sections.begin(), sections.end(), [&](const std::string& s) {
      return prefix ? s.size() > stem.size() && s.compare(0, stem.size(), stem) == 0 : s == upper;
    });
  };
  for (const std::string& need : needed) {
    std::vector<std::string> any;
    for (size_t start = 0;;) {
      const size_t bar = need.find('|', start);
      any.push_back(need.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (std::any_of(any.begin(), any.end(), has)) continue;
    std::string named;
    for (size_t i = 0; i < any.size(); ++i)
      named += (i == 0 ? "" : i + 1 == any.size() ? " ani " : ", ") + ("[" + any[i] + "]");
    return std::string(" (brak sekcji "_cp) + named + ")";
  }
  return {};
}

// A dBASE table's header: its version, the field descriptors ended by 0x0D and the record length
// they add up to. The records it names must then follow it exactly (an end-of-file mark may
// follow them). False while `b` holds less than the whole header, or when it is no table's.
bool DbfHeader(std::string_view b, uint64_t& headerBytes, uint64_t& records, uint64_t& recordBytes) {
  if (b.size() < 33) return false;
  const uint8_t version = uint8_t(b[0]);
  if ((version & 0x07) != 0x03 && version != 0x30 && version != 0x31 && version != 0x32) return false;
  records = Le(b, 4, 4);
  headerBytes = Le(b, 8, 2);
  recordBytes = Le(b, 10, 2);
  if (headerBytes < 33 || recordBytes < 1 || headerBytes > b.size()) return false;
  uint64_t fields = 0, sum = 1;  // the deletion mark
  size_t at = 32;
  for (; at + 1 <= headerBytes && b[at] != '\x0D'; at += 32) {
    if (at + 32 > headerBytes) return false;
    const std::string_view name = b.substr(at, 11);
    if (name[0] == '\0' || BinaryByte(static_cast<unsigned char>(name[0]))) return false;
    const char type = b[at + 11];
    if (std::string_view("CNLDFMBGIYTO@+0VWQ").find(type) == std::string_view::npos) return false;
    sum += uint8_t(b[at + 16]) + (type == 'C' ? uint64_t(uint8_t(b[at + 17])) << 8 : 0);
    ++fields;
  }
  return at < headerBytes && fields > 0 && sum == recordBytes;
}

// The length of the field `name` in a table's header (one DbfHeader took), -1 when it has none.
int DbfFieldLength(std::string_view b, uint64_t headerBytes, std::string_view name) {
  for (size_t at = 32; at + 32 <= headerBytes && b[at] != '\x0D'; at += 32) {
    std::string_view field = b.substr(at, 10);
    field = field.substr(0, field.find('\0'));
    if (field != name) continue;
    const char type = b[at + 11];
    return uint8_t(b[at + 16]) + (type == 'C' ? int(uint8_t(b[at + 17])) << 8 : 0);
  }
  return -1;
}

// Whether the head of a body is a 7z archive's signature.
bool SevenZipHead(std::string_view b) {
  return b.size() >= 6 && b.substr(0, 6) == std::string_view("7z\xBC\xAF\x27\x1C", 6);
}
bool ZipHead(std::string_view b) {
  return b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}
bool RarHead(std::string_view b) {
  return b.size() >= 7 && b.substr(0, 6) == std::string_view("Rar!\x1A\x07", 6);
}

// A ZIP archive ends with its directory's closing record, which tells where the directory lies
// and how long it is: both must meet the record, or the archive was cut.
bool WholeZipTail(std::string_view tail, uint64_t total) {
  if (tail.size() < 22) return false;
  for (size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (tail.substr(at, 4) != std::string_view("PK\x05\x06", 4)) continue;
    const uint64_t comment = Le(tail, at + 20, 2);
    if (at + 22 + comment != tail.size()) continue;
    const uint64_t recordAt = total - tail.size() + at;
    const uint64_t dirSize = Le(tail, at + 12, 4), dirOffset = Le(tail, at + 16, 4);
    if (dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu) return true;  // ZIP64: 7-Zip tests it
    return dirOffset + dirSize == recordAt;
  }
  return false;
}

// Reads `size` bytes of the file at `offset`; false when they are not all there.
bool ReadAt(int fd, uint64_t offset, char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A staged file read by the picture decoder, in the pieces it asks for.
class StagedDevice : public QIODevice {
 public:
  explicit StagedDevice(plat::PlainFile file) : file_(std::move(file)) {}
  bool Opened() const { return static_cast<bool>(file_); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(file_.Size()); }
  bool seek(qint64 pos) override {
    if (pos < 0) return false;
    at_ = pos;
    return QIODevice::seek(pos);
  }

 protected:
  qint64 readData(char* data, qint64 max) override {
    for (;;) {
      const ssize_t n = ::pread(file_.Fd(), data, static_cast<size_t>(max), static_cast<off_t>(at_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      at_ += n;
      return n;
    }
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  plat::PlainFile file_;
  qint64 at_ = 0;
};

// The picture in the file decodes without a warning, at the size asked for (0: any); the words of
// what is wrong, empty when nothing is. The file is reached by its descriptor, with an offset of
// its own.
std::string DecodeVerdict(int fd, const char* format, int width, int height, const std::string& notWhole) {
  // Opened anew through the descriptor, as a plain file, with an offset of its own.
  StagedDevice file(plat::OpenPlainFileForReading("/proc/self/fd/" + std::to_string(fd)));
  if (!file.Opened() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return notWhole;
  QImageReader reader(&file, format);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if ((width > 0 && size.width() != width) || (height > 0 && size.height() != height)) {
    if (!size.isValid()) return notWhole;
    return "nie jest obrazem o wymiarach "_cp.data() + std::to_string(width) + " x " + std::to_string(height) +
           " (ma " + std::to_string(size.width()) + " x " + std::to_string(size.height()) + ")";
  }
  const DecoderWarnings warnings;
  const QImage picture = reader.read();
  return !picture.isNull() && warnings.Count() == 0 ? std::string() : notWhole;
}

// A whole JPEG picture: its start marker, its end marker last (only padding may follow it), and
// a picture that decodes without a warning (one cut short whose last bytes happen to be an end
// marker decodes all the same, with a warning).
std::string JpegVerdict(int fd, int width, int height) {
  const std::string no("nie jest całym obrazem JPEG"_cp);
  const uint64_t size = FileSize(fd);
  char head[2];
  if (size < 4 || !ReadAt(fd, 0, head, 2) || std::string_view(head, 2) != "\xFF\xD8") return no;
  // The end marker, behind any padding, read from the end piece by piece.
  uint64_t end = size;
  std::string piece;
  while (end > 2) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kFilePiece, end));
    piece.resize(n);
    if (!ReadAt(fd, end - n, piece.data(), n)) return no;
    size_t i = n;
    while (i > 0 && (piece[i - 1] == '\0' || Blank(piece[i - 1]))) --i;
    if (i == 0) {
      end -= n;
      continue;
    }
    end -= n - i;
    break;
  }
  char mark[2];
  if (end < 4 || !ReadAt(fd, end - 2, mark, 2) || uint8_t(mark[0]) != 0xFF || uint8_t(mark[1]) != 0xD9) return no;
  return DecodeVerdict(fd, "JPG", width, height, no);
}

// A whole PNG picture: its signature, every chunk with its CRC, IEND last and nothing after it,
// and a picture that decodes.
std::string PngVerdict(int fd, int width, int height) {
  const std::string no("nie jest całym obrazem PNG"_cp);
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
  const uint64_t size = FileSize(fd);
  char sig[8];
  if (size < 8 || !ReadAt(fd, 0, sig, 8) || std::string_view(sig, 8) != kSignature) return no;
  uint64_t at = 8;
  bool first = true;
  std::string piece;
  while (at + 12 <= size) {
    char head[8];
    if (!ReadAt(fd, at, head, 8)) return no;
    const std::string_view h(head, 8);
    const uint64_t length = Be32(h, 0);
    if (length > 0x7FFFFFFFu || at + 12 + length > size) return no;
    const std::string_view type = h.substr(4, 4);
    if (first && type != "IHDR") return no;
    first = false;
    // The register runs on from piece to piece (Crc32Update gives its complement).
    uint32_t crc = ~Crc32Update(head + 4, 4, 0xFFFFFFFFu);
    for (uint64_t done = 0; done < length;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kFilePiece, length - done));
      piece.resize(n);
      if (!ReadAt(fd, at + 8 + done, piece.data(), n)) return no;
      crc = ~Crc32Update(piece.data(), static_cast<int64_t>(n), crc);
      done += n;
    }
    char stored[4];
    if (!ReadAt(fd, at + 8 + length, stored, 4) || ~crc != Be32(std::string_view(stored, 4), 0)) return no;
    at += 12 + length;
    if (type == "IEND") return at == size ? DecodeVerdict(fd, "PNG", width, height, no) : no;
  }
  return no;
}

// Whether two bytes of a height tile (big-endian) are a height: the void mark, or metres from a
// deep mine to above the highest summit. A text's bytes (a web page) never are.
bool Height(uint8_t high, uint8_t low) {
  const int v = static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
  return v == -32768 || (v >= -1000 && v <= 9000);
}

}  // namespace

FetchKind FetchKindOfName(std::string_view name) {
  std::string upper = plat::UpperCase1250(std::string(name));
  const size_t dot = upper.rfind('.');
  const size_t slash = upper.find_last_of("\\/");
  const std::string ext =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : upper.substr(dot);
  if (ext == ".JPG" || ext == ".JPEG") return FetchKind::Jpeg();
  if (ext == ".PNG") return FetchKind::Png();
  if (ext == ".V_I") return FetchKind::AddonScript();
  if (ext == ".7Z" || ext == ".ZIP" || ext == ".RAR") return FetchKind::Archive();
  if (ext == ".DBF") return FetchKind::DbfTable();
  // The simulator's texts: sceneries, their includes and models, settings and vehicle files.
  static const char* const kTexts[] = {".SCN", ".SCM", ".INC", ".CTR", ".T3D", ".TXT",
                                       ".INI", ".CSV", ".FIZ", ".CHK", ".MMD"};
  for (const char* t : kTexts)
    if (ext == t) return FetchKind::SceneryText();
  return FetchKind::ServiceFile();
}

BodyProof::BodyProof(FetchKind kind) : kind_(std::move(kind)) {
  if (kind_.body == BodyKind::CsvLines && !kind_.tally) kind_.tally = std::make_shared<CsvTally>();
  if (kind_.tally) *kind_.tally = CsvTally();
}

namespace {
bool LineKind(BodyKind k) { return k == BodyKind::Ini || k == BodyKind::AddonScript || k == BodyKind::CsvLines; }
}  // namespace

void BodyProof::Line(std::string_view raw) {
  while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (kind_.body == BodyKind::CsvLines) {
    if (!Trimmed(raw).empty()) csvBlank_ = false;
    if (raw.empty()) return;
    if (kind_.line && kind_.line(raw)) {
      shaped_.append(raw).append("\r\n");
      ++kind_.tally->kept;
    } else {
      ++kind_.tally->dropped;
    }
    return;
  }
  // An INI text, read as its reader takes it.
  const std::string_view line = Trimmed(raw);
  if (!bad_.empty() || line.empty() || line[0] == ';' || line[0] == '#') return;
  if (line[0] == '<') {
    bad_ = " (to strona WWW)";
  } else if (HoldsTag(line)) {
    // A server's message put before the file, or a value in markup: a web page's text.
    bad_ = " (zawiera znaczniki HTML)";
  } else if (line[0] == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
      bad_ = std::string(" (niedomknięta nazwa sekcji)"_cp);
    else
      sections_.push_back(plat::UpperCase1250(std::string(Trimmed(line.substr(1, close - 1)))));
  } else if (line.find('=') != std::string_view::npos) {
    values_ = true;
  }
  // A line without '=' is a name without a value, as a description section of a script holds.
}

void BodyProof::EndLines() {
  if (linesEnded_ || !LineKind(kind_.body)) return;
  linesEnded_ = true;
  if (longLine_) return;
  std::string_view last(line_);
  while (!last.empty() && last.back() == '\r') last.remove_suffix(1);
  if (kind_.body == BodyKind::CsvLines) {
    if (last.empty()) return;
    if (!Trimmed(last).empty()) csvBlank_ = false;
    // A line without its end was cut: it is not kept, and it is named.
    kind_.tally->cut = true;
    kind_.tally->cutLine = std::string(last.substr(0, 80));
    for (char& c : kind_.tally->cutLine)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return;
  }
  Line(last);
}

void BodyProof::Add(const char* data, size_t size) {
  const std::string_view piece(data, size);
  const uint64_t at = received_;
  received_ += size;
  if (head_.size() < kHeadBytes) head_.append(piece.substr(0, kHeadBytes - head_.size()));
  // Where a body begins: after a byte-order mark and blanks (a page of a server's script may begin
  // with many blank lines), its first byte tells a web page.
  for (size_t i = 0; !started_ && i < piece.size(); ++i) {
    const uint64_t offset = at + i;
    const char c = piece[i];
    if (offset < 3 && c == "\xEF\xBB\xBF"[offset]) continue;
    if (Blank(c)) continue;
    started_ = true;
    webPage_ = c == '<';
  }
  const BodyKind k = kind_.body;
  if ((k == BodyKind::SceneryText || k == BodyKind::Ini || k == BodyKind::AddonScript) && !binary_)
    binary_ = BinaryText(piece);
  if (LineKind(k)) {
    size_t start = 0;
    while (start < piece.size()) {
      const size_t end = piece.find('\n', start);
      const std::string_view part = piece.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (!longLine_) {
        if (line_.size() + part.size() > kLineBytes) {
          longLine_ = true;
          line_.clear();
          if (k == BodyKind::CsvLines) ++kind_.tally->dropped;
        } else {
          line_.append(part);
        }
      }
      if (end == std::string_view::npos) break;
      if (!longLine_) Line(line_);
      else if (k != BodyKind::CsvLines) bad_ = bad_.empty() ? std::string(" (zawiera zbyt długi wiersz)"_cp) : bad_;
      // A long CSV line is dropped and the next one read; a settings file is refused.
      if (k == BodyKind::CsvLines) longLine_ = false;
      line_.clear();
      start = end + 1;
    }
    return;
  }
  switch (k) {
    case BodyKind::SrtmTile:
      for (char c : piece) {
        if (pendingByte_ < 0) {
          pendingByte_ = static_cast<uint8_t>(c);
          continue;
        }
        if (!Height(static_cast<uint8_t>(pendingByte_), static_cast<uint8_t>(c))) noHeight_ = true;
        pendingByte_ = -1;
      }
      return;
    case BodyKind::DbfTable:
      if (dbfHeader_.size() < kDbfHeaderBytes)
        dbfHeader_.append(piece.substr(0, kDbfHeaderBytes - dbfHeader_.size()));
      if (!piece.empty()) lastByte_ = piece.back();
      return;
    case BodyKind::Described:
      crc_ = ~Crc32Update(data, static_cast<int64_t>(size), crc_);
      return;
    case BodyKind::Archive:
      break;
    default:
      return;
  }
  // A ZIP archive: its last bytes.
  tail_.append(piece);
  if (tail_.size() > kZipTailBytes) tail_.erase(0, tail_.size() - kZipTailBytes);
  // A 7z archive: its start header names where its closing header lies and how long it is.
  if (!nextKnown_ && head_.size() >= 32 && SevenZipHead(head_)) {
    nextKnown_ = true;
    nextStart_ = 32 + Le(head_, 12, 8);
    nextSize_ = Le(head_, 20, 8);
  }
  // Its CRC runs over it as it comes: nothing of it is held.
  if (nextKnown_ && received_ > nextStart_ && at < nextStart_ + nextSize_) {
    const uint64_t from = std::max(at, nextStart_);
    const uint64_t to = std::min(received_, nextStart_ + nextSize_);
    nextCrc_ = ~Crc32Update(data + (from - at), static_cast<int64_t>(to - from), nextCrc_);
    nextGot_ += to - from;
  }
}

std::string BodyProof::TakeShaped() {
  std::string out;
  out.swap(shaped_);
  return out;
}

std::string BodyProof::Verdict(int stagedFd) const {
  const_cast<BodyProof*>(this)->EndLines();
  const BodyKind k = kind_.body;
  auto text = [&](const char* what) -> std::string {
    const std::string no = "nie jest "_cp.data() + std::string(what);
    if (webPage_) return no + " (to strona WWW)";
    if (binary_) return no + std::string(" (zawiera bajty, których nie ma w tekście)"_cp);
    if (!bad_.empty()) return no + bad_;
    if (!values_ && sections_.empty()) return no + std::string(" (nie zawiera żadnego wpisu)"_cp);
    const std::string missing = MissingSections(sections_, kind_.sections);
    return missing.empty() ? std::string() : no + missing;
  };
  switch (k) {
    case BodyKind::JpegPicture:
      return stagedFd < 0 ? std::string("nie jest całym obrazem JPEG"_cp) : JpegVerdict(stagedFd, kind_.width, kind_.height);
    case BodyKind::PngPicture:
      return stagedFd < 0 ? std::string("nie jest całym obrazem PNG"_cp) : PngVerdict(stagedFd, kind_.width, kind_.height);
    case BodyKind::Picture: {
      const std::string no("nie jest całym obrazem JPEG ani PNG"_cp);
      if (stagedFd < 0) return no;
      if (head_.substr(0, 2) == "\xFF\xD8") {
        const std::string why = JpegVerdict(stagedFd, kind_.width, kind_.height);
        return why.find(" x ") != std::string::npos ? why : why.empty() ? std::string() : no;
      }
      const std::string why = PngVerdict(stagedFd, kind_.width, kind_.height);
      return why.find(" x ") != std::string::npos ? why : why.empty() ? std::string() : no;
    }
    case BodyKind::Ini:
      return text("plikiem INI");
    case BodyKind::AddonScript:
      return text("skryptem dodatku (plikiem INI z nagłówkiem [INFO])"_cp.data());
    case BodyKind::CsvLines:
      // A web page holds no line of the format either; it is told as such.
      if (csvBlank_) return "jest pusta (same puste wiersze)";
      if (kind_.tally->kept > 0) return {};
      // A line cut short is named: it may be the one line that was to come.
      return std::string("nie jest plikiem CSV: nie zawiera żadnego poprawnego wiersza"_cp) +
             (kind_.tally->cut ? std::string(", pominięto ucięty ostatni wiersz (bez końca wiersza): \""_cp) +
                                     kind_.tally->cutLine + "\""
                               : std::string());
    case BodyKind::SrtmTile:
      if (received_ != kind_.size)
        return "nie jest kaflem SRTM3 (bajtów: "_cp.data() + std::to_string(received_) + " zamiast " +
               std::to_string(kind_.size) + ")";
      if (noHeight_) return std::string("nie jest kaflem SRTM3 (zawiera bajty, które nie są wysokościami)"_cp);
      return {};
    case BodyKind::DbfTable: {
      uint64_t headerBytes = 0, records = 0, recordBytes = 0;
      if (!DbfHeader(dbfHeader_, headerBytes, records, recordBytes))
        return std::string("nie jest całą tabelą DBF"_cp);
      const uint64_t end = headerBytes + records * recordBytes;
      const bool whole = received_ == end || (received_ == end + 1 && lastByte_ == '\x1A');
      if (!whole) return std::string("nie jest całą tabelą DBF"_cp);
      for (const auto& [name, length] : kind_.fields) {
        const int has = DbfFieldLength(dbfHeader_, headerBytes, name);
        if (has < length)
          return "jest tabelą DBF bez pola "_cp.data() + name +
                 (has < 0 ? std::string() : " o długości co najmniej "_cp.data() + std::to_string(length));
      }
      return {};
    }
    case BodyKind::SceneryText:
      if (webPage_) return "nie jest plikiem tekstowym (to strona WWW)";
      if (binary_) return std::string("nie jest plikiem tekstowym (zawiera bajty, których nie ma w tekście)"_cp);
      return {};
    case BodyKind::ServiceFile:
      return webPage_ ? std::string("jest stroną WWW, nie plikiem"_cp) : std::string();
    case BodyKind::Described: {
      auto hex = [](uint32_t v) {
        char t[9];
        std::snprintf(t, sizeof t, "%08X", v);
        return std::string(t);
      };
      if (received_ != kind_.size)
        return "nie jest plikiem, który opisuje skrypt (bajtów: "_cp.data() + std::to_string(received_) +
               " zamiast " + std::to_string(kind_.size) + ")";
      const uint32_t crc = ~crc_;
      if (crc != kind_.crc)
        return "nie jest plikiem, który opisuje skrypt (CRC "_cp.data() + hex(crc) + " zamiast " + hex(kind_.crc) + ")";
      return {};
    }
    case BodyKind::Archive:
      if (SevenZipHead(head_)) {
        const bool whole = head_.size() >= 32 &&
                           Crc(std::string_view(head_).substr(12, 20)) == Le(head_, 8, 4) && nextKnown_ &&
                           received_ == nextStart_ + nextSize_ && nextGot_ == nextSize_ &&
                           ~nextCrc_ == Le(head_, 28, 4);
        return whole ? std::string() : std::string("nie jest całym archiwum 7z"_cp);
      }
      if (ZipHead(head_))
        return WholeZipTail(tail_, received_) ? std::string() : std::string("nie jest całym archiwum ZIP"_cp);
      if (RarHead(head_)) return {};
      return "nie jest archiwum (7z, ZIP ani RAR)";
  }
  return {};
}

// ---- the door ----------------------------------------------------------------------------------

BodyDoor::BodyDoor(const std::filesystem::path& target, FetchKind kind)
    : writer_(target), proof_(std::move(kind)) {}

bool BodyDoor::Add(const char* data, size_t size) {
  if (failed_) return false;
  proof_.Add(data, size);
  if (proof_.Shapes()) {
    const std::string lines = proof_.TakeShaped();
    failed_ = !writer_.Write(lines);
  } else {
    failed_ = !writer_.Write(data, size);
  }
  return !failed_;
}

std::string BodyDoor::Verdict(const std::function<std::string(const std::string& path)>& testArchive) {
  if (failed_ || !writer_.WriteOut()) {
    failed_ = true;
    return Error();
  }
  std::string why = proof_.Verdict(writer_.Descriptor());
  if (!why.empty()) return why;
  if (proof_.Kind().body == BodyKind::Archive && testArchive) {
    // The staged file itself, by its descriptor: no name in the folder, which anyone could swap.
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(writer_.Descriptor());
    return testArchive(path);
  }
  return {};
}

bool BodyDoor::Commit() {
  if (failed_) {
    writer_.Abort();
    return false;
  }
  // Nothing fetched may be run: the file gets no run bits, whatever the one it replaces had.
  writer_.DropRunBits();
  return writer_.Commit();
}
