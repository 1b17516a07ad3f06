#pragma once
// The simulator's log "errors.txt" read for missing files and bad sounds, the repair of a sound
// file's header, and the kinds of files dropped on the launcher. Texts are Windows-1250.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveEntry;

namespace launcher {

// The longest log read: a log past this is no simulator's log any user could want listed.
inline constexpr uint64_t kMaxLogBytes = 512ull << 20;

// Reads the root's "errors.txt"; false with a message for the user when it is missing or unreadable.
bool ReadSimulatorLog(std::string& text, std::string& error);

// Calls `line(keyword, rest)` for every line of the log from the second on; the keyword is the
// text up to and including the line's first ":", the rest what follows it (blanks kept). Lines
// without ":" have no keyword and are passed over. Line ends are CR LF, LF or CR.
template <class F>
void ForEachLogLine(std::string_view text, F&& line) {
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view whole = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    if (first) {
      first = false;
      continue;
    }
    const size_t colon = whole.find(':');
    if (colon == std::string_view::npos) continue;
    line(whole.substr(0, colon + 1), whole.substr(colon + 1));
  }
}

// The paths the log names as missing (the four keywords' rules), each once, sorted without
// regard to letter case.
std::vector<std::string> MissedFiles(std::string_view logText);
// The list as "missed.txt" holds it: one path a line, each ended by CR LF.
std::string MissedListText(const std::vector<std::string>& paths);

// The outcome of the header repair of one sound file.
enum class WavFix { Fixed, AlreadyRight, NotWave, ZeroRate };
// Works on the first 32 bytes of a file (fewer: not a wave): for a RIFF/WAVE file whose format
// chunk ("fmt ", size at least 16) gives a rate other than 22050 Hz, the byte rate is scaled to
// 22050 Hz and the rate set to it; only bytes 24 to 31 change. A rate of 0 cannot be scaled.
WavFix FixWavHeader(std::string& header);

struct SoundFixReport {
  int fixed = 0;      // headers rewritten
  int skipped = 0;    // missing, refused, not a wave or a rate of 0
  int unchanged = 0;  // already at 22050 Hz
  std::vector<std::string> errors;  // files that could not be written back
  std::vector<std::string> files;   // the files rewritten, as the log names them below "sounds\"
  std::vector<std::string> copies;  // their untouched copies (name + ".bak" beside each)
};
// Every "Bad sound:" line of the log: its first comma-text item names a file below "sounds\"
// (names that would leave that folder are refused); each header that needs it is repaired and
// the file replaced at once with the repaired copy, after the file as it was is kept beside it
// (name + ".bak"; an older copy there is the first original and stays). A file whose copy cannot
// be made is not touched.
SoundFixReport FixBadSounds(std::string_view logText);

// What a dropped (or opened) file is, by its extension: upper case, with its point, padded with
// blanks to four characters and cut there (".JPEG" counts as ".JPE").
enum class FileKind { None, Archive, Picture, Model, Installer };
FileKind KindOfFile(std::string_view path);

// Why an archive may not be unpacked into the root: an entry refused on its own
// (RefusedEntryReason) or one that would replace the settings file or the program; "" when it may.
std::string RefusedRootArchive(const std::vector<ArchiveEntry>& entries, std::string_view programName);

}  // namespace launcher
