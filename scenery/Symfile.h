#pragma once
// Source files of a text scenery: SymFile, a buffer read whole from a file of the simulator's
// root, with its size, CRC-32 and date; SymIncFile, the file of an include statement, whose
// tokeniser puts the include's parameters in place of "(p1)", "(p2)" ... while it reads.
//
// File names are relative to the root with '\' separators, as the scenery text writes them; they
// reach the disk only through the platform resolver (without case, confined to the root).
#include <cstdint>
#include <string>
#include <string_view>

#include "scenery/Symbuffer.h"

class SymFile : public SymBuffer {
 public:
  // With `exists` the file is active and not yet measured (size -1); without it inactive, size 0.
  SymFile(SymPack* owner, std::string_view fileName, bool exists);
  ~SymFile() override;

  // How the last Load ended.
  enum class LoadState : uint8_t { NotLoaded, Loaded, Missing, Unreadable };

  std::string fileName;  // relative to the root, '\' separators, as given
  int32_t size = -1;     // bytes read; -1 not yet measured; 0 for a file missing at creation
  uint32_t crc = 0;      // CRC-32 of the bytes
  uint32_t age = 0;      // modification time, packed DOS date-time; 0 until read
  LoadState loadState = LoadState::NotLoaded;
  std::string loadError;  // why the file could not be read (Unreadable)
  // The statement that named the file (a node, an event, an include ...): the file belongs to it,
  // so a file named from the scenery's own text counts as one of its main files. Cleared when
  // that statement is destroyed.
  SymItem* referrer = nullptr;

  uint8_t TypeId() const override { return symtype::File; }
  // The file name after its first '\' (the whole name without one), at most 100 characters.
  std::string Name() const override;
  // The file name with '/' separators.
  std::string FileName() const override;
  // Reads the file (once; later calls parse the kept text again) and, with `parse`, parses it into
  // the children. False when the name is empty, the file is missing or it cannot be read, and
  // when the file is already being parsed (an include ring): the caller then must not take the
  // file's children, which still belong to the reading further up.
  bool Load(bool parse = true) override;
  // The file name after its last '\', at most 100 characters.
  virtual std::string ShortName() const;
  // Reads and measures the file now, when it was never read, without parsing it or changing how
  // the last load ended (a later Load parses the bytes read here); true when it holds the bytes
  // read from the disk. Nothing is reported for a file that cannot be read: its Load does that.
  bool ReadAhead();
  // The file's size on disk now; -1 when it is missing.
  int64_t BytesOnDisk() const;
  bool IsParsing() const { return parsing_; }
  // The text this object read from the disk (null when its text was set otherwise).
  const char* ReadText() const { return readText_; }
  // Set on a file object that the scenery's registry never holds (a copy that parses a file's
  // text on another thread, a file made there and never needed): its end looks nothing up.
  bool unregistered = false;

  // "size,CRC,yyyy-mm-dd hh:nn:ss" (measured on disk when never read), or "*" for a missing file.
  std::string InfoText();
  // One package manifest line: the name with '/', ",", InfoText, "\r\n".
  std::string ManifestLine();

  // Largest file read whole; larger ones are reported unreadable instead of being allocated.
  static constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

 private:
  // Marks the held text as read, measures nothing, and parses it when asked.
  bool ParseHeld(bool parse);
  // Reads the file into the text; false with `loadError` set.
  bool ReadText(const char* path);

  // Set while the file parses: an include that reaches this file again while it is being read
  // (a file that includes itself, or a ring of files) is refused instead of recursing forever.
  bool parsing_ = false;
  // The text this object read from the disk (null when its text was set otherwise).
  const char* readText_ = nullptr;
};

class SymIncFile : public SymFile {
 public:
  using SymFile::SymFile;

  // The including statement's entries (0 the file name, 1.. the parameters); shared, not owned:
  // they must stay as they are while the file is read.
  void SetParameters(const std::string_view* entries, int count) {
    parameters_ = entries;
    parameterCount_ = entries ? count : 0;
  }
  const std::string_view* Parameters() const { return parameters_; }
  int ParameterCount() const { return parameterCount_; }
  // The largest placeholder number met while reading.
  int HighestParameter() const { return highest_; }
  void RaiseHighestParameter(int n) {
    if (n > highest_) highest_ = n;
  }
  // No placeholder met yet (a file object read again for another include).
  void ResetHighestParameter() { highest_ = 0; }

  // The next token with its placeholder replaced; the bytes read, 0 only at the end of the text
  // (a placeholder without an entry gives an empty token, not the end).
  int NextToken(SymPos& pos, std::string& token) override;
  // The same token as a view: into the text when it holds no placeholder, else into the scratch
  // text (valid until the next read).
  int NextTokenInPlace(SymPos& pos, std::string_view& token);

 private:
  const std::string_view* parameters_ = nullptr;
  int parameterCount_ = 0;
  int highest_ = 0;
};

// Puts entry N of `entries` in place of the last "(pN)" of `token`. Returns 1 when the token
// stands (changed or not), 0 when it became empty or is a broken placeholder ("(p1" stays as it
// is). `highest` rises to the largest N met. Numbers wrap as a signed 8-bit value; no N outside
// 0..count-1 selects an entry.
int SubstitutePlaceholder(std::string& token, const std::string_view* entries, int count, int& highest);

// Makers of the file classes that the rolling-stock library supplies (text models, vehicle physics
// files, vehicle model definitions). The library installs them at start; until then the scenery
// keeps plain files for models and lets vehicle files fall back to plain files as well.
using SymFileMaker = SymFile* (*)(SymPack* owner, std::string_view fileName, bool exists);
struct SymStockFiles {
  SymFileMaker model = nullptr;            // type id 35
  SymFileMaker physics = nullptr;          // ".chk" / ".fiz", type id 38
  SymFileMaker modelDefinition = nullptr;  // ".mmd", type id 2
};
SymStockFiles& StockFiles();
