#include "scenery/Trackjoin.h"

#include <algorithm>
#include <cmath>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "scenery/Endgrid.h"
#include "scenery/Symfile.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

// Every link needs the two tracks' first points this close (ConnectIfNear3D/2D).
constexpr double kFirstPointReach = 1000;

// An end entered in the grid: its track's position in the list and its link (0, 1 or 3; -1 for a
// track entered by its first point).
struct End {
  int32_t track;
  int32_t end;
};

int FreeEnds(const SymTrack& t) {
  int n = 0;
  for (int i : {0, 1, 3})
    if (!t.LinkByCode(i).track) ++n;
  return n;
}

template <bool Horizontal>
int64_t Join(const std::vector<SymTrack*>& tracks, bool checkCant, double tolerance,
             TrackJoinProgress progress) {
  const int32_t n = static_cast<int32_t>(tracks.size());
  auto report = [](std::atomic<int32_t>* counter, int32_t v) {
    if (counter) counter->store(v, std::memory_order_relaxed);
  };
  // Whether two points may be near by the distance rule of the connection: the rule's own sum,
  // with the square of the reach widened by far more than any rounding of either, so that the
  // connection itself makes the exact decision.
  auto near = [](const SymPoint& a, const SymPoint& b, double r) {
    const double dx = a.x - b.x, dy = Horizontal ? 0 : a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < r * r * (1 + 0x1p-30);
  };
  int64_t freeBefore = 0;
  for (const SymTrack* t : tracks)
    if (t) freeBefore += FreeEnds(*t);
  // "Near" is d² < tolerance²: with that 0 or undefined nothing is near, and nothing joins.
  if (tolerance * tolerance > 0) {
    // Up to the first-point reach the grid holds the ends and finds ends within the tolerance;
    // beyond it, it holds first points and finds those within the reach every link needs.
    const double reach = std::fabs(tolerance);
    const bool byEnds = reach <= kFirstPointReach;
    std::vector<SymPoint> points;
    std::vector<End> ends;
    points.reserve(static_cast<size_t>(n) * 2);
    ends.reserve(static_cast<size_t>(n) * 2);
    // Points that no distance rule finds near anything (infinite or undefined x or z) stay out.
    auto enter = [&](const SymPoint& p, int32_t track, int end) {
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
      points.push_back(p);
      ends.push_back({track, end});
    };
    for (int32_t i = 0; i < n; ++i) {
      const SymTrack* t = tracks[static_cast<size_t>(i)];
      if (!t) continue;
      if (!byEnds) {
        if (!t->IsFullyConnected()) enter(t->point1, i, -1);
        continue;
      }
      for (int end : {0, 1, 3}) {
        if (end == 3 && !t->IsSwitch()) break;
        if (!t->LinkByCode(end).track) enter(t->Point(end + 1), i, end);
      }
    }
    const EndGrid grid(points, byEnds ? reach : kFirstPointReach);

    std::vector<int32_t> partners;
    for (int32_t a = 0; a < n; ++a) {
      report(progress.outer, a);
      SymTrack* ta = tracks[static_cast<size_t>(a)];
      if (!ta || ta->IsFullyConnected()) continue;
      partners.clear();
      // Later tracks that could still take a link with this one; any other pair of the loop
      // would make none, since free ends only get fewer while joining.
      auto gather = [&](const SymPoint& p, double r) {
        grid.ForEachNear(p, [&](size_t i) {
          const End& e = ends[i];
          if (e.track <= a) return true;
          const SymTrack* tb = tracks[static_cast<size_t>(e.track)];
          const bool free = e.end < 0 ? !tb->IsFullyConnected() : !tb->LinkByCode(e.end).track;
          if (free && !(ta->IsSwitch() && tb->IsSwitch()) &&
              near(p, e.end < 0 ? tb->point1 : tb->Point(e.end + 1), r))
            partners.push_back(e.track);
          return true;
        });
      };
      if (byEnds) {
        for (int end : {0, 1, 3}) {
          if (end == 3 && !ta->IsSwitch()) break;
          if (!ta->LinkByCode(end).track) gather(ta->Point(end + 1), tolerance);
        }
      } else {
        gather(ta->point1, kFirstPointReach);
      }
      if (partners.empty()) continue;
      std::sort(partners.begin(), partners.end());
      partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
      for (int32_t b : partners) {
        if (ta->IsFullyConnected()) break;
        report(progress.inner, b);
        SymTrack* tb = tracks[static_cast<size_t>(b)];
        if (tb->IsFullyConnected()) continue;
        if (Horizontal)
          ta->ConnectIfNear2D(*tb, checkCant, tolerance);
        else
          ta->ConnectIfNear3D(*tb, checkCant, tolerance);
      }
    }
  }
  report(progress.outer, n);
  int64_t freeAfter = 0;
  for (const SymTrack* t : tracks)
    if (t) freeAfter += FreeEnds(*t);
  return (freeBefore - freeAfter) / 2;
}

}  // namespace

int64_t JoinAllTracks(const std::vector<SymTrack*>& tracks, bool checkCant, double tolerance, bool horizontal,
                      TrackJoinProgress progress) {
  return horizontal ? Join<true>(tracks, checkCant, tolerance, progress)
                    : Join<false>(tracks, checkCant, tolerance, progress);
}

std::vector<SymTrack*> TracksOf(const SymList& list) {
  std::vector<SymTrack*> tracks;
  tracks.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i)
    if (auto* t = dynamic_cast<SymTrack*>(list.ObjectAt(i))) tracks.push_back(t);
  return tracks;
}

int SetAsideFaultyTracks(SymScenery& scenery) {
  SymList* index = scenery.List(symtype::Track);
  if (!index) return 0;
  int moved = 0;
  for (SymTrack* t : TracksOf(*index)) {  // a check that splits a track adds to the index
    if (t->Check() == 0) continue;
    std::string key;
    // The main scenery file is a file too, but its tracks are keyed by their line alone.
    if (auto* file = dynamic_cast<const SymFile*>(t->Source()); file && !dynamic_cast<const SymScenery*>(file))
      key = file->fileName + ", ";
    key += std::to_string(t->line);
    index->RemoveObject(t);
    scenery.IndexError(*t, key);
    ++moved;
  }
  return moved;
}

bool ReadToleranceMm(std::string_view text, double& metres, std::string* error) {
  // A comma serves as the decimal point; anything else that is no plain number is refused (the
  // tolerant reading would make junk 0, joining nothing as if the field had asked for it).
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string plain(text);
  std::replace(plain.begin(), plain.end(), ',', '.');
  double mm = -1;
  if (!plat::StrictToDouble(plain, mm)) mm = -1;
  if (!std::isfinite(mm) || mm < 0 || mm > kMaxToleranceMm) {
    if (error)
      *error = "Pole \"Tolerancja [mm]\" przyjmuje liczbę od 0 do "_cp.data() +
               plat::FormatFloat("0.###", kMaxToleranceMm) + ".";
    return false;
  }
  metres = mm * 0.001;
  return true;
}
