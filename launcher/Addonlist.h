#pragma once
// The built-in add-on list of the launcher's "Dodatki" tab: Windows-1250 lines
//   - addon: <kind>      starts a record ("-" switches it off)
//    pl: <title>         one list entry per such line
//    v_i: <URL>          the add-on's script or archive
//    img: <URL>          a preview picture
//    more: <URL>         a page about the add-on
// A record's lines begin with one blank; the value begins two characters after the colon.
#include <functional>
#include <string>
#include <vector>

struct AddonEntry {
  std::string title;
  int record = 0;  // index of the record's "- addon: " line
  bool ticked = false;
};

struct AddonDetails {
  std::string link, more, title, img;
};

// The list's entries; `installed` answers for a file name whether [INSTALLED] marks it.
std::vector<AddonEntry> ParseAddonList(const std::vector<std::string>& lines,
                                       const std::function<bool(const std::string&)>& installed);
// The values of a record's lines.
AddonDetails AddonRecord(const std::vector<std::string>& lines, int record);
// The text after the last "/" of a URL.
std::string UrlFileName(const std::string& url);
// Whether VARNOLET.INI [INSTALLED] holds a mark above "0" for the file name.
bool AddonInstalled(const std::string& fileName);

// The list the program carries (":/resources/addons.txt"); tests replace it.
std::function<std::vector<std::string>()>& AddonListSource();
