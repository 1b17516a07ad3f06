/*
 * Lists stations, signal posts, signals and station tracks by their names, and walks a route along
 * the tracks. Mode 0 reads the records of the binary store and Mode 1 the loaded scenery; SetMode
 * comes first, since it also fetches the store. Names carry the meaning: the part before "_" is
 * the station, and "_It", "_Ig" and "_Iz" sort the isolated sections into tracks, groups and
 * switches. IsolationMap, lines of "section=group", is shared: FindStations empties it,
 * LoadIsolationMap replaces it, TraceRoute adds unknown switch sections, and the station track
 * search reads it to put a group in a section's place.
 */
#include "viewer/Topolog.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

// Ending of a track event that names a signal. TraceRoute cuts it off, so "KO_A_sem_info" gives
// "KO_A".
constexpr std::string_view kSemInfo = "_sem_info";

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Replaces the first occurrence of `from` by `to`; false when there is none.
bool ReplaceFirst(std::string& s, std::string_view from, std::string_view to) {
  const size_t at = s.find(from);
  if (at == std::string::npos) return false;
  s.replace(at, from.size(), to);
  return true;
}

bool Live(const SymItem& item) { return item.IsActive() && !item.IsConverted(); }

// Live tracks of the loaded scenery that carry an isolation name.
template <class F>
void ForEachIsolatedTrack(F f) {
  if (!CurrentScenery) return;
  const SymList* list = CurrentScenery->List(symtype::Track);
  for (int i = 0; list && i < list->Count(); ++i) {
    // The list holds only entries of its own type id, so a static cast is enough.
    auto* t = static_cast<SymTrack*>(list->ObjectAt(i));
    if (t && Live(*t) && !t->Isolated().empty()) f(*t);
  }
}

// Signal includes of the stop kinds whose name parameter is set.
template <class F>
void ForEachStopSignal(F f) {
  if (!CurrentScenery) return;
  const SymList* list = CurrentScenery->List(symtype::Include);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* inc = static_cast<SymInclude*>(list->ObjectAt(i));
    // Unlike Live, this passes over removed entries only; inactive includes still reach the
    // callback.
    if (!inc || inc->IsConverted()) continue;
    if (inc->kind != symkind::Signal && inc->kind != symkind::BlockSignal && inc->kind != symkind::Shunting)
      continue;
    // Parameter 1 holds the signal's name, and the word "none" stands for no name.
    const std::string name = inc->GetParameter(1);
    if (name != "none") f(*inc, name);
  }
}

// Ids below 128 count as no link and give null, so callers test one result for both an unset and
// an unresolved link.
store::VsfRecord* Linked(store::BinManager* s, uint32_t id) { return id >= 128 ? s->RecordAt(id) : nullptr; }

// The isolation name record of a store track segment, or none.
store::VsfRecord* IsolationRecord(store::BinManager* s, store::VsfRecord* r) {
  // The type is tested first because word80 is a link only on some records: on a signal,
  // SignalParameter reads a number from it.
  return store::IsTrack(r) ? Linked(s, r->word80) : nullptr;
}

// Store coordinates have 8192 units to the metre: 4096 gives 0.5.
std::string Metres(int32_t units) { return plat::FloatToStr(units / 8192.0); }

}  // namespace

// --- TopoList ---

int TopoList::IndexOf(std::string_view text) const {
  // A linear search even in a sorted list. Case is ignored by the rules of code page 1250.
  for (int i = 0; i < Count(); ++i)
    if (plat::EqualNoCase1250(entries_[static_cast<size_t>(i)].text, text)) return i;
  return -1;
}

void TopoList::Add(std::string text, store::VsfRecord* record, SymItem* item) {
  TopoEntry e{std::move(text), record, item};
  if (!sorted_) {
    entries_.push_back(std::move(e));
    return;
  }
  // The upper bound puts a new entry after those of equal text, so these stay in the order they
  // were added.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), e, [](const TopoEntry& a, const TopoEntry& b) {
    return plat::CompareNoCase1250(a.text, b.text) < 0;
  });
  entries_.insert(at, std::move(e));
}

