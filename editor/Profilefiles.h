#pragma once
// The texts of "profil.csv" and "niweleta.txt": gradient breaks, terrain and recommended heights
// under the cross sections, WGS84 points of a gradeline every 5 m and its length errors stretch
// by stretch. Windows-1250, lines ending "\r\n", numbers with '.'. All on store::CurrentStore.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "store/Binclass.h"

namespace editor {

// From the selected cross section on: its breaks (Z-locked) or the terrain heights under it.
// None when the selection is no cross section.
std::optional<std::string> ProfileBreaksText(store::VsfRecord* selected, bool terrain);
// The recommended heights (";Z=" in the half form's text) of the selection's whole chain; the
// count of lines. None when the selection is no cross section.
std::optional<std::string> RecommendedHeightsText(store::VsfRecord* selected, int& count);
// Points every 5 m of the track-bound part of the selection's gradeline, `side` metres to the
// right; the origin in metres. None without a track-bound record.
std::optional<std::string> WgsPointsText(store::VsfRecord* selected, double side, double originEastM,
                                         double originNorthM);
// The length errors from the first record on an XY-locked cross section; the caption too.
std::optional<std::string> GradelineParametersText(store::VsfRecord* selected, std::string& caption);

// Writes a file whole; false when it cannot be written.
bool WriteProfileFile(const std::filesystem::path& file, const std::string& text);

}  // namespace editor
