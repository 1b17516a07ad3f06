#pragma once
// Smaller launcher commands without the window: the file report ".\raport.txt", the time-of-day
// train files of a scenery, and the start-screen picture "textures\logo.bmp".
#include <functional>
#include <string>
#include <vector>

#include "platform/Ini.h"

// Whether a file name is one the report lists (".FIZ", ".CHK", ".MMD", ".SCN", ".SCM", ".INC",
// ".CTR", ".T3D", ".EXE", without case).
bool IsReportFile(const std::string& name);
// Adds the report of a folder of the root ("" the root itself) and of its sub-folders: a folder
// line "[<folder>]" (the root as "."), one "name=size,CRC,time" line per report file and an empty
// line, only for folders that hold report files. Sub-folders whose names begin with "." and
// symbolic links to folders are skipped. A file whose contents cannot be read is reported with
// its size and time from the folder and a CRC of 00000000, and its name ("folder\name") is added
// to `unreadable`.
void ReportFolder(std::vector<std::string>& lines, const std::string& folder,
                  std::vector<std::string>* unreadable = nullptr);
// "Raport plików": replaces ".\raport.txt" with "[INFO]", the date line, an empty line and the
// report of the root. False with the reason when the file cannot be written.
bool WriteFileReport(std::string* error, std::vector<std::string>* unreadable = nullptr);

struct TimeFiles {
  std::vector<std::string> files;  // "time*.sct" names, in the folder's order
  std::vector<std::string> rows;   // "HH:MM" of each
  int nearest = -1;                // the file nearest to the clock, the first winning a tie
};
// The time files of a scenery's data folder for a clock of `nowMinutes` since midnight.
TimeFiles FindTimeFiles(const std::string& folder, int nowMinutes);
// The distance in minutes between a time file's name ("time<HH><MM>.sct") and the clock, across
// midnight (at most 720).
int TimeFileDistance(const std::string& name, int nowMinutes);

// The time word of a time file's name ("time<word>.sct") from an edited time ("10:30", " 9:30"):
// its digits, without the colon and the blanks.
std::string TimeFileWord(const std::string& edited);

// The smallest power of two, at least 4, that is not below `n`.
int NextPowerOfTwo(int n);
// The candidate start-screen pictures: "textures\logo*.bmp" (not "logo.bmp"), "textures\logo*.jp*",
// then "textures\logo\*.bmp" and "textures\logo\*.jp*".
std::vector<std::string> LogoCandidates();
// Writes "textures\logo.bmp" from a picture (or, with no picture, from one candidate chosen by
// `random(n)` when there are at least two) and deletes "logo.dds" and "logo.tga". A picture that
// does not load leaves everything as it was; false with the reason then.
bool CopyLogo(const std::string& picture, const plat::IniFile* ini, const std::function<int(int)>& random,
              std::string* error);
