#include "editor/Sceneryexchange.h"

#include <cmath>
#include <string>

#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

// Store units of a coordinate, or false past what 32 bits hold.
bool ToUnits(double v, int32_t& out) {
  const double r = std::floor(v + 0.5);
  if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0) return false;
  out = static_cast<int32_t>(r);
  return true;
}

bool HasTrackNamed(SymList* tracks, const std::string& name) { return tracks && tracks->IndexOf(name) >= 0; }

template <class Visit>
void EachTrack(Visit&& visit) {
  store::BinManager* s = store::CurrentStore;
  if (!s) return;
  for (int n = 1; n < s->SlotCount(); ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && store::IsTrack(r)) visit(r);
  }
}

}  // namespace

bool SceneToStore(double x, double y, double z, const SceneOffsets& offsets, double dz, store::StorePoint& out) {
  int32_t ux = 0, uy = 0, uz = 0;
  if (!ToUnits((x - offsets.x) * -8192.0, ux) || !ToUnits((z - offsets.y) * 8192.0, uy) ||
      !ToUnits((y + dz) * 8192.0, uz))
    return false;
  out = store::MakePoint(ux, uy, uz);
  return true;
}

void StoreToScene(const store::StorePoint& p, const SceneOffsets& offsets, double& x, double& y, double& z) {
  x = p.x * (-1.0 / 8192) + offsets.x;
  z = p.y / 8192.0 + offsets.y;
  y = p.z / 8192.0;
}

int MarkTracksWithoutCounterpart(SymScenery& scenery) {
  SymList* tracks = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  int missing = 0;
  EachTrack([&](VsfRecord* r) {
    const std::string name = store::GetObjectName(r);
    int mark = 2;
    if (name == "none")
      mark = 1;
    else if (HasTrackNamed(tracks, name))
      mark = 0;
    else
      ++missing;
    store::SetRecordMark(r, mark);
  });
  return missing;
}

void MarkInconsistentTopology(SymScenery& scenery) {
  SymList* tracks = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  EachTrack([&](VsfRecord* r) {
    if (r->end1Link < store::kSlotBytes) return;
    VsfRecord* before = store::NeighbourAtStart(r);
    // A turnout's branch stands for the turnout.
    if (before && before->count < 1 && (before->kind & 0x18) == 0x18)
      before = store::CurrentStore->SlotAt(int64_t(store::SlotOf(before)) - 1);
    if (!before || before->count < 1) return;
    const std::string name = store::GetObjectName(before);
    if (name == "none") return;
    store::SetRecordMark(r, HasTrackNamed(tracks, name) ? 0 : 2);
  });
}

}  // namespace editor
