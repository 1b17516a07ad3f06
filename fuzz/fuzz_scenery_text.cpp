// Scenery text: a buffer of any bytes parses without a crash or a hang, and beyond that the
// unchanged statements write back exactly the bytes they were read from (vehicles, which are
// always written from their fields, and statements their check repaired excepted), and what was
// written reads and writes back as itself: the first save is already what every later save gives.
// Every triangle node's vertices read as a buffer of another class reads them, number by number
// (the usual vertex lines are kept as their places in the text and read from there when asked).
// The tracks it held then go through the track tools (join, chain numbering, exports, reversing
// and splitting), which must end on any geometry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScenery.h"
#include "FuzzSupport.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symparser.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallStatementParser();
  return 0;
}

namespace {

void CollectTracks(const SymItem* first, std::vector<SymTrack*>& tracks) {
  for (const SymItem* c = first; c; c = c->Next()) {
    if (auto* t = dynamic_cast<SymTrack*>(const_cast<SymItem*>(c))) tracks.push_back(t);
    if (auto* p = dynamic_cast<const SymPack*>(c)) CollectTracks(p->firstChild, tracks);
  }
}

// A buffer of a class of its own reads every number the general way, token by token.
struct GeneralBuffer : SymBuffer {
  explicit GeneralBuffer(std::string_view text) : SymBuffer(nullptr, text) {}
};

void CollectTriangles(const SymItem* first, std::vector<const SymTriangles*>& nodes) {
  for (const SymItem* c = first; c; c = c->Next()) {
    if (const auto* t = dynamic_cast<const SymTriangles*>(c)) nodes.push_back(t);
    if (const auto* p = dynamic_cast<const SymPack*>(c)) CollectTriangles(p->firstChild, nodes);
  }
}

void CheckVerticesAsReadNumberByNumber(const SymBuffer& buffer, const std::string& text) {
  GeneralBuffer general(text);
  general.Load();
  std::vector<const SymTriangles*> mine, theirs;
  CollectTriangles(buffer.firstChild, mine);
  CollectTriangles(general.firstChild, theirs);
  FUZZ_CHECK(mine.size() == theirs.size());
  for (size_t k = 0; k < mine.size() && k < theirs.size(); ++k) {
    const SymVertices &a = mine[k]->vertices, &b = theirs[k]->vertices;
    FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const SymVertex v = a[i], w = b[i];
      FUZZ_CHECK(std::memcmp(&v, &w, sizeof v) == 0);
    }
  }
}

void RunTrackTools(SymBuffer& buffer) {
  std::vector<SymTrack*> tracks;
  CollectTracks(buffer.firstChild, tracks);
  if (tracks.empty() || tracks.size() > 2000) return;
  JoinAllTracks(tracks, true, 0.5);
  JoinAllTracks(tracks, false, 5, true);
  for (SymTrack* t : tracks) t->NumberNamedChain(t->Name());
  int32_t counter = 0;
  std::string text;
  for (SymTrack* t : tracks) {
    text += t->XmlText();
    text += t->ExportLine(counter);
    text += t->ListLine();
    t->FixRadiusSign();
  }
  tracks.front()->Reverse();
  tracks.back()->FitToNeighbours(0);
  tracks.back()->SplitInTwo(true);
  SymStringStream out;
  buffer.WriteChildren(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SymBuffer buffer(nullptr, text);
  buffer.Load();
  SymStringStream out;
  buffer.WriteChildren(out);
  FUZZ_CHECK(out.text == text || fuzz::HoldsRewritten(buffer.firstChild));
  CheckVerticesAsReadNumberByNumber(buffer, text);
  if (out.text != text) {
    SymBuffer again(nullptr, out.text);
    again.Load();
    SymStringStream second;
    again.WriteChildren(second);
    FUZZ_CHECK(second.text == out.text);
  }
  RunTrackTools(buffer);
  return 0;
}
