#include "shell/Fetchkind.h"

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <mutex>

#include "common/Crc.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"

namespace {

// What a body read whole in memory may hold, by kind: the largest such file the service has at
// a generous margin (a table of the catalogue, a scenery text, a settings file, a picture).
constexpr uint64_t kPictureBytes = 64ull << 20;
constexpr uint64_t kIniBytes = 16ull << 20;
constexpr uint64_t kCsvBytes = 64ull << 20;
constexpr uint64_t kTableBytes = 256ull << 20;
constexpr uint64_t kTextBytes = 256ull << 20;
// A 7z archive's closing header is read in memory to check its CRC.
constexpr uint64_t kSevenZipHeaderBytes = 64ull << 20;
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

QByteArray Bytes(std::string_view body) {
  return QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
}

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

// A web page or another markup text: its first byte after a byte-order mark and blanks is '<'.
bool MarkupStart(std::string_view body) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  size_t i = 0;
  while (i < body.size() && Blank(body[i])) ++i;
  return i < body.size() && body[i] == '<';
}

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

// Why an INI text is no settings file of its reader's: markup, binary bytes, an unclosed section
// name, no section and no "name=value" at all, or a section it needs missing. Empty when it reads.
// A section is named as the reader takes it: what stands between '[' and the first ']', without
// its blanks (a comment may follow).
std::string IniVerdict(std::string_view body, const std::vector<std::string>& needed, std::string_view what) {
  const std::string no = "nie jest "_cp.data() + std::string(what);
  if (MarkupStart(body)) return no + " (to strona WWW)";
  if (BinaryText(body)) return no + std::string(" (zawiera bajty, których nie ma w tekście)"_cp);
  std::vector<std::string> sections;
  bool values = false;
  std::string bad;
  ForEachLine(body, [&](std::string_view raw) {
    const std::string_view line = Trimmed(raw);
    if (!bad.empty() || line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line[0] == '<') {
      bad = " (to strona WWW)";
    } else if (HoldsTag(line)) {
      // A server's message put before the file, or a value in markup: a web page's text.
      bad = " (zawiera znaczniki HTML)";
    } else if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos)
        bad = std::string(" (niedomknięta nazwa sekcji)"_cp);
      else
        sections.push_back(plat::UpperCase1250(std::string(Trimmed(line.substr(1, close - 1)))));
    } else if (line.find('=') != std::string_view::npos) {
      values = true;
    }
    // A line without '=' is a name without a value, as a description section of a script holds.
  });
  if (!bad.empty()) return no + bad;
  if (!values && sections.empty()) return no + std::string(" (nie zawiera żadnego wpisu)"_cp);
  for (const std::string& need : needed) {
    const std::string upper = plat::UpperCase1250(need);
    const bool prefix = upper.size() >= 2 && upper.compare(upper.size() - 2, 2, ".*") == 0;
    const std::string stem = prefix ? upper.substr(0, upper.size() - 1) : upper;
    const bool found = std::any_of(sections.begin(), sections.end(), [&](const std::string& s) {
      return prefix ? s.size() > stem.size() && s.compare(0, stem.size(), stem) == 0 : s == upper;
    });
    if (!found) return no + std::string(" (brak sekcji ["_cp) + need + "])";
  }
  return {};
}

// A dBASE table: its header, the field descriptors ended by 0x0D, the record length the fields
// add up to, and exactly its records after the header (an end-of-file mark may follow).
bool WholeDbf(std::string_view b) {
  if (b.size() < 33) return false;
  const uint8_t version = uint8_t(b[0]);
  if ((version & 0x07) != 0x03 && version != 0x30 && version != 0x31 && version != 0x32) return false;
  const uint64_t records = Le(b, 4, 4);
  const uint64_t headerBytes = Le(b, 8, 2);
  const uint64_t recordBytes = Le(b, 10, 2);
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
  if (at >= headerBytes || fields == 0 || sum != recordBytes) return false;
  const uint64_t end = headerBytes + records * recordBytes;
  return b.size() == end || (b.size() == end + 1 && b.back() == '\x1A');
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

}  // namespace

bool WholeJpeg(std::string_view body) {
  if (body.substr(0, 2) != "\xFF\xD8") return false;
  size_t end = body.size();
  while (end > 2 && (body[end - 1] == '\0' || Blank(body[end - 1]))) --end;
  if (end < 4 || uint8_t(body[end - 2]) != 0xFF || uint8_t(body[end - 1]) != 0xD9) return false;
  const DecoderWarnings warnings;
  QImage picture;
  return picture.loadFromData(Bytes(body), "JPG") && !picture.isNull() && warnings.Count() == 0;
}

bool WholePng(std::string_view body) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
  if (body.substr(0, 8) != kSignature) return false;
  size_t at = 8;
  bool first = true;
  while (at + 12 <= body.size()) {
    const uint64_t length = Be32(body, at);
    if (length > 0x7FFFFFFFu || at + 12 + length > body.size()) return false;
    const std::string_view type = body.substr(at + 4, 4);
    if (first && type != "IHDR") return false;
    first = false;
    if (Crc(body.substr(at + 4, 4 + length)) != Be32(body, at + 8 + length)) return false;
    at += 12 + length;
    if (type == "IEND") {
      if (at != body.size()) return false;
      const DecoderWarnings warnings;
      QImage picture;
      return picture.loadFromData(Bytes(body), "PNG") && !picture.isNull() && warnings.Count() == 0;
    }
  }
  return false;
}

