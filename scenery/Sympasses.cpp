#include "scenery/Sympasses.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Funkcje.h"
#include "platform/Text1250.h"
#include "scenery/Endgrid.h"
#include "scenery/Symdynamic.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtrainset.h"

namespace {

// A pole end and an anchor closer than this are linked.
constexpr double kPoleTolerance = 0.01;

bool IsPole(const SymInclude& inc) { return inc.kind == symkind::Pole || inc.kind == symkind::ArmPole; }

// The objects of one index, taken before a pass changes it: renaming moves an entry to the end
// of its list, so walking the list itself would meet a renamed item again.
template <class T>
std::vector<T*> Snapshot(const SymScenery& scenery, int typeId) {
  std::vector<T*> out;
  if (!scenery.HasLists()) return out;
  const SymList* list = scenery.List(typeId);
  out.reserve(static_cast<size_t>(list->Count()));
  for (int i = 0; i < list->Count(); ++i)
    if (auto* t = dynamic_cast<T*>(list->ObjectAt(i))) out.push_back(t);
  return out;
}

// The vehicle passes find files and rename vehicles through the current scenery: the scenery
// worked on is current while they run.
class CurrentFor {
 public:
  explicit CurrentFor(SymScenery& s) : old_(CurrentScenery) { CurrentScenery = &s; }
  ~CurrentFor() { CurrentScenery = old_; }

 private:
  SymScenery* old_;
};

bool Missing(const SymFile* f) { return !f || !f->IsActive(); }

// Moves children within their pack in constant time: the predecessors of a pack's children are
// taken once, on its first move, and kept up to date, instead of two walks from the pack's first
// child for every move (a file of half a million statements with thousands of spans to mend).
class ChainMover {
 public:
  // Puts `item` right before `before`, both children of `pack`.
  void MoveBefore(SymPack& pack, SymItem* item, SymItem* before) {
    Index(pack);
    SymItem* const ip = prev_[item];
    SymItem* const in = item->Next();
    if (ip)
      ip->SetNext(in);
    else
      pack.firstChild = in;
    if (in) prev_[in] = ip;
    if (pack.appendHint == item) pack.appendHint = nullptr;
    SymItem* const bp = prev_[before];
    if (bp)
      bp->SetNext(item);
    else
      pack.firstChild = item;
    item->SetNext(before);
    prev_[item] = bp;
    prev_[before] = item;
    pack.MarkModified();
  }

 private:
  void Index(SymPack& pack) {
    if (!indexed_.insert(&pack).second) return;
    SymItem* p = nullptr;
    for (SymItem* c = pack.firstChild; c; c = c->Next()) {
      prev_[c] = p;
      p = c;
    }
  }
  std::unordered_set<const SymPack*> indexed_;
  std::unordered_map<const SymItem*, SymItem*> prev_;  // null: the pack's first child
};

}  // namespace

void ResolveVehicle(SymNodeDynamic& node, const SymNodeDynamic* previous) {
  if (!CurrentDynamicInfo) return;
  const std::string skin =
      CurrentDynamicInfo->MatchVehicle(&node.files, previous ? &previous->files : nullptr);
  if (!skin.empty()) node.SetSkin(skin);
}

void MatchVehicles(SymScenery& scenery) {
  if (!CurrentDynamicInfo || !scenery.HasLists()) return;
  CurrentFor current(scenery);
  CurrentDynamicInfo->ClearUsage();
  for (SymNodeDynamic* v : Snapshot<SymNodeDynamic>(scenery, symtype::Dynamic))
    if (!v->trainSet) ResolveVehicle(*v, nullptr);
  for (SymTrainSet* set : Snapshot<SymTrainSet>(scenery, symtype::TrainSet)) set->ResolveVehicles();
}

void ReplaceVehicles(SymScenery& scenery) {
  if (!CurrentDynamicInfo || !scenery.HasLists()) return;
  CurrentFor current(scenery);
  scenery.vehiclesFound = 1;
  const SymList& replacements = CurrentDynamicInfo->ReplacementList();
  for (SymNodeDynamic* v : Snapshot<SymNodeDynamic>(scenery, symtype::Dynamic)) {
    if (!v->IsActive()) continue;  // switched off in a set: never started, never missing
    SymDynamic& f = v->files;
    if (Missing(f.physicsFile)) {
      std::string key = plat::UpperCase1250(f.folder + "\\" + f.model);
      for (char& c : key)
        if (c == '/') c = '\\';
      const std::string value = replacements.ValueOf(key);
      if (value.empty()) {
        scenery.vehiclesFound = 0;
      } else {
        const size_t slash = value.rfind('\\');
        f.folder = slash == std::string::npos ? std::string() : value.substr(0, slash);
        f.model = slash == std::string::npos ? value : value.substr(slash + 1);
        f.LoadFiles(v);
        v->MarkModified();
        ResolveVehicle(*v, nullptr);
      }
    }
    if (Missing(f.skinFile)) ResolveVehicle(*v, nullptr);
  }
}

