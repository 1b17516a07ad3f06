/*
 * Writes the lamps and roads of an editor store as Virtual Bus text files in the simulator's root.
 * For lamps, the named poles become one text line each. For roads, the selected line fixes a 4 km
 * square, the square decides which road ends become numbered nodes, and the connections refer to
 * those numbers; the square also gives the file its name. The export functions join these steps,
 * stop before writing when there is nothing to export, and pass the result or the reason back
 * through the message.
 */
#include "foreign/Vbus.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/ExportTargets.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "store/Binclass.h"
#include "store/Texts.h"

namespace foreign {

namespace {

constexpr double kSquareSide = 4000;
// The node list closes once it holds this many after a road (a road adds two at most).
constexpr size_t kNodeCap = 2047;

// The text into the root's file of that name, replacing it only when written whole.
bool WriteRootFile(const std::string& name, std::string_view text, std::string* error) {
  const auto file = plat::Root().Resolve(name);
  if (!file) {
    if (error) *error = std::string("Nie można zapisać pliku "_cp) + name;
    return false;
  }
  plat::AtomicFileWriter out(*file);
  // Commit comes last and is reached only after a full write, so a failed step does not replace
  // the older file.
  if (out.IsOpen() && out.Write(text) && out.Commit()) return true;
  if (error) *error = out.Error();
  return false;
}

// The minus sign stands outside the eight digits: -5 becomes "-00000005". Longer numbers are not
// cut.
std::string Pad8(int64_t v) {
  std::string t = std::to_string(v < 0 ? -v : v);
  if (t.size() < 8) t.insert(0, 8 - t.size(), '0');
  return v < 0 ? "-" + t : t;
}

}  // namespace

std::string VBusLampsText(store::BinManager& s, int* skipped) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  std::string out;
  if (skipped) *skipped = 0;
  for (int n = 1; n < s.SlotCount(); ++n) {
    store::VsfRecord* r = s.SlotAt(n);
    // An empty slot is passed over and the scan goes on, so gaps in the store do not hide later
    // poles.
    if (!r || r->count < 1 || !store::IsPole(r)) continue;
    const std::string name = store::GetObjectName(r);
    // The store answers "none" for a pole without a name.
    if (name.empty() || name == "none" || name == "s0") continue;
    const store::StorePoint& p = r->Control1();
    // Radians to degrees, then a quarter turn back: an angle of pi gives 90 and an angle of 0
    // gives -90. The result is not brought into a fixed range.
    const double degrees = double(r->F32At(76)) * 180.0 / std::numbers::pi - 90.0;
    plat::WrittenEntry line;
    line.Text("L1 ").Add("0.###,", p.x / 8192.0).Add("0.###,", p.y / 8192.0).Add("0.###", degrees).Text("\r\n");
    // A line with a number that could not be written is dropped whole and counted, so the file
    // holds no half-filled lamp.
    if (line.Ok())
      out += line.text;
    else if (skipped)
      ++*skipped;
  }
  return out;
}

std::optional<VBusSquareEdges> VBusSquare(const store::VsfRecord* selected, double originEastM, double originNorthM,
                                          double unitsPerMetre) {
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones, before the divisions below.
  if (!selected || selected->count < 1 || !store::IsLineKind(selected) || !(unitsPerMetre > 0)) return std::nullopt;
  const store::StorePoint& p = const_cast<store::VsfRecord*>(selected)->Control1();
  const double east = p.x / unitsPerMetre + originEastM, north = p.y / unitsPerMetre + originNorthM;
  VBusSquareEdges q;
  // Rounds down, not towards zero, so squares west or south of the zero point keep their full
  // size: an east of -100 gives the edge -4000, where a plain cast would give 0.
  q.west = int64_t(std::floor(east / kSquareSide)) * int64_t(kSquareSide);
  q.south = int64_t(std::floor(north / kSquareSide)) * int64_t(kSquareSide);
  q.localWest = double(q.west) - originEastM;
  q.localSouth = double(q.south) - originNorthM;
  return q;
}