// The first entry of a name wins and keeps its record or item. Many segments share one isolation
// name, and the list then points at the first of them.
void TopoList::UniqueAdd(std::string text, store::VsfRecord* record, SymItem* item) {
  if (IndexOf(text) < 0) Add(std::move(text), record, item);
}

// TraceRoute takes an empty field as "not found yet", so what an earlier walk left would block the
// new finds.
void TopoRoute::ClearWalk() {
  Signal.clear();
  SwitchStates.clear();
  GroupIsolations.clear();
  EndTrack.clear();
  LineBlock.clear();
  KmDirection.clear();
}

// --- SymTopologia ---

bool SymTopologia::SetMode(int mode) {
  Mode = mode;
  if (mode != 0) return true;
  Store = store::CurrentStore;
  return Store != nullptr;
}

void SymTopologia::FindStations(TopoList& list) {
  list.Clear();
  if (Mode == 0 && Store) {
    for (int n = 1; n < Store->SlotCount(); ++n) {
      store::VsfRecord* r = Store->SlotAt(n);
      if (!r || r->count != 1) continue;
      store::VsfRecord* nameRecord = IsolationRecord(Store, r);
      if (!nameRecord) continue;
      // Names typed with a small L ("KO_lt1") are mended in the store.
      std::string text = store::GetObjectText(nameRecord);
      const size_t p = text.find("_l");
      // Only "_lt", "_lg" and "_lz" are mended, the misspelt forms of the three section kinds. In
      // "KO_lt1" the "_" is at 2, so the character at 3 becomes "I".
      if (p != std::string::npos && p > 0 && p + 2 < text.size() &&
          (text[p + 2] == 't' || text[p + 2] == 'g' || text[p + 2] == 'z')) {
        text[p + 1] = 'I';
        store::SetObjectText(nameRecord, text);
      }
      // Read after the mending, so that a name just put right is already recognised as a station.
      std::string name = store::GetObjectName(nameRecord);
      if (EndsWith(name, "_It1")) list.UniqueAdd(std::move(name), nameRecord);
    }
  } else if (Mode == 1) {
    ForEachIsolatedTrack([&](SymTrack& t) {
      if (EndsWith(t.Isolated(), "_It1")) list.UniqueAdd(t.Isolated(), nullptr, &t);
    });
  }
  // The map belongs to the stations searched before, so LoadIsolationMap has to come after this
  // call.
  IsolationMap.clear();
}

void SymTopologia::FindPosts(TopoList& list) {
  list.Clear();
  // The post is the text before the first "_": "KO_A" gives "KO". Names without "_" or starting
  // with it are left out, and repeats fold into one entry.
  auto take = [&](const std::string& name) {
    const size_t u = name.find('_');
    if (u != std::string::npos && u >= 1) list.UniqueAdd(name.substr(0, u));
  };
  if (Mode == 0 && Store) {
    for (int n = 1; n < Store->SlotCount(); ++n) {
      store::VsfRecord* r = Store->SlotAt(n);
      if (!r || r->count == 0 || !store::IsSignalOfType(r, -1)) continue;
      const int type = r->kind & 7;
      // Types 5, 6 and 7 are taken.
      if (type >= 5) take(store::GetObjectName(r));
    }
  } else if (Mode == 1) {
    ForEachStopSignal([&](SymInclude&, const std::string& name) { take(name); });
  }
}