FetchKind FetchKindOfName(std::string_view name) {
  std::string upper = plat::UpperCase1250(std::string(name));
  if (upper.size() > 5 && upper.compare(upper.size() - 5, 5, ".PART") == 0) upper.resize(upper.size() - 5);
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

uint64_t HeldBytesOf(const FetchKind& kind) {
  switch (kind.body) {
    case BodyKind::JpegPicture:
    case BodyKind::PngPicture:
    case BodyKind::Picture:
      return kPictureBytes;
    case BodyKind::Ini:
    case BodyKind::AddonScript:
      return kIniBytes;
    case BodyKind::CsvLines:
      return kCsvBytes;
    case BodyKind::SrtmTile:
      return kind.size;
    case BodyKind::DbfTable:
      return kTableBytes;
    case BodyKind::SceneryText:
      return kTextBytes;
    case BodyKind::Archive:
    case BodyKind::ServiceFile:
      break;
  }
  return UINT64_MAX;
}

BodyProof::BodyProof(FetchKind kind) : kind_(std::move(kind)) {}

void BodyProof::Add(const char* data, size_t size) {
  const std::string_view piece(data, size);
  const uint64_t at = received_;
  received_ += size;
  if (head_.size() < kHeadBytes) head_.append(piece.substr(0, kHeadBytes - head_.size()));
  // Where a stream-read body begins: after a byte-order mark and blanks (a page of a server's
  // script may begin with many blank lines), its first byte tells a web page.
  for (size_t i = 0; !started_ && i < piece.size(); ++i) {
    const uint64_t offset = at + i;
    const char c = piece[i];
    if (offset < 3 && c == "\xEF\xBB\xBF"[offset]) continue;
    if (Blank(c)) continue;
    started_ = true;
    webPage_ = c == '<';
  }
  const uint64_t held = HeldBytesOf(kind_);
  if (held != UINT64_MAX) {
    if (received_ > held) {
      overHeld_ = true;
      held_.clear();
    } else {
      held_.append(piece);
    }
    return;
  }
  if (kind_.body != BodyKind::Archive) return;
  // A ZIP archive: its last bytes.
  tail_.append(piece);
  if (tail_.size() > kZipTailBytes) tail_.erase(0, tail_.size() - kZipTailBytes);
  // A 7z archive: its start header names where its closing header lies and how long it is.
  if (!nextKnown_ && head_.size() >= 32 && SevenZipHead(head_)) {
    nextKnown_ = true;
    nextStart_ = 32 + Le(head_, 12, 8);
    nextSize_ = Le(head_, 20, 8);
  }
  if (nextKnown_ && nextSize_ <= kSevenZipHeaderBytes && received_ > nextStart_ &&
      at < nextStart_ + nextSize_) {
    const uint64_t from = std::max(at, nextStart_);
    const uint64_t to = std::min(received_, nextStart_ + nextSize_);
    next_.append(piece.substr(static_cast<size_t>(from - at), static_cast<size_t>(to - from)));
  }
}

std::string BodyProof::Verdict() const {
  const BodyKind k = kind_.body;
  if (overHeld_)
    return "jest za duża jak na plik tego rodzaju (ponad "_cp.data() + std::to_string(HeldBytesOf(kind_)) +
           " B)";
  switch (k) {
    case BodyKind::JpegPicture:
      return WholeJpeg(held_) ? std::string() : std::string("nie jest całym obrazem JPEG"_cp);
    case BodyKind::PngPicture:
      return WholePng(held_) ? std::string() : std::string("nie jest całym obrazem PNG"_cp);
    case BodyKind::Picture:
      return WholeJpeg(held_) || WholePng(held_) ? std::string()
                                                 : std::string("nie jest całym obrazem JPEG ani PNG"_cp);
    case BodyKind::Ini:
      return IniVerdict(held_, kind_.sections, "plikiem INI");
    case BodyKind::AddonScript:
      return IniVerdict(held_, kind_.sections, "skryptem dodatku (plikiem INI z nagłówkiem [INFO])"_cp);
    case BodyKind::CsvLines: {
      // A web page holds no line of the format either; it is told as such.
      if (Trimmed(held_).empty()) return "jest pusta (same puste wiersze)";
      int good = 0;
      ForEachLine(held_, [&](std::string_view line) { good += kind_.line && kind_.line(line) ? 1 : 0; });
      return good > 0 ? std::string()
                      : std::string("nie jest plikiem CSV: nie zawiera żadnego poprawnego wiersza"_cp);
    }
    case BodyKind::SrtmTile:
      if (received_ == kind_.size) return {};
      return "nie jest kaflem SRTM3 (bajtów: "_cp.data() + std::to_string(received_) + " zamiast " +
             std::to_string(kind_.size) + ")";
    case BodyKind::DbfTable:
      return WholeDbf(held_) ? std::string() : std::string("nie jest całą tabelą DBF"_cp);
    case BodyKind::SceneryText:
      if (MarkupStart(held_)) return "nie jest plikiem tekstowym (to strona WWW)";
      if (BinaryText(held_))
        return std::string("nie jest plikiem tekstowym (zawiera bajty, których nie ma w tekście)"_cp);
      return {};
    case BodyKind::ServiceFile:
      return webPage_ ? std::string("jest stroną WWW, nie plikiem"_cp) : std::string();
    case BodyKind::Archive:
      if (SevenZipHead(head_)) {
        const bool whole = head_.size() >= 32 &&
                           Crc(std::string_view(head_).substr(12, 20)) == Le(head_, 8, 4) && nextKnown_ &&
                           received_ == nextStart_ + nextSize_ && next_.size() == nextSize_ &&
                           Crc(next_) == Le(head_, 28, 4);
        return whole ? std::string() : std::string("nie jest całym archiwum 7z"_cp);
      }
      if (ZipHead(head_))
        return WholeZipTail(tail_, received_) ? std::string() : std::string("nie jest całym archiwum ZIP"_cp);
      if (RarHead(head_)) return {};
      return "nie jest archiwum (7z, ZIP ani RAR)";
  }
  return {};
}
