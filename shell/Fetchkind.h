#pragma once
// What a downloaded body must be before it may replace its file (FetchKind), and the proof of it,
// read as the body streams in (BodyProof). Every download names its kind; a body that does not
// read whole as that kind replaces nothing. Texts are Windows-1250.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class BodyKind {
  JpegPicture,  // a JPEG picture that decodes whole, to its end marker
  PngPicture,   // a PNG picture whose chunks run whole, with their CRCs, to IEND
  Picture,      // either of the two (a preview the service names)
  Ini,          // INI text with the sections its reader needs, no markup
  AddonScript,  // an add-on script: INI text with its [INFO] header
  CsvLines,     // text with whole lines of which the reader's line check takes at least one
  SrtmTile,     // a height tile of its exact size
  Archive,      // a 7z or ZIP archive whose structure reads whole (a RAR by its signature); 7-Zip
                // then tests the file itself
  DbfTable,     // a dBASE table whose header, fields and records add up to the body
  SceneryText,  // a text of the simulator's: no web page, no binary bytes
  ServiceFile,  // any file the service names by itself (a texture, a model): only no web page
};

struct FetchKind {
  BodyKind body = BodyKind::SceneryText;
  // Ini: the sections its reader needs, without case; "NAME.*" stands for any section whose name
  // begins with "NAME.".
  std::vector<std::string> sections;
  uint64_t size = 0;  // SrtmTile: the tile's exact size in bytes
  // CsvLines: whether one line (without its line end) is fit to be kept.
  std::function<bool(std::string_view line)> line;

  static FetchKind Of(BodyKind body) {
    FetchKind k;
    k.body = body;
    return k;
  }
  static FetchKind Jpeg() { return Of(BodyKind::JpegPicture); }
  static FetchKind Png() { return Of(BodyKind::PngPicture); }
  static FetchKind Picture() { return Of(BodyKind::Picture); }
  static FetchKind Ini(std::vector<std::string> needed) {
    FetchKind k = Of(BodyKind::Ini);
    k.sections = std::move(needed);
    return k;
  }
  static FetchKind AddonScript() {
    FetchKind k = Of(BodyKind::AddonScript);
    k.sections = {"INFO"};
    return k;
  }
  static FetchKind CsvLines(std::function<bool(std::string_view)> check) {
    FetchKind k = Of(BodyKind::CsvLines);
    k.line = std::move(check);
    return k;
  }
  static FetchKind SrtmTile(uint64_t bytes) {
    FetchKind k = Of(BodyKind::SrtmTile);
    k.size = bytes;
    return k;
  }
  static FetchKind Archive() { return Of(BodyKind::Archive); }
  static FetchKind DbfTable() { return Of(BodyKind::DbfTable); }
  static FetchKind SceneryText() { return Of(BodyKind::SceneryText); }
  static FetchKind ServiceFile() { return Of(BodyKind::ServiceFile); }
};

// The kind of a file the user or a list names only by its name: pictures, add-on scripts,
// archives and tables by their extension, the simulator's texts by theirs; any other name is a
// file the service names (only no web page).
FetchKind FetchKindOfName(std::string_view name);

// The most a body of the kind may hold: it is read whole in memory (an archive or a file the
// service names is read as it streams, and only the transfer's own limit holds).
uint64_t HeldBytesOf(const FetchKind& kind);

// Whether the bytes are a whole JPEG picture: its start and end markers (only padding may follow
// the end) and a picture that decodes without a warning. A picture cut short whose last bytes
// happen to be an end marker decodes all the same, with a warning.
bool WholeJpeg(std::string_view body);
// Whether the bytes are a whole PNG picture: its signature, every chunk with its CRC, IEND last
// and nothing after it, and a picture that decodes.
bool WholePng(std::string_view body);

// The proof of one body, fed as it arrives.
class BodyProof {
 public:
  explicit BodyProof(FetchKind kind);
  void Add(const char* data, size_t size);
  // Why the body is not of its kind, as the words after "Odpowiedź serwera " ("nie jest całym
  // obrazem JPEG"); empty when it is.
  std::string Verdict() const;
  const FetchKind& Kind() const { return kind_; }
  uint64_t Received() const { return received_; }

 private:
  FetchKind kind_;
  uint64_t received_ = 0;
  std::string held_;  // the whole body, or an archive's head and its closing part
  std::string tail_;  // a ZIP archive's last bytes (its closing directory lies there)
  bool overHeld_ = false;
  bool webPage_ = false;  // a stream-read body that begins as a web page
  bool started_ = false;
  std::string head_;  // the first bytes of a stream-read body
  // A 7z archive: where its closing header lies, read from the head; and that header.
  uint64_t nextStart_ = 0, nextSize_ = 0;
  bool nextKnown_ = false;
  std::string next_;
};