void SymTopologia::FindSignals(TopoList& list, std::string_view station) {
  list.Clear();
  // A one-letter code does not count as a station here.
  auto ofStation = [&](const std::string& name) {
    const size_t u = name.find('_');
    return u != std::string::npos && u >= 2 && std::string_view(name).substr(0, u) == station;
  };
  if (Mode == 0 && Store) {
    for (int n = 1; n < Store->SlotCount(); ++n) {
      store::VsfRecord* r = Store->SlotAt(n);
      // Both bits of 5 must be set, which takes types 5 and 7 but not 6.
      if (!r || r->count == 0 || !store::IsSignalOfType(r, -1) || (r->kind & 5) != 5) continue;
      std::string name = store::GetObjectName(r);
      // Add, not UniqueAdd: two signals of the same name are both listed, each with its own
      // record.
      if (ofStation(name)) list.Add(std::move(name), r);
    }
  } else if (Mode == 1) {
    ForEachStopSignal([&](SymInclude& inc, const std::string& name) {
      if (ofStation(name)) list.Add(name, nullptr, &inc);
    });
  }
}

// Row numbers mean the same in both modes; a row that the mode cannot fill gives "brak". The entry
// must come from a search in the current mode, since only the record or only the item is set.
std::string SymTopologia::SignalParameter(const TopoEntry& signal, int row) const {
  const std::string none = "brak";
  if (Mode == 0 && Store && signal.record) {
    store::VsfRecord* r = signal.record;
    store::VsfRecord* parent = Linked(Store, r->nameLink);
    switch (row) {
      case 0:
        return store::GetObjectName(r);
      case 1: {
        store::VsfRecord* file = Linked(Store, r->word84);
        return file ? store::GetObjectText(file) : none;
      }
      case 2:
        return Metres(r->points[1].x);
      case 3:
        return Metres(r->points[1].y);
      case 4:
        return Metres(r->points[1].z);
      case 5:
        // Thousandths, read as signed: 1500 gives 1.5.
        return plat::FloatToStr(int32_t(r->value) * 0.001);
      case 6:
        return parent ? store::GetObjectName(parent) : none;
      case 9:
        // Only the low 16 bits count, and they are signed: 0xFC18 is -1000 and gives -1.
        return parent ? plat::FloatToStr(static_cast<int16_t>(uint32_t(r->word80) & 0xFFFF) * 0.001) : none;
      case 13: {
        store::VsfRecord* iso = parent ? Linked(Store, parent->word80) : nullptr;
        return iso ? store::GetObjectName(iso) : none;
      }
      default:
        return none;
    }
  }
  if (Mode == 1 && signal.item && signal.item->TypeId() == symtype::Include) {
    const auto* inc = static_cast<const SymInclude*>(signal.item);
    // The linked item may be of another type, so its type id is tested before the cast.
    const auto* track = inc->Track() && inc->Track()->TypeId() == symtype::Track
                            ? static_cast<const SymTrack*>(inc->Track())
                            : nullptr;
    switch (row) {
      case 0:
        return inc->GetParameter(1);
      case 1:
        return inc->GetParameter(0);
      case 2:
        // Rows 2 to 4 take -x, z and y of the scenery, where the store branch takes x, y and z.
        // The scenery's y is the height, hence the changed order.
        return plat::FloatToStr(-inc->Position().x);
      case 3:
        return plat::FloatToStr(inc->Position().z);
      case 4:
        return plat::FloatToStr(inc->Position().y);
      case 6:
        return track ? track->Name() : none;
      case 13:
        return track && !track->Isolated().empty() ? track->Isolated() : none;
      default:
        return none;
    }
  }
  return none;
}

// True with an empty value means that the section is listed but has no group; callers have to tell
// this from false. The first matching line wins, and lines without "=" are passed over.
bool SymTopologia::MappedName(std::string_view name, std::string& value) const {
  for (const std::string& line : IsolationMap) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (plat::EqualNoCase1250(std::string_view(line).substr(0, eq), name)) {
      value = line.substr(eq + 1);
      return true;
    }
  }
  return false;
}

