/*
 * Works on the links between signal includes and tracks: it lists signals for the user, attaches
 * one to a track end, names line blocks, and finds and shortens tracks whose start lies too far
 * from their signal. StickSignal writes the "_sem_info" events that ParseSignalInfo later looks
 * for at event 2, and InsertLineBlock builds a block name from the events found on both sides of a
 * track. The slot StickSignal fills for end 2 is the one SignalDistance measures, which drives
 * both the search and the shortening. Edits change the scenery's own objects and mark the tracks
 * they alter as modified.
 */
#include "viewer/Terensignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Sympoint.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace viewer {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void SortRows(std::vector<SignalRow>& rows) {
  // Stable, so rows with equal text, letter case aside, keep the order of the scenery's list.
  std::stable_sort(rows.begin(), rows.end(), [](const SignalRow& a, const SignalRow& b) {
    return plat::CompareNoCase1250(a.Text(), b.Text()) < 0;
  });
}

// `keep` both filters and fills the row's name. A scenery without an include list gives no rows.
// Each row is built with the address of its include, so rows must not outlive the scenery's
// entries.
template <class Keep>
std::vector<SignalRow> Rows(const SymScenery& scenery, Keep keep) {
  std::vector<SignalRow> rows;
  const SymList* list = scenery.List(symtype::Include);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(list->ObjectAt(i));
    if (!inc) continue;
    std::string name;
    if (!keep(*inc, name)) continue;
    SignalRow row{std::move(name), inc->Track() ? inc->Track()->Name() : std::string(), inc};
    rows.push_back(std::move(row));
  }
  SortRows(rows);
  return rows;
}

// Binds the include to one end slot of the track; the slot's former include and the include's
// former track let go of each other, so that neither keeps a link the other no longer has.
void Bind(SymInclude& g, SymTrack& t, int slot) {
  // The old include is released only if it still points at this track; one already bound elsewhere
  // keeps its link.
  if (SymInclude* old = t.Attached(slot); old && old != &g && old->Track() == &t) old->SetTrack(nullptr);
  // Also runs when g merely changes ends of the same track, or it would stay in both slots. The
  // number is range-checked because it serves as a slot index, and the old slot is emptied only if
  // it still holds g.
  if (auto* before = dynamic_cast<SymTrack*>(g.Track()); before && (before != &t || g.Number() != slot))
    if (g.Number() >= 0 && g.Number() <= 2 && before->Attached(g.Number()) == &g) before->SetAttached(g.Number(), nullptr);
  g.SetTrack(&t);
  g.SetNumber(slot);
  t.SetAttached(slot, &g);
}

// The signals whose distance from point 1 "Za długi tor" measures.
bool MeasuredKind(uint8_t kind) {
  return kind == symkind::Signal || kind == symkind::Shunting || kind == symkind::W4 || kind == symkind::W5;
}

// The block's part of a home signal's event: the station before the first "_" and the letter
// after it.
void StationAndLetter(const std::string& event, std::string& station, std::string& letter) {
  // "Abc_B_sem_info" gives station "Abc" and letter "B": the cut is at 3, so the letter is read at
  // 4. Nothing after the underscore gives an empty letter.
  const size_t cut = event.find('_');
  station = cut == std::string::npos ? std::string() : event.substr(0, cut);
  const size_t at = station.size() + 1;
  letter = at < event.size() ? event.substr(at, 1) : std::string();
}

// "++" on the track, "--" on the track after its point 2, which counts out.
void MarkBlock(SymTrack& t, const std::string& block) {
  t.SetEventAll(1, "++" + block);
  const SymTrack::Link l = t.LinkByCode(1);
  if (SymTrack* n = l.track) {
    // The link's code tells which end of the neighbour touches. The event set is the one of its
    // other end: code 0 (its point 1 touches) sets event 2, any other code event 1.
    n->SetEventAll(l.code != 0 ? 1 : 2, "--" + block);
    n->MarkModified();
  }
  t.MarkModified();
}

}  // namespace

std::vector<SignalRow> AllSignalRows(const SymScenery& scenery) {
  return Rows(scenery, [](const SymInclude& inc, std::string& name) {
    const uint8_t k = inc.kind;
    if (!((k >= symkind::Signal && k <= symkind::Resonator) || k == symkind::W5 || k == symkind::WK)) return false;
    name = inc.GetParameter(1);
    // A signal named "none" is listed by its file, parameter 0, instead.
    if (name == "none") name = inc.GetParameter(0);
    return true;
  });
}

std::vector<SignalRow> UnboundSignalRows(const SymScenery& scenery) {
  return Rows(scenery, [](const SymInclude& inc, std::string& name) {
    switch (inc.kind) {
      case symkind::Signal:
      case symkind::BlockSignal:
      case symkind::Shunting:
      case symkind::W4:
      case symkind::Resonator:
      case symkind::W5:
      case symkind::WK:
        break;
      default:
        return false;
    }
    if (inc.Track()) return false;
    name = inc.GetParameter(1);
    return true;
  });
}

