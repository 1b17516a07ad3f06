#pragma once
// What a downloaded body must be before it may replace its file (FetchKind), the proof of it, read
// as the body streams in (BodyProof), and the one door through which a body from the network
// reaches the disk (BodyDoor). Every download names its kind; a body that does not read whole as
// that kind replaces nothing. Texts are Windows-1250.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileIo.h"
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
  Described,    // a file an add-on script describes by its length and CRC-32, whatever its name
};

// What the lines of a CsvLines body came to: only whole lines the check takes are written.
struct CsvTally {
  int kept = 0;
  int dropped = 0;
  bool cut = false;     // the last line had no line end (it is not kept)
  std::string cutLine;  // its first 80 bytes, control characters as '?'
};

// A kind is made only by its named makers below: no download has one by default.
struct FetchKind {
  BodyKind body;
  // Ini: the sections its reader needs, without case; "NAME.*" stands for any section whose name
  // begins with "NAME.", and "A|B|C" for one of them at least.
  std::vector<std::string> sections;
  uint64_t size = 0;  // SrtmTile: the tile's exact size in bytes; Described: the file's length
  uint32_t crc = 0;   // Described: its CRC-32
  int width = 0, height = 0;  // pictures: the size the caller needs, 0 for any
  // DbfTable: the fields its reader needs, each by its name with the least length it must have.
  std::vector<std::pair<std::string, int>> fields;
  // CsvLines: whether one line (without its line end) is fit to be kept, and what the lines came to.
  std::function<bool(std::string_view line)> line;
  std::shared_ptr<CsvTally> tally;

  static FetchKind Of(BodyKind body) { return FetchKind(body); }
  static FetchKind Jpeg(int width = 0, int height = 0) {
    FetchKind k = Of(BodyKind::JpegPicture);
    k.width = width;
    k.height = height;
    return k;
  }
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
  // `tally`, when given, learns what the lines came to.
  static FetchKind CsvLines(std::function<bool(std::string_view)> check, std::shared_ptr<CsvTally> tally = nullptr) {
    FetchKind k = Of(BodyKind::CsvLines);
    k.line = std::move(check);
    k.tally = tally ? std::move(tally) : std::make_shared<CsvTally>();
    return k;
  }
  static FetchKind SrtmTile(uint64_t bytes) {
    FetchKind k = Of(BodyKind::SrtmTile);
    k.size = bytes;
    return k;
  }
  static FetchKind Archive() { return Of(BodyKind::Archive); }
  static FetchKind DbfTable(std::vector<std::pair<std::string, int>> needed = {}) {
    FetchKind k = Of(BodyKind::DbfTable);
    k.fields = std::move(needed);
    return k;
  }
  static FetchKind SceneryText() { return Of(BodyKind::SceneryText); }
  static FetchKind ServiceFile() { return Of(BodyKind::ServiceFile); }
  // A file whose length and CRC-32 an add-on script gives: they prove it, not its name.
  static FetchKind Described(uint64_t length, uint32_t crc) {
    FetchKind k = Of(BodyKind::Described);
    k.size = length;
    k.crc = crc;
    return k;
  }

 private:
  explicit FetchKind(BodyKind kind) : body(kind) {}
};

// The kind of a file the user or a list names only by its name: pictures, add-on scripts,
// archives and tables by their extension, the simulator's texts by theirs; any other name is a
// file the service names (only no web page).
FetchKind FetchKindOfName(std::string_view name);

// The proof of one body, fed as it arrives; it holds no more of it than a line, a table's header
// or an archive's closing header. A picture is decoded from the file the body was staged in.
class BodyProof {
 public:
  explicit BodyProof(FetchKind kind);
  void Add(const char* data, size_t size);
  // The bytes to write of what was added since the last call: the body itself, but for CsvLines
  // only its whole lines the check takes (each ended by CR LF).
  bool Shapes() const { return kind_.body == BodyKind::CsvLines; }
  std::string TakeShaped();
  // Why the body is not of its kind, as the words after "Odpowiedź serwera " ("nie jest całym
  // obrazem JPEG"); empty when it is. A picture is read from `stagedFd`, the file the body was
  // written to (a picture without one is no picture).
  std::string Verdict(int stagedFd = -1) const;
  const FetchKind& Kind() const { return kind_; }
  uint64_t Received() const { return received_; }

 private:
  void Line(std::string_view line);
  void EndLines();
  FetchKind kind_;
  uint64_t received_ = 0;
  bool webPage_ = false;  // the body begins as a web page (after a byte-order mark and blanks)
  bool started_ = false;
  bool binary_ = false;   // a byte no text holds
  std::string head_;      // the first bytes
  // Text kinds: the line being read, and whether one ran past what a line may hold.
  std::string line_;
  bool longLine_ = false;
  bool linesEnded_ = false;
  // Ini: what its lines held.
  std::vector<std::string> sections_;
  bool values_ = false;
  std::string bad_;
  // CsvLines: the lines to write.
  std::string shaped_;
  bool csvBlank_ = true;
  // SrtmTile: a sample's first byte waiting for its second, and whether a sample was no height.
  int pendingByte_ = -1;
  bool noHeight_ = false;
  // DbfTable: its header as it came (up to its length), and its last byte.
  std::string dbfHeader_;
  char lastByte_ = 0;
  // Described: the CRC-32 so far.
  uint32_t crc_ = 0xFFFFFFFFu;
  // An archive: a ZIP archive's last bytes (its closing directory lies there); a 7z archive's
  // closing header, where its start header says it lies.
  std::string tail_;
  uint64_t nextStart_ = 0, nextSize_ = 0;
  bool nextKnown_ = false;
  uint32_t nextCrc_ = 0xFFFFFFFFu;
  uint64_t nextGot_ = 0;
};

// The one door through which a body from the network reaches the disk. It stages the body in the
// target's folder under a name of the program's own (made exclusively there, never through a
// link; a user's file of any name is never touched), proves it as it streams (holding a piece,
// never the body), and moves that very staged file, not a name, over the target.
class BodyDoor {
 public:
  BodyDoor(const std::filesystem::path& target, FetchKind kind);
  bool IsOpen() const { return writer_.IsOpen(); }
  const std::string& Error() const { return writer_.Error(); }
  const std::error_code& ErrorCode() const { return writer_.ErrorCode(); }
  // Proves and writes one piece; false when the write failed (Error).
  bool Add(const char* data, size_t size);
  uint64_t Received() const { return proof_.Received(); }
  const FetchKind& Kind() const { return proof_.Kind(); }
  // Why the whole body is no file of its kind (the words after "Odpowiedź serwera "); empty when
  // it is. `testArchive` reads a staged archive by a path that leads to the staged file itself
  // (never to a name in the folder) and answers why it is refused, empty when it passes.
  std::string Verdict(const std::function<std::string(const std::string& path)>& testArchive = {});
  // Moves the staged file over the target (never runnable); false with Error when it could not.
  bool Commit();
  void Abort() { writer_.Abort(); }

 private:
  plat::AtomicFileWriter writer_;
  BodyProof proof_;
  bool failed_ = false;
};
