/*
 * Turns the lines of the add-on list into entries and looks up the values of one record.
 * ParseAddonList walks the lines once and gives each title the index of its record's header;
 * AddonRecord takes that index and reads on from there, so both need the same lines.
 * SplitRecordLine cuts the record lines for both, and AddonListSource supplies the text.
 */
#include "launcher/Addonlist.h"

#include <QFile>

#include "platform/Ini.h"
#include "shell/Globals.h"

namespace {

// Key and value of a record line " key: value"; false for a line without ": ".
bool SplitRecordLine(const std::string& line, std::string& key, std::string& value) {
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon + 1 >= line.size() || line[colon + 1] != ' ') return false;
  key = line.substr(0, colon);
  value = line.substr(colon + 2);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
  return true;
}

}  // namespace

std::string UrlFileName(const std::string& url) {
  size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool AddonInstalled(const std::string& fileName) { return IniText("INSTALLED", fileName.c_str(), "0") > "0"; }

std::vector<AddonEntry> ParseAddonList(const std::vector<std::string>& lines,
                                       const std::function<bool(const std::string&)>& installed) {
  std::vector<AddonEntry> entries;
  std::string kind = "-";
  int record = -1;
  int current = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 9, "- addon: ") == 0) {
      kind = line.substr(9);
      while (!kind.empty() && (kind.back() == '\r' || kind.back() == ' ')) kind.pop_back();
      record = static_cast<int>(i);
      // Without this a link standing before the new record's first title would tick an entry of
      // the record above.
      current = -1;
      continue;
    }
    if (line.empty() || line[0] != ' ' || record < 0 || kind == "-") continue;
    std::string key, value;
    if (!SplitRecordLine(line, key, value)) continue;
    if (key == " pl") {
      entries.push_back({value, record, false});
      current = static_cast<int>(entries.size()) - 1;
    } else if (key == " v_i" && current >= 0) {
      entries[current].ticked = installed(UrlFileName(value));
    }
  }
  return entries;
}

AddonDetails AddonRecord(const std::vector<std::string>& lines, int record) {
  AddonDetails d;
  // Stops at the first line that is empty or has no leading blank; a key that comes again
  // overwrites the earlier value.
  for (size_t i = static_cast<size_t>(record) + 1;
       i < lines.size() && !lines[i].empty() && lines[i][0] == ' '; ++i) {
    std::string key, value;
    if (!SplitRecordLine(lines[i], key, value)) continue;
    if (key == " v_i")
      d.link = value;
    else if (key == " more")
      d.more = value;
    else if (key == " pl")
      d.title = value;
    else if (key == " img")
      d.img = value;
  }
  return d;
}

std::function<std::vector<std::string>()>& AddonListSource() {
  // Built on the first call and returned by reference, so assigning to the result replaces the
  // source for later callers.
  static std::function<std::vector<std::string>()> source = [] {
    QFile f(":/resources/addons.txt");
    std::vector<std::string> lines;
    if (!f.open(QIODevice::ReadOnly)) return lines;
    QByteArray bytes = f.readAll();
    return plat::IniFile::SplitLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  };
  return source;
}