std::string VBusRoadsText(store::BinManager& s, const VBusSquareEdges& q, double unitsPerMetre) {
  const double w = q.localWest, so = q.localSouth, e = w + kSquareSide, n = so + kSquareSide;
  auto nodeText = [&](const store::StorePoint& p) {
    std::string t;
    // Positions are counted from the square's north-west corner, east and then south, each with
    // 1000 added. A point 1000 m east and 3000 m north of the south-west corner becomes 2000,2000.
    plat::AppendFloat(t, "0.###,", p.x / unitsPerMetre - w + 1000);
    plat::AppendFloat(t, "0.###", so + kSquareSide - p.y / unitsPerMetre + 1000);
    return t;
  };
  std::vector<std::string> nodes;
  std::unordered_map<std::string, size_t> number;  // node text -> 1-based position
  auto add = [&](std::string t) {
    // Ends whose text agrees to three decimals share one node, which is what joins roads at a
    // crossing. The map takes a copy of the text before the vector takes the original.
    if (number.emplace(t, nodes.size() + 1).second) nodes.push_back(std::move(t));
  };
  std::vector<store::VsfRecord*> roads;
  for (int k = 1; k < s.SlotCount(); ++k)
    if (store::VsfRecord* r = s.SlotAt(k); r && r->count >= 1 && store::IsRoad(r)) roads.push_back(r);
  for (store::VsfRecord* r : roads) {
    const double x = r->End1().x / unitsPerMetre, y = r->End1().y / unitsPerMetre;
    // The first end alone decides, and it must lie strictly between the edges; the second end may
    // be outside the square and still becomes a node.
    if (!(w < x && x < e && so < y && y < n)) continue;
    add(nodeText(r->End1()));
    add(nodeText(r->End2()));
    // Tested after both ends are added, so a road's nodes go in together: from 2046 the list can
    // reach 2048 and then closes.
    if (nodes.size() >= kNodeCap) break;
  }
  std::string out = "NON " + std::to_string(nodes.size()) + "\r\n";
  for (const std::string& t : nodes) out += t + ",0.00\r\n";
  std::string links;
  size_t count = 0;
  // Goes through all the roads again, not just those that gave nodes: a road starting outside the
  // square is connected too if both its ends match nodes. Roads left out by the cap fail the
  // lookup and are skipped.
  for (store::VsfRecord* r : roads) {
    const auto a = number.find(nodeText(r->End1())), b = number.find(nodeText(r->End2()));
    if (a == number.end() || b == number.end()) continue;
    links += std::to_string(a->second) + "," + std::to_string(b->second) + ",0\r\n";
    ++count;
  }
  out += "NOC " + std::to_string(count) + "\r\n" + links + "NOZ 0\r\n";
  return out;
}

std::string VBusFileName(const VBusSquareEdges& q) {
  // Both edges are multiples of 4000, so the divisions are exact: west 524000 and south 700000
  // give 5240 * 10000 + 7000 = 52407000. The two halves stay apart while south is at least 0 and
  // below 1000000.
  return Pad8(q.west / 100 * 10000 + q.south / 100) + ".MS2";
}

namespace {

// "Nothing to export" in the form the export dialog shows as a result.
bool Nothing(std::string* message, std::string_view why) {
  if (message) *message = std::string(convert::kNothingToExport) + ": " + std::string(why);
  return false;
}

}  // namespace

bool ExportVBusLamps(store::BinManager& s, std::string* message) {
  int skipped = 0;
  const std::string text = VBusLampsText(s, &skipped);
  // Also empty when every named pole was skipped for its numbers, which is why the reason mentions
  // the skipped ones.
  if (text.empty()) {
    std::string why("w scenerii nie ma nazwanych słupów (latarni); pliku latarnie.ms1 nie zapisano"_cp);
    if (skipped) why += "; " + plat::SkippedNumbersText(skipped, "latarni");
    return Nothing(message, why);
  }
  if (!WriteRootFile("latarnie.ms1", text, message)) return false;
  // Written: what was left out is told beside the success.
  if (message) {
    *message = "Zapisano plik latarnie.ms1 (latarni: " + std::to_string(std::count(text.begin(), text.end(), '\n')) + ")";
    if (skipped) *message += "; " + plat::SkippedNumbersText(skipped, "latarni");
  }
  return true;
}

bool ExportVBusRoads(store::BinManager& s, const store::VsfRecord* selected, double originEastM, double originNorthM,
                     double unitsPerMetre, std::string* message) {
  store::CurrentStoreScope scope;
  // Set here because VBusRoadsText, unlike VBusLampsText, does not make its store the current one.
  store::CurrentStore = &s;
  const std::optional<VBusSquareEdges> q = VBusSquare(selected, originEastM, originNorthM, unitsPerMetre);
  if (!q) return Nothing(message, "zaznacz w edytorze odcinek linii w kwadracie, którego drogi mają trafić do pliku .MS2"_cp);
  const std::string text = VBusRoadsText(s, *q, unitsPerMetre);
  // Without nodes there can be no connections, so the first line is enough to tell an empty
  // square.
  if (text.starts_with("NON 0\r\n"))
    return Nothing(message, "w kwadracie 4 km zaznaczonego odcinka nie ma dróg; pliku .MS2 nie zapisano"_cp);
  const std::string name = VBusFileName(*q);
  if (!WriteRootFile(name, text, message)) return false;
  if (message) *message = "Zapisano plik " + name;
  return true;
}

bool ExportEmptyUtr(std::string* message) {
  // An empty file would only replace the track text the launcher's "Generuj plik UTR" writes
  // there; with no line of its own the button writes nothing.
  return Nothing(message, "ta wersja eksportu nie ma torów do zapisania w pliku TEST.UTR; pliku nie zapisano "
                          "(plik z torami scenerii tworzy \"Generuj plik UTR\" w starterze)"_cp);
}

}  // namespace foreign
