#pragma once
// Timetables of the simulator: the boxed text tables under "scenery\", the list of the ones that
// exist, the import of a timetable copied as text from a HAFAS journey planner, and the writer of
// a new boxed table. The window TFRozklad (Frozklad) holds the controls; this does the work.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// One station row of a timetable.
struct TRozPozycja {
  int KmLine = -1;  // which of the row's three lines carries the chainage; -1 none
  double Km = 0;
  int Speed = 0;
  std::string Station;
  double ExtraNumber = -100;  // -100 or less: none
  std::string ExtraText;
  int Mark = 2;      // any other value writes '1' into the marker column
  int Arrival = -1;  // seconds after midnight; -1 none
  int Departure = -1;
  int StopTime = -1;  // seconds; -1 none
};

// The window keeps at most this many rows.
constexpr int kTimetableRows = 100;
// The width of a boxed table's lines.
constexpr int kTimetableWidth = 64;

// Adds a timetable name to a sorted list without case duplicates: a name with "-" is skipped,
// ".txt" at its end (any case) goes.
void AddTimetableName(std::vector<std::string>& list, std::string_view name);
// The timetables under "scenery\" of the root: its *.txt files, the files of its folders whose
// names hold ".txt" (exact case) and the *.txt files one folder deeper. Folders starting with
// '.' and linked folders are passed over. Sorted without case.
std::vector<std::string> ListTimetables();
// The file of a listed name: "scenery\" + name + ".TXT".
std::string TimetableFileName(std::string_view listed);

// "hh:mm" as the planner writes it: hours * 3600 + minutes * 60 (each 0 when no integer); -1 for
// a text without ':'.
int HafasTime(std::string_view text);
// One row from one pasted station line, cut by its fixed columns.
TRozPozycja ParseHafasRow(std::string_view line);

// What an import found. Each part is set only when its marker line was met.
struct HafasResult {
  std::optional<std::string> number;    // the train number line
  std::optional<std::string> from, to;  // the relation "A --> B"
  bool tableStarted = false;            // the "----" line below " Stacja ": the row count starts again
  std::vector<TRozPozycja> rows;        // at most kTimetableRows
};
// The import of pasted lines; fewer than 6 lines give an empty result.
HafasResult ParseHafas(const std::vector<std::string>& lines);

// Grid texts of a row: "hh:nn" of a time greater than 0, "nn" of a stop greater than 0; else "".
std::string GridTime(int seconds);
std::string GridMinutes(int seconds);

// The three text lines of a row, each ending in CR LF.
std::string FormatRow(const TRozPozycja& row, int width = kTimetableWidth);
// The lines of a new boxed table (without line ends): the ten header lines with the train (its
// kind and number, as pasted or typed) and the relation written in, the rows, and the last line
// turned into the closing border. The braking share and the locomotive are left for the user.
std::vector<std::string> TimetableLines(std::string_view from, std::string_view to,
                                        const std::vector<TRozPozycja>& rows, std::string_view train = {});
// The file a save names: a bare name goes into "scenery" and gets ".txt" when it has no
// extension, as the list of known timetables reads them; a name with a folder stays as typed.
std::string TimetableSaveName(std::string_view typed);
// Lines of a memo's text, a last empty line (the text ended with a line end) not counted.
int PastedLineCount(std::string_view text);

}  // namespace viewer