bool SymTopologia::FindStationTracks(std::string_view name, TopoList& tracks, TopoList* switches,
                                     TopoList* groups) {
  const size_t last = name.rfind('_');
  if (last == std::string_view::npos) return false;
  // Copied before the lists are cleared, so `name` may point into one of them. "KO_It1" gives the
  // prefix "KO_". A name without "_" returns earlier and leaves the lists as they were.
  const std::string prefix(name.substr(0, last + 1));
  const size_t n = last;  // 0-based place of the prefix's final "_"
  tracks.Clear();
  if (switches) switches->Clear();
  if (groups) groups->Clear();
  auto take = [&](std::string c, store::VsfRecord* record, SymItem* item) {
    if (!StartsWith(c, prefix)) return;
    // A section with a group is filed under the group's name, so the sections of one group become
    // a single entry.
    if (std::string mapped; MappedName(c, mapped) && !mapped.empty()) c = std::move(mapped);
    if (c.find("_Ig") == n) {
      if (groups) groups->UniqueAdd(std::move(c), record, item);
    } else if (c.find("_It") == n && c.size() > n + 3 && static_cast<unsigned char>(c[n + 3]) <= '9') {
      tracks.UniqueAdd(std::move(c), record, item);
    } else if (c.find("_Iz") == n) {
      if (switches) switches->UniqueAdd(std::move(c), record, item);
    }
  };
  if (Mode == 0 && Store) {
    for (int i = 1; i < Store->SlotCount(); ++i) {
      store::VsfRecord* r = Store->SlotAt(i);
      if (!r || r->count == 0) continue;
      if (store::VsfRecord* iso = IsolationRecord(Store, r)) take(store::GetObjectName(iso), iso, nullptr);
    }
  } else if (Mode == 1) {
    ForEachIsolatedTrack([&](SymTrack& t) { take(t.Isolated(), nullptr, &t); });
  }
  return true;
}

std::string SymTopologia::IsolationsOfGroup(std::string_view group) const {
  std::string out;
  // An empty text is found in every line, so without this test the whole map would be returned.
  if (group.empty()) return out;
  for (const std::string& line : IsolationMap) {
    if (!Contains(line, group)) continue;
    out += line.substr(0, line.find('='));
    out += ' ';
  }
  return out;
}

void SymTopologia::LoadIsolationMap() {
  IsolationMap.clear();
  const auto file = plat::Root().Resolve(kIsolationFile);
  std::string bytes;
  // The map is already empty here, so a missing file leaves no sections of an earlier load behind.
  if (!file || !plat::ReadWholeFile(*file, bytes)) return;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // The last line may lack its line end. A final line end adds no empty line, since the loop
    // then stops at the end of the bytes.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    IsolationMap.push_back(std::move(line));
    start = end + 1;
  }
}

bool SymTopologia::SaveIsolationMap(std::string* error) {
  // This sorts the map in memory too, not only the written text.
  std::stable_sort(IsolationMap.begin(), IsolationMap.end(), [](const std::string& a, const std::string& b) {
    return plat::CompareNoCase1250(a, b) < 0;
  });
  std::string bytes;
  for (const std::string& line : IsolationMap) {
    bytes += line;
    bytes += "\r\n";
  }
  const auto file = plat::Root().Resolve(kIsolationFile);
  if (!file) {
    if (error) *error = kIsolationFile;
    return false;
  }
  return plat::WriteFileAtomic(*file, bytes, error);
}

