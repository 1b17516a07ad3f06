#include "viewer/Terenisol.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Terenview.h"
#include "viewer/Topolog.h"

namespace viewer {

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The signals that close a section at a track end: main and block signals, shunting signals, W4
// boards and the "WK" boards.
bool BoundsSection(const SymInclude* signal) {
  if (!signal) return false;
  switch (signal->kind) {
    case symkind::Signal:
    case symkind::BlockSignal:
    case symkind::Shunting:
    case symkind::W4:
    case symkind::WK:
      return true;
    default:
      return false;
  }
}

// The signal hung on the end of `track` that touches with link code `code`: the include slot of
// point 1's end is 1, of point 2's end 0; the ends of a second branch carry none.
const SymInclude* SignalAtEnd(const SymTrack& track, int32_t code) {
  if (code == symtrack::ToPoint1) return track.Attached(1);
  if (code == symtrack::ToPoint2) return track.Attached(0);
  return nullptr;
}

}  // namespace

std::vector<std::string> IsolationsInView(const SymScenery& scenery, const TerenView& view) {
  std::vector<std::string> names;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!list) return names;
  std::unordered_set<std::string> seen;
  for (int i = 0; i < list->Count(); ++i) {
    const auto* t = EntryAt<SymTrack>(*list, i);
    if (!t || !t->IsActive()) continue;
    const std::string& name = t->Isolated();
    if (name.empty() || !view.ShowsBox(t->MapRect())) continue;
    if (seen.insert(plat::LowerCase1250(name)).second) names.push_back(name);
  }
  return names;
}

int32_t MarkIsolation(const SymScenery& scenery, std::string_view name, bool checked) {
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!list) return 0;
  int32_t count = 0;
  for (int i = 0; i < list->Count(); ++i) {
    auto* t = EntryAt<SymTrack>(*list, i);
    if (!t || t->Isolated() != name) continue;
    t->SetGroupMark(checked ? 1 : 0);
    ++count;
  }
  return count;
}

std::string SwitchIsolationName(std::string_view name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return {};
  const size_t u = name.find('_');
  // The station code has two or three characters, and a number follows.
  if (u != 2 && u != 3) return {};
  if (u + 1 >= name.size() || name[u + 1] < '1' || name[u + 1] > '9') return {};
  size_t e = name.size();
  const char last = name.back();
  if (last >= 'a' && last <= 'd') --e;
  const std::string_view digits = name.substr(u + 1, e - (u + 1));
  if (digits.empty() || digits.size() > 10) return {};
  int64_t n = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return {};
    n = n * 10 + (c - '0');
  }
  // The number must read back as written: no leading zero (checked above) and within the range
  // of the switch numbers the isolation list holds.
  if (n <= 0 || n > std::numeric_limits<int32_t>::max()) return {};
  return std::string(name.substr(0, u + 1)) + "Iz" + std::string(digits);
}

IsolationCounts MakeSwitchIsolations(const std::vector<SymTrack*>& tracks, SymTopologia& list) {
  IsolationCounts counts;
  for (SymTrack* t : tracks)
    if (t && (t->kind == symtrack::Normal || t->kind == symtrack::Switch)) t->SetGroupMark(0);

  // The names the list has, without case: one look-up per switch instead of a walk of the list.
  std::unordered_set<std::string> listed;
  for (const std::string& line : list.IsolationMap) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) listed.insert(plat::LowerCase1250(std::string_view(line).substr(0, eq)));
  }

  for (SymTrack* sw : tracks) {
    if (!sw || !sw->IsSwitch()) continue;
    const std::string own = SwitchIsolationName(sw->NodeName());
    if (own.empty()) continue;
    std::string replaced;
    if (Contains(sw->Isolated(), "_Ig")) {
      replaced = sw->Isolated();
      if (listed.insert(plat::LowerCase1250(own)).second) list.IsolationMap.push_back(own + "=" + replaced);
      sw->SetIsolated(std::string());
      sw->MarkModified();
      counts.groupReplaced = true;
    }
    if (sw->Isolated().empty()) {
      sw->SetIsolated(own);
      sw->MarkModified();
      sw->SetGroupMark(1);
      ++counts.added;
    } else if (sw->Isolated() != own) {
      sw->SetGroupMark(3);
      ++counts.conflicts;
      continue;
    } else {
      sw->SetGroupMark(2);
      ++counts.unchanged;
    }
    for (int32_t code : {symtrack::ToPoint1, symtrack::ToPoint2, symtrack::ToPoint4}) {
      const SymTrack::Link link = sw->LinkByCode(code);
      SymTrack* c = link.track;
      if (!c) continue;
      const std::string& isolated = c->Isolated();
      if (isolated.empty() || isolated == replaced) {
        if (BoundsSection(SignalAtEnd(*c, link.code))) continue;
        c->SetIsolated(own);
        c->MarkModified();
        c->SetGroupMark(1);
        ++counts.added;
      } else if (isolated != own) {
        // A short piece between two switches may carry the other's isolation.
        if (c->Length() > 5.0) {
          c->SetGroupMark(3);
          ++counts.conflicts;
        }
      } else {
        c->SetGroupMark(2);
        ++counts.unchanged;
      }
    }
  }
  if (counts.groupReplaced) counts.added += SpreadSwitchIsolations(tracks);
  return counts;
}

