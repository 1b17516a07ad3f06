/*
 * Parses the lines of the vehicle data file into rows and builds the lines and the text again for
 * saving. Comments in front of the first entry survive in the head, while later comments and the
 * fourth line of an entry are dropped on reading.
 */
#include "stock/Vehicledata.h"

#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "stock/Stocktext.h"

namespace {

bool IsComment(const std::string& line) { return line.size() >= 2 && line[0] == '/' && line[1] == '/'; }

}  // namespace

int VehicleDataKind(std::string_view text) {
  long long v = 0;
  if (!plat::StrictToInt(stocktext::Trim(text), v) || v < 0 || v > 2) return 0;
  return static_cast<int>(v);
}

VehicleDataFile ReadVehicleData(const std::vector<std::string>& lines) {
  VehicleDataFile file;
  const size_t n = lines.size();
  size_t i = 0;
  while (i < n && IsComment(lines[i])) file.head.push_back(lines[i++]);
  // Starts over from the top; the head comments are skipped again below.
  i = 0;
  while (i < n) {
    while (i < n && IsComment(lines[i])) ++i;
    if (i + 2 < n && !lines[i].empty()) {
      VehicleDataRow row;
      row.code = plat::UpperCase1250(lines[i]);
      row.description = lines[i + 1];
      row.kind = VehicleDataKind(lines[i + 2]);
      row.sequence = static_cast<int>(file.rows.size());
      file.rows.push_back(std::move(row));
      i += 3;
    }
    // Passes over an entry's fourth line, or over one line where no entry starts. An entry at
    // index 0 uses 0 to 2, this skips 3, and the next begins at 4.
    ++i;
  }
  return file;
}

std::vector<std::string> VehicleDataLines(const std::vector<std::string>& head,
                                          const std::vector<VehicleDataRow>& rows) {
  std::vector<std::string> out = head;
  for (const VehicleDataRow& r : rows) {
    out.push_back(plat::UpperCase1250(stocktext::Trim(r.code)));
    out.emplace_back(stocktext::Trim(r.description));
    out.push_back(std::to_string(r.kind < 0 || r.kind > 2 ? 0 : r.kind));
    out.emplace_back();
  }
  return out;
}

std::string VehicleDataText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}