// Bit 0 of the mask gives the direction, and from bit 2 on each bit belongs to one switch met from
// its point 1 side, in order of meeting; a set bit takes the branch. The result is the mask plus
// the bit of the last such switch passed straight, or -1 for none. With mask 0 and two such
// switches it is 8, and a call with 8 turns the second one.
int32_t SymTopologia::TraceRoute(SymItem* startItem, int32_t mask, TopoRoute& route) {
  // A negative mask returns before the route is cleared, so passing on a final -1 keeps the last
  // walk.
  if (mask < 0) return -1;
  route.ClearWalk();
  int32_t result = -1;
  if (Mode != 1 || !startItem || startItem->TypeId() != symtype::Track) return result;
  auto* start = static_cast<SymTrack*>(startItem);

  bool dir = (mask & 1) != 0;
  // A negative chainage turns the direction, so bit 0 is counted along the chainage and not by how
  // the track was laid.
  if (start->chainage < 0) dir = !dir;
  int64_t bit = 4;

  // Back to the far end of the start section. A section closed in a ring ends where it began.
  SymTrack* p = start;
  bool back = !dir;
  {
    std::set<const SymTrack*> seen{start};
    for (;;) {
      // Neighbour may change the direction it is given, as the next track can lie the other way
      // round. The copy keeps `back` true to `p` when the neighbour is refused.
      bool d = back;
      SymTrack* next = SymTrack::Neighbour(p, d);
      if (!next || next->Isolated() != start->Isolated() || !seen.insert(next).second) break;
      p = next;
      back = d;
    }
  }
  // The walk went against the wanted direction, so it turns round at the far end.
  dir = !back;

  // A walk that comes back onto a track it passed in the same direction ends there: it would
  // only go round again.
  std::set<std::pair<const SymTrack*, bool>> passed;
  // Link code at the leaving end of the last plain track. It tells by which leg a switch is
  // entered from behind.
  int32_t lastEnd = 0;
  for (SymTrack* t = p; t;) {
    if (!passed.insert({t, dir}).second) break;
    // The event at the end the walk heads for, and the one at the end it comes from.
    const std::string& forward = dir ? t->Event(2) : t->Event(1);
    const std::string& backward = dir ? t->Event(1) : t->Event(2);
    // Only a chainage beyond 1000 either way decides. 5000 walked with dir true gives "1", -5000
    // gives "2"; the first track that decides is kept.
    if (route.KmDirection.empty() && std::abs(t->chainage) > 1000)
      route.KmDirection = (t->chainage > 0) == dir ? "1" : "2";
    if (route.Signal.empty() && EndsWith(forward, kSemInfo))
      route.Signal = forward.substr(0, forward.size() - kSemInfo.size());

    std::string c = t->Isolated();
    if (!c.empty()) {
      // An entry without a value ("KO_Iz12=") names the section and keeps it.
      if (std::string mapped; MappedName(c, mapped)) {
        if (!mapped.empty()) c = std::move(mapped);
      } else if (Contains(c, "_Iz")) {
        // An unknown switch section is noted without a group, so a walk changes the map that
        // SaveIsolationMap writes.
        IsolationMap.push_back(c + "=");
      }
    }
    if (Contains(c, "_Ig")) {
      if (route.GroupIsolations.empty())
        route.GroupIsolations = c;
      else if (!Contains(route.GroupIsolations, c))
        route.GroupIsolations += "," + c;
      // A group reached before any signal sets "-", which keeps a signal further on from being
      // taken as the start of this route.
      if (route.Signal.empty()) route.Signal = "-";
    }
    // An end counts only after a group was entered; before that the walk is still on the start
    // side.
    if (!route.GroupIsolations.empty() && route.EndTrack.empty()) {
      const size_t k = c.find("_It");
      if (k != std::string::npos && k + 3 < c.size()) {
        // Bytes as unsigned: a Polish letter is a letter, not a byte below '0'.
        if (static_cast<unsigned char>(c[k + 3]) >= 'A') {
          // A letter after "_It" gives the end track, and the walk goes on for the line block. A
          // digit means another station track, which serves as both and ends the walk.
          route.EndTrack = c;
        } else if (c != start->Isolated()) {
          route.EndTrack = route.LineBlock = c;
          break;
        }
      }
      if (route.EndTrack.empty() && EndsWith(backward, kSemInfo) && !Contains(backward, "_Tm")) {
        // The signal facing the other way names the end: "KO_B_sem_info" becomes "KO_ItB", the
        // same form as a section name.
        std::string name = backward.substr(0, backward.size() - kSemInfo.size());
        const size_t u = name.find('_');
        if (u != std::string::npos) name.insert(u + 1, "It");
        route.EndTrack = name;
      }
    }

    SymTrack* next = nullptr;
    if (t->IsSwitch()) {
      std::string state;
      if (dir) {
        if (bit <= (int64_t(1) << 30) && (mask & bit)) {
          state = ":-";
          const SymTrack::Link& branch = t->LinkByCode(symtrack::ToPoint4);
          next = branch.track;
          // Code 0 keeps the direction; with another code the next track is entered from its other
          // end, and the walk runs through it reversed.
          if (next && branch.code != 0) dir = !dir;
        } else {
          state = ":+";
          next = SymTrack::Neighbour(t, dir);
          // Past bit 30 the mask cannot hold the choice: the walk keeps straight and offers none.
          if (bit <= (int64_t(1) << 30)) result = mask | static_cast<int32_t>(bit);
        }
        // Doubled whether the branch was taken or not, so that a switch's bit depends only on its
        // place in the walk.
        bit *= 2;
      } else {
        state = lastEnd > 1 ? ":-" : ":+";
        next = SymTrack::Neighbour(t, dir);
      }
      if (!route.SwitchStates.empty()) route.SwitchStates += ',';
      route.SwitchStates += t->Name() + state;
      // The two halves of a double switch are written as one.
      const char last = t->Name().empty() ? '\0' : t->Name().back();
      // With x "KO_5", "KO_5a:+,KO_5c:+" becomes "KO_5:ac". The table has both orders of travel,
      // and the join happens when the second half is added; until then no pair matches.
      if (last >= 'a' && last <= 'd') {
        const std::string x = t->Name().substr(0, t->Name().size() - 1);
        static const char* const kPairs[8][3] = {
            {"a:+,", "c:+", ":ac"}, {"c:+,", "a:+", ":ac"}, {"a:-,", "d:+", ":ad"}, {"d:+,", "a:-", ":ad"},
            {"b:-,", "d:-", ":bd"}, {"d:-,", "b:-", ":bd"}, {"b:+,", "c:-", ":bc"}, {"c:-,", "b:+", ":bc"}};
        for (const auto& pr : kPairs) ReplaceFirst(route.SwitchStates, x + pr[0] + x + pr[1], x + pr[2]);
      }
    } else {
      lastEnd = t->LinkByCode(dir ? 1 : 0).code;
      next = SymTrack::Neighbour(t, dir);
    }

    if (next) {
      // `dir` already holds the direction on the next track. A "++" event at its far end names the
      // line block: "++KO_L" gives "KO_L".
      const std::string& marker = dir ? next->EventAll(2) : next->EventAll(1);
      if (StartsWith(marker, "++")) {
        route.LineBlock = marker.substr(2);
        if (!route.EndTrack.empty()) break;
      }
    }
    if (!route.LineBlock.empty() && !route.EndTrack.empty()) break;
    t = next;
  }

  // Without a usable chainage the letters decide: signal "KO_A" and end "KO_ItM" give "1", since A
  // comes before M. A "-" signal has no "_", so the direction then stays empty.
  if (route.KmDirection.empty()) {
    const size_t q = route.Signal.find('_');
    const size_t k = route.EndTrack.find("It");
    if (q != std::string::npos && route.Signal.compare(q, 3, "_Tm") != 0 && k != std::string::npos &&
        q + 1 < route.Signal.size() && k + 2 < route.EndTrack.size()) {
      const auto a = static_cast<unsigned char>(route.Signal[q + 1]);
      const auto b = static_cast<unsigned char>(route.EndTrack[k + 2]);
      route.KmDirection = a < b ? "1" : "2";
    }
  }
  return result;
}
