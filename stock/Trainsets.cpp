/*
 * Carries train sets between live vehicles, sections of an ini file and texts framed by "trainset"
 * and "endtrainset". Saving passes the lines of StoredVehicleLines to StoreVehicleLines; loading
 * takes a section from StoredSets, reads it with ReadStoredSet and frames the lines again. The
 * section name ties the store together: it holds the vehicle lines and is also the key of the
 * description in [TRAINSET]. The caption functions only read what they are given.
 */
#include "stock/Trainsets.h"

#include <algorithm>

#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symfile.h"
#include "scenery/Symtrainset.h"

namespace {

// Makes a vehicle's text fit a single ini value; breaks inside the text are kept, and the framing
// functions add the line ends again.
std::string TrimBreaks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

template <typename F>
void ForEachVehicle(const SymTrainSet& set, F f) {
  for (SymItem* item = set.firstChild; item; item = item->Next())
    if (item->TypeId() == symtype::Dynamic) f(*static_cast<SymNodeDynamic*>(item));
}

}  // namespace

std::string TrainSetClipboardText(const SymTrainSet& set) {
  std::string text = "trainset none none 0 0\r\n";
  // No line end is added here, so each vehicle's text has to bring its own.
  ForEachVehicle(set, [&](SymNodeDynamic& v) { text += v.ToText(); });
  return text + "endtrainset\r\n";
}

std::vector<std::string> StoredVehicleLines(const SymTrainSet& set) {
  std::vector<std::string> lines;
  ForEachVehicle(set, [&](SymNodeDynamic& v) { lines.push_back(TrimBreaks(v.ToText())); });
  return lines;
}

std::string StoreKey(int index) { return (index < 10 ? "0" : "") + std::to_string(index); }

std::string ShortenedDescription(const std::string& description) {
  // 80 characters stay whole; 81 become 77 plus three dots, again 80.
  return description.size() > 80 ? description.substr(0, 77) + "..." : description;
}

std::vector<std::string> ReadStoredSet(const plat::IniFile& ini, const std::string& section) {
  std::vector<std::string> lines;
  // A gap ends the set: with "00", "01" and "03" only two lines are read. A key with an empty
  // value still counts as a line.
  for (int i = 0; ini.ValueExists(section, StoreKey(i)); ++i)
    lines.push_back(ini.ReadString(section, StoreKey(i), ""));
  return lines;
}

std::string StoreVehicleLines(plat::IniFile& ini, const std::vector<std::string>& lines,
                              const std::string& description) {
  // Numbers freed by removed sets are used again: with TRAINSET0 and TRAINSET2 present the new set
  // becomes TRAINSET1.
  int n = 0;
  while (ini.SectionExists("TRAINSET" + std::to_string(n))) ++n;
  const std::string section = "TRAINSET" + std::to_string(n);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!ini.WriteString(section, StoreKey(static_cast<int>(i)), lines[i])) return {};
  // Written last, so a set whose lines could not all be stored gets no new entry in the list.
  if (!ini.WriteString("TRAINSET", section, ShortenedDescription(description))) return {};
  return section;
}

std::vector<std::pair<std::string, std::string>> StoredSets(const plat::IniFile& ini) {
  std::vector<std::string> sections;
  for (const std::string& key : ini.ReadSection("TRAINSET")) sections.push_back(key);
  std::vector<std::pair<std::string, std::string>> sets;
  std::sort(sections.begin(), sections.end(),
            [](const std::string& a, const std::string& b) { return plat::CompareNoCase1250(a, b) < 0; });
  // std::unique drops only neighbours, so the sort before it must ignore case in the same way.
  sections.erase(
      std::unique(sections.begin(), sections.end(),
                  [](const std::string& a, const std::string& b) { return plat::EqualNoCase1250(a, b); }),
      sections.end());
  // A description whose section is gone is left out.
  for (const std::string& s : sections)
    if (ini.SectionExists(s)) sets.emplace_back(s, ini.ReadString("TRAINSET", s, ""));
  return sets;
}

std::string StoredSetListText(const std::string& section, const std::vector<std::string>& lines) {
  std::string text = "trainset none " + plat::LowerCase1250(section) + " 0 0\r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  // No line break follows the last word here, unlike in StoredSetReplaceText.
  return text + "endtrainset";
}

std::string StoredSetReplaceText(const std::vector<std::string>& lines) {
  std::string text = "trainset none none 0 0\r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  return text + "endtrainset\r\n";
}

std::string TimetableName(const SymTrainSet& set) {
  if (!set.timetable) return set.timetableName;
  std::string name = set.timetable->fileName;
  // Without a separator npos + 1 is 0 and nothing is erased. The folder goes first, so that a dot
  // in its name is not taken for the extension's.
  name.erase(0, name.find_last_of("\\/") + 1);
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

std::string TrainSetCaption(const std::string& name) {
  std::string caption = name;
  // The prefix is 8 characters long; "Scenery\Abc.txt" becomes "Abc".
  if (caption.size() >= 8 && plat::EqualNoCase1250(caption.substr(0, 8), "scenery\\")) caption.erase(0, 8);
  if (plat::EndsWithNoCase1250(caption, ".TXT")) caption.resize(caption.size() - 4);
  return caption;
}

std::string StartListPrefix(const std::string& timetableName) {
  // Both words are compared as spelled, so "None" still gives "None: ".
  if (timetableName == "none" || timetableName == "rozklad") return {};
  size_t cut = timetableName.find_last_of("\\/");
  return (cut == std::string::npos ? timetableName : timetableName.substr(cut + 1)) + ": ";
}

std::string LeadVehicleWord(const SymNodeDynamic* lead) {
  if (!lead) return "no";
  const std::string model = plat::UpperCase1250(lead->files.model);
  // The model decides before the occupancy, so a "dumb" model with a driver stays "dumb". A name
  // of just these four letters does not count.
  if (model.size() > 4 && plat::EndsWithNoCase1250(model, "DUMB")) return "dumb";
  if (model.size() > 4 && plat::EndsWithNoCase1250(model, "WRAK")) return "wrak";
  // The values are those of setedit::Occupancy; nobody (1) and connected (6) fall to "no".
  switch (lead->occupancy) {
    case 2:
      return "head";
    case 3:
      return "rear";
    case 4:
      return "pass";
    case 5:
      return "cond";
    default:
      return "no";
  }
}
