#pragma once
// The scenery chores of the launcher's debugger page without the window: exchanging catenary
// pole includes, merging clone files, sorting track lines by their keys and renumbering posts.
// Texts are Windows-1250.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class SymScenery;

namespace launcher {

// One line of the pole exchange table: old file "=" new file ("~" before it: turned by 180°).
struct PoleRule {
  std::string from, to;
  double shift = 2.4;  // metres along the pole's heading
};
// The table's default lines.
std::vector<std::string> DefaultPoleRules();
// The rules of the table's lines; lines without "=" are passed over.
std::vector<PoleRule> ParsePoleRules(const std::vector<std::string>& lines);

// Exchanges the pole includes of the scenery whose file (without its first folder; "\" and "/"
// alike, letter case ignored) a rule names: the first matching rule's new file and shift. With
// `movedOnly` only includes of the moved set. The number of includes changed.
int ExchangePoles(SymScenery& scenery, const std::vector<PoleRule>& rules, bool movedOnly);

// The lines common to every clone file (the first file's order), each taken out of every file
// where it stands (its first line equal without regard to letter case); `progress` is called
// with the first file's line index now and then.
std::vector<std::string> TakeCommonLines(std::vector<std::vector<std::string>>& files,
                                         const std::function<void(size_t)>& progress = {});

// The key of a track line: after " track ", the text between the second and the third ";"
// (to the line's end without a third). False for a line without " track " or without two ";".
bool TrackKey(std::string_view line, std::string& key);
// Replaces every track line of `a` by its key; the number replaced.
int KeysOfTrackLines(std::vector<std::string>& a);
// Every track line of `b` whose key equals a whole line of `a` (letter case ignored; the first
// such line) takes that line's place in `a` and is emptied in `b`. The number moved.
int SortTrackLines(std::vector<std::string>& a, std::vector<std::string>& b,
                   const std::function<void(size_t)>& progress = {});

// A chainage post's number mirrored about `mirror`: |mirror - n|.
long long MirroredPostNumber(long long number, long long mirror);
struct PostReport {
  int renumbered = 0;
  int refused = 0;  // the new number would need more than four digits
};
// Renumbers every chainage post include (parameters 6 to 9 the digits) about `mirror`.
PostReport RenumberPosts(SymScenery& scenery, long long mirror);

// A file of lines: read with its line ends noted, written back with the same ends.
struct LineFile {
  std::vector<std::string> lines;
  std::string lineEnd = "\r\n";
};
// Reads a file below the root by its name; false with a message when it is refused or missing.
bool ReadLineFile(const std::string& name, LineFile& file, std::string& error);
// The file's text: every line ended by the file's line end.
std::string LineFileText(const LineFile& file);
// Writes a file below the root at once (atomically); false with a message.
bool WriteLineFile(const std::string& name, const LineFile& file, std::string& error);

}  // namespace launcher
