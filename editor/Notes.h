#pragma once
// Note files of places: small text files named after a place's WGS84 coordinates, kept in the
// folders "vsftodo", "vsfnotes", "vsfdone" and "vsftext" of the root. Pasted coordinate lists
// become notes, the notes of places inside the open store are shown as marker records, remarks are
// appended as dated lines and notes move between the folders. Texts are Windows-1250; the store
// is CurrentStore; folders are found through plat::Root().
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"

namespace editor::notes {

inline constexpr uint16_t kKindMarker = 0xAF00;
inline constexpr uint16_t kKindMarkerFile = 0x20AF;  // "<folder>\<file>"
inline constexpr uint16_t kKindMarkerLine = 0x21AF;  // line 1 of the note
// Notes are small; a larger file is read only this far.
inline constexpr size_t kMaxNoteBytes = 1 << 20;
// Names longer than this are not listed (a name of six-decimal degrees fits).
inline constexpr size_t kMaxListedName = 23;

// The folders in list order, with their bits in a search mask.
inline constexpr const char* kFolders[4] = {"vsftodo", "vsfnotes", "vsfdone", "vsftext"};
inline constexpr const char* kAllFolders = "(wszystkich)";
// The mask of a folder choice: 1, 2, 4, 8, 15 for "(wszystkich)", 0 for anything else.
int FolderMask(std::string_view choice);
// The move target proposed when a folder is chosen for listing; empty when the choice proposes
// none.
std::string ProposedTarget(std::string_view listed);

// One pasted line taken apart.
struct PastedLine {
  double latitude = 0, longitude = 0;
  std::string fileName;     // "<lat>,<lon>.txt"; empty when the line makes no note
  std::string firstLine;    // "F0,F1,F2;F3,F4,F5,F6"
  std::string description;  // what followed the seventh number, trimmed
};
PastedLine SplitPastedLine(std::string_view line);

struct PasteCount {
  int created = 0;
  int duplicated = 0;
  int refused = 0;      // notes that could not be written
  std::string refusal;  // the first of them and why: "vsftodo\<file>: <reason>"
};
// Makes a note in "vsftodo" for every line of `text` that names a place not noted yet.
PasteCount CreateNotesFromText(std::string_view text);
// "Utworzono plików: N, powielonych: M", and when notes could not be written
// "; nie zapisano: K (vsftodo\<file>: <reason>)".
std::string PasteCaption(const PasteCount& count);

// True for a name of the note form: a number, ",", a number, ".txt" (any case), nothing else.
bool IsNoteName(std::string_view name);
// The file of a note in one of the four folders; none for any other folder or name.
std::optional<std::filesystem::path> NotePath(std::string_view folder, std::string_view name);
// A list line "<folder>\<file>" split at its last '\'; false when it is no note of the folders.
bool SplitListLine(std::string_view line, std::string& folder, std::string& name);
std::optional<std::filesystem::path> NotePathOfListLine(std::string_view line);

// The first kMaxNoteBytes bytes of a file; none when it is no regular file or cannot be read.
std::optional<std::string> ReadNote(const std::filesystem::path& file);
// The lines of a text, as a string list loads them (CR LF, LF or CR end a line; a last line without
// an ending still counts).
std::vector<std::string> SplitLines(std::string_view text);

// Removes every marker of an earlier search with the two name records it names, in one pass over
// the store whatever the number of markers. The number of markers removed.
int RemoveMarkers();

struct ListedNote {
  std::string text;  // "<folder>\<file>"
  store::VsfRecord* marker = nullptr;
};
// The search: old markers go, and every note of the mask's folders whose place lies inside the
// extent of the store's placed objects and path segments gets a marker and a list line.
std::vector<ListedNote> SearchNotes(int mask);

// The marker of a list line now: the record `id` while it is still that line's marker (a later
// search may have given its slot to another note's marker), else the first marker of the line;
// none when the line has no marker.
store::VsfRecord* MarkerOfListLine(std::string_view line, uint32_t id);

// "yyyymmddhhmmss: " of a calendar value.
std::string RemarkStamp(double dateTime);
// Appends a dated remark to a note; line breaks in the remark become blanks. False when the file
// is missing or cannot be written, with the reason in `why` ("odnośnik prowadzi poza folder
// symulatora" for a note that links out of the root).
bool AppendRemark(const std::filesystem::path& file, std::string_view remark, double dateTime,
                  std::string* why = nullptr);

// Moves the note of a list line into the target folder. Empty on success, else the reason to show
// the user (Windows-1250). `shownLines` is the line count of the note as shown.
std::string MoveNote(std::string_view listLine, std::string_view target, int shownLines);

}  // namespace editor::notes