StickOutcome StickSignal(SymInclude& g, SymTrack& t) {
  StickOutcome out;
  const double a = g.Angle() * std::numbers::pi / 180;
  // Dot product of the signal's heading, with angle 0 along +z and 90 along +x, and the track's
  // direction. A signal at 90 degrees on a track from x = 0 to x = 100 gives +100, so end 1; an
  // opposite or exactly perpendicular heading gives end 2.
  const double s = std::sin(a) * (t.point2.x - t.point1.x) + std::cos(a) * (t.point2.z - t.point1.z);
  // Tested before anything is stored, so a refusal leaves both the signal and the track as they
  // were.
  if (std::isnan(s)) {
    out.refusal = "Tor " + t.Name() + " albo sygnał "_cp.data() + g.GetParameter(1) +
                  " nie ma poprawnych współrzędnych; nic nie przypisano."_cp.data();
    return out;
  }
  out.end = s > 0 ? 1 : 2;
  // Ends count from 1, slots from 0.
  Bind(g, t, out.end - 1);
  const std::string name = g.GetParameter(1);
  // An unnamed track takes the signal's name, but only at end 2. The track list is then given the
  // new name as key, since the entry was filed under the old one.
  if (out.end == 2 && t.NodeName() == "none") {
    t.SetNodeName(name);
    if (CurrentScenery && CurrentScenery->HasLists())
      if (SymList* tracks = CurrentScenery->List(symtype::Track)) tracks->Rekey(&t, t.NodeName());
  }
  // The event's form depends on the first two letters of the bare file name, in any case:
  // "signs/w4.inc" becomes "W4.INC" and gives the "_stopinfo" form.
  std::string file = plat::UpperCase1250(g.GetParameter(0));
  if (const size_t slash = file.find_last_of("/\\"); slash != std::string::npos) file.erase(0, slash + 1);
  const std::string_view head = std::string_view(file).substr(0, 2);
  if (head == "W4")
    out.event = name + "_stopinfo";
  else if (head == "W5")
    out.event = "lineinfo:" + name;
  else
    out.event = name + (g.kind == symkind::Indicator ? "_sem_distinfo" : "_sem_info");
  t.SetEvent(out.end, out.event);
  t.MarkModified();
  g.UpdateGeometry();
  out.changed = true;
  return out;
}

int ReverseSignalEvents(const SymScenery& scenery) {
  const SymList* list = scenery.List(symtype::Track);
  int count = 0;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* t = dynamic_cast<SymTrack*>(list->ObjectAt(i));
    if (!t || t->kind != symtrack::Normal) continue;
    const std::string& e1 = t->Event(1);
    // The suffix has 9 characters, so a longer text means a name stands before it. Tracks with a
    // signal event at both ends are left alone.
    if (e1.size() <= 9 || !EndsWith(e1, "_sem_info") || EndsWith(t->Event(2), "_sem_info")) continue;
    t->Reverse();
    ++count;
  }
  return count;
}

// Walks from `track`, itself included, to the first one whose event 2 is a signal's, and leaves
// `track` there. Returns 0 when found, 1 when the line ends, 2 at an unsuitable track and 4 after
// 1000 steps, which also ends a walk round a closed loop. Events containing "SBL" or "TOP" are
// passed over.
int ParseSignalInfo(SymTrack*& track, bool& dir) {
  for (int step = 0; step < 1000; ++step) {
    if (!track) return 1;
    // A track of another kind stops the walk unless its name begins with "LK".
    if (track->kind != symtrack::Normal && plat::UpperCase1250(track->NodeName().substr(0, 2)) != "LK") return 2;
    const std::string& e2 = track->Event(2);
    if (EndsWith(e2, "_sem_info")) {
      const std::string upper = plat::UpperCase1250(e2);
      if (upper.find("SBL") == std::string::npos && upper.find("TOP") == std::string::npos) return 0;
    }
    track = SymTrack::Neighbour(track, dir);
  }
  return 4;
}