void LinkAllNeighbours(SymScenery& scenery) {
  if (!scenery.HasLists()) return;
  const double tolerance = SymTraction::kLinkTolerance;
  // Pole anchors as they stand (LinkNeighbours does not compute them), in index order.
  std::vector<SymInclude*> poles;
  std::vector<SymPoint> anchors;
  for (SymInclude* inc : Snapshot<SymInclude>(scenery, symtype::Include))
    if (IsPole(*inc) && !inc->IsConverted()) {
      poles.push_back(inc);
      anchors.push_back(inc->Anchor());
    }
  const EndGrid poleGrid(anchors, tolerance);
  // Span ends: end e of span i is point 2i + e. Links move no point, so one grid serves the pass.
  const std::vector<SymTraction*> spans = Snapshot<SymTraction>(scenery, symtype::Traction);
  std::vector<SymPoint> ends;
  ends.reserve(2 * spans.size());
  for (SymTraction* s : spans) {
    ends.push_back(s->wire1[0]);
    ends.push_back(s->wire1[1]);
  }
  const EndGrid endGrid(ends, tolerance);
  std::vector<size_t> candidates;
  for (size_t i = 0; i < spans.size(); ++i) {
    SymTraction& s = *spans[i];
    if (s.Pole(0) && s.Pole(1) && s.Neighbour(0) && s.Neighbour(1)) continue;
    for (int end = 0; end < 2; ++end) {
      if (s.Pole(end)) continue;
      poleGrid.ForEachNear(s.wire1[end], [&](size_t k) {
        if (!WithinDistance3D(anchors[k], s.wire1[end], tolerance)) return true;
        s.RestOnPole(end, poles[k]);
        return false;
      });
    }
    if (s.Neighbour(0) && s.Neighbour(1)) continue;
    // Only spans with an end near one of this span's ends can link; in index order, as the loop
    // over every span takes them.
    candidates.clear();
    for (int end = 0; end < 2; ++end)
      endGrid.ForEachNear(s.wire1[end], [&](size_t k) {
        candidates.push_back(k / 2);
        return true;
      });
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (size_t j : candidates) {
      if (s.Neighbour(0) && s.Neighbour(1)) break;
      s.LinkWith(*spans[j]);
    }
  }
}

int LinkSpansToPoles(SymScenery& scenery) {
  if (!scenery.HasLists()) return 0;
  // Anchors of every pole, then the poles in list order with a grid over their anchors: the
  // first pole in list order near an end is the one a loop over every pole would take.
  std::vector<SymInclude*> poles;
  std::vector<SymPoint> anchors;
  for (SymInclude* inc : Snapshot<SymInclude>(scenery, symtype::Include)) {
    if (!IsPole(*inc)) continue;
    inc->SetAnchor(PoleAnchor(*inc));
    poles.push_back(inc);
    anchors.push_back(inc->Anchor());
  }
  const std::vector<SymTraction*> spans = Snapshot<SymTraction>(scenery, symtype::Traction);
  if (poles.empty() || spans.empty()) return 0;
  const EndGrid grid(anchors, kPoleTolerance);
  auto firstPoleAt = [&](const SymPoint& end) -> SymInclude* {
    SymInclude* found = nullptr;
    grid.ForEachNear(end, [&](size_t i) {
      if (!WithinDistance3D(anchors[i], end, kPoleTolerance)) return true;
      found = poles[i];
      return false;
    });
    return found;
  };
  int linked = 0;
  for (SymTraction* s : spans) {
    if (s->Pole(0)) continue;
    if (SymInclude* p = firstPoleAt(s->wire1[0])) {
      s->SetPole(0, p);
      p->SetSpan(s);
      ++linked;
    }
  }
  for (SymTraction* s : spans) {
    if (s->Pole(1)) continue;
    SymInclude* p = firstPoleAt(s->wire1[1]);
    if (!p) continue;
    s->SetPole(1, p);
    // The span that starts at this pole follows; a span never follows itself (one of no length
    // would make a ring of one that a walk along the line never leaves).
    if (auto* next = dynamic_cast<SymTraction*>(p->Span()); next && next != s) s->LinkEnd(1, next, 0);
  }
  return linked;
}

int MovePolesBeforeSpans(SymScenery& scenery) {
  int moved = 0;
  ChainMover mover;
  for (SymTraction* s : Snapshot<SymTraction>(scenery, symtype::Traction)) {
    SymInclude* p = s->Pole(0);
    if (!p || p->Source() != s->Source() || p->Next() == s) continue;
    // Only within one pack: a pole standing in an origin block (or an expanded include) would
    // leave the block's offset behind, and the block, written as read, would still hold it.
    SymPack* pack = s->Owner();
    if (!pack || p->Owner() != pack) continue;
    mover.MoveBefore(*pack, p, s);
    ++moved;
  }
  return moved;
}

int ResetPoleParams67(SymScenery& scenery) {
  int changed = 0;
  for (SymInclude* inc : Snapshot<SymInclude>(scenery, symtype::Include)) {
    if (!IsPole(*inc) || inc->Count() <= 7) continue;
    const std::string_view file = inc->Word(0);
    if (file.find("bramka") != std::string::npos || file.find("tablhm") != std::string::npos) continue;
    if (TextToFloat(inc->GetParameter(6)) == 0 && TextToFloat(inc->GetParameter(7)) == 0) continue;
    inc->SetParameter(6, "0");
    inc->SetParameter(7, "0");
    ++changed;
  }
  return changed;
}
