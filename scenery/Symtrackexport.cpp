// The export texts of tracks.
#include "scenery/Symtrack.h"

// Placeholders until the exports are written.
std::string SymTrack::XmlText() const { return ""; }
std::string SymTrack::ExportLine(int32_t&) const { return ""; }
std::string SymTrack::ListLine() const { return ""; }