int32_t SpreadSwitchIsolations(const std::vector<SymTrack*>& tracks) {
  // Repeated passes in index order give a track the isolation in the first pass in which, when
  // its turn comes, a neighbour already carries a switch isolation: a neighbour that had one from
  // the start, or took one earlier in that pass (it stands before the track in the index) or in
  // an earlier pass. The pass of every track is thus a shortest distance in which a step to a
  // later track costs nothing and a step back costs one pass: a walk over a deque finds it.
  constexpr int32_t kNever = std::numeric_limits<int32_t>::max();
  const size_t n = tracks.size();
  std::unordered_map<const SymTrack*, int32_t> at;
  at.reserve(n);
  std::vector<uint8_t> role(n, 0);  // 1: takes an isolation, 2: gives one from the start
  for (size_t i = 0; i < n; ++i) {
    const SymTrack* t = tracks[i];
    if (!t || t->kind != symtrack::Normal) continue;
    at.emplace(t, int32_t(i));
    const std::string& iso = t->Isolated();
    if (Contains(iso, "_Iz"))
      role[i] = 2;  // a name that holds both would take and give at once, for ever
    else if (Contains(iso, "_Ig"))
      role[i] = 1;
  }
  auto indexOf = [&](const SymTrack* t) -> int32_t {
    if (!t) return -1;
    const auto it = at.find(t);
    return it == at.end() ? -1 : it->second;
  };
  // The neighbours at point 1 and point 2 of every taker, by index (-1: none or not normal).
  std::vector<int32_t> links(2 * n, -1);
  for (size_t i = 0; i < n; ++i)
    if (role[i] == 1) {
      links[2 * i] = indexOf(tracks[i]->LinkByCode(0).track);
      links[2 * i + 1] = indexOf(tracks[i]->LinkByCode(1).track);
    }

  std::vector<int32_t> pass(n, kNever);
  std::deque<int32_t> queue;
  auto offer = [&](int32_t i, int32_t p, bool front) {
    if (p >= pass[size_t(i)]) return;
    pass[size_t(i)] = p;
    if (front)
      queue.push_front(i);
    else
      queue.push_back(i);
  };
  for (size_t i = 0; i < n; ++i) {
    if (role[i] != 1) continue;
    for (int k = 0; k < 2; ++k) {
      const int32_t j = links[2 * i + k];
      if (j >= 0 && role[size_t(j)] == 2) offer(int32_t(i), 1, false);
    }
  }
  // The takers a track reaches: those whose link names it.
  std::vector<int32_t> firstTaker(n, -1), nextTaker(2 * n, -1);
  for (size_t i = 0; i < n; ++i) {
    if (role[i] != 1) continue;
    for (int k = 0; k < 2; ++k) {
      const int32_t j = links[2 * i + k];
      if (j < 0) continue;
      nextTaker[2 * i + k] = firstTaker[size_t(j)];
      firstTaker[size_t(j)] = int32_t(2 * i + k);
    }
  }
  std::vector<uint8_t> done(n, 0);
  while (!queue.empty()) {
    const int32_t j = queue.front();
    queue.pop_front();
    if (done[size_t(j)]) continue;
    done[size_t(j)] = 1;
    for (int32_t e = firstTaker[size_t(j)]; e >= 0; e = nextTaker[size_t(e)]) {
      const int32_t i = e / 2;
      if (role[size_t(i)] != 1 || done[size_t(i)]) continue;
      const bool later = i > j;  // its turn comes after j's within a pass
      offer(i, later ? pass[size_t(j)] : pass[size_t(j)] + 1, later);
    }
  }

  // The copies in the order the passes make them; a neighbour holds its switch isolation at the
  // track's turn when it had it from the start or took it at an earlier turn.
  std::vector<int32_t> order;
  for (size_t i = 0; i < n; ++i)
    if (role[i] == 1 && pass[i] != kNever) order.push_back(int32_t(i));
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return pass[size_t(a)] != pass[size_t(b)] ? pass[size_t(a)] < pass[size_t(b)] : a < b;
  });
  auto before = [&](int32_t j, int32_t i) {
    if (role[size_t(j)] == 2) return true;
    if (role[size_t(j)] != 1 || pass[size_t(j)] == kNever) return false;
    return pass[size_t(j)] < pass[size_t(i)] || (pass[size_t(j)] == pass[size_t(i)] && j < i);
  };
  int32_t changed = 0;
  for (int32_t i : order) {
    int32_t from = -1;
    for (int k = 0; k < 2 && from < 0; ++k) {
      const int32_t j = links[2 * size_t(i) + k];
      if (j >= 0 && before(j, i)) from = j;
    }
    if (from < 0) continue;  // cannot happen: the walk reached it through such a neighbour
    SymTrack* t = tracks[size_t(i)];
    t->SetIsolated(tracks[size_t(from)]->Isolated());
    t->MarkModified();
    ++changed;
  }
  return changed;
}

std::string IsolationCaption(const IsolationCounts& c) {
  return "Dodane: " + std::to_string(c.added) + ", bez zmian: " + std::to_string(c.unchanged) +
         ", konflikty: " + std::to_string(c.conflicts);
}

}  // namespace viewer
