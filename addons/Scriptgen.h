#pragma once
// The installer-script generator's work: package listings ("download\pack.txt": a first line
// "PACK:archive,length,CRC,date", then "path,length,CRC,date" per file) accumulate into the archive
// and file lines of one script. Texts are Windows-1250.
#include <string>
#include <vector>

struct ScriptGenerator {
  std::vector<std::string> archives;  // LiBoPaczki: "archive=length,CRC,date"
  std::vector<std::string> files;     // LiBoPliki: "path=length,CRC,date,archive", sorted
  std::vector<std::string> links;     // LiBoLinki, never filled
  std::vector<std::string> textures;  // LiBoTex: texture files of vehicle folders

  // Adds a listing's lines; a rescan of the same archive replaces its lines.
  void Scan(const std::vector<std::string>& lines);
  // The script name proposed for a single archive ("pack.part1.7z" gives "pack.v_i"); empty
  // unless exactly one archive was scanned.
  std::string ProposedName() const;
  // The name the save dialog starts with.
  std::string DialogName() const;
};
