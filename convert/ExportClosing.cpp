// The end of the scenery export: the appended file, FirstInit with a train set per chain of
// vehicles, or a train set (or a camera) that lets the scenery start at once.
#include <cmath>
#include <unordered_set>

#include "convert/Eventtext.h"
#include "convert/Exporter.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/Links.h"
#include "platform/Cp1250Literal.h"
#include "store/Texts.h"

namespace convert {

using store::VsfRecord;

namespace {

constexpr int kVehicleLayer = 0xB0;

const char* OccupantWord(int64_t code) {
  switch (code / 1000) {
    case 1:
      return "headdriver ";
    case 2:
      return "reardriver ";
    case 3:
      return "passenger ";
    case 4:
      return "connected ";
    default:
      return "nobody ";
  }
}

std::string NameOf(uint32_t link) {
  std::string text = store::GetObjectName(link ? store::RecordById(link) : nullptr);
  for (char& ch : text)
    if (ch == '/') ch = '\\';
  return text;
}

// One vehicle line after its name: its model's folder, the skin's file name and the model's file
// name. Empty when the model gives no folder or no file name (no model record, or a text without
// either): such a line would name nothing the simulator can load. A skin text that ends in a
// folder separator names no file: an empty word would cost the statement a field, so the skin is
// written as "none" (the vehicle's own texture) and `noSkin` is set.
std::string VehicleText(VsfRecord* v, bool& noSkin) {
  const std::string model = NameOf(v->word84), skin = NameOf(v->word88);
  const size_t slash = model.rfind('\\'), dot = model.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string folder = slash == std::string::npos ? std::string() : model.substr(0, slash);
  std::string file =
      dot == std::string::npos || dot < nameStart ? std::string() : model.substr(nameStart, dot - nameStart);
  if (folder.empty() || file.empty()) return {};
  const size_t skinStart = skin.find_last_of("\\:");
  std::string skinFile = skinStart == std::string::npos ? skin : skin.substr(skinStart + 1);
  noSkin = skinFile.empty();
  if (noSkin) skinFile = "none";
  const double stored = v->F32At(100);
  // Codes beyond the 32-bit range (or no number at all) are damaged: count them as 0.
  const int64_t code = std::isfinite(stored) && std::fabs(stored) < 2e9 ? int64_t(std::trunc(stored)) : 0;
  return " dynamic " + OneWordName(folder).Text() + " " + OneWordName(skinFile).Text() + " " + OneWordName(file).Text() +
         " 0.0 " + OccupantWord(code) + std::to_string(code % 1000) + " 0 enddynamic\r\n";
}

bool IsVehicleRecord(const VsfRecord* r) { return r && r->count >= 1 && r->Layer() == kVehicleLayer; }

}  // namespace

bool SceneryExporter::WriteClosing(ExportSink& sink, bool addExists) {
  bool added = false;
  if (addExists) {
    std::string lines;
    size_t start = 0;
    while (start < addText.size()) {
      size_t end = addText.find('\n', start);
      if (end == std::string::npos) end = addText.size();
      size_t stop = end > start && addText[end - 1] == '\r' ? end - 1 : end;
      lines.append(addText, start, stop - start);
      lines += "\r\n";
      start = end + 1;
    }
    if (!sink.Put(lines)) return false;
    added = true;
  }
  if (!options.firstInit) return true;

  std::string text;
  // Every vehicle record is written or named as left out, with the reason.
  std::unordered_set<const VsfRecord*> handled;
  auto leaveOutChain = [&](VsfRecord* first, const std::string& reason) {
    for (VsfRecord* v = first; IsVehicleRecord(v) && handled.insert(v).second; v = store::NeighbourAtEnd(v))
      vehiclesLeftOut.emplace_back(store::GetObjectName(v), reason);
  };
  for (int i = 1; i < store_.SlotCount(); ++i) {
    VsfRecord* first = store_.SlotAt(i);
    if (!first || first->Layer() != kVehicleLayer || first->end1Link != 0) continue;
    VsfRecord* track = store::NameRecordOf(first);
    if (!store::IsPathSegment(track)) {
      leaveOutChain(first, std::string("nie stoi na torze"_cp));
      continue;
    }
    // A train set names its track as the track's statement does (a cell prefix, a switch's name
    // cut at '/'); a track this export did not write (another cell's) by the same rule.
    const auto written = trackWords_.find(track);
    std::string trackName =
        written != trackWords_.end() ? written->second : OneWordName(store::GetObjectName(track)).Text();
    // A track without a name (or with a remark only) is written as "none": no train set can
    // name it.
    if (trackName.empty() || trackName == "none") {
      leaveOutChain(first, std::string("tor, na którym stoi, nie ma nazwy"_cp));
      continue;
    }
    if (written == trackWords_.end() && cellIdAt && options.cellCodes &&
        (store::IsPlacedObject(first) || store::IsSceneryObject(first))) {
      double column = std::floor(originEastMetres * 0.001 + double(first->points[0].x) / 8192000.0);
      double row = std::floor(originNorthMetres * 0.001 + double(first->points[0].y) / 8192000.0);
      int cellId =
          column >= 0 && column < 1000 && row >= 0 && row < 1000 ? cellIdAt(int(column), int(row)) : 0;
      trackName = store::CellCodeFromId(cellId) + "_" + trackName;
    }
    // A chain that comes back to a vehicle already written ends there. A vehicle without a
    // model would be a "dynamic" line with empty fields, which the simulator cannot load: it is
    // left out, and a chain with nothing left writes no train set.
    std::string vehicles;
    for (VsfRecord* v = first; v && v->Layer() == kVehicleLayer && handled.insert(v).second;
         v = store::NeighbourAtEnd(v)) {
      bool noSkin = false;
      const std::string stored = store::GetObjectName(v);
      const std::string line = VehicleText(v, noSkin);
      if (line.empty()) {
        ++vehiclesWithoutModel;
        vehiclesLeftOut.emplace_back(stored, std::string("model nie wskazuje folderu i pliku"_cp));
        continue;
      }
      if (noSkin) vehiclesWithoutSkin.push_back(stored);
      // A dynamic node's name is the vehicle's own in the whole scenery.
      vehicles += "node -1 0 " + NodeWord(vehicleNodes_, OneWordName(stored).Text(), "pojazd", stored) + line;
    }
    if (vehicles.empty()) continue;
    if (!added) text += "\r\nFirstInit\r\n\r\n";
    text += "\r\ntrainset none " + trackName + " " +
            plat::FormatFloat("0.### ", store::PointDistance2D(first->points[1], track->End1()) / 8192.0) +
            "0.0\r\n" + vehicles + "endtrainset\r\n";
    added = true;
  }
  // Vehicles no chain reached: each has a vehicle before it (a link word that is not 0), but no
  // chain start leads to it (a ring of vehicles, or a link to a record that is gone).
  for (int i = 1; i < store_.SlotCount(); ++i)
    if (VsfRecord* v = store_.SlotAt(i); IsVehicleRecord(v) && !handled.count(v))
      leaveOutChain(v, std::string("nie należy do żadnego składu (uszkodzone łącza sprzęgu)"_cp));
  if (!text.empty() && !sink.Put(text)) return false;
  if (added) return true;

  if (!startTrackName.empty() && startTrackName != "none") {
    text = "\r\nFirstInit\r\n\r\ntrainset none " + startTrackName +
           " 20 0.0\r\nnode -1 0 SM04-002 dynamic PKP\\SM03_v1 sm04-002 SM04 0.0 headdriver 0 0 "
           "enddynamic\r\nendtrainset";
  } else if (cameraSegment) {
    text = "\r\ncamera " + store::FormatPointText(cameraSegment->End1(), 16384) +
           " 0 0 0 0 endcamera\r\n\r\nFirstInit\r\n\r\ntrainset none none 20 0.0\r\nnode -1 0 ghostview "
           "dynamic PKP\\SM03_v1 sm04-002 SM04 0.0 headdriver 0 0 enddynamic\r\nendtrainset";
  }
  return text.empty() || sink.Put(text);
}

}  // namespace convert
