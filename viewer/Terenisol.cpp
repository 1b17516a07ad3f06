#include "viewer/Terenisol.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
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

// The spread's working memory, kept between calls: a large scenery's spread then makes no fresh
// pages each time (which cost more than the walk itself).
struct SpreadNode {
  int32_t link[2];       // the neighbours at point 1 and point 2 (takers only; -1 none)
  int32_t nextTaker[2];  // the next taker whose link of that slot names the same track
  int32_t firstTaker;    // the first taker one of whose links names this track
  int32_t pass;          // the pass in which a taker takes its isolation
  int32_t from;          // the neighbour it copies from
  int32_t giver;         // the track whose isolation it ends with
  uint8_t role;          // 1: takes an isolation, 2: gives one from the start
  uint8_t done;
};
struct SpreadScratch {
  std::vector<SpreadNode> nodes;
  // Tracks' places in the index, found by address: an open-addressed table of the tracks that
  // take part (a node per entry, as a map makes, costs more than the whole walk).
  std::vector<const SymTrack*> keys;
  std::vector<int32_t> values;
  size_t mask = 0;
  // The walk's deque, as a ring.
  std::vector<int32_t> ring;
  std::vector<int32_t> path;

  static size_t Hash(const SymTrack* t, size_t mask) {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(t)) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask;
  }
  void Index(const std::vector<SymTrack*>& tracks) {
    size_t size = 16;
    while (size < 2 * tracks.size()) size *= 2;
    mask = size - 1;
    keys.assign(size, nullptr);
    values.resize(size);
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (nodes[i].role == 0) continue;
      size_t h = Hash(tracks[i], mask);
      while (keys[h] && keys[h] != tracks[i]) h = (h + 1) & mask;
      if (!keys[h]) {
        keys[h] = tracks[i];
        values[h] = int32_t(i);
      }
    }
  }
  // The index of a track, -1 when it takes no part.
  int32_t Find(const SymTrack* t) const {
    if (!t) return -1;
    for (size_t h = Hash(t, mask); keys[h]; h = (h + 1) & mask)
      if (keys[h] == t) return values[h];
    return -1;
  }
};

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
  thread_local SpreadScratch scratch;
  std::vector<SpreadNode>& node = scratch.nodes;
  node.assign(n, SpreadNode{{-1, -1}, {-1, -1}, -1, kNever, -1, -1, 0, 0});
  bool anyTaker = false;
  for (size_t i = 0; i < n; ++i) {
    const SymTrack* t = tracks[i];
    if (!t || t->kind != symtrack::Normal) continue;
    const std::string& iso = t->Isolated();
    if (Contains(iso, "_Iz")) {
      node[i].role = 2;  // a name that holds both would take and give at once, for ever
    } else if (Contains(iso, "_Ig")) {
      node[i].role = 1;
      anyTaker = true;
    }
  }
  if (!anyTaker) return 0;
  scratch.Index(tracks);
  for (size_t i = 0; i < n; ++i)
    if (node[i].role == 1)
      for (int k = 0; k < 2; ++k) {
        const int32_t j = scratch.Find(tracks[i]->LinkByCode(k).track);
        node[i].link[k] = j;
        if (j < 0) continue;
        // The takers a track reaches: those whose link names it, listed through the link slots.
        node[i].nextTaker[k] = node[size_t(j)].firstTaker;
        node[size_t(j)].firstTaker = int32_t(2 * i + size_t(k));
      }

  // The deque as a ring: every taker is offered at most once per link and once from the start.
  std::vector<int32_t>& ring = scratch.ring;
  size_t size = 16;
  while (size < 3 * n + 1) size *= 2;
  ring.resize(size);
  const size_t ringMask = size - 1;
  size_t head = 0, tail = 0;  // the deque is ring[head .. tail)
  auto offer = [&](int32_t i, int32_t p, bool front) {
    if (p >= node[size_t(i)].pass) return;
    node[size_t(i)].pass = p;
    if (front) {
      head = (head - 1) & ringMask;
      ring[head] = i;
    } else {
      ring[tail] = i;
      tail = (tail + 1) & ringMask;
    }
  };
  for (size_t i = 0; i < n; ++i)
    if (node[i].role == 1)
      for (int k = 0; k < 2; ++k)
        if (const int32_t j = node[i].link[k]; j >= 0 && node[size_t(j)].role == 2) offer(int32_t(i), 1, false);
  while (head != tail) {
    const int32_t j = ring[head];
    head = (head + 1) & ringMask;
    if (node[size_t(j)].done) continue;
    node[size_t(j)].done = 1;
    for (int32_t e = node[size_t(j)].firstTaker; e >= 0; e = node[size_t(e / 2)].nextTaker[e % 2]) {
      const int32_t i = e / 2;
      if (node[size_t(i)].done) continue;
      const bool later = i > j;  // its turn comes after j's within a pass
      offer(i, later ? node[size_t(j)].pass : node[size_t(j)].pass + 1, later);
    }
  }

  // At its turn a track copies from its neighbour at point 1 when that one holds a switch
  // isolation by then (had it from the start, or took it at an earlier turn), else from the one
  // at point 2. What it copies is what the first giver of that line of copies held.
  auto before = [&](int32_t j, int32_t i) {
    const SpreadNode& a = node[size_t(j)];
    if (a.role == 2) return true;
    if (a.role != 1 || a.pass == kNever) return false;
    return a.pass < node[size_t(i)].pass || (a.pass == node[size_t(i)].pass && j < i);
  };
  for (size_t i = 0; i < n; ++i) {
    if (node[i].role != 1 || node[i].pass == kNever) continue;
    for (int k = 0; k < 2 && node[i].from < 0; ++k)
      if (const int32_t j = node[i].link[k]; j >= 0 && before(j, int32_t(i))) node[i].from = j;
  }
  std::vector<int32_t>& path = scratch.path;
  int32_t changed = 0;
  for (size_t i = 0; i < n; ++i) {
    if (node[i].from < 0 || node[i].giver >= 0) continue;
    // Up the line of copies to a giver or a track already settled; each step goes to an earlier
    // turn, so the line ends.
    int32_t k = int32_t(i);
    path.clear();
    while (node[size_t(k)].role == 1 && node[size_t(k)].giver < 0) {
      path.push_back(k);
      k = node[size_t(k)].from;
    }
    const int32_t root = node[size_t(k)].role == 2 ? k : node[size_t(k)].giver;
    for (int32_t p : path) node[size_t(p)].giver = root;
  }
  for (size_t i = 0; i < n; ++i) {
    if (node[i].giver < 0) continue;
    SymTrack* t = tracks[i];
    t->SetIsolated(tracks[size_t(node[i].giver)]->Isolated());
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
