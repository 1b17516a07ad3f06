#pragma once
// The simulator's vehicle data file "dynamic\pkp\dynamic.dat": the vehicles a user may put into a
// scenery with the start program, each as four lines (the code used in scenery entries, the text
// shown, the kind 0 no interior / 1 a cab / 2 an interior, and a line passed over). Lines that
// begin with "//" are comments. Texts are Windows-1250.
#include <string>
#include <string_view>
#include <vector>

struct VehicleDataRow {
  std::string code;  // upper case
  std::string description;
  int kind = 0;      // 0..2
  int sequence = 0;  // the row's number as read, counted from 0
};

struct VehicleDataFile {
  // The comment lines in front of the first entry: saving keeps them there.
  std::vector<std::string> head;
  std::vector<VehicleDataRow> rows;
};

// The file's lines; a damaged file gives the rows that can be read.
VehicleDataFile ReadVehicleData(const std::vector<std::string>& lines);
// The kind of a kind line: its number when it is 0, 1 or 2, else 0.
int VehicleDataKind(std::string_view text);
// The file's lines: the head, then every row as four lines (code upper-cased and trimmed,
// description trimmed, the kind digit, an empty line).
std::vector<std::string> VehicleDataLines(const std::vector<std::string>& head,
                                          const std::vector<VehicleDataRow>& rows);
// The file's text with CR LF line ends.
std::string VehicleDataText(const std::vector<std::string>& lines);

// A larger file is damaged; it is not read whole.
inline constexpr uint64_t kMaxVehicleDataBytes = 4u << 20;