LineBlockOutcome InsertLineBlock(SymTrack& selected, std::string_view countText) {
  LineBlockOutcome out;
  SymTrack* t1 = &selected;
  SymTrack* t2 = &selected;
  bool d1 = false, d2 = true;
  const int r1 = ParseSignalInfo(t1, d1);
  const int r2 = ParseSignalInfo(t2, d2);
  // Nothing is marked unless both walks succeed. When both fail, the message names side 1.
  if (r1 != 0 || r2 != 0) {
    const int side = r1 != 0 ? 1 : 2;
    const int r = r1 != 0 ? r1 : r2;
    out.message = r == 1   ? "Brak kolejnego odcinka toru"
                  : r == 2 ? "Nieprawidłowy typu toru (zwrotnica?)"_cp.data()
                           : "Za dużo odcinków torów"_cp.data();
    out.message += " od strony punktu " + std::to_string(side);
    return out;
  }
  std::string stationA, letterA, stationB, letterB;
  StationAndLetter(t1->Event(2), stationA, letterA);
  StationAndLetter(t2->Event(2), stationB, letterB);
  std::string_view n = countText;
  while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.remove_prefix(1);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
  long long number = 0;
  std::string count(n);
  // A count that is no whole number, or is zero, is replaced: 1 if either signal has the letter A,
  // else 2. A valid one is used as typed, without the outer blanks.
  if (!plat::StrictToInt(n, number) || number == 0) count = letterA == "A" || letterB == "A" ? "1" : "2";
  // The station with the higher letter comes first: "Abc" with A and "Def" with B, count 1, give
  // "Def1-Abc1".
  out.name = letterA > letterB ? stationA + count + "-" + stationB + count : stationB + count + "-" + stationA + count;
  MarkBlock(*t1, out.name);
  MarkBlock(*t2, out.name);
  out.inserted = true;
  return out;
}

double SignalDistance(const SymTrack& t) {
  const SymInclude* signal = t.Attached(1);
  // Zero stands for nothing to measure, so such a track does not count as too long.
  if (!signal || !MeasuredKind(signal->kind)) return 0;
  return SymPoint::Distance(t.point1, signal->Position());
}

// `position` is a cursor kept between calls: it is left one past the hit, so the next call goes on
// from there.
LongTrack FindTooLongTrack(const SymList& tracks, int32_t& position) {
  LongTrack out;
  const int32_t count = tracks.Count();
  // An empty index has nothing to find (and no entry to look at).
  if (count <= 0) {
    position = 0;
    return out;
  }
  // Two wraps make sure the whole list is seen from any start: with 3 tracks and position 2, the
  // entries tried are 2, 0, 1, 2, 0. Entries that are no track still advance the cursor, so the
  // loop ends.
  int wraps = 0;
  do {
    if (position >= count || position < 0) {
      position = 0;
      ++wraps;
    }
    auto* t = dynamic_cast<SymTrack*>(tracks.ObjectAt(position));
    ++position;
    if (!t) continue;
    const double d = SignalDistance(*t);
    if (d > kTooLongSignal) {
      out.track = t;
      out.distance = d;
      return out;
    }
  } while (wraps < 2);
  return out;
}

std::string TooLongCaption(double distance) {
  return "Odległość P1 od sygnału równa "_cp.data() + plat::FormatFloat("0.0", distance) + "m";
}

ShortenOutcome ShortenTrackTo15(SymTrack& t) {
  ShortenOutcome out;
  const double d = SignalDistance(t);
  const SymTrack::Link l = t.LinkByCode(0);
  SymTrack* previous = l.track;
  // Returns with neither a change nor a refusal when there is nothing to shorten. The negated
  // comparison also turns away a distance that is not a number.
  if (!(d > kTooLongSignal) || !previous || !t.IsStraight() || !previous->IsStraight()) return out;
  if (previous->HasBranch() || t.HasBranch()) {
    out.refusal = "Tor " + t.Name() + " jest połączony ze zwrotnicą "_cp.data() + previous->Name() +
                  "; połączenia nie przesunięto."_cp.data();
    return out;
  }
  const SymPoint p1 = t.point1, p2 = t.point2;
  const double chord = SymPoint::Distance(p1, p2);
  const double move = d - 15;
  // The point moves along the track: a track with no length, or shorter than the move, has no
  // place for it (the point would pass its other end).
  if (!std::isfinite(chord) || !(chord > move)) {
    out.refusal = "Tor " + t.Name() + " jest za krótki, by przesunąć jego początek o "_cp.data() +
                  plat::FormatFloat("0.0", move) + " m.";
    return out;
  }
  // With d = 615 and a chord of 640 the move is 600, so point 1 goes 600/640 of the way to point 2
  // and 40 m of track remain. Height is interpolated with it, keeping the slope.
  SymPoint moved = p1;
  moved.x += (p2.x - p1.x) * move / chord;
  moved.y += (p2.y - p1.y) * move / chord;
  moved.z += (p2.z - p1.z) * move / chord;
  t.point1 = moved;
  t.MarkModified();
  // The previous track's touching end follows the moved point.
  previous->Point((l.code & 3) + 1) = moved;
  previous->MarkModified();
  // Both tracks are refitted once their shared point agrees, and the signal after the track it is
  // attached to.
  previous->UpdateGeometry();
  t.UpdateGeometry();
  if (SymInclude* signal = t.Attached(1)) signal->UpdateGeometry();
  out.changed = true;
  return out;
}

}  // namespace viewer
