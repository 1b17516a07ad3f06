#pragma once
// SymTopologia: what the traffic-control generator asks about one railway station. It reads the
// editor's record store (mode 0) or the text scenery the launcher loaded (mode 1): the prepared
// stations, their isolated track sections and switch groups, the signals of a post and one
// signal's parameters, and (text sceneries only) the routes from a station track through the
// throat. It also keeps the isolation list "izolacje.txt" of the root: lines name=value that
// rename an isolation written on a track.
//
// Isolation names: station code, "_", "I", a class letter (t station track, z one switch, g a
// switch group), the rest. "_It1" marks a prepared station.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SymItem;
class SymTrack;
namespace store {
struct VsfRecord;
class BinManager;
}  // namespace store

// A line of a list the topology fills, with the object it stands for: a store record in mode 0,
// a track or an include of the loaded scenery in mode 1.
struct TopoEntry {
  std::string text;
  store::VsfRecord* record = nullptr;
  SymItem* item = nullptr;
};

// A list of lines kept like the window's sorted list boxes: a sorted list inserts in text order
// without case (after its equals), an unsorted one appends.
class TopoList {
 public:
  explicit TopoList(bool sorted = true) : sorted_(sorted) {}
  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const TopoEntry& At(int i) const { return entries_[static_cast<size_t>(i)]; }
  const std::string& Text(int i) const { return At(i).text; }
  // Position of the first line equal to text without case; -1 when none.
  int IndexOf(std::string_view text) const;
  void Add(std::string text, store::VsfRecord* record = nullptr, SymItem* item = nullptr);
  // Adds only when no equal line (without case) is there.
  void UniqueAdd(std::string text, store::VsfRecord* record = nullptr, SymItem* item = nullptr);
  void Clear() { entries_.clear(); }

 private:
  bool sorted_;
  std::vector<TopoEntry> entries_;
};

// One traced route; all fields are texts.
struct TopoRoute {
  std::string StartIsolation;   // the station track the walk starts from (set by the caller)
  std::string Signal;           // the governing signal; "-" when a group came before any signal
  std::string SwitchStates;     // "name:+" / "name:-", comma-separated; double switches contracted
  std::string GroupIsolations;  // the "_Ig" sections passed, comma-separated
  std::string EndTrack;         // the section the route ends on
  std::string LineBlock;        // the line block entered, or EndTrack for another station track
  std::string KmDirection;      // "1" or "2": against the chainage
  void ClearWalk();             // everything but StartIsolation
};

class SymTopologia {
 public:
  SymTopologia() = default;

  int32_t Mode = -1;                   // 0 the editor's store, 1 the loaded text scenery
  store::BinManager* Store = nullptr;  // the store of mode 0; not owned
  // The isolation list: lines name=value, looked up by name without case.
  std::vector<std::string> IsolationMap;

  // Mode 0 takes the current store and fails without one.
  bool SetMode(int mode);
  // The prepared stations (sections named "..._It1"); empties the isolation list.
  void FindStations(TopoList& list);
  // Station codes of the posts that have stop signals.
  void FindPosts(TopoList& list);
  // The stop signals of one station, each with its object.
  void FindSignals(TopoList& list, std::string_view station);
  // One row of the signal analyser; rows without a value give "brak".
  std::string SignalParameter(const TopoEntry& signal, int row) const;
  // The station's track sections, and its switch sections and groups when those are given.
  // False (lists untouched) when the name has no "_".
  bool FindStationTracks(std::string_view name, TopoList& tracks, TopoList* switches, TopoList* groups);
  // One route walk from a station track: the mask for the next alternative, or -1.
  int32_t TraceRoute(SymItem* start, int32_t mask, TopoRoute& route);

  // "izolacje.txt" in the root. A missing file gives an empty list; an unreadable one too.
  void LoadIsolationMap();
  // Sorts the list without case and writes it anew. False with the reason when it cannot.
  bool SaveIsolationMap(std::string* error = nullptr);
  // The names of the list whose lines mention the group, each followed by a blank.
  std::string IsolationsOfGroup(std::string_view group) const;

  // The value of a name in the isolation list; false when the name has no line.
  bool MappedName(std::string_view name, std::string& value) const;
};

// The isolation list's file name, in the root.
inline constexpr const char* kIsolationFile = "izolacje.txt";
